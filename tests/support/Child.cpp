/*
 * Runs this test program a second time as a child process and talks to it in lines over its
 * standard input and output. The parent side starts the program with --child and a name, and the
 * child's main() finds the function registered under that name and returns its exit code.
 * ClinicProgram drives one such child: it waits for the opening answer, then sends one command and
 * reads one answer before the next, so the two sides stay in step. The child must therefore flush
 * a single line for each answer, and a process that is gone is reported as an error text, not
 * waited for.
 */
#include "Child.h"

#include "db/Connection.h"
#include "schema/Backup.h"
#include "schema/Setup.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QHash>
#include <QTextStream>
#include <cstdio>
#include <gtest/gtest.h>

namespace zorvel::test {

namespace {

// The table lives inside the function so that it exists at the first registration, whichever
// source file's static initialisers run first.
QHash<QString, ChildMain>& children()
{
    static QHash<QString, ChildMain> all;
    return all;
}

void say(const QString& line)
{
    // Line breaks in a message become spaces, since the parent takes each line as a separate
    // answer. The flush is needed because output to a pipe is buffered and the parent would wait
    // for a line still held here.
    std::fputs(qPrintable(QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// ClinicProgram's process: args[0] the file; each line of standard input a
// command ("sql …", "daily …", "backup …"), answered "ok" or "error: …".
int clinicProgram(const QStringList& args)
{
    Connection c(QStringLiteral("clinic"));
    c.configure(ConnectionSettings::embedded(args.value(0)));
    try {
        // A real read comes before "open" is said, so a file that cannot be used is reported at
        // once and ends the process with code 1.
        c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register"));
    } catch (const DbError& e) {
        say(QStringLiteral("error: ") + e.message());
        return 1;
    }
    say(QStringLiteral("open"));
    QTextStream in(stdin);
    // The loop also ends when the parent closes the pipe, not only at the "end" command.
    for (QString line; in.readLineInto(&line);) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space, further spaces included: "sql DELETE FROM T" gives the
        // verb "sql" and the rest "DELETE FROM T".
        const QString rest = line.section(QLatin1Char(' '), 1);
        try {
            if (verb == QLatin1String("sql"))
                c.exec(rest);
            else if (verb == QLatin1String("daily"))
                schema::dailyBackup(c.settings().file, rest, QDate::currentDate());
            else if (verb == QLatin1String("backup"))
                schema::backupEmbedded(c.settings().file, rest);
            else if (verb == QLatin1String("end"))
                break;
            say(QStringLiteral("ok"));
        } catch (const DbError& e) {
            say(QStringLiteral("error: ") + e.message());
        } catch (const schema::SetupError& e) {
            say(QStringLiteral("error: ") + e.message());
        }
    }
    c.close();
    return 0;
}
// The variable exists only so that its initialiser registers the function before main() runs.
[[maybe_unused]] const bool registered = registerChild("clinic-program", clinicProgram);

} // namespace

bool registerChild(const char* name, ChildMain main)
{
    children().insert(QString::fromUtf8(name), main);
    return true;
}

std::optional<int> runChildIfAsked(const QStringList& arguments)
{
    if (arguments.size() < 3 || arguments[1] != QLatin1String("--child"))
        return std::nullopt;
    // A name not registered gives a null pointer, which the next check turns into exit code 2. The
    // message goes to stderr because stdout carries the answers.
    const ChildMain main = children().value(arguments[2]);
    if (!main) {
        std::fprintf(stderr, "no child named %s\n", qPrintable(arguments[2]));
        return 2;
    }
    // Drops the program's path, "--child" and the name, so the function finds its own first
    // argument at args[0].
    return main(arguments.mid(3));
}

std::unique_ptr<QProcess> startChild(const QString& name, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), name} + args);
    if (!p->waitForStarted(30000)) {
        ADD_FAILURE() << "child " << name.toStdString() << " did not start: " << p->errorString().toStdString();
        return nullptr;
    }
    return p;
}

std::optional<QString> waitForLine(QProcess& child, const QStringList& lines)
{
    // One deadline for the whole wait: lines that don't match are thrown away and do not extend
    // it.
    const QDeadlineTimer deadline(60000);
    for (;;) {
        // Lines already received are read before the child's state is looked at, so the last words
        // of a child that has ended are still found.
        while (child.canReadLine()) {
            const QString got = QString::fromUtf8(child.readLine()).trimmed();
            for (const QString& line : lines)
                if (got.startsWith(line))
                    return got;
        }
        if (deadline.hasExpired() || child.state() == QProcess::NotRunning)
            return std::nullopt;
        // At least one millisecond, because a negative time would make Qt wait without limit.
        child.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

ClinicProgram::ClinicProgram(const QString& file)
    : process_(startChild(QStringLiteral("clinic-program"), {file}))
{
    if (!process_)
        return;
    const std::optional<QString> said = waitForLine(*process_, {QStringLiteral("open"), QStringLiteral("error")});
    // The match above is by prefix, so an "error: ..." line arrives here whole and can be shown in
    // the failure.
    open_ = said == QStringLiteral("open");
    if (!open_)
        ADD_FAILURE() << "the clinic program did not open " << file.toStdString() << ": "
                      << said.value_or(QStringLiteral("no answer")).toStdString();
}

ClinicProgram::~ClinicProgram()
{
    kill();
}

qint64 ClinicProgram::pid() const
{
    return process_ ? process_->processId() : 0;
}

QString ClinicProgram::command(const QString& line)
{
    if (!process_ || process_->state() != QProcess::Running)
        return QStringLiteral("error: not running");
    // The line must hold no line break of its own: the child would take it as two commands, and
    // the second answer would be read as the next command's.
    process_->write((line + QLatin1Char('\n')).toUtf8());
    const std::optional<QString> said = waitForLine(*process_, {QStringLiteral("ok"), QStringLiteral("error")});
    if (!said)
        return QStringLiteral("error: no answer");
    return *said == QLatin1String("ok") ? QString() : *said;
}

QString ClinicProgram::exec(const QString& sql)
{
    return command(QStringLiteral("sql ") + sql);
}

QString ClinicProgram::dailyBackup(const QString& folder)
{
    return command(QStringLiteral("daily ") + folder);
}

QString ClinicProgram::backup(const QString& file)
{
    return command(QStringLiteral("backup ") + file);
}

void ClinicProgram::kill()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    // Waits until the process is really gone, so the test that follows finds the file no longer
    // held by it.
    process_->waitForFinished(60000);
}

void ClinicProgram::end()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->write("end\n");
    // Closing the pipe after the command gives the child's loop its end of input as well. A child
    // that still runs after a minute fails the test and is left to the destructor's kill().
    process_->closeWriteChannel();
    if (!process_->waitForFinished(60000))
        ADD_FAILURE() << "the clinic program did not end";
}

} // namespace zorvel::test
