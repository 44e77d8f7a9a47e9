#pragma once
// Pieces every working window shares: its toolbar of commands, and the rows
// of captioned boxes (each caption the buddy of its box).

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QAction;
class QDate;
class QDateTime;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSize;
class QToolBar;
class QToolButton;
class QWidget;

namespace zorvel::form {

// A window's toolbar: icon and caption side by side.
QToolBar* toolBar(QWidget* parent);
// A command with the drawn icon for its caption ("确定", "退出", "保存" …
// have fixed glyphs and colours; others take their first character), and the
// caption's key from the one key map every window shares.
QAction* addTool(QToolBar* bar, const QString& caption, const QString& objectName = {});
// The key of a command caption in that map (Ctrl+S 保存, F5 查询, F8 确定 …);
// empty when the caption has none.
QString commandKey(const QString& caption);
// Gives a command (action or button) its caption's key, and the key in its tooltip.
void bindCommandKey(QAction* action);
void bindCommandKey(QAbstractButton* button);

// Asks ("系统提示", Cancel preset) before a window holding unsaved work is
// closed; true when it may close. Windows call it from reject(), which Esc,
// "退出" and the title bar's close button all end in.
bool mayDiscard(QWidget* parent, bool unsaved);

// Gives a window its preferred size, or less where the screen is smaller
// (a 1024 × 768 screen with its panels and the window's frame).
void fitToScreen(QWidget* window, const QSize& preferred);

// The unit after a box ("岁", "月", "KG"); the box is named for screen
// readers with the field it holds ("年龄（月）").
QLabel* unitLabel(QWidget* parent, const QString& unit, QWidget* box, const QString& fieldName);

// A caption and its box in row `row` of a two-column grid.
void addRow(QGridLayout* grid, int row, const QString& caption, QWidget* box);
// A read-only line edit.
QLineEdit* readOnlyBox(QWidget* parent);
// A time box with the mask "9999-99-99 99:99:99", showing t as yyyy-MM-dd hh:mm:ss.
QLineEdit* timeBox(QWidget* parent, const QDateTime& t);
// A date box with the mask "9999-99-99", showing d as yyyy-MM-dd.
QLineEdit* dateBox(QWidget* parent, const QDate& d);
// The day a date box holds, as "yyyy-MM-dd". A day that does not exist
// (2026-02-30, 2026-13-01) or an unfilled box is never read as another day:
// false, after telling the user which box it is ("预约日期不是正确的日期
// （yyyy-mm-dd）！") and putting the focus on it.
bool readDate(QWidget* parent, QLineEdit* box, const QString& caption, QString* day);
// "预约日期不是正确的日期（yyyy-mm-dd）！" for the caption.
QString badDateMessage(const QString& caption);
// Reads a start and end time box; false (after telling the user which box,
// by the caption of its label, and putting the focus on it) when either is
// not a valid "yyyy-MM-dd hh:mm:ss".
bool readTimeRange(QWidget* parent, QLineEdit* from, QLineEdit* to, QString* start, QString* end);
// The same, naming the box that is wrong by its caption ("起始时间不是正确的
// 时间（yyyy-mm-dd hh:mm:ss）！") and putting the focus on it.
bool readTimeRange(QWidget* parent, QLineEdit* from, QLineEdit* to, QString* start, QString* end,
                   const QString& fromCaption, const QString& toCaption);
// "起始时间不是正确的时间（yyyy-mm-dd hh:mm:ss）！" for the caption.
QString badTimeMessage(const QString& caption);
// The "..." button beside a box that opens a picker: named by its tip for
// screen readers, reached by Tab, and pressed by Enter as well as Space; the
// key the map gives the tip ("常用住址", "常用诊断") opens it too.
QToolButton* pickButton(QWidget* parent, const QString& tip);
// A password box showing "*" for every typed character.
QLineEdit* passwordBox(QWidget* parent);

// Enter moves the focus along the chain (skipping disabled fields); Enter in
// the last field runs atEnd.
void enterChain(const QList<QWidget*>& chain, std::function<void()> atEnd = {});

} // namespace zorvel::form
