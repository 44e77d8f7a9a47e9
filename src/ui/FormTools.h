#pragma once
// Pieces every working window shares: its toolbar of commands, and the rows
// of captioned boxes (each caption the buddy of its box).

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QDateTime;
class QGridLayout;
class QLineEdit;
class QToolBar;
class QWidget;

namespace zorvel::form {

// A window's toolbar: icon and caption side by side.
QToolBar* toolBar(QWidget* parent);
// A command with the drawn icon for its caption ("确定", "退出", "保存" …
// have fixed glyphs and colours; others take their first character).
QAction* addTool(QToolBar* bar, const QString& caption, const QString& objectName = {});

// A caption and its box in row `row` of a two-column grid.
void addRow(QGridLayout* grid, int row, const QString& caption, QWidget* box);
// A read-only line edit.
QLineEdit* readOnlyBox(QWidget* parent);
// A time box with the mask "9999-99-99 99:99:99", showing t as yyyy-MM-dd hh:mm:ss.
QLineEdit* timeBox(QWidget* parent, const QDateTime& t);
// Reads a start and end time box; false (after telling the user) when either
// is not a valid "yyyy-MM-dd hh:mm:ss".
bool readTimeRange(QWidget* parent, const QLineEdit* from, const QLineEdit* to, QString* start, QString* end);
// A password box showing "*" for every typed character.
QLineEdit* passwordBox(QWidget* parent);

// Enter moves the focus along the chain (skipping disabled fields); Enter in
// the last field runs atEnd.
void enterChain(const QList<QWidget*>& chain, std::function<void()> atEnd = {});

} // namespace zorvel::form
