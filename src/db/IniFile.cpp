/*
 * Parses an INI file into ordered sections of ordered entries and writes them back. Comments,
 * blank lines and lines without "=" are kept as entries with an empty key and the raw line, so
 * they pass from load() to save() while lookups skip them. The first section has no name and
 * find() does not return it; setValue() and ensureSection() create it when load() was not called,
 * so that a named section does not take its place. Where a name occurs twice, lookups use the
 * first.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zorvel {

namespace {
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniFile::LoadResult IniFile::load(const QString& path)
{
    // Cleared before the file is looked at, so a Missing or Unreadable result leaves no entries
    // from an earlier load.
    sections_.clear();
    sections_.append(Section{});
    QFile f(path);
    if (!f.exists())
        return LoadResult::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    QString text = QString::fromUtf8(data);
    // A byte order mark left in place would hide a header on the first line, which would no longer
    // start with "[".
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Text ending in a line break splits into one more, empty piece. Kept, it would add a
        // blank line with each load and save.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            sections_.append(Section{t.mid(1, t.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || eq < 0) {
            sections_.last().entries.append(Entry{QString(), line});
            continue;
        }
        // Splits at the first "=", so "Options = a=b" gives the key "Options" and the value "a=b".
        sections_.last().entries.append(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return LoadResult::Ok;
}

bool IniFile::save(const QString& path, bool ownerOnly) const
{
    QString out;
    for (const Section& s : sections_) {
        // Only the first section may go without a header; a later one with an empty name keeps its
        // "[]".
        if (!s.name.isEmpty() || &s != &sections_.first())
            out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            out += (e.key.isEmpty() ? e.value : e.key + QLatin1Char('=') + e.value) + QStringLiteral("\r\n");
    }
    // The text goes to a temporary file until commit(), so a return before that leaves an existing
    // file at path as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the first write, so that the text does not reach the disk under wider
    // permissions first.
    if (ownerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(out.toUtf8()) < 0)
        return false;
    if (!f.commit())
        return false;
    if (ownerOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (Section& s : sections_)
        if (!s.name.isEmpty() && sameName(s.name, section))
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    return const_cast<IniFile*>(this)->find(section);
}

QString IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && sameName(e.key, key))
                return e.value;
    return {};
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && sameName(e.key, key))
                return true;
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString v = value;
    // A line break inside a value would be read as a new line at the next load, perhaps as a
    // header: "a\n[b]" is stored as "a [b]".
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (sections_.isEmpty())
        sections_.append(Section{});
    Section* s = find(section);
    if (!s) {
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    for (Entry& e : s->entries)
        if (!e.key.isEmpty() && sameName(e.key, key)) {
            e.value = v;
            return;
        }
    // New keys go after the section's last key, before trailing blank lines.
    qsizetype at = s->entries.size();
    // With Host, Port and one blank line, at goes from 3 to 2 and the new key lands before the
    // blank. A comment at the end stops the walk, and the key follows it.
    while (at > 0 && s->entries[at - 1].key.isEmpty() && s->entries[at - 1].value.trimmed().isEmpty())
        --at;
    s->entries.insert(at, Entry{key, v});
}

void IniFile::ensureSection(const QString& section)
{
    if (sections_.isEmpty())
        sections_.append(Section{});
    if (!find(section))
        sections_.append(Section{section, {}});
}

bool IniFile::hasSection(const QString& section) const
{
    return find(section) != nullptr;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty())
                out << e.key;
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : sections_)
        if (!s.name.isEmpty())
            out << s.name;
    return out;
}

void IniFile::removeSection(const QString& section)
{
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (!sections_[i].name.isEmpty() && sameName(sections_[i].name, section)) {
            // The section's comments go with it. Only the first match is removed; a later section
            // of the same name stays and is what find() then returns.
            sections_.removeAt(i);
            return;
        }
}

} // namespace zorvel
