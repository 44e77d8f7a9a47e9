#pragma once
// 新诊所设置: the steps of setting up a new clinic in their order, what each
// has so far, and a button that opens 基本信息维护 at the step's table.
// Opened on an unset clinic's first login as Admin, and from 系统维护.

#include "schema/ClinicSetUp.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

namespace zorvel {

struct LoginContext;

class TForm_XZSZ : public QDialog {
    Q_OBJECT
public:
    explicit TForm_XZSZ(LoginContext& ctx, QWidget* parent = nullptr);

    int stepCount() const { return static_cast<int>(buttons_.size()); }
    QPushButton* stepButton(int step) const { return buttons_.at(step); }
    QLabel* stateLabel(int step) const { return states_.at(step); }
    // Opens 基本信息维护 at the step's node, and counts again once it closes.
    void openStep(int step);
    // Reads the counts afresh.
    void refresh();

private:
    LoginContext& ctx_;
    std::vector<schema::SetUpStep> steps_;
    std::vector<QPushButton*> buttons_;
    std::vector<QLabel*> states_;
};

} // namespace zorvel
