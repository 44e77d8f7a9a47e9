#include "DocumentNumbers.h"

#include "db/Connection.h"

namespace zorvel::documents {

QString kindText(Kind kind)
{
    return kind == Kind::StockIn ? QStringLiteral("药品入库") : QStringLiteral("药品退货");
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
    // The update locks the row until the caller's transaction ends; the read
    // after it sees this transaction's own value.
    if (c.execAffected(QStringLiteral("UPDATE MZ_HMB SET 编号 = 编号 + 1 WHERE 项目 = ?"), {kindText(kind)}) != 1)
        throw missingRow(kind);
    bool ok = false;
    const qint64 next = c.scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kindText(kind)}).toLongLong(&ok);
    if (!ok)
        throw missingRow(kind);
    return next - 1;
}

} // namespace zorvel::documents
