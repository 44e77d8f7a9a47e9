#pragma once
// Drugs running short in the pharmacy: 库存下限提醒 of the system settings
// names a quantity in retail units; a drug whose stock over all its batches
// (CFHSL / CFL), expired lots left out, is below it is pointed out when
// stock-in opens.

#include <QString>
#include <vector>

namespace zorvel {

class Connection;

struct LowStockDrug {
    QString name;   // YPMC
    QString strength; // GG
    QString unit;   // LSDW
    double retailUnits = 0;
};

// The drugs below level, by name and strength (规格); none for a level of 0.
// Throws DbError.
std::vector<LowStockDrug> lowStock(Connection& c, double level);

// The notice naming them (the first 20, and how many more); empty for none.
QString lowStockNotice(const std::vector<LowStockDrug>& drugs, double level);

} // namespace zorvel
