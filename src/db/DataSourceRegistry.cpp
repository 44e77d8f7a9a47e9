/*
 * Keeps named data sources in an IniFile, holding no state but the file's path. Both writers load
 * the whole file, change it in memory and save it for its owner only, so entries they do not touch
 * survive. Each reader loads the file anew; a missing or unreadable one reads as having no
 * entries.
 */
#include "DataSourceRegistry.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zorvel {

namespace {
const QString kList = QStringLiteral("ODBC Data Sources");

bool loadForWrite(IniFile& ini, const QString& file)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // A missing file is fine, as saving creates it. An unreadable one stops the write, because
    // saving the then empty IniFile would replace its contents.
    return ini.load(file) != IniFile::LoadResult::Unreadable;
}
} // namespace

DataSourceRegistry::DataSourceRegistry(QString file)
    : file_(file.isEmpty() ? defaultPath() : std::move(file))
{
}

QString DataSourceRegistry::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ZORVEL/odbc.ini"));
}

bool DataSourceRegistry::addDataSource(const QString& name, const QString& driver)
{
    IniFile ini;
    if (!loadForWrite(ini, file_))
        return false;
    ini.setValue(kList, name, driver);
    return ini.save(file_, true);
}

bool DataSourceRegistry::setAttributes(const QString& name, const Attributes& attributes)
{
    IniFile ini;
    if (!loadForWrite(ini, file_))
        return false;
    ini.ensureSection(name);
    for (const auto& [key, value] : attributes)
        ini.setValue(name, key, value);
    return ini.save(file_, true);
}

bool DataSourceRegistry::contains(const QString& name) const
{
    IniFile ini;
    ini.load(file_);
    // A name with only a section counts too, as after setAttributes() without addDataSource().
    return ini.contains(kList, name) || ini.hasSection(name);
}

QString DataSourceRegistry::driver(const QString& name) const
{
    IniFile ini;
    ini.load(file_);
    return ini.value(kList, name);
}

QString DataSourceRegistry::attribute(const QString& name, const QString& key) const
{
    IniFile ini;
    ini.load(file_);
    return ini.value(name, key);
}

QMap<QString, QString> DataSourceRegistry::attributes(const QString& name) const
{
    IniFile ini;
    ini.load(file_);
    QMap<QString, QString> out;
    for (const QString& k : ini.keys(name))
        out.insert(k, ini.value(name, k));
    return out;
}

} // namespace zorvel
