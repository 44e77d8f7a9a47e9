#include "VisitNumbers.h"

#include "db/Connection.h"
#include "db/Transaction.h"

namespace zorvel::visit {

namespace {
QString counterText(Connection& c, const QString& suffix)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH") + suffix);
    if (!v.isValid() || v.isNull())
        throw DbError(QStringLiteral("就诊号计数器（MZ_GHBH）没有记录"));
    return QString::number(v.toLongLong());
}
} // namespace

QString preview(Connection& c)
{
    return counterText(c, QString());
}

QString allocate(Connection& c, const std::function<void(const QString&)>& store)
{
    Transaction t(c);
    const QString number = counterText(c, dialect::forUpdate(c.dialect()));
    store(number);
    c.exec(QStringLiteral("UPDATE MZ_GHBH SET GHBH = GHBH + 1"));
    t.commit();
    return number;
}

} // namespace zorvel::visit
