#include "Workbook.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace zorvel::test {

QJsonObject readWorkbook(const QString& path)
{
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
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read the workbook: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace zorvel::test
