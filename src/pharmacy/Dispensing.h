#pragma once
// src/pharmacy owns the pharmacy's windows: dispensing and its picker, patients' drug returns, stock-in, supplier
// returns and the stock ledger view.
//
// The dispensing window's rules, without widgets: the prescription taken
// from the picker (header and lines), the print kind by fee type, the check
// that it is still waiting (and whether it is charged) when "发药" is
// pressed, the pharmacist's second look at its safety checks (what the checks
// find in it now, with the doctor's reason for saving it in spite of a stop),
// and the query page "发药查询". TForm_YFFY binds them.

#include "reports/PrescriptionPrint.h"
#include "safety/PatientSafety.h"
#include "ui/TableModels.h"

#include <QString>

namespace zorvel {

struct LoginContext;

// The header of the prescription to dispense; every text trimmed.
struct DispensingHeader {
    QString name, sex, ageYears, ageMonths, weight, address, tel, diagnosis, visitNumber, prescriptionNumber;
    QString feeType; // not shown

    // Empties what the window shows after "发药" (the sex and fee type stay).
    void clear();
};

class Dispensing {
public:
    static constexpr int kQueryPageRows = 100;
    explicit Dispensing(const LoginContext& ctx, int queryPageRows = kQueryPageRows);

    DispensingHeader& header() { return header_; }
    const DispensingHeader& header() const { return header_; }
    // Forgets the prescription on show: the header and its lines.
    void clear();
    // The lines grid "药品名细" and the sum of its 金额.
    RowsModel& lines() { return lines_; }
    double linesTotal() const;
    // The lines grid's columns.
    enum LineColumn { SUBFZH, MAINFZH, CFLR, LSDJ, JE, GG, YYFS, ZXPL, YCJL, JLDW, ZYFS, SL, SLDW };

    enum class Choice { Taken, Rejected };
    // Takes a picker row (MZ_MXZ header columns). A waiting prescription
    // brings its lines and its values into the header. Any other (dispensed,
    // refunded, no number) is rejected: header and lines are emptied so that
    // nothing can be dispensed by accident.
    // Throws DbError with header and lines unchanged.
    Choice take(const RowsModel& rows, int row);

    // The prescription taken checked again as it is stored, with the
    // visit's other prescriptions of its day and the patient's allergies as
    // kept now: the findings that involve it, one row each (the doctor
    // station's list), and what the doctor stored. Empty when none is taken.
    RowsModel& safetyRows() { return safetyRows_; }
    const std::optional<safety::StoredCheck>& safetyCheck() const { return safety_; }
    // "未发现用药安全问题", or how many stops and warnings there are.
    QString safetySummary() const;
    // "医生理由：…（孙承志 2025-01-01 10:00:00）", "妊娠" when recorded; empty
    // when the doctor stored neither.
    QString doctorNote() const;
    // A finding of the prescription stops: 发药 asks first.
    bool needsSecondCheck() const;
    // The question before 发药 of such a prescription (Enter declines).
    QString secondCheckQuestion() const;

    // "7" for Western and patent drugs, "8" for herbal ones, empty otherwise.
    static QString printKindFor(const QString& feeType);
    QString printKind() const { return printKindFor(header_.feeType); }
    // "发药": where the header's prescription stands now (another workstation
    // may have dispensed, refunded or charged it since it was chosen), in one
    // read. For a Western prescription that read also brings its print
    // (print, set to the header's visit, reads it), kept in print for the
    // print window. Throws DbError.
    struct Readiness {
        PrescriptionState state;
        std::optional<WesternPrint> print;
    };
    Readiness readiness(PrescriptionPrint& print) const;
    // The question before handing out an unpaid prescription.
    QString unpaidQuestion() const;

    // "发药查询".
    enum class QueryBy { Name, VisitNumber, Date };
    RowsModel& queryRows() { return queryRows_; }
    // Lists pharmacy drug lines, newest first, a page at a time as the list
    // scrolls; a date query takes the times as "yyyy-MM-dd hh:mm:ss" and
    // reads nothing (false) when one is not a valid time. Throws DbError.
    bool query(QueryBy by, const QString& text, const QString& from, const QString& to);

    static QString chooseFailedMessage();     // "查询药品失败!"
    static QString noPatientMessage();        // "发药" with no name
    static QString notWaitingMessage();       // dispensed or refunded meanwhile
    static QString dispensedMessage();        // "药品发放成功!"

private:
    const LoginContext& ctx_;
    int queryPageRows_;
    DispensingHeader header_;
    RowsModel lines_;
    RowsModel queryRows_;
    RowsModel safetyRows_;
    std::optional<safety::StoredCheck> safety_;
    std::vector<safety::Finding> findings_; // those of the prescription taken
};

} // namespace zorvel
