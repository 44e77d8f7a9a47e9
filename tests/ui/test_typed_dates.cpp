// Date and time boxes read as typed: a day or time that does not exist is
// refused naming the box, never turned into another one.
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

// Replaces what the box holds by typing, as at the keyboard; an empty text
// clears it.
void retype(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // Characters arrive as key events, so what the box refuses while typing is refused here too;
    // setText would pass a validator by. An empty text sends no keys and leaves the box cleared.
    QTest::keyClicks(box, text);
}

// Shared by both tests; what is accepted must read back exactly as listed.
struct Case {
    const char* typed;
    const char* read; // empty: refused
};

TEST(TypedDates, ADateBoxReadsOnlyDaysThatExist)
{
    // 29 February separates the years: it is refused for 2025 and read for 2024.
    const Case cases[] = {
        {"2026-02-30", ""}, {"2026-13-01", ""}, {"2025-02-29", ""}, {"2026-00-10", ""}, {"", ""},
        {"2024-02-29", "2024-02-29"}, {"2026-12-31", "2026-12-31"},
    };
    QWidget window;
    auto* other = new QLineEdit(&window);
    QLineEdit* box = form::dateBox(&window, QDate(2027, 1, 3));
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(box->text(), QStringLiteral("2027-01-03"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageRecorder rec;
        retype(box, QString::fromLatin1(c.typed));
        // The focus leaves the box before the read, so finding it there afterwards shows that
        // readDate put it back.
        other->setFocus();
        // Starts as a word no read produces, so an empty day after a refusal proves that it was
        // cleared and not just left alone.
        QString day = QStringLiteral("unread");
        const bool read = form::readDate(&window, box, QStringLiteral("预约日期"), &day);
        if (*c.read) {
            EXPECT_TRUE(read);
            EXPECT_EQ(day, QString::fromLatin1(c.read));
            EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
        } else {
            EXPECT_FALSE(read) << day.toStdString();
            EXPECT_TRUE(day.isEmpty());
            EXPECT_EQ(rec->texts(), QStringList{QStringLiteral("预约日期不是正确的日期（yyyy-mm-dd）！")});
            EXPECT_TRUE(box->hasFocus()); // to be typed again
        }
    }
}

// The query windows' time boxes, read by their labels' captions.
TEST(TypedDates, TimeBoxesReadOnlyTimesThatExistAndNameTheBox)
{
    const Case cases[] = {
        {"2026-02-30 08:00:00", ""},
        {"2026-13-01 08:00:00", ""},
        {"2025-02-29 08:00:00", ""},
        {"2026-01-05 23:60:00", ""},
        {"2026-01-05 24:00:00", ""},
        {"", ""},
        {"2024-02-29 08:00:00", "2024-02-29 08:00:00"},
        {"2026-01-05 23:59:59", "2026-01-05 23:59:59"},
    };
    QWidget window;
    const QDateTime now(QDate(2027, 1, 3), QTime(9, 30, 0));
    QLineEdit* from = form::timeBox(&window, now.addDays(-7));
    QLineEdit* to = form::timeBox(&window, now);
    auto* layout = new QHBoxLayout(&window);
    for (auto [caption, box] : {std::pair{QStringLiteral("起始时间"), from}, std::pair{QStringLiteral("终止时间"), to}}) {
        auto* label = new QLabel(caption, &window);
        // readTimeRange gets no captions; the buddy link is what ties a box to the name its
        // message must use.
        label->setBuddy(box);
        layout->addWidget(label);
        layout->addWidget(box);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Two boxes by eight cases; each time one box is retyped while the other keeps a valid time,
    // so a refusal can only concern the retyped one.
    for (QLineEdit* box : {from, to})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (box == from ? " in 起始时间" : " in 终止时间"));
            MessageRecorder rec;
            from->setText(QStringLiteral("2026-01-01 00:00:00"));
            // The order of the two times is not judged: 2024-02-29 typed as the end lies before
            // the start of 2026-01-01 and is still expected to be read.
            to->setText(QStringLiteral("2026-01-31 00:00:00"));
            retype(box, QString::fromLatin1(c.typed));
            QString start, end;
            const bool read = form::readTimeRange(&window, from, to, &start, &end);
            if (*c.read) {
                EXPECT_TRUE(read);
                // Only the retyped box's result is compared.
                EXPECT_EQ(box == from ? start : end, QString::fromLatin1(c.read));
                EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join('|').toStdString();
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(rec->texts(),
                          QStringList{form::badTimeMessage(box == from ? QStringLiteral("起始时间") : QStringLiteral("终止时间"))});
                EXPECT_TRUE(box->hasFocus());
            }
        }
}

} // namespace
