/*
 * Keeps the medical records of MZ_BL for the patient in the header: lists them, reads their texts,
 * and adds, corrects, deletes and prints them. list fills history_, and the methods taking a row
 * refer to that list as it was loaded, so they check the row and mostly look up the current data
 * by its RID. Corrections and deletions go through keepVersion, which copies the row to MZ_BLLS
 * within the same transaction as the change and its log entry. A record saved before the visit has
 * a number is filed under the prescription number, until followToVisit moves it to the visit.
 */
#include "MedicalRecord.h"

#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "registration/PrescriptionHeader.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <memory>

namespace zorvel {

// At least one row per page: rowOf takes a fetch that adds no rows as the end of the list. RID is
// not among the shown columns, but the queries select it and key reads it.
MedicalRecord::MedicalRecord(const LoginContext& ctx, PrescriptionHeader& header, int pageRows)
    : ctx_(ctx)
    , header_(header)
    , pageRows_(std::max(1, pageRows))
    , history_({{"MZID", "就诊号"},
                {"MZNAME", "姓名"},
                {"MZCFH", "门诊处方号"},
                {"MainDoctor", "医生"},
                {"CreateDate", "创建时间", ColumnSpec::Kind::DateTime}})
{
}

QString MedicalRecord::defaultText()
{
    const QString blanks26(26, QLatin1Char(' '));
    // 36 is 26 plus the ten columns that the five full-width characters "初步诊断：" take up at two
    // each, so the second diagnosis stands under the first where full-width characters are twice
    // as wide as blanks.
    const QString blanks36(36, QLatin1Char(' '));
    return QStringList{
        QStringLiteral("主    诉：现 病 史：2天前发热，体温达38，不咳嗽，无流鼻涕，精神食纳可，大小便正常。"),
        QStringLiteral("既 往 史：无"),
        QStringLiteral("检    查：神志清，精神好，咽部充血，面色红润，双肺呼吸音清晰，心音有力，腹软，肝脾不大，"
                       "神经系统查体未见异常，皮疹未见，四肢温，浅表淋巴结不大，四肢无压痛。"),
        QStringLiteral("辅助检查"),
        blanks26 + QStringLiteral("初步诊断：上呼吸道感染"),
        blanks36 + QStringLiteral("脓毒症"),
        QStringLiteral("处理：血细胞分析+五分类+超敏C反应蛋白+C反应蛋白（血液）"),
        QStringLiteral("注射用头孢唑肟钠皮试"),
        QStringLiteral("0.9%氯化钠注射液（直软） 基 150ml 每天一次  静脉点滴 "),
        QStringLiteral("注射用头孢唑肟钠  0.5g   每天一次  静脉点滴"),
        QStringLiteral("0.5%葡萄糖注射液 150ml(软袋)   每天一次  静脉点滴  "),
        QStringLiteral("注射用磷酸肌酸钠  1g 1g  每天一次  静脉点滴 "),
    }
        .join(QLatin1Char('\n'));
}

// The number a record is filed under as MZID. Without a visit number the prescription number
// stands in, so MZID and MZCFH are then equal; followToVisitStatement looks for exactly that pair.
QString MedicalRecord::headerVisit() const
{
    const QString visit = header_.visitNumber.trimmed();
    return visit.isEmpty() ? header_.prescriptionNumber.trimmed() : visit;
}

namespace {

// The listed columns: a record's text (the bulk of its row) is read alone.
const QString kColumns = QStringLiteral("RID, MZID, MZNAME, MZCFH, MainDoctor, CreateDate");
const QString kListColumns = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM MZ_BL");

} // namespace

// The patient condition appears twice, and its values must be bound twice, after the prescription
// and visit numbers: four values for an identity number, six for name and telephone. UNION drops
// duplicates, so a record found by several branches is listed once.
QString MedicalRecord::patientRecordsSql(PatientBy by)
{
    const QString patient = by == PatientBy::IdNumber ? QStringLiteral("g.SFZH = ?")
                                                      : QStringLiteral("g.MZNAME = ? AND g.MZTEL = ?");
    // One indexed branch each, their rows joined by key: the prescription's,
    // the visit's, those of the patient's visits, and those a walk-in's
    // prescription was filed under before it had a visit number.
    return kListColumns
        + QStringLiteral(" WHERE RID IN (SELECT RID FROM MZ_BL WHERE MZCFH = ?"
                         " UNION SELECT RID FROM MZ_BL WHERE MZID = ?"
                         " UNION SELECT b.RID FROM MZ_GH g JOIN MZ_BL b ON b.MZID = g.MZID WHERE %1"
                         " UNION SELECT b.RID FROM MZ_GH g JOIN MZ_MXZ m ON m.MZID = g.MZID"
                         " JOIN MZ_BL b ON b.MZCFH = m.MZCFH AND b.MZID = m.MZCFH WHERE %1) ORDER BY RID")
              .arg(patient);
}

// No condition, ordered by RID, so that pages follow the key; rowOf depends on that order.
KeyOrderQuery MedicalRecord::everyRecord()
{
    return {kColumns, QStringLiteral("MZ_BL"), {}, {}, QStringLiteral("RID"), {}, {}};
}

void MedicalRecord::list(bool everyone)
{
    everyone_ = everyone;
    Connection& c = *ctx_.connection;
    if (everyone) {
        // All records may be many, so this list is read page by page; the patient's own list below
        // is loaded by one query.
        history_.loadPaged(std::make_unique<KeyOrderPages>(c, everyRecord()), pageRows_, pageRows_);
        return;
    }
    const QString number = header_.prescriptionNumber.trimmed();
    // The same fallback as headerVisit: without a visit number, both conditions look for the
    // prescription number.
    const QString visit = header_.visitNumber.trimmed().isEmpty() ? number : header_.visitNumber.trimmed();
    const QString id = header_.idNumber.trimmed();
    const QString name = header_.name.trimmed();
    const QString tel = header_.tel.trimmed();
    // The patient's registrations: by identity number, else by name and
    // telephone; with neither, the header's visit and prescription alone.
    if (!id.isEmpty())
        history_.load(c, patientRecordsSql(PatientBy::IdNumber), {number, visit, id, id});
    else if (!name.isEmpty() && !tel.isEmpty())
        history_.load(c, patientRecordsSql(PatientBy::NameAndTel), {number, visit, name, tel, name, tel});
    else
        history_.load(c, kListColumns + QStringLiteral(" WHERE MZCFH = ? OR MZID = ? ORDER BY RID"), {number, visit});
}

// Reads the text from the database at the moment of the call, since the list does not carry it. A
// row outside the list gives an empty text.
QString MedicalRecord::text(int row) const
{
    if (row < 0 || row >= history_.rowCount())
        return {};
    return ctx_.connection->scalar(QStringLiteral("SELECT BLText FROM MZ_BL WHERE RID = ?"), {key(row)}).toString();
}

QVariant MedicalRecord::key(int row) const
{
    return history_.value(row, QStringLiteral("RID"));
}

// Finds the row of a record by its RID, reading further pages as needed; -1 when it is not in the
// list.
int MedicalRecord::rowOf(const QVariant& key)
{
    const qint64 wanted = key.toLongLong();
    for (int row = 0;; ++row) {
        // The list is in key order: pages are read on only up to the key.
        if (row == history_.rowCount()) {
            // With keys 3, 8 and 12 loaded, a search for 10 ends here, as 12 is already past it; a
            // search for 20 reads the next page.
            if (!history_.canFetchMore({}) || (row > 0 && this->key(row - 1).toLongLong() > wanted))
                return -1;
            history_.fetchRows(pageRows_);
            // A fetch that brought no rows ends the search; otherwise the loop would go on reading
            // past the last row.
            if (row == history_.rowCount())
                return -1;
        }
        if (this->key(row).toLongLong() == wanted)
            return row;
    }
}

namespace {

// The first characters of a record's text, for the operation log.
QString gist(const QString& text)
{
    constexpr qsizetype kShown = 60;
    // Line breaks and runs of blanks become single blanks, so the log entry stays on one line. A
    // text of 75 characters is cut to 60 plus the ellipsis.
    const QString flat = text.simplified();
    return flat.size() > kShown ? flat.left(kShown) + QStringLiteral("…") : flat;
}

// Keeps a record's row as it is now among its earlier versions, before its
// author corrects (XGLX "修改") or deletes ("删除") it; returns its visit,
// prescription number and text (nothing when the row is not the author's).
std::optional<std::array<QString, 3>> keepVersion(Connection& c, const LoginContext& ctx, const QVariant& key,
                                                  const QString& kind, const QString& now)
{
    // Must run inside the caller's transaction, so that the row lock, where the database dialect
    // has one, lasts until the change is committed. Authorship is tested again here because the
    // list may be older than the row.
    QSqlQuery q = c.exec(QStringLiteral("SELECT MZID, MZCFH, BLText FROM MZ_BL WHERE RID = ? AND MainDoctor = ?")
                             + dialect::forUpdate(c.dialect()),
                         {key, ctx.userName});
    if (!q.next())
        return std::nullopt;
    std::array<QString, 3> out{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString()};
    // Releases the result before the connection runs the next statement; the values needed are
    // already copied to out.
    q.finish();
    // The database copies the row itself, so the version holds the stored values untrimmed, with
    // the kind, operator and time of the change added.
    c.exec(QStringLiteral("INSERT INTO MZ_BLLS (BLRID, MZID, MZCFH, MZNAME, MainDoctor, CreateDate, BLText, XGLX, "
                          "XGOperator, XGDate) SELECT RID, MZID, MZCFH, MZNAME, MainDoctor, CreateDate, BLText, ?, ?, ? "
                          "FROM MZ_BL WHERE RID = ?"),
           {kind, ctx.userName, now, key});
    return out;
}

} // namespace

void MedicalRecord::saveNew(const QString& text)
{
    // An appointment that comes out empty is stored as the stamp of emptyDate(), not as an empty
    // text.
    const QString appointment = normaliseStamp(header_.appointment);
    Connection& c = *ctx_.connection;
    // One time stamp serves both the record and its log entry, so the two agree.
    const QString now = nowStamp();
    Transaction t(c);
    // RETURNING hands back the new RID in the same statement; the log entry needs it as its key.
    const QVariant key = c.scalar(
        QStringLiteral("INSERT INTO MZ_BL (BLText, MZID, MZCFH, MZNAME, GHYYDate, MainDoctor, CreateDate) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING RID"),
        {text, headerVisit(), header_.prescriptionNumber.trimmed(), header_.name.trimmed(),
         appointment.isEmpty() ? stampText(emptyDate()) : appointment, ctx_.userName, now});
    audit::log(c, ctx_,
               {.action = audit::action::kRecordSave, .visit = headerVisit(),
                .prescription = header_.prescriptionNumber.trimmed(), .table = QStringLiteral("MZ_BL"),
                .key = key.toString(), .after = gist(text), .time = now});
    t.commit();
    // Set after the commit, so a failed save does not announce a record that is not there. The
    // flag tells followToVisitStatement that records wait under the prescription number.
    if (header_.visitNumber.trimmed().isEmpty())
        header_.recordsUnderNumber = true;
}

// Builds the update that moves such records to the visit, or nothing when none were filed that way
// or a number is missing. A record filed under P5 in both columns gets, for visit V7 and stored
// number P6, MZID V7 and MZCFH P6.
std::optional<std::pair<QString, QVariantList>> MedicalRecord::followToVisitStatement(const LoginContext& ctx,
                                                                                     const PrescriptionHeader& header,
                                                                                     const QString& storedNumber)
{
    const QString filed = header.prescriptionNumber.trimmed();
    const QString visit = header.visitNumber.trimmed();
    if (!header.recordsUnderNumber || visit.isEmpty() || filed.isEmpty())
        return std::nullopt;
    // The operator's own: another walk-in's prescription of the same second
    // on another workstation is filed under the same number.
    return std::pair{QStringLiteral("UPDATE MZ_BL SET MZID = ?, MZCFH = ? WHERE MZCFH = ? AND MZID = ? AND MainDoctor = ?"),
                     QVariantList{visit, storedNumber.trimmed(), filed, filed, ctx.userName}};
}

// Runs on the connection passed in, so the move belongs to any transaction the caller has open
// there. The flag stays set, as the header is const here.
void MedicalRecord::followToVisit(Connection& c, const LoginContext& ctx, const PrescriptionHeader& header,
                                  const QString& storedNumber)
{
    if (const auto s = followToVisitStatement(ctx, header, storedNumber))
        c.exec(s->first, s->second);
}

// A step of its own after followToVisit: until it is called, the header still asks for the records
// to be moved.
void MedicalRecord::forgetFiledRecords(PrescriptionHeader& header)
{
    header.recordsUnderNumber = false;
}

// Judges by the listed author, which allows a clear NotAuthor answer before a transaction is
// opened; keepVersion repeats the test on the stored row.
bool MedicalRecord::mine(int row) const
{
    return history_.value(row, QStringLiteral("MainDoctor")).toString().trimmed() == ctx_.userName;
}

MedicalRecord::Outcome MedicalRecord::saveListed(int row, const QString& text)
{
    if (row < 0 || row >= history_.rowCount())
        return Outcome::NoRecord;
    if (!mine(row))
        return Outcome::NotAuthor;
    Connection& c = *ctx_.connection;
    const QString now = nowStamp();
    Transaction t(c);
    // The version has to be kept before the update, which overwrites the text. Nothing here means
    // the record was deleted or changed its author since the list was loaded, hence NoRecord.
    const auto was = keepVersion(c, ctx_, key(row), QStringLiteral("修改"), now);
    if (!was)
        return Outcome::NoRecord;
    // CreateDate becomes the time of the correction; the earlier time survives in the version kept
    // in MZ_BLLS. The loaded list is not refreshed here.
    c.exec(QStringLiteral("UPDATE MZ_BL SET BLText = ?, CreateDate = ? WHERE RID = ?"), {text, now, key(row)});
    audit::log(c, ctx_,
               {.action = audit::action::kRecordCorrection, .visit = (*was)[0], .prescription = (*was)[1],
                .table = QStringLiteral("MZ_BL"), .key = key(row).toString(), .before = gist((*was)[2]),
                .after = gist(text), .time = now});
    t.commit();
    return Outcome::Done;
}

// Same order as saveListed: row, author, kept version, then the change. The deleted text remains
// in MZ_BLLS, and the list keeps showing the row until it is loaded again.
MedicalRecord::Outcome MedicalRecord::removeListed(int row)
{
    if (row < 0 || row >= history_.rowCount())
        return Outcome::NoRecord;
    if (!mine(row))
        return Outcome::NotAuthor;
    Connection& c = *ctx_.connection;
    const QString now = nowStamp();
    Transaction t(c);
    const auto was = keepVersion(c, ctx_, key(row), QStringLiteral("删除"), now);
    if (!was)
        return Outcome::NoRecord;
    c.exec(dialect::deleteFrom(c.dialect(), QStringLiteral("MZ_BL")) + QStringLiteral(" WHERE RID = ?"), {key(row)});
    // No text after the change is given, as the record is gone; the log has the start of the
    // deleted one.
    audit::log(c, ctx_,
               {.action = audit::action::kRecordDelete, .visit = (*was)[0], .prescription = (*was)[1],
                .table = QStringLiteral("MZ_BL"), .key = key(row).toString(), .before = gist((*was)[2]), .time = now});
    t.commit();
    return Outcome::Done;
}

// The history of a listed record: the kept versions in the order they were written, then the
// record as it stands, whose last member is true. If it was deleted in the meantime, the kept
// versions alone are returned.
std::vector<MedicalRecord::Version> MedicalRecord::versions(int row) const
{
    std::vector<Version> out;
    if (row < 0 || row >= history_.rowCount())
        return out;
    Connection& c = *ctx_.connection;
    QSqlQuery q = c.exec(QStringLiteral("SELECT MainDoctor, CreateDate, BLText, XGLX, XGOperator, XGDate FROM MZ_BLLS "
                                        "WHERE BLRID = ? ORDER BY RID"),
                         {key(row)});
    while (q.next())
        out.push_back({q.value(0).toString().trimmed(), readStamp(q.value(1)), q.value(2).toString(),
                       q.value(3).toString().trimmed(), q.value(4).toString().trimmed(), readStamp(q.value(5)), false});
    q = c.exec(QStringLiteral("SELECT MainDoctor, CreateDate, BLText FROM MZ_BL WHERE RID = ?"), {key(row)});
    if (q.next())
        out.push_back({q.value(0).toString().trimmed(), readStamp(q.value(1)), q.value(2).toString(), {}, {}, {}, true});
    return out;
}

// Both numbers must match, and every record filed under the pair is returned, in the order of RID.
// Callers pass them trimmed.
reports::ReportData MedicalRecord::rowsOf(const QString& visit, const QString& prescription) const
{
    QSqlQuery q = ctx_.connection->exec(
        QStringLiteral("SELECT MZID, MZCFH, MainDoctor, CreateDate, BLText, MZNAME FROM MZ_BL "
                       "WHERE MZCFH = ? AND MZID = ? ORDER BY RID"),
        {prescription, visit});
    return reports::ReportData::fromQuery(q);
}

// Uses the numbers saveNew files under, so a walk-in's record is found before there is a visit
// number too.
reports::ReportData MedicalRecord::printRows() const
{
    return rowsOf(headerVisit(), header_.prescriptionNumber.trimmed());
}

// Prints by the listed row's numbers and not by its RID, so other records of the same visit and
// prescription come along. A row outside the list gives no data.
reports::ReportData MedicalRecord::printRows(int row) const
{
    if (row < 0 || row >= history_.rowCount())
        return {};
    return rowsOf(history_.value(row, QStringLiteral("MZID")).toString().trimmed(),
                  history_.value(row, QStringLiteral("MZCFH")).toString().trimmed());
}

QString MedicalRecord::savedNewMessage()
{
    return QStringLiteral("病历保存历成功！");
}

QString MedicalRecord::savedListedMessage()
{
    return QStringLiteral("病历保存成功！");
}

QString MedicalRecord::notAuthorMessage()
{
    return QStringLiteral("您无权保存此病历！");
}

QString MedicalRecord::nothingToPrintMessage()
{
    return QStringLiteral("\n请保存处方后再打印病历！\n");
}

QString MedicalRecord::deleteQuestion(int row) const
{
    return QStringLiteral("确定要删除此病历吗？\n\n    就诊号:%1\n    门诊处方号:%2")
        .arg(history_.value(row, QStringLiteral("MZID")).toString().trimmed(),
             history_.value(row, QStringLiteral("MZCFH")).toString().trimmed());
}

} // namespace zorvel
