#pragma once
// Where a workstation keeps its files (ZORVEL.ini, KORAData.db, backups):
// - the folder named by ZORVEL_HOME (several sites or test runs on one machine);
// - run from a build tree, the program's own folder;
// - installed, the user's data folder (~/.local/share/ZORVEL), made when missing.

#include <QString>

namespace zorvel::home {

QString folder();
QString iniPath();          // ZORVEL.ini
QString embeddedDbPath();   // KORAData.db

// True when programDir is the output folder of a build (a CMake cache beside
// it or one level up).
bool isBuildTree(const QString& programDir);

} // namespace zorvel::home
