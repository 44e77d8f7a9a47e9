/*
 * Turns a prepared report into text that tests can compare: renderedText writes the PDF and hands
 * its path to pdfText, which runs pdftotext and decodes the output. A failed run yields empty text
 * and a recorded test failure.
 */
#include "ReportTestSupport.h"

#include "reports/ReportRenderer.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorvel::test {

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString& path)
{
    // Counts the form feeds in the text, so a failed read gives 0 pages.
    return static_cast<int>(pdfText(path).count(QLatin1Char('\f')));
}

QString squeezed(const QString& text)
{
    QString out = text;
    // Without the Unicode option \s matches only ASCII white space and U+3000 would stay.
    out.remove(QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption));
    return out;
}

QString renderedText(const reports::PreparedReport& report, const QString& name)
{
    const QString keep = qEnvironmentVariable("ZORVEL_KEEP_REPORTS");
    // Must outlive the pdfText call below: its destructor deletes the folder and the PDF.
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".pdf"));
    reports::writePdf(report, path);
    return pdfText(path);
}

QByteArray rmf(const QString& body, const QString& page)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\" name=\"测试\">") + page
            + body + QStringLiteral("</report>"))
        .toUtf8();
}

} // namespace zorvel::test
