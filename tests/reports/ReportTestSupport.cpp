#include "ReportTestSupport.h"

#include "reports/ReportRenderer.h"

#include <QDir>
#include <QFont>
#include <QHash>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorvel::test {

namespace {

// Qt's PDF writer names each glyph by the lowest code point the font maps to
// it, and the CJK fonts share one glyph between a radical and its ideograph
// (⻔ U+2ED4 and 门 U+95E8) or between two variants (㬵 U+3B35 and 胶 U+80F6).
// The text layer then reads "⻔诊"; this turns such code points back into the
// common ideograph drawn with the same glyph.
QString unifyRadicals(const QString& text)
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Noto Sans CJK SC")));
        if (!font.isValid())
            return t;
        auto glyph = [&](char16_t c) {
            const QList<quint32> g = font.glyphIndexesForString(QString(QChar(c)));
            return g.isEmpty() ? 0u : g.first();
        };
        QHash<quint32, char16_t> ideographs;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            if (const quint32 g = glyph(c); g && !ideographs.contains(g))
                ideographs.insert(g, c);
        // Radicals, and the rare ideographs of extension A below the unified block.
        for (const auto& [from, to] : {std::pair<char16_t, char16_t>{0x2E80, 0x2FDF}, {0x3400, 0x4DBF}})
            for (char16_t c = from; c <= to; ++c)
                if (const quint32 g = glyph(c); g && ideographs.contains(g))
                    t.insert(QChar(c), QChar(ideographs.value(g)));
        return t;
    }();
    QString out = text;
    for (QChar& c : out)
        c = table.value(c, c);
    return out;
}

} // namespace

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
    return unifyRadicals(QString::fromUtf8(p.readAllStandardOutput()));
}

QString squeezed(const QString& text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("\\s+")));
    return out;
}

QString renderedText(const reports::PreparedReport& report, const QString& name)
{
    const QString keep = qEnvironmentVariable("ZORVEL_KEEP_REPORTS");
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
