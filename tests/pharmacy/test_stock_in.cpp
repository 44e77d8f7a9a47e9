// Stock-in on both back ends, through the window and its keys: the lookup,
// the fields' checks and proposals, one row per drug, saving as one
// transaction with its number, its batches and its ledger, the printed
// receipt, the query page and its reprint.
#include "StockTestSupport.h"
#include "db/EmptyDate.h"
#include "pharmacy/BatchLedger.h"
#include "pharmacy/DrugPickList.h"
#include "pharmacy/StockDocument.h"
#include "pharmacy/TForm_KCLS.h"
#include "pharmacy/TForm_YPRK.h"
#include "reports/ReportOutput.h"
#include "reports/ReportTestSupport.h"
#include "stock/KeptDrugRows.h"
#include "stock/Ledger.h"
#include "support/Modal.h"
#include "support/VisitFlow.h"
#include "ui/GridFooter.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace zorvel;
using namespace zorvel::test;
using F = StockIn::Field;

namespace {

const QString kStockIn = QStringLiteral("药品入库");

class StockIns : public StockWindowTest<TForm_YPRK> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        addToDictionary(db(), {QStringLiteral("CS01"), QStringLiteral("CSJNJ"), QStringLiteral("测试胶囊甲"),
                               QStringLiteral("0.25g*10"), 12, 25, 10, 2.5});
        addToDictionary(db(), {QStringLiteral("CS02"), QStringLiteral("CSKLY"), QStringLiteral("测试颗粒乙"),
                               QStringLiteral("5g*12"), 18, 30, 12, 2.5});
        setNextNumber(db(), kStockIn, 105);
    }

    // Looks a drug up and fills the fields by keyboard, Enter after each,
    // the lot last.
    void receive(TForm_YPRK& w, const QString& lookup, const QString& supplier, const QString& grdj,
                 const QString& lsdj, const QString& cfl, const QString& quantity, const QString& lot = kLot,
                 const QString& expiry = lotExpiry())
    {
        typeInto(w.box(F::Name), lookup);
        enter(w.box(F::Name));
        if (w.box(F::Supplier)->text().isEmpty()) {
            typeInto(w.box(F::Supplier), supplier);
            enter(w.box(F::Supplier));
        }
        for (const auto& [field, text] : {std::pair{F::PurchasePrice, grdj}, std::pair{F::RetailPrice, lsdj},
                                          std::pair{F::SplitRatio, cfl}}) {
            typeInto(w.box(field), text);
            enter(w.box(field));
        }
        enter(w.box(F::SplitRetailPrice));
        typeInto(w.box(F::Quantity), quantity);
        enter(w.box(F::Quantity));
        typeInto(w.box(F::Lot), lot);
        enter(w.box(F::Lot));
        typeInto(w.box(F::Expiry), expiry);
        enter(w.box(F::Expiry));
    }

    int receiptRows(const QString& number)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK WHERE RKDH = ?"), {number}).toInt();
    }
};

// A delivery of two drugs on one receipt: the 10 / 25 / 12 / 3 proposals on
// the way, then the lot; a drug already in stock at the same prices and of
// the same lot grows its batch, one at a new purchase price gets a batch of
// its own; the receipt is printed under its number with the lots and the
// counter moves on by one.
TEST_P(StockIns, DeliveryOnOneReceipt)
{
    // Stock of the capsule at the dictionary's prices (GRDJCFH 1.20) of the
    // lot delivered, and of the granules at another purchase price.
    const QString expiry = lotExpiry();
    addBatch(db(), {{"DM", "CS01"}, {"PYM", "CSJNJ"}, {"YPMC", "测试胶囊甲"}, {"GG", "0.25g*10"}, {"JLDW", "mg"}, {"GRDW", "盒"},
                    {"LSDW", "粒"}, {"GRDJ", 12}, {"GRDJCFH", 1.2}, {"LSDJ", 25}, {"CFL", 10}, {"CFHDJ", 2.5},
                    {"YPFL", "西药"}, {"PH", kLot}, {"YXQ", expiry + QStringLiteral(" 00:00:00")}},
             40);
    addBatch(db(), {{"DM", "CS02"}, {"PYM", "CSKLY"}, {"YPMC", "测试颗粒乙"}, {"GG", "5g*12"}, {"JLDW", "mg"}, {"GRDW", "盒"},
                    {"LSDW", "粒"}, {"GRDJ", 16}, {"GRDJCFH", 1.33}, {"LSDJ", 30}, {"CFL", 12}, {"CFHDJ", 2.5},
                    {"YPFL", "西药"}},
             24);
    auto w = open();
    EXPECT_FALSE(w->box(F::Name)->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("保存"))->isEnabled());

    QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier); // 开始
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("105"));
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    EXPECT_FALSE(w->action(QStringLiteral("开始"))->isEnabled());

    // Typing filters the dictionary and the stock alike.
    type(w->box(F::Name), QStringLiteral("csjn"));
    EXPECT_EQ(w->dictionaryGrid()->model()->rowCount(), 1);
    EXPECT_EQ(w->stockGrid()->model()->rowCount(), 1);
    enter(w->box(F::Name));
    EXPECT_EQ(w->box(F::Name)->text(), QStringLiteral("测试胶囊甲"));
    EXPECT_EQ(w->box(F::Spec)->text(), QStringLiteral("0.25g*10"));
    EXPECT_EQ(w->box(F::PurchaseUnit)->text(), QStringLiteral("盒"));
    EXPECT_TRUE(w->box(F::Supplier)->hasFocus()) << "the supplier is asked for first";

    typeInto(w->box(F::Supplier), QStringLiteral("国药控股"));
    enter(w->box(F::Supplier));
    EXPECT_TRUE(w->box(F::PurchasePrice)->hasFocus());
    typeInto(w->box(F::PurchasePrice), QStringLiteral("12"));
    enter(w->box(F::PurchasePrice));
    typeInto(w->box(F::RetailPrice), QStringLiteral("25"));
    enter(w->box(F::RetailPrice));
    typeInto(w->box(F::SplitRatio), QStringLiteral("10"));
    enter(w->box(F::SplitRatio));
    EXPECT_EQ(w->box(F::SplitRetailPrice)->text(), QStringLiteral("2.50"));
    EXPECT_TRUE(w->box(F::SplitRetailPrice)->hasFocus());
    enter(w->box(F::SplitRetailPrice));
    EXPECT_TRUE(w->box(F::Quantity)->hasFocus());
    typeInto(w->box(F::Quantity), QStringLiteral("3"));
    enter(w->box(F::Quantity));
    EXPECT_EQ(w->box(F::SplitQuantity)->text(), QStringLiteral("30"));
    EXPECT_EQ(w->box(F::Amount)->text(), QStringLiteral("75.00"));
    EXPECT_TRUE(w->box(F::Lot)->hasFocus()) << "the lot follows the quantity";
    typeInto(w->box(F::Lot), kLot);
    enter(w->box(F::Lot));
    EXPECT_TRUE(w->box(F::Expiry)->hasFocus());
    typeInto(w->box(F::Expiry), expiry);
    enter(w->box(F::Expiry));
    QTest::keyClick(w.get(), Qt::Key_F3); // 增加
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 1);
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    EXPECT_TRUE(w->box(F::Name)->text().isEmpty());
    EXPECT_EQ(w->box(F::Supplier)->text(), QStringLiteral("国药控股")) << "the supplier stays";
    EXPECT_EQ(w->box(F::PurchasePrice)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w->box(F::SplitRatio)->text(), QStringLiteral("1"));
    EXPECT_TRUE(w->box(F::Lot)->text().isEmpty());
    EXPECT_TRUE(w->box(F::Expiry)->text().isEmpty());

    // The supplier is filled: the lookup goes on to the purchase price.
    typeInto(w->box(F::Name), QStringLiteral("CS02"));
    enter(w->box(F::Name));
    EXPECT_TRUE(w->box(F::PurchasePrice)->hasFocus());
    receive(*w, QStringLiteral("CS02"), {}, QStringLiteral("18"), QStringLiteral("30"), QStringLiteral("12"),
            QStringLiteral("2"), QStringLiteral("KL-0307"), QStringLiteral("2031-03-07"));
    w->addClicked();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 2);
    const QAbstractItemModel* pending = w->pendingGrid()->model();
    EXPECT_EQ(pending->headerData(7, Qt::Horizontal).toString(), QStringLiteral("批号"));
    EXPECT_EQ(pending->headerData(8, Qt::Horizontal).toString(), QStringLiteral("有效期"));
    EXPECT_EQ(pending->index(1, 7).data().toString(), QStringLiteral("KL-0307"));
    EXPECT_EQ(pending->index(1, 8).data().toString(), QStringLiteral("2031-03-07"));
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier); // 保存
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(nextNumber(db(), kStockIn), 106);
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("105"));
    EXPECT_TRUE(w->action(QStringLiteral("开始"))->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("保存"))->isEnabled());
    EXPECT_FALSE(w->box(F::Name)->isEnabled());

    QSqlQuery q = db().exec(QStringLiteral("SELECT YPMC, JHDW, GRDJ, GRDJCFH, LSDJ, CFL, CFHDJ, RKSL, CFHSL, RKJE, "
                                           "RKOperator, DM, YPFL, PH, YXQ FROM MZ_YPRK WHERE RKDH = '105' ORDER BY YPMC"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("测试胶囊甲"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("国药控股"));
    EXPECT_EQ(q.value(2).toDouble(), 12);
    EXPECT_EQ(q.value(3).toDouble(), 1.2);
    EXPECT_EQ(q.value(4).toDouble(), 25);
    EXPECT_EQ(q.value(5).toDouble(), 10);
    EXPECT_EQ(q.value(6).toDouble(), 2.5);
    EXPECT_EQ(q.value(7).toDouble(), 3);
    EXPECT_EQ(q.value(8).toDouble(), 30);
    EXPECT_EQ(q.value(9).toDouble(), 75);
    EXPECT_EQ(q.value(10).toString(), QStringLiteral("吴立群"));
    EXPECT_EQ(q.value(11).toString(), QStringLiteral("CS01"));
    EXPECT_EQ(q.value(12).toString(), QStringLiteral("西药"));
    EXPECT_EQ(q.value(13).toString(), kLot);
    EXPECT_EQ(readStamp(q.value(14)), expiry + QStringLiteral(" 00:00:00"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(3).toDouble(), 1.5);
    EXPECT_EQ(q.value(8).toDouble(), 24);
    EXPECT_EQ(q.value(13).toString(), QStringLiteral("KL-0307"));
    EXPECT_EQ(readStamp(q.value(14)), QStringLiteral("2031-03-07 00:00:00"));

    // Same prices: one batch grown by 30; a new purchase price: a new batch.
    EXPECT_EQ(batchesOf(db(), QStringLiteral("测试胶囊甲")), 1);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 70);
    EXPECT_EQ(batchesOf(db(), QStringLiteral("测试颗粒乙")), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE YPMC = '测试颗粒乙' AND GRDJ = 18 AND PH = 'KL-0307'"))
                  .toDouble(),
              24);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '入库' AND DJH = '105'")).toInt(), 2);
    EXPECT_TRUE(stock::reconcile(db()).empty());
    // The stock tab shows the new quantities.
    QStringList shown;
    for (int r = 0; r < w->stockGrid()->model()->rowCount(); ++r)
        shown << w->stockGrid()->model()->index(r, 12).data().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("70"))) << shown.join(',').toStdString();

    // The printed receipt, read back from its PDF.
    ASSERT_EQ(out->entries.size(), 1);
    const QString pdf = squeezed(renderedText(out->entries[0].report, QStringLiteral("药品入库单")));
    for (const char* text : {"药品入库单", "入库单号：105", "测试胶囊甲", "测试颗粒乙", "国药控股", "75.00", "入库员：吴立群",
                             "批号", "有效期", "KL-0307", "2031-03-07"})
        EXPECT_TRUE(pdf.contains(squeezed(QString::fromUtf8(text)))) << text << "\n" << pdf.toStdString();

    // The next receipt starts at 106.
    w->startClicked();
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("106"));
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 0);
}

// A drug's own split retail price (1.60 a tablet from a box at 18 split in
// 12) stands while its retail price and split ratio do, and the delivery
// grows the batch stored at it; another retail price proposes a new one.
TEST_P(StockIns, TheDrugsOwnSplitRetailPriceStandsWhileItsPricesDo)
{
    addToDictionary(db(), {QStringLiteral("CS03"), QStringLiteral("CSPBJ"), QStringLiteral("测试片剂丙"),
                           QStringLiteral("10mg*12"), 10, 18, 12, 1.6});
    addBatch(db(), {{"DM", "CS03"}, {"YPMC", "测试片剂丙"}, {"GG", "10mg*12"}, {"GRDW", "盒"}, {"LSDW", "粒"},
                    {"GRDJ", 10}, {"GRDJCFH", 10.0 / 12}, {"LSDJ", 18}, {"CFL", 12}, {"CFHDJ", 1.6}, {"YPFL", "西药"},
                    {"PH", kLot}, {"YXQ", lotExpiry() + QStringLiteral(" 00:00:00")}},
             36);
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CS03"), QStringLiteral("国药控股"), QStringLiteral("10"), QStringLiteral("18"),
            QStringLiteral("12"), QStringLiteral("2"));
    EXPECT_EQ(w->box(F::SplitRetailPrice)->text(), QStringLiteral("1.60"));
    w->addClicked();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(batchesOf(db(), QStringLiteral("测试片剂丙")), 1);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试片剂丙")), 36 + 24);

    w->startClicked();
    typeInto(w->box(F::Name), QStringLiteral("CS03"));
    enter(w->box(F::Name));
    typeInto(w->box(F::RetailPrice), QStringLiteral("20"));
    enter(w->box(F::RetailPrice));
    enter(w->box(F::SplitRatio));
    EXPECT_EQ(w->box(F::SplitRetailPrice)->text(), QStringLiteral("1.6667")); // 20 / 12
}

// Enter in each field: the prompts, the values fields return to, and where
// the focus stays or goes.
TEST_P(StockIns, FieldChecksOnEnter)
{
    auto w = open();
    w->startClicked();
    struct Case {
        F field;
        const char* typed;
        const char* message; // nullptr: accepted
        const char* after;   // the field's text afterwards
        F focus;
    } const cases[] = {
        {F::Supplier, "", "请录入进货单位\n\n", "", F::Supplier},
        {F::Supplier, "华东医药", nullptr, "华东医药", F::PurchasePrice},
        {F::PurchasePrice, "", "请输入购入价\n\n", "0.00", F::PurchasePrice},
        {F::PurchasePrice, "0", nullptr, "0", F::RetailPrice},
        {F::RetailPrice, "0", "请输入零售价\n\n", "0.00", F::RetailPrice},
        {F::RetailPrice, ".", "请输入零售价\n\n", "0.00", F::RetailPrice},
        {F::RetailPrice, "8.5", nullptr, "8.5", F::SplitRatio},
        {F::SplitRatio, "0", "请输入拆分率\n\n", "1", F::SplitRatio},
        {F::SplitRatio, "", "请输入拆分率\n\n", "1", F::SplitRatio},
        {F::SplitRatio, "4", nullptr, "4", F::SplitRetailPrice},
        {F::SplitRetailPrice, "0.00", "请输入拆分后单价\n\n", "0.00", F::SplitRetailPrice},
        {F::SplitRetailPrice, "2.13", nullptr, "2.13", F::Quantity},
        {F::Quantity, "0", "请输入入库数量\n\n", "0", F::Quantity},
        {F::Quantity, "", "请输入入库数量\n\n", "", F::Quantity},
        {F::Quantity, "3", nullptr, "3", F::Lot},
        {F::Lot, "", "请输入批号\n\n", "", F::Lot},
        {F::Lot, "2601-A", nullptr, "2601-A", F::Expiry},
        {F::Expiry, "", "请输入有效期\n\n", "", F::Expiry},
        {F::Expiry, "2026-02-30", "有效期不是正确的日期（yyyy-mm-dd）！", "2026-02-30", F::Expiry},
        {F::Expiry, "2031/03/07", "有效期不是正确的日期（yyyy-mm-dd）！", "2031/03/07", F::Expiry},
        {F::Expiry, "2031-3-7", "有效期不是正确的日期（yyyy-mm-dd）！", "2031-3-7", F::Expiry},
        {F::Expiry, "2031-03-07", nullptr, "2031-03-07", F::Expiry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << StockIn::caption(c.field).toStdString() << " '" << c.typed << "'");
        rec->clear();
        w->box(c.field)->setFocus();
        typeInto(w->box(c.field), QString::fromUtf8(c.typed));
        enter(w->box(c.field));
        EXPECT_EQ(rec->texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        EXPECT_EQ(w->box(c.field)->text(), QString::fromUtf8(c.after));
        EXPECT_TRUE(w->box(c.focus)->hasFocus());
    }
    // The split retail price proposed from 8.5 / 4 keeps its precision.
    w->box(F::RetailPrice)->setFocus();
    typeInto(w->box(F::RetailPrice), QStringLiteral("8.5"));
    enter(w->box(F::RetailPrice));
    typeInto(w->box(F::SplitRatio), QStringLiteral("4"));
    enter(w->box(F::SplitRatio));
    EXPECT_EQ(w->box(F::SplitRetailPrice)->text(), QStringLiteral("2.125"));

    // The name field: nothing typed, or nothing found.
    rec->clear();
    w->box(F::Name)->setFocus();
    enter(w->box(F::Name));
    type(w->box(F::Name), QStringLiteral("无此药"));
    enter(w->box(F::Name));
    EXPECT_EQ(rec->texts(), QStringList({QStringLiteral("请输入药品名称的首个接着字母\n\n"), QStringLiteral("没有检索出药品\n\n")}));
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    EXPECT_TRUE(w->box(F::Spec)->text().isEmpty());
}

// The lot of a receipt: refused with a message naming the field, and
// nothing added, when the number is longer than kept or holds a control
// character, or the expiry is no day; an expiry not later than today asks
// (Cancel keeps the row out, OK takes it). A 中草药 may come without a lot.
// Two lots of one drug at one price are two rows and two batches.
TEST_P(StockIns, TheLotIsCheckedAndAPastExpiryAsks)
{
    addToDictionary(db(), {QStringLiteral("CS09"), QStringLiteral("GC"), QStringLiteral("测试甘草"), QStringLiteral("饮片"),
                           50, 80, 1000, 0.08, QStringLiteral("中草药")});
    auto w = open();
    w->startClicked();
    const struct {
        const char* lot;
        QString expiry;
        QString message;
    } refused[] = {
        {"L0123456789012345678901234567890", lotExpiry(), QStringLiteral("批号不能超过30个字符（现在是32个），请重新输入！")},
        {"L01\t02", lotExpiry(), QStringLiteral("批号中不能有换行、制表符等控制字符，请重新输入！")},
        {"L01\n02", lotExpiry(), QStringLiteral("批号中不能有换行、制表符等控制字符，请重新输入！")},
        {"", lotExpiry(), QStringLiteral("请输入批号\n\n")},
        {"L0102", QStringLiteral("2026-02-30"), QStringLiteral("有效期不是正确的日期（yyyy-mm-dd）！")},
        {"L0102", QStringLiteral("20310307"), QStringLiteral("有效期不是正确的日期（yyyy-mm-dd）！")},
        {"L0102", {}, QStringLiteral("请输入有效期\n\n")},
    };
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    for (const auto& c : refused) {
        SCOPED_TRACE(c.lot);
        w->rules().entry()[F::Lot] = QString::fromUtf8(c.lot);
        w->rules().entry()[F::Expiry] = c.expiry;
        rec->clear();
        w->addClicked();
        EXPECT_EQ(rec->texts(), QStringList{c.message});
        EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 0);
    }
    // 30 characters are kept, spaces around them trimmed.
    w->rules().entry()[F::Lot] = QStringLiteral(" L01234567890123456789012345678 ");
    w->rules().entry()[F::Expiry] = lotExpiry();
    rec->clear();
    w->addClicked();
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 1);
    EXPECT_EQ(w->rules().document().value(0, QStringLiteral("PH")).toString(), QStringLiteral("L01234567890123456789012345678"));

    // An expiry of yesterday or today asks, at Enter and at 增加 alike.
    for (const int days : {-1, 0}) {
        SCOPED_TRACE(days);
        const QString past = dayFromToday(days);
        receive(*w, QStringLiteral("CSJN"), {}, QStringLiteral("12"), QStringLiteral("25"), QStringLiteral("10"),
                QStringLiteral("1"), QStringLiteral("OLD") + QString::number(days), QString());
        rec->clear();
        rec->answers = {false, false};
        typeInto(w->box(F::Expiry), past);
        enter(w->box(F::Expiry));
        w->addClicked();
        ASSERT_EQ(rec->entries.size(), 2);
        for (const auto& e : rec->entries) {
            EXPECT_EQ(e.kind, RecordingMessages::Kind::Confirm);
            EXPECT_EQ(e.preset, Messages::Default::Cancel);
            EXPECT_EQ(e.text, StockIn::pastExpiryQuestion(past, todayText()));
        }
        EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 1) << "refused: not added";
        EXPECT_TRUE(w->box(F::Expiry)->hasFocus());
        rec->clear();
        rec->answers = {true};
        w->addClicked();
        EXPECT_EQ(rec->entries.size(), 1) << "asked once, then added";
        ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 2);
        w->deleteClicked();
    }

    // A second lot of the capsule, and the herb without any.
    receive(*w, QStringLiteral("CSJN"), {}, QStringLiteral("12"), QStringLiteral("25"), QStringLiteral("10"),
            QStringLiteral("2"), QStringLiteral("L0200"), dayFromToday(400));
    w->addClicked();
    receive(*w, QStringLiteral("CS09"), {}, QStringLiteral("50"), QStringLiteral("80"), QStringLiteral("1000"),
            QStringLiteral("1"), QString(), QString());
    rec->clear();
    w->addClicked();
    EXPECT_TRUE(rec->texts().isEmpty()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(w->pendingGrid()->model()->rowCount(), 3);
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(batchesOf(db(), QStringLiteral("测试胶囊甲")), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CFHSL FROM MZ_YF WHERE YPMC = '测试胶囊甲' AND PH = 'L0200'")).toDouble(), 20);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE YPMC = '测试甘草' AND PH IS NULL AND YXQ IS NULL "
                                         "AND CFHSL = 1000"))
                  .toInt(),
              1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK WHERE YPMC = '测试甘草' AND PH IS NULL AND YXQ IS NULL"))
                  .toInt(),
              1);
    EXPECT_TRUE(stock::reconcile(db()).empty());
}

// 保存 pressed twice in a row stores the receipt once: one number, its rows
// once, the stock raised once; the second key press finds 保存 off, and the
// command run again finds nothing to save.
TEST_P(StockIns, SavedTwiceStoresOnce)
{
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    rec->clear();
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList({QStringLiteral("入库记录保存成功\n\n"), QStringLiteral("没有要保存的入库记录\n\n")}));
    EXPECT_EQ(receiptRows(QStringLiteral("105")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 1);
    EXPECT_EQ(nextNumber(db(), kStockIn), 106);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 30);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '入库'")).toInt(), 1);
    EXPECT_EQ(out->entries.size(), 1) << "printed once";
}

// Number fields take digits and one decimal point: letters, signs and a
// second point are refused as they are typed.
TEST_P(StockIns, NumberFieldsRefuseLettersSignsAndASecondPoint)
{
    auto w = open();
    w->startClicked();
    for (F f : {F::PurchasePrice, F::RetailPrice, F::SplitRatio, F::SplitRetailPrice, F::Quantity}) {
        SCOPED_TRACE(StockIn::caption(f).toStdString());
        w->box(f)->clear();
        type(w->box(f), QStringLiteral("1a2.-3.4e5"));
        EXPECT_EQ(w->box(f)->text(), QStringLiteral("12.345"));
        EXPECT_EQ(w->rules().entry()[f], QStringLiteral("12.345"));
    }
}

// One row per drug name; 删除 and 取消; an empty receipt saves nothing and
// leaves the number as it was; a cancelled receipt's number is shown again.
TEST_P(StockIns, OneRowPerDrugDeleteCancelAndEmptySave)
{
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    receive(*w, QStringLiteral("CSJN"), {}, QStringLiteral("13"), QStringLiteral("26"), QStringLiteral("10"),
            QStringLiteral("1"));
    w->addClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("已经添加了此药品，不能再次添加此药品！")});
    EXPECT_TRUE(w->box(F::Name)->text().isEmpty());
    EXPECT_TRUE(w->box(F::Name)->hasFocus());
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 1);

    rec->clear();
    QTest::keyClick(w.get(), Qt::Key_Delete, Qt::ControlModifier); // 删除
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 0);
    w->deleteClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("无记录可删除！")});

    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("没有要保存的入库记录\n\n")});
    EXPECT_EQ(nextNumber(db(), kStockIn), 105);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 0);

    receive(*w, QStringLiteral("CSKL"), {}, QStringLiteral("18"), QStringLiteral("30"), QStringLiteral("12"),
            QStringLiteral("1"));
    w->addClicked();
    QTest::keyClick(w.get(), Qt::Key_F4); // 取消
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 0);
    EXPECT_TRUE(w->action(QStringLiteral("开始"))->isEnabled());
    w->startClicked();
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("105"));
    EXPECT_EQ(nextNumber(db(), kStockIn), 105);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试颗粒乙")), 0);
}

// A database error during 保存 leaves receipt rows, number and stock as
// they were and says so; the rows stay in the window to be saved again.
TEST_P(StockIns, FailedSaveWritesNothing)
{
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    receive(*w, QStringLiteral("CSKL"), {}, QStringLiteral("18"), QStringLiteral("30"), QStringLiteral("12"),
            QStringLiteral("2"));
    w->addClicked();
    // The second batch cannot be created.
    if (server()) {
        db().exec(QStringLiteral("CREATE FUNCTION refuse_batch() RETURNS trigger AS $$ BEGIN "
                                 "IF NEW.YPMC = '测试颗粒乙' THEN RAISE EXCEPTION '库存写入被拒绝'; END IF; "
                                 "RETURN NEW; END $$ LANGUAGE plpgsql"));
        db().exec(QStringLiteral("CREATE TRIGGER refuse_batch BEFORE INSERT ON MZ_YF FOR EACH ROW "
                                 "EXECUTE FUNCTION refuse_batch()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_batch BEFORE INSERT ON MZ_YF WHEN NEW.YPMC = '测试颗粒乙' "
                                 "BEGIN SELECT RAISE(ABORT, '库存写入被拒绝'); END"));
    }
    rec->clear();
    w->saveClicked();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("库存写入被拒绝"))) << rec->last().toStdString();
    EXPECT_TRUE(rec->last().contains(QStringLiteral("没有改变")));
    EXPECT_EQ(nextNumber(db(), kStockIn), 105);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 0);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '入库'")).toInt(), 0);
    EXPECT_TRUE(out->entries.isEmpty());
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 2);
    EXPECT_EQ(w->box(F::Number)->text(), QStringLiteral("105"));
    EXPECT_EQ(w->pendingGrid()->model()->index(0, 0).data().toString(), QStringLiteral("105"));
    EXPECT_TRUE(w->action(QStringLiteral("保存"))->isEnabled());

    // The obstacle gone, the same rows save under the same number.
    db().exec(QStringLiteral("DROP TRIGGER refuse_batch") + (server() ? QStringLiteral(" ON MZ_YF") : QString()));
    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(receiptRows(QStringLiteral("105")), 2);
    EXPECT_EQ(nextNumber(db(), kStockIn), 106);
}

// A running number that is no whole number stops 保存 before anything is
// written, with a message naming the counter and its value; the receipt
// stays open, and saves once the number is put right (spaces around it do
// no harm). NULL and an empty text are no number either.
TEST_P(StockIns, ARunningNumberThatIsNoWholeNumberStopsTheSave)
{
    keepNumbersAsText(db());
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    const struct {
        QVariant stored;
        const char* shown;
    } cases[] = {{QStringLiteral("abc"), "abc"}, {QStringLiteral("12.5"), "12.5"}, {QStringLiteral("106a"), "106a"},
                 {QStringLiteral(""), "（空）"},   {QStringLiteral("  "), "（空）"},  {QVariant(), "（空）"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        db().exec(QStringLiteral("UPDATE MZ_HMB SET 编号 = ? WHERE 项目 = ?"), {c.stored, kStockIn});
        const QVariant before = db().scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kStockIn});
        rec->clear();
        w->saveClicked();
        EXPECT_EQ(rec->texts(), QStringList{notANumber(kStockIn, QString::fromUtf8(c.shown))});
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kStockIn}), before);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 0);
        EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE LX = '入库'")).toInt(), 0);
        EXPECT_TRUE(out->entries.isEmpty());
        EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 1);
        EXPECT_TRUE(w->action(QStringLiteral("保存"))->isEnabled());
    }
    db().exec(QStringLiteral("UPDATE MZ_HMB SET 编号 = ' 106 ' WHERE 项目 = ?"), {kStockIn});
    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(receiptRows(QStringLiteral("106")), 1);
    EXPECT_EQ(nextNumber(db(), kStockIn), 107);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 30);
}

// The server connection dies in the middle of 保存: nothing of the receipt
// is left, the window says so, and the next 保存 goes through on a new
// session.
TEST_P(StockIns, LostConnectionDuringSaveWritesNothing)
{
    if (!server())
        GTEST_SKIP() << "a server session only";
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    // The session ends itself when the new batch is written.
    db().exec(QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger AS $$ BEGIN "
                             "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$ LANGUAGE plpgsql"));
    db().exec(QStringLiteral("CREATE TRIGGER end_session BEFORE INSERT ON MZ_YF FOR EACH ROW EXECUTE FUNCTION end_session()"));
    rec->clear();
    w->saveClicked();
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("没有改变"))) << rec->last().toStdString();
    auto other = database().connect();
    other->exec(QStringLiteral("DROP TRIGGER end_session ON MZ_YF"));
    EXPECT_EQ(nextNumber(*other, kStockIn), 105);
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPRK")).toInt(), 0);
    EXPECT_EQ(onHandOf(*other, QStringLiteral("测试胶囊甲")), 0);
    EXPECT_TRUE(out->entries.isEmpty());
    EXPECT_EQ(w->pendingGrid()->model()->rowCount(), 1);

    rec->clear();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库记录保存成功\n\n")});
    EXPECT_EQ(receiptRows(QStringLiteral("105")), 1);
    EXPECT_EQ(onHandOf(*other, QStringLiteral("测试胶囊甲")), 30);
}

// A receipt whose template cannot be fetched is saved all the same.
TEST_P(StockIns, PrintFailureKeepsTheSave)
{
    db().exec(QStringLiteral("UPDATE MZ_SysFrxPath SET Frx = 'kaputt' WHERE FrxName = ?"), {QStringLiteral("药品入库单")});
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    w->saveClicked();
    EXPECT_EQ(rec->texts(), QStringList({QStringLiteral("\n报表文件下载失败!    \n\n错误代码：Download:010    \n"),
                                         QStringLiteral("入库记录保存成功\n\n")}));
    EXPECT_EQ(receiptRows(QStringLiteral("105")), 1);
    EXPECT_EQ(onHandOf(db(), QStringLiteral("测试胶囊甲")), 30);
}

// The query page lists the last week's receipts, highest number first (as
// numbers, 100 above 99), and reprints the current one.
TEST_P(StockIns, QueryPageAndReprint)
{
    setNextNumber(db(), kStockIn, 99);
    auto w = open();
    for (const char* lookup : {"CSJN", "CSKL"}) {
        w->startClicked();
        receive(*w, QString::fromLatin1(lookup), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
                QStringLiteral("10"), QStringLiteral("1"));
        w->addClicked();
        w->saveClicked();
    }
    rec->clear();
    out->entries.clear();
    w->pages()->setCurrentIndex(1);
    stockform::QueryPage* page = w->queryPage();
    QTableView* grid = page->grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("100"));
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("99"));
    EXPECT_EQ(grid->model()->index(0, 16).data().toString(), QStringLiteral("吴立群"));
    EXPECT_EQ(grid->model()->index(0, 7).data().toString(), kLot);
    EXPECT_EQ(grid->model()->index(0, 8).data().toString(), lotExpiry());

    // A range that holds nothing, then the reprint with no row.
    page->fromBox()->setText(QStringLiteral("2000-01-01 00:00:00"));
    page->toBox()->setText(QStringLiteral("2000-01-02 00:00:00"));
    page->queryButton()->click();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    page->reprintAction()->trigger();
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("\n没有需要打印的入库单！\n")});

    page->fromBox()->setText(stampText(QDateTime::currentDateTime().addDays(-1)));
    page->toBox()->setText(stampText(QDateTime::currentDateTime().addDays(1)));
    page->queryButton()->click();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    rec->clear();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("入库单重打成功\n\n")});
    ASSERT_EQ(out->entries.size(), 1);
    const QString text = out->entries[0].report.texts(0).join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("入库单号：99")));
    EXPECT_TRUE(text.contains(QStringLiteral("测试胶囊甲")));
    EXPECT_FALSE(text.contains(QStringLiteral("测试颗粒乙")));
}

// Esc asks before dropping rows not saved; a saved or empty receipt closes.
TEST_P(StockIns, EscAsksBeforeDroppingRows)
{
    auto w = open();
    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    rec->clear();
    rec->answers = {false};
    QTest::keyClick(w->box(F::Name), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(w->isVisible());
    w->saveClicked();
    rec->clear();
    QTest::keyClick(w->box(F::Name), Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty());
    EXPECT_FALSE(w->isVisible());
}

// Right-click "库存流水" on the stock tab: the batch's movements with their
// balance, agreeing with its quantity.
TEST_P(StockIns, StockTabShowsABatchsLedger)
{
    auto w = open();
    for (const char* quantity : {"3", "2"}) {
        w->startClicked();
        receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
                QStringLiteral("10"), QString::fromLatin1(quantity));
        w->addClicked();
        w->saveClicked();
    }
    w->lists()->setCurrentIndex(1);
    QTableView* stockGrid = w->stockGrid();
    int row = -1;
    for (int r = 0; r < stockGrid->model()->rowCount(); ++r)
        if (stockGrid->model()->index(r, 0).data().toString() == QStringLiteral("测试胶囊甲"))
            row = r;
    ASSERT_GE(row, 0);
    stockGrid->setCurrentIndex(stockGrid->model()->index(row, 0));
    QAction* ledger = nullptr;
    for (QAction* a : stockGrid->actions())
        if (a->text() == QStringLiteral("库存流水"))
            ledger = a;
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(stockGrid->contextMenuPolicy(), Qt::ActionsContextMenu);

    QStringList kinds, balances, documents;
    QString summary;
    whenShown<TForm_KCLS>([&](TForm_KCLS* k) {
        QAbstractItemModel* m = k->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            kinds << m->index(r, 1).data().toString();
            balances << m->index(r, 3).data().toString();
            documents << m->index(r, 6).data().toString();
        }
        summary = k->summary()->text();
        k->reject();
    });
    ledger->trigger();
    EXPECT_EQ(kinds, QStringList({"入库", "入库"}));
    EXPECT_EQ(balances, QStringList({"30", "50"}));
    EXPECT_EQ(documents, QStringList({"105", "106"}));
    EXPECT_TRUE(summary.contains(QStringLiteral("现库存拆分后数量：50"))) << summary.toStdString();
    // The batch is told from others of the same drug by its lot and its prices.
    EXPECT_TRUE(summary.contains(QStringLiteral("批号：%1　　有效期：%2").arg(kLot, lotExpiry()))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("购入单价：12.00"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("拆分率：10"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("不符")));
}

// 库存流水 opens at its newest movements and reads earlier pages as it
// scrolls up, each row with its balance worked out by the database from the
// page's start: the pages equal a whole read (rows, order, balances) with
// movements written between them, and the count and sum are the whole
// batch's.
TEST_P(StockIns, ABatchsLedgerIsReadAPageAtATimeWithItsBalance)
{
    const int batch = 424242;
    const double quantities[] = {10, -2.5, 3, -0.5, 4, 1, -1, 7.25, -3};
    int next = 0;
    auto move = [&](int n) {
        for (const int end = next + n; next < end; ++next) {
            const double sl = quantities[next];
            db().exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, GG, LX, SL, DJH, CreateDate) "
                                     "VALUES (?, '流水药', '10mg', ?, ?, ?, '2024-03-01 10:00:00')"),
                      {batch, sl > 0 ? QStringLiteral("入库") : QStringLiteral("收费"), sl, QString::number(next)});
            // Another batch's movement in between.
            db().exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, LX, SL) VALUES (?, '别的药', '入库', 1)"), {batch + 1});
        }
    };
    const auto whole = [&] {
        QSqlQuery q = db().exec(
            QStringLiteral("SELECT XH, LX, SL, SUM(SL) OVER (ORDER BY XH) FROM MZ_KCLS WHERE YFRID = ? ORDER BY XH"),
            {batch});
        QStringList out;
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               QString::number(q.value(3).toDouble())}
                       .join(QLatin1Char('|'));
        return out;
    };
    const auto paged = [](RowsModel& rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << QStringList{rows.value(r, QStringLiteral("XH")).toString(),
                               rows.value(r, QStringLiteral("LX")).toString(),
                               rows.value(r, QStringLiteral("SL")).toString(),
                               QString::number(rows.value(r, QStringLiteral("JC")).toDouble())}
                       .join(QLatin1Char('|'));
        return out;
    };
    move(5);
    BatchLedger ledger(pharmacist, 2);
    ledger.load(batch);
    RowsModel& rows = ledger.rows();
    EXPECT_EQ(ledger.movementCount(), 5);
    EXPECT_EQ(ledger.ledgerTotal(), 14.0);
    EXPECT_EQ(ledger.name(), QStringLiteral("流水药"));
    // The last two, the balance carried from the three before.
    EXPECT_EQ(paged(rows), whole().mid(3));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.index(1, 3).data().toString(), QStringLiteral("14")); // 结存
    ASSERT_TRUE(rows.canFetchEarlier());

    ledger.readEarlier();
    EXPECT_EQ(paged(rows), whole().mid(1));
    move(4); // charged and received meanwhile
    ledger.readEarlier();
    EXPECT_FALSE(rows.canFetchEarlier());
    while (rows.canFetchMore({}))
        rows.fetchMore({});
    EXPECT_EQ(paged(rows), whole());
    ASSERT_EQ(rows.rowCount(), 9);
    EXPECT_EQ(rows.index(8, 3).data().toString(), QStringLiteral("18.25"));

    // As many rows as a page, and fewer: nothing is left before them.
    for (const int pageRows : {9, 20}) {
        BatchLedger again(pharmacist, pageRows);
        again.load(batch);
        EXPECT_EQ(paged(again.rows()), whole()) << pageRows;
        EXPECT_FALSE(again.rows().canFetchEarlier()) << pageRows;
    }
    // A search reads the rows on either side of those read.
    BatchLedger searched(pharmacist, 3);
    searched.load(batch);
    ContainsFilter filter({1});
    filter.setSourceModel(&searched.rows());
    filter.setText(QStringLiteral("收费"));
    EXPECT_EQ(filter.rowCount(), 4);
    EXPECT_EQ(paged(searched.rows()), whole());
}

// The window opens with the newest movement current and its balance; Up at
// the top reads the page before, Ctrl+Home reaches the first movement.
TEST_P(StockIns, BatchLedgerWindowOpensAtTheNewestMovement)
{
    const int batch = 434343;
    double balance = 0;
    for (int i = 1; i <= 250; ++i) {
        const double sl = i % 3 == 0 ? -1 : 2;
        balance += sl;
        db().exec(QStringLiteral("INSERT INTO MZ_KCLS (YFRID, YPMC, LX, SL, DJH) VALUES (?, '流水药', '入库', ?, ?)"),
                  {batch, sl, QString::number(i)});
    }
    TForm_KCLS k(pharmacist, batch);
    k.resize(1024, 768);
    k.show();
    QTableView* grid = k.grid();
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->rowCount(), BatchLedger::kPageRows);
    EXPECT_EQ(grid->currentIndex().row(), m->rowCount() - 1);
    EXPECT_EQ(m->index(grid->currentIndex().row(), 6).data().toString(), QStringLiteral("250"));
    EXPECT_EQ(m->index(grid->currentIndex().row(), 3).data().toString(), plainNumber(balance));

    // Up to the top row reads the page before, the same movement current.
    grid->setCurrentIndex(m->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Up);
    ASSERT_EQ(m->rowCount(), 2 * BatchLedger::kPageRows);
    EXPECT_EQ(m->index(grid->currentIndex().row(), 6).data().toString(), QStringLiteral("151"));
    EXPECT_EQ(grid->currentIndex().row(), BatchLedger::kPageRows);

    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(m->rowCount(), 250);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(m->index(0, 6).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("2"));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m->index(grid->currentIndex().row(), 6).data().toString(), QStringLiteral("250"));
}

// Reopening the query page lists what was saved while it was closed, over
// the last week again.
TEST_P(StockIns, QueryPageListsReceiptsSavedSinceItWasOpen)
{
    auto w = open();
    stockform::QueryPage* page = w->queryPage();
    w->pages()->setCurrentIndex(1);
    EXPECT_EQ(page->grid()->model()->rowCount(), 0);
    page->fromBox()->setText(QStringLiteral("2000-01-01 00:00:00"));
    w->pages()->setCurrentIndex(0);

    w->startClicked();
    receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
            QStringLiteral("10"), QStringLiteral("3"));
    w->addClicked();
    w->saveClicked();
    w->pages()->setCurrentIndex(1);
    ASSERT_EQ(page->grid()->model()->rowCount(), 1);
    EXPECT_EQ(page->grid()->model()->index(0, 0).data().toString(), QStringLiteral("105"));
    EXPECT_EQ(page->fromBox()->text().left(10), QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyy-MM-dd")));
}

// By keyboard alone: with no receipt open the focus waits in the dictionary
// (again after saving), and Tab leaves every list for the next control.
TEST_P(StockIns, FocusAndTabThroughTheLists)
{
    auto w = open();
    expectKeyboardWalk(*w, w->dictionaryGrid(), [&] {
        receive(*w, QStringLiteral("CSJN"), QStringLiteral("国药控股"), QStringLiteral("12"), QStringLiteral("25"),
                QStringLiteral("10"), QStringLiteral("3"));
    });
}

// A dictionary and a stock of many drugs: the window shows the first rows at
// once and reads the rest while it waits. Another workstation then renames a
// drug, adds one and receives a batch; a window opened after that reads
// those rows alone and lists what a whole read lists, and its filter finds
// them.
TEST_P(StockIns, AWindowOpenedAfterChangesElsewhereListsWhatAWholeReadLists)
{
    addManyDrugs(db(), QStringLiteral("MZ_YD"), 300);
    addManyDrugs(db(), QStringLiteral("MZ_YF"), 300);
    {
        TForm_YPRK w(pharmacist);
        EXPECT_EQ(w.dictionaryGrid()->model()->rowCount(), 100);
        EXPECT_EQ(w.stockGrid()->model()->rowCount(), 100);
        w.show();
        QTRY_VERIFY(!w.rules().dictionary().rows().canFetchMore({}) && !w.rules().stock().rows().canFetchMore({}));
        EXPECT_EQ(rowTexts(w.rules().dictionary().rows().allRows()), wholeRead(db(), QStringLiteral("MZ_YD"), QStringLiteral("BH")));
        EXPECT_EQ(rowTexts(w.rules().stock().rows().allRows()), wholeRead(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID")));
    }

    const auto other = database().connect();
    other->exec(QStringLiteral("UPDATE MZ_YD SET YPMC = '翻页改名' WHERE DM = 'AA-150'"));
    addToDictionary(*other, {QStringLiteral("AA-150b"), QStringLiteral("FYXZ"), QStringLiteral("翻页新增"),
                             QStringLiteral("5g*12"), 18, 30, 12, 2.5});
    addBatch(*other, {{"DM", "AA-007"}, {"PYM", "AA-007"}, {"YPMC", "翻页药7"}, {"GG", "10mg*12"}, {"GRDW", "盒"},
                      {"LSDW", "片"}, {"GRDJ", 13}, {"GRDJCFH", 1.08}, {"LSDJ", 24}, {"CFL", 12}, {"CFHDJ", 2},
                      {"YPFL", "西药"}},
             36);

    auto w = open();
    EXPECT_EQ(w->rules().dictionary().rowsRead(), 2);
    EXPECT_EQ(w->rules().stock().rowsRead(), 1);
    EXPECT_EQ(rowTexts(w->rules().dictionary().rows().allRows()), wholeRead(db(), QStringLiteral("MZ_YD"), QStringLiteral("BH")));
    EXPECT_EQ(rowTexts(w->rules().stock().rows().allRows()), wholeRead(db(), QStringLiteral("MZ_YF"), QStringLiteral("RID")));
    QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier); // 开始
    type(w->box(F::Name), QStringLiteral("aa-15"));
    EXPECT_EQ(w->dictionaryGrid()->model()->rowCount(), 11) << "AA-150 to AA-159 and AA-150b";
    type(w->box(F::Name), QStringLiteral("0b"));
    ASSERT_EQ(w->dictionaryGrid()->model()->rowCount(), 1);
    EXPECT_EQ(w->dictionaryGrid()->model()->index(0, 3).data().toString(), QStringLiteral("翻页新增"));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
}

// Typed before the window has read the rest of its lists: the name filters
// the rows read so far at once (the first screens), and the rest as it
// arrives while the window waits, until both lists show what a whole read's
// filter shows. Enter on a name matched only by rows not read yet reads
// them first and chooses the drug.
TEST_P(StockIns, ANameTypedBeforeTheRestFiltersWhatWasReadThenTheRest)
{
    addManyDrugs(db(), QStringLiteral("MZ_YD"), 300);
    addManyDrugs(db(), QStringLiteral("MZ_YF"), 300);
    // The names a list's filter shows once every row is read.
    const auto wholeFiltered = [&](const QString& table, const QString& key, const QString& text) {
        DrugPickList whole(QList<ColumnSpec>{{"YPMC", "药品名称"}});
        whole.load(db(), table, key);
        whole.setFilter(text);
        QStringList names;
        for (int r = 0; r < whole.count(); ++r)
            names << whole.value(r, QStringLiteral("YPMC")).toString().trimmed();
        return names;
    };
    const auto shown = [](DrugPickList& list) {
        QStringList names;
        for (int r = 0; r < list.count(); ++r)
            names << list.value(r, QStringLiteral("YPMC")).toString().trimmed();
        return names;
    };
    // "翻页药2" and "翻页药20" to "翻页药29" among the first screens, the
    // hundred from "翻页药200" in the rest.
    const QString text = QStringLiteral("翻页药2");
    const QStringList dictionary = wholeFiltered(QStringLiteral("MZ_YD"), QStringLiteral("BH"), text);
    const QStringList stock = wholeFiltered(QStringLiteral("MZ_YF"), QStringLiteral("RID"), text);
    ASSERT_EQ(dictionary.size(), 111);
    ASSERT_EQ(stock.size(), 111);
    keptdrugrows::forgetAll();

    TForm_YPRK w(pharmacist);
    w.show();
    w.startClicked();
    DrugPickList& words = w.rules().dictionary();
    ASSERT_EQ(words.rows().rowCount(), 100);
    type(w.box(F::Name), text);
    EXPECT_EQ(words.rows().rowCount(), 100) << "the keystrokes waited for the rest";
    EXPECT_EQ(shown(words), dictionary.mid(0, 11));
    EXPECT_EQ(w.dictionaryGrid()->model()->rowCount(), 11);
    EXPECT_EQ(shown(w.rules().stock()), stock.mid(0, 11));
    QTRY_VERIFY(!words.rows().canFetchMore({}) && !w.rules().stock().rows().canFetchMore({}));
    EXPECT_EQ(shown(words), dictionary);
    EXPECT_EQ(w.dictionaryGrid()->model()->rowCount(), 111);
    EXPECT_EQ(shown(w.rules().stock()), stock);
    w.cancelClicked();
    w.close();

    keptdrugrows::forgetAll();
    TForm_YPRK again(pharmacist);
    again.show();
    again.startClicked();
    ASSERT_EQ(again.rules().dictionary().rows().rowCount(), 100);
    type(again.box(F::Name), QStringLiteral("翻页药299"));
    EXPECT_EQ(again.dictionaryGrid()->model()->rowCount(), 0);
    enter(again.box(F::Name));
    EXPECT_EQ(again.box(F::Name)->text(), QStringLiteral("翻页药299"));
    EXPECT_EQ(again.box(F::Spec)->text(), QStringLiteral("10mg*12"));
    EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
    again.cancelClicked();
}

ZORVEL_BOTH_BACKENDS(StockIns);

} // namespace


namespace {

// With drug stock managed, stock-in opens naming the drugs whose stock over
// all their batches, in retail units, is below 库存下限提醒.
class LowStockReminder : public StockWindowTest<TForm_YPRK> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        pharmacist.stockMode = QStringLiteral("1");
        stock::emptyStock(db());
        zorvel::Drug amoxicillin = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.5);
        amoxicillin.cfl = 24;
        zorvel::test::addStock(db(), amoxicillin, 72); // 3 boxes
        amoxicillin.cfhdj = 0.55;
        zorvel::test::addStock(db(), amoxicillin, 48); // and 2 more at another price
        zorvel::Drug ibuprofen = zorvel::test::makeDrug(QStringLiteral("布洛芬缓释胶囊"), 0.9);
        ibuprofen.cfl = 20;
        zorvel::test::addStock(db(), ibuprofen, 400); // 20 boxes
        zorvel::Drug licorice = zorvel::test::makeDrug(QStringLiteral("甘草"), 0.05, QStringLiteral("中草药"));
        licorice.cfl = 1000;
        licorice.lsdw = QStringLiteral("kg");
        zorvel::test::addStock(db(), licorice, 2500); // 2.5 kg
    }
    void setLevel(const char* level)
    {
        db().exec(QStringLiteral("UPDATE MZ_System SET Parameter = ? WHERE Type = ?"),
                  {QString::fromUtf8(level), QStringLiteral("库存下限提醒")});
    }
    // The drug lines of the reminder the window opened with, in any order.
    QStringList reminded()
    {
        rec->clear();
        auto w = open();
        if (rec->entries.isEmpty())
            return {};
        EXPECT_EQ(rec->entries.size(), 1);
        EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
        QStringList lines = rec->entries[0].text.split(QLatin1Char('\n'));
        lines.sort();
        return lines;
    }
};

TEST_P(LowStockReminder, NamesTheDrugsBelowTheSettingWhenStockIsManaged)
{
    // Ten boxes more of amoxicillin, expired: they count for nothing.
    zorvel::Drug amoxicillin = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.5);
    amoxicillin.cfl = 24;
    zorvel::test::addStock(db(), amoxicillin, 240, {QStringLiteral("OLD"), dayFromToday(-1)});
    EXPECT_EQ(reminded(), (QStringList{QStringLiteral("以下药品的药房库存低于库存下限（10）："),
                                       QStringLiteral("甘草 10mg*10：2.5kg"),
                                       QStringLiteral("阿莫西林胶囊 10mg*10：5片")}));
    setLevel("30");
    EXPECT_EQ(reminded().size(), 4) << "read again at the next opening";
    setLevel("2");
    EXPECT_TRUE(reminded().isEmpty());
    setLevel("0");
    EXPECT_TRUE(reminded().isEmpty());
    setLevel("10");
    pharmacist.stockMode = QStringLiteral("2");
    EXPECT_TRUE(reminded().isEmpty()) << "without stock management the stock says nothing";
}

} // namespace

ZORVEL_BOTH_BACKENDS(LowStockReminder);
