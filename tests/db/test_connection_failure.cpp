// The reason read from a server's refusal, for the answers a test server
// cannot be made to give (the window tests meet the others for real).
#include "db/ConnectionFailure.h"

#include <gtest/gtest.h>

using namespace zorvel;

// The table pairs a refusal text and a SQLSTATE with the opening of the expected reason. An empty
// state leaves the words alone to decide, as with two refusals that share "no pg_hba.conf entry":
// one ending in "no encryption" is a TLS mismatch, one ending in "SSL encryption" is a computer
// the server does not admit. "does not exist" ends both the missing role and the missing root
// certificate file, so that phrase cannot decide by itself either. One row passes no state but
// carries 3D000 inside its text, and the code has to be found there.
TEST(ConnectionFailure, ReasonFromLibpqWordsOrTheState)
{
    // text is the message as received, line breaks included; state is the five-character SQLSTATE,
    // or empty when none is given.
    struct Case {
        const char* text;
        const char* state;
        const char* reason; // how the reason begins
    } const cases[] = {
        {"connection to server at \"db.example\" (10.0.0.9), port 5432 failed: FATAL:  no pg_hba.conf entry for host "
         "\"10.0.0.5\", user \"clinic\", database \"clinic\", no encryption",
         "", "加密连接（TLS）不匹配"},
        {"connection to server at \"db.example\" (10.0.0.9), port 5432 failed: server does not support SSL, but SSL was "
         "required",
         "", "加密连接（TLS）不匹配"},
        {"connection to server at \"db.example\" (10.0.0.9), port 5432 failed: FATAL:  no pg_hba.conf entry for host "
         "\"10.0.0.5\", user \"clinic\", database \"clinic\", SSL encryption",
         "", "服务器不允许这台计算机"},
        {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired", "", "连接服务器超时"},
        {"could not translate host name \"clinic-server\" to address: Name or service not known", "", "找不到服务器"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients already", "",
         "服务器的连接数已满"},
        {"FATAL:  remaining connection slots are reserved for roles with the SUPERUSER attribute", "",
         "服务器的连接数已满"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  role \"nurse\" does not exist", "",
         "登录ID不存在"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is starting up", "",
         "数据库服务正在启动或关闭"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: fe_sendauth: no password supplied", "",
         "没有输入密码"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: SSL error: certificate verify failed", "",
         "服务器证书验证失败"},
        {"connection to server at \"localhost\" (127.0.0.1), port 5432 failed: server certificate for \"127.0.0.1\" "
         "(and 1 other name) does not match host name \"localhost\"",
         "", "服务器证书验证失败"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: root certificate file \"/root/.postgresql/root.crt\" "
         "does not exist",
         "", "服务器证书验证失败"},
        // Several hosts: the first is down, the second a standby not yet promoted.
        {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n\tIs the server running on "
         "that host and accepting TCP/IP connections?\nconnection to server at \"127.0.0.1\", port 5433 failed: "
         "session is read-only",
         "", "服务器是只读的备用服务器"},
        // A server answering in another language: its state still names the reason.
        {"致命错误:  用户 \"clinic\" Password 认证失败", "28P01", "密码不正确"},
        {"FATAL:  数据库 \"clinic\" 不存在 (3D000)", "", "数据库不存在"},
        {"致命错误:  已经有太多的客户", "53300", "服务器的连接数已满"},
        {"something the list does not know", "", "连接数据库失败"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a wrong row, so one run shows each
    // phrase that is misread.
    for (const Case& c : cases) {
        // The texts hold Chinese and need the UTF-8 conversion; the states are plain ASCII, so a
        // Latin-1 view of them is enough.
        const QString text = QString::fromUtf8(c.text);
        // Only the beginning is compared, which leaves the advice after it free to change. The
        // last row matches nothing and has no state, so it must get the general reason and not an
        // empty one.
        EXPECT_TRUE(connectionFailureReason(text, QLatin1String(c.state)).startsWith(QString::fromUtf8(c.reason)))
            << c.text << " -> " << connectionFailureReason(text, QLatin1String(c.state)).toStdString();
        const QString shown = explainConnectionFailure(text, QLatin1String(c.state));
        // The whole layout is fixed here: a label and the reason, a line break, then a second
        // label and the server's text unaltered, even when that text has several lines itself.
        EXPECT_EQ(shown, QStringLiteral("原因：") + connectionFailureReason(text, QLatin1String(c.state))
                             + QStringLiteral("\n服务器的回答：") + text);
        // The recogniser has to accept whatever explainConnectionFailure builds, so a change to
        // the layout has to be made in both functions.
        EXPECT_TRUE(isExplainedConnectionFailure(shown));
    }
}

// The answer depends on what kind of refusal it is, not merely on the connection having failed. A
// refused connection is worth waiting for, while a timeout or a full server is not. With several
// hosts the replies arrive in one text: refused plus read-only gives true, but a rejected password
// gives false even though the second host is merely down. The Chinese start-up message has no
// English words to match, so its state 57P03 has to carry the answer.
TEST(ConnectionFailure, OnlyAServerThatIsComingBackIsWaitedFor)
{
    // waited is the expected result of serverMayComeBack for this text and state.
    struct Case {
        const char* text;
        const char* state;
        bool waited;
    } const cases[] = {
        // Restarting, recovering, or not promoted yet.
        {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n\tIs the server running on "
         "that host and accepting TCP/IP connections?",
         "", true},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is starting up", "",
         true},
        {"FATAL:  the database system is in recovery mode", "", true},
        {"FATAL:  the database system is not yet accepting connections\nDETAIL:  Consistent recovery state has not "
         "been yet reached.",
         "", true},
        {"FATAL:  the database system is shutting down", "", true},
        {"致命错误:  数据库系统正在启动", "57P03", true},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally", "",
         true},
        {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\nconnection to server at "
         "\"127.0.0.1\", port 5433 failed: session is read-only",
         "", true},
        {"connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: No such file or directory", "", true},
        // Refused for who or what was asked: waiting changes nothing.
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"desk\"",
         "28P01", false},
        {"FATAL:  database \"clinic\" does not exist", "3D000", false},
        {"server does not support SSL, but SSL was required", "", false},
        {"SSL error: certificate verify failed", "", false},
        {"FATAL:  no pg_hba.conf entry for host \"10.0.0.5\", user \"desk\", database \"clinic\", no encryption", "",
         false},
        {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired", "", false},
        {"could not translate host name \"db9\" to address: Name or service not known", "", false},
        {"FATAL:  sorry, too many clients already", "53300", false},
        // A first host refusing the password while a second is down.
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed\n"
         "connection to server at \"127.0.0.1\", port 5433 failed: Connection refused",
         "", false},
    };
    // The text is printed on failure because the rows have no names and a bare true or false would
    // not tell which one broke.
    for (const Case& c : cases)
        EXPECT_EQ(serverMayComeBack(QString::fromUtf8(c.text), QLatin1String(c.state)), c.waited) << c.text;
}
