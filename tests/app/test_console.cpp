// The programs answer --version and --help on the console, with no window
// system at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int code;
    QString out;
    QString err;
};

ProgramRun run(const QString& program, const QStringList& args,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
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

// Where the program keeps its home, seen through the set-up tool creating
// the embedded database at its default place: a copy of the tool is placed
// as an installed program, or in a build tree, and run with a home folder of
// its own.
class ProgramHome : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env_.remove(QStringLiteral("XDG_DATA_HOME"));
        env_.remove(QStringLiteral("ZORVEL_HOME"));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("home"))));
    }

    QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }

    // A build folder as CMake leaves it: its cache beside bin/.
    void makeBuildTree()
    {
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("build"))));
        ASSERT_TRUE(QFile(path(QStringLiteral("build/CMakeCache.txt"))).open(QIODevice::WriteOnly));
    }

    // zorvel-setup copied to relative/zorvel-setup.
    QString place(const QString& relative)
    {
        const QString dir = path(relative);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString exe = QDir(dir).filePath(QStringLiteral("zorvel-setup"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZORVEL_SETUP_EXE), exe));
        return exe;
    }

    // Creates the database where the tool puts it by default.
    void createDefault(const QString& exe)
    {
        const ProgramRun r = run(exe, {QStringLiteral("--embedded"), QStringLiteral("--admin-password"),
                                       QStringLiteral("secret")}, env_);
        ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    }

    QTemporaryDir root_;
    QProcessEnvironment env_;
};

TEST_F(ProgramHome, InstalledKeepsItInTheUsersDataFolder)
{
    createDefault(place(QStringLiteral("usr/bin")));
    const QString data = path(QStringLiteral("home/.local/share/ZORVEL"));
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("KORAData.db"))));
    EXPECT_EQ(QFileInfo(data).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("usr/bin/KORAData.db"))));
}

TEST_F(ProgramHome, ZorvelHomeWinsOverBothPlaces)
{
    env_.insert(QStringLiteral("ZORVEL_HOME"), path(QStringLiteral("site")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("site"))));
    makeBuildTree();
    for (const QString& dir : {QStringLiteral("usr/bin"), QStringLiteral("build/bin")}) {
        SCOPED_TRACE(dir.toStdString());
        createDefault(place(dir));
        EXPECT_TRUE(QFile::remove(path(QStringLiteral("site/KORAData.db"))));
        EXPECT_FALSE(QFileInfo::exists(QDir(path(dir)).filePath(QStringLiteral("KORAData.db"))));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("home/.local/share/ZORVEL/KORAData.db"))));
}

TEST_F(ProgramHome, BuildTreeKeepsTheProgramFolder)
{
    makeBuildTree();
    createDefault(place(QStringLiteral("build/bin")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("build/bin/KORAData.db"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("home/.local/share/ZORVEL"))));
}

} // namespace
