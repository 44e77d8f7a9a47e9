#pragma once
// A plain Windows-style INI file: [Section] and Key=Value lines, names matched
// without regard to letter case, values kept exactly as written (no list or
// escape handling), comments (";", "#") and unknown entries preserved on save.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zorvel {

class IniFile {
public:
    enum class LoadResult { Ok, Missing, Unreadable };

    LoadResult load(const QString& path);
    // Writes atomically; ownerOnly makes the file readable by its owner only.
    bool save(const QString& path, bool ownerOnly) const;

    // A missing section or key reads as an empty text.
    QString value(const QString& section, const QString& key) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool hasSection(const QString& section) const;
    void ensureSection(const QString& section);
    QStringList keys(const QString& section) const;
    QStringList sections() const;
    void removeSection(const QString& section);

private:
    struct Entry {
        QString key;     // empty for a comment or blank line
        QString value;   // or the raw line
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    QList<Section> sections_; // the first one, unnamed, holds lines before any header
};

} // namespace zorvel
