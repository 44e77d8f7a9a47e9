#pragma once
// 药房发药: the pharmacy picks a waiting prescription, sees what the safety
// checks find in it and the doctor's reasons, prints it through the print
// window (which stamps it dispensed; a prescription with a stop is confirmed
// first) and looks up dispensed lines on the page "发药查询".

#include "Dispensing.h"

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace zorvel {

struct LoginContext;
class GridFooter;

class TForm_YFFY : public QDialog {
    Q_OBJECT
public:
    // Keeps a reference to the context, which must therefore outlive the dialog.
    TForm_YFFY(LoginContext& ctx, QWidget* parent = nullptr);

    Dispensing& rules() { return rules_; }
    QAction* action(const QString& caption) const;
    QTabWidget* pages() const { return pages_; }
    QToolButton* pickButton() const { return pick_; }
    QLineEdit* nameBox() const { return name_; }
    QComboBox* sexBox() const { return sex_; }
    QLineEdit* visitBox() const { return visit_; }
    QLineEdit* numberBox() const { return number_; }
    QTableView* lineGrid() const { return lines_; }
    GridFooter* footer() const { return footer_; }
    // 用药安全复核: the findings, their summary and what the doctor stored.
    QTableView* safetyList() const { return safetyList_; }
    QLabel* safetySummary() const { return safetySummary_; }
    QLabel* doctorNote() const { return doctorNote_; }
    // "发药查询"
    QLineEdit* querySearchBox() const { return querySearch_; }
    QLineEdit* queryFromBox() const { return queryFrom_; }
    QLineEdit* queryToBox() const { return queryTo_; }
    QRadioButton* queryChoice(Dispensing::QueryBy by) const;
    QPushButton* browseButton() const { return browse_; }
    QTableView* queryGrid() const { return queryGrid_; }

    void pickClicked();     // "..."
    void dispenseClicked(); // "发药"
    void browseClicked();   // "浏览"

private:
    QWidget* dispensingPage();
    QWidget* queryPage();
    QGroupBox* safetyPanel(QWidget* page);
    // Shows the rules' header and the footer of the lines.
    void showHeader();
    void queryPageShown();

    LoginContext& ctx_;
    Dispensing rules_;
    QList<QAction*> actions_;
    QTabWidget* pages_;
    QToolButton* pick_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit* years_;
    QLineEdit* months_;
    QLineEdit* weight_;
    QLineEdit* address_;
    QLineEdit* tel_;
    QLineEdit* diagnosis_;
    QLineEdit* visit_;
    QLineEdit* number_;
    QTableView* lines_;
    GridFooter* footer_;
    QLabel* safetySummary_;
    QLabel* doctorNote_;
    QTableView* safetyList_;
    QLineEdit* querySearch_;
    QLineEdit* queryFrom_;
    QLineEdit* queryTo_;
    QRadioButton* byName_;
    QRadioButton* byVisit_;
    QRadioButton* byDate_;
    QPushButton* browse_;
    QTableView* queryGrid_;
};

} // namespace zorvel
