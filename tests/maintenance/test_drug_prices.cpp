// Prices per split unit on both back ends, from the dictionary to the stock
// and back to the supplier: a herb sold by the gram, a kilogram returned by
// the gram, a box split into tablets. Each price keeps its full precision on
// every path, and a stock-in finds the batch stored earlier at the same
// prices instead of starting a second one.
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_NewXtwh.h"
#include "db/EmptyDate.h"
#include "pharmacy/ExpiryWarnings.h"
#include "pharmacy/StockTestSupport.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "support/Typing.h"
#include "ui/Money.h"

#include <QAction>
#include <QSqlQuery>

using namespace zorvel;
using namespace zorvel::test;

namespace {

struct PriceCase {
    const char* code;
    const char* name;
    const char* node;
    double grdj, lsdj, cfl;
    double receivedPacks;   // stock-in, purchase units
    double returned;        // to the supplier, split units
    const char* splitRetail;   // 拆分后单价 as stock-in proposes it
    const char* splitPurchase; // 拆分后购入单价 as the return shows it
};

const PriceCase kCases[] = {
    {"JG01", "价当归", "中草药", 60, 85, 1000, 2, 500, "0.085", "0.06"},       // 0.085 per gram
    {"JG02", "价黄芪", "中草药", 45, 70, 1000, 1, 1000, "0.07", "0.045"},      // 1 kg back by the gram
    {"JG03", "价太子参", "中草药", 95, 130, 1000, 1, 10, "0.13", "0.095"},     // 95 / 1000
    {"JG04", "价十二片", "西药", 10, 18, 12, 3, 12, "1.50", "0.8333"},         // 18 / 12 a tablet
    {"JG05", "价三粒装", "西药", 5, 20, 3, 4, 3, "6.6667", "1.6667"},          // thirds
};

class DrugPrices : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        admin = administratorOn(db());
        pharmacist = pharmacistOn(db());
    }

    double number(const QString& sql, const PriceCase& c)
    {
        return db().scalar(sql, {QString::fromUtf8(c.name)}).toDouble();
    }

    template <class Window>
    std::unique_ptr<Window> openStockWindow()
    {
        auto w = std::make_unique<Window>(pharmacist);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->startClicked();
        return w;
    }

    // Looks a drug up by keyboard and names the supplier when asked for it.
    template <class Window>
    static void pick(Window& w, const QString& lookup)
    {
        using F = typename Window::Field;
        typeInto(w.box(F::Name), lookup);
        enter(w.box(F::Name));
        if (w.box(F::Supplier)->hasFocus()) {
            typeInto(w.box(F::Supplier), QStringLiteral("国药控股"));
            enter(w.box(F::Supplier));
        }
    }

    LoginContext admin, pharmacist;
    MessageRecorder rec;
    reports::ReportRecorder out;
};

TEST_P(DrugPrices, SplitPricesKeepTheirPrecisionFromDictionaryToStockAndBack)
{
    // The dictionary: each drug typed into the basic-information grid, its
    // split retail price proposed.
    for (const char* node : {"中草药", "西药"}) {
        TForm_NewXtwh w(admin);
        w.show();
        w.chooseNode(QString::fromUtf8(node));
        for (const PriceCase& c : kCases) {
            if (QString::fromUtf8(c.node) != QString::fromUtf8(node))
                continue;
            w.addClicked();
            const int row = w.grid()->model()->rowCount() - 1;
            for (auto [title, text] : {std::pair{"代码", QString::fromUtf8(c.code)},
                                       {"药品名称", QString::fromUtf8(c.name)},
                                       {"规格", QStringLiteral("统一规格")},
                                       {"入库单位", QStringLiteral("盒")},
                                       {"零售单位", QStringLiteral("粒")},
                                       {"购入单价", QString::number(c.grdj)},
                                       {"零售单价", QString::number(c.lsdj)},
                                       {"拆分率", QString::number(c.cfl)}})
                ASSERT_TRUE(setCell(w.grid(), row, QString::fromUtf8(title), text));
        }
        w.saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
        rec->clear();
    }
    for (const PriceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(number(QStringLiteral("SELECT GRDJCFH FROM MZ_YD WHERE YPMC = ?"), c), c.grdj / c.cfl);
        EXPECT_EQ(number(QStringLiteral("SELECT CFHDJ FROM MZ_YD WHERE YPMC = ?"), c), c.lsdj / c.cfl);
    }

    // Stock taken over from the dictionary earlier, 100 split units each.
    for (const PriceCase& c : kCases) {
        QVariantMap columns;
        QSqlQuery q = db().exec(QStringLiteral("SELECT * FROM MZ_YD WHERE YPMC = ?"), {QString::fromUtf8(c.name)});
        ASSERT_TRUE(q.next());
        for (const QString& column : stock::batchColumns())
            columns[column] = q.value(column);
        // Of the lot the delivery brings.
        columns[QStringLiteral("PH")] = kLot;
        columns[QStringLiteral("YXQ")] = lotExpiry() + QStringLiteral(" 00:00:00");
        addBatch(db(), columns, 100);
    }

    // A delivery of every drug at the dictionary's prices, by keyboard.
    {
        auto w = openStockWindow<TForm_YPRK>();
        using F = StockIn::Field;
        for (const PriceCase& c : kCases) {
            SCOPED_TRACE(c.name);
            pick(*w, QString::fromUtf8(c.code));
            for (F f : {F::PurchasePrice, F::RetailPrice, F::SplitRatio})
                enter(w->box(f));
            EXPECT_EQ(w->box(F::SplitRetailPrice)->text(), QString::fromUtf8(c.splitRetail));
            enter(w->box(F::SplitRetailPrice));
            typeInto(w->box(F::Quantity), QString::number(c.receivedPacks));
            enter(w->box(F::Quantity));
            typeInto(w->box(F::Lot), kLot);
            enter(w->box(F::Lot));
            typeInto(w->box(F::Expiry), lotExpiry());
            enter(w->box(F::Expiry));
            w->addClicked();
        }
        EXPECT_EQ(w->pendingGrid()->model()->rowCount(), static_cast<int>(std::size(kCases)));
        w->saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
        rec->clear();
    }
    for (const PriceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(number(QStringLiteral("SELECT GRDJCFH FROM MZ_YPRK WHERE YPMC = ?"), c), c.grdj / c.cfl);
        EXPECT_EQ(number(QStringLiteral("SELECT CFHDJ FROM MZ_YPRK WHERE YPMC = ?"), c), c.lsdj / c.cfl);
        EXPECT_EQ(batchesOf(db(), QString::fromUtf8(c.name)), 1) << "no second batch";
        EXPECT_EQ(onHandOf(db(), QString::fromUtf8(c.name)), 100 + c.receivedPacks * c.cfl);
    }

    // Back to the supplier by the split unit, at the batch's own price.
    {
        auto w = openStockWindow<TForm_YPTH>();
        using F = SupplierReturn::Field;
        for (const PriceCase& c : kCases) {
            SCOPED_TRACE(c.name);
            pick(*w, QString::fromUtf8(c.name));
            EXPECT_EQ(w->box(F::SplitPurchasePrice)->text(), QString::fromUtf8(c.splitPurchase));
            enter(w->box(F::SplitPurchasePrice));
            typeInto(w->box(F::Quantity), QString::number(c.returned));
            enter(w->box(F::Quantity));
            EXPECT_EQ(w->box(F::Amount)->text(), money::text(c.grdj / c.cfl * c.returned));
            w->addClicked();
        }
        w->saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退货操作保存成功\n\n")});
    }
    for (const PriceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(number(QStringLiteral("SELECT GRDJCFH FROM MZ_YPTH WHERE YPMC = ?"), c), c.grdj / c.cfl);
        EXPECT_EQ(number(QStringLiteral("SELECT THJE FROM MZ_YPTH WHERE YPMC = ?"), c), c.grdj / c.cfl * c.returned);
        EXPECT_EQ(onHandOf(db(), QString::fromUtf8(c.name)), 100 + c.receivedPacks * c.cfl - c.returned);
    }
    // 1 kg bought at 45 goes back for 45, not 50.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT THJE FROM MZ_YPTH WHERE YPMC = ?"), kCases[1]), 45);
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

// The lower stock limit (库存下限) is a column of the drug grids: kept as
// typed, cleared again, and the warnings list a drug whose unexpired stock
// lies below it.
TEST_P(DrugPrices, TheLowerStockLimitIsKeptAndWarnedOf)
{
    auto below = [&] {
        ExpiryWarnings warnings(pharmacist);
        warnings.load(todayText());
        QStringList names;
        for (int r = 0; r < warnings.drugs().rowCount(); ++r)
            names << warnings.drugs().value(r, QStringLiteral("YPMC")).toString();
        return names;
    };
    EXPECT_FALSE(below().contains(QStringLiteral("阿莫西林胶囊")));
    for (const char* limit : {"2000", ""}) {
        SCOPED_TRACE(limit);
        TForm_NewXtwh w(admin);
        w.show();
        w.chooseNode(QStringLiteral("西药"));
        const int row = rowWith(w.grid(), QStringLiteral("药品名称"), QStringLiteral("阿莫西林胶囊"));
        ASSERT_GE(row, 0);
        ASSERT_TRUE(setCell(w.grid(), row, QStringLiteral("库存下限"), QString::fromLatin1(limit)));
        w.saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("数据保存成功!")});
        rec->clear();
        const QVariant kept = db().scalar(QStringLiteral("SELECT KCXX FROM MZ_YD WHERE YPMC = '阿莫西林胶囊'"));
        if (*limit)
            EXPECT_EQ(kept.toDouble(), 2000);
        else
            EXPECT_TRUE(kept.isNull());
        // 960 + 480 in stock at the demo's two prices.
        EXPECT_EQ(below().contains(QStringLiteral("阿莫西林胶囊")), *limit != 0);
    }
}

ZORVEL_BOTH_BACKENDS(DrugPrices);

} // namespace
