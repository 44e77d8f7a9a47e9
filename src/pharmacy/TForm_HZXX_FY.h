#pragma once
// 患者信息-发药: the pharmacist picks a prescription to dispense; the choice
// goes into the dispensing window's header and lines.

#include "PendingPrescriptions.h"
#include "ui/PickerWindow.h"

namespace zorvel {

struct LoginContext;
class Dispensing;

class TForm_HZXX_FY : public PickerWindow {
    Q_OBJECT
public:
    TForm_HZXX_FY(const LoginContext& ctx, Dispensing& target, QWidget* parent = nullptr);

    PendingPrescriptions& pending() { return pending_; }
    QLineEdit* appointmentBox() const { return appointment_; }

    void queryClicked() override; // "查询", its rows searched by the text in the box
    // Double-click or "确定": hands the current row to the dispensing window.
    // A row that is not waiting gives "查询药品失败!" and closes the picker as
    // well; an error keeps it open with "调用患者信息失败！" and its reason.
    void chooseCurrent();

protected:
    void choose(Gesture how) override;

private:
    Dispensing& target_;
    PendingPrescriptions pending_;
    QLineEdit* appointment_;
};

} // namespace zorvel
