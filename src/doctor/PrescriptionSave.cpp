/*
 * Writes a prescription as line rows in MZ_CFXX plus one charge row in MZ_MXZ, reads such lines
 * back, and deletes a prescription that is still uncharged. save() goes through name, visit
 * number, recount and stock check before it writes anything of the prescription. The row values
 * come from lambdas taking the prescription number, because the number asked for may be taken and
 * the same rows then go in under another. A server tries one combined statement when the values
 * are few enough; otherwise a transaction of several statements does the work. The header takes
 * the final number only after the commit.
 */
#include "PrescriptionSave.h"

#include "audit/OperationLog.h"

#include "MedicalRecord.h"
#include "VisitNumber.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "registration/PrescriptionHeader.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QSqlQuery>

namespace zorvel {

PrescriptionSave::PrescriptionSave(const LoginContext& ctx, PrescriptionHeader& header, PrescriptionLines& lines)
    : ctx_(ctx)
    , header_(header)
    , lines_(lines)
{
}

QString PrescriptionSave::incompleteMessage()
{
    return QStringLiteral("信息不完整:\n1、请检查是否录入患者姓名！\n2、是否录入了处方药品");
}

std::vector<PrescriptionLine> PrescriptionSave::storedLines(const LoginContext& ctx, const QString& prescriptionNumber,
                                                           const QString& visitNumber)
{
    // The columns are read by position below, so a column added or moved here shifts the indexes 0
    // to 24 used in the loop.
    QSqlQuery q = ctx.connection->exec(
        QStringLiteral("SELECT MZID, MZCFH, MAINFZH, SUBFZH, DM, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, SLDW, "
                       "GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, JE, GRDJCFHJE, YPFL, YFBZ FROM MZ_CFXX "
                       "WHERE MZCFH = ? AND MZID = ? ORDER BY SUBFZH, MAINFZH"),
        {prescriptionNumber, visitNumber});
    std::vector<PrescriptionLine> rows;
    while (q.next()) {
        PrescriptionLine l;
        l.mzid = q.value(0).toString();
        l.mzcfh = q.value(1).toString();
        l.mainfzh = q.value(2).toInt();
        l.subfzh = q.value(3).toInt();
        // Five neighbouring text columns, 4 (DM) to 8 (ZXPL), go through pointers in SELECT order.
        // Text is trimmed so that blanks padding a stored value do not reach comparisons or the
        // screen.
        QString* texts[] = {&l.dm, &l.cflr, &l.gg, &l.yyfs, &l.zxpl};
        for (int i = 0; i < 5; ++i)
            *texts[i] = q.value(4 + i).toString().trimmed();
        l.ycjl = q.value(9).toDouble();
        l.jldw = q.value(10).toString().trimmed();
        l.zyfs = q.value(11).toInt();
        l.sl = q.value(12).toDouble();
        l.sldw = q.value(13).toString().trimmed();
        l.grdw = q.value(14).toString().trimmed();
        l.lsdw = q.value(15).toString().trimmed();
        // Same scheme for the seven numbers: i = 0 reads column 16 (GRDJ) and i = 6 reads column
        // 22 (GRDJCFHJE). A NULL turns into 0.
        double* numbers[] = {&l.grdj, &l.grdjcfh, &l.lsdj, &l.cfl, &l.cfhdj, &l.je, &l.grdjcfhje};
        for (int i = 0; i < 7; ++i)
            *numbers[i] = q.value(16 + i).toDouble();
        l.ypfl = q.value(23).toString().trimmed();
        l.yfbz = q.value(24).toString().trimmed();
        rows.push_back(std::move(l));
    }
    return rows;
}

namespace {

// The quantity that counts is the total (sl) for Western lines but the single dose (ycjl) for
// herbal ones. A herbal line with a price and an amount but ycjl 0 is therefore left out. A price
// or amount of zero also makes a line incomplete.
bool complete(const PrescriptionLine& l, PrescriptionLines::Mode mode)
{
    const double quantity = mode == PrescriptionLines::Mode::Western ? l.sl : l.ycjl;
    return l.hasDrug() && quantity != 0 && l.lsdj != 0 && l.je != 0;
}

} // namespace

QString PrescriptionSave::stockShortage(const PrescriptionLine& l)
{
    // What the till would take today: the drug's unexpired lots at the
    // line's prices.
    const DrugKey key{l.cflr, l.gg, l.grdw, l.lsdw, l.cfl, l.grdj, l.grdjcfh, l.lsdj, l.cfhdj};
    // The allotment is worked out only for its answer: an empty string when the lots cover l.sl,
    // otherwise the message, which also depends on what allot() reports as expired.
    const stock::Allotment a =
        stock::allot(stock::batchesOf(*ctx_.connection, stock::matchOf(key)), l.sl, todayText());
    if (a.enough)
        return {};
    return stock::shortageMessage(l.cflr, l.gg, a.expired);
}

// Two workstations may start a prescription for one visit within the same
// second: the next free second's code keeps numbers unique per visit.
QString PrescriptionSave::freePrescriptionNumber(const QString& number)
{
    Connection& c = *ctx_.connection;
    // The lambda answers "taken". It adds up the counts of both tables, so a number that has only
    // a charge row or only lines is passed over as well.
    return nextFreeTimeCode(number, [&](const QString& candidate) {
        return c.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ?) + "
                                       "(SELECT COUNT(*) FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?)"),
                        {header_.visitNumber, candidate, header_.visitNumber, candidate})
                   .toInt()
            > 0;
    });
}

PrescriptionSave::Result PrescriptionSave::save()
{
    // The outcome starts as Incomplete, so the early returns below only have to fill in the
    // message.
    Result r;
    if (header_.name.trimmed().isEmpty()) {
        r.message = incompleteMessage();
        return r;
    }
    try {
        // Runs before the transactions further down, so a visit number obtained here stays in the
        // header when a later step refuses the save. A failure is returned as an outcome, unlike
        // errors while writing, which are thrown.
        EnsureVisitNumber(ctx_, header_);
    } catch (const DbError& e) {
        r.outcome = Outcome::VisitNumberFailed;
        r.message = visitNumberFailure(e.message());
        return r;
    }
    lines_.setVisitNumber(header_.visitNumber);
    // Taken once, so that the lines, the charge row, the review and the log entry of one save all
    // carry the same time.
    const QString stamp = nowStamp();
    if (!lines_.anyPosted()) {
        r.message = incompleteMessage();
        return r;
    }
    const PrescriptionLines::Mode mode = lines_.mode();
    if (mode == PrescriptionLines::Mode::Herbal)
        lines_.setDosesAndWay(lines_.doses(), lines_.way()); // every line counted in its dose unit

    // Incomplete lines (the empty line below the last one among them) are
    // not stored.
    std::vector<PrescriptionLine> rows;
    // Both sums run over exactly the lines that are stored: total over the selling amounts,
    // purchase over the purchase amounts. They become SUMJE and GRJJE of the charge row.
    double total = 0;
    double purchase = 0;
    for (const PrescriptionLine& l : lines_.lines()) {
        if (!complete(l, mode))
            continue;
        rows.push_back(l);
        total += l.je;
        purchase += l.grdjcfhje;
        if (ctx_.stockManaged()) {
            const QString shortage = stockShortage(l);
            if (!shortage.isEmpty()) {
                // The first short line ends the save. No statement that writes lines or the charge
                // row has run by then, so there is nothing to undo.
                r.outcome = Outcome::StockShort;
                r.message = shortage;
                return r;
            }
        }
    }

    Connection& c = *ctx_.connection;
    // An appointment that normalises to nothing is stored as the empty date, not as NULL.
    const QString appointment = normaliseStamp(header_.appointment).isEmpty() ? stampText(emptyDate())
                                                                              : normaliseStamp(header_.appointment);
    static const QStringList lineColumns =
        QStringLiteral("MZID, MZCFH, MAINFZH, SUBFZH, DM, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, SLDW, GRDW, LSDW, "
                       "GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, JE, GRDJCFHJE, YPFL, YFBZ, JZKS, MainDoctor, CreateDate, GHYYDate")
            .split(QStringLiteral(", "));
    const QString years = header_.ageYears.trimmed();
    const QString empty = stampText(emptyDate());
    // The rows of the prescription under a number: its lines, then its charge row.
    auto lineValues = [&](const QString& number) {
        // The values follow lineColumns one for one, and the number must stay at index 1, where
        // the combined statement cuts it out. A line without its own quantity unit gets the retail
        // unit in SLDW.
        std::vector<QVariantList> values;
        values.reserve(rows.size());
        for (const PrescriptionLine& l : rows)
            values.push_back({header_.visitNumber, number, l.mainfzh, l.subfzh, l.dm, l.cflr, l.gg, l.yyfs, l.zxpl,
                              l.ycjl, l.jldw, l.zyfs, l.sl, l.sldw.isEmpty() ? l.lsdw : l.sldw, l.grdw, l.lsdw, l.grdj,
                              l.grdjcfh, l.lsdj, l.cfl, l.cfhdj, l.je, l.grdjcfhje, l.ypfl, l.yfbz, ctx_.medOffice,
                              ctx_.userName, stamp, appointment});
        return values;
    };
    // DJ and SL are literal zeros in the VALUES list, so headerValues() has no entries for them.
    // The review columns come last, matching the values appended there.
    const QString headerInsert =
        QStringLiteral("INSERT INTO MZ_MXZ (MZCFH, MZID, GHYYDate, MZNAME, MZSEX, MZAGEONE, MZAGETWO, MZWEIGHT, "
                       "MZADDRESS, MZTEL, MZDIAGNOSIS, SFZH, FYLX, SFXM, DJ, SL, JZKS, ZXKS, MainDoctor, CreateDate, "
                       "SFDate, TFDate, FYDate, TYDate, FYOperator, TYOperator, TFOperator, SUMJE, GRJJE, %1) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?)")
            .arg(safety::reviewColumns());
    // Doctor and time are filled into a copy, so review_ keeps what setReview() gave it and a
    // repeated save puts in its own time.
    safety::Review review = review_;
    review.doctor = ctx_.userName;
    review.time = stamp;
    auto headerValues = [&](const QString& number) {
        // Only one age is kept. With years "3" the months column is NULL; with years empty, the
        // years column holds an empty string and the months are stored.
        return QVariantList{number, header_.visitNumber, appointment, header_.name.trimmed(), header_.sex(), years,
                            years.isEmpty() ? QVariant(header_.ageMonths.trimmed()) : QVariant(),
                            header_.weight.trimmed(), header_.address.trimmed(), header_.tel.trimmed(),
                            header_.diagnosis.trimmed(), header_.idNumber.trimmed(),
                            mode == PrescriptionLines::Mode::Western ? QStringLiteral("中西药费")
                                                                     : QStringLiteral("中草药费"),
                            QStringLiteral("药品费"), ctx_.medOffice, QStringLiteral("门诊药房"), ctx_.userName, stamp,
                            empty, empty, empty, empty, QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                            total, purchase}
            + safety::reviewValues(review);
    };
    // Everything after the lines.
    auto rest = [&](const QString& number) {
        // The charge row comes first, then the statement that lets the medical record follow to
        // this visit, when there is one. Both depend on the number, so they are built only once it
        // is settled.
        std::vector<std::pair<QString, QVariantList>> out{{headerInsert, headerValues(number)}};
        if (auto follow = MedicalRecord::followToVisitStatement(ctx_, header_, number))
            out.push_back(std::move(*follow));
        return out;
    };
    const QString requested = header_.prescriptionNumber.trimmed();
    const QString usedSql = QStringLiteral("SELECT 1 FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? UNION ALL "
                                           "SELECT 1 FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?");
    const QVariantList usedBinds{header_.visitNumber, requested, header_.visitNumber, requested};
    const QString lineRow = QLatin1Char('(') + QStringList(lineColumns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
        + QLatin1Char(')');
    const QString lineHead = QStringLiteral("INSERT INTO MZ_CFXX (%1) ").arg(lineColumns.join(QStringLiteral(", ")));
    QStringList lineRows(qsizetype(rows.size()), lineRow);
    // The values of all lines in a row, 29 for each. With the four of usedBinds, 68 lines give
    // 1976 and still go in one statement; 69 give 2005 and are written through insertRows().
    QVariantList lineBinds;
    for (const QVariantList& v : lineValues(requested))
        lineBinds += v;
    // Few enough values for one statement on either back end.
    const bool atOnce = !rows.empty() && lineBinds.size() + usedBinds.size() <= 2000;

    // The save's operation-log row, the last statements of its transaction.
    auto logSaved = [&](const QString& number) {
        // Must be called inside the open transaction and before its commit, so that the log entry
        // and the rows are stored or dropped together.
        audit::log(c, ctx_,
                   {.action = audit::action::kPrescriptionSave, .visit = header_.visitNumber, .prescription = number,
                    .table = QStringLiteral("MZ_CFXX"), .amount = total, .quantity = double(rows.size()),
                    .after = header_.name.trimmed(), .time = stamp});
    };
    // Stays empty until the combined statement has committed; the stepwise branch below takes that
    // as its sign to run.
    QString number;
    if (c.isServer() && atOnce) {
        // One statement: the server's function waits for the visit's other
        // saves and checks the number (refusing the statement when it is
        // taken meanwhile: saved in steps below); the rows take the number
        // from it, so they are written after it.
        const QString claimed = QStringLiteral("(SELECT no FROM n)");
        QStringList rowsSql;
        // The values are bound by position, so they are added in the order their marks appear in
        // the SQL: the claim, the lines, the charge row, then the follow-up statement.
        QVariantList binds{header_.visitNumber, requested};
        const QString numberLess = QStringList(lineColumns.size() - 1, QStringLiteral("?")).join(QStringLiteral(", "));
        for (QVariantList v : lineValues(requested)) {
            v.removeAt(1); // MZCFH
            // mid(3) drops the first "?, " of the 28 marks. The result is one mark for the visit
            // number, the claimed number in second place and 27 marks, which fits the 28 values
            // left in v.
            rowsSql << QStringLiteral("(?, %1, %2)").arg(claimed, numberLess.mid(3));
            binds += v;
        }
        QVariantList head = headerValues(requested);
        head.removeFirst(); // MZCFH
        binds += head;
        // PostgreSQL carries out the inserts in a WITH clause even though the closing SELECT reads
        // only n. The replace() depends on the charge insert containing "VALUES (?, " exactly so,
        // with the number as its first mark.
        QString sql = QStringLiteral("WITH n AS (SELECT zorvel_claim_prescription(?, ?) AS no), l AS (") + lineHead
            + QStringLiteral("VALUES ") + rowsSql.join(QStringLiteral(", ")) + QStringLiteral("), h AS (")
            + QString(headerInsert).replace(QStringLiteral("VALUES (?, "), QStringLiteral("VALUES (%1, ").arg(claimed))
            + QLatin1Char(')');
        if (const auto follow = MedicalRecord::followToVisitStatement(ctx_, header_, requested)) {
            sql += QStringLiteral(", f AS (") + follow->first + QLatin1Char(')');
            binds += follow->second;
        }
        try {
            Transaction t(c);
            c.exec(sql + QStringLiteral(" SELECT no FROM n"), binds);
            logSaved(requested);
            t.commit();
            number = requested;
        } catch (const DbError& e) {
            // Only the refusal of a taken number leads on to the second attempt. After a lost
            // connection it can be unknown whether the commit went through, and trying again could
            // store the prescription twice.
            if (e.connectionLost() || !e.message().contains(QStringLiteral("zorvel-number-taken")))
                throw;
        }
    }
    if (number.isEmpty()) {
        Transaction t(c);
        // Saves for one visit wait for each other here (the embedded file's
        // transaction holds its write lock already), so the number check holds.
        if (c.isServer())
            c.exec(QStringLiteral("SELECT MZID FROM MZ_GH WHERE MZID = ?") + dialect::forUpdate(c.dialect()),
                   {header_.visitNumber});
        // Embedded: the lines go in under the number asked for unless it is
        // taken, which the same statement checks.
        if (!c.isServer() && atOnce
            && c.execAffected(lineHead + QStringLiteral("SELECT * FROM (VALUES ") + lineRows.join(QStringLiteral(", "))
                                  + QStringLiteral(") WHERE NOT EXISTS (") + usedSql + QLatin1Char(')'),
                              lineBinds + usedBinds)
                == int(rows.size()))
            number = requested;
        else {
            // Reached on a server, with too many values for one statement, or when the conditional
            // insert affected no rows because the number was taken. That insert writes all lines
            // or none, so nothing of it is left over here.
            number = freePrescriptionNumber(requested);
            c.insertRows(QStringLiteral("MZ_CFXX"), lineColumns, lineValues(number));
        }
        for (const auto& [sql, binds] : rest(number))
            c.exec(sql, binds);
        logSaved(number);
        t.commit();
    }

    // Done after the commit, so that a save ended by an exception leaves the number in the header
    // as it was.
    MedicalRecord::forgetFiledRecords(header_);
    header_.prescriptionNumber = number;
    r.outcome = Outcome::Saved;
    r.prescriptionNumber = number;
    return r;
}

// Touches no data: Deleted means here that the deletion may go ahead. The answer rests on values
// read earlier, which is why remove() puts the same two conditions into its SQL.
HistoryDelete::Outcome HistoryDelete::check(const LoginContext& ctx, const QString& mainDoctor, const QVariant& chargedAt)
{
    if (!isEmptyDate(chargedAt) || mainDoctor.trimmed() != ctx.userName)
        return Outcome::Refused;
    return Outcome::Deleted;
}

QString HistoryDelete::confirmation(const QString& prescriptionNumber, const QString& visitNumber)
{
    return QStringLiteral("确定要删除吗？\n\n    门诊处方号:%1\n    门诊就诊号:%2").arg(prescriptionNumber, visitNumber);
}

void HistoryDelete::remove(const LoginContext& ctx, const QString& prescriptionNumber, const QString& visitNumber)
{
    Connection& c = *ctx.connection;
    Transaction t(c);
    // Only while still uncharged: a till may have charged it since the list was read.
    const int removed = c.execAffected(dialect::deleteFrom(c.dialect(), QStringLiteral("MZ_MXZ"))
                                           + QStringLiteral(" WHERE MZCFH = ? AND MZID = ? AND MainDoctor = ? AND ")
                                           + dialect::isEmptyDate(c.dialect(), QStringLiteral("SFDate")),
                                       {prescriptionNumber, visitNumber, ctx.userName});
    // Counts what is left whoever wrote it and whether charged or not. With two charge rows under
    // the number, one of them charged, removed is 1 and remaining is 1. The exception then leaves
    // before the commit, and the lines are not touched.
    const int remaining = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"),
                                   {prescriptionNumber, visitNumber})
                              .toInt();
    if (removed == 0 || remaining > 0)
        throw DbError(QStringLiteral("此处方已收费或已被修改，不能删除！"));
    const int lines = c.execAffected(dialect::deleteFrom(c.dialect(), QStringLiteral("MZ_CFXX"))
                                         + QStringLiteral(" WHERE MZCFH = ? AND MZID = ?"),
                                     {prescriptionNumber, visitNumber});
    // The entry names the table that held the content. Three lines give MZ_CFXX with quantity 3; a
    // group with no lines and two charge rows gives MZ_MXZ with quantity 2.
    audit::log(c, ctx,
               {.action = audit::action::kPrescriptionDelete, .visit = visitNumber, .prescription = prescriptionNumber,
                .table = lines > 0 ? QStringLiteral("MZ_CFXX") : QStringLiteral("MZ_MXZ"),
                .quantity = double(lines > 0 ? lines : removed)});
    t.commit();
}

} // namespace zorvel
