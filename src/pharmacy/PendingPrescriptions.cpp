/*
 * Builds one SELECT over MZ_MXZ, fixed to a single ZXKS value, and feeds its rows into rows_,
 * which filter_ then narrows by text. Both loaders go through pharmacyRows() and differ only in
 * the extra WHERE text and binds they pass. The row colouring reads FYDate back from rows_, so it
 * follows whichever load ran last.
 */
#include "PendingPrescriptions.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"
#include "ui/Look.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// Order matters here: kSearched holds positions in this list, so 4 is MZNAME and 13 is MZTEL. A
// column inserted before them would shift the search onto other fields.
QList<ColumnSpec> columns()
{
    return {{"MZID", "就诊号"},
            {"MZCFH", "处方号"},
            {"FYDate", "发药日期", K::DateTime},
            {"FYLX", "费用类型"},
            {"MZNAME", "姓名"},
            {"CreateDate", "日期", K::DateTime},
            {"MZDIAGNOSIS", "诊断"},
            {"MZSEX", "性别"},
            {"GHYYDate", "挂号预约日期", K::DateTime},
            {"MZAGEONE", "年龄"},
            {"MZAGETWO", "月"},
            {"MZWEIGHT", "体重"},
            {"MZADDRESS", "住址"},
            {"MZTEL", "电话"}};
}

// Searched columns: name, phone, prescription number, visit number.
const QList<int> kSearched{4, 13, 1, 0};

// Newest first (CreateDate, then XH), read a page at a time.
NewestFirstQuery pharmacyRows(QString where, QVariantList binds)
{
    // The where text is glued on right after "ZXKS = ?", so it must be empty or start with AND.
    // Its binds follow the ZXKS value, in placeholder order.
    return {QStringLiteral("SELECT MZID, MZCFH, FYDate, TFDate, FYLX, MZNAME, CreateDate, MZDIAGNOSIS, MZSEX, "
                           "GHYYDate, MZAGEONE, MZAGETWO, MZWEIGHT, MZADDRESS, MZTEL, XH FROM MZ_MXZ"),
            QStringLiteral("ZXKS = ?") + where, QVariantList{QStringLiteral("门诊药房")} + binds,
            QStringLiteral("CreateDate"), QStringLiteral("XH")};
}

} // namespace

PendingPrescriptions::PendingPrescriptions(const LoginContext& ctx, int pageRows)
    : ctx_(ctx)
    , pageRows_(pageRows)
    , rows_(columns())
    , filter_(kSearched)
{
    filter_.setSourceModel(&rows_);
    // The callback captures this, so the object has to stay at one address for as long as rows_
    // may call it.
    rows_.rowBackground = [this](int row) { return undispensed(row) ? QVariant(look::kYellow) : QVariant(); };
}

void PendingPrescriptions::loadOpening()
{
    QString waiting;
    if (ctx_.dialect == SqlDialect::SqlServer)
        waiting = QStringLiteral(" AND ") + dialect::isEmptyDate(ctx_.dialect, QStringLiteral("FYDate"))
            + QStringLiteral(" AND ") + dialect::isEmptyDate(ctx_.dialect, QStringLiteral("TFDate"));
    rows_.loadNewestFirst(*ctx_.connection, pharmacyRows(waiting, {}), pageRows_);
}

bool PendingPrescriptions::loadRange(const QString& from, const QString& to)
{
    const QString start = normaliseStamp(from);
    const QString end = normaliseStamp(to);
    if (start.isEmpty() || end.isEmpty())
        return false;
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("CreateDate"), start, end);
    rows_.loadNewestFirst(*ctx_.connection, pharmacyRows(QStringLiteral(" AND ") + range.sql, range.binds), pageRows_);
    return true;
}

bool PendingPrescriptions::undispensed(int row) const
{
    // The row counts in rows_, not in filter_; a filtered row has to be mapped back first.
    return isEmptyDate(rows_.value(row, QStringLiteral("FYDate")));
}

} // namespace zorvel
