// Kept drug rows: a list too big for the budget is not kept beyond the
// lists that read it, and the least recent places go to make room.
#include "stock/KeptDrugRows.h"

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

keptdrugrows::Rows rowsOf(qsizetype count, qsizetype fields)
{
    keptdrugrows::Rows r;
    for (qsizetype f = 0; f < fields; ++f)
        r.fields << QStringLiteral("F%1").arg(f);
    r.rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        r.rows << QVariantList(fields, QVariant(static_cast<int>(i)));
    r.count = 1;
    return r;
}

TEST(KeptDrugRows, KeepsWithinItsBudgetOnly)
{
    keptdrugrows::forgetAll();
    // A big clinic's stock: 55,000 batches of 18 columns.
    keptdrugrows::keep(QStringLiteral("big"), rowsOf(55000, 18));
    EXPECT_FALSE(keptdrugrows::find(QStringLiteral("big")));

    keptdrugrows::keep(QStringLiteral("a"), rowsOf(10000, 18));
    keptdrugrows::keep(QStringLiteral("b"), rowsOf(10000, 18));
    ASSERT_TRUE(keptdrugrows::find(QStringLiteral("a"))); // now the most recent
    EXPECT_EQ(keptdrugrows::find(QStringLiteral("a"))->rows.size(), 10000);
    // A third of the same size overflows the budget: the least recent goes.
    keptdrugrows::keep(QStringLiteral("c"), rowsOf(10000, 18));
    EXPECT_TRUE(keptdrugrows::find(QStringLiteral("c")));
    EXPECT_TRUE(keptdrugrows::find(QStringLiteral("a")));
    EXPECT_FALSE(keptdrugrows::find(QStringLiteral("b")));
    keptdrugrows::forgetAll();
}

} // namespace
