#pragma once
// 调入处方号: the till takes over a visit: its header, its open lines and the
// drugs of a prescription.

#include "TillVisits.h"
#include "ui/PickerWindow.h"

namespace zorvel {

struct LoginContext;
struct TillHeader;
class RowsModel;
class TillLines;

class TForm_DRCFH : public PickerWindow {
    Q_OBJECT
public:
    TForm_DRCFH(const LoginContext& ctx, TillHeader& header, TillLines& lines, RowsModel& drugDetail,
                QWidget* parent = nullptr);

    TillVisits& rules() { return visits_; }
    QTableView* visits() const { return list(); }
    RowsModel* openLines() { return &visits_.openLines(); }
    RowsModel* prescriptionLines() { return &visits_.drugs(); }

    void previewVisit(int row);                 // click on a visit
    void previewLines();                        // click on an open line
    bool takeOver(bool fromDoubleClick);        // "调入" / double-click

protected:
    void choose(Gesture how) override;
    void columnsFitted() override;

private:
    TillHeader& header_;
    TillLines& lines_;
    RowsModel& detail_;
    TillVisits visits_;
};

} // namespace zorvel
