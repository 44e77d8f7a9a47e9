#pragma once
// What the print window needs from the doctor station. The doctor station
// implements this and hands itself to the print window it opens; the
// dispensing window hands none.

#include <QString>

namespace zorvel {

enum class PrescriptionFamily { Western, Herbal };

class DoctorStationLink {
public:
    virtual ~DoctorStationLink() = default;
    // The patient name field of the station's header.
    virtual QString patientName() const = 0;
    // Lines in the station's Western or herbal lines list.
    virtual int lineCount(PrescriptionFamily family) const = 0;
    // Re-reads the Western lines list from MZ_CFXX for the prescription the
    // station shows, ordered by SUBFZH then MAINFZH.
    virtual void reloadWesternLines() = 0;
    // StartNewPrescription for the mode "西医" or "中医": the station shows an
    // empty new prescription.
    virtual void startNewPrescription(const QString& mode) = 0;
};

} // namespace zorvel
