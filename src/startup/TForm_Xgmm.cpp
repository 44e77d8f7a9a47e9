/*
 * Dialog in which the operator enters the old password and the new one twice. Each showing fills
 * the name and office from the login context and empties the password boxes; confirmClicked passes
 * the entries to ChangePassword, which decides the outcome, and the window closes only when the
 * password was changed.
 */
#include "TForm_Xgmm.h"

#include "LoginContext.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_Xgmm::TForm_Xgmm(const LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("TForm_Xgmm"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(ok, &QAction::triggered, this, &TForm_Xgmm::confirmClicked);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    name_ = form::readOnlyBox(this);
    office_ = form::readOnlyBox(this);
    old_ = form::passwordBox(this);
    new_ = form::passwordBox(this);
    confirm_ = form::passwordBox(this);
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 220);
    form::addRow(grid, 0, QStringLiteral("用户名称"), name_);
    form::addRow(grid, 1, QStringLiteral("用户科室"), office_);
    form::addRow(grid, 2, QStringLiteral("原密码"), old_);
    form::addRow(grid, 3, QStringLiteral("新密码"), new_);
    form::addRow(grid, 4, QStringLiteral("效验密码"), confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    setTabOrder(old_, new_);
    setTabOrder(new_, confirm_);
    // Enter walks 原密码 → 新密码 → 效验密码, and there confirms.
    form::enterChain({old_, new_, confirm_}, [this] { confirmClicked(); });
}

// Filling here rather than in the constructor lets a reused dialog show the context's current
// operator and keep no password from the last time.
void TForm_Xgmm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    name_->setText(ctx_.userName);
    office_->setText(ctx_.medOffice);
    old_->clear();
    new_->clear();
    confirm_->clear();
    old_->setFocus();
}

void TForm_Xgmm::confirmClicked()
{
    // Without a connection the click does nothing and shows no message.
    if (!ctx_.connection)
        return;
    ChangePassword rules(*ctx_.connection, name_->text(), office_->text());
    ChangePassword::Outcome outcome;
    try {
        outcome = rules.apply(old_->text(), new_->text(), confirm_->text());
    } catch (const DbError& e) {
        // After a database error the entries stay, so the user can confirm again without retyping.
        Messages::instance().plain(this, e.message());
        return;
    }
    Messages::instance().notice(this, ChangePassword::message(outcome));
    if (outcome == ChangePassword::Outcome::Changed) {
        accept();
        return;
    }
    // Any outcome but Changed empties all three boxes, so the next try starts again from the old
    // password.
    old_->clear();
    new_->clear();
    confirm_->clear();
    old_->setFocus();
}

} // namespace zorvel
