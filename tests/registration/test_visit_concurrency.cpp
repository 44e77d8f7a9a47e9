// Many desks registering at once: every visit number unique, the counter
// advanced by exactly the number of stored registrations.
#include "registration/RegistrationDesk.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"

#include <QSet>
#include <QSqlQuery>
#include <atomic>
#include <thread>
#include <vector>

using namespace zorvel;
using zorvel::test::DbTest;

namespace {

// Lets eight threads save 250 registrations each, then checks the stored numbers against the
// counter. They must be distinct and fill the range from the old counter value without a gap.
class VisitConcurrency : public DbTest {};

TEST_P(VisitConcurrency, EightDesksAtOnce)
{
    constexpr int kDesks = 8;
    constexpr int kEach = 250;
    const int start = db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt();
    std::atomic<int> failures{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&, d] {
            // A Qt database connection belongs to the thread that made it, so each desk opens its
            // own.
            auto c = database().connect();
            LoginContext ctx = LoginContext::forOperator(*c, {}, QStringLiteral("desk%1").arg(d));
            RegistrationDesk desk(ctx);
            for (int i = 0; i < kEach; ++i) {
                RegistrationEntry e;
                e.name = QStringLiteral("患者%1-%2").arg(d).arg(i);
                try {
                    // Any text that is not blank will do; the stored number comes from the
                    // counter.
                    desk.save(e, QStringLiteral("preview"));
                } catch (const DbError&) {
                    // An exception leaving a thread would end the program, so errors are counted
                    // and checked after the join.
                    ++failures;
                }
            }
        });
    for (auto& t : desks)
        t.join();
    ASSERT_EQ(failures.load(), 0);

    QSqlQuery q = db().exec(QStringLiteral("SELECT MZID FROM MZ_GH"));
    QSet<int> numbers;
    int stored = 0;
    while (q.next()) {
        numbers << q.value(0).toInt();
        ++stored;
    }
    EXPECT_EQ(stored, kDesks * kEach);
    // The set drops repeats, so a duplicate number would make it smaller than the row count.
    EXPECT_EQ(numbers.size(), stored); // unique
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GHBH FROM MZ_GHBH")).toInt(), start + stored);
    for (int n = start; n < start + stored; ++n)
        EXPECT_TRUE(numbers.contains(n)) << n; // no gaps either
}

ZORVEL_BOTH_BACKENDS(VisitConcurrency);

} // namespace
