#pragma once
// The till's visit picker, without widgets: the visits it lists (the recent
// registrations, or the visits of the charge lines of a time range, a
// withdrawn registration marked), a visit's open lines and its prescriptions'
// drugs, and the take-over of a visit into the till's header, lines and drug
// detail. TForm_DRCFH binds it.

#include "ui/PickerRows.h"
#include "ui/TableModels.h"

#include <QList>
#include <QString>

namespace zorvel {

struct LoginContext;
struct TillHeader;
class TillLines;

class TillVisits : public PickerRows {
public:
    explicit TillVisits(const LoginContext& ctx);

    // 就诊号, 姓名, 退号, 性别, 就诊医师, 就诊科室; a withdrawn
    // registration's row tinted.
    RowsModel& rows() override { return visits_; }
    // The listed visit's lines neither charged nor refunded.
    RowsModel& openLines() { return open_; }
    // The drugs of the listed visit's prescriptions.
    RowsModel& drugs() { return drugs_; }
    // The columns the search box looks in: visit number, name, department,
    // doctor.
    static QList<int> searchedColumns();

    // The recent registrations: the server's today, or the last 24 hours of
    // the embedded file, in the order they were made. Throws DbError.
    void loadOpening() override;
    // The charge lines created between two times (valid "yyyy-MM-dd
    // hh:mm:ss"), with the doctor, department and withdrawal of their
    // visit's registration. Throws DbError.
    void queryRange(const QString& from, const QString& to) override;
    // The open lines of the visit of a listed row; the drugs emptied.
    // Throws DbError.
    void showOpenLines(int row);
    // Every drug of the visit of a listed row. Throws DbError.
    void showDrugs(int row);

    // Takes the visit of a listed row over: its open lines into lines, the
    // header from the first of them (from the registration when it has none
    // and the choice was a double-click, which takes the identity number and
    // appointment as well), and into detail the drugs of the visit's last
    // drug prescription among the lines. Throws DbError.
    void takeOver(int row, bool fromDoubleClick, TillHeader& header, TillLines& lines, RowsModel& detail);

private:
    const LoginContext& ctx_;
    RowsModel visits_;
    RowsModel open_;
    RowsModel drugs_;
};

} // namespace zorvel
