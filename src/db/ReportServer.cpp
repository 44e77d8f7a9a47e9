/*
 * Decides for each report whether it reads from a replica or from the primary, and words the
 * caption that tells the user. choose starts from an answer that names the primary and changes it
 * only after the replica has answered a query. The replica's connection is made on first need and
 * kept for later calls.
 */
#include "ReportServer.h"

#include "ServerAddress.h"

#include <QSqlQuery>
#include <atomic>

namespace zorvel {

ReportServer::ReportServer(QString hosts)
    : hosts_(hosts.trimmed())
{
}

ReportServer::~ReportServer() = default;

QString ReportServer::lagText(int seconds)
{
    constexpr int kMinute = 60, kHour = 3600;
    // Below two minutes the seconds stand alone: 119 gives "119 秒", 125 gives "2 分 5 秒".
    if (seconds < kMinute * 2)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < kHour)
        return QStringLiteral("%1 分 %2 秒").arg(seconds / kMinute).arg(seconds % kMinute);
    // Evaluated from left to right: 11045 seconds are 3 hours, and 11045 % 3600 = 245, / 60 = 4
    // minutes.
    return QStringLiteral("%1 小时 %2 分").arg(seconds / kHour).arg(seconds % kHour / kMinute);
}

QString ReportServer::Answer::note() const
{
    if (replicaHosts.isEmpty())
        return {};
    if (!replica)
        return QStringLiteral("（报表服务器 %1 连接不上，数据读自主服务器）").arg(replicaHosts);
    if (lagSeconds > kToldLagSeconds)
        return QStringLiteral("（数据读自报表服务器 %1，比主服务器落后 %2）").arg(server, lagText(lagSeconds));
    return QStringLiteral("（数据读自报表服务器 %1）").arg(server);
}

ReportServer::Answer ReportServer::choose(Connection& primary)
{
    Answer a;
    // Filled in first, so that every early return below already is the fallback to the primary.
    a.connection = &primary;
    a.replicaHosts = hosts_;
    const auto list = address::parseServerField(hosts_, QString(), nullptr);
    if (hosts_.isEmpty() || !primary.isServer() || !list || list->count == 0)
        return a;
    if (!replica_) {
        // The running number gives each ReportServer a connection name of its own.
        static std::atomic<int> serial{0};
        replica_ = std::make_unique<Connection>(QStringLiteral("zorvel-reports-%1").arg(++serial));
        // A replica that does not answer soon is not waited for: the
        // primary answers instead.
        replica_->setReconnectWait(0);
    }
    const ConnectionSettings& p = primary.settings();
    ConnectionSettings s = p;
    s.host = list->hosts;
    s.port = list->port;
    s.ports = list->ports;
    // Among several, a standby before the primary.
    s.targetSession = QStringLiteral("prefer-standby");
    // A connect_timeout already among the options is kept; otherwise libpq gives up on a host
    // after 3 seconds.
    if (!s.options.contains(QLatin1String("connect_timeout")))
        s.options = (s.options.isEmpty() ? QString() : s.options + QLatin1Char(' ')) + QStringLiteral("connect_timeout=3");
    const ConnectionSettings& now = replica_->settings();
    // Configured again only when a setting differs. A further setting taken over from the primary
    // needs its own comparison here, or a later change of it would not reach the replica.
    if (now.host != s.host || now.ports != s.ports || now.port != s.port || now.database != s.database
        || now.user != s.user || now.password != s.password || now.encryption != s.encryption
        || now.rootCertificate != s.rootCertificate || now.options != s.options)
        replica_->configure(s);
    replica_->setApplicationName(primary.applicationName());
    try {
        // Data replayed up to what was received is current; otherwise it is
        // as old as the last change replayed.
        QSqlQuery q = replica_->exec(QStringLiteral(
            "SELECT CASE WHEN pg_last_wal_receive_lsn() IS NOT DISTINCT FROM pg_last_wal_replay_lsn() THEN 0 "
            "ELSE COALESCE(CAST(EXTRACT(EPOCH FROM now() - pg_last_xact_replay_timestamp()) AS integer), 0) END, "
            "host(inet_server_addr()), inet_server_port()"));
        if (!q.next())
            return a;
        // The replica's connection stays owned by this object, so an Answer must not be used after
        // the ReportServer is gone.
        a.connection = replica_.get();
        a.replica = true;
        // The two servers' clocks may differ, which can make the computed age negative.
        a.lagSeconds = std::max(0, q.value(0).toInt());
        // With several hosts only the server itself can tell which one answered, so its address is
        // shown.
        a.server = list->count == 1 ? hosts_
                                    : QStringLiteral("%1:%2").arg(q.value(1).toString(), q.value(2).toString());
    } catch (const DbError&) {
        // The answer still names the primary here; the next call tries the replica again.
        replica_->close();
    }
    return a;
}

} // namespace zorvel
