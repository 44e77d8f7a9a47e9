/*
 * Checks the Base64 encoder and decoder against each other: encode wraps its text into lines of 76
 * characters, encodeLine gives one unbroken line, and decode must return the original bytes from
 * either, even with foreign characters mixed in.
 */
#include "db/Base64.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zorvel;

TEST(Base64, BreaksWithCrLfAfterEvery76Characters)
{
    QByteArray data;
    for (int i = 0; i < 200; ++i)
        data.append(static_cast<char>(i));
    const QString text = base64::encode(data);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The 200 bytes make 67 groups of up to three, the last one padded, and 67 * 4 = 268
    // characters: three full lines and one of 40.
    ASSERT_EQ(lines.size(), 4); // 200 bytes -> 268 characters
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_EQ(lines[3].size(), 268 - 3 * 76);
    EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("\n\n")));
    EXPECT_EQ(base64::decode(text), data);
    // Exactly 57 bytes fill one line with no break.
    EXPECT_FALSE(base64::encode(QByteArray(57, 'x')).contains(QLatin1Char('\r')));
    // 58 bytes need 80 characters, so the last 4 go to a second line.
    EXPECT_TRUE(base64::encode(QByteArray(58, 'x')).contains(QStringLiteral("\r\n")));
}

TEST(Base64, ReaderIgnoresEverythingOutsideTheAlphabet)
{
    const QByteArray data = QStringLiteral("门诊收费单 report template <xml/>").toUtf8();
    const QString flat = base64::encodeLine(data);
    struct Case {
        const char* what;
        QString text;
    };
    QString lf, every10, stray;
    for (qsizetype i = 0; i < flat.size(); ++i) {
        lf += flat[i];
        every10 += flat[i];
        stray += flat[i];
        if (i % 64 == 63)
            lf += QLatin1Char('\n');
        // Ten is no multiple of four, so some breaks fall inside a group and the decoder must
        // carry it across them.
        if (i % 10 == 9)
            every10 += QStringLiteral("\r\n");
        if (i % 7 == 3)
            stray += QStringLiteral(" \t*中");
    }
    const Case cases[] = {
        {"one line", flat},
        {"LF every 64", lf},
        {"CR LF every 10", every10},
        {"blanks, tabs, symbols and CJK inside", stray},
        {"surrounding whitespace", QStringLiteral("  \r\n") + flat + QStringLiteral("\r\n\r\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64::decode(c.text), data) << c.what;
    EXPECT_TRUE(base64::decode(QString()).isEmpty());
    EXPECT_EQ(base64::decode(QStringLiteral("YQ")), QByteArray("a")); // padding missing
}
