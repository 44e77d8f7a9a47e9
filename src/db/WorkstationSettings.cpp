#include "WorkstationSettings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace zorvel {

namespace {
const QString kDates = QStringLiteral("DateTime");
const QString kEmbedded = QStringLiteral("Embedded");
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

WorkstationSettings WorkstationSettings::load(const QString& path)
{
    IniFile ini;
    ini.load(pathOr(path));
    const QLocale sys = QLocale::system();
    auto get = [&](const QString& section, const char* key, const QString& fallback) {
        return ini.contains(section, QString::fromLatin1(key)) ? ini.value(section, QString::fromLatin1(key)) : fallback;
    };
    WorkstationSettings s;
    s.shortDate = get(kDates, "ShortDate", sys.dateFormat(QLocale::ShortFormat));
    s.longDate = get(kDates, "LongDate", sys.dateFormat(QLocale::LongFormat));
    s.timeFormat = get(kDates, "TimeFormat", sys.timeFormat(QLocale::LongFormat).remove(QStringLiteral(" t")).trimmed());
    s.amDesignator = get(kDates, "AMDesignator", sys.amText());
    s.pmDesignator = get(kDates, "PMDesignator", sys.pmText());
    s.embeddedPassword = get(kEmbedded, "DatabasePassword", QString::fromLatin1(kDefaultEmbeddedPassword));
    return s;
}

bool WorkstationSettings::save(const QString& path) const
{
    const QString file = pathOr(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    IniFile ini;
    if (ini.load(file) == IniFile::LoadResult::Unreadable)
        return false;
    ini.setValue(kDates, QStringLiteral("ShortDate"), shortDate);
    ini.setValue(kDates, QStringLiteral("LongDate"), longDate);
    ini.setValue(kDates, QStringLiteral("TimeFormat"), timeFormat);
    ini.setValue(kDates, QStringLiteral("AMDesignator"), amDesignator);
    ini.setValue(kDates, QStringLiteral("PMDesignator"), pmDesignator);
    ini.setValue(kEmbedded, QStringLiteral("DatabasePassword"), embeddedPassword);
    return ini.save(file, true);
}

} // namespace zorvel
