#pragma once
// src/doctor owns the doctor station: prescriptions (Western and herbal) with their panels, templates, examination
// orders, medical records and the history of earlier prescriptions.
//
// The doctor station: the patient header above the Western or herbal
// prescription grid beside its drug list, saving and printing, and the
// history of earlier prescriptions. The window holds its panels together:
// PatientHeaderPanel, PrescriptionLinesPanel, DrugListPanel and
// PrescriptionHistoryPage. Each change of a line is checked at once against
// the safety rules (PrescriptionChecks), its cells marked; a save that finds
// something lists it in TForm_HLYY first.

#include "DrugListPanel.h"
#include "PatientHeaderPanel.h"
#include "PrescriptionChecks.h"
#include "PrescriptionHistoryPage.h"
#include "PrescriptionLinesPanel.h"
#include "reports/DoctorStationLink.h"
#include "safety/PatientSafety.h"

#include <QDialog>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace zorvel {

struct LoginContext;
class DrugList;
class GridFooter;
class RowsModel;

class TForm_CFLR : public QDialog, public DoctorStationLink {
    Q_OBJECT
public:
    // mode: "西医" or "中医" (DoctorStationMode).
    TForm_CFLR(LoginContext& ctx, const QString& mode, QWidget* parent = nullptr);
    ~TForm_CFLR() override;

    PatientHeaderPanel* headerPanel() const { return header_; }
    PrescriptionLinesPanel* linesPanel() const { return lines_; }
    DrugListPanel* drugListPanel() const { return drugList_; }
    PrescriptionHistoryPage* historyPage() const { return history_; }

    bool western() const { return lines_->western(); }
    PrescriptionHeader& header() { return header_->header(); }
    PrescriptionLines* lines() const { return lines_->lines(); }
    DrugList* drugs() const { return drugList_->drugs(); }
    QTableView* grid() const { return lines_->grid(); }
    QTableView* drugView() const { return drugList_->view(); }
    GridFooter* footer() const { return lines_->footer(); }
    QLabel* drugCount() const { return drugList_->countLabel(); }
    QComboBox* dosesBox() const { return lines_->dosesBox(); }
    QComboBox* wayBox() const { return lines_->wayBox(); }
    QToolButton* patientButton() const { return header_->patientButton(); }
    QTabWidget* pages() const { return pages_; }
    QLineEdit* headerBox(const QString& caption) const { return header_->box(caption); }
    QAction* action(const QString& caption) const;
    // History page.
    QTableView* historyList() const { return history_->list(); }
    RowsModel* historyModel() const;
    RowsModel* historyLines() const;
    QLineEdit* historySearch() const { return history_->searchBox(); }
    QRadioButton* historyChoice(int i) const { return history_->choice(i); }
    QLineEdit* historyFrom() const { return history_->fromBox(); }
    QLineEdit* historyTo() const { return history_->toBox(); }

    void StartNewPrescription();
    // Lines or entries that would be lost by closing now.
    bool hasUnsavedWork() const;
    // Esc, "退出" and the close button: asks first when work is unsaved.
    void reject() override;
    void pickPatient();               // "..." beside the name
    void saveAndPrint();              // "保存打印"; true when saved
    bool save();                      // the save alone (no print window)
    void deleteLine() { lines_->deleteLine(); } // "删除"
    void chooseDrugListRow();         // double-click on the drug list
    void setDrugChoice(int choice) { drugList_->setChoice(choice); } // 0 all, 1 Western, 2 patent
    void browseHistory() { history_->browse(); } // "浏览"
    void showHistoryLines(int row) { history_->showLines(row); }
    void deleteHistoryRow() { history_->deleteCurrentRow(); } // "删除此条记录"
    void reprint(const QString& kind);// "3" or "4"
    void reprintExaminationSheet();
    void openExamination();           // "检查治疗"
    void openMedicalRecord();         // "病历"
    void saveAsTemplate();            // "存为模板": the selected lines
    void useTemplate();               // "调用模板"
    // What the checks found in the lines as they stand (prescription 0:
    // these lines, the others the visit's of today).
    const std::vector<safety::Finding>& findings() const { return findings_; }
    const PrescriptionChecks& checks() const { return checks_; }

    // DoctorStationLink
    QString patientName() const override;
    int lineCount(PrescriptionFamily family) const override;
    void reloadWesternLines() override;
    void startNewPrescription(const QString& mode) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool guard();
    bool print(const QString& kind, const QString& number);
    // The lines checked again in memory and their cells marked anew.
    void recheck();
    // The checks before a save, their window when they found something:
    // what the save stores with the prescription; none when the doctor goes
    // back to the prescription.
    std::optional<safety::Review> reviewBeforeSave();

    LoginContext& ctx_;
    QList<QAction*> actions_;
    PatientHeaderPanel* header_;
    DrugListPanel* drugList_;
    PrescriptionLinesPanel* lines_;
    PrescriptionHistoryPage* history_;
    QTabWidget* pages_;
    PrescriptionChecks checks_;
    std::vector<safety::Finding> findings_;
    std::vector<CheckMark> shownMarks_; // the marks on the grid
    bool saved_ = false; // the prescription on screen is stored
    QString printPrescriptionNo_;
    QString printVisitNumber_;
};

} // namespace zorvel
