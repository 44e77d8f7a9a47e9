// Charges and refunds over a drug's lots on both back ends: the lot that
// expires first is taken first, a line short of one lot takes the rest from
// the next, a lot not registered goes last, an expired lot never; the ledger
// holds each lot taken and a refund gives back exactly to those lots. The
// till and the doctor's stock check name an expired lot when it is all that
// is left.
#include "charging/Refund.h"
#include "db/EmptyDate.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "stock/Ledger.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"

#include <QDate>
#include <QSqlQuery>
#include <map>

using namespace zorvel;
using namespace zorvel::test;

namespace {

QString day(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString(QStringLiteral("yyyy-MM-dd"));
}

class Lots : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        flow = std::make_unique<VisitFlow>(db());
    }

    // A visit with one prescription of the drug; its visit and prescription numbers.
    std::pair<QString, QString> prescribe(const QString& patient, double quantity)
    {
        PrescriptionHeader h = VisitFlow::patient(patient);
        const QString number = flow->western(h, {{drug, quantity}});
        return {h.visitNumber, number};
    }
    Charge::Result chargeOn(const QString& visit, const QString& time)
    {
        return Charge::charge(flow->till, visit, flow->openLines(visit), time);
    }
    // What the ledger says a prescription's charge took, per batch.
    std::map<qint64, double> taken(const QString& visit, const QString& kind = QStringLiteral("收费"))
    {
        std::map<qint64, double> out;
        QSqlQuery q = db().exec(QStringLiteral("SELECT YFRID, SUM(SL) FROM MZ_KCLS WHERE MZID = ? AND LX = ? GROUP BY YFRID"),
                                {visit, kind});
        while (q.next())
            out[q.value(0).toLongLong()] = -q.value(1).toDouble();
        return out;
    }
    static qint64 id(const QVariant& rid) { return rid.toLongLong(); }

    std::unique_ptr<VisitFlow> flow;
    Drug drug = makeDrug(QStringLiteral("效期片"), 0.8);
};

// Three lots: each charge takes from the one expiring first; a line of 7
// with 4 left there takes 3 from the next. The ledger holds each lot taken;
// the refund of the split charge gives back 4 and 3 to those very lots.
TEST_P(Lots, FirstExpiringFirstAcrossThreeLotsAndTheRefundGivesBackToThem)
{
    const QVariant later = addStock(db(), drug, 10, {QStringLiteral("L-B"), day(100)});
    const QVariant first = addStock(db(), drug, 10, {QStringLiteral("L-A"), day(30)});
    const QVariant last = addStock(db(), drug, 10, {QStringLiteral("L-C"), day(200)});

    const auto [v1, p1] = prescribe(QStringLiteral("甲"), 6);
    ASSERT_EQ(flow->charge(v1).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(taken(v1), (std::map<qint64, double>{{id(first), 6}}));

    const auto [v2, p2] = prescribe(QStringLiteral("乙"), 7);
    ASSERT_EQ(flow->charge(v2).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(taken(v2), (std::map<qint64, double>{{id(first), 4}, {id(later), 3}}));
    EXPECT_EQ(stockOf(db(), first), 0);
    EXPECT_EQ(stockOf(db(), later), 7);
    EXPECT_EQ(stockOf(db(), last), 10);

    const auto [v3, p3] = prescribe(QStringLiteral("丙"), 12);
    ASSERT_EQ(flow->charge(v3).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(taken(v3), (std::map<qint64, double>{{id(later), 7}, {id(last), 5}}));

    ASSERT_EQ(Refund::refund(flow->till, v2, p2).outcome, Refund::Outcome::Refunded);
    EXPECT_EQ(taken(v2, QStringLiteral("退费")), (std::map<qint64, double>{{id(first), -4}, {id(later), -3}}));
    EXPECT_EQ(stockOf(db(), first), 4);
    EXPECT_EQ(stockOf(db(), later), 3);
    EXPECT_EQ(stockOf(db(), last), 5);
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

// A batch whose lot was never registered (received before lots were kept)
// is taken after every registered lot, however late they expire.
TEST_P(Lots, AnUnregisteredBatchIsTakenLast)
{
    const QVariant old = addStock(db(), drug, 10);
    const QVariant late = addStock(db(), drug, 5, {QStringLiteral("L-Z"), day(3000)});
    const QVariant soon = addStock(db(), drug, 2, {QString(), day(10)}); // an expiry without a number
    const auto [v, p] = prescribe(QStringLiteral("丁"), 9);
    ASSERT_EQ(flow->charge(v).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(taken(v), (std::map<qint64, double>{{id(soon), 2}, {id(late), 5}, {id(old), 2}}));
    EXPECT_EQ(stockOf(db(), old), 8);
}

// An expired lot is never taken: with only expired stock left the till and
// the doctor's stock check say "库存不足" and name the expired lot and what
// it holds, and nothing changes. A lot is charged on its expiry day and not
// on the day after.
TEST_P(Lots, AnExpiredLotIsSkippedAndTheShortageNamesIt)
{
    const QVariant expired = addStock(db(), drug, 20, {QStringLiteral("E-01"), day(-1)});
    const QVariant good = addStock(db(), drug, 3, {QStringLiteral("G-01"), day(5)});
    const QString shortage = QStringLiteral("药品名称:【效期片】库存不足\n规     格：【10mg*10】\n"
                                            "已过期批号：【E-01】有效期至 %1，数量 20（已过期的药品不能收费）")
                                 .arg(day(-1));

    // The doctor's check at saving: 5 wanted, 3 usable.
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("戊"));
    h.prescriptionNumber = MakeTimeCode(flow->freshTime());
    PrescriptionLines lines(PrescriptionLines::Mode::Western);
    lines.start(h.visitNumber, h.prescriptionNumber);
    lines.takeDrug(0, drug);
    lines.setData(lines.index(0, lines.column(PrescriptionLines::Field::SL)), QStringLiteral("5"), Qt::EditRole);
    lines.nextWesternLine(0);
    LoginContext doctor = flow->doctor;
    doctor.stockMode = QStringLiteral("1");
    const auto saved = PrescriptionSave(doctor, h, lines).save();
    EXPECT_EQ(saved.outcome, PrescriptionSave::Outcome::StockShort);
    EXPECT_EQ(saved.message, shortage);

    // The till: the stock checked again when charging (bought with 3 usable,
    // charged once the last usable units went elsewhere).
    const auto [v, p] = prescribe(QStringLiteral("己"), 3);
    const auto [w, q] = prescribe(QStringLiteral("庚"), 3);
    ASSERT_EQ(flow->charge(w).outcome, Charge::Outcome::Charged);
    const Charge::Result r = flow->charge(v);
    EXPECT_EQ(r.outcome, Charge::Outcome::StockShort);
    EXPECT_EQ(r.message, shortage);
    EXPECT_EQ(stockOf(db(), expired), 20);
    EXPECT_TRUE(taken(v).empty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZID = ? AND %1")
                              .arg(dialect::isNotEmptyDate(db().dialect(), QStringLiteral("SFDate"))),
                          {v})
                  .toInt(),
              0);

    // Charged on the good lot's expiry day, refused the day after.
    addStock(db(), drug, 3, {QStringLiteral("G-02"), day(5)});
    const auto [x, y] = prescribe(QStringLiteral("辛"), 1);
    EXPECT_EQ(chargeOn(x, day(6) + QStringLiteral(" 08:00:00")).outcome, Charge::Outcome::StockShort);
    EXPECT_EQ(chargeOn(x, day(5) + QStringLiteral(" 23:59:59")).outcome, Charge::Outcome::Charged);
}

ZORVEL_BOTH_BACKENDS(Lots);

} // namespace
