// The user manual: its HTML built beside the programs with every picture and
// anchor it links to, found by 帮助 → 使用手册 in a build tree and where the
// package installs it.
#include "shell/Manual.h"
#include "shell/ShellTestSupport.h"
#include "support/TestDb.h"
#include "ui/Messages.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// A missing or unreadable file gives the same empty string as an empty file, so callers notice a
// failed read only through the text they then fail to find.
QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Returns the first group of each match in text order, percent-decoded so that it can be compared
// with a file name: "a%20b.png" comes back as "a b.png".
QStringList captures(const QString& text, const char* pattern)
{
    QStringList out;
    for (auto it = QRegularExpression(QString::fromLatin1(pattern)).globalMatch(text); it.hasNext();)
        out << QUrl::fromPercentEncoding(it.next().captured(1).toUtf8());
    return out;
}

// Catches the URLs the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt keeps one handler per scheme for the whole process and calls it by the slot name given
    // here, so renaming open() without changing this string would compile and then catch nothing.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Gives file URLs back to the desktop, so that tests running later in the same process are not
    // affected.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST(Manual, BuiltWithEveryPictureAndAnchorItLinksTo)
{
    const QString start = manual::find(QCoreApplication::applicationDirPath());
    ASSERT_FALSE(start.isEmpty()) << "no manual beside " << qPrintable(QCoreApplication::applicationDirPath());
    const QDir dir = QFileInfo(start).dir();
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
    EXPECT_TRUE(pages.contains(QStringLiteral("overview-en.html")));

    int pictures = 0;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString html = read(dir.filePath(page));
        ASSERT_FALSE(html.isEmpty());
        // The \s before src keeps attributes such as data-src from counting as pictures.
        for (const QString& src : captures(html, R"re(<img[^>]*\ssrc="([^"]+)")re")) {
            ++pictures;
            EXPECT_TRUE(QFileInfo(dir.filePath(src)).isFile()) << "missing picture " << qPrintable(src);
            // A picture that exists but was written empty or cut short passes the line above; the
            // size limit catches it.
            EXPECT_GT(QFileInfo(dir.filePath(src)).size(), 1000) << qPrintable(src);
        }
        // Leaving the colon out of the character class skips links with a scheme, such as https:
        // or mailto:, so only links inside the manual are checked.
        for (const QString& href : captures(html, R"re(href="([^":]+)")re")) {
            // "a.html#x" has its hash at 6 and splits into page "a.html" and anchor "x". "#x" has
            // it at 0, which leaves the file part empty and means the current page. "a.html" gives
            // -1 and has no anchor to check.
            const qsizetype hash = href.indexOf(QLatin1Char('#'));
            const QString file = hash < 0 ? href : href.left(hash);
            const QString target = file.isEmpty() ? page : file;
            EXPECT_TRUE(pages.contains(target)) << "link to a missing page " << qPrintable(href);
            if (hash >= 0 && pages.contains(target)) {
                const QString anchor = href.mid(hash + 1);
                // The heading must carry exactly this tag; an id attribute or a further attribute
                // inside the tag would not match.
                EXPECT_TRUE(read(dir.filePath(target)).contains(QStringLiteral("<a name=\"%1\">").arg(anchor)))
                    << "link to a missing heading " << qPrintable(href);
            }
        }
    }
    // Every working window the manual describes is pictured.
    EXPECT_GE(pictures, 15);
}

TEST(Manual, FoundInABuildTreeOrWhereThePackageInstallsIt)
{
    QTemporaryDir root;
    const QDir r(root.path());
    struct Case {
        const char* program;
        const char* page; // nullptr: none
    };
    // The first two layouts put the manual in different places relative to the program. The third
    // has no page, so its expected path stays empty.
    const Case cases[] = {
        {"build/bin", "build/manual/index.html"},
        {"usr/bin", "usr/share/zorvel/manual/index.html"},
        {"opt/bin", nullptr},
    };
    // The cases share one root and the earlier pages stay on disk, so the last case also shows
    // that a manual belonging to another program directory is not picked up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(r.mkpath(QString::fromLatin1(c.program)));
        QString expected;
        if (c.page) {
            const QString page = r.filePath(QString::fromLatin1(c.page));
            ASSERT_TRUE(r.mkpath(QFileInfo(page).path()));
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Taken after the file is created, because canonicalFilePath() is empty for a missing
            // file. It also resolves links in the temporary path, which would otherwise make equal
            // files compare as different.
            expected = QFileInfo(page).canonicalFilePath();
        }
        EXPECT_EQ(manual::find(r.filePath(QString::fromLatin1(c.program))), expected);
    }
}

class HelpCommand : public DbTest {};

// 帮助 → 使用手册 (F1) asks the desktop to open the build's manual.
TEST_P(HelpCommand, OpensTheManualOfTheBuild)
{
    MessageRecorder rec;
    // Must be in place before the command is triggered, or the real desktop would open the page.
    OpenedUrls opened;
    LoginContext ctx;
    auto w = showMainWindow(ctx, db(), QStringLiteral("内科"), QStringLiteral("周明远"));
    QAction* help = w->command(QStringLiteral("NSYSC"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("使用手册"));
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    help->trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(manual::find(QCoreApplication::applicationDirPath())));
    EXPECT_TRUE(rec->texts().isEmpty()) << qPrintable(rec->texts().join(QLatin1Char('\n')));
}

ZORVEL_BOTH_BACKENDS(HelpCommand);

#include "test_manual.moc"
