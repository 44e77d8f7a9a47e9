// zorvel-setup: creates a clinic database on the embedded back end or on a
// PostgreSQL server, with the rows the installation supplies and, on request,
// a demo clinic.

#include "db/Connection.h"
#include "db/ProgramHome.h"
#include "StockCheck.h"
#include "audit/LogCheck.h"
#include "schema/Backup.h"
#include "schema/ServerCopy.h"
#include "schema/Setup.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// It goes to standard output for --help and to standard error behind the message for wrong
// arguments. The text is UTF-8, so it must be turned into a QString with fromUtf8.
const char* kUsage =
    "用法 / usage:\n"
    "  zorvel-setup --embedded [PATH] [--demo] [--admin-password -] [--clinic-name NAME] [--force]\n"
    "  PGPASSWORD=... zorvel-setup --server \"host=... port=... dbname=... user=...\" [--demo]\n"
    "               [--admin-password -] [--clinic-name NAME] [--force]\n"
    "\n"
    "  --embedded PATH   the embedded database file (default: KORAData.db in the program home:\n"
    "                    $ZORVEL_HOME, else ~/.local/share/ZORVEL when installed, else the\n"
    "                    program's folder in a build tree)\n"
    "  --server CONNINFO an existing, empty PostgreSQL database. Leave the password out: it is taken\n"
    "                    from PGPASSWORD or ~/.pgpass as for every PostgreSQL program (password=...\n"
    "                    in CONNINFO also works, but shows on the command line)\n"
    "  --demo            add a demo clinic (departments, staff, drugs, dictionaries)\n"
    "  --admin-password -\n"
    "                    read the password of the administrator \"Admin\" of \"信息科\" from standard\n"
    "                    input (one line; asked for without echo on a terminal). A value other than\n"
    "                    \"-\" is taken as the password itself. Default: \"admin\" with --demo, otherwise\n"
    "                    a random one that is printed once\n"
    "  --force           replace an existing database: an embedded file is kept as PATH.bak-<time>\n"
    "                    (refused while a program has it open),\n"
    "                    on the server the clinic's tables are dropped and made anew\n"
    "\n"
    "  zorvel-setup --backup FILE [--embedded PATH | --server CONNINFO]\n"
    "                    copies the embedded database into FILE, consistently even while ZORVEL is\n"
    "                    in use (gzip-compressed when FILE ends in .gz); a server database is\n"
    "                    dumped with pg_dump in its custom format\n"
    "                    (restored by its administrator with pg_restore, see README)\n"
    "  zorvel-setup --restore FILE [--embedded PATH]\n"
    "                    puts the backup FILE (a .db or a compressed .db.gz) in place of the embedded\n"
    "                    database after checking it is a healthy clinic database; the current file is kept as\n"
    "                    PATH.before-restore-<time>. Refused while any program (ZORVEL on any\n"
    "                    workstation) has the database open\n"
    "\n"
    "  PGPASSWORD=... zorvel-setup --copy-to-server \"host=... dbname=... user=...\" [--embedded PATH]\n"
    "                    moves the clinic of the embedded database (default: KORAData.db in the\n"
    "                    program home) into an empty PostgreSQL database (UTF8, PostgreSQL 11 or\n"
    "                    later): makes the clinic's tables there, copies every row in one\n"
    "                    transaction, and prints the row counts and the sums of every number\n"
    "                    column on both sides, which must be equal for the copy to stay. The file\n"
    "                    is only read; a server database that already holds a clinic is refused\n"
    "                    (best run while no workstation has the file open: it says whether one has)\n"
    "\n"
    "  zorvel-setup --version | --help\n"
    "\n"
    "  zorvel-setup --check-stock --embedded [PATH] | --server CONNINFO\n"
    "                    compares every stock batch with the sum of its stock ledger, prints the\n"
    "                    batches that differ and exits with 1 when there are any (a database made\n"
    "                    before the ledger gets it first, opening with each batch's quantity)\n"
    "\n"
    "  zorvel-setup --verify-log --embedded [PATH] | --server CONNINFO\n"
    "                    walks the operation log's chain of hashes and prints the first row that\n"
    "                    breaks it, and the charges, refunds and stock changes since the log began\n"
    "                    that have no log row; exits with 0 when the log is whole, 1 when it is not,\n"
    "                    2 when the database has no operation log\n";

// One line of standard input, without its line end; asked for without echo
// when standard input is a terminal.
std::optional<QString> readPasswordLine()
{
    // With piped input there is no prompt and the terminal settings are left alone, so scripts can
    // feed the password in.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    if (terminal) {
        // The prompt goes to standard error, which keeps it out of redirected output. It is
        // flushed because the program waits for input right after it.
        QTextStream(stderr) << "Admin（信息科）的密码 / password of Admin: " << Qt::flush;
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            // The change is made on a copy, since the saved settings are needed to bring the echo
            // back after the line is read.
            termios quiet = saved;
            // Only the echo is switched off; the terminal still collects a whole line, so the
            // backspace key works as usual.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the line is ended here for the output that
        // follows.
        QTextStream(stderr) << '\n';
    }
    // Nothing is returned only when the input ended before a single character came. An empty line
    // comes back as an empty text, which the caller refuses as well.
    if (!got && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The letters and digits that are easily confused, such as I, l, O, 0 and 1, are missing from the
// alphabet, as the password is read off the screen and typed in. That leaves 56 characters; the
// size of the array counts the closing zero too, so 1 is taken off and the index runs from 0 to
// 55. The numbers come from the operating system's generator.
QString randomPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// It hands the code back so that a caller can write "return fail(...)". The default of 1 stands
// for work that failed; 2 is passed for wrong arguments and, in the two checks, for a check that
// could not be made.
int fail(const QString& message, int code = 1)
{
    QTextStream(stderr) << "zorvel-setup: " << message << '\n';
    return code;
}

// --backup FILE / --restore FILE on the embedded database.
int backupOrRestore(const QString& backupFile, const QString& restoreFile, const QString& server, QString embedded)
{
    // main calls this when at least one of the two files is named, so past this test exactly one
    // of them is.
    if (!backupFile.isEmpty() && !restoreFile.isEmpty())
        return fail(QStringLiteral("choose one of --backup and --restore"), 2);
    if (!server.isEmpty() && !restoreFile.isEmpty())
        return fail(QStringLiteral("服务器数据库由其管理员用 pg_restore 恢复（见 README）。\n"
                                   "A server database is restored by its administrator with pg_restore (see README)."),
                    2);
    // Restoring was turned away above, so a server can only mean a backup from here on.
    if (!server.isEmpty()) {
        QString problem;
        const auto settings = zorvel::ConnectionSettings::fromConnInfo(server, &problem);
        if (!settings)
            return fail(problem, 2);
        try {
            zorvel::schema::backupServer(*settings, backupFile);
        } catch (const zorvel::schema::SetupError& e) {
            return fail(e.message());
        }
        QTextStream(stdout) << "已备份 / backed up: " << settings->database << " -> " << backupFile << '\n';
        return 0;
    }
    // The default path is looked up only now, as a server backup has no use for it.
    if (embedded.isEmpty())
        embedded = zorvel::home::embeddedDbPath();
    try {
        if (!backupFile.isEmpty()) {
            zorvel::schema::backupEmbedded(embedded, backupFile);
            QTextStream(stdout) << "已备份 / backed up: " << embedded << " -> " << backupFile << '\n';
        } else {
            // The returned path is where the replaced file was put aside. It is empty when there
            // is none to report, and then the second message is left out.
            const QString kept = zorvel::schema::restoreEmbedded(restoreFile, embedded);
            QTextStream(stdout) << "已恢复 / restored: " << restoreFile << " -> " << embedded << '\n';
            if (!kept.isEmpty())
                QTextStream(stdout) << "原文件已保留为 / the previous file is kept as: " << kept << '\n';
        }
    } catch (const zorvel::schema::SetupError& e) {
        return fail(e.message());
    } catch (const zorvel::DbError& e) {
        return fail(QStringLiteral("数据库错误 / database error: ") + e.message());
    }
    return 0;
}

// --copy-to-server CONNINFO [--embedded PATH]: exit 0 when the copy is on the
// server with every count and sum equal, 1 when it is not there.
int copyToServer(const QString& conninfo, QString embedded)
{
    const auto settings = zorvel::ConnectionSettings::fromConnInfo(conninfo);
    if (!settings)
        return fail(QStringLiteral("cannot read the connection text (expected key=value pairs)"), 2);
    // Without this the name would be filled in by the connection library's defaults, and the copy
    // could land in a database nobody named.
    if (settings->database.isEmpty())
        return fail(QStringLiteral("the connection text names no database (dbname=...)"), 2);
    if (embedded.isEmpty())
        embedded = zorvel::home::embeddedDbPath();
    QTextStream out(stdout);
    // Source and target are printed before the work begins. Only the database and the host are
    // named, never the connection text, as that may hold a password. The use of the file is
    // reported but does not stop the copy.
    out << "源 / from: " << embedded << "\n目标 / to: " << settings->database << " on "
        << (settings->host.isEmpty() ? QStringLiteral("local socket") : settings->host) << '\n'
        << zorvel::schema::fileUseText(embedded, zorvel::schema::embeddedFileUse(embedded)) << '\n'
        << Qt::flush;
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    using Phase = zorvel::schema::CopyProgress::Phase;
    // What the last progress call reported is remembered here so that a file or pipe does not get
    // a line for each call. The first call always prints, because an unset phase differs from any
    // phase.
    std::optional<Phase> lastPhase;
    QString lastTable;
    int lastPercent = -1;
    zorvel::schema::CopyOptions options;
    // Into a file or pipe a line per table with rows, per phase and per tenth
    // done; on a terminal one line kept up to date.
    options.progress = [&](const zorvel::schema::CopyProgress& p) {
        // The percentage is padded to three places, so 42 gives "[ 42%]" and the texts stay
        // aligned. The text is put in last, so a percent sign in it is not taken for a
        // placeholder.
        const QString line = QStringLiteral("[%1%] %2").arg(p.percent(), 3).arg(p.text());
        if (terminal)
            out << '\r' << line.leftJustified(60) << Qt::flush;
        else if (p.phase != lastPhase || p.percent() / 10 != lastPercent / 10
                 || (p.phase == Phase::Rows && p.table != lastTable && p.tableRows > 0))
            out << line << '\n' << Qt::flush;
        // These are updated on every call, including those that print nothing, so each call is
        // compared with the one just before it. A step from 39 to 40 percent prints a line; one
        // from 41 to 49 within the same table and phase does not.
        lastPhase = p.phase;
        lastTable = p.table;
        lastPercent = p.percent();
        return true;
    };
    try {
        // The callback above refers to out and the variables of this function, which is fine as
        // the copy finishes before they go away.
        const zorvel::schema::CopyReport report = zorvel::schema::copyToServer(embedded, *settings, options);
        // The progress line on a terminal has no line end of its own, so one is added before other
        // text. The error paths below do the same.
        if (terminal)
            out << '\n';
        out << "核对：每张表的行数和每个数值列的合计，文件 = 服务器 / proof: rows and sums, file = server\n";
        for (const QString& line : report.lines())
            out << "  " << line << '\n';
        // A proof that differs arrives as a report and not as an exception, so it has to be asked
        // for here. The lines printed above show where the two sides part.
        if (!report.committed) {
            // Standard output is buffered in out while fail writes to standard error, so the flush
            // keeps the proof ahead of the message.
            out << Qt::flush;
            return fail(QStringLiteral("核对不相符，复制已撤销，服务器上没有留下任何数据。\n"
                                       "The proof differs: the copy was undone, nothing was left on the server."));
        }
        // Each placeholder stands twice, once for either language, and a single arg() fills both
        // places. The values must be given in the order tables, rows, seconds.
        out << QStringLiteral("全部相符：%1 张表、%2 行已复制到服务器，用时 %3 秒。\n"
                              "Every count and sum is equal: %1 tables, %2 rows copied in %3 s.\n"
                              "下一步：在每台工作站的登录窗口中把数据库连接指向这个服务器（见使用手册）。\n"
                              "Next: point every workstation at the server in its login window (see the manual).\n")
                   .arg(report.tables.size())
                   .arg(report.rows)
                   .arg(report.seconds, 0, 'f', 1);
    } catch (const zorvel::schema::SetupError& e) {
        if (terminal)
            out << '\n';
        out << Qt::flush;
        return fail(e.message());
    } catch (const zorvel::DbError& e) {
        if (terminal)
            out << '\n';
        out << Qt::flush;
        return fail(QStringLiteral("数据库错误，没有复制任何数据 / database error, nothing was copied: ") + e.message());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // It must exist before arguments() is called, which gives the command line as QStrings.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString embedded;
    QString server;
    // Kept apart from the path because --embedded may stand alone: an empty path then means the
    // default file, not that the option is missing.
    bool embeddedChosen = false;
    zorvel::schema::SetupOptions options;
    // Tells a password from the command line or standard input from none at all, which decides
    // further down whether one has to be made.
    bool passwordGiven = false;
    bool checkStock = false;
    bool verifyLog = false;
    QString backupFile;
    QString restoreFile;
    QString copyTarget;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the following argument as the value and moves past it. An argument beginning with
        // "--" is left for the loop, so "--embedded --demo" gives no path and still turns the demo
        // on. On false, the target keeps what it had.
        auto next = [&](QString& out) {
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                return false;
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("--embedded")) {
            embeddedChosen = true;
            // The result is ignored on purpose of the option's form: the path may be left out.
            next(embedded);
        } else if (a == QLatin1String("--server")) {
            if (!next(server))
                return fail(QStringLiteral("--server needs a connection text\n") + QString::fromUtf8(kUsage), 2);
        } else if (a == QLatin1String("--demo")) {
            options.demo = true;
        } else if (a == QLatin1String("--force")) {
            options.force = true;
        } else if (a == QLatin1String("--admin-password")) {
            // It does not go through next, so a password that itself begins with "--" is accepted.
            if (i + 1 >= args.size())
                return fail(QStringLiteral("--admin-password needs a value (\"-\": read it from standard input)"), 2);
            options.adminPassword = args[++i];
            if (options.adminPassword == QLatin1String("-")) {
                // The line is read while the arguments are still being parsed, so the prompt
                // appears before later arguments have been looked at.
                const auto line = readPasswordLine();
                // An end of input and an empty line are both refused, so the administrator cannot
                // be given an empty password this way.
                if (!line || line->isEmpty())
                    return fail(QStringLiteral("没有从标准输入读到密码 / no password on standard input"), 2);
                options.adminPassword = *line;
            }
            passwordGiven = true;
        } else if (a == QLatin1String("--clinic-name")) {
            if (!next(options.clinicName))
                return fail(QStringLiteral("--clinic-name needs a value"), 2);
        } else if (a == QLatin1String("--check-stock")) {
            checkStock = true;
        } else if (a == QLatin1String("--verify-log")) {
            verifyLog = true;
        } else if (a == QLatin1String("--backup")) {
            if (!next(backupFile))
                return fail(QStringLiteral("--backup needs a file"), 2);
        } else if (a == QLatin1String("--restore")) {
            if (!next(restoreFile))
                return fail(QStringLiteral("--restore needs a file"), 2);
        } else if (a == QLatin1String("--copy-to-server")) {
            if (!next(copyTarget))
                return fail(QStringLiteral("--copy-to-server needs a connection text"), 2);
        } else if (a == QLatin1String("--version")) {
            // ZORVEL_VERSION must be a string literal, since it is joined with its neighbours when
            // the program is compiled.
            QTextStream(stdout) << "zorvel-setup " ZORVEL_VERSION "\n";
            return 0;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(kUsage);
            return 0;
        } else {
            return fail(QStringLiteral("unknown argument %1\n").arg(a) + QString::fromUtf8(kUsage), 2);
        }
    }
    // The modes are tried in a fixed order: copy, backup or restore, log check, stock check, and
    // creation last. Each returns, so creation is reached only when none of the others was asked
    // for.
    if (!copyTarget.isEmpty()) {
        // --embedded is missing from this list because it names the source of the copy.
        if (!server.isEmpty() || !backupFile.isEmpty() || !restoreFile.isEmpty() || checkStock || options.demo
            || options.force)
            return fail(QStringLiteral("--copy-to-server takes only --embedded PATH\n") + QString::fromUtf8(kUsage), 2);
        return copyToServer(copyTarget, embedded);
    }
    // This comes before the test for exactly one database, because a backup or restore may name
    // neither and then works on the default embedded file.
    if (!backupFile.isEmpty() || !restoreFile.isEmpty())
        return backupOrRestore(backupFile, restoreFile, server, embedded);
    // True when both are named and when neither is. With --embedded alone it compares true with
    // false, with --server alone false with true, and both go on.
    if (embeddedChosen == !server.isEmpty())
        return fail(QStringLiteral("choose exactly one of --embedded and --server\n") + QString::fromUtf8(kUsage), 2);
    // Statuses 0 and 1 are results of the check here, so failures to read the database or the
    // connection text use 2. When --check-stock is given too, only this check runs.
    if (verifyLog) {
        try {
            auto settings = embeddedChosen
                ? std::optional(zorvel::ConnectionSettings::embedded(embedded.isEmpty() ? zorvel::home::embeddedDbPath()
                                                                                        : embedded))
                : zorvel::ConnectionSettings::fromConnInfo(server);
            if (!settings)
                return fail(QStringLiteral("cannot read the connection text (expected key=value pairs)"), 2);
            // An embedded file is opened for reading only; a server connection is not marked so.
            settings->readOnly = embeddedChosen;
            zorvel::Connection c(QStringLiteral("zorvel-verify-log"));
            c.configure(*settings);
            // Opening is asked for explicitly inside the try block, so a database that cannot be
            // opened is reported with status 2 before the log is examined.
            c.ensureOpen();
            const zorvel::audit::Check found = zorvel::audit::check(c);
            // A database without a log is treated as an error and reported on standard error. A
            // broken log is a finding, so it goes to standard output and shows in the status.
            QTextStream(found.hasLog ? stdout : stderr) << zorvel::audit::report(found) << '\n';
            return found.hasLog ? (found.whole() ? 0 : 1) : 2;
        } catch (const zorvel::DbError& e) {
            return fail(QStringLiteral("数据库错误 / database error: ") + e.message(), 2);
        }
    }
    if (checkStock) {
        try {
            QString problem;
            const auto settings = embeddedChosen
                ? std::optional(zorvel::ConnectionSettings::embedded(embedded.isEmpty() ? zorvel::home::embeddedDbPath()
                                                                                        : embedded))
                : zorvel::ConnectionSettings::fromConnInfo(server, &problem);
            if (!settings)
                return fail(problem, 2);
            // What the stock check returns becomes the exit status unchanged. A database error is
            // turned into 2 below, which keeps it apart from the 1 for batches that differ.
            return runStockCheck(*settings);
        } catch (const zorvel::DbError& e) {
            return fail(QStringLiteral("数据库错误 / database error: ") + e.message(), 2);
        }
    }

    // Set only for a generated password. One the user typed is never printed back.
    bool printPassword = false;
    if (!passwordGiven) {
        if (options.demo) {
            options.adminPassword = QStringLiteral("admin");
        } else {
            // The password is fixed before the database is made, because the administrator's row
            // is created along with it.
            options.adminPassword = randomPassword();
            printPassword = true;
        }
    }

    try {
        if (embeddedChosen) {
            if (embedded.isEmpty())
                embedded = zorvel::home::embeddedDbPath();
            // With a path left empty the default was filled in just above, so the messages name
            // the file actually used. The result carries a backup path only when an existing file
            // was put aside.
            const auto result = zorvel::schema::setupEmbedded(embedded, options);
            QTextStream(stdout) << "已创建数据库 / database created: " << embedded << '\n';
            if (!result.backup.isEmpty())
                QTextStream(stdout) << "原文件已保留为 / the previous file is kept as: " << result.backup << '\n';
        } else {
            QString problem;
            const auto settings = zorvel::ConnectionSettings::fromConnInfo(server, &problem);
            if (!settings)
                return fail(problem, 2);
            // The database must be named, as setting up with --force would drop the clinic's
            // tables in whichever one the defaults lead to.
            if (settings->database.isEmpty())
                return fail(QStringLiteral("the connection text names no database (dbname=...)"), 2);
            zorvel::schema::setupServer(*settings, options);
            QTextStream(stdout) << "已创建数据库 / database created: " << settings->database << " on "
                                << (settings->host.isEmpty() ? QStringLiteral("local socket") : settings->host) << '\n';
        }
    } catch (const zorvel::schema::SetupError& e) {
        // Each handler returns, so the messages after the try block appear only when the database
        // has been created.
        return fail(e.message());
    } catch (const zorvel::DbError& e) {
        return fail(QStringLiteral("数据库错误 / database error: ") + e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // This is the only place where the generated password is shown. It comes after the creation
    // succeeded, so no password is printed for a database that does not exist.
    if (printPassword)
        QTextStream(stdout) << "Admin（信息科）的初始密码 / initial password of Admin: " << options.adminPassword
                            << "\n请登录后立即修改 / change it after the first login.\n";
    if (options.demo)
        QTextStream(stdout) << "演示数据已加入 / demo clinic added (see README for the demo accounts)\n";
    return 0;
}
