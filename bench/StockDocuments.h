#pragma once
// The stock room's documents as the benchmarks fill them: three drugs of the
// sample looked up by name in the window's pick list, one purchase unit each
// from the usual supplier on a receipt, the split units they hold on a
// return. The n-th receipt and the n-th return go over the same drugs, so
// that a receipt and its return leave the stock as it was.

#include "ClinicBench.h"

#include "doctor/DrugList.h"
#include "pharmacy/DrugPickList.h"
#include "pharmacy/StockDocument.h"
#include "pharmacy/StockIn.h"

#include <QDate>

#include <type_traits>

namespace clinicbench {

constexpr size_t kDrugsPerDocument = 3;

// The drugs of the n-th document.
inline const zorvel::Drug& documentDrug(size_t n, size_t k)
{
    return sampleDrugs().at((n * kDrugsPerDocument + k) % sampleDrugs().size());
}

// The first row of a pick list (as filtered) with the drug's name holding at
// least `least`; -1 when none does.
inline int rowOf(zorvel::DrugPickList& list, const QString& name, double least = 0)
{
    for (int row = 0; row < list.count(); ++row)
        if (list.value(row, QStringLiteral("YPMC")).toString().trimmed() == name.trimmed()
            && (least <= 0 || list.value(row, QStringLiteral("CFHSL")).toDouble() >= least))
            return row;
    return -1;
}

// The n-th document's drugs looked up by name, each entered and "增加", on
// a document already started; why not when they are not all pending.
template <class Rules>
QString addDrugs(Rules& rules, size_t n)
{
    using F = typename Rules::Field;
    constexpr bool receipt = std::is_same_v<Rules, zorvel::StockIn>;
    for (size_t k = 0; k < kDrugsPerDocument; ++k) {
        const zorvel::Drug& d = documentDrug(n, k);
        rules.nameTyped(d.ypmc);
        int row = -1;
        if constexpr (receipt)
            row = rowOf(rules.dictionary(), d.ypmc);
        else
            row = rowOf(rules.stock(), d.ypmc, d.cfl);
        if (const auto s = rules.choose(row); !s.message.isEmpty())
            return QStringLiteral("not chosen: ") + s.message;
        rules.entry()[F::Supplier] = QStringLiteral("国药控股");
        // A receipt counts purchase units, a return the split units they hold.
        rules.entry()[F::Quantity] = receipt ? QStringLiteral("1") : zorvel::plainNumber(d.cfl);
        // A receipt brings its lot: the same one every time, so that one
        // batch per drug takes the receipts.
        if constexpr (receipt) {
            rules.entry()[F::Lot] = QStringLiteral("BENCH-1");
            rules.entry()[F::Expiry] = QDate::currentDate().addYears(2).toString(QStringLiteral("yyyy-MM-dd"));
        }
        if (const auto s = rules.enter(F::Quantity); !s.message.isEmpty())
            return QStringLiteral("not entered: ") + s.message;
        if (const auto s = rules.add(); !s.message.isEmpty())
            return QStringLiteral("not added: ") + s.message;
    }
    return rules.document().count() == int(kDrugsPerDocument) ? QString() : QStringLiteral("rows missing");
}

// "开始", then the n-th document's drugs.
template <class Rules>
QString fill(Rules& rules, size_t n)
{
    rules.start();
    return addDrugs(rules, n);
}

} // namespace clinicbench
