#pragma once
// 合理用药审核: what the checks found in the prescription being saved and in
// the visit's other prescriptions of the day, in one list. "继续保存" saves
// (with a stop only after a reason is typed), "返回修改" and Esc go back to
// the prescription. SafetyReview holds its rules.

#include "SafetyReview.h"

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QTableView;

namespace zorvel {

class TForm_HLYY : public QDialog {
    Q_OBJECT
public:
    TForm_HLYY(std::vector<safety::Finding> findings, const safety::Context& context, QWidget* parent = nullptr);

    SafetyReview& review() { return review_; }
    QAction* action(const QString& caption) const;
    QTableView* list() const { return list_; }
    QLabel* heading() const { return heading_; }
    // The reason box; none when nothing stops the save.
    QLineEdit* reasonBox() const { return reason_; }
    // The reason typed, trimmed; empty when none is needed.
    QString reason() const;

    void continueClicked(); // "继续保存"
    // Esc, "返回修改" and the close button: asks first when a reason is typed.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    SafetyReview review_;
    QList<QAction*> actions_;
    QLabel* heading_;
    QTableView* list_;
    QLineEdit* reason_ = nullptr;
};

} // namespace zorvel
