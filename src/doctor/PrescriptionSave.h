#pragma once
// Saving a prescription: the complete lines and the charge row in one
// transaction, after the stock check; reading the stored lines back;
// deleting an uncharged one from the history.

#include "PrescriptionLines.h"
#include "safety/PatientSafety.h"

#include <QString>
#include <vector>

namespace zorvel {

struct LoginContext;
class PrescriptionHeader;

class PrescriptionSave {
public:
    enum class Outcome { Saved, Incomplete, StockShort, VisitNumberFailed };
    struct Result {
        Outcome outcome = Outcome::Incomplete;
        QString message;          // the text to show, empty when saved
        QString prescriptionNumber;
    };

    PrescriptionSave(const LoginContext& ctx, PrescriptionHeader& header, PrescriptionLines& lines);
    // Registers a walk-in patient first (the number stays in the header for
    // the next attempt), checks stock while it is managed, then writes the
    // lines and the charge row together. A database error while writing
    // throws DbError with nothing written.
    Result save();
    // What the save stores on the charge row beside the header: the
    // pregnancy, and the reason for saving in spite of what the checks stop
    // (the save adds its doctor and time).
    void setReview(const safety::Review& review) { review_ = review; }

    static QString incompleteMessage();

    // The lines stored under a prescription and visit number, by SUBFZH
    // then MAINFZH. Throws DbError.
    static std::vector<PrescriptionLine> storedLines(const LoginContext& ctx, const QString& prescriptionNumber,
                                                     const QString& visitNumber);

private:
    QString stockShortage(const PrescriptionLine& l);
    QString freePrescriptionNumber(const QString& number);

    const LoginContext& ctx_;
    PrescriptionHeader& header_;
    PrescriptionLines& lines_;
    safety::Review review_;
};

// Deleting a prescription (or an examination group) from the history.
class HistoryDelete {
public:
    enum class Outcome { Deleted, Refused };
    // Refused when charged or written by another doctor. Throws DbError.
    static Outcome check(const LoginContext& ctx, const QString& mainDoctor, const QVariant& chargedAt);
    static QString confirmation(const QString& prescriptionNumber, const QString& visitNumber);
    static void remove(const LoginContext& ctx, const QString& prescriptionNumber, const QString& visitNumber);
};

} // namespace zorvel
