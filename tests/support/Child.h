#pragma once
// A test program started again as a child process of one of its own tests: to
// be another workstation's program on the same file, or a program killed
// halfway. main() runs the function registered under the name that follows
// --child instead of the tests.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zorvel::test {

using ChildMain = int (*)(const QStringList& args);

// Registers main under name; used at static initialisation (ZORVEL_TEST_CHILD).
bool registerChild(const char* name, ChildMain main);
// For main(): with the arguments "--child NAME ARGS...", runs NAME's function
// on ARGS and gives its exit code; nothing otherwise.
std::optional<int> runChildIfAsked(const QStringList& arguments);

// Starts this test program as the child name; its standard input and output
// are pipes, its errors go to the test's own. Fails the current test (and
// gives nothing) when it does not start.
std::unique_ptr<QProcess> startChild(const QString& name, const QStringList& args);
// Reads the child's output until a line starting with one of lines, for up
// to a minute; gives that line, or nothing when the child ends or the minute
// passes first.
std::optional<QString> waitForLine(QProcess& child, const QStringList& lines);

// The clinic's program on an embedded file, in a process of its own: it
// opens the file and reads as the login does, then does what it is told,
// one command at a time, and is killed or told to end.
class ClinicProgram {
public:
    explicit ClinicProgram(const QString& file);
    ~ClinicProgram();
    // Whether it opened the file and read it.
    bool isOpen() const { return open_; }
    qint64 pid() const;
    // Runs sql (no binds) on its connection; "" when done, else the error.
    QString exec(const QString& sql);
    // The day's backup as the login takes it, into folder; "" or the error.
    QString dailyBackup(const QString& folder);
    // 数据备份's backup into file; "" or the error.
    QString backup(const QString& file);
    // Ends it with SIGKILL, at once.
    void kill();
    // Ends it as the program ends, its connection closed.
    void end();

private:
    QString command(const QString& line);
    std::unique_ptr<QProcess> process_;
    bool open_ = false;
};

} // namespace zorvel::test

#define ZORVEL_TEST_CHILD(name, function) \
    [[maybe_unused]] static const bool zorvelChild_##function = ::zorvel::test::registerChild(name, function)
