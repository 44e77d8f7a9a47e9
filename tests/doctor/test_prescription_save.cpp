// Saving prescriptions on both back ends: which lines are stored, the charge
// row, the stock check, walk-in patients and deleting from the history.
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/MedicalRecord.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/DiscardMarker.h"
#include "doctor/VisitNumber.h"
#include "pharmacy/PendingPrescriptions.h"
#include "registration/PrescriptionHeader.h"
#include "startup/LoginContext.h"
#include "stock/Ledger.h"
#include "support/Operators.h"
#include "support/TestDb.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QSqlQuery>
#include <functional>
#include <thread>
#include <vector>

using namespace zorvel;
using zorvel::test::DbTest;
using Mode = PrescriptionLines::Mode;

namespace {

// Builds a drug with all the fields a save or a stock row needs. They all share the code T1, so a
// test that tells drugs apart by code sets dm itself.
Drug drug(const char* name, double cfhdj, double lsdj, double grdjcfh, double cfl = 10)
{
    Drug d;
    d.dm = QStringLiteral("T1");
    d.ypmc = QString::fromUtf8(name);
    d.gg = QStringLiteral("0.25g*10");
    d.jldw = QStringLiteral("g");
    d.grdw = QStringLiteral("盒");
    d.lsdw = QStringLiteral("粒");
    d.cfl = cfl;
    d.cfhdj = cfhdj;
    d.lsdj = lsdj;
    d.grdjcfh = grdjcfh;
    // The purchase price of a box follows from that of one piece: 2.0 x 10 = 20. Both go into a
    // stock row.
    d.grdj = grdjcfh * cfl;
    d.ypfl = QStringLiteral("西药");
    return d;
}

// Starts each test with a walk-in: name, sex and age are given, but there is no visit number and
// no appointment. A save writes the visit number into header, so later saves in the same test
// belong to the same visit.
class PrescriptionSaving : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = zorvel::test::doctorOn(db());
        header.name = QStringLiteral("张三");
        header.setSex(QStringLiteral("男"));
        header.ageYears = QStringLiteral("40");
        header.appointment = QString::fromLatin1(kEmptyDateText);
        // Made from the clock in whole seconds. Two numbers made within one second are equal, so
        // tests saving more than once shift the time themselves.
        header.prescriptionNumber = MakeTimeCode();
    }
    // A line per (drug, quantity); Enter on the quantity opens the next one.
    void write(PrescriptionLines& lines, const std::vector<std::pair<Drug, double>>& entries)
    {
        // Starting over lets a test write repeatedly into one object, and passes on the visit
        // number once a save has filled it.
        lines.start(header.visitNumber, header.prescriptionNumber);
        int row = 0;
        for (const auto& [d, quantity] : entries) {
            // The drug goes first, since taking it sets a quantity of its own that would overwrite
            // the one entered.
            lines.takeDrug(row, d);
            // Western lines are entered by quantity. Herbal lines are entered by amount per dose,
            // and their quantity is worked out from the number of doses.
            lines.setData(lines.index(row, lines.column(lines.mode() == Mode::Western ? PrescriptionLines::Field::SL
                                                                                        : PrescriptionLines::Field::YCJL)),
                          QString::number(quantity), Qt::EditRole);
            // Runs after the last entry too, so a written prescription ends with an empty line.
            row = lines.mode() == Mode::Western ? lines.nextWesternLine(row) : lines.nextHerbalLine();
        }
    }
    // Adds a batch with this quantity as CFHSL. Calling it twice for one drug makes two batches
    // and does not raise the first.
    void addStock(const Drug& d, double quantity)
    {
        db().exec(QStringLiteral("INSERT INTO MZ_YF (DM, YPMC, GG, JLDW, GRDW, LSDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, YPFL, "
                                 "CFHSL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {d.dm, d.ypmc, d.gg, d.jldw, d.grdw, d.lsdw, d.grdj, d.grdjcfh, d.lsdj, d.cfl, d.cfhdj, d.ypfl, quantity});
    }
    int count(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds).toInt(); }
    int registrations() { return count(QStringLiteral("SELECT COUNT(*) FROM MZ_GH")); }

    LoginContext ctx;
    PrescriptionHeader header;
};

TEST_P(PrescriptionSaving, OnlyCompleteLinesAreStoredWithTheirChargeRow)
{
    PrescriptionLines lines(Mode::Western);
    const Drug a = drug("甲药", 2.5, 25, 2.0);
    const Drug b = drug("乙药", 0.4, 4, 0.3);
    const Drug noRetail = drug("零售价零", 1.5, 0, 1.0); // split price but no retail price
    // Of these, the first two are complete. The third lacks a retail price and the fourth has
    // quantity 0, and neither may be stored or charged.
    write(lines, {{a, 12}, {b, 3}, {noRetail, 2}, {a, 0}});
    // and one empty line at the end
    const int gh = registrations();
    // The save also updates header, which is why its visit number can be compared below.
    const auto r = PrescriptionSave(ctx, header, lines).save();
    ASSERT_EQ(r.outcome, PrescriptionSave::Outcome::Saved) << r.message.toStdString();
    EXPECT_EQ(registrations(), gh + 1); // walk-in registered once

    // Ordered by line number so that the names can be compared as a sequence.
    QSqlQuery q = db().exec(QStringLiteral("SELECT CFLR, SL, JE, GRDJCFHJE, MZID, JZKS, MainDoctor, SUBFZH, ZYFS FROM MZ_CFXX "
                                           "WHERE MZCFH = ? ORDER BY SUBFZH"),
                            {r.prescriptionNumber});
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
        EXPECT_EQ(q.value(4).toString(), header.visitNumber);
        EXPECT_EQ(q.value(5).toString(), QStringLiteral("内科"));
        EXPECT_EQ(q.value(6).toString(), QStringLiteral("周明远"));
        EXPECT_EQ(q.value(8).toInt(), 1);
    }
    EXPECT_EQ(names, QStringList({"甲药", "乙药"}));
    // The lines left out must not remain in the table under the discard marker either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE CFLR = ?"), {QString::fromUtf8(kDiscardMarker)}), 0);

    QSqlQuery m = db().exec(QStringLiteral("SELECT SUMJE, GRJJE, FYLX, SFXM, DJ, SL, ZXKS, SFDate, TFDate, FYDate, TYDate, "
                                           "MZNAME, MZAGEONE, MZAGETWO, GHYYDate FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ?"),
                            {r.prescriptionNumber, header.visitNumber});
    ASSERT_TRUE(m.next());
    // 30 + 1.2 = 31.2. Charging the third line as well would add 2 x 1.5 = 3.
    EXPECT_DOUBLE_EQ(m.value(0).toDouble(), 12 * 2.5 + 3 * 0.4); // the line at retail price 0 is not charged
    // The same two lines at purchase prices: 24 + 0.9 = 24.9.
    EXPECT_DOUBLE_EQ(m.value(1).toDouble(), 12 * 2.0 + 3 * 0.3);
    // The fee type follows the drugs' ypfl; herbs give another one in the herbal test below.
    EXPECT_EQ(m.value(2).toString(), QStringLiteral("中西药费"));
    EXPECT_EQ(m.value(3).toString(), QStringLiteral("药品费"));
    // The row carries the sum of a whole prescription, so unit price and quantity stay 0.
    EXPECT_EQ(m.value(4).toDouble(), 0.0);
    EXPECT_EQ(m.value(5).toDouble(), 0.0);
    EXPECT_EQ(m.value(6).toString(), QStringLiteral("门诊药房"));
    // Columns 7 to 10 are the four dates SFDate, TFDate, FYDate and TYDate. A new charge row has
    // the empty date in them, and deleting from the history relies on that for SFDate.
    for (int i = 7; i <= 10; ++i)
        EXPECT_TRUE(isEmptyDate(m.value(i))) << i;
    EXPECT_EQ(m.value(11).toString(), QStringLiteral("张三"));
    EXPECT_EQ(m.value(12).toString(), QStringLiteral("40"));
    // The header gave one part of the age; the second is stored as NULL, not as an empty text.
    EXPECT_TRUE(m.value(13).isNull());
    EXPECT_TRUE(isEmptyDate(m.value(14))); // walk-in: no registration date
    // Two stored lines share a single charge row.
    EXPECT_FALSE(m.next());
}

// Every column of a prescription's rows but its keys, its number and its
// time, one text per row in the order stored.
QStringList storedRows(Connection& c, const QString& table, const QString& visit, const QString& number)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM %1 WHERE MZID = ? AND MZCFH = ? ORDER BY %2")
                             .arg(table, table == QLatin1String("MZ_CFXX") ? QStringLiteral("RID") : QStringLiteral("XH")),
                         {visit, number});
    QStringList out;
    while (q.next()) {
        QStringList cells;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            const QString name = r.fieldName(i).toUpper();
            if (name != QLatin1String("RID") && name != QLatin1String("XH") && name != QLatin1String("MZCFH")
                && name != QLatin1String("CREATEDATE"))
                cells << name + QLatin1Char('=') + (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A save of a registered visit's prescription is one request to the server
// (four statements on the embedded file: the transaction, the lines, the
// charge row); a number taken meanwhile is saved in steps under the next
// free one. Both store the same rows.
TEST_P(PrescriptionSaving, SavedInOneRequestWithTheRowsOfASaveInSteps)
{
    EnsureVisitNumber(ctx, header);
    const Drug a = drug("甲药", 2.5, 25, 2.0);
    const Drug b = drug("乙药", 0.4, 4, 0.3);
    const QString number = header.prescriptionNumber;
    auto save = [&](const QString& asked, Connection::Traffic* cost) {
        PrescriptionHeader h = header;
        h.prescriptionNumber = asked;
        PrescriptionLines lines(Mode::Western);
        write(lines, {{a, 12}, {b, 3}, {a, 0}}); // the last incomplete, then the empty line
        const Connection::Traffic before = db().traffic();
        const auto r = PrescriptionSave(ctx, h, lines).save();
        *cost = {db().traffic().statements - before.statements, db().traffic().requests - before.requests};
        EXPECT_EQ(r.outcome, PrescriptionSave::Outcome::Saved) << r.message.toStdString();
        return r.prescriptionNumber;
    };
    Connection::Traffic atOnce, inSteps;
    test::startLog(db());
    EXPECT_EQ(save(number, &atOnce), number);
    // With the log's row after them in their transaction.
    EXPECT_EQ(atOnce.requests, (server() ? 1 + 2 : 4) + test::logRequests(db()));
    const QString next = save(number, &inSteps);
    EXPECT_EQ(next, MakeTimeCode(QDateTime::fromString("20" + number, "yyyyMMddHHmmss").addSecs(1)));
    EXPECT_GT(inSteps.requests, atOnce.requests);

    for (const char* table : {"MZ_CFXX", "MZ_MXZ"}) {
        SCOPED_TRACE(table);
        const QStringList first = storedRows(db(), QString::fromLatin1(table), header.visitNumber, number);
        EXPECT_EQ(first.size(), QLatin1String(table) == QLatin1String("MZ_CFXX") ? 2 : 1);
        EXPECT_EQ(first, storedRows(db(), QString::fromLatin1(table), header.visitNumber, next));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE CFLR = ?"), {QString::fromUtf8(kDiscardMarker)}), 0);
}

// Four workstations save one visit's prescription under the same number at
// once: each is stored whole under a number of its own.
TEST_P(PrescriptionSaving, SimultaneousSavesOfOneNumberEachTakeTheirOwn)
{
    EnsureVisitNumber(ctx, header);
    const Drug a = drug("甲药", 2.5, 25, 2.0);
    constexpr int kStations = 4;
    std::vector<std::thread> stations;
    std::vector<QString> numbers(kStations), errors(kStations);
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            auto c = database().connect();
            LoginContext own = ctx;
            own.connection = c.get();
            PrescriptionHeader h = header;
            PrescriptionLines lines(Mode::Western);
            write(lines, {{a, s + 1}});
            try {
                const auto r = PrescriptionSave(own, h, lines).save();
                numbers[size_t(s)] = r.prescriptionNumber;
                errors[size_t(s)] = r.message;
            } catch (const DbError& e) {
                errors[size_t(s)] = e.message();
            }
        });
    for (auto& t : stations)
        t.join();
    QSet<QString> distinct;
    for (int s = 0; s < kStations; ++s) {
        EXPECT_TRUE(errors[size_t(s)].isEmpty()) << errors[size_t(s)].toStdString();
        distinct << numbers[size_t(s)];
        // Its own line under its own number, and one charge row.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT SL FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?"),
                              {header.visitNumber, numbers[size_t(s)]})
                      .toDouble(),
                  s + 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ?"),
                        {header.visitNumber, numbers[size_t(s)]}),
                  1);
    }
    EXPECT_EQ(distinct.size(), kStations);
}

TEST_P(PrescriptionSaving, StockCheckWhileStockIsManaged)
{
    // "1" makes the save compare quantities with the stock; "2", set at the end, switches that
    // off.
    ctx.stockMode = QStringLiteral("1");
    const Drug a = drug("库存药", 2.5, 25, 2.0);
    addStock(a, 10);
    PrescriptionLines lines(Mode::Western);
    // With 10 in stock, 11 is refused and exactly 10 is accepted. The last case asks for 5, which
    // would be enough, but at a purchase price of 2.1 against the batch's 2.0.
    struct Case {
        double quantity;
        Drug d;
        bool saved;
    } const cases[] = {
        {11, a, false},
        {10, a, true},
        {5, drug("库存药", 2.5, 25, 2.1), false}, // another purchase price: no stock row matches
    };
    const int gh = registrations();
    for (const Case& c : cases) {
        // The pointer difference is the case's index 0, 1 or 2, added as seconds. Without it,
        // cases run within the same second would share one number.
        header.prescriptionNumber = MakeTimeCode(QDateTime::currentDateTime().addSecs(&c - cases));
        write(lines, {{c.d, c.quantity}});
        const auto r = PrescriptionSave(ctx, header, lines).save();
        EXPECT_EQ(r.outcome == PrescriptionSave::Outcome::Saved, c.saved) << c.quantity;
        if (!c.saved) {
            // The message names the drug and its specification, so the fields set in drug() appear
            // here word for word.
            EXPECT_EQ(r.message, QStringLiteral("药品名称:【库存药】库存不足\n规     格：【0.25g*10】"));
        }
    }
    // The walk-in was registered at the first attempt only.
    EXPECT_EQ(registrations(), gh + 1);
    // One charge row from three attempts: a refused save leaves none, although the registration
    // made on the first attempt stays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ")), 1);
    // A save compares the stock but does not take from it, so even a prescription for all 10
    // leaves 10.
    EXPECT_EQ(count(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE YPMC = '库存药'")), 10); // not reserved

    ctx.stockMode = QStringLiteral("2");
    // 30 seconds ahead keeps clear of the offsets 0 to 2 used in the loop.
    header.prescriptionNumber = MakeTimeCode(QDateTime::currentDateTime().addSecs(30));
    write(lines, {{a, 500}});
    EXPECT_EQ(PrescriptionSave(ctx, header, lines).save().outcome, PrescriptionSave::Outcome::Saved);
}

TEST_P(PrescriptionSaving, HerbalDosesIncompleteInputAndNumberClash)
{
    PrescriptionLines lines(Mode::Herbal);
    // 50 for 1000 g is 0.05 a gram, so the split price agrees with the box.
    Drug herb = drug("黄芪", 0.05, 50, 0.03, 1000);
    herb.ypfl = QStringLiteral("中草药");
    herb.lsdw = QStringLiteral("g");
    // Set before writing, since each quantity is worked out from the doses: 10 x 1 at 0.05 gives
    // the 0.5 below.
    lines.setDosesAndWay(1, QStringLiteral("水煎服"));
    write(lines, {{herb, 10}, {herb, 15}, {herb, 6}});
    EXPECT_DOUBLE_EQ(lines.line(0).je, 0.5);
    // The doses change after all lines are written, so the stored values must come from the
    // recalculation: 10 x 7 = 70, costing 3.5.
    lines.setDosesAndWay(7, QStringLiteral("水煎服"));
    EXPECT_DOUBLE_EQ(lines.line(0).sl, 70);
    EXPECT_DOUBLE_EQ(lines.line(0).je, 3.5);
    // Kept because the save is expected to return a different number.
    const QString number = header.prescriptionNumber;
    // Another workstation stored this visit's number in the same second.
    EnsureVisitNumber(ctx, header);
    // Occupies this visit and number in the charge table. The save has to notice it, move on to
    // another number and still succeed.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, SFXM) VALUES (?, ?, '药品费')"), {header.visitNumber, number});
    const auto r = PrescriptionSave(ctx, header, lines).save();
    ASSERT_EQ(r.outcome, PrescriptionSave::Outcome::Saved);
    EXPECT_EQ(r.prescriptionNumber.size(), 12);
    // The next number is one second later by the clock, not the number plus one: 180311090559 is
    // followed by 180311090600. The "20" is put in front because Qt would read a two-digit year as
    // 19xx.
    EXPECT_EQ(r.prescriptionNumber, MakeTimeCode(QDateTime::fromString("20" + number, "yyyyMMddHHmmss").addSecs(1)));
    QSqlQuery q = db().exec(QStringLiteral("SELECT ZYFS, SL, YCJL, YYFS, LSDW FROM MZ_CFXX WHERE MZCFH = ? ORDER BY SUBFZH"),
                            {r.prescriptionNumber});
    int n = 0;
    while (q.next()) {
        ++n;
        EXPECT_EQ(q.value(0).toInt(), 7);
        // 10, 15 and 6 a dose become 70, 105 and 42.
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), q.value(2).toDouble() * 7);
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("水煎服"));
        EXPECT_EQ(q.value(4).toString(), QStringLiteral("g"));
    }
    // Also proves that the loop ran, and that three lines of the same herb are not merged into
    // one.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT FYLX FROM MZ_MXZ WHERE MZCFH = ?"), {r.prescriptionNumber}).toString(),
              QStringLiteral("中草药费"));

    // No name, or nothing entered: the three-line message and nothing stored.
    PrescriptionLines empty(Mode::Western);
    empty.start(header.visitNumber, MakeTimeCode());
    // The header still has a name here, so the missing lines alone make it incomplete.
    EXPECT_EQ(PrescriptionSave(ctx, header, empty).save().message, PrescriptionSave::incompleteMessage());
    // A blank counts as no name. The lines are the filled herbal ones, so nothing else can be the
    // cause.
    header.name = QStringLiteral(" ");
    EXPECT_EQ(PrescriptionSave(ctx, header, lines).save().outcome, PrescriptionSave::Outcome::Incomplete);
}

TEST_P(PrescriptionSaving, DeletingFromTheHistory)
{
    PrescriptionLines lines(Mode::Western);
    write(lines, {{drug("甲药", 2.5, 25, 2.0), 2}});
    const auto r = PrescriptionSave(ctx, header, lines).save();
    ASSERT_EQ(r.outcome, PrescriptionSave::Outcome::Saved);
    const QString visit = header.visitNumber;
    // A medical record on the same prescription, which has to outlive the deletion.
    db().exec(QStringLiteral("INSERT INTO MZ_BL (MZID, MZCFH, BLText) VALUES (?, ?, '病历')"), {visit, r.prescriptionNumber});

    // A copy that differs in the user's name alone, so the refusal below can come from nothing
    // else.
    LoginContext other = ctx;
    other.userName = QStringLiteral("何晓梅");
    const QVariant open = QStringLiteral("1900-01-01 00:00:00");
    EXPECT_EQ(HistoryDelete::check(other, QStringLiteral("周明远"), open), HistoryDelete::Outcome::Refused);
    // With a real charge date even the doctor who wrote the prescription is refused.
    EXPECT_EQ(HistoryDelete::check(ctx, QStringLiteral("周明远"), QStringLiteral("2026-12-14 10:00:00")),
              HistoryDelete::Outcome::Refused);
    // Blanks after the stored doctor's name do not matter. Deleted is here the answer that
    // deleting is allowed; check() itself removes nothing, as the rows counted below show.
    EXPECT_EQ(HistoryDelete::check(ctx, QStringLiteral("周明远 "), open), HistoryDelete::Outcome::Deleted);
    EXPECT_EQ(HistoryDelete::confirmation(r.prescriptionNumber, visit),
              QStringLiteral("确定要删除吗？\n\n    门诊处方号:") + r.prescriptionNumber + "\n    门诊就诊号:" + visit);

    // Charged by a till after the list was read: nothing is deleted.
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET SFDate = ? WHERE MZCFH = ?"), {nowStamp(), r.prescriptionNumber});
    // check() judged by the date it was handed, which may be out of date. remove() looks at the
    // table again and throws when a charge date has been set in between.
    EXPECT_THROW(HistoryDelete::remove(ctx, r.prescriptionNumber, visit), DbError);
    // The failed deletion must not have removed the lines before it gave up.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZCFH = ?"), {r.prescriptionNumber}), 1);

    // Back to the empty date, the prescription is open again and can be deleted.
    db().exec(QStringLiteral("UPDATE MZ_MXZ SET SFDate = ? WHERE MZCFH = ?"), {stampText(emptyDate()), r.prescriptionNumber});
    HistoryDelete::remove(ctx, r.prescriptionNumber, visit);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZCFH = ?"), {r.prescriptionNumber}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZCFH = ?"), {r.prescriptionNumber}), 0);
    // Lines and charge row are gone, the medical record stays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_BL WHERE MZCFH = ?"), {r.prescriptionNumber}), 1);
}

// The statements a save, a herbal print and the name searches run at every
// step are served by an index on both back ends (no read of the whole table),
// and the marker delete still removes marked rows an earlier save left.
TEST_P(PrescriptionSaving, MarkerDeleteScratchRowsAndNameSearchUseIndexes)
{
    const QString marker = QString::fromUtf8(kDiscardMarker);
    db().exec(QStringLiteral("INSERT INTO MZ_CFXX (MZID, MZCFH, CFLR) VALUES ('1', '1', ?), ('2', '2', '甲药')"), {marker});
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, ZXKS, MZNAME) VALUES ('1', '', ?, '李四')"), {marker});
    EXPECT_EQ(deleteMarkedRows(db(), QStringLiteral("MZ_CFXX"), QStringLiteral("CFLR")), 1);
    EXPECT_EQ(deleteMarkedRows(db(), QStringLiteral("MZ_MXZ"), QStringLiteral("ZXKS")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE CFLR = '甲药'")), 1);

    const struct {
        QString sql;
        QVariantList binds;
    } statements[] = {
        {markedRowsDelete(db().dialect(), QStringLiteral("MZ_CFXX"), QStringLiteral("CFLR")), {}},
        {markedRowsDelete(db().dialect(), QStringLiteral("MZ_MXZ"), QStringLiteral("ZXKS")), {}},
        {QStringLiteral("DELETE FROM MZ_CFXX_PRN WHERE MZCFH = ? AND MZID = ?"), {QStringLiteral("1"), QStringLiteral("1")}},
        {QStringLiteral("SELECT * FROM MZ_CFXX_PRN WHERE MZCFH = ? ORDER BY RID"), {QStringLiteral("1")}},
        {QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZNAME = ? ORDER BY MZCFH DESC, XH"), {QStringLiteral("Li四")}},
        {QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? OR MZNAME = ?"), {QStringLiteral("1"), QStringLiteral("李四")}},
        // The medical records of a patient.
        {QStringLiteral("SELECT * FROM MZ_BL WHERE MZID = ? OR MZCFH = ? ORDER BY RID"), {QStringLiteral("1"), QStringLiteral("1")}},
        {QStringLiteral("SELECT * FROM MZ_BL WHERE MZCFH = ? OR MZNAME = ? ORDER BY RID"), {QStringLiteral("1"), QStringLiteral("李四")}},
        // Of every visit of the patient, by identity number or by name and telephone.
        {MedicalRecord::patientRecordsSql(MedicalRecord::PatientBy::IdNumber),
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("110101"), QStringLiteral("110101")}},
        {MedicalRecord::patientRecordsSql(MedicalRecord::PatientBy::NameAndTel),
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("李四"), QStringLiteral("138"), QStringLiteral("李四"),
          QStringLiteral("138")}},
        // A later page of every medical record.
        {KeyOrderPages(db(), MedicalRecord::everyRecord()).pageSql(false, 100), {5}},
        // A batch's ledger counted and summed (from the index alone), and a
        // later page of it with its running balance.
        {stock::movementsTotalSql(), {1}},
        {KeyOrderPages(db(), stock::movements(1)).pageSql(false, 100), {0.0, 1, 5}},
    };
    // The dispensing picker's search by a name, a part of one and a number,
    // as its first page reads it: a text of three characters or more takes
    // its rows by key from the embedded file's search index, a shorter one
    // walks the pharmacy's index and tests the columns it holds.
    db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, ZXKS, MZNAME) VALUES ('9', '9', '门诊药房', '李四')"));
    for (const QString& text : {QStringLiteral("李四"), QStringLiteral("四"), QStringLiteral("欧阳明月"), QStringLiteral("260301")}) {
        PendingPrescriptions pending(ctx);
        pending.loadOpening();
        pending.search(text);
        const NewestFirstQuery& q = pending.query();
        const QString sql = q.select + QStringLiteral(" WHERE ") + q.where
            + QStringLiteral(" ORDER BY CreateDate DESC, XH DESC LIMIT 200");
        const QString p = zorvel::test::queryPlan(db(), sql, q.binds);
        const bool byKey = text.size() >= 3;
        if (server())
            EXPECT_TRUE(p.contains(QStringLiteral("Index")) && !p.contains(QStringLiteral("Seq Scan")))
                << sql.toStdString() << "\n" << p.toStdString();
        else
            EXPECT_TRUE((byKey ? p.contains(QStringLiteral("VIRTUAL TABLE"))
                                     && p.contains(QStringLiteral("SEARCH MZ_MXZ USING INTEGER PRIMARY KEY"))
                               : p.contains(QRegularExpression(QStringLiteral("^SEARCH MZ_MXZ USING INDEX \\w+ \\(ZXKS=\\?\\)$"),
                                                                QRegularExpression::MultilineOption)))
                        && !p.contains(QRegularExpression(QStringLiteral("^SCAN MZ_MXZ"), QRegularExpression::MultilineOption)))
                << sql.toStdString() << "\n" << p.toStdString();
    }
    for (const auto& s : statements) {
        const QString p = zorvel::test::queryPlan(db(), s.sql, s.binds);
        // On the embedded file the row key is the table's own index.
        const bool indexed = server() ? p.contains(QStringLiteral("Index"))
                                      : p.contains(QRegularExpression(QStringLiteral("INDEX|INTEGER PRIMARY KEY")));
        EXPECT_TRUE(indexed && !zorvel::test::readsWholeTable(p)) << s.sql.toStdString() << "\n" << p.toStdString();
    }
    // A batch's ledger is counted and summed from the index alone (a busy
    // batch has over a hundred thousand rows).
    const QString total = zorvel::test::queryPlan(db(), stock::movementsTotalSql(), {1});
    EXPECT_TRUE(total.contains(server() ? QStringLiteral("Index Only Scan") : QStringLiteral("COVERING INDEX")))
        << total.toStdString();
}

// The doctor's drug list is read once and kept for the next prescriptions
// until its table changes, on this workstation or another, and only once the
// change is committed; a database without change counts is read every time.
TEST_P(PrescriptionSaving, DrugListKeptUntilItsTableChanges)
{
    // A second connection to the same database, so its changes reach the list through the database
    // and not through shared objects.
    auto other = database().connect(); // another workstation
    // Adds to the dictionary table MZ_YD, while addStock() adds to the stock table MZ_YF. The list
    // can be loaded from either, and each has to be watched for changes.
    auto dictionary = [&](Connection& c, const QString& dm, const QString& name) {
        c.exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, GG, YPFL) VALUES (?, ?, '0.25g', '西药')"), {dm, name});
    };
    dictionary(db(), QStringLiteral("ZZX1"), QStringLiteral("阿莫西林胶囊"));
    Drug tablet = drug("甲硝唑片", 0.5, 5, 0.3);
    // Replaces the common T1, because names() below picks out codes that begin with ZZ.
    tablet.dm = QStringLiteral("ZZT1");
    addStock(tablet, 3);
    // Kept to address exactly this batch in the updates further down.
    const QVariant batch = db().scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE DM = 'ZZT1'"));

    // The order of the columns matters: names() reads code, name and quantity as columns 0, 1 and
    // 2.
    DrugList list({DrugList::Column::DM, DrugList::Column::YPMC, DrugList::Column::CFHSL});
    // The test's own drugs (the clinic has others): name/quantity.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.index(r, 0).data().toString().startsWith(QStringLiteral("ZZ")))
                out << list.index(r, 1).data().toString() + QLatin1Char('/') + list.index(r, 2).data().toString();
        return out.join(QLatin1Char(','));
    };
    using C = DrugList::Choice;
    // load() returns true when it had to read and false when the kept rows were still good. The
    // first flag chooses stock over dictionary, the last limits stock to batches that are not
    // empty.
    EXPECT_TRUE(list.load(db(), false, C::Western, false));
    // A dictionary drug has no stock, so its quantity shows as 0.
    EXPECT_EQ(names(), QStringLiteral("阿莫西林胶囊/0"));
    // This filter hides every row. The next load must clear it although it reads nothing.
    list.setFilter(QStringLiteral("zzz"));
    EXPECT_FALSE(list.load(db(), false, C::Western, false)); // the next prescription: kept, filter cleared
    EXPECT_EQ(names(), QStringLiteral("阿莫西林胶囊/0"));
    // Each choice is kept on its own, so reading this one does not push out the Western rows.
    EXPECT_TRUE(list.load(db(), false, C::All, false));  // another list
    EXPECT_FALSE(list.load(db(), false, C::Western, false)); // the first one's rows, kept
    EXPECT_EQ(names(), QStringLiteral("阿莫西林胶囊/0"));

    // The cases build on one another: the second renames the drug the first one added, and the
    // third deletes the drug present from the start. They cannot be reordered.
    const struct {
        const char* change;
        std::function<void()> apply;
        QString after;
    } cases[] = {
        {"added by another workstation", [&] { dictionary(*other, QStringLiteral("ZZX2"), QStringLiteral("布洛芬片")); },
         QStringLiteral("阿莫西林胶囊/0,布洛芬片/0")},
        {"renamed", [&] { other->exec(QStringLiteral("UPDATE MZ_YD SET YPMC = '布洛芬缓释胶囊' WHERE DM = 'ZZX2'")); },
         QStringLiteral("阿莫西林胶囊/0,布洛芬缓释胶囊/0")},
        {"deleted", [&] { db().exec(QStringLiteral("DELETE FROM MZ_YD WHERE DM = 'ZZX1'")); },
         QStringLiteral("布洛芬缓释胶囊/0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_TRUE(list.load(db(), false, C::Western, false));
        EXPECT_EQ(names(), c.after);
        // One change costs one read; the load after it finds nothing new.
        EXPECT_FALSE(list.load(db(), false, C::Western, false));
    }

    // Stock: a quantity taken by a charge shows, an empty batch leaves the
    // in-stock list; a change not yet committed is not waited for.
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    // The dictionary drugs are absent, since this list comes from the stock table.
    EXPECT_EQ(names(), QStringLiteral("甲硝唑片/3"));
    {
        Transaction t(*other);
        other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 1 WHERE RID = ?"), {batch});
        // The other connection's transaction is still open. The load neither waits for it nor
        // counts it as a change, so the quantity stays 3 until the commit.
        EXPECT_FALSE(list.load(db(), true, C::Western, true));
        EXPECT_EQ(names(), QStringLiteral("甲硝唑片/3"));
        t.commit();
    }
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    EXPECT_EQ(names(), QStringLiteral("甲硝唑片/1"));
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 0 WHERE RID = ?"), {batch});
    EXPECT_TRUE(list.load(db(), true, C::Western, true));
    // None of the test's own batches is left once the quantity is 0.
    EXPECT_EQ(names(), QString());

    // Made before the counts: read every time, the same rows.
    db().exec(QStringLiteral("DROP TABLE MZ_YPBD"));
    // MZ_YPBD holds the change counts. With the table dropped, nothing tells whether the rows are
    // still good, so both loads below read although no drug changed between them.
    const int reads = list.reads();
    EXPECT_TRUE(list.load(db(), false, C::Western, false));
    EXPECT_TRUE(list.load(db(), false, C::Western, false));
    EXPECT_EQ(list.reads(), reads + 2);
    EXPECT_EQ(names(), QStringLiteral("布洛芬缓释胶囊/0"));
}

// The kept stock list, after charges, refunds, stock-in and dictionary
// changes made at another workstation, reads only the rows changed and
// shows what a new full read shows: the same rows in the same order.
TEST_P(PrescriptionSaving, DrugListRefreshedByItsChangedRowsEqualsAFullRead)
{
    auto other = database().connect(); // another workstation
    auto batch = [&](const char* dm, const char* name, double quantity) {
        Drug d = drug(name, 0.5, 5, 0.3);
        d.dm = QString::fromUtf8(dm);
        addStock(d, quantity);
        // The batch just inserted has the highest RID, so this returns its key for later updates.
        return db().scalar(QStringLiteral("SELECT MAX(RID) FROM MZ_YF"));
    };
    // Two batches of one code (a tie of the order), a later code made first,
    // an empty batch.
    const QVariant b2 = batch("ZZQ2", "乙药片", 4);
    // Same code and same name as the next batch, so another field has to decide their order, and
    // the refresh must decide it as a full read does.
    const QVariant b1a = batch("ZZQ1", "甲药片", 5);
    const QVariant b1b = batch("ZZQ1", "甲药片", 2);
    const QVariant b3 = batch("ZZQ3", "Abc片", 0);
    // Filled when the case with the new batch runs. The lambdas capture it by reference, so the
    // later removal sees the key.
    QVariant added; // a batch taken in and then removed
    // Joins the fields of every row into one text, so a difference in content or in order shows
    // up. A field not listed here is not compared.
    auto rows = [](const DrugList& l) {
        QStringList out;
        for (int r = 0; r < l.rowCount(); ++r) {
            const Drug d = l.drug(r);
            out << QStringList{d.dm, d.ypmc, d.ypbm, d.gg, d.jldw, d.lsdw, d.ypfl, QString::number(d.cfl),
                               QString::number(d.cfhdj), QString::number(d.cfhsl)}
                       .join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    };
    // A negative amount puts stock back: take(b3, -2) raises 0 to 2. An amount of 0 still writes
    // the row, which counts as a change though no value differs.
    auto take = [&](const QVariant& rid, double sl) {
        Transaction t(*other);
        other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - ? WHERE RID = ?"), {sl, rid});
        t.commit();
    };
    // Run in order on the same batches. The second batch of ZZQ1 goes from 2 to 1 with the first
    // charge and to 0 when it is emptied.
    const struct {
        const char* change;
        std::function<void()> apply;
        int rowsRead[2]; // rows read again: in-stock list, every batch
    } cases[] = {
        {"a charge", [&] { take(b1b, 1); }, {1, 1}},
        {"two batches in one charge",
         [&] {
             // One transaction changing two rows: both have to be read again, not just the last
             // one.
             Transaction t(*other);
             other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 1 WHERE RID = ?"), {b2});
             other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = CFHSL - 2 WHERE RID = ?"), {b1a});
             t.commit();
         },
         {2, 2}},
        {"a batch emptied", [&] { take(b1b, 1); }, {0, 1}},
        {"a refund into the empty batch", [&] { take(b3, -2); }, {1, 1}},
        {"a quantity and a name's case",
         [&] { other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 1, YPMC = 'ABC片' WHERE RID = ?"), {b3}); },
         {1, 1}},
        {"a quantity and a price",
         [&] { other->exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 3, CFHDJ = 0.75 WHERE RID = ?"), {b2}); },
         {1, 1}},
        {"a quantity set to what it was", [&] { take(b2, 0); }, {1, 1}},
        {"a new batch between two codes", [&] { added = batch("ZZQ15", "丙药片", 6); }, {1, 1}},
        {"a code changed, its place too",
         [&] { other->exec(QStringLiteral("UPDATE MZ_YF SET DM = 'ZZQ0' WHERE RID = ?"), {b2}); }, {1, 1}},
        {"a batch removed", [&] { other->exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {added}); }, {0, 0}},
    };
    // The whole series runs twice, for the list without empty batches and for the one with them.
    for (const bool inStockOnly : {true, false}) {
        SCOPED_TRACE(inStockOnly ? "in stock" : "every batch");
        DrugList list({DrugList::Column::DM, DrugList::Column::CFHSL});
        auto sameAsAFullRead = [&] {
            DrugList fresh({DrugList::Column::DM, DrugList::Column::CFHSL});
            // Kept rows are shared between lists, so without this the comparison could be made
            // against the very rows under test.
            fresh.invalidate(); // not from the rows kept
            fresh.load(db(), true, DrugList::Choice::Western, inStockOnly);
            fresh.readAll();
            EXPECT_EQ(rows(list), rows(fresh));
        };
        ASSERT_TRUE(list.load(db(), true, DrugList::Choice::Western, inStockOnly));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.change);
            c.apply();
            // The counter runs on over all loads, so the rows of a single refresh are the
            // difference.
            const qint64 before = list.rowsRead();
            EXPECT_TRUE(list.load(db(), true, DrugList::Choice::Western, inStockOnly));
            // An emptied batch costs the in-stock list 0 rows, since it just drops out, and the
            // full list 1. A deleted batch costs both 0, as there is no row left to read.
            EXPECT_EQ(list.rowsRead() - before, c.rowsRead[inStockOnly ? 0 : 1]);
            sameAsAFullRead();
            EXPECT_FALSE(list.load(db(), true, DrugList::Choice::Western, inStockOnly));
        }
        // A filter typed for the last prescription is cleared.
        list.setFilter(QStringLiteral("zzq1"));
        // A change together with the filter, so that the refresh of changed rows clears it too,
        // and not just the load that keeps everything.
        take(b1a, 1);
        EXPECT_TRUE(list.load(db(), true, DrugList::Choice::Western, inStockOnly));
        EXPECT_EQ(list.filter(), QString());
        sameAsAFullRead();

        // Put back for the next pass.
        db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = ?, CFHDJ = 0.5, DM = 'ZZQ2' WHERE RID = ?"), {4, b2});
        // The second pass expects the starting quantities 4, 5, 2 and 0, and the names, codes and
        // prices changed by the cases. The added batch needs nothing, being deleted already.
        db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = ? WHERE RID = ?"), {5, b1a});
        db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = ? WHERE RID = ?"), {2, b1b});
        db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = ?, YPMC = ? WHERE RID = ?"), {0, QStringLiteral("Abc片"), b3});
    }

    // A database put back from a backup counts from less than the list
    // read: the list is read whole.
    DrugList list({DrugList::Column::DM, DrugList::Column::CFHSL});
    list.load(db(), true, DrugList::Choice::Western, false);
    // A real change, which the list would miss if it looked merely for a count higher than the one
    // it remembers.
    db().exec(QStringLiteral("UPDATE MZ_YF SET CFHSL = 9 WHERE RID = ?"), {b2});
    // Sets the stock table's count below the one the list was read at. A lower count says nothing
    // about which rows changed, so the refresh by rows cannot be used.
    db().exec(QStringLiteral("UPDATE MZ_YPBD SET BDCS = 0 WHERE BM = 'MZ_YF'"));
    EXPECT_TRUE(list.load(db(), true, DrugList::Choice::Western, false));
    DrugList fresh({DrugList::Column::DM, DrugList::Column::CFHSL});
    fresh.invalidate();
    fresh.load(db(), true, DrugList::Choice::Western, false);
    fresh.readAll();
    // The 9 set above must show, with every other row as a new read gives it.
    EXPECT_EQ(rows(list), rows(fresh));
}

// Runs these tests once on each back end; the time code test below needs no database.
ZORVEL_BOTH_BACKENDS(PrescriptionSaving);

TEST(TimeCode, TwelveDigitsOfTheClock)
{
    // Month, day, hour, minute and second are padded to two digits, so 9:05:07 gives 090507. The
    // fixed length also makes the numbers sort by time within a century.
    EXPECT_EQ(MakeTimeCode(QDateTime(QDate(2018, 3, 11), QTime(9, 5, 7))), QStringLiteral("180311090507"));
}

} // namespace
