// Returns to suppliers on both back ends, through the window and its keys:
// the stock as the source, quantities in split units checked against the
// stock on hand, saving as one transaction that checks the batch again, the
// printed sheet, the query page and its reprint.
#include "StockTestSupport.h"
#include "db/EmptyDate.h"
#include "pharmacy/TForm_YPTH.h"
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "stock/Ledger.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

using namespace zorvel;
using namespace zorvel::test;
using F = SupplierReturn::Field;

namespace {

const QString kReturn = QStringLiteral("药品退货");

class SupplierReturns : public StockWindowTest<TForm_YPTH> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        tablets = addBatch(db(), batch(QStringLiteral("退货片甲"), 0.45), 100);
        syrup = addBatch(db(), batch(QStringLiteral("退货糖浆乙"), 3.2), 20);
        setNextNumber(db(), kReturn, 7);
    }

    static QVariantMap batch(const QString& name, double grdjcfh)
    {
        return {{"DM", "TH" + name.right(1)}, {"PYM", "THP"}, {"YPMC", name},       {"GG", "10mg*10"},
                {"JLDW", "mg"},               {"GRDW", "盒"},  {"LSDW", "片"},       {"GRDJ", grdjcfh * 10},
                {"GRDJCFH", grdjcfh},         {"LSDJ", 9.5},   {"CFL", 10},          {"CFHDJ", 0.95},
                {"YPFL", "西药"}};
    }

    // Chooses a drug by name and enters the quantity, Enter after each field.
    static void choose(TForm_YPTH& w, const QString& name, const QString& supplier, const QString& quantity)
    {
        typeInto(w.box(F::Name), name);
        enter(w.box(F::Name));
        if (w.box(F::Supplier)->hasFocus()) {
            typeInto(w.box(F::Supplier), supplier);
            enter(w.box(F::Supplier));
        }
        enter(w.box(F::SplitPurchasePrice));
        typeInto(w.box(F::Quantity), quantity);
        enter(w.box(F::Quantity));
    }

    double stockOf(const QVariant& rid)
    {
        return db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE RID = ?"), {rid}).toDouble();
    }
    int returnRows()
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPTH")).toInt();
    }

    QVariant tablets, syrup;
};

// 100 on hand, 30 go back: 70 remain, the amount is the split purchase price
// times 30 (two decimals on screen, full precision stored), the sheet is
// printed under its number and the counter moves on.
TEST_P(SupplierReturns, PartOfABatchGoesBack)
{
    auto w = open();
    EXPECT_FALSE(w->box(F::Name)->isEnabled());
    EXPECT_FALSE(w->box(F::Quantity)->isEnabled());
    for (const char* caption : {"增加", "删除", "取消", "保存"})
        EXPECT_FALSE(w->action(QString::fromUtf8(caption))->isEnabled()) << caption;

    QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier); // 开始
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("7"));
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    type(w->box(F::Name), QStringLiteral("退货片"));
    EXPECT_EQ(w->stockGrid()->model()->rowCount(), 1);
    enter(w->box(F::Name));
    EXPECT_EQ(w->box(F::Name)->text(), QStringLiteral("退货片甲"));
    EXPECT_EQ(w->box(F::SplitPurchasePrice)->text(), QStringLiteral("0.45"));
    EXPECT_EQ(w->box(F::OnHand)->text(), QStringLiteral("100"));
    EXPECT_TRUE(w->box(F::Supplier)->hasFocus());
    typeInto(w->box(F::Supplier), QStringLiteral("国药控股"));
    enter(w->box(F::Supplier));
    EXPECT_TRUE(w->box(F::SplitPurchasePrice)->hasFocus());
    enter(w->box(F::SplitPurchasePrice));
    EXPECT_TRUE(w->box(F::Quantity)->hasFocus());
    typeInto(w->box(F::Quantity), QStringLiteral("30"));
    enter(w->box(F::Quantity));
    EXPECT_EQ(w->box(F::Amount)->text(), QStringLiteral("13.50"));
    QTest::keyClick(w.get(), Qt::Key_F3); // 增加
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 1);
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    EXPECT_EQ(w->box(F::Quantity)->text(), QStringLiteral("0"));
    EXPECT_EQ(w->box(F::OnHand)->text(), QStringLiteral("0"));
    EXPECT_EQ(w->box(F::Supplier)->text(), QStringLiteral("国药控股"));
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier); // 保存
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退货操作保存成功\n\n")});
    EXPECT_EQ(stockOf(tablets), 70);
    EXPECT_EQ(nextNumber(db(), kReturn), 8);
    QSqlQuery q = db().exec(QStringLiteral("SELECT THDH, THDW, CFHSL, THJE, GRDJCFH, THOperator, DM FROM MZ_YPTH"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("7"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("国药控股"));
    EXPECT_EQ(q.value(2).toDouble(), 30);
    EXPECT_EQ(q.value(3).toDouble(), 0.45 * 30);
    EXPECT_EQ(q.value(4).toDouble(), 0.45);
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("吴立群"));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SL FROM MZ_KCLS WHERE LX = '退货' AND DJH = '7' AND YFRID = ?"),
                          {tablets})
                  .toDouble(),
              -30);
    EXPECT_TRUE(stock::reconcile(db()).empty());

    ASSERT_EQ(out->entries.size(), 1);
    const QString pdf = squeezed(renderedText(out->entries[0].report, QStringLiteral("药品退货单")));
    for (const char* text : {"药品退货单", "退货单号：7", "退货片甲", "国药控股", "13.50"})
        EXPECT_TRUE(pdf.contains(squeezed(QString::fromUtf8(text)))) << text << "\n" << pdf.toStdString();

    // The stock tab shows what is left.
    w->startClicked();
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("8"));
    type(w->box(F::Name), QStringLiteral("退货片"));
    EXPECT_EQ(w->stockGrid()->model()->index(0, 13).data().toString(), QStringLiteral("70"));
}

// Exactly the stock on hand may go back; more is refused before anything is
// added. A second decimal point never reaches the field.
TEST_P(SupplierReturns, QuantityAgainstTheStockOnHand)
{
    auto w = open();
    w->startClicked();
    choose(*w, QStringLiteral("退货糖浆"), QStringLiteral("华东医药"), QStringLiteral("21"));
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退回时的数量不能大于现在的库存数量\n")});
    EXPECT_EQ(w->box(F::Amount)->text(), QStringLiteral("0"));
    EXPECT_TRUE(w->box(F::Quantity)->hasFocus());
    rec->clear();
    w->addClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退回时的数量不能大于现在的库存数量\n")});
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 0);

    w->box(F::Quantity)->clear();
    type(w->box(F::Quantity), QStringLiteral("2.5.0"));
    EXPECT_EQ(w->box(F::Quantity)->text(), QStringLiteral("2.50"));
    typeInto(w->box(F::Quantity), QStringLiteral("20"));
    rec->clear();
    enter(w->box(F::Quantity));
    EXPECT_EQ(w->box(F::Amount)->text(), QStringLiteral("64.00"));
    w->addClicked();
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 1);

    // The same drug again is refused.
    choose(*w, QStringLiteral("退货糖浆"), {}, QStringLiteral("1"));
    w->addClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("已经添加了此药品，不能再次添加此药品！")});
    EXPECT_TRUE(w->box(F::Name)->text().isEmpty());
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 1);

    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退货操作保存成功\n\n")});
    EXPECT_EQ(stockOf(syrup), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE RID = ?"), {syrup}).toInt(), 1)
        << "an empty batch stays";
}

// The sheet's 合计 adds up money only: the quantities of different drugs
// (30 tablets, 5 bottles) are counted in different units and have no sum.
TEST_P(SupplierReturns, TheSheetsTotalIsTheAmountNotTheQuantities)
{
    auto w = open();
    w->startClicked();
    choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("30"));
    w->addClicked();
    choose(*w, QStringLiteral("退货糖浆"), {}, QStringLiteral("5"));
    w->addClicked();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 2);
    w->saveClicked();
    ASSERT_EQ(out->entries.size(), 1);
    QStringList cells;
    for (int p = 0; p < out->entries[0].report.pageCount(); ++p)
        cells << out->entries[0].report.texts(p);
    EXPECT_TRUE(cells.contains(QStringLiteral("29.50"))) << cells.join('|').toStdString();
    EXPECT_FALSE(cells.contains(QStringLiteral("35"))) << cells.join('|').toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("30")) && cells.contains(QStringLiteral("5")))
        << "each line keeps its quantity: " << cells.join('|').toStdString();
}

// Nothing to save, a cancelled return and 删除 leave the counter alone.
TEST_P(SupplierReturns, EmptySaveCancelAndDelete)
{
    auto w = open();
    w->startClicked();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("没有要保存的入库记录\n\n")});
    choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("5"));
    w->addClicked();
    rec->clear();
    w->deleteClicked();
    w->deleteClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("无记录可删除！")});
    choose(*w, QStringLiteral("退货片"), {}, QStringLiteral("5"));
    w->addClicked();
    w->cancelClicked();
    EXPECT_FALSE(w->box(F::Name)->isEnabled());
    EXPECT_FALSE(w->box(F::Quantity)->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("开始"))->isEnabled());
    w->startClicked();
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("7"));
    EXPECT_EQ(nextNumber(db(), kReturn), 7);
    EXPECT_EQ(returnRows(), 0);
    EXPECT_EQ(stockOf(tablets), 100);
}

// A return number that is no whole number stops 保存 as a receipt number
// does: named, nothing written, the return still open.
TEST_P(SupplierReturns, ARunningNumberThatIsNoWholeNumberStopsTheSave)
{
    keepNumbersAsText(db());
    auto w = open();
    w->startClicked();
    choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("5"));
    w->addClicked();
    db().exec(QStringLiteral("UPDATE MZ_HMB SET 编号 = '7b' WHERE 项目 = ?"), {kReturn});
    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{notANumber(kReturn, QStringLiteral("7b"))});
    EXPECT_EQ(returnRows(), 0);
    EXPECT_EQ(stockOf(tablets), 100);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kReturn}).toString(),
              QStringLiteral("7b"));
    EXPECT_TRUE(w->action(QStringLiteral("保存"))->isEnabled());
}

// The batch changes between choosing and saving: gone, "退货失败01"; holding
// less than the row now, a refusal naming the drug and its stock. Either way
// nothing is written and the return stays open to be changed.
TEST_P(SupplierReturns, SaveChecksTheBatchAgain)
{
    auto w = open();
    w->startClicked();
    choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("60"));
    w->addClicked();
    choose(*w, QStringLiteral("退货糖浆"), {}, QStringLiteral("5"));
    w->addClicked();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 2);

    // Another workstation takes 50 of the tablets meanwhile.
    auto other = database().connect();
    {
        Transaction t(*other);
        ASSERT_TRUE(stock::take(*other, tablets, 50, {stock::Kind::Charge, "1", "2", {}, "收费员", {}}));
        t.commit();
    }
    rec->clear();
    w->saveClicked();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
    EXPECT_EQ(rec->last(), SupplierReturn::shortMessage(QStringLiteral("退货片甲"), QStringLiteral("10mg*10"), 50, 60));
    EXPECT_TRUE(rec->last().contains(QStringLiteral("退货片甲")));
    EXPECT_TRUE(rec->last().contains(QStringLiteral("50")));
    EXPECT_EQ(stockOf(tablets), 50);
    EXPECT_EQ(stockOf(syrup), 20);
    EXPECT_EQ(returnRows(), 0);
    EXPECT_EQ(nextNumber(db(), kReturn), 7);
    EXPECT_TRUE(w->action(QStringLiteral("保存"))->isEnabled());
    EXPECT_TRUE(out->entries.isEmpty());

    // The tablets go; the syrup's batch is gone.
    w->pendingGrid()->setCurrentIndex(w->pendingGrid()->model()->index(0, 0));
    w->deleteClicked();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 1);
    db().exec(QStringLiteral("DELETE FROM MZ_YF WHERE RID = ?"), {syrup});
    rec->clear();
    w->saveClicked();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
    EXPECT_EQ(rec->last(), QStringLiteral("退货失败01"));
    EXPECT_EQ(returnRows(), 0);
    EXPECT_EQ(nextNumber(db(), kReturn), 7);
    EXPECT_TRUE(w->action(QStringLiteral("保存"))->isEnabled());
}

// The query page lists the week's returns and reprints the current one.
TEST_P(SupplierReturns, QueryPageAndReprint)
{
    auto w = open();
    w->startClicked();
    choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("10"));
    w->addClicked();
    w->saveClicked();
    rec->clear();
    out->entries.clear();
    w->pages()->setCurrentIndex(1);
    QTableView* grid = w->queryPage()->grid();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(grid->model()->index(0, 16).data().toString(), QStringLiteral("国药控股"));
    w->queryPage()->reprintAction()->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("药品退货单重打成功\n\n")});
    EXPECT_EQ(out->entries.size(), 1);
}

// By keyboard alone: with no return open the focus waits in the stock
// (again after saving), and Tab leaves every list for the next control.
TEST_P(SupplierReturns, FocusAndTabThroughTheLists)
{
    auto w = open();
    expectKeyboardWalk(*w, w->stockGrid(), [&] {
        choose(*w, QStringLiteral("退货片"), QStringLiteral("国药控股"), QStringLiteral("30"));
    });
}

// The stock lists a drug's lots with their expiry dates, the expired ones
// first and marked; a return takes from the lot chosen, and may send two
// lots of one drug back together. The sheet and the return's rows name the
// lots; the other lots keep what they hold.
TEST_P(SupplierReturns, ExpiredLotsComeFirstAndTheChosenLotGoesBack)
{
    auto lotOf = [&](const char* number, const QString& expiry) {
        QVariantMap b = batch(QStringLiteral("分批片丙"), 0.6);
        b[QStringLiteral("PH")] = QString::fromLatin1(number);
        b[QStringLiteral("YXQ")] = expiry + QStringLiteral(" 00:00:00");
        return b;
    };
    const QVariant lasting = addBatch(db(), lotOf("P300", dayFromToday(300)), 30);
    const QVariant unregistered = addBatch(db(), batch(QStringLiteral("分批片丙"), 0.6), 5);
    const QVariant expired = addBatch(db(), lotOf("P100", dayFromToday(-3)), 12);
    const QVariant expiredEarlier = addBatch(db(), lotOf("P050", dayFromToday(-40)), 4);

    auto w = open();
    w->startClicked();
    type(w->box(F::Name), QStringLiteral("分批片"));
    QAbstractItemModel* stock = w->stockGrid()->model();
    ASSERT_EQ(stock->rowCount(), 4);
    EXPECT_EQ(stock->headerData(6, Qt::Horizontal).toString(), QStringLiteral("批号"));
    EXPECT_EQ(stock->headerData(7, Qt::Horizontal).toString(), QStringLiteral("有效期"));
    QStringList lots, expiries;
    for (int r = 0; r < stock->rowCount(); ++r) {
        lots << stock->index(r, 6).data().toString();
        expiries << stock->index(r, 7).data().toString();
        const bool isExpired = r < 2;
        EXPECT_EQ(stock->index(r, 0).data(Qt::BackgroundRole).isValid(), isExpired) << r;
        EXPECT_EQ(stock->index(r, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("已过期")), isExpired) << r;
    }
    // Expired first, each part in the stock's own order.
    EXPECT_EQ(lots, QStringList({"P100", "P050", "P300", ""}));
    EXPECT_EQ(expiries, QStringList({dayFromToday(-3), dayFromToday(-40), dayFromToday(300), QString()}));

    // Enter takes the first: an expired lot, shown with its expiry.
    enter(w->box(F::Name));
    EXPECT_EQ(w->box(F::Lot)->text(), QStringLiteral("P100"));
    EXPECT_EQ(w->box(F::Expiry)->text(), dayFromToday(-3));
    EXPECT_EQ(w->box(F::OnHand)->text(), QStringLiteral("12"));
    typeInto(w->box(F::Supplier), QStringLiteral("国药控股"));
    enter(w->box(F::Supplier));
    enter(w->box(F::SplitPurchasePrice));
    typeInto(w->box(F::Quantity), QStringLiteral("12"));
    enter(w->box(F::Quantity));
    w->addClicked();
    // The lot not registered, chosen from the list, goes back too.
    type(w->box(F::Name), QStringLiteral("分批片"));
    w->stockGrid()->setCurrentIndex(stock->index(3, 0));
    enter(w->stockGrid());
    EXPECT_EQ(w->box(F::Lot)->text(), QString());
    EXPECT_EQ(w->box(F::Expiry)->text(), QStringLiteral("效期未登记"));
    enter(w->box(F::SplitPurchasePrice));
    typeInto(w->box(F::Quantity), QStringLiteral("2"));
    enter(w->box(F::Quantity));
    w->addClicked();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 2);
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("退货操作保存成功\n\n")});

    EXPECT_EQ(stockOf(expired), 0);
    EXPECT_EQ(stockOf(unregistered), 3);
    EXPECT_EQ(stockOf(expiredEarlier), 4);
    EXPECT_EQ(stockOf(lasting), 30);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SL FROM MZ_KCLS WHERE LX = '退货' AND YFRID = ?"), {expired}).toDouble(), -12);
    QSqlQuery q = db().exec(QStringLiteral("SELECT PH, YXQ, CFHSL FROM MZ_YPTH WHERE YPMC = '分批片丙' ORDER BY CFHSL DESC"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("P100"));
    EXPECT_EQ(readStamp(q.value(1)), dayFromToday(-3) + QStringLiteral(" 00:00:00"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toString().isEmpty());
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_TRUE(stock::reconcile(db()).empty());
    ASSERT_EQ(out->entries.size(), 1);
    const QString pdf = squeezed(renderedText(out->entries[0].report, QStringLiteral("药品退货单")));
    for (const QString& text : {QStringLiteral("批号"), QStringLiteral("P100"), dayFromToday(-3)})
        EXPECT_TRUE(pdf.contains(squeezed(text))) << text.toStdString() << "\n" << pdf.toStdString();
}

ZORVEL_BOTH_BACKENDS(SupplierReturns);

} // namespace
