#pragma once
// The family of windows that pick one row of a list: a toolbar with the
// choosing command and "退出", a search box, a time range with "查询", and
// the list, read by pages as it scrolls. Enter in the search box or a
// double-click on the list chooses; Esc leaves. A member of the family keeps
// its statements and columns in a rules class of its own and binds it here:
// the rules give the rows and their reads (PickerRows), the window makes
// the list over them (addList), lays out its body (setBody), reads the
// opening rows (open) and says what choosing does.

#include "PickerRows.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QTableView;
class QToolBar;

namespace zorvel {

class ContainsFilter;

class PickerWindow : public QDialog {
    Q_OBJECT
public:
    QLineEdit* searchBox() const { return search_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QTableView* list() const { return list_; }
    // The toolbar's commands by caption: the choosing one and "退出".
    QAction* action(const QString& caption) const;

    // "查询" (and its key): the rows of the time range, shown as a read
    // shows them; a time that is not valid is told and nothing read.
    virtual void queryClicked();

protected:
    struct Kind {
        QString objectName;
        QString title;
        QSize size;            // preferred; less on a smaller screen
        QString chooseCaption; // "确定", "调入"
        QString searchCaption; // the search box's caption
        // A title bar without buttons: the window ends by its commands or Esc.
        bool titleOnly = false;
    };
    PickerWindow(const Kind& kind, QWidget* parent);

    // How a choice was made.
    enum class Gesture { Command, Enter, DoubleClick };
    virtual void choose(Gesture how) = 0;
    // Reads and shows the opening rows, the search box taking the focus.
    void open();

    // The row after the search and time boxes, for a window's own fields.
    QHBoxLayout* topRow() const { return top_; }
    // The list over the rules' rows, searched as typed over the given
    // columns (letter case ignored), or by a search of the rules' own (the
    // database finds the rows). A page that cannot be read is told.
    QTableView* addList(PickerRows& rules, const QList<int>& searchedColumns);
    QTableView* addList(PickerRows& rules, std::function<void(const QString& text)> search);
    // The window's body below the boxes, with a line of hint above it.
    void setBody(QWidget* body, const QString& hint = {});

    // The row of the rules' rows the list's current row shows; -1 for none.
    int currentRow() const;
    // The time range of "查询"; false (the user told which box is wrong)
    // when a time is not valid.
    bool readTimes(QString* from, QString* to);
    // Runs a read of the rules; a database error is told with its text, and
    // false returned.
    bool read(const std::function<void()>& read);
    // After a read: the columns as wide as their texts, the first row current.
    void showRead();
    // Between the two: a window sizes its list to the widths read.
    virtual void columnsFitted() {}

private:
    QTableView* addList(PickerRows& rules, QTableView* view);

    QToolBar* bar_;
    QList<QAction*> actions_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QHBoxLayout* top_;
    PickerRows* rules_ = nullptr;
    QTableView* list_ = nullptr;
    ContainsFilter* filter_ = nullptr;
};

} // namespace zorvel
