// Program entry. The login window becomes the application's main window once
// it exists; until then a small window names the database in use.

#include "db/Connection.h"
#include "db/ProgramHome.h"
#include "db/ZorvelIni.h"

#include <QApplication>
#include <QLabel>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));

    zorvel::ZorvelIni ini;
    ini.read(zorvel::home::iniPath());
    zorvel::Connection c;
    QString status;
    if (ini.dialect() == zorvel::SqlDialect::Access) {
        c.configure(zorvel::ConnectionSettings::embedded(zorvel::home::embeddedDbPath()));
    } else {
        zorvel::ConnectionSettings s;
        s.dialect = zorvel::SqlDialect::SqlServer;
        s.host = ini.serverName;
        s.database = ini.dataBase;
        s.user = ini.userName;
        s.password = ini.password();
        c.configure(s);
    }
    try {
        const QVariant clinic = c.scalar(QStringLiteral("SELECT HisName FROM MZ_Register"));
        status = QStringLiteral("%1 · %2").arg(clinic.toString().trimmed(), zorvel::dialectText(c.dialect()));
    } catch (const zorvel::DbError& e) {
        status = e.message();
    }

    QWidget w;
    w.setWindowTitle(QStringLiteral("ZORVEL"));
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel(QStringLiteral("ZORVEL 门诊管理系统"), &w));
    layout->addWidget(new QLabel(status, &w));
    w.resize(680, 420);
    w.show();
    return QApplication::exec();
}
