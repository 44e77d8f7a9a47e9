// 迁移到服务器: the embedded clinic copied into a real PostgreSQL database
// from the program, with its progress and Esc asking, another workstation
// on the file named first, the proof shown, and the connection window
// pointing the workstation at the server.
#include "db/ZorvelIni.h"
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_QYDFWQ.h"
#include "schema/Setup.h"
#include "startup/TForm_SJKLJPZ.h"
#include "support/Child.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class ServerMoveWindow : public testing::Test {
protected:
    void SetUp() override
    {
        source_ = std::make_unique<TestDatabase>(Backend::Sqlite);
        target_ = std::make_unique<TestDatabase>(Backend::Postgres, false);
        c_ = source_->connect();
        ctx_ = administratorOn(*c_);
    }

    QString ini() const { return dir_.filePath(QStringLiteral("ZORVEL.ini")); }

    // The boxes filled for the target database.
    void fill(TForm_QYDFWQ& w, const ConnectionSettings& s)
    {
        w.serverBox()->setText(QStringLiteral("%1,%2").arg(s.host).arg(s.port));
        w.databaseBox()->setText(s.database);
        w.loginBox()->setText(s.user);
        w.passwordBox()->setText(s.password);
    }

    QStringList targetTables() const
    {
        auto t = target_->connect();
        return schema::existingTables(*t);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> source_;
    std::unique_ptr<TestDatabase> target_;
    std::unique_ptr<Connection> c_;
    LoginContext ctx_;
    MessageRecorder rec_;
};

// From the main window's command: the copy with its proof, then the
// connection window with the server filled in; confirmed, it writes
// ZORVEL.ini, the workstation's connection is on the server and the main
// window closes for the login to open again there.
TEST_F(ServerMoveWindow, MovesTheClinicThenPointsTheWorkstationAtTheServer)
{
    qputenv("ZORVEL_HOME", dir_.path().toUtf8());
    const int users = c_->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_User")).toInt();
    QString proof;
    int shownPercent = -1;
    QStringList proposed;
    whenShown<TForm_QYDFWQ>([&](TForm_QYDFWQ* w) {
        fill(*w, target_->settings());
        whenShown<TForm_SJKLJPZ>([&, w](TForm_SJKLJPZ* c) {
            proof = w->proofBox()->toPlainText();
            shownPercent = w->progressBar()->value();
            proposed = {c->serverBox()->text(), c->databaseBox()->text(), c->loginBox()->text()};
            c->confirmClicked();
        });
        // Enter in the last box starts.
        QTest::keyClick(w->passwordBox(), Qt::Key_Return);
    });
    QWidget mainWindow;
    mainWindow.show();
    runServerMove(&mainWindow, ctx_);
    qunsetenv("ZORVEL_HOME");

    const ConnectionSettings& s = target_->settings();
    EXPECT_EQ(proposed, QStringList({QStringLiteral("%1,%2").arg(s.host).arg(s.port), s.database, s.user}));
    EXPECT_EQ(shownPercent, 100);
    EXPECT_TRUE(proof.contains(QRegularExpression(QStringLiteral("MZ_User +%1 = %1 行").arg(users)))) << proof.toStdString();
    EXPECT_FALSE(proof.contains(QStringLiteral("≠"))) << proof.toStdString();
    const QStringList texts = rec_->texts();
    EXPECT_TRUE(texts.filter(QStringLiteral("迁移完成")).size() == 1) << texts.join('|').toStdString();
    EXPECT_EQ(rec_->last(), ServerMove::pointedMessage());

    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_TRUE(ctx_.restartLogin);
    EXPECT_EQ(ctx_.dialect, SqlDialect::SqlServer);
    ASSERT_TRUE(ctx_.connection->isServer());
    EXPECT_EQ(ctx_.connection->settings().database, s.database);
    EXPECT_EQ(ctx_.connection->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_User")).toInt(), users);
    ZorvelIni written;
    ASSERT_EQ(written.read(ini()), ZorvelIni::ReadResult::Ok);
    EXPECT_EQ(written.dialect(), SqlDialect::SqlServer);
    EXPECT_EQ(written.dataBase, s.database);
}

// Esc while the copy runs asks (Cancel preset) and, answered no, lets it
// go on; answered yes, the copy stops and the server keeps nothing. The
// window stays until the next Esc.
TEST_F(ServerMoveWindow, EscDuringTheCopyAsksAndStoppingLeavesTheServerEmpty)
{
    std::atomic<bool> paused{false};
    std::atomic<bool> release{false};
    schema::BackupPace pace;
    pace.progress = [&](int, const QString& phase) {
        if (phase.startsWith(QStringLiteral("复制 MZ_KCLS")) && !release) {
            paused = true;
            for (int i = 0; i < 1000 && !release; ++i)
                QThread::msleep(10);
        }
        return true;
    };
    TForm_QYDFWQ w(ctx_, nullptr, ini(), pace);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    fill(w, target_->settings());
    w.startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paused.load(); }, 10000));

    rec_->answers = {false, true};
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isCopying());
    QTest::keyClick(&w, Qt::Key_Escape);
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isCopying(); }, 20000));

    ASSERT_EQ(rec_->entries.size(), 3) << rec_->texts().join('|').toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rec_->entries[i].kind, RecordingMessages::Kind::Confirm);
        EXPECT_EQ(rec_->entries[i].text, ServerMove::cancelQuestion());
        EXPECT_EQ(rec_->entries[i].preset, Messages::Default::Cancel);
    }
    EXPECT_EQ(rec_->last(), ServerMove::cancelledMessage());
    EXPECT_TRUE(targetTables().isEmpty()) << targetTables().join(' ').toStdString();
    EXPECT_FALSE(ctx_.restartLogin);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.proofBox()->toPlainText().isEmpty());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// Another workstation's program on the file is named (by its process)
// before anything is copied; the user may stop there. Once it has gone the
// copy runs without asking; leaving the connection window keeps this
// workstation on its file, and says so.
TEST_F(ServerMoveWindow, AnotherWorkstationOnTheFileIsNamedFirst)
{
    TForm_QYDFWQ w(ctx_, nullptr, ini());
    w.show();
    fill(w, target_->settings());
    {
        ClinicProgram other(source_->settings().file);
        ASSERT_TRUE(other.isOpen());
        rec_->answers = {false};
        w.startClicked();
        ASSERT_EQ(rec_->entries.size(), 1);
        EXPECT_EQ(rec_->entries[0].kind, RecordingMessages::Kind::Confirm);
        EXPECT_EQ(rec_->entries[0].preset, Messages::Default::Cancel);
        EXPECT_TRUE(rec_->entries[0].text.contains(QStringLiteral("正被使用"))) << rec_->last().toStdString();
        EXPECT_TRUE(rec_->entries[0].text.contains(QString::number(other.pid()))) << rec_->last().toStdString();
        EXPECT_FALSE(w.isCopying());
        EXPECT_TRUE(targetTables().isEmpty());
        other.end();
    }
    rec_->clear();
    whenShown<TForm_SJKLJPZ>([](TForm_SJKLJPZ* c) { c->reject(); });
    w.startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isCopying() && rec_->entries.size() >= 2; }, 20000));
    EXPECT_TRUE(rec_->entries[0].text.startsWith(QStringLiteral("迁移完成"))) << rec_->texts().join('|').toStdString();
    EXPECT_EQ(rec_->last(), ServerMove::stillOnFileMessage());
    EXPECT_FALSE(ctx_.restartLogin);
    EXPECT_FALSE(ctx_.connection->isServer());
    EXPECT_FALSE(targetTables().isEmpty());
    EXPECT_TRUE(w.isVisible());
}

// Boxes that cannot name the target are named and get the focus; a server
// that refuses (it holds a clinic already, or is not there) is said in its
// words, and nothing is copied.
TEST_F(ServerMoveWindow, WhatCannotBeCopiedIntoIsSaid)
{
    TestDatabase clinic(Backend::Postgres);
    const ConnectionSettings& s = target_->settings();
    struct Case {
        const char* what;
        QString server;
        QString database;
        QString login;
        const char* says;
        QLineEdit* (TForm_QYDFWQ::*focus)() const;
    };
    const QString host = QStringLiteral("%1,%2").arg(s.host).arg(s.port);
    const Case cases[] = {
        {"no server", QString(), s.database, s.user, "请填写“服务器名”", &TForm_QYDFWQ::serverBox},
        {"a space in the database", host, QStringLiteral("my db"), s.user, "“数据库名”中不能有空格", &TForm_QYDFWQ::databaseBox},
        {"no login", host, s.database, QStringLiteral(" "), "请填写“登录ID”", &TForm_QYDFWQ::loginBox},
        {"a clinic there", host, clinic.settings().database, s.user, "已经有门诊系统的表", nullptr},
        {"nobody there", QStringLiteral("127.0.0.1,1"), s.database, s.user, "迁移没有完成", nullptr},
    };
    TForm_QYDFWQ w(ctx_, nullptr, ini());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec_->clear();
        w.serverBox()->setText(c.server);
        w.databaseBox()->setText(c.database);
        w.loginBox()->setText(c.login);
        w.passwordBox()->setText(s.password);
        w.passwordBox()->setFocus();
        w.startClicked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isCopying() && !rec_->entries.isEmpty(); }, 20000));
        EXPECT_TRUE(rec_->last().contains(QString::fromUtf8(c.says))) << rec_->last().toStdString();
        if (c.focus) {
            EXPECT_TRUE((w.*c.focus)()->hasFocus());
        }
        EXPECT_TRUE(targetTables().isEmpty());
    }
    auto there = clinic.connect();
    EXPECT_EQ(there->scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_GHBH")).toInt(), 1);
}

} // namespace
