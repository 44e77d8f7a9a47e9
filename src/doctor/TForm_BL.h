#pragma once
// "病历": the outpatient record of the prescription in the header, written
// from an example text, and the earlier records, which their authors may
// correct, delete and print.

#include "MedicalRecord.h"

#include <QDialog>

class QAction;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace zorvel {

// "病历版本": a record's versions, the earliest first, with author and time,
// and the chosen version's text.
class RecordVersions : public QDialog {
    Q_OBJECT
public:
    RecordVersions(std::vector<MedicalRecord::Version> versions, QWidget* parent);
};

class TForm_BL : public QDialog {
    Q_OBJECT
public:
    TForm_BL(LoginContext& ctx, PrescriptionHeader& header, QWidget* parent = nullptr);
    ~TForm_BL() override;

    MedicalRecord& record() { return record_; }
    QTabWidget* pages() const { return pages_; }
    QPlainTextEdit* currentEditor() const { return current_; }
    QPlainTextEdit* historyEditor() const { return historyText_; }
    QTableView* historyList() const { return history_; }
    QRadioButton* everyoneChoice() const { return everyone_; }
    QAction* action(const QString& caption) const;
    bool historyShowing() const;

    void saveClicked();   // "保存", on the page showing
    void cancelClicked(); // "取消": that page's unsaved edits
    void printClicked();  // "打印"
    void deleteClicked(); // "删除": the chosen earlier record
    // "版本": the chosen earlier record's versions, each with its author and
    // time, in a window of their own (versionsWindow() while it is open).
    void versionsClicked();
    QDialog* versionsWindow() const { return versions_; }
    // Esc, "退出" and the close button: asks first while an editor holds unsaved edits.
    void reject() override;

private:
    void relist(const QVariant& keepKey);
    void showRecord(int row);
    int listedRow() const;

    LoginContext& ctx_;
    MedicalRecord record_;
    QTabWidget* pages_;
    QPlainTextEdit* current_;
    QPlainTextEdit* historyText_;
    QTableView* history_;
    QRadioButton* patient_;
    QRadioButton* everyone_;
    QList<QAction*> actions_;
    QString currentSaved_; // the current record as opened or last saved
    QString shownSaved_;   // the chosen earlier record as it is stored
    bool goingBack_ = false;
    QDialog* versions_ = nullptr;
};

} // namespace zorvel
