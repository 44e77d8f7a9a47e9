#pragma once
// The rules of the prescription print window, without widgets: the print
// kinds, the group brackets of Western prescriptions, the three-herbs-to-a-row
// layout of herbal ones, the total and the dispensing stamp.

#include "DoctorStationLink.h"
#include "reports/PrintSequence.h"
#include "reports/ReportData.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace zorvel {

class Connection;
struct LoginContext;
namespace reports {
class Report;
}

struct PrintKind {
    QString code;       // "3" … "8"
    QString caption;    // "历史处方-中西药-3" …
    PrescriptionFamily family;
    bool entryCheck;    // printed right after saving in the doctor station
    bool dispensing;    // printed from the pharmacy: stamps the prescription dispensed
};
// nullptr for a code that is no print kind.
const PrintKind* printKind(const QString& code);

// Whether a usage gives the drugs of a group through one drip or line, so
// that the print brackets the group: intravenous (静脉滴注, 静滴, 静脉推注),
// infusion (输液, 静脉输注) and drips (滴注). One rule for every print of a
// prescription: the doctor's, the pharmacy's and the history reprint.
bool isInfusionUsage(const QString& usage);

// One Western line as the bracket marks see it, in MAINFZH, SUBFZH order.
struct GroupedLine {
    QVariant group; // MAINFZH
    QString usage;  // YYFS
};
// Per group, a bracket from its first to its last infusion line: "┏" on the
// first, "┃" on the lines between, "┗" on the last; empty outside it, and
// for a group with fewer than two infusion lines.
QStringList bracketMarks(const std::vector<GroupedLine>& lines);

// Where a prescription stands, over its MZ_MXZ rows: still waiting for the
// pharmacy (none dispensed or refunded), and whether a row of it is still to
// be charged (neither charged nor refunded).
struct PrescriptionState {
    bool waiting = false;
    bool unpaid = false;
};

// A Western prescription's print read in one statement: the rows of
// westernRows() with the bracket marks as markGroups() leaves them, their
// total as total() gives it, and the prescription's state when read. The
// marks not stored yet are written when the print is made.
struct WesternPrint {
    reports::ReportData rows;
    QString total;
    PrescriptionState state;
    std::vector<std::pair<QVariant, QString>> unstoredMarks; // MZ_CFXX RID, FZBZ
};

// What opening the window came to.
struct PrintResult {
    reports::PrintOutcome outcome = reports::PrintOutcome::Failed;
    bool started = false; // past the entry and saved-lines checks
};

class PrescriptionPrint {
public:
    explicit PrescriptionPrint(LoginContext& ctx);
    // Narrows every query to one visit's prescription; empty: by number only.
    void setVisitNumber(const QString& visitNumber) { visit_ = visitNumber; }

    // Prepares the print of a kind into report, showing the window's messages
    // (with parent) when it cannot. The report is ready to show when the
    // outcome is Done.
    PrintResult prepare(const QString& kindCode, const QString& prescriptionNo, DoctorStationLink* station,
                        reports::Report& report, QWidget* parent);

    // How a print treats the marks a line already has: the print right after
    // saving marks the new lines; later prints (the pharmacy's, a reprint)
    // keep every stored mark and mark only lines that have none yet.
    enum class StoredMarks { Replace, Keep };
    // Writes the bracket marks of a Western prescription into MZ_CFXX.FZBZ;
    // false when it has no lines.
    bool markGroups(const QString& prescriptionNo, StoredMarks stored);
    // The lines joined with their prescription header, in MAINFZH, SUBFZH order.
    reports::ReportData westernRows(const QString& prescriptionNo);
    // Lays the herbs out three to a row in MZ_CFXX_PRN, replacing the rows of
    // this prescription only, and returns those rows; false (and the
    // columns without rows) when the prescription has no lines.
    bool layoutHerbs(const QString& prescriptionNo, reports::ReportData& rows);
    // The sum of JE over the prescription's lines, as text (ZJE).
    QString total(const QString& prescriptionNo);
    // The Western print in one read; nothing when the prescription has no
    // lines. Writes nothing.
    std::optional<WesternPrint> readWestern(const QString& prescriptionNo, StoredMarks stored);
    // Makes the next print of a Western kind use this read (of the same
    // prescription) instead of reading again.
    void useRead(WesternPrint read) { read_ = std::move(read); }
    // The Western print as prepare() makes it: the read given to useRead()
    // or a new one, its marks stored (one transaction when any is missing).
    std::optional<WesternPrint> westernPrint(const QString& prescriptionNo, StoredMarks stored);
    // FYDate = now and FYOperator = the operator on every MZ_MXZ row of it.
    // Only rows neither refunded nor dispensed yet are stamped (whether they
    // are charged the dispensing window asks), so two pharmacists cannot both
    // dispense one prescription. False when no row was stamped.
    bool stampDispensed(const QString& prescriptionNo);

private:
    // "MZCFH = ?" (and "MZID = ?" when a visit is set) for column prefix p,
    // its values appended to binds.
    QString match(const QString& p, const QString& prescriptionNo, QVariantList& binds) const;

    LoginContext& ctx_;
    QString visit_;
    Connection& c_;
    std::optional<WesternPrint> read_;
};

} // namespace zorvel
