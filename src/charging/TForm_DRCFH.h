#pragma once
// 调入处方号: the till takes over a visit: its header, its open lines and the
// drugs of a prescription.

#include <QDialog>

class QLineEdit;
class QTableView;

namespace zorvel {

struct LoginContext;
struct TillHeader;
class ContainsFilter;
class RowsModel;
class TillLines;

class TForm_DRCFH : public QDialog {
    Q_OBJECT
public:
    TForm_DRCFH(const LoginContext& ctx, TillHeader& header, TillLines& lines, RowsModel& drugDetail,
                QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return search_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QTableView* visits() const { return visits_; }
    RowsModel* openLines() const { return open_; }
    RowsModel* prescriptionLines() const { return drugs_; }

    void queryClicked();                        // "查询"
    void previewVisit(int row);                 // click on a visit
    void previewLines();                        // click on an open line
    bool takeOver(bool fromDoubleClick);        // "调入" / double-click

private:
    void fill(const QString& sql, const QVariantList& binds);
    int currentVisit() const;

    const LoginContext& ctx_;
    TillHeader& header_;
    TillLines& lines_;
    RowsModel& detail_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTableView* visits_;
    RowsModel* visitModel_;
    ContainsFilter* filter_;
    RowsModel* open_;
    RowsModel* drugs_;
};

} // namespace zorvel
