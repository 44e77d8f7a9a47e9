/*
 * Turns the rows of the settings table into a struct that starts out with its defaults. One query
 * fetches the rows, and each row's trimmed type picks the branch that parses, checks and limits
 * the value before it overwrites a field. A rejected value leaves the field as it was, and a row
 * of an unknown type is passed over.
 */
#include "SystemSettings.h"

#include "Connection.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSqlQuery>

namespace zorvel {

SystemSettings SystemSettings::read(Connection& c)
{
    SystemSettings s;
    // There is no ORDER BY: if a type occurs twice, the last accepted row read wins, and the
    // database decides which that is.
    QSqlQuery q = c.exec(QStringLiteral("SELECT Type, Parameter FROM MZ_System"));
    // Digits with an optional fraction, without sign or exponent: "12.50" passes, "-5" and ".5" do
    // not. The fee stays text, so "12.50" keeps its final zero.
    static const QRegularExpression amount(QStringLiteral("^\\d+(\\.\\d+)?$"));
    while (q.next()) {
        const QString type = q.value(0).toString().trimmed();
        const QString value = q.value(1).toString().trimmed();
        bool ok = false;
        if (type == QStringLiteral("默认挂号费")) {
            if (amount.match(value).hasMatch())
                s.registrationFee = value;
        } else if (type == QStringLiteral("默认性别")) {
            if (value == QStringLiteral("男") || value == QStringLiteral("女"))
                s.registrationSex = value;
        } else if (type == QStringLiteral("处方打印份数")) {
            const int copies = value.toInt(&ok);
            if (ok && copies >= 1)
                s.prescriptionCopies = std::min(copies, 99);
        } else if (type == QStringLiteral("收费单打印方式")) {
            if (value == QStringLiteral("打印") || value == QStringLiteral("预览"))
                s.receiptToPrinter = value == QStringLiteral("打印");
        } else if (type == QStringLiteral("库存下限提醒")) {
            const double level = value.toDouble(&ok);
            if (ok && level >= 0)
                s.stockAlertLevel = level;
        } else if (type == QStringLiteral("备份保留天数") || type == QStringLiteral("备份保留周数")
                   || type == QStringLiteral("备份保留月数")) {
            const int count = value.toInt(&ok);
            if (!ok || count < 0)
                continue;
            int& field = type.endsWith(QStringLiteral("天数")) ? s.backupDays
                : type.endsWith(QStringLiteral("周数"))        ? s.backupWeeks
                                                                : s.backupMonths;
            // The address comparison tells which field was picked, because days have a lower bound
            // of 1 and weeks and months one of 0. A stored 0 gives 1 day but 0 weeks; 5000 gives
            // 1000 for each.
            field = std::clamp(count, &field == &s.backupDays ? 1 : 0, 1000);
        } else if (type == QStringLiteral("登录失败次数上限") || type == QStringLiteral("登录失败统计分钟数")
                   || type == QStringLiteral("登录等待秒数") || type == QStringLiteral("登录最长等待秒数")) {
            const int n = value.toInt(&ok);
            if (!ok || n < 1)
                continue;
            // The final alternative takes whichever type is left from the condition above, so a
            // type added there needs its own case here.
            int& field = type == QStringLiteral("登录失败次数上限")     ? s.loginFailureLimit
                : type == QStringLiteral("登录失败统计分钟数")         ? s.loginFailureMinutes
                : type == QStringLiteral("登录等待秒数")               ? s.loginDelaySeconds
                                                                       : s.loginDelayMaxSeconds;
            field = std::min(n, 100000);
        } else if (type == QStringLiteral("备份磁盘余量")) {
            const qint64 mb = value.toLongLong(&ok);
            if (ok && mb >= 0)
                s.backupMarginMb = mb;
        } else if (type == QStringLiteral("效期预警天数")) {
            const int days = value.toInt(&ok);
            if (ok && days >= 0)
                s.expiryWarningDays = std::min(days, 3650);
        }
    }
    return s;
}

} // namespace zorvel
