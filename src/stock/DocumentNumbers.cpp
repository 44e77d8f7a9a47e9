#include "DocumentNumbers.h"

#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>

namespace zorvel::documents {

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::StockIn:
        return QStringLiteral("药品入库");
    case Kind::SupplierReturn:
        return QStringLiteral("药品退货");
    case Kind::StockTake:
        return QStringLiteral("药品盘点");
    case Kind::PriceChange:
        return QStringLiteral("药品调价");
    }
    return {};
}

namespace {

DbError missingRow(Kind kind)
{
    return DbError(QStringLiteral("号码表 MZ_HMB 中没有【%1】的编号（应有且只有一行）").arg(kindText(kind)));
}

} // namespace

QString peek(Connection& c, Kind kind)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kindText(kind)});
    if (!v.isValid())
        throw missingRow(kind);
    return v.toString().trimmed();
}

qint64 issue(Connection& c, Kind kind)
{
    // The row is read under its lock (the embedded back end's transaction
    // holds the file's write lock), so that a value that is no whole number
    // stops the save before anything is written, rather than be counted on
    // from (an empty or lettered text adds up to 1 on the embedded file).
    QSqlQuery q = c.exec(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?") + dialect::forUpdate(c.dialect()),
                         {kindText(kind)});
    if (!q.next())
        throw missingRow(kind);
    const QVariant stored = q.value(0);
    if (q.next())
        throw missingRow(kind);
    const QString text = stored.isNull() ? QString() : stored.toString().trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        throw NotANumber(QStringLiteral("【%1】的单号计数（号码表 MZ_HMB 的编号）是“%2”，不是整数，本单没有保存。\n"
                                        "请管理员把它改为下一张单据的号码后再保存。")
                             .arg(kindText(kind), text.isEmpty() ? QStringLiteral("（空）") : stored.toString()));
    // Written as its decimal text, whatever the column's kind.
    if (c.execAffected(QStringLiteral("UPDATE MZ_HMB SET 编号 = ? WHERE 项目 = ?"),
                       {QString::number(number + 1), kindText(kind)})
        != 1)
        throw missingRow(kind);
    return number;
}

} // namespace zorvel::documents
