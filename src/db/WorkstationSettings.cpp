/*
 * Loads and saves the settings of one workstation user through IniFile. Loading lays down the
 * defaults first and lets the keys found in the file replace them; saving reads the present file,
 * sets its own keys on top and writes the result back. In both directions an empty path stands for
 * the default one.
 */
#include "WorkstationSettings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace zorvel {

namespace {
const QString kDates = QStringLiteral("DateTime");
const QString kEmbedded = QStringLiteral("Embedded");
const QString kLogin = QStringLiteral("Login");
const QString kServer = QStringLiteral("Server");
constexpr const char* kDefaultEmbeddedPassword = "48021746920";

QString pathOr(const QString& path)
{
    return path.isEmpty() ? WorkstationSettings::defaultPath() : path;
}
} // namespace

QString WorkstationSettings::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ZORVEL/workstation.ini"));
}

void WorkstationSettings::useClinicDateFormats()
{
    shortDate = QStringLiteral("yyyy-MM-dd");
    // Quoted parts are literal and M and d have no leading zero: 5 March 2024 reads 2024年3月 5日.
    longDate = QStringLiteral("yyyy'年'M'月 'd'日'");
    timeFormat = QStringLiteral("HH:mm:ss");
    amDesignator.clear();
    pmDesignator.clear();
}

WorkstationSettings WorkstationSettings::load(const QString& path)
{
    IniFile ini;
    ini.load(pathOr(path));
    WorkstationSettings s;
    s.useClinicDateFormats();
    // Presence of the key decides, not its content: a key with an empty value still replaces the
    // default.
    auto read = [&](const QString& section, const char* key, QString& target) {
        if (ini.contains(section, QString::fromLatin1(key)))
            target = ini.value(section, QString::fromLatin1(key));
    };
    read(kDates, "ShortDate", s.shortDate);
    read(kDates, "LongDate", s.longDate);
    read(kDates, "TimeFormat", s.timeFormat);
    read(kDates, "AMDesignator", s.amDesignator);
    read(kDates, "PMDesignator", s.pmDesignator);
    // Whatever is not "1" after trimming becomes "2", so the field holds one of these two values
    // after loading.
    s.stockMode = ini.value(kLogin, QStringLiteral("StockMode")).trimmed() == QLatin1String("1")
        ? QStringLiteral("1")
        : QStringLiteral("2");
    s.embeddedPassword = QString::fromLatin1(kDefaultEmbeddedPassword);
    read(kEmbedded, "DatabasePassword", s.embeddedPassword);
    bool ok = false;
    const int wait = ini.value(kServer, QStringLiteral("ReconnectWaitSeconds")).trimmed().toInt(&ok);
    constexpr int kLongest = 600;
    // A number out of range is clamped, not refused: 900 becomes 600 and -5 becomes 0. Text that
    // is no integer leaves the 30 set in the struct.
    if (ok)
        s.reconnectWaitSeconds = std::clamp(wait, 0, kLongest);
    return s;
}

bool WorkstationSettings::save(const QString& path) const
{
    const QString file = pathOr(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    IniFile ini;
    // An unreadable file ends the save before anything is written over it. A missing file does
    // not: it is created by the save below, in the folder that mkpath has just ensured.
    if (ini.load(file) == IniFile::LoadResult::Unreadable)
        return false;
    ini.setValue(kDates, QStringLiteral("ShortDate"), shortDate);
    ini.setValue(kDates, QStringLiteral("LongDate"), longDate);
    ini.setValue(kDates, QStringLiteral("TimeFormat"), timeFormat);
    ini.setValue(kDates, QStringLiteral("AMDesignator"), amDesignator);
    ini.setValue(kDates, QStringLiteral("PMDesignator"), pmDesignator);
    ini.setValue(kLogin, QStringLiteral("StockMode"), stockMode);
    ini.setValue(kEmbedded, QStringLiteral("DatabasePassword"), embeddedPassword);
    ini.setValue(kServer, QStringLiteral("ReconnectWaitSeconds"), QString::number(reconnectWaitSeconds));
    return ini.save(file, true);
}

} // namespace zorvel
