/*
 * Sorts a failed connection's answer into a known cause by looking for fixed phrases and SQLSTATE
 * codes in it. explainConnectionFailure trims the answer, takes the reason from
 * connectionFailureReason and its ordered table kRules, and joins the two under fixed marks;
 * isExplainedConnectionFailure later knows such a text by the first mark. serverMayComeBack does
 * not use the table: it has phrase lists of its own, so a newly met wording may need adding in
 * both places. Only constants are shared, so the functions can be called in any order.
 */
#include "ConnectionFailure.h"

#include <initializer_list>

namespace zorvel {

namespace {

const QString kReasonMark = QStringLiteral("原因：");
const QString kAnswerMark = QStringLiteral("服务器的回答：");

// One row of kRules; any one of its words found in the answer is enough. Row order matters beyond
// encryption: a pg_hba.conf refusal also quotes the database name, so its row must stay above the
// one looking for 'database "', or it would be reported as a missing database.
struct Rule {
    const char* sqlState;                      // may be empty
    // Compared as UTF-8 and without regard to case, so translated server messages can stand beside
    // the English ones.
    std::initializer_list<const char*> words;  // libpq's or the server's words
    const char* reason;
};

// In order: the first rule that matches names the reason. Encryption comes
// before the host rules: a refusal for a plain connection also says "no
// pg_hba.conf entry".
const Rule kRules[] = {
    {"28P01",
     {"password authentication failed", "密码认证失败"},
     "密码不正确：服务器不接受这个登录ID的密码，请核对“登录ID”和“密码”。"},
    {"",
     {"no password supplied", "fe_sendauth"},
     "没有输入密码：服务器要求这个登录ID输入密码。"},
    {"",
     {"certificate verify failed", "does not match host name", "root certificate file",
      "could not read root certificate", "certificate has expired", "self-signed certificate",
      "self signed certificate", "unable to get local issuer certificate"},
     "服务器证书验证失败：服务器的证书不是所选根证书签发的，或证书上的名字与“服务器名”不同，或根证书文件读不出来，"
     "请管理员核对服务器的证书和本机的根证书文件。"},
    {"",
     {"no encryption", "SSL off", "server does not support SSL", "SSL is not enabled", "requires SSL",
      "SSL required"},
     "加密连接（TLS）不匹配：服务器要求加密连接，或不支持加密连接，请管理员核对服务器的设置。"},
    {"28000",
     {"role \"", "角色 \""},
     "登录ID不存在：服务器上没有这个登录ID（角色），请核对“登录ID”。"},
    {"28000",
     {"no pg_hba.conf entry", "pg_hba.conf"},
     "服务器不允许这台计算机或这个登录ID连接，请管理员在服务器的 pg_hba.conf 中允许本机。"},
    {"3D000",
     {"database \"", "数据库 \""},
     "数据库不存在：服务器上没有这个数据库，请核对“数据库名”，新数据库用 zorvel-setup --server 创建。"},
    {"53300",
     {"too many clients", "too many connections", "remaining connection slots are reserved",
      "已经有太多的客户"},
     "服务器的连接数已满：请关闭不用的工作站后重试，或请管理员增加服务器的最大连接数。"},
    {"57P03",
     {"the database system is starting up", "the database system is shutting down",
      "the database system is in recovery mode", "the database system is not yet accepting connections"},
     "数据库服务正在启动或关闭：请稍候再试。"},
    {"",
     {"session is read-only", "server is in hot standby mode", "not accepting connections"},
     "服务器是只读的备用服务器：主服务器连接不上，备用服务器还没有接替为主服务器，请稍候再试，或请管理员提升备用服务器。"},
    {"",
     {"could not translate host name", "Name or service not known", "nodename nor servname",
      "Temporary failure in name resolution", "No address associated with hostname"},
     "找不到服务器：这个服务器名无法解析，请核对“服务器名”。"},
    {"",
     {"timeout expired", "timed out", "Connection timed out"},
     "连接服务器超时：网络不通，或防火墙挡住了数据库端口，请核对“服务器名”和网络。"},
    {"",
     {"Connection refused", "No route to host", "Network is unreachable", "could not connect to server",
      "No such file or directory"},
     "连接不上服务器：服务器名或端口不对，或服务器上的数据库服务没有运行。"},
    {"42501",
     {"permission denied"},
     "没有权限：这个登录ID不能连接这个数据库，请管理员授予连接权限。"},
};

} // namespace

// Both passes stop at the first hit. An answer with 'database "x" does not exist' gets the 3D000
// reason from its words, even when no state is given.
QString connectionFailureReason(const QString& serverText, const QString& sqlState)
{
    // The words tell apart the reasons that share a state (28000), so they
    // are read first; a state alone names the reason of an answer in words
    // this list does not know (a server speaking another language).
    for (const Rule& rule : kRules)
        for (const char* w : rule.words)
            if (serverText.contains(QString::fromUtf8(w), Qt::CaseInsensitive))
                return QString::fromUtf8(rule.reason);
    const QString state = sqlState.trimmed();
    for (const Rule& rule : kRules) {
        // Rows without a state must be skipped here: sqlState is empty by default, and an empty
        // code would equal it and give the first such row's reason to every unknown answer.
        const QLatin1String code(rule.sqlState);
        // Answers through the driver carry the state in parentheses.
        if (!code.isEmpty() && (state == code || serverText.contains(QStringLiteral("(%1)").arg(code))))
            return QString::fromUtf8(rule.reason);
    }
    return QStringLiteral("连接数据库失败：服务器的回答见下，请把它告诉管理员。");
}

QString explainConnectionFailure(const QString& serverText, const QString& sqlState)
{
    // Trimmed first, so that an answer of blanks alone counts as none and yields just the reason
    // line.
    const QString answer = serverText.trimmed();
    QString out = kReasonMark + connectionFailureReason(answer, sqlState);
    if (!answer.isEmpty())
        out += QLatin1Char('\n') + kAnswerMark + answer;
    return out;
}

// Lasting refusals are tested first and win over everything below. With several hosts, a text
// holding both "Connection refused" and "password authentication failed" therefore gives false.
bool serverMayComeBack(const QString& serverText, const QString& sqlState)
{
    // A refusal for who or what is asked stays until someone changes it.
    for (const char* w : {"password authentication failed", "no password supplied", "does not exist", "pg_hba.conf",
                          "server does not support SSL", "SSL is not enabled", "no encryption", "SSL off",
                          "requires SSL", "SSL required", "certificate", "permission denied", "timeout expired",
                          "could not translate host name"})
        if (serverText.contains(QLatin1String(w), Qt::CaseInsensitive))
            return false;
    // The state is recognised whatever language the server answers in; the phrases around it are
    // English only.
    if (sqlState.trimmed() == QLatin1String("57P03") || serverText.contains(QLatin1String("(57P03)")))
        return true;
    for (const char* w : {"the database system is starting up", "the database system is shutting down",
                          "the database system is in recovery mode", "not yet accepting connections",
                          "not accepting connections", "session is read-only", "server is in hot standby mode",
                          "Connection refused", "server closed the connection unexpectedly",
                          "could not receive data from server", "terminating connection",
                          "No such file or directory"})
        if (serverText.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    // Anything unrecognised, an empty answer included, counts as not worth waiting for.
    return false;
}

// Looks at the very start only, so text put before an explained answer makes this false.
bool isExplainedConnectionFailure(const QString& text)
{
    return text.startsWith(kReasonMark);
}

} // namespace zorvel
