#pragma once
// What the stock-in and supplier-return tests share: a pharmacist, drugs in
// the dictionary, the running numbers and the stock as the database holds
// them, the window opened with messages and prints recorded, typing into its
// fields and walking it by keyboard.

#include "db/Connection.h"
#include "db/Transaction.h"
#include "reports/ReportOutput.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/WindowChecks.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QString>
#include <QTabWidget>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

namespace zorvel::test {

inline LoginContext pharmacistOn(Connection& c)
{
    return LoginContext::forOperator(c, QStringLiteral("药房"), QStringLiteral("吴立群"));
}

struct DictionaryDrug {
    QString dm, pym, name, spec;
    double grdj = 0, lsdj = 0, cfl = 1, cfhdj = 0;
    QString kind = QStringLiteral("西药");
};

inline void addToDictionary(Connection& c, const DictionaryDrug& d)
{
    c.exec(QStringLiteral("INSERT INTO MZ_YD (DM, PYM, ZDYM, YPMC, YPBM, GG, JLDW, GRDW, RKDW, LSDW, GRDJ, GRDJCFH, LSDJ, "
                          "CFL, CFHDJ, YPFL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {d.dm, d.pym, d.dm, d.name, d.name + QStringLiteral("别名"), d.spec, QStringLiteral("mg"), QStringLiteral("盒"),
            QStringLiteral("盒"), QStringLiteral("粒"), d.grdj, d.grdj / d.cfl, d.lsdj, d.cfl, d.cfhdj, d.kind});
}

// A batch put into stock by hand (a correction in the ledger); its RID.
inline QVariant addBatch(Connection& c, const QVariantMap& columns, double quantity)
{
    Transaction t(c);
    const QVariant rid = stock::addBatch(c, columns, quantity, {stock::Kind::Correction, {}, {}, {}, QStringLiteral("测试"), {}});
    t.commit();
    return rid;
}

// A day from today on, as an expiry date is typed ("yyyy-MM-dd"); before
// today for a negative number of days.
inline QString dayFromToday(int days)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// The lot most receipts of the tests bring: a number and an expiry two years on.
inline const QString kLot = QStringLiteral("B2601");
inline QString lotExpiry()
{
    return dayFromToday(730);
}

inline void setNextNumber(Connection& c, const QString& kind, int next)
{
    c.exec(QStringLiteral("UPDATE MZ_HMB SET 编号 = ? WHERE 项目 = ?"), {next, kind});
}

inline int nextNumber(Connection& c, const QString& kind)
{
    return c.scalar(QStringLiteral("SELECT 编号 FROM MZ_HMB WHERE 项目 = ?"), {kind}).toInt();
}

// The running numbers kept as text on the server too, as a supplied database
// may keep them, so that any text can be stored there.
inline void keepNumbersAsText(Connection& c)
{
    if (c.isServer())
        c.exec(QStringLiteral("ALTER TABLE MZ_HMB ALTER COLUMN 编号 TYPE citext USING 编号::text"));
}

// The refusal of a save whose running number is no whole number.
inline QString notANumber(const QString& kind, const QString& shown)
{
    return QStringLiteral("【%1】的单号计数（号码表 MZ_HMB 的编号）是“%2”，不是整数，本单没有保存。\n"
                          "请管理员把它改为下一张单据的号码后再保存。")
        .arg(kind, shown);
}

// Batches of a drug: how many, and their quantities summed.
inline int batchesOf(Connection& c, const QString& name)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_YF WHERE YPMC = ?"), {name}).toInt();
}

inline double onHandOf(Connection& c, const QString& name)
{
    return c.scalar(QStringLiteral("SELECT COALESCE(SUM(CFHSL), 0) FROM MZ_YF WHERE YPMC = ?"), {name}).toDouble();
}

// Rows as text, a line each, every selected column, in order.
inline std::string rowTexts(const QList<QVariantList>& rows)
{
    return rowLines(rows).join(QLatin1Char('\n')).toStdString();
}

// A drug table read whole at once, as the pick lists order it.
inline std::string wholeRead(Connection& c, const QString& table, const QString& key)
{
    RowsModel whole(QList<ColumnSpec>{});
    whole.load(c, QStringLiteral("SELECT * FROM %1 ORDER BY DM, %2").arg(table, key));
    return rowTexts(whole.allRows());
}

// Many drugs of codes "AA-000" on, named "翻页药…", in a drug table.
inline void addManyDrugs(Connection& c, const QString& table, int count)
{
    std::vector<QVariantList> rows;
    for (int i = 0; i < count; ++i) {
        const QString code = QStringLiteral("AA-%1").arg(i, 3, 10, QLatin1Char('0'));
        rows.push_back({code, code, code, QStringLiteral("翻页药%1").arg(i), QStringLiteral("10mg*12"),
                        QStringLiteral("盒"), QStringLiteral("片"), 12, 24, 12, 2, QStringLiteral("西药")});
    }
    c.insertRows(table, {"DM", "PYM", "ZDYM", "YPMC", "GG", "GRDW", "LSDW", "GRDJ", "LSDJ", "CFL", "CFHDJ", "YPFL"},
                 rows);
}

// Replaces what the box holds, as a user does: select all, then type (or
// erase).
inline void typeInto(QLineEdit* box, const QString& text)
{
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        type(box, text);
}

// A stock window's tests: the pharmacist, the messages and the prints
// recorded, and the window opened and active.
template <class Window>
class StockWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        pharmacist = pharmacistOn(db());
    }

    std::unique_ptr<Window> open()
    {
        auto w = std::make_unique<Window>(pharmacist);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    LoginContext pharmacist;
    MessageRecorder rec;
    reports::ReportRecorder out;
};

// By keyboard alone: with no document open the focus waits in pickList, in
// the name field once started (fill then enters one drug), in pickList again
// after saving; Tab leaves every list on both tabs and on the query page.
template <class Window>
void expectKeyboardWalk(Window& w, QWidget* pickList, const std::function<void()>& fill)
{
    EXPECT_EQ(QApplication::focusWidget(), pickList);
    w.startClicked();
    EXPECT_EQ(QApplication::focusWidget(), w.box(Window::Field::Name));
    fill();
    w.addClicked();
    w.saveClicked();
    EXPECT_EQ(QApplication::focusWidget(), pickList);
    for (int tab = 0; tab < w.lists()->count(); ++tab) {
        w.lists()->setCurrentIndex(tab);
        const QStringList traps = tabTraps(&w);
        EXPECT_TRUE(traps.isEmpty()) << "tab " << tab << ": " << traps.join(QStringLiteral(", ")).toStdString();
    }
    w.pages()->setCurrentIndex(1);
    const QStringList traps = tabTraps(&w);
    EXPECT_TRUE(traps.isEmpty()) << "query page: " << traps.join(QStringLiteral(", ")).toStdString();
}

} // namespace zorvel::test
