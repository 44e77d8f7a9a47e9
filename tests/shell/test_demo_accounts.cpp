// The demo accounts of the README: each logs in with its stated password and
// finds the commands of its role enabled in the main window, and no others.
#include "shell/ShellTestSupport.h"
#include "startup/LoginRules.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// The members follow the column order of the README table, because readmeAccounts() fills them by
// position. All four are QString, so the compiler would not notice if two of them changed places.
struct Account {
    QString office, user, role, password;
};

// The rows of the table under "## Demo accounts" in README.md.
QList<Account> readmeAccounts()
{
    // The macro is joined to the path as a string literal, so the build must define it with
    // quotes. The file is found in the source tree wherever the test is run from.
    QFile f(QStringLiteral(ZORVEL_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## Demo accounts"));
    if (start < 0)
        return {};
    // The search starts one character on, since start points at the newline of the heading itself
    // and would be found again. With no later heading the result is -1 and mid() takes the rest of
    // the file.
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    QList<Account> out;
    for (const QString& line : text.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')) || line.startsWith(QStringLiteral("|---")))
            continue;
        const QStringList cells = line.split(QLatin1Char('|'));
        // A row "| a | b | c | d |" splits into six cells with an empty one at each end, so the
        // data sits in cells 1 to 4. The size is tested first to keep cells[1] in range.
        if (cells.size() < 6 || cells[1].contains(QStringLiteral("department")))
            continue; // the header
        auto cell = [&](int i) { return cells[i].trimmed(); };
        out.append({cell(1), cell(2), cell(3), cell(4).remove(QLatin1Char('`'))});
    }
    return out;
}

// What each role of the README works with; the administrator holds every right.
QStringList roleCommands(const QString& role)
{
    // Drops a remark in brackets: "doctor (surgery)" becomes "doctor", and a role without " ("
    // stays whole.
    const QString kind = role.section(QStringLiteral(" ("), 0, 0);
    if (kind == QLatin1String("doctor"))
        return {"NMZXYCF", "NMZZYCF", "NCFCX"};
    if (kind == QLatin1String("registration clerk"))
        return {"NGHDJ", "NGHJKBB", "NGHCX", "NTHCX"};
    if (kind == QLatin1String("cashier"))
        return {"NMZSF", "NMZTF", "NCFCX", "NTFCX", "NSFCX", "NZH_TFCX", "NSFJKBB", "NSRTJBB"};
    if (kind == QLatin1String("pharmacist"))
        return {"NYFFY",   "NYFTY", "NYPRK", "NYPTH",     "NXQKCYJ",   "NYPRKCX",  "NYPTHCX",
                "NYFKCCX", "NFYCX", "NTYCX", "NYPRKTJBB", "NYFFYTJBB", "NYFKCTJBB"};
    // An unknown role gets an empty list, which the test reports as a failure instead of expecting
    // every command to be disabled.
    return {};
}

// Offered by back end and department as well; the rights tests cover them.
const QStringList kAdministratorCommands = {"NSJQL", "NDYBBSJ", "NTSCX", "NQYDFWQ"};

class DemoAccounts : public DbTest {};

TEST_P(DemoAccounts, EachLogsInAndFindsTheCommandsOfItsRole)
{
    const QList<Account> accounts = readmeAccounts();
    // The reader returns an empty list when the README or its heading is missing. Without this
    // count the loop below would then check nothing and pass.
    ASSERT_EQ(accounts.size(), 9) << "README.md: the demo accounts table";
    const QStringList all = column(db(), QStringLiteral("SELECT CDMCEN FROM MZ_CDMC ORDER BY XH"));
    MessageRecorder rec;

    for (const Account& a : accounts) {
        SCOPED_TRACE((a.office + QLatin1Char('/') + a.user + QStringLiteral(" (") + a.role + QLatin1Char(')'))
                         .toStdString());
        const bool administrator = a.role.startsWith(QStringLiteral("administrator"));
        const QStringList granted = administrator ? all : roleCommands(a.role);
        ASSERT_TRUE(administrator || !granted.isEmpty()) << "a role this test does not know";

        LoginContext ctx;
        ASSERT_EQ(LoginRules(db()).login(a.office, a.user, a.password, false, ctx), LoginRules::Outcome::Ok);
        TForm_ZCK w(ctx);
        w.show();
        EXPECT_TRUE(rec->entries.isEmpty()) << rec->texts().join(QLatin1Char('|')).toStdString();

        for (const QString& name : all) {
            if (kAdministratorCommands.contains(name))
                continue;
            // Compared in both directions: a command enabled beyond the role fails just as a
            // missing one does.
            ASSERT_NE(w.command(name), nullptr) << name.toStdString();
            EXPECT_EQ(w.command(name)->isEnabled(), granted.contains(name)) << name.toStdString();
        }
        for (const auto& [button, command] : kFollowingButtons)
            EXPECT_EQ(w.command(QString::fromUtf8(button))->isEnabled(), granted.contains(QString::fromUtf8(command)))
                << button;
    }
}

// TEST_P only defines the test; without an instantiation for the fixture it would not run.
ZORVEL_BOTH_BACKENDS(DemoAccounts);

} // namespace
