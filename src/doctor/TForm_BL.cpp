/*
 * Runs the medical record window: one page to write a new record, one to list earlier records and
 * correct, print or delete them. record_ does the reading and writing; the window keeps the text
 * last loaded or saved beside each editor and takes any difference as unsaved work. Choosing a row
 * loads its text through showRecord(), and changes to the list go through relist(), which chooses
 * a row again by key. The toolbar buttons act on whichever page is showing.
 */
#include "TForm_BL.h"

#include "db/Connection.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {

// A record editor: plain text in a Song-style face where one is installed.
QPlainTextEdit* recordEditor(QWidget* parent, const QString& name)
{
    auto* e = new QPlainTextEdit(parent);
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    // Without this font the editor keeps the application's default one.
    if (QFontDatabase::families().contains(serif)) {
        QFont f(serif);
        f.setPointSize(11);
        e->setFont(f);
    }
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget instead of being typed into the record.
    e->setTabChangesFocus(true);
    e->setAccessibleName(name);
    return e;
}

} // namespace

TForm_BL::TForm_BL(LoginContext& ctx, PrescriptionHeader& header, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ctx_(ctx)
    , record_(ctx, header)
{
    setObjectName(QStringLiteral("TForm_BL"));
    setWindowTitle(QStringLiteral("病历"));
    form::fitToScreen(this, QSize(900, 620));

    // The captions double as lookup keys: action() compares them letter for letter, so a caption
    // changed here must also be changed in the connections below.
    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"保存", "取消", "退出", "打印", "删除", "版本"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("版本")), &QAction::triggered, this, &TForm_BL::versionsClicked);
    connect(action(QStringLiteral("保存")), &QAction::triggered, this, &TForm_BL::saveClicked);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_BL::cancelClicked);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);
    connect(action(QStringLiteral("打印")), &QAction::triggered, this, &TForm_BL::printClicked);
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_BL::deleteClicked);

    pages_ = new QTabWidget(this);
    current_ = recordEditor(pages_, QStringLiteral("现在病历"));
    pages_->addTab(current_, QStringLiteral("现在病历"));

    auto* historyPage = new QWidget(pages_);
    patient_ = new QRadioButton(QStringLiteral("本患者病历"), historyPage);
    everyone_ = new QRadioButton(QStringLiteral("全部病历"), historyPage);
    patient_->setChecked(true);
    auto* choices = new QButtonGroup(historyPage);
    choices->addButton(patient_);
    choices->addButton(everyone_);
    // The two buttons exclude each other, so this one signal fires for a change in either
    // direction. The key of the listed row is fetched before relist() reads the list again, since
    // row numbers may differ afterwards.
    connect(everyone_, &QRadioButton::toggled, this, [this] { relist(record_.key(listedRow())); });
    auto* top = new QHBoxLayout;
    top->addWidget(patient_);
    top->addWidget(everyone_);
    top->addStretch();
    history_ = readOnlyList(&record_.history(), historyPage);
    record_.history().onFetchError = [this](const QString& message) { Messages::instance().plain(this, message); };
    history_->setAccessibleName(QStringLiteral("历史病历"));
    history_->setColumnWidth(0, 110);
    history_->setColumnWidth(1, 110);
    history_->setColumnWidth(2, 130);
    history_->setColumnWidth(3, 100);
    connect(history_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& row, const QModelIndex& previous) {
                // Putting the old row back below emits this signal a second time. Without the flag
                // the doctor would be asked again, or the record would be reloaded over the
                // correction just kept.
                if (goingBack_)
                    return;
                // A correction of the record left is dropped only after asking.
                if (previous.isValid() && historyText_->toPlainText() != shownSaved_
                    && !Messages::instance().confirm(this, QStringLiteral("此病历的修改尚未保存，确定放弃修改吗？"),
                                                     Messages::Default::Cancel)) {
                    // Example: row 2 has been edited, row 5 is clicked and the question is
                    // cancelled. The selection returns to row 2 and the editor is left alone, so
                    // the typed text survives.
                    goingBack_ = true;
                    history_->setCurrentIndex(previous);
                    goingBack_ = false;
                    return;
                }
                showRecord(row.isValid() ? row.row() : -1);
            });
    historyText_ = recordEditor(historyPage, QStringLiteral("历史病历内容"));
    auto* split = new QSplitter(Qt::Vertical, historyPage);
    split->addWidget(history_);
    split->addWidget(historyText_);
    split->setSizes({200, 320});
    auto* historyLayout = new QVBoxLayout(historyPage);
    historyLayout->addLayout(top);
    historyLayout->addWidget(split, 1);
    pages_->addTab(historyPage, QStringLiteral("历史病历"));

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_, 1);

    current_->setPlainText(MedicalRecord::defaultText());
    // Read back from the editor rather than taken from defaultText(), because the editor may
    // normalise line ends, and the unsaved check compares against toPlainText().
    currentSaved_ = current_->toPlainText();
    // Needs the list and both history widgets in place, because relist() ends in showRecord(). The
    // invalid key leaves no record chosen.
    relist({});
    current_->setFocus();
}

TForm_BL::~TForm_BL() = default;

QAction* TForm_BL::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    // An unknown caption gives null, which callers must not pass on to connect().
    return nullptr;
}

bool TForm_BL::historyShowing() const
{
    // Index 1 is the history page because it is the second tab added; a tab inserted before it
    // would send every toolbar button to the wrong page.
    return pages_->currentIndex() == 1;
}

int TForm_BL::listedRow() const
{
    const QModelIndex i = history_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Reads the list again and tries to stay on the record with keepKey. A database error is shown,
// and the method still goes on to set the selection.
void TForm_BL::relist(const QVariant& keepKey)
{
    try {
        record_.list(everyone_->isChecked());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // An invalid key, or one no longer in the list (for instance after switching from all records
    // to this patient's), gives -1 and so no chosen record. When a row is found, making it current
    // lets the selection handler load its text.
    const int row = keepKey.isValid() ? record_.rowOf(keepKey) : -1;
    if (row >= 0)
        history_->setCurrentIndex(record_.history().index(row, 0));
    else
        showRecord(-1);
}

void TForm_BL::showRecord(int row)
{
    // Only the chosen record's text is read.
    QString text;
    try {
        text = record_.text(row);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    // On a failed read the text is still empty here. Setting the saved copy and the editor
    // together means that the old record's words are not left standing under another row.
    shownSaved_ = text;
    historyText_->setPlainText(shownSaved_);
}

void TForm_BL::saveClicked()
{
    try {
        if (historyShowing()) {
            const int row = listedRow();
            // Taken before the save, because relist() below may put the record on another row.
            const QVariant key = record_.key(row);
            switch (record_.saveListed(row, historyText_->toPlainText())) {
            case MedicalRecord::Outcome::NotAuthor:
                Messages::instance().notice(this, MedicalRecord::notAuthorMessage());
                // Leaves without relisting, so the typed correction stays in the editor.
                return;
            case MedicalRecord::Outcome::NoRecord:
                Messages::instance().notice(this, QStringLiteral("请先选择要保存的病历！"));
                relist({});
                return;
            case MedicalRecord::Outcome::Done:
                break;
            }
            relist(key);
            Messages::instance().notice(this, MedicalRecord::savedListedMessage());
        } else {
            record_.saveNew(current_->toPlainText());
            // Reached only when saveNew() has not thrown; after an error the old copy stays and
            // the text still counts as unsaved when the window closes.
            currentSaved_ = current_->toPlainText();
            relist(record_.key(listedRow()));
            Messages::instance().notice(this, MedicalRecord::savedNewMessage());
        }
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
}

// Drops the typed changes without asking. The history page reads the record again through record_,
// while the other page goes back to the copy in memory: the last text saved in this window, or the
// default text if none was.
void TForm_BL::cancelClicked()
{
    if (historyShowing()) {
        showRecord(listedRow());
        return;
    }
    current_->setPlainText(currentSaved_);
}

void TForm_BL::printClicked()
{
    reports::PrintJob job;
    job.templateName = QStringLiteral("门诊病历");
    job.printDialog = true; // the record goes to the printer the doctor chooses
    try {
        // The rows come from record_ and not from the editors, so words typed but not saved are
        // not on the print.
        job.data = historyShowing() ? record_.printRows(listedRow()) : record_.printRows();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    if (job.data.isEmpty()) {
        Messages::instance().notice(this, MedicalRecord::nothingToPrintMessage());
        return;
    }
    reports::printReport(ctx_, this, job);
}

void TForm_BL::deleteClicked()
{
    // The page for a new record and a history page with nothing chosen both give -1, so one
    // message covers both.
    const int row = historyShowing() ? listedRow() : -1;
    if (row < 0) {
        Messages::instance().notice(this, QStringLiteral("请在【历史病历】中选择要删除的病历！"));
        return;
    }
    // Checked before the question, so that nobody confirms a deletion that would be refused.
    // removeListed() can still answer NotAuthor or NoRecord, and both are handled below.
    if (!record_.mine(row)) {
        Messages::instance().notice(this, QStringLiteral("您无权删除此病历！"));
        return;
    }
    if (!Messages::instance().confirm(this, record_.deleteQuestion(row), Messages::Default::Cancel))
        return;
    try {
        switch (record_.removeListed(row)) {
        case MedicalRecord::Outcome::NotAuthor:
            Messages::instance().notice(this, QStringLiteral("您无权删除此病历！"));
            return;
        case MedicalRecord::Outcome::NoRecord:
            Messages::instance().notice(this, QStringLiteral("此病历已被删除！"));
            // Breaks instead of returning, so that the list is read again and the record already
            // gone disappears from it.
            break;
        case MedicalRecord::Outcome::Done:
            Messages::instance().notice(this, QStringLiteral("删除成功！"));
            break;
        }
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    relist({});
}

RecordVersions::RecordVersions(std::vector<MedicalRecord::Version> versions, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordVersions"));
    setWindowTitle(QStringLiteral("病历版本"));
    form::fitToScreen(this, QSize(760, 480));
    auto* list = new QTableWidget(int(versions.size()), 4, this);
    list->setAccessibleName(QStringLiteral("病历版本列表"));
    list->setHorizontalHeaderLabels({QStringLiteral("版本"), QStringLiteral("作者"), QStringLiteral("时间"),
                                     QStringLiteral("之后")});
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    for (int i = 0; i < int(versions.size()); ++i) {
        const MedicalRecord::Version& v = versions[size_t(i)];
        // The three values are filled in by a single arg() call, so a percent sign inside a name
        // or time is not taken for a placeholder.
        const QString after = v.current ? QStringLiteral("现行")
                                        : QStringLiteral("%1由%2%3").arg(v.replacedAt, v.replacedBy, v.replacedHow);
        const QStringList cells{QString::number(i + 1), v.author, v.time, after};
        for (int col = 0; col < cells.size(); ++col)
            list->setItem(i, col, new QTableWidgetItem(cells[col]));
    }
    list->resizeColumnsToContents();
    list->horizontalHeader()->setStretchLastSection(true);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setAccessibleName(QStringLiteral("该版本内容"));
    // The lambda holds its own copy of versions, since the constructor's parameter is gone by the
    // time a row is clicked. The range check also covers row -1, which empties the text.
    connect(list, &QTableWidget::currentCellChanged, text, [text, versions](int r) {
        text->setPlainText(r >= 0 && r < int(versions.size()) ? versions[size_t(r)].text : QString());
    });
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list);
    split->addWidget(text);
    split->setSizes({160, 280});
    auto* close = new QPushButton(QStringLiteral("退出"), this);
    form::bindCommandKey(close);
    close->setAccessibleName(QStringLiteral("退出"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("共%1个版本，最后一个为现行病历；打印的是现行病历。").arg(versions.size()), this));
    layout->addWidget(split, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Done after the connection above, so that choosing the row also fills in the text. With three
    // versions this picks row 2, numbered 3 in the list; with none, nothing is chosen and the text
    // stays empty.
    if (!versions.empty())
        list->setCurrentCell(int(versions.size()) - 1, 0);
    list->setFocus();
}

void TForm_BL::versionsClicked()
{
    const int row = historyShowing() ? listedRow() : -1;
    if (row < 0) {
        Messages::instance().notice(this, QStringLiteral("请在【历史病历】中选择要查看版本的病历！"));
        return;
    }
    std::vector<MedicalRecord::Version> versions;
    try {
        // Read before the dialog is built, so a database error leaves no empty window behind.
        versions = record_.versions(row);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    RecordVersions d(std::move(versions), this);
    // versions_ points to a dialog on the stack and is valid only while exec() runs; it must be
    // cleared before d is destroyed.
    versions_ = &d;
    d.exec();
    versions_ = nullptr;
}

// The exit button ends here, and so do Esc and the window's close button, which QDialog routes
// through reject(). Both editors are compared whichever page is showing, so a correction on the
// hidden page also counts.
void TForm_BL::reject()
{
    const bool unsaved = current_->toPlainText() != currentSaved_ || historyText_->toPlainText() != shownSaved_;
    if (form::mayDiscard(this, unsaved))
        QDialog::reject();
}

} // namespace zorvel
