#pragma once
// Reports may read from a replica of the server (a standby kept up to date
// by the server's streaming replication), so that long reads leave the
// primary to the desks. When the replica does not answer they read from the
// primary.

#include "Connection.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorvel {

class ReportServer {
public:
    // hosts: the replica as the connection window's server field gives it
    // ("报表服务器": "db2", "db2:5432", or several).
    explicit ReportServer(QString hosts);
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    // Behind by more than this, a replica's lag is told.
    static constexpr int kToldLagSeconds = 60;

    struct Answer {
        Connection* connection = nullptr; // the replica's connection, or the primary
        bool replica = false;             // the replica answered
        QString server;                   // the server that answered, as configured (or its address)
        QString replicaHosts;             // the replica asked for
        int lagSeconds = 0;               // how far the replica's data is behind the primary's
        // What a report window adds to its caption: empty without a
        // replica; "（数据读自报表服务器 db2）", with "，比主服务器落后 2 分 5
        // 秒" when the lag is over kToldLagSeconds; "（报表服务器 db2 连接不
        // 上，数据读自主服务器）" after falling back.
        QString note() const;
    };

    // The connection a report reads on: the replica's when it answers
    // (opened with the primary's database, login, password, encryption and
    // application name, waiting for nothing), the primary otherwise. Never
    // throws.
    Answer choose(Connection& primary);

    const QString& hosts() const { return hosts_; }

    // "2 分 5 秒", "75 秒", "3 小时 4 分".
    static QString lagText(int seconds);

private:
    QString hosts_;
    std::unique_ptr<Connection> replica_;
};

} // namespace zorvel
