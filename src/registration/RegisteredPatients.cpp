/*
 * Builds the picker's two queries over MZ_GH from one shared select and one shared order, and
 * loads either into rows_. A query is always select, then condition, then order, so both lists
 * show the same fields. A row picked afterwards is copied into the header by fill, which reads
 * what the last load left in rows_.
 */
#include "RegisteredPatients.h"

#include "PrescriptionHeader.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"

namespace zorvel {

namespace {

// Ends at WHERE, so a condition must follow before the order is added.
const QString kSelect = QStringLiteral("SELECT XH, MZID, GHYYDate, MZNAME, MZSEX, SFZH, MZAGEONE, MZAGETWO, MZADDRESS, "
                                       "MZTEL FROM MZ_GH WHERE ");
// Visit numbers rise with the row key, so this is "highest visit number first"
// without comparing numbers held as text.
QString order(SqlDialect d)
{
    return QStringLiteral(" ORDER BY ") + dialect::keyOrder(d, QStringLiteral("XH")) + QStringLiteral(" DESC");
}

// Positions matter here: searchedColumns refers to these entries by index.
QList<ColumnSpec> columns()
{
    using K = ColumnSpec::Kind;
    return {{"MZID", "就诊号"},
            {"GHYYDate", "挂号预约时间", K::DateTime},
            {"MZNAME", "姓名"},
            {"MZSEX", "性别"},
            {"SFZH", "身份证号"},
            {"MZAGEONE", "年龄"},
            {"MZAGETWO", "月"},
            {"MZADDRESS", "住址"},
            {"MZTEL", "电话"}};
}

} // namespace

RegisteredPatients::RegisteredPatients(const LoginContext& ctx)
    : ctx_(ctx)
    , rows_(columns())
{
}

// Indexes into columns(): 2 is MZNAME, 8 is MZTEL and 0 is MZID. A column inserted further up
// shifts them.
QList<int> RegisteredPatients::searchedColumns()
{
    return {2, 8, 0}; // name, telephone, visit number
}

QString RegisteredPatients::openingSql(const LoginContext& ctx)
{
    return kSelect + dialect::onOrAfterToday(ctx.dialect, QStringLiteral("GHYYDate")) + order(ctx.dialect);
}

void RegisteredPatients::loadOpening()
{
    rows_.load(*ctx_.connection, openingSql(ctx_));
}

void RegisteredPatients::queryRange(const QString& from, const QString& to)
{
    // The text and its bound values come from one SqlCond and must go to load together.
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("GHYYDate"), from, to);
    rows_.load(*ctx_.connection, kSelect + range.sql + order(ctx_.dialect), range.binds);
}

void RegisteredPatients::fill(int row, PrescriptionHeader& header) const
{
    // Reads by field name, so reordering the columns does not affect the header.
    auto text = [&](const char* field) { return rows_.value(row, QString::fromLatin1(field)).toString().trimmed(); };
    header.name = text("MZNAME");
    header.nameLocked = true;
    header.setSex(text("MZSEX"));
    header.ageYears = text("MZAGEONE");
    header.ageMonths = text("MZAGETWO");
    header.address = text("MZADDRESS");
    header.tel = text("MZTEL");
    header.idNumber = text("SFZH");
    // Kept as the stored day, whatever the workstation's date format.
    header.appointment = readStamp(rows_.value(row, QStringLiteral("GHYYDate"))).left(10);
    header.visitNumber = text("MZID");
    // Must follow the assignment of name, whose trimmed value it copies.
    header.westernHistorySearch = header.name;
    header.showPrescriptionPage = true;
}

} // namespace zorvel
