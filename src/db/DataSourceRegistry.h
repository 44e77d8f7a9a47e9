#pragma once
// The workstation's list of named data sources, in the user's configuration
// folder: one section per data source with its attributes, and the section
// "ODBC Data Sources" naming each one with its driver. A connection text names
// a data source and is resolved here.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zorvel {

class DataSourceRegistry {
public:
    using Attributes = QList<QPair<QString, QString>>;

    // file: empty for the user's default registry file.
    explicit DataSourceRegistry(QString file = {});
    static QString defaultPath();
    QString path() const { return file_; }

    // Adds or replaces the name in the list of data sources. False when the
    // registry cannot be opened or written.
    bool addDataSource(const QString& name, const QString& driver);
    // Writes the attributes of a data source (creating it), in order, keeping
    // others it already has. False when it cannot be written.
    bool setAttributes(const QString& name, const Attributes& attributes);

    bool contains(const QString& name) const;
    QString driver(const QString& name) const;
    QString attribute(const QString& name, const QString& key) const;
    QMap<QString, QString> attributes(const QString& name) const;

private:
    QString file_;
};

} // namespace zorvel
