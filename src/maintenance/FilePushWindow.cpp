#include "FilePushWindow.h"

#include "ArmingLabel.h"
#include "db/Connection.h"
#include "reports/designer/OpenDesigner.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

FilePushWindow::FilePushWindow(LoginContext& ctx, maintenance::FilePush::Kind kind, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(*ctx.connection, std::move(kind), ctx)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(680, 500));

    bar_ = form::toolBar(this);
    const auto tool = [&](const char* caption) {
        QAction* a = form::addTool(bar_, QString::fromUtf8(caption));
        actions_ << a;
        return a;
    };
    save_ = tool("保存");
    QAction* exit = tool("退出");
    open_ = tool("打开");
    connect(save_, &QAction::triggered, this, &FilePushWindow::saveClicked);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    connect(open_, &QAction::triggered, this, &FilePushWindow::openClicked);

    path_ = form::readOnlyBox(this);
    path_->setFocusPolicy(Qt::StrongFocus);
    pathLabel_ = new ArmingLabel(QStringLiteral("程序路径"), this, [this] { revealSave(); });
    pathLabel_->setBuddy(path_);
    path_->setAccessibleName(QStringLiteral("程序路径"));
    auto* chosenCaption = new QLabel(QStringLiteral("当前选择："), this);
    chosen_ = new QLabel(this);
    chosen_->setAccessibleName(QStringLiteral("当前选择"));
    auto* top = new QGridLayout;
    top->addWidget(pathLabel_, 0, 0);
    top->addWidget(path_, 0, 1);
    top->addWidget(chosenCaption, 1, 0);
    top->addWidget(chosen_, 1, 1);

    auto* box = new QGroupBox(QStringLiteral("选择程序"), this);
    grid_ = readOnlyList(&rules_.rows(), box);
    grid_->setAccessibleName(QStringLiteral("选择程序"));
    grid_->setColumnWidth(0, 60);
    grid_->setColumnWidth(1, 220);
    grid_->setColumnWidth(2, 80);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(grid_);
    connect(grid_, &QTableView::clicked, this, &FilePushWindow::rowChosen);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FilePushWindow::rowChosen);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar_);
    layout->addLayout(top);
    layout->addWidget(box, 1);
}

// Returns the first match, or nullptr when no action has this caption. Actions of the grid's
// context menu are found too if they were added to actions_.
QAction* FilePushWindow::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

void FilePushWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Loading then would drop the user's choice.
    if (e->spontaneous())
        return;
    try {
        rules_.load();
    } catch (const DbError&) {
        // Without a list no row can be chosen, so both tools are turned off; the window itself
        // stays open with the exit tool working.
        open_->setEnabled(false);
        save_->setEnabled(false);
        Messages::instance().notice(this, maintenance::FilePush::unreadableTableMessage());
    }
    chosen_->clear();
    // Not the grid: focus there would choose its first row.
    path_->setFocus();
}

// Differs from the first load in showEvent(): a failure shows the database's own message and
// leaves the tools enabled.
void FilePushWindow::reload()
{
    try {
        rules_.load();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    chosen_->clear();
}

void FilePushWindow::rowChosen()
{
    // Reads the current index instead of a signal argument, so that one slot can serve both
    // signals. No current row forgets the choice.
    const QModelIndex at = grid_->currentIndex();
    rules_.choose(at.isValid() ? at.row() : -1);
    chosen_->setText(rules_.chosenTitle());
}

void FilePushWindow::openClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开"), QString(), fileFilter_);
    // Cancelling keeps the file chosen before.
    if (!path.isEmpty())
        setFile(path);
}

void FilePushWindow::setFile(const QString& path)
{
    // The path is held twice, for the push and for display, so it should be changed only through
    // this method.
    rules_.setPath(path);
    path_->setText(path);
}

void FilePushWindow::revealSave()
{
    save_->setVisible(true);
}

void FilePushWindow::saveClicked()
{
    Messages& m = Messages::instance();
    // Nothing is asked until both a path and a row are there, since the question names the chosen
    // file.
    if (const auto missing = rules_.missing()) {
        m.notice(this, *missing);
        return;
    }
    if (!m.confirm(this, rules_.question())) {
        m.notice(this, rules_.declinedMessage());
        return;
    }
    maintenance::FilePush::Result result;
    try {
        result = rules_.push();
    } catch (const DbError& e) {
        m.plain(this, e.message());
        return;
    }
    m.notice(this, result.message);
    // Reloading shows the new upload date but forgets the row. After a failure the choice stays,
    // so the user can try again at once; the path stays in both cases.
    if (result.stored)
        reload();
}

void FilePushWindow::updateAll(bool on)
{
    try {
        rules_.setUpdateFlag(on);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Reached only after a successful change; the reload shows the new flags and drops the chosen
    // row.
    reload();
}

TForm_UpdateFrx::TForm_UpdateFrx(LoginContext& ctx, QWidget* parent)
    : FilePushWindow(ctx, maintenance::FilePush::reportFiles(), parent)
{
    setObjectName(QStringLiteral("TForm_UpdateFrx"));
    setWindowTitle(QStringLiteral("推送报表文件"));
    fileFilter_ = QStringLiteral("病历报表文件.RMF (*.RMF *.rmf)");
    // Hidden until "程序路径" is double-clicked.
    save_->setVisible(false);

    QAction* design = form::addTool(bar_, QStringLiteral("设计"));
    actions_ << design;
    connect(design, &QAction::triggered, this, &TForm_UpdateFrx::designClicked);
    // Each action captures its own copy of on: the first switches updating on, the second off.
    for (const bool on : {true, false}) {
        QAction* a = form::addTool(bar_, on ? QStringLiteral("打开更新") : QStringLiteral("关闭更新"));
        actions_ << a;
        connect(a, &QAction::triggered, this, [this, on] { updateAll(on); });
    }

    auto* saveLocal = new QAction(QStringLiteral("本地保存"), grid_);
    actions_ << saveLocal;
    // With ActionsContextMenu, Qt builds the right-click menu from the actions added to the grid,
    // so this line is what puts the command there.
    grid_->addAction(saveLocal);
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(saveLocal, &QAction::triggered, this, &TForm_UpdateFrx::saveLocalClicked);
}

void TForm_UpdateFrx::saveLocalClicked()
{
    // Works on the grid's current row and not on the choice in rules_, so it needs neither a path
    // nor a push.
    const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    if (row < 0)
        return;
    const QString proposed = rules_.rows().value(row, QStringLiteral("FrxName")).toString().trimmed();
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("本地保存"), proposed, QStringLiteral("病历报表文件 (*.RMF *.rmf)"));
    if (!chosen.isEmpty())
        saveLocalTo(chosen);
}

// Does the writing without a file window, so a path can also be handed in directly. Returns the
// path really written, which may have gained a suffix, or an empty string when nothing was saved
// successfully.
QString TForm_UpdateFrx::saveLocalTo(const QString& chosen)
{
    const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    if (row < 0)
        return {};
    std::optional<QByteArray> bytes;
    try {
        bytes = rules_.storedBytes(row);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return {};
    }
    if (!bytes) {
        Messages::instance().notice(this, QStringLiteral("“%1”还没有保存报表文件！")
                                              .arg(rules_.rows().value(row, QStringLiteral("FrxName")).toString().trimmed()));
        return {};
    }
    // The suffix is added after the file window has closed, so the name written can differ from
    // the one picked: "a" is written as "a.RMF".
    const QString path = maintenance::FilePush::localFileName(chosen);
    QFile f(path);
    // The steps run in this order and stop at the first failure. A short write counts as failure,
    // and flush() pushes buffered bytes out so that an error such as a full disk shows before
    // success is reported.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size() || !f.flush()) {
        Messages::instance().plain(this, QStringLiteral("无法写入文件“%1”：%2").arg(path, f.errorString()));
        return {};
    }
    f.close();
    Messages::instance().notice(this, QStringLiteral("保存成功！"));
    return path;
}

void TForm_UpdateFrx::designClicked()
{
    // The designer's "推送" asks which template it replaces, then asks again
    // naming it; the row chosen here is not taken for it.
    const auto push = [this](const QByteArray& rmf, const QString& storedName) -> QString {
        Messages& m = Messages::instance();
        QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        PushTargetDialog ask(rules_, storedName, over);
        if (ask.exec() != QDialog::Accepted || ask.chosenRow() < 0)
            return {};
        const int row = ask.chosenRow();
        const QString name = rules_.nameOf(row);
        if (!m.confirm(over, maintenance::FilePush::replaceQuestion(name), Messages::Default::Cancel)) {
            m.notice(over, maintenance::FilePush::declinedMessage(name));
            return {};
        }
        maintenance::FilePush::Result result;
        try {
            result = rules_.pushBytesInto(row, rmf, QStringLiteral("设计的报表"));
        } catch (const DbError& e) {
            m.plain(over, e.message());
            return {};
        }
        m.notice(over, result.message);
        if (!result.stored)
            return {};
        reload();
        return name;
    };
    reports::openDesigner(this, {}, push, &ctx_);
}

PushTargetDialog::PushTargetDialog(maintenance::FilePush& rules, const QString& proposed, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PushTargetDialog"));
    setWindowTitle(QStringLiteral("推送"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    names_ = new QComboBox(this);
    names_->setAccessibleName(QStringLiteral("替换的报表"));
    names_->setPlaceholderText(QStringLiteral("（请选择）"));
    for (int row = 0; row < rules.rows().rowCount(); ++row)
        names_->addItem(rules.nameOf(row), row);
    names_->setCurrentIndex(rules.rowNamed(proposed)); // -1: nothing proposed
    auto* caption = new QLabel(QStringLiteral("设计的报表替换(&R)："), this);
    caption->setBuddy(names_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    ok_->setEnabled(names_->currentIndex() >= 0);
    connect(names_, &QComboBox::currentIndexChanged, this, [this](int at) { ok_->setEnabled(at >= 0); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(names_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    names_->setMinimumWidth(220);
    names_->setFocus();
}

int PushTargetDialog::chosenRow() const
{
    return names_->currentIndex() < 0 ? -1 : names_->currentData().toInt();
}

// Leaves the save tool visible from the start and adds only the two switches for updating;
// designing and saving locally belong to the report window.
TForm_UpdateExe::TForm_UpdateExe(LoginContext& ctx, QWidget* parent)
    : FilePushWindow(ctx, maintenance::FilePush::programFiles(), parent)
{
    setObjectName(QStringLiteral("TForm_UpdateExe"));
    setWindowTitle(QStringLiteral("推送程序"));
    fileFilter_ = QStringLiteral("升级程序.EXE (*.EXE *.exe)");
    for (const bool on : {true, false}) {
        QAction* a = form::addTool(bar_, on ? QStringLiteral("打开更新") : QStringLiteral("关闭更新"));
        actions_ << a;
        connect(a, &QAction::triggered, this, [this, on] { updateAll(on); });
    }
}

} // namespace zorvel
