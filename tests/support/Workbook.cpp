/*
 * Reads exported files back so that tests can compare their contents. A workbook goes through a
 * Python script whose JSON output becomes a QJsonObject, while an XML spreadsheet is streamed
 * straight into rows of SheetCell. Both readers fail the running test and return an empty result
 * when reading fails.
 */
#include "Workbook.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace zorvel::test {

QJsonObject readWorkbook(const QString& path)
{
    // Only the first sheet's cells are read, though the count of sheets is reported too. The type
    // name is taken before a date becomes text, since JSON has no dates: a date-time cell still
    // says datetime beside its text.
    static const char* kScript = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    out = []
    for c in row:
        v = c.value
        kind = type(v).__name__
        if hasattr(v, 'isoformat'):
            v = v.isoformat(sep=' ')
        out.append([kind, v, c.number_format, bool(c.font and c.font.b)])
    rows.append(out)
widths = {k: d.width for k, d in ws.column_dimensions.items()}
print(json.dumps({'title': ws.title, 'freeze': ws.freeze_panes, 'rows': rows, 'widths': widths,
                  'sheets': len(wb.worksheets)}))
)PY";
    QProcess p;
    // With -c, Python puts the path in sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
    // False after a minute's wait, and also when Python could not be started.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read the workbook: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// GoogleTest finds this by its name in SheetCell's namespace and uses it to print cells in failed
// comparisons.
void PrintTo(const SheetCell& c, std::ostream* os)
{
    *os << "{" << c.style.toStdString() << ", " << c.type.toStdString() << ", " << c.text.toStdString() << "}";
}

QList<QList<SheetCell>> readXmlSheet(const QString& path, QString* sheetName)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    QXmlStreamReader xml(&f);
    // Attributes are looked up by namespace, so the prefix used in the file does not matter.
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    QList<QList<SheetCell>> rows;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Worksheet") && sheetName)
            *sheetName = xml.attributes().value(ss, QStringLiteral("Name")).toString();
        else if (xml.name() == QLatin1String("Row"))
            rows.append(QList<SheetCell>{});
        else if (xml.name() == QLatin1String("Cell") && !rows.isEmpty())
            rows.last().append({xml.attributes().value(ss, QStringLiteral("StyleID")).toString(), {}, {}});
        else if (xml.name() == QLatin1String("Data") && !rows.isEmpty() && !rows.last().isEmpty()) {
            // The type must be read first: readElementText moves the reader on to the closing tag,
            // where these attributes are gone.
            rows.last().last().type = xml.attributes().value(ss, QStringLiteral("Type")).toString();
            rows.last().last().text = xml.readElementText();
        }
    }
    // An error also ends the loop, so it is told from a normal end only here, and the rows
    // gathered so far are dropped.
    if (xml.hasError()) {
        ADD_FAILURE() << path.toStdString() << " is no XML spreadsheet: " << xml.errorString().toStdString();
        return {};
    }
    return rows;
}

} // namespace zorvel::test
