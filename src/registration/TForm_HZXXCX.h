#pragma once
// 患者信息: the doctor station takes a registered patient into its header.

#include "RegisteredPatients.h"
#include "ui/PickerWindow.h"

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;
class RowsModel;

class TForm_HZXXCX : public PickerWindow {
    Q_OBJECT
public:
    TForm_HZXXCX(const LoginContext& ctx, PrescriptionHeader& header, QWidget* parent = nullptr);

    RegisteredPatients& patients() { return patients_; }
    RowsModel* model() { return &patients_.rows(); }

    // Copies the current registration into the header and closes; a failure
    // shows "调用患者信息失败！" with its reason and keeps the picker open.
    bool chooseCurrent();

protected:
    void choose(Gesture how) override;

private:
    PrescriptionHeader& header_;
    RegisteredPatients patients_;
};

} // namespace zorvel
