#pragma once
// Rows the report tests print: prescriptions as the doctor station saves
// them, and plain rows of any table.

#include <QString>
#include <QVariantMap>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::test {

// One INSERT with the map's keys as column names.
void insertRow(Connection& c, const QString& table, const QVariantMap& values);

struct RxLine {
    int group = 1;          // MAINFZH
    int sub = 1;            // SUBFZH
    QString name;           // CFLR
    QString usage;          // YYFS
    double dose = 1;        // YCJL
    QString doseUnit;       // JLDW
    double quantity = 1;    // SL
    double price = 1;       // LSDJ; JE = SL × LSDJ
    QString spec;           // GG
    QString note;           // YFBZ (herbs)
};

// The header row in MZ_MXZ (open: every step date EmptyDate) and the lines
// in MZ_CFXX of one prescription.
void insertPrescription(Connection& c, const QString& visit, const QString& number, const QString& patient,
                        bool herbal, const std::vector<RxLine>& lines);

} // namespace zorvel::test
