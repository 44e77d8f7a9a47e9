// The query and report windows on a 1024 × 768 screen: each fits, shows its
// fields' whole texts, takes every command's key from the one key map with no
// key twice, and names every field and list for screen readers.
#include "queries/TForm_CFCX.h"
#include "queries/TForm_CZRZ.h"
#include "queries/TForm_GHJKBB.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_SRTJBB.h"
#include "queries/TForm_TFCX.h"
#include "queries/TForm_ZHCX.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <functional>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Gathers each complaint as a line of text instead of asserting, so one pass over a window reports
// several problems together; an empty list means the window passed. The window must already be
// shown, because sizes are read from its live layout.
QStringList faults(QWidget* w)
{
    QStringList out;
    if (w->frameGeometry().width() > 1024 || w->frameGeometry().height() > 768)
        out << QStringLiteral("window %1×%2").arg(w->frameGeometry().width()).arg(w->frameGeometry().height());
    QHash<QString, QString> keys;
    // An empty key is skipped, or two widgets without a shortcut would count as sharing one. After
    // a clash the later holder replaces the earlier, so a third claimant is reported against the
    // second.
    auto claim = [&](const QKeySequence& key, const QString& who) {
        if (key.isEmpty())
            return;
        if (keys.contains(key.toString()))
            out << QStringLiteral("%1 and %2 share %3").arg(keys[key.toString()], who, key.toString());
        keys.insert(key.toString(), who);
    };
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            // The key map is asked by the action's text, and the tooltip has to spell out the key
            // it returns; the action's own shortcut is checked just for clashes.
            const QString key = form::commandKey(a->text());
            if (key.isEmpty() || !a->toolTip().contains(key))
                out << QStringLiteral("%1 has no key").arg(a->text());
            claim(a->shortcut(), a->text());
        }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        claim(b->shortcut(), b->text());
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // isVisibleTo() leaves out widgets hidden within the window, such as those on a tab page
        // that is not in front. A table's headers are item views themselves and an editable combo
        // box holds a line edit, so without the parent checks these inner parts would be reported
        // as unnamed fields.
        if (!c->isVisibleTo(w) || qobject_cast<QAbstractItemView*>(c->parentWidget())
            || qobject_cast<QComboBox*>(c->parentWidget()))
            continue;
        const bool field = qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractItemView*>(c);
        if (field && c->accessibleName().isEmpty())
            out << QStringLiteral("unnamed %1").arg(QString::fromLatin1(c->metaObject()->className()));
        // The text must leave 8 pixels for frame and margins: in a box 200 wide, 192 passes and
        // 193 is reported.
        if (auto* e = qobject_cast<QLineEdit*>(c); e && e->fontMetrics().horizontalAdvance(e->displayText()) > e->width() - 8)
            out << QStringLiteral("%1 clips '%2'").arg(e->accessibleName(), e->displayText());
    }
    return out;
}

class QueryWindows : public DbTest {};

TEST_P(QueryWindows, FitNameAndKeyEveryCommand)
{
    MessageRecorder rec;
    LoginContext ctx = loggedIn(db(), QStringLiteral("刘思琪"), QStringLiteral("收费室"));
    // Factories rather than finished windows, so each window is built inside the loop and
    // destroyed before the next one. They capture ctx by reference, so it has to outlive the loop.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"处方查询", [&] { return std::make_unique<TForm_CFCX>(ctx); }},
        {"退费查询", [&] { return std::make_unique<TForm_TFCX>(ctx); }},
        {"挂号交款报表", [&] { return std::make_unique<TForm_GHJKBB>(ctx); }},
        {"收费交款报表", [&] { return std::make_unique<TForm_SFJKBB>(ctx); }},
        {"收入统计报表", [&] { return std::make_unique<TForm_SRTJBB>(ctx); }},
        {"操作日志", [&] { return std::make_unique<TForm_CZRZ>(ctx); }},
        {"退药查询", [&] {
             return std::make_unique<TForm_ZHCX>(ctx, QStringLiteral("MZ_MXZ_FY"), QStringLiteral("综合查询 - 退药查询"));
         }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> w = make();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Lets the event loop run a little longer after the window is exposed, so that pending
        // layout work is done before faults() measures widths.
        QTest::qWait(20);
        const QStringList bad = faults(w.get());
        EXPECT_TRUE(bad.isEmpty()) << bad.join(QStringLiteral("; ")).toStdString();
    }
    EXPECT_TRUE(rec->texts().isEmpty());
}

ZORVEL_BOTH_BACKENDS(QueryWindows);

} // namespace
