#pragma once
// Values one window sets for another window of the same workstation: the
// doctor station's mode, the combined query's mode and caption, and what the
// print window prints.

#include <QString>

namespace zorvel {

struct SharedValues {
    QString doctorStationMode;   // "西医" or "中医"
    QString queryMode;           // "MZ_YPRK", "MZ_MXZ_TF", ...
    QString queryCaption;
    QString printKind;
    QString printPrescriptionNo;
    QString printVisitNumber;    // the visit of that prescription; empty when unknown
};

SharedValues& sharedValues();

} // namespace zorvel
