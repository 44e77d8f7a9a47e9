// The export on its worker thread, on both back ends: the cells it writes
// are those the window's own synchronous export writes (dates, EmptyDate,
// amounts, codes with leading zeros, Chinese, NULL); the window's event loop
// runs meanwhile; 取消 (Esc asks), a folder that takes no file and a disk
// that fills up leave nothing behind and say why.
#include "db/EmptyDate.h"
#include "queries/CombinedQuery.h"
#include "queries/PagedRows.h"
#include "queries/TForm_ZHCX.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Workbook.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <thread>

using namespace zorvel;
using namespace zorvel::test;

namespace {

using gridexport::Format;
using gridexport::Outcome;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder no file can be made in, also for root (who ignores the mode
// bits): the immutable attribute then. Undone when it goes.
class LockedFolder {
public:
    explicit LockedFolder(const QString& path)
        : path_(path)
    {
        QDir().mkpath(path);
        if (geteuid() != 0) {
            locked_ = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
            return;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        locked_ = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
            && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0)
            ::close(fd);
    }
    ~LockedFolder()
    {
        if (geteuid() != 0) {
            ::chmod(QFile::encodeName(path_).constData(), 0755);
            return;
        }
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // The folder really refuses a file.
    bool locked() const
    {
        QFile probe(QDir(path_).filePath(QStringLiteral("probe")));
        return locked_ && !probe.open(QIODevice::WriteOnly);
    }

private:
    QString path_;
    bool locked_ = false;
};

// The rows of a real source that stop after `pauseAt` rows until let go:
// the worker is then in the middle of its export, for as long as the test
// needs.
class PausingRows : public gridexport::SourceRows {
public:
    PausingRows(std::unique_ptr<gridexport::SourceRows> rows, int pauseAt)
        : rows_(std::move(rows))
        , pauseAt_(pauseAt)
    {
    }
    int rowCount() const override { return rows_->rowCount(); }
    bool next(QVariantList& values) override
    {
        if (given_++ == pauseAt_) {
            paused = true;
            while (!goOn)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return rows_->next(values);
    }
    std::atomic<bool> paused{false};
    std::atomic<bool> goOn{false};

private:
    std::unique_ptr<gridexport::SourceRows> rows_;
    int pauseAt_;
    int given_ = 0;
};

class BackgroundExport : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ctx = loggedIn(db(), QStringLiteral("刘思琪"), QStringLiteral("收费室"));
        // The cases that matter first, then enough rows for several pages
        // of the list and batches of the worker.
        std::vector<QVariantList> rows{
            {QStringLiteral("0012"), QStringLiteral("欧阳晓明"), 12.5, 3.0, QStringLiteral("2024-03-01 08:05:09"),
             QStringLiteral("1900-01-01 00:00:00"), QStringLiteral("南京市鼓楼区中山北路128号\t2单元 <A&B>")},
            {QStringLiteral("000000"), QVariant(), 0.1 + 0.2, 0.5,
             QStringLiteral("2024-03-02 00:00:00"), QStringLiteral("2024-03-03 17:00:00"), QStringLiteral("x")},
            {QStringLiteral("0099"), QStringLiteral("张三"), 2.675, -1.0, QStringLiteral("1900-01-01 08:00:00"),
             QVariant(), QString()},
        };
        for (int i = 0; i < kRows - 3; ++i)
            rows.push_back({QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("患者%1").arg(i),
                            i * 0.105, static_cast<double>(i % 9),
                            QStringLiteral("2024-%1-%2 %3:%4:59")
                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                .arg(i % 24, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')),
                            i % 3 == 0 ? QStringLiteral("1900-01-01 00:00:00") : QStringLiteral("2025-01-01 00:00:00"),
                            QStringLiteral("地址%1").arg(i)});
        db().insertRows(QStringLiteral("MZ_MXZ"),
                        {QStringLiteral("MZID"), QStringLiteral("MZNAME"), QStringLiteral("SUMJE"), QStringLiteral("SL"),
                         QStringLiteral("CreateDate"), QStringLiteral("TFDate"), QStringLiteral("MZADDRESS")},
                        rows);
    }

    // "收费查询" of every row, every row counted, as the window lists it.
    void listAll(PagedRowsModel& model)
    {
        const auto mode = combined::mode(QStringLiteral("MZ_MXZ"));
        model.setQuery(&db(), mode->table, mode->key, mode->columns, {QStringLiteral("1 = 1"), {}}, mode->amount);
        model.run();
        model.finish();
        ASSERT_EQ(model.rowCount(), kRows);
    }

    // The columns of the charge lines the fixture fills, and the number.
    QList<int> filled(const PagedRowsModel& model) const
    {
        QList<int> out;
        for (const char* f : {"XH", "MZID", "MZNAME", "SUMJE", "SL", "CreateDate", "TFDate", "MZADDRESS"})
            for (int c = 0; c < model.columns().size(); ++c)
                if (model.columns()[c].field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                    out << c;
        return out;
    }

    static constexpr int kRows = 2600; // more than the widths' sample and one batch of the worker
    QTemporaryDir dir;
    LoginContext ctx;
};

// The same file, compared as a spreadsheet reader sees it (XLSX) or byte
// for byte (the text forms).
void expectSameFile(const QString& expected, const QString& actual, Format f)
{
    if (f != Format::Xlsx) {
        const QByteArray a = bytesOf(expected);
        EXPECT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == bytesOf(actual)) << actual.toStdString();
        return;
    }
    const QJsonObject a = readWorkbook(expected);
    const QJsonObject b = readWorkbook(actual);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a[QStringLiteral("title")], b[QStringLiteral("title")]);
    EXPECT_EQ(a[QStringLiteral("freeze")], b[QStringLiteral("freeze")]);
    EXPECT_EQ(a[QStringLiteral("widths")], b[QStringLiteral("widths")]);
    const QJsonArray ra = a[QStringLiteral("rows")].toArray();
    const QJsonArray rb = b[QStringLiteral("rows")].toArray();
    ASSERT_EQ(ra.size(), rb.size());
    int differing = 0;
    for (qsizetype r = 0; r < ra.size(); ++r)
        if (ra[r] != rb[r] && ++differing <= 5)
            ADD_FAILURE() << "row " << r << ": " << QJsonDocument(ra[r].toArray()).toJson(QJsonDocument::Compact).toStdString()
                          << " became " << QJsonDocument(rb[r].toArray()).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(differing, 0);
}

TEST_P(BackgroundExport, WorkerWritesTheCellsTheWindowWrote)
{
    PagedRowsModel listed;
    listAll(listed);
    const QList<int> columns = filled(listed);
    // The rows of a look-up window: all in memory, filtered and sorted by a proxy.
    RowsModel stored(listed.columns());
    stored.load(db(), QStringLiteral("SELECT * FROM MZ_MXZ ORDER BY XH"));
    ContainsFilter filter({1, 4});
    filter.setSourceModel(&stored);
    filter.setText(QStringLiteral("患者1"));
    filter.sort(1, Qt::DescendingOrder);
    ASSERT_GT(filter.rowCount(), 1000);
    ASSERT_LT(filter.rowCount(), kRows);
    // A model of its own, typed cell by cell.
    QStandardItemModel own(3, 2);
    own.setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("值")});
    own.setData(own.index(0, 0), QStringLiteral("007"));
    own.setData(own.index(0, 1), 2.5);
    own.setData(own.index(1, 0), QStringLiteral("中文"));
    own.setData(own.index(1, 1), QStringLiteral("文本"));
    own.setData(own.index(2, 1), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));

    struct Case {
        const char* name;
        const QAbstractItemModel* model;
        std::function<gridexport::Source(const QList<int>&)> source;
        QList<int> columns;
    } const cases[] = {
        {"combined query", &listed, [&](const QList<int>& c) { return listed.exportRows(c); }, columns},
        {"filtered list", &filter, [&](const QList<int>& c) { return gridexport::sourceOf(filter, c); }, columns},
        {"model of its own", &own, [&](const QList<int>& c) { return gridexport::sourceOf(own, c); }, {0, 1}},
    };
    for (const Case& c : cases)
        for (const Format f : {Format::Xlsx, Format::Xls, Format::Html}) {
            SCOPED_TRACE(testing::Message() << c.name << " as " << gridexport::extension(f).toStdString());
            const QString before = dir.filePath(QStringLiteral("同步.") + gridexport::extension(f));
            const QString after = dir.filePath(QStringLiteral("后台.") + gridexport::extension(f));
            const gridexport::Options options{c.columns, QStringLiteral("综合查询 - 收费查询")};
            gridexport::write(*c.model, before, f, options);
            const Outcome done = gridexport::writeInBackground(nullptr, c.source(c.columns), after, f, options);
            ASSERT_EQ(done.kind, Outcome::Kind::Written) << done.reason.toStdString();
            expectSameFile(before, after, f);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file stays";
            QFile::remove(before);
            QFile::remove(after);
        }

    // The comparison is about the cells that matter: the combined query's
    // first rows read back as they must be.
    const QString file = dir.filePath(QStringLiteral("看.xlsx"));
    ASSERT_EQ(gridexport::writeInBackground(nullptr, listed.exportRows(columns), file, Format::Xlsx).kind,
              Outcome::Kind::Written);
    const QJsonArray rows = readWorkbook(file)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), kRows + 1);
    auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    EXPECT_EQ(cell(1, 1)[1].toString(), QStringLiteral("0012"));
    EXPECT_EQ(cell(1, 2)[1].toString(), QStringLiteral("欧阳晓明"));
    EXPECT_EQ(cell(1, 5)[1].toString(), QStringLiteral("2024-03-01 08:05:09"));
    EXPECT_TRUE(cell(1, 6)[1].isNull()); // EmptyDate: not happened, a blank cell
    EXPECT_EQ(cell(2, 1)[1].toString(), QStringLiteral("000000"));
    EXPECT_NEAR(cell(2, 3)[1].toDouble(), 0.3, 1e-12);
    EXPECT_EQ(cell(2, 3)[2].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell(3, 5)[0].toString(), QStringLiteral("str")); // before March 1900: its text
    EXPECT_EQ(cell(3, 5)[1].toString(), QStringLiteral("1900-01-01 08:00:00"));
    EXPECT_TRUE(cell(3, 6)[1].isNull());
}

TEST_P(BackgroundExport, CancelAsksAndLeavesNothingWhileTheWindowRuns)
{
    PagedRowsModel listed;
    listAll(listed);
    const QList<int> columns = filled(listed);
    for (const Format f : {Format::Xlsx, Format::Xls, Format::Html}) {
        SCOPED_TRACE(gridexport::extension(f).toStdString());
        MessageRecorder rec;
        rec->answers = {false, true}; // the first Esc is taken back, the second one meant
        gridexport::Source source = listed.exportRows(columns);
        auto* pausing = new PausingRows(std::move(source.rows), 1500);
        source.rows.reset(pausing);

        // The window's event loop: a timer ticks while the worker is in the
        // middle of the rows, then Esc twice.
        int ticksWhilePaused = 0;
        QTimer ticking;
        ticking.setInterval(5);
        QObject::connect(&ticking, &QTimer::timeout, [&] {
            if (pausing->paused && !pausing->goOn)
                ++ticksWhilePaused;
        });
        ticking.start();
        QString shown;
        whenShown<QDialog>([&](QDialog* progress) {
            shown = progress->objectName();
            auto* waiting = new QTimer(progress);
            waiting->setInterval(5);
            QObject::connect(waiting, &QTimer::timeout, progress, [&, progress, waiting] {
                if (!pausing->paused || ticksWhilePaused < 3)
                    return;
                waiting->stop();
                QTest::keyClick(progress, Qt::Key_Escape); // answered No: the export goes on
                EXPECT_TRUE(progress->isVisible());
                QTest::keyClick(progress, Qt::Key_Escape); // answered Yes
                pausing->goOn = true;
            });
            waiting->start();
        });
        const QString target = dir.filePath(QStringLiteral("取消.") + gridexport::extension(f));
        const Outcome done = gridexport::writeInBackground(nullptr, std::move(source), target, f);
        EXPECT_EQ(shown, QStringLiteral("ExportProgress"));
        EXPECT_EQ(done.kind, Outcome::Kind::Cancelled) << done.reason.toStdString();
        EXPECT_GE(ticksWhilePaused, 3);
        EXPECT_EQ(rec->texts(), QStringList({gridexport::cancelQuestion(), gridexport::cancelQuestion()}));
        ASSERT_EQ(rec->entries.size(), 2);
        EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList())
            << "neither the file nor a temporary one";
    }
}

TEST_P(BackgroundExport, FolderThatTakesNoFileIsSaidAndLeavesNothing)
{
    const QString folder = dir.filePath(QStringLiteral("只读"));
    LockedFolder lock(folder);
    ASSERT_TRUE(lock.locked()) << "the folder could not be made unwritable";

    TForm_ZHCX w(ctx, QStringLiteral("MZ_MXZ"), QStringLiteral("综合查询 - 收费查询"));
    w.fieldBox()->setCurrentText(QStringLiteral("就诊号"));
    w.operatorBox()->setCurrentText(combined::containsOperator());
    w.valueBox()->setText(QStringLiteral("0"));
    w.action(QStringLiteral("添加"))->trigger();
    ASSERT_TRUE(w.queryClicked());
    w.result().finish();
    ASSERT_EQ(w.result().rowCount(), kRows);
    for (const Format f : {Format::Xlsx, Format::Xls, Format::Html}) {
        SCOPED_TRACE(gridexport::extension(f).toStdString());
        MessageRecorder rec;
        const QString target = QDir(folder).filePath(QStringLiteral("结果"));
        whenShown<QFileDialog>([&](QFileDialog* d) {
            d->selectNameFilter(gridexport::filterText(f));
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            static_cast<QDialog*>(d)->accept();
        });
        EXPECT_TRUE(w.exportClicked().isEmpty());
        ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(rec->last().startsWith(gridexport::failureMessage({}))) << rec->last().toStdString();
        EXPECT_TRUE(rec->last().contains(QDir::toNativeSeparators(gridexport::withExtension(target, f))))
            << rec->last().toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // The same window into a folder that takes it: the worker's file, said.
    MessageRecorder rec;
    const QString target = dir.filePath(QStringLiteral("结果.xlsx"));
    whenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter(gridexport::filterText(Format::Xlsx));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(w.exportClicked(), target);
    EXPECT_EQ(rec->texts(), QStringList{gridexport::doneMessage(target)}) << rec->texts().join(QLatin1Char('|')).toStdString();
    const QString before = dir.filePath(QStringLiteral("同步.xlsx"));
    gridexport::write(w.result(), before, Format::Xlsx, {gridexport::shownColumns(w.resultGrid()), w.windowTitle()});
    expectSameFile(before, target, Format::Xlsx);
}

// Files of this process grow no larger than a limit while it lives: a disk
// that fills up as the file is written (writes past it fail, as on a full
// disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool set() const { return set_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool set_ = false;
};

TEST_P(BackgroundExport, DiskThatFillsIsSaidAndLeavesNothing)
{
    PagedRowsModel listed;
    listAll(listed);
    const QList<int> columns = filled(listed);
    for (const Format f : {Format::Xlsx, Format::Xls, Format::Html}) {
        SCOPED_TRACE(gridexport::extension(f).toStdString());
        const QString target = dir.filePath(QStringLiteral("满.") + gridexport::extension(f));
        gridexport::Outcome done;
        {
            FileSizeLimit full(4 * 1024);
            ASSERT_TRUE(full.set());
            done = gridexport::writeInBackground(nullptr, listed.exportRows(columns), target, f);
        }
        EXPECT_EQ(done.kind, Outcome::Kind::Failed);
        EXPECT_TRUE(done.reason.contains(QDir::toNativeSeparators(target))) << done.reason.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }
}

ZORVEL_BOTH_BACKENDS(BackgroundExport);

} // namespace
