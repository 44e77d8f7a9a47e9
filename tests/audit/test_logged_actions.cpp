// Every logged action on both back ends, one after the other along a visit's
// way and the maintenance around it: each leaves exactly one row of its kind
// in the operation log, and when the log refuses its row the action leaves
// the database exactly as it was.
#include "audit/LogCheck.h"
#include "audit/OperationLog.h"
#include "charging/Receipt.h"
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/MedicalRecord.h"
#include "doctor/PrescriptionSave.h"
#include "maintenance/BasicInfo.h"
#include "maintenance/ClinicRegistration.h"
#include "maintenance/DataCleanup.h"
#include "maintenance/DictionaryNodes.h"
#include "maintenance/FilePush.h"
#include "maintenance/SetPassword.h"
#include "pharmacy/DrugReturn.h"
#include "pharmacy/StockIn.h"
#include "registration/RegistrationDesk.h"
#include "reports/PrescriptionPrint.h"
#include "schema/Tables.h"
#include "shell/OperatorRights.h"
#include "startup/ChangePassword.h"
#include "startup/LoginRules.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QCryptographicHash>
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Fixture for the two tests below. fingerprint() and refuseRows() serve the refused half of each
// case: hash the tables, make the log reject inserts, run the action, hash again. rows() and
// last() serve the accepted half, where the count must grow by one and the newest row is looked
// at. The SQL has to suit PostgreSQL as well as SQLite, since each test runs on both.
class LoggedActions : public DbTest {
protected:
    // Every table's rows, as one hash: equal when nothing changed.
    QByteArray fingerprint()
    {
        // One running hash takes in the tables in the order tableNames() gives them. A mismatch
        // therefore says that something changed, not in which table.
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString& table : schema::tableNames()) {
            QStringList rows;
            QSqlQuery q = db().exec(QStringLiteral("SELECT * FROM ") + table);
            while (q.next()) {
                QStringList values;
                // NULL gets a text of its own because toString() gives an empty string for NULL
                // and for empty text alike. Without it, a column going from NULL to empty would
                // leave the hash as it was.
                for (int i = 0; i < q.record().count(); ++i)
                    values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
                rows << values.join(QLatin1Char('|'));
            }
            // A SELECT without ORDER BY promises no order, and PostgreSQL may return the same rows
            // differently after an update. Sorting makes the hash depend on the content alone.
            rows.sort();
            // The table's name goes in ahead of its rows, so the same row turning up in a
            // different table still changes the hash.
            h.addData((table + rows.join(QLatin1Char('\n'))).toUtf8());
        }
        return h.result();
    }
    // The log refuses every row while on.
    void refuseRows(bool on)
    {
        // PostgreSQL needs a function for the trigger to call, while SQLite holds the body in the
        // trigger itself, hence the two branches.
        if (server()) {
            // Switching off drops the trigger but leaves the function, so from the second case on
            // it already exists. OR REPLACE lets the switch be turned on again and again.
            if (on)
                db().exec(QStringLiteral("CREATE OR REPLACE FUNCTION zorvel_test_refuse() RETURNS trigger LANGUAGE plpgsql "
                                         "AS $f$ BEGIN RAISE EXCEPTION 'log refused'; END $f$"));
            db().exec(on ? QStringLiteral("CREATE TRIGGER zorvel_test_refuse BEFORE INSERT ON MZ_CZRZ FOR EACH ROW "
                                          "EXECUTE FUNCTION zorvel_test_refuse()")
                         : QStringLiteral("DROP TRIGGER zorvel_test_refuse ON MZ_CZRZ"));
            return;
        }
        // RAISE(ABORT) in SQLite undoes the failing INSERT but leaves the surrounding transaction
        // open. What the action wrote earlier goes away only if the action itself rolls back,
        // which is what the fingerprint then shows.
        db().exec(on ? QStringLiteral("CREATE TRIGGER zorvel_test_refuse BEFORE INSERT ON MZ_CZRZ BEGIN "
                                      "SELECT RAISE(ABORT, 'log refused'); END")
                     : QStringLiteral("DROP TRIGGER zorvel_test_refuse"));
    }
    // Counts the whole log whatever the action, so callers compare two counts instead of expecting
    // a fixed number.
    int rows() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZ")).toInt(); }
    audit::Row last()
    {
        // The highest XH is the row written last, so this belongs to the action just run only if
        // nothing else has logged in between. Columns not selected here, such as the hashes, stay
        // at their defaults in the returned Row.
        QSqlQuery q = db().exec(QStringLiteral("SELECT CZ, MZID, MZCFH, DJH, BM, KS, CZY, XGQ, XGH, JE FROM MZ_CZRZ "
                                               "ORDER BY XH DESC LIMIT 1"));
        audit::Row r;
        if (q.next()) {
            r.action = q.value(0).toString();
            r.visit = q.value(1).toString();
            r.prescription = q.value(2).toString();
            r.document = q.value(3).toString();
            r.table = q.value(4).toString();
            r.department = q.value(5).toString();
            r.operatorName = q.value(6).toString();
            r.before = q.value(7).toString();
            r.after = q.value(8).toString();
            // A NULL amount leaves r.amount unset. The checks that dereference it belong to
            // registration, prescription save and refund, whose rows must carry a sum.
            if (!q.value(9).isNull())
                r.amount = q.value(9).toDouble();
        }
        return r;
    }
};

TEST_P(LoggedActions, EachWritesItsOneRowInsideItsTransaction)
{
    Connection& c = db();
    VisitFlow flow(c);
    const LoginContext doctor = flow.doctor;
    const LoginContext till = flow.till;
    const LoginContext pharmacist = loggedIn(c, QStringLiteral("吴立群"), QStringLiteral("药房"));
    const LoginContext admin = loggedIn(c, QStringLiteral("Admin"), QStringLiteral("信息科"));
    const LoginContext clerk = loggedIn(c, QStringLiteral("挂号员"), QStringLiteral("挂号室"));
    // The price feeds the sums checked later: three capsules at 0.8 make 2.4, both when the
    // prescription is saved and when it is refunded.
    const Drug tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
    addStock(c, tablet, 100);

    // A registered patient the doctor takes up.
    RegistrationDesk desk(clerk);
    RegistrationEntry entry;
    entry.name = QStringLiteral("林小满");
    entry.fee = QStringLiteral("5");
    PrescriptionHeader h = VisitFlow::patient(entry.name);
    // The desk writes the new visit number straight into the header, and the later cases find the
    // patient's prescription, charge and refund by it. This registration happens before the loop,
    // so its log row is not counted by a case.
    desk.save(entry, QStringLiteral("preview"), &h.visitNumber);
    // The lambdas hold these two by reference, because they are filled while the loop runs. A copy
    // taken here would stay empty.
    QString prescription, other;
    // Shared by three cases in a row: the save creates the object, and the correction and the
    // deletion work on the same one.
    std::unique_ptr<MedicalRecord> record;
    // Reloads the list before taking its last row, so the index fits what is stored now and not
    // what the refused run saw.
    const auto recordRow = [&] {
        record->list(false);
        return record->history().rowCount() - 1;
    };

    struct Case {
        QString action;
        // Called with false while the log refuses and with true afterwards. ASSERT and EXPECT
        // inside it count in both runs, so an action that reports failure by its return value
        // instead of throwing has to look at the flag, as the data cleanup does.
        std::function<void(bool logged)> run; // the action; its failures may throw
        // Left empty where the action's kind and the row count say enough; the loop tests for that
        // before calling.
        std::function<void(const audit::Row&)> check = {}; // the row written
    };
    // The order matters, since a case may rest on what the accepted run of an earlier one left:
    // the withdrawal needs the registration, the correction needs the saved record, and the
    // password change needs the password set just before it. A new case must go where its data
    // already exists and where it takes nothing away from those after it.
    const std::vector<Case> cases = {
        {audit::action::kLogin,
         [&](bool) {
             LoginContext ctx;
             ASSERT_EQ(LoginRules(c).login(QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("123"), false,
                                           ctx),
                       LoginRules::Outcome::Ok);
         },
         [](const audit::Row& r) { EXPECT_EQ(r.operatorName, QStringLiteral("周明远")); }},
        {audit::action::kLoginFailed,
         [&](bool) {
             LoginContext ctx;
             // The outcome is not asserted; the one new row of the right kind is the proof. The
             // check then makes sure the mistyped password did not reach the row's text.
             LoginRules(c).login(QStringLiteral("内科"), QStringLiteral("周明远"), QStringLiteral("猜的"), false, ctx);
         },
         [](const audit::Row& r) { EXPECT_FALSE(r.after.contains(QStringLiteral("猜的"))); }},
        {audit::action::kRegistration,
         [&](bool) {
             // A second patient, so that the withdrawal in the next case leaves the visit in h
             // alone for the cases that follow.
             RegistrationEntry e;
             e.name = QStringLiteral("退号者");
             e.fee = QStringLiteral("8");
             desk.save(e, QStringLiteral("preview"));
         },
         [&](const audit::Row& r) {
             EXPECT_EQ(r.department, QStringLiteral("挂号室"));
             // No pointer for the visit number was passed to save(), so the check looks the number
             // up by name.
             EXPECT_EQ(r.visit, c.scalar(QStringLiteral("SELECT MAX(MZID) FROM MZ_GH WHERE MZNAME = '退号者'")).toString());
             EXPECT_DOUBLE_EQ(*r.amount, 8);
         }},
        {audit::action::kWithdrawal,
         [&](bool) {
             // The name finds the registration because the case before has just stored it.
             desk.withdraw(c.scalar(QStringLiteral("SELECT XH FROM MZ_GH WHERE MZNAME = '退号者'")));
         },
         [](const audit::Row& r) { EXPECT_EQ(r.before, QStringLiteral("退号者")); }},
        {audit::action::kPrescriptionSave, [&](bool) { prescription = flow.western(h, {{tablet, 3}}); },
         [&](const audit::Row& r) {
             // The row must name the visit and the prescription and carry its sum, 3 × 0.8 = 2.4.
             EXPECT_EQ(r.visit, h.visitNumber);
             EXPECT_EQ(r.prescription, prescription);
             EXPECT_DOUBLE_EQ(*r.amount, 2.4);
         }},
        {audit::action::kExaminationOrder, [&](bool) { flow.examination(h, {QStringLiteral("心电图")}); },
         [&](const audit::Row& r) { EXPECT_EQ(r.visit, h.visitNumber); }},
        {audit::action::kRecordSave,
         [&](bool) {
             // Made anew in each run, so the accepted save does not start from an object that has
             // already failed once.
             record = std::make_unique<MedicalRecord>(doctor, h);
             record->saveNew(QStringLiteral("初诊：咳嗽三天"));
         },
         [](const audit::Row& r) { EXPECT_EQ(r.after, QStringLiteral("初诊：咳嗽三天")); }},
        {audit::action::kRecordCorrection,
         [&](bool) { ASSERT_EQ(record->saveListed(recordRow(), QStringLiteral("初诊：咳嗽五天")), MedicalRecord::Outcome::Done); },
         [](const audit::Row& r) {
             EXPECT_EQ(r.before, QStringLiteral("初诊：咳嗽三天"));
             EXPECT_EQ(r.after, QStringLiteral("初诊：咳嗽五天"));
         }},
        {audit::action::kRecordDelete,
         [&](bool) { ASSERT_EQ(record->removeListed(recordRow()), MedicalRecord::Outcome::Done); }},
        {audit::action::kCharge, [&](bool) { ASSERT_EQ(flow.charge(h.visitNumber).outcome, Charge::Outcome::Charged); },
         [&](const audit::Row& r) {
             EXPECT_EQ(r.visit, h.visitNumber);
             EXPECT_EQ(r.operatorName, till.userName);
         }},
        {audit::action::kReceiptReprint,
         [&](bool) {
             // A reprint is asked for by visit and time of charging. The latest SFDate of the
             // visit is the charge made by the case above, turned by readStamp into the text form
             // reprintRows takes.
             const QString at = readStamp(c.scalar(QStringLiteral("SELECT MAX(SFDate) FROM MZ_MXZ WHERE MZID = ?"), {h.visitNumber}));
             ASSERT_FALSE(receipt::reprintRows(till, h.visitNumber, at).isEmpty());
         }},
        {audit::action::kDispensing,
         [&](bool) {
             PrescriptionPrint print(const_cast<LoginContext&>(pharmacist));
             print.setVisitNumber(h.visitNumber);
             ASSERT_TRUE(print.stampDispensed(prescription));
         },
         [&](const audit::Row& r) { EXPECT_EQ(r.prescription, prescription); }},
        {audit::action::kDrugReturn,
         [&](bool) {
             DrugReturn back(pharmacist);
             // choosePatient() takes an index into this list, so the list is loaded first and the
             // visit looked for in it.
             back.loadPatients();
             ASSERT_GT(back.patients().rowCount(), 0);
             int row = 0;
             while (back.patients().value(row, QStringLiteral("MZID")).toString().trimmed() != h.visitNumber)
                 ++row;
             back.choosePatient(row);
             ASSERT_EQ(back.returnDrugs(0), DrugReturn::Outcome::Returned);
         }},
        {audit::action::kRefund,
         [&](bool) { ASSERT_EQ(Refund::refund(till, h.visitNumber, prescription).outcome, Refund::Outcome::Refunded); },
         [&](const audit::Row& r) { EXPECT_DOUBLE_EQ(*r.amount, 2.4); }},
        {audit::action::kPrescriptionDelete,
         [&](bool) { HistoryDelete::remove(doctor, other, h.visitNumber); },
         [&](const audit::Row& r) { EXPECT_EQ(r.prescription, other); }},
        {audit::action::kStockIn,
         [&](bool) {
             StockIn in(pharmacist);
             in.open();
             in.start();
             in.nameTyped(tablet.ypmc);
             in.choose(0);
             in.entry()[StockInField::Supplier] = QStringLiteral("某医药公司");
             in.entry()[StockInField::Quantity] = QStringLiteral("2");
             in.entry()[StockInField::Lot] = QStringLiteral("A2701");
             // Counted from today, so the lot is still in date whenever the test is run.
             in.entry()[StockInField::Expiry] = QDate::currentDate().addYears(2).toString(QStringLiteral("yyyy-MM-dd"));
             in.add();
             ASSERT_EQ(in.save().outcome, StockIn::SaveResult::Outcome::Saved);
         },
         [](const audit::Row& r) { EXPECT_FALSE(r.document.isEmpty()); }},
        {audit::action::kBasicInfoSave,
         [&](bool) {
             maintenance::BasicInfo info(admin);
             info.choose(maintenance::findNode(QStringLiteral("科室")));
             RowBuffer& rows = info.rows();
             // Changes one column of one row, 内科, so the save has a single difference to write
             // down.
             for (int i = 0; i < rows.rowCount(); ++i)
                 if (rows.value(i, QStringLiteral("MedOffice")).toString().trimmed() == QStringLiteral("内科"))
                     rows.setValue(i, QStringLiteral("PYM"), QStringLiteral("NKK"));
             // The callback answers true to whatever text save() puts to it, so the save is not
             // held up by a question.
             ASSERT_TRUE(info.save([](const QString&) { return true; }).saved);
         },
         [](const audit::Row& r) {
             EXPECT_EQ(r.table, QStringLiteral("MZ_MedOffice"));
             EXPECT_TRUE(r.after.contains(QStringLiteral("NK → NKK")) || r.after.contains(QStringLiteral("→ NKK")))
                 << r.after.toStdString();
         }},
        {audit::action::kRightsChange,
         [&](bool) {
             OperatorRights rights(c, QStringLiteral("周明远"), QStringLiteral("内科"), admin);
             rights.load();
             // Flips the first mark whatever it was, so there is a change to save on either back
             // end. The check accepts text on either side of the row for the same reason: the flip
             // may give a right or take one.
             rights.setMarked(0, !rights.rows().front().marked);
             rights.save();
         },
         [](const audit::Row& r) { EXPECT_TRUE(r.before.size() + r.after.size() > 0); }},
        {audit::action::kPasswordSet,
         [&](bool) {
             // The password set here is the old password the next case must give. The login cases
             // with 123 had to come before it.
             const QVariant key = c.scalar(QStringLiteral("SELECT RID FROM MZ_User WHERE UserName = '周明远'"));
             ASSERT_EQ(maintenance::SetPassword(c, key, QStringLiteral("周明远"), QStringLiteral("内科"), admin)
                           .apply(QStringLiteral("秘密甲"), QStringLiteral("秘密甲")),
                       maintenance::SetPassword::Outcome::Set);
         }},
        {audit::action::kPasswordChange,
         [&](bool) {
             // Works in the accepted run only because the refused one left 秘密甲 in force. Had the
             // new password stayed, the old one given here would be wrong.
             ASSERT_EQ(ChangePassword(c, QStringLiteral("周明远"), QStringLiteral("内科"))
                           .apply(QStringLiteral("秘密甲"), QStringLiteral("秘密乙"), QStringLiteral("秘密乙")),
                       ChangePassword::Outcome::Changed);
         }},
        {audit::action::kClinicName,
         [&](bool) { ASSERT_TRUE(maintenance::ClinicRegistration(c, admin).write(QStringLiteral("新名门诊部"))); },
         [](const audit::Row& r) { EXPECT_EQ(r.after, QStringLiteral("新名门诊部")); }},
        {audit::action::kTemplatePush,
         [&](bool) {
             maintenance::FilePush push(c, maintenance::FilePush::reportFiles(), admin);
             push.load();
             // The stored bytes are pushed back unchanged. The push owes its row all the same,
             // even though the content is what it was.
             const auto bytes = push.storedBytes(0);
             ASSERT_TRUE(bytes);
             ASSERT_TRUE(push.pushBytesInto(0, *bytes, QStringLiteral("模板.rmf")).stored);
         }},
        {audit::action::kStockImport,
         [&](bool) {
             maintenance::DataCleanup cleanup(admin);
             cleanup.arm();
             ASSERT_TRUE(cleanup.importDictionary());
         }},
        {audit::action::kDataCleanup,
         [&](bool logged) {
             maintenance::DataCleanup cleanup(admin);
             cleanup.arm();
             // The cleanup returns its failure instead of throwing, so emptied must be false while
             // the log refuses and true once it accepts.
             EXPECT_EQ(cleanup.empty(3).emptied, logged); // its failure said as such
         }},
        {audit::action::kLogout, [&](bool) { LoginRules::logout(doctor); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action.toStdString());
        // Made before the fingerprint and with the log accepting, so the row this save writes
        // belongs to neither of the two measurements.
        if (k.action == audit::action::kPrescriptionDelete)
            other = flow.western(h, {{tablet, 1}}); // an uncharged one to delete
        const QByteArray before = fingerprint();
        refuseRows(true);
        // Most refusals come back as an exception. Catching it here lets the loop reach the line
        // that drops the trigger; otherwise the accepted run would be refused too.
        try {
            k.run(false);
        } catch (const std::exception&) {
            // the action's own failure: what counts is what it left
        }
        refuseRows(false);
        // ASSERT ends the whole test here, because the later cases build on this state and would
        // fail for reasons of their own.
        ASSERT_EQ(fingerprint(), before) << "the action stayed without its row";
        // Counted after the refused run, so n + 1 fails both for an action that writes no row and
        // for one that writes two.
        const int n = rows();
        k.run(true);
        ASSERT_EQ(rows(), n + 1);
        const audit::Row r = last();
        EXPECT_EQ(r.action, k.action);
        if (k.check)
            k.check(r);
    }
    // Checks the log as a whole after the refused and accepted runs: the chain must have no gap
    // where a row was refused, and no charge, refund or stock change may lack its row.
    const audit::Check found = audit::check(c);
    EXPECT_TRUE(found.whole()) << audit::report(found).toStdString();
    // No password in clear and no hash of one anywhere in the log.
    QSqlQuery q = c.exec(QStringLiteral("SELECT PassWord FROM MZ_User WHERE PassWord IS NOT NULL AND PassWord <> ''"));
    // Read after the password cases, so the current hashes are the ones searched for. Empty
    // passwords are left out by the query, because the pattern %% would match any text and fail
    // the test.
    QStringList hashes;
    while (q.next())
        hashes << q.value(0).toString();
    // Looks for each secret anywhere inside the before, after and key texts, not just as the whole
    // value. 123 is the password the first login typed.
    for (const QString& secret : hashes + QStringList{QStringLiteral("秘密甲"), QStringLiteral("秘密乙"), QStringLiteral("123")})
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CZRZ WHERE XGQ LIKE ? OR XGH LIKE ? OR JZ LIKE ?"),
                           {QLatin1Char('%') + secret + QLatin1Char('%'), QLatin1Char('%') + secret + QLatin1Char('%'),
                            QLatin1Char('%') + secret + QLatin1Char('%')})
                      .toInt(),
                  0)
            << secret.toStdString();
}

// A record corrected twice and then deleted keeps every text it had, each
// with its author and time, the newest last.
TEST_P(LoggedActions, ARecordKeepsEveryVersion)
{
    const LoginContext doctor = doctorOn(db());
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("林小满"));
    // Set by hand because this test saves no prescription; the record takes its numbers from the
    // header.
    h.prescriptionNumber = QStringLiteral("270103100000");
    MedicalRecord record(doctor, h);
    record.saveNew(QStringLiteral("第一稿"));
    // saveListed(), versions() and the other calls below take a row of this list, so it has to be
    // loaded first.
    record.list(false);
    ASSERT_EQ(record.history().rowCount(), 1);
    ASSERT_EQ(record.saveListed(0, QStringLiteral("第二稿")), MedicalRecord::Outcome::Done);
    ASSERT_EQ(record.saveListed(0, QStringLiteral("第三稿")), MedicalRecord::Outcome::Done);
    std::vector<MedicalRecord::Version> v = record.versions(0);
    // Two corrections leave two replaced texts, and the current one makes the third.
    ASSERT_EQ(v.size(), 3u);
    QStringList texts;
    for (const auto& x : v)
        texts << x.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("第一稿"), QStringLiteral("第二稿"), QStringLiteral("第三稿")}));
    EXPECT_EQ(v[0].author, QStringLiteral("周明远"));
    // Each replaced version also says how it was replaced: 修改 for a correction, while the deletion
    // at the end leaves 删除.
    EXPECT_EQ(v[0].replacedHow, QStringLiteral("修改"));
    EXPECT_FALSE(v[0].time.isEmpty());
    EXPECT_TRUE(v[2].current);
    // What prints is the current text.
    const reports::ReportData printed = record.printRows(0);
    ASSERT_EQ(printed.rowCount(), 1);
    EXPECT_EQ(printed.value(0, QStringLiteral("BLText")).toString(), QStringLiteral("第三稿"));

    // Another doctor's correction is refused and keeps nothing.
    const LoginContext other = loggedIn(db(), QStringLiteral("李华"), QStringLiteral("内科"));
    // The same visit and the same department, so authorship is what sets this doctor apart from
    // the first.
    MedicalRecord theirs(other, h);
    theirs.list(false);
    EXPECT_EQ(theirs.saveListed(0, QStringLiteral("别人改的")), MedicalRecord::Outcome::NotAuthor);
    // Asked of the first doctor's record: still three, so the refused text was not kept as a
    // version either.
    EXPECT_EQ(record.versions(0).size(), 3u);

    ASSERT_EQ(record.removeListed(0), MedicalRecord::Outcome::Done);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_BLLS WHERE XGLX = '删除' AND BLText = '第三稿'")).toInt(), 1);
    // The two texts replaced by corrections plus the one removed by the deletion: 2 + 1 = 3. The
    // last text is therefore kept as well, although the record is gone.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_BLLS")).toInt(), 3);
}

// GoogleTest runs a TEST_P only where its suite is instantiated with parameters, so without this
// line neither test would run.
ZORVEL_BOTH_BACKENDS(LoggedActions);

} // namespace
