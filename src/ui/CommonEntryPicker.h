#pragma once
// A pick list of common entries (addresses, diagnoses) that can be edited in
// place: search, arrows, choose by double-click or Enter; additions, changes
// and deletions are held until "保存". Without choosing it is the list's
// maintenance window: double-click, F2 or typing edit a cell, and Enter
// takes it and moves on to the next cell.

#include "db/RowBuffer.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QTableView;

namespace zorvel {

class Connection;
class ContainsFilter;
class PinyinModel;

class CommonEntryPicker : public QDialog {
    Q_OBJECT
public:
    struct Kind {
        QString table;       // "MZ_DZDM"
        QString column;      // the entry's column, "DZ"
        QString title;       // its caption in the list, "地址"
        QString caption;     // the window's caption
        bool confirmButton;  // a "确定" that chooses the current row
        bool choosing = true; // false: maintenance only, "退出" first
    };
    static Kind addresses(const QString& caption, bool confirmButton);
    static Kind diagnoses(const QString& caption, bool confirmButton);
    // The maintenance form of a kind: nothing is chosen.
    static Kind maintained(Kind kind);

    CommonEntryPicker(Connection& c, const Kind& kind, QWidget* parent = nullptr);
    ~CommonEntryPicker() override;

    QString chosen() const { return chosen_; }
    QLineEdit* searchBox() const { return search_; }
    QTableView* list() const { return list_; }
    QAction* action(const QString& caption) const;

    void chooseCurrent();
    void addRow();
    void deleteCurrent();
    void cancelChanges();
    void saveChanges();
    // Rows copied from a spreadsheet (code, pinyin, entry) as new rows;
    // Ctrl+V in the list.
    void pasteRows(const QString& text);
    // Esc, "退出" and the close button: asks first when edits are unsaved.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int currentSourceRow() const;

    Connection& c_;
    Kind kind_;
    RowBuffer rows_;
    PinyinModel* model_;
    ContainsFilter* filter_;
    QLineEdit* search_;
    QTableView* list_;
    QList<QAction*> actions_;
    QString chosen_;
};

} // namespace zorvel
