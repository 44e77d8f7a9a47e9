#pragma once
// Examinations and treatments ordered from the doctor station: the lines of
// one order and its save, which registers a walk-in patient first, stores
// the lines as open charge rows of the visit, and gives the sheet
// "检查治疗单" to print. No widgets here; TForm_JCZL binds them.

#include "ItemLines.h"
#include "reports/PrintSequence.h"

#include <QDateTime>
#include <QString>

namespace zorvel {

class Connection;
struct LoginContext;
class PrescriptionHeader;

class ExaminationOrder {
public:
    ExaminationOrder(const LoginContext& ctx, PrescriptionHeader& header);

    ItemLines& lines() { return lines_; }
    const ItemLines& lines() const { return lines_; }
    // The columns of the lines grid; 0 is hidden.
    enum Column { Hidden, Item, Price, Quantity, Department, ExecutingDepartment, Amount };

    // The values a line gets when the doctor adds an item.
    QVariantMap addedValues() const;

    enum class Outcome {
        Saved,
        NothingToSave, // no line: "保 存 失 败！"
        NoVisit,       // the walk-in registration failed: nothing stored
        Failed,        // the database refused the lines: nothing stored
    };
    struct SaveResult {
        Outcome outcome = Outcome::Failed;
        QString message;            // for the user, empty when saved
        QString prescriptionNumber; // the number the lines were stored under
    };
    // Stores the lines; "now" is the save time (the prescription number is its
    // time code). The lines and the removal of discarded ones are one
    // transaction; the walk-in registration before them stays even when the
    // lines then fail, so a second attempt does not register again.
    SaveResult save(const QDateTime& now = QDateTime::currentDateTime());

    // The sheet of the lines stored under a prescription number for the
    // header's visit, with the answers to XM, MZID and CZY. Throws DbError.
    reports::PrintJob sheet(const QString& prescriptionNumber) const;
    // The sheet's rows: the visit's lines stored under the number, in their
    // order. Throws DbError.
    static reports::ReportData sheetRows(Connection& c, const QString& prescriptionNumber, const QString& visit);
    // The sheet of the lines stored under a prescription and visit number,
    // answering XM with the patient and MZID with shownVisit. Throws DbError.
    static reports::PrintJob storedSheet(const LoginContext& ctx, const QString& prescriptionNumber,
                                         const QString& visitNumber, const QString& patient, const QString& shownVisit);

private:
    const LoginContext& ctx_;
    PrescriptionHeader& header_;
    ItemLines lines_;
};

} // namespace zorvel
