#pragma once
// 过敏史: a patient's allergies, kept at once as they are added or removed.
// Keyboard first: type a drug's name or an allergy class and press Enter (an
// empty box and Enter closes); typing narrows the classes beside, Down goes
// into them and Enter there adds the one chosen; Ctrl+Del (Delete in the
// list) removes the allergy chosen. PatientAllergies holds its rules.

#include "PatientAllergies.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;

namespace zorvel {

// The read-only box beside a patient's fields that shows their allergies
// (PatientAllergies::shown) in red.
QLineEdit* allergyBox(QWidget* parent);

class TForm_GMS : public QDialog {
    Q_OBJECT
public:
    TForm_GMS(Connection& c, const safety::Patient& patient, const QString& operatorName, QWidget* parent = nullptr);

    PatientAllergies& rules() { return rules_; }
    QAction* action(const QString& caption) const;
    QLineEdit* entryBox() const { return entry_; }
    QListWidget* keptList() const { return kept_; }
    QListWidget* classList() const { return classes_; }
    // Whether anything was added or removed.
    bool changed() const { return changed_; }

    void addClicked();    // "添加": the text typed
    void removeClicked(); // "删除": the allergy chosen
    // Esc, "退出" and the close button: asks first when a text is typed and not added.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void add(const QString& allergy);
    void showKept();

    PatientAllergies rules_;
    QList<QAction*> actions_;
    QLabel* patient_;
    QLineEdit* entry_;
    QListWidget* kept_;
    QListWidget* classes_;
    bool changed_ = false;
};

} // namespace zorvel
