// 效期与库存预警 on both back ends: its two lists (lots expired or expiring
// within the days set, drugs below their lower limit or at zero counting
// unexpired stock only), sorted, printed and exported as the window shows
// them; and a clinic's way from three lots received to the expired one sent
// back, every step in the ledger of its lot.
#include "StockTestSupport.h"
#include "charging/Charge.h"
#include "db/EmptyDate.h"
#include "pharmacy/ExpiryWarnings.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "pharmacy/TForm_XQKCYJ.h"
#include "reports/ReportOutput.h"
#include "stock/Ledger.h"
#include "support/Modal.h"
#include "support/VisitFlow.h"
#include "support/Workbook.h"
#include "ui/Look.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

using namespace zorvel;
using namespace zorvel::test;

namespace {

QVariantMap batchOf(const QString& name, const QString& spec, double grdjcfh, const QString& lot, const QString& expiry)
{
    QVariantMap b{{"DM", "YJ" + name.right(1)}, {"YPMC", name},      {"GG", spec},          {"GRDW", "盒"},
                  {"LSDW", "片"},               {"GRDJ", grdjcfh * 10}, {"GRDJCFH", grdjcfh}, {"LSDJ", 12},
                  {"CFL", 10},                  {"CFHDJ", 1.2},       {"YPFL", "西药"}};
    if (!lot.isEmpty())
        b[QStringLiteral("PH")] = lot;
    if (!expiry.isEmpty())
        b[QStringLiteral("YXQ")] = expiry + QStringLiteral(" 00:00:00");
    return b;
}

// A list's rows as texts, the columns given, a line each.
QStringList shown(const QAbstractItemModel& m, const QList<int>& columns)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << m.index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

class ExpiryWarningsTest : public StockWindowTest<TForm_XQKCYJ> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        stock::emptyStock(db());
        // Lots: two expired (one of them empty), three within 90 days, one
        // beyond, one not registered.
        addBatch(db(), batchOf(QStringLiteral("预警片甲"), QStringLiteral("10mg"), 0.333, QStringLiteral("A-OLD"), dayFromToday(-5)), 12);
        addBatch(db(), batchOf(QStringLiteral("预警片甲"), QStringLiteral("10mg"), 0.333, QStringLiteral("A-GONE"), dayFromToday(-9)), 0);
        addBatch(db(), batchOf(QStringLiteral("预警片甲"), QStringLiteral("10mg"), 0.333, QStringLiteral("A-SOON"), dayFromToday(0)), 7);
        addBatch(db(), batchOf(QStringLiteral("预警片乙"), QStringLiteral("5mg"), 0.5, QStringLiteral("B-60"), dayFromToday(60)), 30);
        addBatch(db(), batchOf(QStringLiteral("预警片乙"), QStringLiteral("5mg"), 0.5, QStringLiteral("B-90"), dayFromToday(90)), 4);
        addBatch(db(), batchOf(QStringLiteral("预警片乙"), QStringLiteral("5mg"), 0.5, QStringLiteral("B-91"), dayFromToday(91)), 100);
        addBatch(db(), batchOf(QStringLiteral("预警片丙"), QStringLiteral("1g"), 0.25, {}, {}), 50);
        // Stocked only with an expired lot: at zero.
        addBatch(db(), batchOf(QStringLiteral("预警片丁"), QStringLiteral("2g"), 1, QStringLiteral("D-OLD"), dayFromToday(-1)), 3);
        // Lower limits: 乙 holds 134 usable, below 200; 丙 holds 50, above 20;
        // 戊 has a limit and no batch at all.
        for (const auto& [name, spec, limit] : {std::tuple{"预警片乙", "5mg", 200}, std::tuple{"预警片丙", "1g", 20},
                                                std::tuple{"预警片戊", "3g", 10}})
            db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, YPMC, GG, LSDW, YPFL, KCXX) VALUES ('YD', ?, ?, '片', '西药', ?)"),
                      {QString::fromUtf8(name), QString::fromUtf8(spec), limit});
    }
};

// The lists as of today with the days of the settings: the lots in stock
// that have expired or expire within 90 days, earliest first, with their
// quantity, days left and cost (price × quantity, summed by the cent); the
// drugs below their limit or with nothing usable. Other days set in the
// settings are read at the next opening.
TEST_P(ExpiryWarningsTest, ListsTheLotsAndTheDrugs)
{
    ExpiryWarnings rules(pharmacist);
    rules.open();
    EXPECT_EQ(rules.days(), 90);
    const QList<int> lotColumns{0, 1, 3, 4, 5, 6, 7};
    EXPECT_EQ(shown(rules.lots(), lotColumns),
              QStringList({"已过期|预警片甲|A-OLD|" + dayFromToday(-5) + "|-5|12|4.00",
                           "已过期|预警片丁|D-OLD|" + dayFromToday(-1) + "|-1|3|3.00",
                           "近效期|预警片甲|A-SOON|" + dayFromToday(0) + "|0|7|2.33",
                           "近效期|预警片乙|B-60|" + dayFromToday(60) + "|60|30|15.00",
                           "近效期|预警片乙|B-90|" + dayFromToday(90) + "|90|4|2.00"}));
    // 3.996 + 3 + 2.331 + 15 + 2 by the cent.
    EXPECT_EQ(rules.lotsCost(), 26.33);
    EXPECT_EQ(shown(rules.drugs(), {0, 1, 2, 4, 5, 6}),
              QStringList({"零库存|预警片丁|2g|0|3|", "低于库存下限|预警片乙|5mg|134|0|200", "零库存|预警片戊|3g|0|0|10"}));

    db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = '30' WHERE Type = '效期预警天数'"));
    rules.open();
    EXPECT_EQ(rules.days(), 30);
    EXPECT_EQ(rules.lots().rowCount(), 3);
    // Tomorrow the lot expiring today has expired too.
    rules.load(dayFromToday(1));
    EXPECT_EQ(rules.lots().value(2, QStringLiteral("ZT")).toString(), ExpiryWarnings::expiredText());
    EXPECT_EQ(rules.lots().value(2, QStringLiteral("PH")).toString(), QStringLiteral("A-SOON"));
}

// The window: sorted by a column (and back), the list printed as shown with
// its heading, exported to a workbook in the order shown; the days box reads
// the lists again.
TEST_P(ExpiryWarningsTest, TheWindowSortsPrintsAndExports)
{
    auto w = open();
    QTableView* lots = w->lotsGrid();
    ASSERT_EQ(lots->model()->rowCount(), 5);
    EXPECT_TRUE(w->action(QStringLiteral("打印"))->toolTip().contains(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(w->action(QStringLiteral("导出"))->toolTip().contains(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(lots->model()->index(0, 0).data(Qt::BackgroundRole), QVariant(look::kWithdrawn));

    // By quantity, most first: numbers as numbers (30 above 7).
    lots->sortByColumn(6, Qt::DescendingOrder);
    EXPECT_EQ(shown(*lots->model(), {3, 6}), QStringList({"B-60|30", "A-OLD|12", "A-SOON|7", "B-90|4", "D-OLD|3"}));
    lots->sortByColumn(4, Qt::AscendingOrder); // by expiry
    EXPECT_EQ(shown(*lots->model(), {3}), QStringList({"A-OLD", "D-OLD", "A-SOON", "B-60", "B-90"}));
    lots->sortByColumn(6, Qt::AscendingOrder);

    ASSERT_TRUE(w->printClicked());
    ASSERT_EQ(out->entries.size(), 1);
    const QStringList page = out->entries[0].report.texts(0);
    const QString text = page.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("近效期与过期批号（90 天内，%1）  成本金额合计：26.33").arg(todayText())))
        << text.toStdString();
    EXPECT_LT(page.indexOf(QStringLiteral("D-OLD")), page.indexOf(QStringLiteral("B-60")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("预警.xlsx"));
    whenShown<QFileDialog>([&](QFileDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(w->exportClicked(), file);
    const QJsonArray rows = readWorkbook(file).value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].toArray()[3].toArray()[1].toString(), QStringLiteral("批号"));
    EXPECT_EQ(rows[1].toArray()[3].toArray()[1].toString(), QStringLiteral("D-OLD"));
    EXPECT_EQ(rows[5].toArray()[6].toArray()[1].toDouble(), 30);

    // The drugs' page: printed as it stands.
    w->pages()->setCurrentIndex(1);
    EXPECT_EQ(w->currentGrid(), w->drugsGrid());
    out->entries.clear();
    ASSERT_TRUE(w->printClicked());
    EXPECT_TRUE(out->entries[0].report.texts(0).contains(QStringLiteral("预警片戊")));

    // Fewer days: the lots within 10 days only.
    w->daysBox()->setValue(10);
    w->queryClicked();
    EXPECT_EQ(shown(*lots->model(), {3}).size(), 3);
}

ZORVEL_BOTH_BACKENDS(ExpiryWarningsTest);

// A clinic's lots from receipt to return: three lots of one drug come in on
// a receipt; the till's charges empty the earliest first. Once it has
// expired it is charged no more, the warnings and the login's count list it,
// and a return to the supplier takes it away. The ledger shows every step
// per lot.
class LotsFromReceiptToReturn : public DbTest {};

TEST_P(LotsFromReceiptToReturn, TheEarliestLotGoesFirstAndBackWhenExpired)
{
    LoginContext pharmacist = pharmacistOn(db());
    VisitFlow flow(db());
    addToDictionary(db(), {QStringLiteral("LC01"), QStringLiteral("LCP"), QStringLiteral("流程片"),
                           QStringLiteral("0.1g*10"), 10, 20, 10, 2});
    StockIn in(pharmacist);
    in.open();
    in.start();
    const struct {
        const char* lot;
        int days;
    } lots[] = {{"LC-2", 120}, {"LC-1", 40}, {"LC-3", 400}};
    for (const auto& l : lots) {
        in.nameTyped(QStringLiteral("LCP"));
        ASSERT_TRUE(in.choose(0).message.isEmpty());
        in.entry()[StockIn::Field::Supplier] = QStringLiteral("国药控股");
        in.entry()[StockIn::Field::Quantity] = QStringLiteral("1"); // 10 tablets
        in.entry()[StockIn::Field::Lot] = QString::fromLatin1(l.lot);
        in.entry()[StockIn::Field::Expiry] = dayFromToday(l.days);
        ASSERT_TRUE(in.add().message.isEmpty());
    }
    ASSERT_EQ(in.save().outcome, StockIn::SaveResult::Outcome::Saved);
    auto rid = [&](const char* lot) {
        return db().scalar(QStringLiteral("SELECT RID FROM MZ_YF WHERE YPMC = '流程片' AND PH = ?"), {QString::fromLatin1(lot)});
    };
    ASSERT_TRUE(rid("LC-1").isValid() && rid("LC-2").isValid() && rid("LC-3").isValid());

    Drug d;
    {
        DrugList list({DrugList::Column::YPMC});
        list.load(db(), true, DrugList::Choice::All, true);
        list.readAll();
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.drug(r).ypmc == QStringLiteral("流程片"))
                d = list.drug(r);
    }
    ASSERT_EQ(d.ypmc, QStringLiteral("流程片"));
    auto charge = [&](double quantity, const QString& when) {
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("流程"));
        flow.western(h, {{d, quantity}});
        return Charge::charge(flow.till, h.visitNumber, flow.openLines(h.visitNumber), when);
    };
    ASSERT_EQ(charge(4, nowStamp()).outcome, Charge::Outcome::Charged);
    ASSERT_EQ(charge(4, nowStamp()).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stockOf(db(), rid("LC-1")), 2);
    EXPECT_EQ(stockOf(db(), rid("LC-2")), 10);

    // Past LC-1's expiry: the next charge skips its last two.
    const QString later = dayFromToday(41) + QStringLiteral(" 09:00:00");
    ASSERT_EQ(charge(3, later).outcome, Charge::Outcome::Charged);
    EXPECT_EQ(stockOf(db(), rid("LC-1")), 2);
    EXPECT_EQ(stockOf(db(), rid("LC-2")), 7);
    ExpiryWarnings warnings(pharmacist);
    warnings.open();
    warnings.load(dayFromToday(41));
    ASSERT_GE(warnings.lots().rowCount(), 1);
    EXPECT_EQ(warnings.lots().value(0, QStringLiteral("PH")).toString(), QStringLiteral("LC-1"));
    EXPECT_EQ(warnings.lots().value(0, QStringLiteral("ZT")).toString(), ExpiryWarnings::expiredText());
    const stock::ExpiryCounts counts = stock::expiryCounts(db(), dayFromToday(41), 90);
    EXPECT_EQ(counts.expired, 1);
    EXPECT_EQ(counts.soon, 1); // LC-2
    EXPECT_EQ(stock::expiryNotice(counts, 90), QStringLiteral("有 1 个批号已过期，1 个批号将在 90 天内过期"));

    // The expired lot goes back to the supplier.
    SupplierReturn back(pharmacist);
    back.open();
    back.start();
    back.nameTyped(QStringLiteral("流程片"));
    int row = -1;
    for (int r = 0; r < back.stock().count(); ++r)
        if (back.stock().value(r, QStringLiteral("PH")).toString() == QStringLiteral("LC-1"))
            row = r;
    ASSERT_GE(row, 0);
    back.choose(row);
    back.entry()[SupplierReturn::Field::Supplier] = QStringLiteral("国药控股");
    back.entry()[SupplierReturn::Field::Quantity] = QStringLiteral("2");
    ASSERT_TRUE(back.add().message.isEmpty());
    ASSERT_EQ(back.save().outcome, SupplierReturn::SaveResult::Outcome::Saved);
    EXPECT_EQ(stockOf(db(), rid("LC-1")), 0);
    EXPECT_EQ(stock::expiryCounts(db(), dayFromToday(41), 90).expired, 0);

    // Per lot, every step: its stock-in, the charges it gave and its return.
    auto steps = [&](const char* lot) {
        QSqlQuery q = db().exec(QStringLiteral("SELECT LX, SL FROM MZ_KCLS WHERE YFRID = ? ORDER BY XH"), {rid(lot)});
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + QString::number(q.value(1).toDouble());
        return out;
    };
    EXPECT_EQ(steps("LC-1"), QStringList({"入库10", "收费-4", "收费-4", "退货-2"}));
    EXPECT_EQ(steps("LC-2"), QStringList({"入库10", "收费-3"}));
    EXPECT_EQ(steps("LC-3"), QStringList({"入库10"}));
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

ZORVEL_BOTH_BACKENDS(LotsFromReceiptToReturn);

} // namespace
