// The stock-take and price-change windows by keyboard alone, offscreen: the
// scope's fields lead by Enter to 开始, counts are typed into the grid with
// Enter moving down, the keys of the toolbar save and post, Esc with counts
// not saved asks; a drug is found by typing, its new price typed, the split
// price proposed and the reason given by Enter. Every command shows its key,
// every control has a name, no list keeps Tab. With ZORVEL_SHOT_DIR set, the
// windows are saved there as pictures.
#include "StockTestSupport.h"
#include "pharmacy/TForm_YPPD.h"
#include "pharmacy/TForm_YPTJ.h"
#include "support/VisitFlow.h"
#include "ui/GridFooter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// The window saved as a picture when ZORVEL_SHOT_DIR names a folder.
void shoot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZORVEL_SHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class StockTakeWindow : public StockWindowTest<TForm_YPPD> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        first = addStock(db(), makeDrug(QStringLiteral("盘点窗口甲片"), 1.5), 100);
        second = addStock(db(), makeDrug(QStringLiteral("盘点窗口乙片"), 0.8), 50);
        db().exec(QStringLiteral("UPDATE MZ_YF SET PH = 'A2301', YXQ = '2097-05-31 00:00:00' WHERE RID = ?"), {first});
    }

    // Starts a count of the drugs named "盘点窗口…" by keyboard.
    static void startByKeyboard(TForm_YPPD& w)
    {
        w.scopeBox()->setFocus();
        w.scopeBox()->setCurrentIndex(2); // 药品名称
        enter(w.scopeBox());
        ASSERT_EQ(QApplication::focusWidget(), w.nameBox()) << "the class is skipped for a name";
        type(w.nameBox(), QStringLiteral("盘点窗口"));
        enter(w.nameBox());
        ASSERT_EQ(QApplication::focusWidget(), w.zeroBox());
        enter(w.zeroBox());
    }

    // Types into the grid's current cell as a user does, then Enter: into
    // the cell's editor when Enter has opened it already, else into the
    // grid, whose first key opens it.
    static void typeCount(TForm_YPPD& w, const QString& text)
    {
        QWidget* grid = w.grid();
        QString rest = text;
        if (QApplication::focusWidget() == grid) {
            QTest::keyClicks(grid, text.left(1));
            rest = text.mid(1);
        }
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid) << "typing opens the cell";
        QTest::keyClicks(editor, rest);
        enter(editor);
        QApplication::processEvents();
    }

    QVariant first, second;
};

TEST_P(StockTakeWindow, CountedAndPostedByKeyboard)
{
    auto w = open();
    EXPECT_TRUE(keyFaults(w.get()).isEmpty()) << keyFaults(w.get()).join('\n').toStdString();
    EXPECT_TRUE(unnamed(w.get()).isEmpty()) << unnamed(w.get()).join('\n').toStdString();
    for (const char* caption : {"保存", "过账", "作废", "导入", "导出", "打印"})
        EXPECT_FALSE(w->action(QString::fromUtf8(caption))->isEnabled()) << caption;

    startByKeyboard(*w);
    ASSERT_TRUE(w->rules().isLoaded()) << rec->texts().join('|').toStdString();
    ASSERT_EQ(w->rules().lineCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w->grid());
    EXPECT_EQ(w->grid()->currentIndex(), w->rules().lines().index(0, StockTake::kCountColumn));
    // The lines in name order: which is first depends on how the back end
    // sorts the names.
    const bool firstOnTop = w->rules().lines().buffer().value(0, QStringLiteral("YFRID")).toLongLong() == first.toLongLong();
    typeCount(*w, firstOnTop ? QStringLiteral("104") : QStringLiteral("48.5"));
    EXPECT_EQ(w->grid()->currentIndex(), w->rules().lines().index(1, StockTake::kCountColumn)) << "Enter moves down";
    typeCount(*w, firstOnTop ? QStringLiteral("48.5") : QStringLiteral("104"));
    EXPECT_EQ(w->rules().countedCount(), 2);
    EXPECT_TRUE(w->summary()->text().contains(QStringLiteral("已盘点 2 个"))) << w->summary()->text().toStdString();
    shoot(*w, QStringLiteral("TForm_YPPD"));

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier); // 保存
    ASSERT_FALSE(rec->entries.isEmpty());
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("盘点单 1 已保存"))) << rec->last().toStdString();
    EXPECT_FALSE(w->rules().unsaved());

    rec->answers = {true};
    QTest::keyClick(w.get(), Qt::Key_F8); // 过账, confirmed
    EXPECT_EQ(rec->entries.at(rec->entries.size() - 2).kind, RecordingMessages::Kind::Confirm);
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("盘点单 1 已过账：盘盈 1 个批次，盘亏 1 个批次"))) << rec->last().toStdString();
    EXPECT_EQ(stockOf(db(), first), 104);
    EXPECT_EQ(stockOf(db(), second), 48.5);
    EXPECT_EQ(w->pages()->currentIndex(), 1) << "the variance shown";
    ASSERT_EQ(out->entries.size(), 1) << "and printed";
    EXPECT_EQ(w->rules().variance().rowCount(), 2);
    EXPECT_FALSE(w->action(QStringLiteral("过账"))->isEnabled());
    QApplication::processEvents();
    shoot(*w, QStringLiteral("TForm_YPPD-variance"));

    // The query page lists it; Enter there opens it again.
    w->pages()->setCurrentIndex(2);
    ASSERT_EQ(w->queryGrid()->model()->rowCount(), 1);
    const QStringList traps = tabTraps(w.get());
    EXPECT_TRUE(traps.isEmpty()) << traps.join(',').toStdString();
    shoot(*w, QStringLiteral("TForm_YPPD-query"));
    w->rules().close();
    QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier); // 打印 there: the variance again
    ASSERT_EQ(out->entries.size(), 2) << rec->texts().join('|').toStdString();
    EXPECT_EQ(out->entries.last().report.name, QStringLiteral("药品盘点损益表"));
    w->pages()->setCurrentIndex(2);
    w->queryGrid()->setFocus();
    w->queryGrid()->setCurrentIndex(w->queryGrid()->model()->index(0, 0));
    enter(w->queryGrid());
    EXPECT_EQ(w->rules().number(), QStringLiteral("1"));
    EXPECT_EQ(w->pages()->currentIndex(), 1) << "a posted count opens on its variance";
}

// Esc with counts not saved asks; "no" keeps the window and the counts,
// "yes" closes it with nothing written. A count saved closes without a
// question.
TEST_P(StockTakeWindow, EscWithUnsavedCountsAsks)
{
    auto w = open();
    startByKeyboard(*w);
    typeCount(*w, QStringLiteral("7"));
    rec->clear();
    rec->answers = {false};
    QTest::keyClick(w.get(), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries.first().kind, RecordingMessages::Kind::Confirm);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->rules().countedCount(), 1);
    rec->answers = {true};
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPPDMX WHERE SPSL IS NOT NULL")).toInt(), 0);

    auto again = open();
    ASSERT_EQ(again->openBox()->count(), 1) << "the draft is offered";
    rec->clear();
    QTest::keyClick(again.get(), Qt::Key_O, Qt::ControlModifier); // 打开
    ASSERT_TRUE(again->rules().isLoaded());
    QTest::keyClick(again.get(), Qt::Key_Escape);
    EXPECT_TRUE(rec->entries.isEmpty()) << "nothing typed: no question";
    EXPECT_FALSE(again->isVisible());
}

// A bad count typed into the grid is refused at 保存 naming its line, and the
// grid's cursor goes to it.
TEST_P(StockTakeWindow, BadCountPutsTheCursorOnIt)
{
    auto w = open();
    startByKeyboard(*w);
    enter(w->grid());
    typeCount(*w, QStringLiteral("1.234"));
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    const QString secondName = w->rules().lines().buffer().value(1, QStringLiteral("YPMC")).toString();
    EXPECT_TRUE(rec->last().startsWith(QStringLiteral("第 2 行（%1 10mg*10").arg(secondName))) << rec->last().toStdString();
    EXPECT_TRUE(rec->last().contains(QStringLiteral("的实盘数量“1.234”最多两位小数。"))) << rec->last().toStdString();
    EXPECT_EQ(w->grid()->currentIndex(), w->rules().lines().index(1, StockTake::kCountColumn));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YPPDMX WHERE SPSL IS NOT NULL")).toInt(), 0);
}

class PriceChangeWindow : public StockWindowTest<TForm_YPTJ> {
protected:
    void SetUp() override
    {
        StockWindowTest::SetUp();
        addToDictionary(db(), {QStringLiteral("TJC"), QStringLiteral("TJCK"), QStringLiteral("调价窗口颗粒"),
                               QStringLiteral("10g*9袋"), 18, 27, 9, 3});
        QVariantMap batch{{"DM", "TJC"},  {"YPMC", "调价窗口颗粒"}, {"GG", "10g*9袋"}, {"JLDW", "mg"}, {"GRDW", "盒"},
                          {"LSDW", "粒"}, {"GRDJ", 18},            {"GRDJCFH", 2},     {"LSDJ", 27},   {"CFL", 9},
                          {"CFHDJ", 3},   {"YPFL", "西药"}};
        rid = addBatch(db(), batch, 90);
    }
    QVariant rid;
};

TEST_P(PriceChangeWindow, ChangedByKeyboard)
{
    using F = PriceChange::Field;
    auto w = open();
    EXPECT_TRUE(keyFaults(w.get()).isEmpty()) << keyFaults(w.get()).join('\n').toStdString();
    EXPECT_TRUE(unnamed(w.get()).isEmpty()) << unnamed(w.get()).join('\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), w->nameBox());
    EXPECT_FALSE(w->action(QStringLiteral("保存"))->isEnabled());
    type(w->nameBox(), QStringLiteral("调价窗口"));
    enter(w->nameBox());
    ASSERT_TRUE(w->rules().hasChoice()) << rec->texts().join('|').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), w->box(F::Price));
    EXPECT_TRUE(w->chosenLabel()->text().contains(QStringLiteral("库存拆分后数量：90（1 个批次）")));
    QTest::keyClicks(w->box(F::Price), QStringLiteral("31.5"));
    enter(w->box(F::Price));
    EXPECT_EQ(w->box(F::SplitPrice)->text(), QStringLiteral("3.50"));
    EXPECT_EQ(QApplication::focusWidget(), w->box(F::SplitPrice));
    enter(w->box(F::SplitPrice));
    EXPECT_EQ(QApplication::focusWidget(), w->box(F::Reason));
    shoot(*w, QStringLiteral("TForm_YPTJ"));
    type(w->box(F::Reason), QStringLiteral("物价局调整"));
    enter(w->box(F::Reason)); // 保存
    EXPECT_EQ(rec->last(), PriceChange::savedMessage(QStringLiteral("1"), 1));
    ASSERT_EQ(out->entries.size(), 1) << "the 调价单 printed";
    QSqlQuery q = db().exec(QStringLiteral("SELECT LSDJ, CFHDJ FROM MZ_YF WHERE RID = ?"), {rid});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDouble(), 31.5);
    EXPECT_EQ(q.value(1).toDouble(), 3.5);

    w->pages()->setCurrentIndex(1);
    ASSERT_EQ(w->historyGrid()->model()->rowCount(), 1);
    EXPECT_EQ(w->historyFooter()->text(9), QStringLiteral("45.00")); // 90 × 0.50
    EXPECT_EQ(w->historyReason()->text(), QStringLiteral("调价原因：物价局调整"));
    const QStringList traps = tabTraps(w.get());
    EXPECT_TRUE(traps.isEmpty()) << traps.join(',').toStdString();
    w->historyGrid()->setFocus();
    enter(w->historyGrid()); // printed again
    EXPECT_EQ(out->entries.size(), 2);
    shoot(*w, QStringLiteral("TForm_YPTJ-query"));

    // A new price typed and not saved: Esc asks.
    w->pages()->setCurrentIndex(0);
    rec->clear();
    rec->answers = {false};
    QTest::keyClicks(w->box(F::Price), QStringLiteral("33"));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries.first().kind, RecordingMessages::Kind::Confirm);
    EXPECT_TRUE(w->isVisible());
}

ZORVEL_BOTH_BACKENDS(StockTakeWindow);
ZORVEL_BOTH_BACKENDS(PriceChangeWindow);

} // namespace
