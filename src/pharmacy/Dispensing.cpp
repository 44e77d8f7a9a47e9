/*
 * Holds the one prescription about to be handed out and answers the questions the window has
 * before it goes. take() fills the header, lines, stored check and findings together from a picker
 * row, clear() drops them, and the summary, note and question methods only read that state.
 * readiness() goes back to the database for the header's prescription, so it needs a successful
 * take() first. query() stands apart: it has its own rows and leaves the prescription on show
 * untouched.
 */
#include "Dispensing.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "doctor/PrescriptionChecks.h"
#include "safety/RuleStore.h"
#include "startup/LoginContext.h"

#include <algorithm>

#include <QSqlQuery>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

// In the order of Dispensing::LineColumn.
QList<ColumnSpec> lineColumns()
{
    return {{"SUBFZH", "序号", K::Number}, {"MAINFZH", "组号", K::Number}, {"CFLR", "处方内容"},
            {"LSDJ", "单价", K::Money},    {"JE", "金额", K::Money},       {"GG", "规格"},
            {"YYFS", "用药方式"},          {"ZXPL", "执行频率"},           {"YCJL", "一次剂量", K::Number},
            {"JLDW", "剂量单位"},          {"ZYFS", "中药副数", K::Number}, {"SL", "领用总量", K::Number},
            {"SLDW", "总量单位"}};
}

QList<ColumnSpec> queryColumns()
{
    // The fields are names that query() selects. LineDate is its alias for the line's own time,
    // because CreateDate there carries the time the list is sorted by. RID and XH are selected too
    // but get no column.
    return {{"CFLR", "药品名称"},
            {"GG", "规格"},
            {"YCJL", "一次剂量", K::Number},
            {"JLDW", "剂量单位"},
            {"SL", "数量", K::Number},
            {"CFHDJ", "拆分后单价", K::Number},
            {"JE", "金额", K::Money},
            {"YPFL", "药品分类"},
            {"JZKS", "就诊科室"},
            {"FYOperator", "发药操作员"},
            {"FYDate", "发药日期", K::DateTime},
            {"MainDoctor", "医生"},
            {"LineDate", "日期", K::DateTime}};
}

// Bound against ZXKS in query(), so the history lists only headers that carry exactly this
// department name.
const QString kPharmacy = QStringLiteral("门诊药房");

// The doctor's reason for saving in spite of a stop, with who and when.
QString reasonText(const safety::Review& r)
{
    // The three texts go into one arg() call on purpose: Qt then replaces all markers in a single
    // pass, so a "%2" typed into the doctor's reason stays as typed. Chained calls would fill it
    // with the next value.
    return QStringLiteral("医生理由：%1（%2 %3）").arg(r.reason.trimmed(), r.doctor.trimmed(), r.time);
}

} // namespace

void DispensingHeader::clear()
{
    // Because the fee type is kept, printKind() goes on answering for the last prescription taken
    // until take() sets another one.
    name.clear();
    ageYears.clear();
    ageMonths.clear();
    diagnosis.clear();
    weight.clear();
    address.clear();
    tel.clear();
    visitNumber.clear();
    prescriptionNumber.clear();
}

Dispensing::Dispensing(const LoginContext& ctx, int queryPageRows)
    : ctx_(ctx)
    , queryPageRows_(queryPageRows)
    , lines_(lineColumns())
    , queryRows_(queryColumns())
    , safetyRows_(findingColumns())
{
    colourFindings(safetyRows_);
}

QString Dispensing::chooseFailedMessage()
{
    return QStringLiteral("查询药品失败!");
}

QString Dispensing::noPatientMessage()
{
    return QStringLiteral("请选择患者后再点击【发药】按键");
}

QString Dispensing::notWaitingMessage()
{
    return QStringLiteral("该处方已发药或已退费，不能再发药！");
}

QString Dispensing::dispensedMessage()
{
    return QStringLiteral("药品发放成功!");
}

double Dispensing::linesTotal() const
{
    double total = 0;
    for (int r = 0; r < lines_.rowCount(); ++r)
        total += lines_.value(r, QStringLiteral("JE")).toDouble();
    return total;
}

void Dispensing::clear()
{
    // The check and its findings go together with the header and lines; left behind, they would
    // make safetySummary() and secondCheckQuestion() speak about a prescription no longer on show.
    header_.clear();
    lines_.clear();
    safety_.reset();
    findings_.clear();
    safetyRows_.clear();
}

QString Dispensing::safetySummary() const
{
    // No stored check means there is nothing to report, so the text is empty. That differs from a
    // check that ran and found nothing, which gets its own message below.
    if (!safety_)
        return {};
    const auto stopsCount = std::count_if(findings_.begin(), findings_.end(),
                                          [](const safety::Finding& f) { return f.level == safety::Level::Stop; });
    // Whatever is not a stop counts as a warning: five findings with two stops among them read as
    // 2 stops and 3 warnings.
    const qsizetype warns = qsizetype(findings_.size()) - stopsCount;
    if (findings_.empty())
        return QStringLiteral("未发现用药安全问题");
    return QStringLiteral("用药安全：%1项禁止、%2项警告，请复核后发药").arg(stopsCount).arg(warns);
}

QString Dispensing::doctorNote() const
{
    if (!safety_)
        return {};
    const safety::Review& r = safety_->review;
    QStringList parts;
    // Pregnancy is optional in the review: not recorded and recorded as false both leave the word
    // out.
    if (r.pregnant.value_or(false))
        parts << QStringLiteral("妊娠");
    if (r.overridden())
        parts << reasonText(r);
    return parts.join(QStringLiteral("；"));
}

bool Dispensing::needsSecondCheck() const
{
    return safety::stops(findings_);
}

QString Dispensing::secondCheckQuestion() const
{
    // Only the stops are listed, one per line; warnings do not appear in the question although
    // safetySummary() counts them.
    QStringList stops;
    for (const safety::Finding& f : findings_)
        if (f.level == safety::Level::Stop)
            stops << f.text();
    const QString note = safety_ && safety_->review.overridden() ? reasonText(safety_->review)
                                                                 : QStringLiteral("医生未填写理由");
    return QStringLiteral("处方 %1（%2）有禁止项：\n%3\n%4\n\n确定已复核，仍要发药吗？")
        .arg(header_.prescriptionNumber, header_.name, stops.join(QLatin1Char('\n')), note);
}

Dispensing::Choice Dispensing::take(const RowsModel& rows, int row)
{
    auto text = [&](const char* field) { return rows.value(row, QString::fromLatin1(field)).toString().trimmed(); };
    const QString number = text("MZCFH");
    // Waiting means a number is present and neither the dispensing date nor TFDate is set. This is
    // judged from the picker row as it was read, which may be out of date by the time the button
    // is pressed; readiness() asks the database again for that reason.
    const bool waiting = !number.isEmpty() && isEmptyDate(rows.value(row, QStringLiteral("FYDate")))
        && isEmptyDate(rows.value(row, QStringLiteral("TFDate")));
    if (!waiting) {
        clear();
        return Choice::Rejected;
    }
    // The second look first: a failure leaves what is shown as it was.
    Connection& c = *ctx_.connection;
    std::optional<safety::StoredCheck> checked =
        safety::checkStored(c, *safety::refreshed(c), rows.value(row, QStringLiteral("MZID")).toString(), number);
    // By visit as well: two visits' prescriptions may share a time code.
    lines_.load(*ctx_.connection,
                QStringLiteral("SELECT * FROM MZ_CFXX WHERE MZCFH = ? AND MZID = ? ORDER BY MAINFZH, SUBFZH"),
                {number, rows.value(row, QStringLiteral("MZID"))});
    // Both steps that read the database, the check and the lines, are done by now, so the header
    // is overwritten only once they have succeeded.
    header_.name = text("MZNAME");
    header_.sex = text("MZSEX");
    header_.ageYears = text("MZAGEONE");
    header_.ageMonths = text("MZAGETWO");
    header_.feeType = text("FYLX");
    header_.address = text("MZADDRESS");
    header_.tel = text("MZTEL");
    header_.diagnosis = text("MZDIAGNOSIS");
    header_.weight = text("MZWEIGHT");
    header_.visitNumber = text("MZID");
    header_.prescriptionNumber = number;
    // Set before the next two lines because both read safety_. When the check gave no result they
    // store empty lists, so no finding of the previous prescription remains.
    safety_ = std::move(checked);
    findings_ = safety_ ? safety::findingsOf(safety_->findings, 0) : std::vector<safety::Finding>{};
    safetyRows_.setRows(findingFields(), safety_ ? findingRows(findings_, safety_->context) : QList<QVariantList>{});
    return Choice::Taken;
}

QString Dispensing::printKindFor(const QString& feeType)
{
    // The match is exact after trimming. Any other fee type gives an empty kind, which readiness()
    // handles the same way as herbal: it skips the Western print.
    const QString f = feeType.trimmed();
    if (f == QStringLiteral("中西药费"))
        return QStringLiteral("7");
    if (f == QStringLiteral("中草药费"))
        return QStringLiteral("8");
    return {};
}

Dispensing::Readiness Dispensing::readiness(PrescriptionPrint& print) const
{
    Readiness r;
    if (printKind() == QLatin1String("7")) {
        // The visit has to be set before readWestern(), which is given only the prescription
        // number.
        print.setVisitNumber(header_.visitNumber);
        r.print = print.readWestern(header_.prescriptionNumber, PrescriptionPrint::StoredMarks::Keep);
        // When there is no print to read, control falls through to the counting query, the one
        // that the other print kinds use from the start.
        if (r.print) {
            r.state = r.print->state;
            return r;
        }
    }
    const SqlDialect d = ctx_.dialect;
    // One row with two counts comes back: header rows already dispensed or refunded, and header
    // rows neither charged nor refunded. With two uncharged, unrefunded rows of which one is
    // dispensed the counts are 1 and 2, and the state becomes {false, true}: no longer waiting,
    // still unpaid.
    QSqlQuery q = ctx_.connection->exec(
        QStringLiteral("SELECT COUNT(CASE WHEN %1 OR %2 THEN 1 END), COUNT(CASE WHEN %3 AND %4 THEN 1 END) "
                       "FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?")
            .arg(dialect::isNotEmptyDate(d, QStringLiteral("FYDate")), dialect::isNotEmptyDate(d, QStringLiteral("TFDate")),
                 dialect::isEmptyDate(d, QStringLiteral("SFDate")), dialect::isEmptyDate(d, QStringLiteral("TFDate"))),
        {header_.prescriptionNumber, header_.visitNumber});
    if (q.next())
        r.state = {q.value(0).toInt() == 0, q.value(1).toInt() > 0};
    else
        r.state = {true, false};
    return r;
}

QString Dispensing::unpaidQuestion() const
{
    return QStringLiteral("处方 %1（%2）尚未收费，确定要发药吗？").arg(header_.prescriptionNumber, header_.name);
}

bool Dispensing::query(QueryBy by, const QString& text, const QString& from, const QString& to)
{
    // The placeholders are positional, so every condition added to the text must add its values to
    // binds in the same order, starting with the department.
    QString where = QStringLiteral("m.ZXKS = ? AND ");
    QVariantList binds{kPharmacy};
    switch (by) {
    case QueryBy::Name:
        where += QStringLiteral("m.MZNAME = ?");
        binds << text.trimmed();
        break;
    case QueryBy::VisitNumber:
        where += QStringLiteral("m.MZID = ?");
        binds << text.trimmed();
        break;
    case QueryBy::Date: {
        const QString start = normaliseStamp(from);
        const QString end = normaliseStamp(to);
        // Leaves before queryRows_ is touched, so the list from the previous query stays on show.
        if (start.isEmpty() || end.isEmpty())
            return false;
        // The embedded back end compares the line's time, the server the header's.
        const QString column = ctx_.dialect == SqlDialect::SqlServer ? QStringLiteral("m.CreateDate")
                                                                     : QStringLiteral("c.CreateDate");
        const SqlCond range = dialect::dateTimeRange(ctx_.dialect, column, start, end);
        where += range.sql;
        binds += range.binds;
        break;
    }
    }
    // Newest first, by the time the query compares (the lines of one second
    // in the reverse order they were written, and a line joined to two
    // headers once with each), a page at a time as the list scrolls. The
    // select list gives the line's time as LineDate, and the time the list
    // is ordered by as CreateDate. On the server a date query walks the
    // headers along their time and reads each one's lines (the server would
    // rather read the whole range's lines and sort them): there a line's
    // time orders the list only as far as it is its header's, which is how
    // a prescription is saved.
    const QString shown = QStringLiteral("c.CFLR, c.GG, c.YCJL, c.JLDW, c.SL, c.CFHDJ, c.JE, c.YPFL, c.JZKS, m.FYOperator, "
                                         "m.FYDate, c.MainDoctor, c.CreateDate AS LineDate, c.RID, m.XH, ");
    NewestFirstQuery q;
    if (by == QueryBy::Date && ctx_.dialect == SqlDialect::SqlServer) {
        // OFFSET 0 keeps PostgreSQL from merging the subquery into the outer query, which would
        // let it pick its own join order again and lose the walk along the headers' time.
        q = {QStringLiteral("SELECT ") + shown
                 + QStringLiteral("m.CreateDate FROM MZ_MXZ m CROSS JOIN LATERAL (SELECT * FROM MZ_CFXX l "
                                  "WHERE l.MZID = m.MZID AND l.MZCFH = m.MZCFH OFFSET 0) c"),
             where, binds, QStringLiteral("m.CreateDate"), QStringLiteral("m.XH")};
        // All lines of one header share its CreateDate and XH here, so only the line's RID can
        // tell them apart.
        q.tieKey = QStringLiteral("c.RID");
    } else {
        // Name and visit queries come here on both back ends, as do date queries on the embedded
        // one. The roles are swapped: the line's time and RID lead, and the header's XH separates
        // the rows of a line joined to two headers.
        q = {QStringLiteral("SELECT ") + shown
                 + QStringLiteral("c.CreateDate FROM MZ_CFXX c JOIN MZ_MXZ m ON m.MZID = c.MZID AND m.MZCFH = c.MZCFH"),
             where, binds, QStringLiteral("c.CreateDate"), QStringLiteral("c.RID")};
        q.tieKey = QStringLiteral("m.XH");
    }
    queryRows_.loadNewestFirst(*ctx_.connection, q, queryPageRows_);
    return true;
}

} // namespace zorvel
