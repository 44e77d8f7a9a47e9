/*
 * Shows the operation log under a set of filters and lets the user print it, export it or check
 * its chain. A query reads the time range, builds a LogFilter from the boxes, lets the rules
 * refuse it and only then runs it. The rows arrive by pages into a model that the grid displays,
 * and callbacks from that model report errors and update the count line. Printing and exporting
 * work on that model, whereas verification walks the log on a worker thread with a separate
 * connection.
 */
#include "TForm_CZRZ.h"

#include "PagePrint.h"
#include "QueryForms.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridExport.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace zorvel {

namespace {
// First entry of the action box. filter() recognises it by its text and turns it into an empty
// action, meaning no restriction.
const QString kAll = QStringLiteral("（全部）");
}

TForm_CZRZ::TForm_CZRZ(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_CZRZ"));
    setWindowTitle(QStringLiteral("操作日志"));
    form::fitToScreen(this, QSize(1000, 660));

    QToolBar* bar = form::toolBar(this);
    // The captions double as keys: the connections below find each action by its text, so a
    // caption has to change in both places.
    for (const char* caption : {"查询", "打印", "导出", "校验"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    bar->addSeparator();
    actions_ << form::addTool(bar, QStringLiteral("退出"));
    connect(action(QStringLiteral("查询")), &QAction::triggered, this, [this] { queryClicked(); });
    connect(action(QStringLiteral("打印")), &QAction::triggered, this, [this] { printClicked(); });
    connect(action(QStringLiteral("导出")), &QAction::triggered, this, [this] { exportClicked(); });
    connect(action(QStringLiteral("校验")), &QAction::triggered, this, [this] { verifyClicked(); });
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);

    const QDateTime now = QDateTime::currentDateTime();
    // Whole days, unlike a span counted from the present moment: opened on the 10th at 15:00, it
    // covers the 3rd 00:00:00 to the 10th 23:59:59.
    from_ = form::timeBox(this, QDateTime(now.date().addDays(-7), QTime(0, 0)));
    to_ = form::timeBox(this, QDateTime(now.date(), QTime(23, 59, 59)));
    operator_ = new QLineEdit(this);
    department_ = new QLineEdit(this);
    action_ = new QComboBox(this);
    action_->addItem(kAll);
    action_->addItems(OperationLogQuery::actions());
    numberKind_ = new QComboBox(this);
    // The order matters: filter() picks the field by index, 0 for the visit, 1 for the
    // prescription and the rest for the document number.
    numberKind_->addItems({QStringLiteral("就诊号"), QStringLiteral("处方号"), QStringLiteral("单号")});
    number_ = new QLineEdit(this);
    auto* fields = new QGridLayout;
    queryform::addField(fields, 0, queryform::fromCaption(), from_);
    queryform::addField(fields, 1, queryform::toCaption(), to_);
    fields->setColumnStretch(1, 1);
    auto* more = new QGridLayout;
    queryform::addField(more, 0, QStringLiteral("操作员"), operator_);
    queryform::addField(more, 1, QStringLiteral("科室"), department_);
    auto* third = new QGridLayout;
    queryform::addField(third, 0, QStringLiteral("操作"), action_);
    queryform::addField(third, 1, QStringLiteral("号码类型"), numberKind_);
    auto* fourth = new QGridLayout;
    queryform::addField(fourth, 0, QStringLiteral("号码"), number_);
    auto* filters = new QHBoxLayout;
    filters->addLayout(fields, 3);
    filters->addLayout(more, 2);
    filters->addLayout(third, 2);
    filters->addLayout(fourth, 2);
    // Enter walks the filter and in 号码 runs the query.
    form::enterChain({from_, to_, operator_, department_, action_, numberKind_, number_}, [this] { queryClicked(); });

    grid_ = queryform::resultList(&rules_.rows(), QStringLiteral("操作日志"), this);
    // Fixed row heights are neither measured from the contents nor changed by dragging.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setStretchLastSection(true);
    count_ = new QLabel(this);
    // The callbacks are in place before the model gets its query, so nothing it reports is missed.
    rules_.rows().onError = [this](const QString& message) { Messages::instance().plain(this, message); };
    rules_.rows().onComplete = [this] { showCount(); };
    rules_.rows().setQuery(ctx_.connection, QString::fromLatin1(audit::kLogTable), QStringLiteral("XH"),
                           OperationLogQuery::columns(), {});

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(filters);
    layout->addWidget(grid_, 1);
    layout->addWidget(count_);
    showCount();
    from_->setFocus(Qt::OtherFocusReason);
}

QAction* TForm_CZRZ::action(const QString& caption) const
{
    return queryform::actionByCaption(actions_, caption);
}

// Collects the boxes, trimmed. The number goes into one of three fields and the other two stay
// empty: " 123 " with 处方号 chosen gives prescription "123". The times are raw text here;
// queryClicked replaces them with the values readTimeRange returns.
LogFilter TForm_CZRZ::filter() const
{
    LogFilter f;
    f.from = from_->text().trimmed();
    f.to = to_->text().trimmed();
    f.operatorName = operator_->text().trimmed();
    f.department = department_->text().trimmed();
    f.action = action_->currentText() == kAll ? QString() : action_->currentText();
    const QString number = number_->text().trimmed();
    switch (numberKind_->currentIndex()) {
    case 0:
        f.visit = number;
        break;
    case 1:
        f.prescription = number;
        break;
    default:
        f.document = number;
        break;
    }
    return f;
}

// Called on opening, after a query and when the last page is in. Until the model is complete, the
// figure is just the rows read so far, and the text says so.
void TForm_CZRZ::showCount()
{
    count_->setText(rules_.rows().complete()
                        ? QStringLiteral("共 %1 条记录").arg(rules_.rows().rowCount())
                        : QStringLiteral("已显示最新的 %1 条记录，正在读取其余记录……").arg(rules_.rows().rowCount()));
}

bool TForm_CZRZ::queryClicked()
{
    QString from, to;
    if (!form::readTimeRange(this, from_, to_, &from, &to, queryform::fromCaption(), queryform::toCaption()))
        return false;
    LogFilter f = filter();
    f.from = from;
    f.to = to;
    // A refused filter never reaches the database. The number box gets the focus with its text
    // selected, ready to be typed over.
    if (const auto why = OperationLogQuery::refusal(f)) {
        Messages::instance().notice(this, *why);
        number_->setFocus();
        number_->selectAll();
        return false;
    }
    try {
        // Override cursors stack, so each one set needs exactly one restore. Both paths restore
        // before anything else, so that no message appears under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rules_.run(f);
        QApplication::restoreOverrideCursor();
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        Messages::instance().plain(this, e.message());
        return false;
    }
    grid_->resizeColumnsToContents();
    // Caps wide columns after fitting: 600 pixels become 220, while 80 stay 80. The last column
    // still stretches over the space left.
    for (int c = 0; c < grid_->model()->columnCount(); ++c)
        grid_->setColumnWidth(c, std::min(grid_->columnWidth(c), 220));
    showCount();
    if (rules_.rows().rowCount() > 0)
        grid_->setCurrentIndex(rules_.rows().index(0, 0));
    return true;
}

bool TForm_CZRZ::printClicked()
{
    // Prints the rows of the last query; filter boxes edited since then have no effect until "查询"
    // runs again.
    return pageprint::previewList(ctx_, this, rules_.rows(), grid_, windowTitle(), kMaxPrintRows);
}

QString TForm_CZRZ::exportClicked()
{
    // Comes before the count is tested and the file written, because rows arrive by pages and the
    // export is meant for the whole list.
    rules_.rows().finish();
    if (rules_.rows().rowCount() == 0) {
        Messages::instance().notice(this, QStringLiteral("没有可以导出的记录！"));
        return {};
    }
    using gridexport::Format;
    return gridexport::exportView(this, grid_, windowTitle(), {Format::Xlsx, Format::Xls, Format::Html},
                                  [this](const QList<int>& columns) { return rules_.rows().exportRows(columns); });
}

QString TForm_CZRZ::verifyClicked()
{
    // Years of log take a while: walked on a worker with a connection of its
    // own, the window painting behind a progress window whose 取消 stops it.
    QProgressDialog progress(QStringLiteral("正在校验操作日志 …"), QString(), 0, 0, this);
    progress.setObjectName(QStringLiteral("VerifyProgress"));
    progress.setAccessibleName(QStringLiteral("操作日志校验进度"));
    progress.setWindowTitle(QStringLiteral("校验"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    auto* cancel = new QPushButton(QStringLiteral("取消"), &progress);
    cancel->setToolTip(QStringLiteral("取消 (Esc)：停止校验"));
    cancel->setAccessibleName(QStringLiteral("取消校验"));
    progress.setCancelButton(cancel);
    // These two flags are the only data both threads touch while the worker runs: the window sets
    // stop, the worker sets done. found and error are plain variables, which is fine only because
    // the window reads them after join().
    std::atomic<bool> stop{false}, done{false};
    audit::Check found;
    QString error;
    // Copied on the window's thread before the worker starts, so the worker need not reach into
    // the window's connection for them.
    const ConnectionSettings settings = ctx_.connection->settings();
    std::thread worker([&] {
        try {
            // The connection is created, used and destroyed on the worker. The window's address in
            // its name keeps two log windows apart.
            Connection c(QStringLiteral("zorvel-verify-log-%1").arg(quintptr(this)));
            c.configure(settings);
            // The callback answers whether to go on: true until 取消 sets stop, false afterwards.
            found = rules_.verify(c, [&] { return !stop.load(); });
        } catch (const DbError& e) {
            // An exception leaving a thread's function would terminate the program, so the error
            // is carried out as text.
            error = e.message();
        }
        // Set after the try block, hence on success and on a database error alike; otherwise the
        // loop below would wait forever.
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    // The flag is polled every 20 ms rather than signalled. A worker that finishes before the loop
    // starts is still noticed at the first tick, whereas a quit() sent before exec() would be
    // lost.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    // Cancelling only asks the worker to stop. The loop goes on until done is set, because the
    // worker still uses locals of this method.
    connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        progress.setLabelText(QStringLiteral("正在取消 …"));
        stop = true;
    });
    poll.start(20);
    loop.exec();
    // Needed before found and error are read and before the locals go out of scope; destroying a
    // thread not yet joined would terminate the program.
    worker.join();
    progress.reset();
    // Tested first, since after an error found holds no finished result.
    if (!error.isEmpty()) {
        Messages::instance().plain(this, error);
        return error;
    }
    // Decided by what the walk reports, not by the stop flag: a 取消 that comes too late to
    // interrupt it still leaves a full result to show.
    if (found.stopped) {
        const QString text = QStringLiteral("校验已取消，没有得出结论。");
        Messages::instance().notice(this, text);
        return text;
    }
    const QString text = audit::report(found);
    if (found.whole())
        Messages::instance().notice(this, text);
    else
        Messages::instance().plain(this, text);
    return text;
}

} // namespace zorvel
