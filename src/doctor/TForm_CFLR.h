#pragma once
// The doctor station: the patient header, the Western or herbal prescription
// grid beside its drug list, saving and printing, and the history of earlier
// prescriptions.

#include "PrescriptionLines.h"
#include "registration/PrescriptionHeader.h"
#include "reports/DoctorStationLink.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStyledItemDelegate;
class QTabWidget;
class QTableView;
class QToolButton;

namespace zorvel {

struct LoginContext;
class DrugList;
class GridFooter;
class IdleReading;
class PrescriptionHistory;
class RowsModel;

class TForm_CFLR : public QDialog, public DoctorStationLink {
    Q_OBJECT
public:
    // mode: "西医" or "中医" (DoctorStationMode).
    TForm_CFLR(LoginContext& ctx, const QString& mode, QWidget* parent = nullptr);
    ~TForm_CFLR() override;

    bool western() const { return lines_->mode() == PrescriptionLines::Mode::Western; }
    PrescriptionHeader& header() { return header_; }
    PrescriptionLines* lines() const { return lines_; }
    DrugList* drugs() const { return drugs_; }
    QTableView* grid() const { return grid_; }
    QTableView* drugView() const { return drugView_; }
    GridFooter* footer() const { return footer_; }
    QLabel* drugCount() const { return count_; }
    QComboBox* dosesBox() const { return doses_; }
    QComboBox* wayBox() const { return way_; }
    QToolButton* patientButton() const { return pickPatient_; }
    QTabWidget* pages() const { return pages_; }
    QLineEdit* headerBox(const QString& caption) const;
    QAction* action(const QString& caption) const;
    // History page.
    QTableView* historyList() const { return history_; }
    RowsModel* historyModel() const;
    RowsModel* historyLines() const;
    QLineEdit* historySearch() const { return historySearch_; }
    QRadioButton* historyChoice(int i) const { return historyChoices_[i]; }
    QLineEdit* historyFrom() const { return historyFrom_; }
    QLineEdit* historyTo() const { return historyTo_; }

    void StartNewPrescription();
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;
    void pickPatient();               // "..." beside the name
    void saveAndPrint();              // "保存打印"; true when saved
    bool save();                      // the save alone (no print window)
    void deleteLine();                // "删除"
    void chooseDrugListRow();         // double-click on the drug list
    void setDrugChoice(int choice);   // 0 all, 1 Western, 2 patent
    void browseHistory();             // "浏览"
    void showHistoryLines(int row);
    void deleteHistoryRow();          // "删除此条记录"
    void reprint(const QString& kind);// "3" or "4"
    void reprintExaminationSheet();
    void openExamination();           // "检查治疗"
    void openMedicalRecord();         // "病历"
    void saveAsTemplate();            // "存为模板": the selected lines
    void useTemplate();               // "调用模板"

    // DoctorStationLink
    QString patientName() const override;
    int lineCount(PrescriptionFamily family) const override;
    void reloadWesternLines() override;
    void startNewPrescription(const QString& mode) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildHeader(QWidget* page);
    QWidget* buildPrescriptionPage();
    QWidget* buildHistoryPage();
    void headerToBoxes();
    void boxesToHeader();
    void lockHeader(bool locked);
    void loadDrugList(bool inStockOnly);
    void showDrugCount();
    void loadPickLists();
    void updateFooter();
    bool guard();
    bool gridKey(QKeyEvent* k);
    void gridKeyReleased(QKeyEvent* k);
    void enterInGrid();
    void moveRight(int row, int column);
    bool applyDoses();
    bool takeOverEdits();
    QString usageFor(const QString& typed, bool frequency);
    QWidget* currentEditor() const;
    int currentDrugRow() const;
    bool print(const QString& kind, const QString& number);

    LoginContext& ctx_;
    PrescriptionHeader header_;
    PrescriptionLines* lines_;
    DrugList* drugs_;
    IdleReading* drugReading_;
    QStyledItemDelegate* delegate_ = nullptr;
    QList<QStringList> usages_;      // DM, PYM, YYFS
    QList<QStringList> frequencies_; // DM, PYM, ZXPL
    QStringList notes_;              // herbal usage notes
    int lastDoses_ = 1;
    bool saved_ = false; // the prescription on screen is stored
    // Something was typed into the drug cell since the cursor came to it:
    // only then does Enter there replace a drug the line already has.
    bool drugTyped_ = false;

    QList<QAction*> actions_;
    QTabWidget* pages_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit* years_;
    QLineEdit* months_;
    QLineEdit* weight_;
    QLineEdit* idNumber_;
    QLineEdit* address_;
    QLineEdit* tel_;
    QLineEdit* diagnosis_;
    QLineEdit* visit_;
    QLineEdit* number_;
    QLineEdit* appointment_;
    QToolButton* pickPatient_;
    QToolButton* pickAddress_;
    QToolButton* pickDiagnosis_;
    QTableView* grid_;
    GridFooter* footer_;
    QTableView* drugView_;
    QLabel* count_ = nullptr;
    QList<QRadioButton*> choices_;
    QComboBox* doses_ = nullptr;
    QComboBox* way_ = nullptr;

    QList<QRadioButton*> historyChoices_;
    QLineEdit* historySearch_;
    QLineEdit* historyFrom_;
    QLineEdit* historyTo_;
    std::unique_ptr<PrescriptionHistory> historyRules_;
    QTableView* history_;
    QTableView* historyLinesView_;
    QString printPrescriptionNo_;
    QString printVisitNumber_;
    int usageRow_[2] = {0, 0}; // the usage and frequency rows last taken
};

} // namespace zorvel
