/*
 * Finds charge lines in MZ_MXZ for two screens, one for prescriptions and one for refunds. query()
 * checks the input, builds a condition with its bound values, keeps it in query_ and loads the
 * newest lines into lines_. exportRows() runs that stored query again through everyLine(), so an
 * export follows the last query made and not what has been typed since. From a loaded line
 * PrescriptionQuery can also show the drugs of its prescription or print its receipt again.
 * query() returns an empty text when it has run and otherwise the message to show, while database
 * errors pass through to the caller.
 */
#include "ChargeLineQueries.h"

#include "charging/Receipt.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// The refund query lists these; the prescription query adds 创建日期 after 处方号.
QList<ColumnSpec> chargeLineColumns(bool withCreated)
{
    // The first text is the database column, the second its caption, and the kind sets how the
    // value is treated. Rows are loaded with SELECT *, so these names have to match the columns of
    // MZ_MXZ.
    QList<ColumnSpec> c = {{"MZID", "就诊号"},
                           {"MZCFH", "处方号"},
                           {"MZNAME", "姓名"},
                           {"MZSEX", "性别"},
                           {"SFXM", "收费项目"},
                           {"DJ", "单价", K::Money},
                           {"SL", "数量", K::Number},
                           {"MainDoctor", "医生"},
                           {"JZKS", "就诊科室"},
                           {"ZXKS", "执行科室"},
                           {"SUMJE", "金额", K::Money},
                           {"SFOperator", "收费人员"},
                           {"SFDate", "收费时间", K::DateTime},
                           {"TFOperator", "退费操作员"},
                           {"TFDate", "退费时间", K::DateTime},
                           {"MZTEL", "电话"},
                           {"MZADDRESS", "地址"}};
    if (withCreated)
        c.insert(2, {"CreateDate", "创建日期", K::DateTime});
    return c;
}

QList<ColumnSpec> drugColumns()
{
    return {{"SUBFZH", "序号", K::Number},   {"MAINFZH", "组号", K::Number}, {"CFLR", "处方内容"},
            {"GG", "规格"},                  {"YYFS", "用药方式"},           {"ZXPL", "执行频率"},
            {"YCJL", "一次剂量", K::Number}, {"JLDW", "剂量单位"},           {"ZYFS", "中药副数", K::Number},
            {"SL", "领用总量", K::Number},   {"SLDW", "总量单位"},           {"LSDJ", "单价", K::Money},
            {"JE", "金额", K::Money},        {"MainDoctor", "医师"},         {"CreateDate", "日期", K::DateTime}};
}

// Every line of a query again, for an export on a connection of its own.
gridexport::Source everyLine(Connection& c, const RowsModel& lines, const NewestFirstQuery& q,
                             const QList<int>& columns)
{
    // The select text is empty until query() has first run, and then the export is made from the
    // lines already held.
    if (q.select.isEmpty()) // nothing queried yet
        return gridexport::sourceOf(lines, columns);
    // The count is for the progress only: a count that fails leaves it
    // unknown, and the export's own read then says why.
    qint64 rows = 0;
    try {
        rows = countRows(c, q);
    } catch (const DbError&) {
    }
    // The lambda holds its own copy of the query, so a new search on the screen does not change an
    // export that is still being read.
    return gridexport::pagedSource(
        lines, columns, c.settings(), [q](Connection& own) { return newestFirstPages(own, q); }, static_cast<int>(rows));
}

} // namespace

QString blankPrescriptionNumberMessage()
{
    return QStringLiteral("请输入处方号！");
}

QString blankVisitNumberMessage()
{
    return QStringLiteral("请输入就诊号！");
}

PrescriptionQuery::PrescriptionQuery(LoginContext& ctx, int pageRows)
    : ctx_(ctx)
    , pageRows_(pageRows)
    , lines_(chargeLineColumns(true))
    , drugs_(drugColumns())
{
}

QString PrescriptionQuery::nothingToPrintMessage()
{
    return QStringLiteral("\n没有需要打印的收费项目！\n");
}

QString PrescriptionQuery::reprintedMessage()
{
    return QStringLiteral("发 票 重 打 成 功！");
}

// Both kinds of number are trimmed and compared as a whole, as a bound value. A blank one returns
// its message before query_ or the lists are touched, so the earlier result stays on the screen
// and can still be exported.
QString PrescriptionQuery::query(By by, const QString& number, const QString& from, const QString& to)
{
    QString where;
    QVariantList binds;
    switch (by) {
    case By::PrescriptionNumber:
    case By::VisitNumber: {
        const QString n = number.trimmed();
        if (n.isEmpty())
            return by == By::PrescriptionNumber ? blankPrescriptionNumberMessage() : blankVisitNumberMessage();
        where = by == By::PrescriptionNumber ? QStringLiteral("MZCFH = ?") : QStringLiteral("MZID = ?");
        binds = {n};
        break;
    }
    case By::Time: {
        // The time search goes by CreateDate, the creation time, and not by when the line was
        // charged.
        const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("CreateDate"), from, to);
        where = range.sql;
        binds = range.binds;
        break;
    }
    }
    query_ = {QStringLiteral("SELECT * FROM MZ_MXZ"), where, binds, QStringLiteral("CreateDate"), QStringLiteral("XH")};
    // The drugs shown belong to a line of the earlier result, so they are cleared before the new
    // lines arrive.
    drugs_.clear();
    lines_.loadNewestFirst(*ctx_.connection, query_, pageRows_);
    return {};
}

gridexport::Source PrescriptionQuery::exportRows(const QList<int>& columns)
{
    return everyLine(*ctx_.connection, lines_, query_, columns);
}

// A row without an MZID value leaves the drugs as they are. Otherwise the prescription is loaded
// with its groups in order and the lines in order within each group.
void PrescriptionQuery::showDrugs(int row)
{
    const QVariant visit = lines_.value(row, QStringLiteral("MZID"));
    const QString number = lines_.value(row, QStringLiteral("MZCFH")).toString().trimmed();
    if (!visit.isValid())
        return;
    // A prescription is its visit and its number: two workstations may
    // save different visits' prescriptions within one second.
    drugs_.load(*ctx_.connection,
                QStringLiteral("SELECT * FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY MAINFZH, SUBFZH"),
                {visit.toString().trimmed(), number});
}

// Prints the receipt that the line belongs to and returns true when the printout was completed.
// The line supplies the visit and the charge time, and reprintRows() fetches the rows by these
// two, so the selected line serves as a pointer to its receipt.
bool PrescriptionQuery::reprint(QWidget* parent, int row)
{
    if (row < 0 || row >= lines_.rowCount())
        return false;
    const QVariant charged = lines_.value(row, QStringLiteral("SFDate"));
    const QString chargeTime = readStamp(charged);
    const QString visit = lines_.value(row, QStringLiteral("MZID")).toString().trimmed();
    const QString name = lines_.value(row, QStringLiteral("MZNAME")).toString().trimmed();
    // A line without a charge time has no receipt yet. The value may be missing or hold the date
    // that stands for empty, so both are tested.
    if (chargeTime.isEmpty() || isEmptyDate(charged)) {
        Messages::instance().notice(parent, nothingToPrintMessage());
        return false;
    }

    reports::PrintJob job;
    job.templateName = QStringLiteral("门诊收费单");
    try {
        job.data = receipt::reprintRows(ctx_, visit, chargeTime);
    } catch (const DbError& e) {
        Messages::instance().plain(parent, e.message());
        return false;
    }
    // The lookup may find no rows for that visit and time. It ends with the same notice, so that
    // no blank form is printed.
    if (job.data.isEmpty()) {
        Messages::instance().notice(parent, nothingToPrintMessage());
        return false;
    }
    // The name passed on is that of the user logged in now, not the SFOperator stored with the
    // line.
    job.variables = receipt::variables({name, visit, ctx_.userName, chargeTime, std::nullopt});
    // Any other outcome ends quietly here, without the success notice.
    if (reports::printReport(ctx_, parent, job) != reports::PrintOutcome::Done)
        return false;
    Messages::instance().notice(parent, reprintedMessage());
    return true;
}

RefundQuery::RefundQuery(const LoginContext& ctx, int pageRows)
    : ctx_(ctx)
    , pageRows_(pageRows)
    , lines_(chargeLineColumns(false))
{
}

// Lists refunded lines, by prescription number or by refund time. Both ways get the condition that
// TFDate is filled, so searching for a prescription that was charged and not refunded gives an
// empty list and no message.
QString RefundQuery::query(By by, const QString& number, const QString& from, const QString& to)
{
    const QString refunded = dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("TFDate"));
    QString where;
    QVariantList binds;
    // Any choice other than the prescription number is taken as a time range, and it goes by
    // TFDate, where PrescriptionQuery uses CreateDate.
    if (by == By::PrescriptionNumber) {
        const QString n = number.trimmed();
        if (n.isEmpty())
            return blankPrescriptionNumberMessage();
        where = QStringLiteral("MZCFH = ?");
        binds = {n};
    } else {
        const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("TFDate"), from, to);
        where = range.sql;
        binds = range.binds;
    }
    // The refund condition is joined as plain SQL text after the search condition. It adds no
    // bound value: a number search becomes "MZCFH = ? AND" followed by the test on TFDate, with
    // the number as the single value.
    query_ = {QStringLiteral("SELECT * FROM MZ_MXZ"), where + QStringLiteral(" AND ") + refunded, binds,
              QStringLiteral("TFDate"), QStringLiteral("XH")};
    // Makes the XH key ascending. PrescriptionQuery leaves this setting at its default.
    query_.keyAscending = true;
    lines_.loadNewestFirst(*ctx_.connection, query_, pageRows_);
    return {};
}

gridexport::Source RefundQuery::exportRows(const QList<int>& columns)
{
    return everyLine(*ctx_.connection, lines_, query_, columns);
}

} // namespace zorvel
