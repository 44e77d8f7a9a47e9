// The programs answer --version and --help on the console, with no window
// system at all.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int code;
    QString out;
    QString err;
};

ProgramRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display and no usable platform: a window would make the program fail.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

struct Program {
    const char* path;
    const char* name;
};

class Console : public testing::TestWithParam<Program> {};

TEST_P(Console, VersionIsTheProjectVersion)
{
    const ProgramRun r = run(QString::fromUtf8(GetParam().path), {QStringLiteral("--version")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("%1 %2\n").arg(QLatin1String(GetParam().name), QStringLiteral(ZORVEL_VERSION)));
}

TEST_P(Console, HelpShowsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun r = run(QString::fromUtf8(GetParam().path), {QString::fromLatin1(option)});
        EXPECT_EQ(r.code, 0) << option << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("usage"))) << option << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("--version"))) << option << r.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Console,
                         testing::Values(Program {ZORVEL_EXE, "zorvel"}, Program {ZORVEL_SETUP_EXE, "zorvel-setup"}),
                         [](const auto& param) { return param.index == 0 ? "zorvel" : "zorvel_setup"; });

} // namespace
