/*
 * Checks how a typed password is compared with the stored one: blanks at the ends are ignored,
 * letter case counts, and the verdict tells a match against a hash from a match against clear
 * text.
 */
#include "db/Password.h"

#include <gtest/gtest.h>

using namespace zorvel;
using password::Verdict;

TEST(Password, HashIsSaltedAndVerifiesTrimmedCaseSensitiveText)
{
    const QString h = password::hash(QStringLiteral("  Secret1 "));
    EXPECT_TRUE(password::isHash(h));
    EXPECT_FALSE(h.contains(QStringLiteral("Secret1")));
    // The same trimmed text hashed again differs, so two hashes cannot be compared directly;
    // verify is needed.
    EXPECT_NE(h, password::hash(QStringLiteral("Secret1"))); // salted
    EXPECT_EQ(password::verify(h, QStringLiteral("Secret1")), Verdict::Match);
    EXPECT_EQ(password::verify(h, QStringLiteral(" Secret1  ")), Verdict::Match);
    EXPECT_EQ(password::verify(h, QStringLiteral("secret1")), Verdict::Mismatch);
    EXPECT_EQ(password::verify(h, QStringLiteral("Secret")), Verdict::Mismatch);

    const QString empty = password::hash(QString());
    EXPECT_EQ(password::verify(empty, QStringLiteral("  ")), Verdict::Match);
    EXPECT_EQ(password::verify(empty, QStringLiteral("x")), Verdict::Mismatch);
}

TEST(Password, ClearTextFromAnOlderDatabaseIsRecognised)
{
    EXPECT_FALSE(password::isHash(QStringLiteral("1234")));
    EXPECT_EQ(password::verify(QStringLiteral(" 1234 "), QStringLiteral("1234")), Verdict::MatchClearText);
    EXPECT_EQ(password::verify(QStringLiteral("Abc"), QStringLiteral("abc")), Verdict::Mismatch);
    // Nothing stored and nothing typed match, yet as clear text; a hashed empty password gives
    // Match.
    EXPECT_EQ(password::verify(QString(), QString()), Verdict::MatchClearText);
    EXPECT_EQ(password::verify(QString(), QStringLiteral("x")), Verdict::Mismatch);
}
