#pragma once
// The clinic's system settings (系统设置, the rows of MZ_System), read by the
// windows they concern when those windows open: a value the administrator
// changes takes effect at the next opening. A setting whose row is missing
// or whose value does not read keeps the supplied default.

#include <QString>

namespace zorvel {

class Connection;

struct SystemSettings {
    // 默认挂号费: the fee a new registration starts with.
    QString registrationFee = QStringLiteral("0");
    // 默认性别: the sex a new registration starts with ("男" or "女").
    QString registrationSex = QStringLiteral("女");
    // 处方打印份数: copies the doctor station prints of a saved prescription (1 or more).
    int prescriptionCopies = 1;
    // 收费单打印方式: the till's receipt goes to the printer ("打印") or to the preview ("预览").
    bool receiptToPrinter = false;
    // 库存下限提醒: pharmacy stock below this many retail units is pointed out; 0 points out nothing.
    double stockAlertLevel = 10;
    // 备份保留天数 / 周数 / 月数: the day's backups kept, the newest days and
    // the first copy of each of the newest weeks and months (at least one day).
    int backupDays = 7;
    int backupWeeks = 4;
    int backupMonths = 12;
    // 备份磁盘余量: megabytes a backup leaves free on its disk.
    qint64 backupMarginMb = 2048;
    // 效期预警天数: a lot expiring within this many days is warned of (效期与库存预警).
    int expiryWarningDays = 90;
    // 登录失败次数上限 / 登录失败统计分钟数: after this many wrong passwords of
    // one operator within these minutes (since the operator's last login),
    // the next attempt waits 登录等待秒数, doubled for each further wrong
    // password, at most 登录最长等待秒数.
    int loginFailureLimit = 5;
    int loginFailureMinutes = 10;
    int loginDelaySeconds = 30;
    int loginDelayMaxSeconds = 900;

    // Reads every setting. Throws DbError.
    static SystemSettings read(Connection& c);
};

} // namespace zorvel
