// zorvel-setup: creates a clinic database on the embedded back end or on a
// PostgreSQL server, with the rows the installation supplies and, on request,
// a demo clinic.

#include "db/Connection.h"
#include "db/ProgramHome.h"
#include "schema/Setup.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

const char* kUsage =
    "用法 / usage:\n"
    "  zorvel-setup --embedded [PATH] [--demo] [--admin-password PW] [--clinic-name NAME] [--force]\n"
    "  zorvel-setup --server \"host=... port=... dbname=... user=... password=...\" [--demo]\n"
    "               [--admin-password PW] [--clinic-name NAME] [--force]\n"
    "\n"
    "  --embedded PATH   the embedded database file (default: KORAData.db in the program's folder\n"
    "                    or in $ZORVEL_HOME)\n"
    "  --server CONNINFO an existing, empty PostgreSQL database\n"
    "  --demo            add a demo clinic (departments, staff, drugs, dictionaries)\n"
    "  --admin-password  password of the administrator \"Admin\" of \"信息科\"\n"
    "                    (default: \"admin\" with --demo, otherwise a random one that is printed once)\n"
    "  --force           replace the clinic tables of an existing database\n";

QString randomPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

int fail(const QString& message, int code = 1)
{
    QTextStream(stderr) << "zorvel-setup: " << message << '\n';
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString embedded;
    QString server;
    bool embeddedChosen = false;
    zorvel::schema::SetupOptions options;
    bool passwordGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&](QString& out) {
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                return false;
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("--embedded")) {
            embeddedChosen = true;
            next(embedded);
        } else if (a == QLatin1String("--server")) {
            if (!next(server))
                return fail(QStringLiteral("--server needs a connection text\n") + QString::fromUtf8(kUsage), 2);
        } else if (a == QLatin1String("--demo")) {
            options.demo = true;
        } else if (a == QLatin1String("--force")) {
            options.force = true;
        } else if (a == QLatin1String("--admin-password")) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("--admin-password needs a value"), 2);
            options.adminPassword = args[++i];
            passwordGiven = true;
        } else if (a == QLatin1String("--clinic-name")) {
            if (!next(options.clinicName))
                return fail(QStringLiteral("--clinic-name needs a value"), 2);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(kUsage);
            return 0;
        } else {
            return fail(QStringLiteral("unknown argument %1\n").arg(a) + QString::fromUtf8(kUsage), 2);
        }
    }
    if (embeddedChosen == !server.isEmpty())
        return fail(QStringLiteral("choose exactly one of --embedded and --server\n") + QString::fromUtf8(kUsage), 2);

    bool printPassword = false;
    if (!passwordGiven) {
        if (options.demo) {
            options.adminPassword = QStringLiteral("admin");
        } else {
            options.adminPassword = randomPassword();
            printPassword = true;
        }
    }

    try {
        if (embeddedChosen) {
            if (embedded.isEmpty())
                embedded = zorvel::home::embeddedDbPath();
            zorvel::schema::setupEmbedded(embedded, options);
            QTextStream(stdout) << "已创建数据库 / database created: " << embedded << '\n';
        } else {
            const auto settings = zorvel::ConnectionSettings::fromConnInfo(server);
            if (!settings)
                return fail(QStringLiteral("cannot read the connection text (expected key=value pairs)"), 2);
            if (settings->database.isEmpty())
                return fail(QStringLiteral("the connection text names no database (dbname=...)"), 2);
            zorvel::schema::setupServer(*settings, options);
            QTextStream(stdout) << "已创建数据库 / database created: " << settings->database << " on "
                                << (settings->host.isEmpty() ? QStringLiteral("local socket") : settings->host) << '\n';
        }
    } catch (const zorvel::schema::SetupError& e) {
        return fail(e.message());
    } catch (const zorvel::DbError& e) {
        return fail(QStringLiteral("数据库错误 / database error: ") + e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    if (printPassword)
        QTextStream(stdout) << "Admin（信息科）的初始密码 / initial password of Admin: " << options.adminPassword
                            << "\n请登录后立即修改 / change it after the first login.\n";
    if (options.demo)
        QTextStream(stdout) << "演示数据已加入 / demo clinic added (see README for the demo accounts)\n";
    return 0;
}
