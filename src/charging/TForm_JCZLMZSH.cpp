/*
 * Collects examination and treatment items in a list of its own and hands them to the till's list
 * on 确定. The panel edits lines_, and the toolbar drives the panel. Cell editing has to be finished
 * before the lines are judged or handed over. The context, header and till list belong to the
 * caller and must outlive the dialog.
 */
#include "TForm_JCZLMZSH.h"

#include "TillHeader.h"
#include "TillLines.h"
#include "db/Connection.h"
#include "doctor/ItemLinesPanel.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/GridDelegates.h"
#include "ui/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_JCZLMZSH::TForm_JCZLMZSH(LoginContext& ctx, TillHeader& header, TillLines& till, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , header_(header)
    , till_(till)
    , lines_(*ctx.connection, TillItems::gridColumns())
{
    setObjectName(QStringLiteral("TForm_JCZLMZSH"));
    setWindowTitle(QStringLiteral("检查治疗-门诊收费"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form::fitToScreen(this, QSize(980, 640));

    QToolBar* bar = form::toolBar(this);
    // The connections below pick the actions by position, so a caption added or moved here has to
    // be followed there.
    for (const char* caption : {"删除", "取消", "退出", "确定"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));

    panel_ = new ItemLinesPanel(lines_, QStringLiteral("收费明细"), this);
    // A double-click takes the visit's department and doctor; Enter neither.
    panel_->addedValues = [this](ItemLinesPanel::AddedBy how) {
        if (how == ItemLinesPanel::AddedBy::Enter)
            return QVariantMap{};
        // The header is read when an item is added, not when the window is built.
        return QVariantMap{{QStringLiteral("JZKS"), header_.department},
                           {QStringLiteral("MainDoctor"), header_.doctor}};
    };
    QTableView* grid = panel_->lineGrid();
    grid->setItemDelegateForColumn(TillItems::Quantity, new NumberDelegate(grid));
    // One delegate serves both department columns, so a single setChoices call fills both. The
    // choices come after the panel is opened, further down.
    auto* departments = new PickListDelegate(grid);
    auto* doctors = new PickListDelegate(grid);
    grid->setItemDelegateForColumn(TillItems::Department, departments);
    grid->setItemDelegateForColumn(TillItems::ExecutingDepartment, departments);
    grid->setItemDelegateForColumn(TillItems::Doctor, doctors);
    grid->setColumnWidth(TillItems::Item, 200);
    panel_->setTotalColumns(TillItems::ExecutingDepartment, TillItems::Amount);

    connect(actions_[0], &QAction::triggered, panel_, &ItemLinesPanel::deleteCurrentLine);
    connect(actions_[1], &QAction::triggered, panel_, &ItemLinesPanel::dropLines);
    connect(actions_[2], &QAction::triggered, this, &QDialog::reject);
    connect(actions_[3], &QAction::triggered, this, &TForm_JCZLMZSH::confirmClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(panel_);
    // An error is shown and the window still opens. When opening the panel fails, both setChoices
    // calls are skipped.
    try {
        panel_->open();
        departments->setChoices(lines_.executionDepartments());
        doctors->setChoices(TillItems::doctors(*ctx.connection));
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    panel_->searchBox()->setFocus();
}

bool TForm_JCZLMZSH::hasUnsavedWork() const
{
    return lines_.hasLines();
}

void TForm_JCZLMZSH::reject()
{
    // Editing ends first, so that the question about unsaved work is decided on the lines as they
    // then stand.
    panel_->finishEditing();
    if (form::mayDiscard(this, hasUnsavedWork()))
        QDialog::reject();
}

QAction* TForm_JCZLMZSH::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    // Buttons are found by their exact caption; an unknown one gives null, which the caller has to
    // expect.
    return nullptr;
}

void TForm_JCZLMZSH::confirmClicked()
{
    panel_->finishEditing();
    QString cleanupError;
    // With nothing to save the dialog stays open. With another outcome it closes as accepted, and
    // a cleanup error is shown without holding it back.
    if (TillItems::handOver(ctx_, header_, lines_, till_, &cleanupError) == TillItems::Outcome::NothingToSave) {
        Messages::instance().notice(this, QStringLiteral("保 存 失 败！"));
        return;
    }
    if (!cleanupError.isEmpty())
        Messages::instance().plain(this, cleanupError);
    accept();
}

} // namespace zorvel
