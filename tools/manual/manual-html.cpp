// Builds the manual's HTML from its Markdown pages.
//
//   zorvel-manual-html OUTPUT_FOLDER PAGE.md...
//
// Each page becomes OUTPUT_FOLDER/<name>.html, titled by its first heading;
// links to another page's .md name lead to its .html. Pictures stay where the
// pages name them (images/…), copied beside the pages by the build.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>
#include <cstdio>

namespace {

// The anchor a heading is linked by, made as Markdown sites make it: lower
// case, spaces to "-", punctuation dropped.
QString slug(const QString& heading)
{
    QString out;
    for (const QChar ch : heading.trimmed().toLower()) {
        if (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_'))
            out += ch;
        else if (ch.isSpace())
            out += QLatin1Char('-');
    }
    return out;
}

// Gives every heading the anchor that links to it name.
QString anchorHeadings(const QString& html)
{
    static const QRegularExpression heading(QStringLiteral("(<h[1-6][^>]*>)(.*?)(</h[1-6]>)"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString out;
    qsizetype done = 0;
    for (auto it = heading.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString text = m.captured(2);
        text.remove(tag);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out += html.mid(done, m.capturedStart(2) - done);
        out += QStringLiteral("<a name=\"%1\"></a>").arg(slug(text));
        done = m.capturedStart(2);
    }
    return out + html.mid(done);
}

bool convert(const QString& source, const QDir& out)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zorvel-manual-html: cannot read %s\n", qPrintable(source));
        return false;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch title = heading.match(markdown);
    doc.setMetaInformation(QTextDocument::DocumentTitle,
                           title.hasMatch() ? title.captured(1).trimmed() : QFileInfo(source).baseName());
    QString html = doc.toHtml();
    // Links between pages name their Markdown sources.
    static const QRegularExpression pageLink(QStringLiteral("href=\"([^\":/]+)\\.md(#[^\"]*)?\""));
    html.replace(pageLink, QStringLiteral("href=\"\\1.html\\2\""));
    html = anchorHeadings(html);
    // The pictures fit the reader's window.
    html.replace(QStringLiteral("<img src="), QStringLiteral("<img style=\"max-width:100%\" src="));

    const QString target = out.filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".html"));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0 || !file.flush()) {
        std::fprintf(stderr, "zorvel-manual-html: cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: zorvel-manual-html OUTPUT_FOLDER PAGE.md...\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // a build machine has no display
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "zorvel-manual-html: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    for (int i = 2; i < argc; ++i)
        if (!convert(QString::fromLocal8Bit(argv[i]), out))
            return 1;
    return 0;
}
