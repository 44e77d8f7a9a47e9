#pragma once
// 打印: the prescription print window. The doctor station and the pharmacy
// set PrintKind and PrintPrescriptionNo (SharedValues) and open it; it
// prepares the print of that kind into its preview pane. Kinds "7" and "8"
// stamp the prescription dispensed once the report is shown, and tell the
// caller whether they did. Closing returns the doctor station to an empty
// new prescription when DoctorStationMode says it opened the window.

#include "DoctorStationLink.h"
#include "PrescriptionPrint.h"
#include "reports/Report.h"
#include "reports/ReportView.h"

#include <QDialog>

class QAction;
class QLabel;

namespace zorvel {

struct LoginContext;

class TForm_PRINT : public QDialog {
    Q_OBJECT
public:
    // station: the doctor station that opens the window, or nullptr.
    TForm_PRINT(LoginContext& ctx, DoctorStationLink* station = nullptr, QWidget* parent = nullptr);

    // Sets the shared values, runs the window modally and returns whether it
    // wrote the dispensing stamp.
    // visitNumber: the prescription's visit (prescription numbers are unique
    // within a visit only); empty when unknown. read: a Western print of
    // that prescription read just before (PrescriptionPrint::readWestern),
    // printed instead of reading it again.
    static bool run(QWidget* parent, LoginContext& ctx, const QString& kind, const QString& prescriptionNo,
                    DoctorStationLink* station = nullptr, const QString& visitNumber = {},
                    std::optional<WesternPrint> read = std::nullopt);

    bool dispensingStamped() const { return stamped_; }
    reports::ReportView* view() const { return view_; }
    const reports::Report& report() const { return report_; }
    QAction* command(const QString& objectName) const;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void open();

    LoginContext& ctx_;
    DoctorStationLink* station_;
    PrescriptionPrint rules_;
    reports::Report report_;
    reports::ReportView* view_;
    QLabel* kindLabel_;
    bool opened_ = false;
    bool closed_ = false;
    bool stamped_ = false;
    std::optional<WesternPrint> read_;
};

} // namespace zorvel
