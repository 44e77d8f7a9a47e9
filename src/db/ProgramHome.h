#pragma once
// Where a workstation keeps its files: the program's own folder, or the folder
// named by ZORVEL_HOME (several sites or test runs on one machine).

#include <QString>

namespace zorvel::home {

QString folder();
QString iniPath();          // ZORVEL.ini
QString embeddedDbPath();   // KORAData.db

} // namespace zorvel::home
