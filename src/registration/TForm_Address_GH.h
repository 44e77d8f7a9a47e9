#pragma once
// 常用住址-挂号: picks a common address for the registration desk, and edits
// the list of common addresses.

#include "db/RowBuffer.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QTableView;

namespace zorvel {

class Connection;
class ContainsFilter;
class RowBufferModel;

class TForm_Address_GH : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Address_GH(Connection& c, QWidget* parent = nullptr);
    ~TForm_Address_GH() override;

    QString chosenAddress() const { return chosen_; }
    QLineEdit* searchBox() const { return search_; }
    QTableView* list() const { return list_; }
    QAction* action(const QString& caption) const;

    void chooseCurrent();
    void addRow();
    void deleteCurrent();
    void cancelChanges();
    void saveChanges();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int currentSourceRow() const;

    Connection& c_;
    RowBuffer rows_;
    RowBufferModel* model_;
    ContainsFilter* filter_;
    QLineEdit* search_;
    QTableView* list_;
    QList<QAction*> actions_;
    QString chosen_;
};

} // namespace zorvel
