/*
 * Gathers the rows, total and variables of a prescription and turns them into a prepared report.
 * prepare() looks up the print kind, checks the doctor station where the kind asks for it, then
 * takes the Western path (lines with infusion brackets in FZBZ) or the herbal one (three herbs to
 * a row, laid out through MZ_CFXX_PRN) before calling prepareReport(). The queries go through
 * match(), which narrows them to visit_ when one is set. stampDispensed() stands apart: it marks
 * the header rows as dispensed and logs that.
 */
#include "PrescriptionPrint.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "db/Transaction.h"
#include "reports/Report.h"
#include "reports/ValueFormat.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace zorvel {

namespace {

const QString kWesternTemplate = QStringLiteral("门诊中西药处方");
const QString kHerbalTemplate = QStringLiteral("门诊中草药处方");

QString notSavedMessage()
{
    return QStringLiteral("\n处方没有保存，请保存后再打印！\n");
}

QString nothingToPrintMessage()
{
    return QStringLiteral("\n没有可以打印的处方！\n");
}

// The prescription's header row: the first MZ_MXZ row of its visit and number.
const QString kHeaderJoin = QStringLiteral(
    " JOIN MZ_MXZ m ON m.XH = (SELECT MIN(h.XH) FROM MZ_MXZ h WHERE h.MZCFH = c.MZCFH AND h.MZID = c.MZID)");

} // namespace

// The table is static, so the pointer stays valid for the whole run. The code is trimmed before
// comparing; an unknown one gives nullptr, on which prepare() returns without a message.
const PrintKind* printKind(const QString& code)
{
    static const PrintKind kinds[] = {
        {QStringLiteral("3"), QStringLiteral("历史处方-中西药-3"), PrescriptionFamily::Western, false, false},
        {QStringLiteral("4"), QStringLiteral("历史处方-中草药处方"), PrescriptionFamily::Herbal, false, false},
        {QStringLiteral("5"), QStringLiteral("中西药处方录入打印"), PrescriptionFamily::Western, true, false},
        {QStringLiteral("6"), QStringLiteral("中草药处方录入打印"), PrescriptionFamily::Herbal, true, false},
        {QStringLiteral("7"), QStringLiteral("中西医处方发药打印"), PrescriptionFamily::Western, false, true},
        {QStringLiteral("8"), QStringLiteral("中草药处方发药打印"), PrescriptionFamily::Herbal, false, true},
    };
    for (const PrintKind& k : kinds)
        if (k.code == code.trimmed())
            return &k;
    return nullptr;
}

// A substring test: "静滴" and "输液" match, "口服" does not.
bool isInfusionUsage(const QString& usage)
{
    const QString u = usage.trimmed();
    return u.contains(QStringLiteral("静")) || u.contains(QStringLiteral("输")) || u.contains(QStringLiteral("滴注"));
}

// Returns one mark per line, in the same order. Only neighbouring lines are joined into a group,
// so the caller must pass them sorted by group. A group used as 口服, 静滴, 口服, 静滴 gets "", "┏", "┃",
// "┗": the oral line between two infusions lies inside the bracket, the leading one outside.
QStringList bracketMarks(const std::vector<GroupedLine>& lines)
{
    QStringList marks;
    const size_t n = lines.size();
    for (size_t begin = 0; begin < n;) {
        // One group: the lines from begin up to end.
        size_t end = begin + 1;
        while (end < n && reports::plainText(lines[end].group) == reports::plainText(lines[begin].group))
            ++end;
        // The bracket spans the group's infusion lines, from the first to the
        // last, so that it always closes; a group with one has none.
        size_t first = end, last = end;
        for (size_t i = begin; i < end; ++i)
            if (isInfusionUsage(lines[i].usage)) {
                // first at end means no infusion line was found yet; end lies outside the group,
                // so it can't be mistaken for a line of it.
                if (first == end)
                    first = i;
                last = i;
            }
        for (size_t i = begin; i < end; ++i) {
            // first < last fails both for no infusion line (both still at end) and for a single
            // one (both on it), which leaves the group unmarked.
            const bool inside = first < last && i >= first && i <= last;
            marks << (!inside ? QString()
                      : i == first ? QStringLiteral("┏")
                      : i == last  ? QStringLiteral("┗")
                                   : QStringLiteral("┃"));
        }
        begin = end;
    }
    return marks;
}

// The connection is dereferenced here, so ctx must already have one.
PrescriptionPrint::PrescriptionPrint(LoginContext& ctx)
    : ctx_(ctx)
    , c_(*ctx.connection)
{
}

// Appends its values to binds in the order of its placeholders, so values for placeholders earlier
// in the statement must be in binds before the call. Prefix "c." with a visit set gives "c.MZCFH =
// ? AND c.MZID = ?"; without a visit the number alone selects, and lines of several visits may
// match.
QString PrescriptionPrint::match(const QString& p, const QString& prescriptionNo, QVariantList& binds) const
{
    binds << prescriptionNo;
    if (visit_.isEmpty())
        return p + QStringLiteral("MZCFH = ?");
    binds << visit_;
    return p + QStringLiteral("MZCFH = ? AND ") + p + QStringLiteral("MZID = ?");
}

// Recomputes the brackets of a stored prescription and writes those that differ, reading and
// updating in one transaction. Returns false when the prescription has no lines.
bool PrescriptionPrint::markGroups(const QString& prescriptionNo, StoredMarks stored)
{
    Transaction t(c_);
    QVariantList binds;
    QSqlQuery q = c_.exec(QStringLiteral("SELECT RID, MAINFZH, YYFS, FZBZ FROM MZ_CFXX WHERE ")
                              + match({}, prescriptionNo, binds) + QStringLiteral(" ORDER BY MAINFZH, SUBFZH, RID"),
                          binds);
    std::vector<GroupedLine> lines;
    QVariantList ids;
    QStringList had;
    while (q.next()) {
        ids << q.value(0);
        lines.push_back({q.value(1), q.value(2).toString()});
        had << q.value(3).toString().trimmed();
    }
    // Ends the select before the updates run on the same connection.
    q.finish();
    if (lines.empty())
        return false;
    const QStringList marks = bracketMarks(lines);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // With Keep, a stored "┏" stays even where "┃" was computed, and only blank marks are
        // filled. With Replace, a line that lost its bracket has the old mark overwritten with an
        // empty one.
        if (had.at(i) == marks.at(i) || (stored == StoredMarks::Keep && !had.at(i).isEmpty()))
            continue;
        c_.exec(QStringLiteral("UPDATE MZ_CFXX SET FZBZ = ? WHERE RID = ?"), {marks.at(i), ids.at(i)});
    }
    t.commit();
    return true;
}

// Reads rows, total, state and missing marks with one select and writes nothing: marks still to be
// stored are left in unstoredMarks for westernPrint(). Gives nullopt when no line is found.
std::optional<WesternPrint> PrescriptionPrint::readWestern(const QString& prescriptionNo, StoredMarks stored)
{
    const SqlDialect d = c_.dialect();
    // The columns of westernRows(), then what the marks and the state need.
    constexpr int kShown = 29;
    // Header rows with FYDate or TFDate set. The CASE has no ELSE, so other rows give NULL, which
    // COUNT skips.
    const QString done = QStringLiteral("COUNT(CASE WHEN %1 OR %2 THEN 1 END)")
                             .arg(dialect::isNotEmptyDate(d, QStringLiteral("h.FYDate")),
                                  dialect::isNotEmptyDate(d, QStringLiteral("h.TFDate")));
    // Header rows where both SFDate and TFDate are still empty.
    const QString unpaid = QStringLiteral("COUNT(CASE WHEN %1 AND %2 THEN 1 END)")
                               .arg(dialect::isEmptyDate(d, QStringLiteral("h.SFDate")),
                                    dialect::isEmptyDate(d, QStringLiteral("h.TFDate")));
    QString from;
    QVariantList binds;
    // Both branches must add the two counts, in this order, right after c.RID, where they are read
    // by position. In the second branch the MIN without GROUP BY gives one row even if no header
    // matches; its xh is then NULL and the join drops it.
    if (visit_.isEmpty()) {
        // By number only: each visit's lines with their own header.
        const QString same = QStringLiteral(" FROM MZ_MXZ h WHERE h.MZCFH = c.MZCFH AND h.MZID = c.MZID)");
        from = QStringLiteral(", (SELECT ") + done + same + QStringLiteral(", (SELECT ") + unpaid + same
            + QStringLiteral(" FROM MZ_CFXX c") + kHeaderJoin + QStringLiteral(" WHERE ")
            + match(QStringLiteral("c."), prescriptionNo, binds);
    } else {
        // One prescription: its header rows summed up once.
        from = QStringLiteral(", s.done, s.unpaid FROM (SELECT MIN(h.XH) AS xh, %1 AS done, %2 AS unpaid FROM MZ_MXZ h "
                              "WHERE %3) s JOIN MZ_MXZ m ON m.XH = s.xh JOIN MZ_CFXX c ON c.MZCFH = m.MZCFH AND "
                              "c.MZID = m.MZID")
                   .arg(done, unpaid, match(QStringLiteral("h."), prescriptionNo, binds));
    }
    QSqlQuery q = c_.exec(
        QStringLiteral("SELECT c.MZID, c.MZCFH, c.MAINFZH, c.SUBFZH, c.CFLR, c.GG, c.YYFS, c.ZXPL, c.YCJL, c.JLDW, "
                       "c.ZYFS, c.SL, c.LSDW, c.LSDJ, c.JE, c.YPFL, c.FZBZ, c.JZKS, c.MainDoctor, c.Operator, "
                       "c.CreateDate, m.MZNAME, m.MZSEX, m.MZAGEONE, m.MZAGETWO, m.MZWEIGHT, m.MZADDRESS, m.MZTEL, "
                       "m.MZDIAGNOSIS, c.RID")
            + from + QStringLiteral(" ORDER BY c.MAINFZH, c.SUBFZH, c.RID"),
        binds);
    QStringList columns;
    // Only the first 29 columns get names; RID (29) and the two counts (30 and 31) don't reach the
    // report.
    for (int i = 0; i < kShown; ++i)
        columns << q.record().fieldName(i);
    WesternPrint p{reports::ReportData(columns), {}, {}, {}};
    std::vector<GroupedLine> lines;
    QVariantList ids;
    QStringList had;
    double total = 0;
    // Positions in the select list above: FZBZ, MAINFZH, YYFS and JE. Changing the order of the
    // columns means changing these too.
    constexpr int kMarks = 16, kGroup = 2, kUsage = 6, kAmount = 14;
    std::vector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> row;
        row.reserve(kShown);
        for (int i = 0; i < kShown; ++i)
            row << q.value(i);
        lines.push_back({row.at(kGroup), row.at(kUsage).toString()});
        had << row.at(kMarks).toString().trimmed();
        ids << q.value(kShown);
        // Summed while reading, so the Western print needs no query through total(); an amount
        // that is no number counts as 0.
        total += reports::numberOf(row.at(kAmount)).value_or(0);
        // The counts are the same for all lines of a visit, so the first line is enough. When
        // reading by number only, the state is that of the first line's visit.
        if (rows.empty())
            p.state = {q.value(kShown + 1).toInt() == 0, q.value(kShown + 2).toInt() > 0};
        rows.push_back(std::move(row));
    }
    q.finish();
    if (rows.empty())
        return std::nullopt;
    const QStringList marks = bracketMarks(lines);
    // The same choice as in markGroups(), but the new mark goes into the row in memory, so it
    // prints whether or not it has been stored yet.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (had.at(i) == marks.at(i) || (stored == StoredMarks::Keep && !had.at(i).isEmpty()))
            continue;
        p.unstoredMarks.emplace_back(ids.at(i), marks.at(i));
        rows[size_t(i)][kMarks] = marks.at(i);
    }
    // Rows are handed over only now because a mark depends on the whole group, which is known
    // after the last line is read.
    for (QVector<QVariant>& row : rows)
        p.rows.addRow(std::move(row));
    p.total = reports::plainText(total);
    return p;
}

// Uses a result waiting in read_ as it is, without looking at the arguments, and otherwise reads
// now. Then stores the missing marks in one transaction.
std::optional<WesternPrint> PrescriptionPrint::westernPrint(const QString& prescriptionNo, StoredMarks stored)
{
    std::optional<WesternPrint> p = std::move(read_);
    // A moved-from optional still holds a value; without the reset the next call would take the
    // emptied result instead of reading.
    read_.reset();
    if (!p)
        p = readWestern(prescriptionNo, stored);
    if (!p || p->unstoredMarks.empty())
        return p;
    Transaction t(c_);
    for (const auto& [id, mark] : p->unstoredMarks)
        c_.exec(QStringLiteral("UPDATE MZ_CFXX SET FZBZ = ? WHERE RID = ?"), {mark, id});
    t.commit();
    // Cleared after the commit, so the returned print no longer lists marks as unstored.
    p->unstoredMarks.clear();
    return p;
}

// The same 29 columns and order as readWestern(), but with FZBZ as stored: no marks are computed
// or written.
reports::ReportData PrescriptionPrint::westernRows(const QString& prescriptionNo)
{
    QVariantList binds;
    QSqlQuery q = c_.exec(
        QStringLiteral("SELECT c.MZID, c.MZCFH, c.MAINFZH, c.SUBFZH, c.CFLR, c.GG, c.YYFS, c.ZXPL, c.YCJL, c.JLDW, "
                       "c.ZYFS, c.SL, c.LSDW, c.LSDJ, c.JE, c.YPFL, c.FZBZ, c.JZKS, c.MainDoctor, c.Operator, "
                       "c.CreateDate, m.MZNAME, m.MZSEX, m.MZAGEONE, m.MZAGETWO, m.MZWEIGHT, m.MZADDRESS, m.MZTEL, "
                       "m.MZDIAGNOSIS FROM MZ_CFXX c")
            + kHeaderJoin + QStringLiteral(" WHERE ") + match(QStringLiteral("c."), prescriptionNo, binds)
            + QStringLiteral(" ORDER BY c.MAINFZH, c.SUBFZH, c.RID"),
        binds);
    return reports::ReportData::fromQuery(q);
}

// Lays the herbs out three to a row in MZ_CFXX_PRN and reads them back as the report's rows.
// Returns false, with the columns but no rows, when the prescription has no lines.
bool PrescriptionPrint::layoutHerbs(const QString& prescriptionNo, reports::ReportData& rows)
{
    static const char* const kHeaderColumns[] = {"MZID",      "MZCFH",       "MZNAME",    "MZSEX", "MZAGEONE",
                                                 "MZAGETWO",  "MZWEIGHT",    "MZDIAGNOSIS", "MZADDRESS",
                                                 "MZTEL",     "YYFS",        "ZYFS",      "ZXPL",  "CreateDate"};
    static const char* const kHerbColumns[] = {"CFLR", "YCJL", "JLDW", "YFBZ"};

    Transaction t(c_);
    // Prints of one prescription on two workstations take turns here.
    QVariantList lockBinds;
    c_.exec(QStringLiteral("SELECT XH FROM MZ_MXZ WHERE ") + match({}, prescriptionNo, lockBinds)
                + dialect::forUpdate(c_.dialect()),
            lockBinds);
    QVariantList lineBinds;
    QSqlQuery q = c_.exec(
        QStringLiteral("SELECT c.MZID, c.MZCFH, m.MZNAME, m.MZSEX, m.MZAGEONE, m.MZAGETWO, m.MZWEIGHT, "
                       "m.MZDIAGNOSIS, m.MZADDRESS, m.MZTEL, c.YYFS, c.ZYFS, c.ZXPL, c.CreateDate, "
                       "c.CFLR, c.YCJL, c.JLDW, c.YFBZ FROM MZ_CFXX c")
            + kHeaderJoin + QStringLiteral(" WHERE ") + match(QStringLiteral("c."), prescriptionNo, lineBinds)
            + QStringLiteral(" ORDER BY c.MAINFZH, c.SUBFZH, c.RID"),
        lineBinds);
    std::vector<QVariantList> lines;
    while (q.next()) {
        QVariantList line;
        for (int i = 0; i < 18; ++i)
            line << q.value(i);
        lines.push_back(line);
    }
    q.finish();

    // Only this prescription's rows: other workstations print into the same table.
    QVariantList scratchBinds;
    const QString scratch = match({}, prescriptionNo, scratchBinds);
    // Clears what an earlier print of this prescription left; otherwise its rows would be read
    // back along with the new ones.
    c_.exec(dialect::deleteFrom(c_.dialect(), QStringLiteral("MZ_CFXX_PRN")) + QStringLiteral(" WHERE ") + scratch,
            scratchBinds);
    QStringList columns;
    for (const char* c : kHeaderColumns)
        columns << QString::fromLatin1(c);
    for (int herb = 1; herb <= 3; ++herb)
        for (const char* c : kHerbColumns)
            columns << QString::fromLatin1(c) + QString::number(herb);
    if (lines.empty()) {
        // Commits although nothing was inserted, so that the deletion above is kept.
        t.commit();
        rows = reports::ReportData(columns); // the columns, no rows
        return false;
    }
    std::vector<QVariantList> scratchRows;
    for (size_t first = 0; first < lines.size(); first += 3) {
        QVariantList binds;
        const QVariantList& head = lines[first];
        for (int i = 0; i < 13; ++i)
            binds << reports::plainText(head.at(i));
        // CreateDate is handled apart from the 13 texts before it: an empty date is bound as NULL
        // instead of an empty text.
        const QString created = readStamp(head.at(13));
        binds << (created.isEmpty() ? QVariant() : QVariant(created));
        // Places past the last herb are filled with empty texts, so every row has 14 + 3 × 4 = 26
        // values, as many as columns. Their order must follow kHeaderColumns and then
        // kHerbColumns.
        for (size_t herb = first; herb < first + 3; ++herb)
            for (int i = 0; i < 4; ++i)
                binds << (herb < lines.size() ? reports::plainText(lines[herb].at(14 + i)) : QString());
        scratchRows.push_back(std::move(binds));
    }
    c_.insertRows(QStringLiteral("MZ_CFXX_PRN"), columns, scratchRows);

    QSqlQuery read = c_.exec(
        QStringLiteral("SELECT MZCFH, MZID, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZWEIGHT, MZADDRESS, MZTEL, "
                       "MZDIAGNOSIS, ZYFS, YYFS, ZXPL, CreateDate, CFLR1, YCJL1, JLDW1, YFBZ1, CFLR2, YCJL2, JLDW2, "
                       "YFBZ2, CFLR3, YCJL3, JLDW3, YFBZ3 FROM MZ_CFXX_PRN WHERE ")
            + scratch + QStringLiteral(" ORDER BY RID"),
        scratchBinds);
    // Read before the commit, while the header rows are still locked, so another print of this
    // prescription can't replace the rows in between.
    rows = reports::ReportData::fromQuery(read);
    read.finish();
    t.commit();
    return true;
}

// SUM over no lines is NULL, which becomes 0 here.
QString PrescriptionPrint::total(const QString& prescriptionNo)
{
    QVariantList binds;
    const QVariant sum = c_.scalar(QStringLiteral("SELECT SUM(JE) FROM MZ_CFXX WHERE ") + match({}, prescriptionNo, binds),
                                   binds);
    return reports::plainText(reports::numberOf(sum).value_or(0));
}

// Stamps the header rows that are neither dispensed nor returned. The test is part of the UPDATE,
// so a second call finds no row left and returns false without logging.
bool PrescriptionPrint::stampDispensed(const QString& prescriptionNo)
{
    const SqlDialect d = c_.dialect();
    const QString now = nowStamp();
    // The two values of SET come first, because their placeholders stand before those of match().
    QVariantList binds{now, ctx_.userName};
    const QString which = match({}, prescriptionNo, binds);
    Transaction t(c_);
    QSqlQuery q = c_.exec(QStringLiteral("UPDATE MZ_MXZ SET FYDate = ?, FYOperator = ? WHERE ") + which
                              + QStringLiteral(" AND ") + dialect::isEmptyDate(d, QStringLiteral("TFDate"))
                              + QStringLiteral(" AND ") + dialect::isEmptyDate(d, QStringLiteral("FYDate"))
                              + QStringLiteral(" RETURNING MZID, SUMJE"),
                          binds);
    QString visit;
    double amount = 0;
    int lines = 0;
    // Counts the header rows stamped: two with SUMJE 12.5 and 7.5 log amount 20 and quantity 2.
    // The visit logged is that of the last row returned.
    for (; q.next(); ++lines) {
        visit = q.value(0).toString().trimmed();
        amount += q.value(1).toDouble();
    }
    q.finish();
    if (lines == 0)
        return false;
    // Logged before the commit and with the same time as FYDate, so the stamp and its log row are
    // kept together and agree.
    audit::log(c_, ctx_,
               {.action = audit::action::kDispensing, .visit = visit, .prescription = prescriptionNo,
                .table = QStringLiteral("MZ_MXZ"), .amount = amount, .quantity = double(lines), .time = now});
    t.commit();
    return true;
}

// Returns early, with started not set, for an unknown kind, an empty station or a prescription
// without stored lines; the last two show a notice.
PrintResult PrescriptionPrint::prepare(const QString& kindCode, const QString& prescriptionNo,
                                       DoctorStationLink* station, reports::Report& report, QWidget* parent)
{
    PrintResult result;
    const PrintKind* kind = printKind(kindCode);
    if (!kind)
        return result;
    const bool western = kind->family == PrescriptionFamily::Western;

    if (kind->entryCheck) {
        // A null station counts as empty, so kinds with this check print only when a station is
        // passed.
        const bool empty = !station || station->patientName().trimmed().isEmpty()
            || station->lineCount(kind->family) == 0;
        if (empty) {
            Messages::instance().notice(parent, nothingToPrintMessage());
            return result;
        }
    }

    reports::PrintJob job;
    QString zje;
    if (western) {
        // The lines just saved get their marks; later prints keep them.
        std::optional<WesternPrint> print =
            westernPrint(prescriptionNo, kind->entryCheck ? StoredMarks::Replace : StoredMarks::Keep);
        if (!print) {
            Messages::instance().notice(parent, notSavedMessage());
            return result;
        }
        job.templateName = kWesternTemplate;
        job.data = std::move(print->rows);
        zje = print->total;
    } else {
        if (!layoutHerbs(prescriptionNo, job.data)) {
            Messages::instance().notice(parent, notSavedMessage());
            return result;
        }
        job.templateName = kHerbalTemplate;
        // The herbal rows carry no amounts, so the total is queried from MZ_CFXX.
        zje = total(prescriptionNo);
    }
    // Set before the report is prepared: started says that there was something to print, outcome
    // how preparing went.
    result.started = true;
    const LoginContext& ctx = ctx_;
    // zje is copied, but the login context is held by reference and must outlive the job;
    // clinicName is read when the variable is asked for. Names other than ZJE and YYMC get
    // nullopt.
    job.variables = [zje, &ctx](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("ZJE"))
            return zje;
        if (name == QLatin1String("YYMC"))
            return ctx.clinicName;
        return std::nullopt;
    };
    result.outcome = reports::prepareReport(ctx_, parent, job, report);
    return result;
}

} // namespace zorvel
