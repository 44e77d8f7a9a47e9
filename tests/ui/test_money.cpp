// Amounts on screen and on printouts: rounded half away from zero on their
// decimal digits, free of binary noise.
#include "ui/Money.h"

#include <gtest/gtest.h>

using namespace zorvel;

// Runs tables of amounts through the money functions and compares the exact text. Here each row
// serves three of them: the amount gives text and whole cents, and the row's own cents, not the
// computed ones, are turned back into text, so a failure in one does not spread to another.
TEST(Money, RoundsHalfUpOnTheDecimalDigits)
{
    // 36.825 less 1e-13 still counts as a half and gives 36.83, while 36.8248 stays 36.82. A
    // negative that rounds to nothing loses its sign: -0.004 gives 0.00.
    struct Case {
        double amount;
        const char* text;
        qint64 cents;
    } const cases[] = {
        {0.125, "0.13", 13},       // exact in binary: a true half
        {2.675, "2.68", 268},      // 2.67499999… in binary
        {1.005, "1.01", 101},      // 1.00499999… in binary
        {0.285, "0.29", 29},
        {36.8248, "36.82", 3682},
        {20 - 19.9, "0.10", 10},   // 0.100000000000001
        {0.1 + 0.2, "0.30", 30},
        {36.825 - 1e-13, "36.83", 3683}, // noise of a long sum
        {0.004, "0.00", 0},
        {0.005, "0.01", 1},
        {9.995, "10.00", 1000},
        {99.999, "100.00", 10000},
        {0, "0.00", 0},
        {-0.0, "0.00", 0},
        {-0.004, "0.00", 0},
        {-2.675, "-2.68", -268},
        {-0.5, "-0.50", -50},
        {19.9 - 20, "-0.10", -10},
        {10, "10.00", 1000},
        {123456789.995, "123456790.00", 12345679000},
        {123456789.994, "123456789.99", 12345678999},
        {12345678901.23, "12345678901.23", 1234567890123},
        {1e-20, "0.00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " from " << c.amount);
        EXPECT_EQ(money::text(c.amount), QString::fromLatin1(c.text));
        EXPECT_EQ(money::cents(c.amount), c.cents);
        EXPECT_EQ(money::centsText(c.cents), QString::fromLatin1(c.text));
    }
}

TEST(Money, OtherNumbersOfDecimals)
{
    // With 0 decimals no point is shown, and a carry may add a digit: 999.5 gives 1000.
    struct Case {
        double amount;
        int decimals;
        const char* text;
    } const cases[] = {
        {12.5, 0, "13"},      {-12.5, 0, "-13"},      {0.4, 0, "0"},        {2.675, 1, "2.7"},
        {1.00005, 4, "1.0001"}, {36.8248, 3, "36.825"}, {0.1 + 0.2, 4, "0.3000"}, {999.5, 0, "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(money::fixed(c.amount, c.decimals), QString::fromLatin1(c.text));
    }
}

// Prices per unit: half away from zero to 4 decimals, at least 2 shown.
TEST(Money, PricesShowUpToFourDecimals)
{
    // Zeros past the second decimal are dropped: 18 / 12 gives 1.50, while 20 / 3 keeps four,
    // 6.6667.
    const std::pair<double, const char*> cases[] = {
        {0.085, "0.085"}, {95.0 / 1000, "0.095"}, {18.0 / 12, "1.50"}, {20.0 / 3, "6.6667"}, {45, "45.00"},
        {0.00005, "0.0001"}, {0.00004, "0.00"}, {-0.085, "-0.085"}, {2.125, "2.125"}, {1.23456, "1.2346"},
    };
    for (const auto& [price, text] : cases)
        EXPECT_EQ(money::priceText(price), QString::fromLatin1(text)) << price;
}
