/*
 * Asks for a new password twice and passes both entries to rules_, which decides the outcome. Each
 * outcome is shown as a message, but only a password that was set closes the window; the others
 * empty the boxes for another try. Errors thrown on the way are shown and leave the window as it
 * was.
 */
#include "TForm_SZMM.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_SZMM::TForm_SZMM(Connection& c, const QVariant& key, const QString& userName, const QString& medOffice,
                       QWidget* parent, audit::Actor who)
    : QDialog(parent)
    , rules_(c, key, userName, medOffice, std::move(who))
{
    setObjectName(QStringLiteral("TForm_SZMM"));
    setWindowTitle(QStringLiteral("设置密码"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* ok = form::addTool(bar, QStringLiteral("确定"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(ok, &QAction::triggered, this, &TForm_SZMM::confirmClicked);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    // These two boxes only show whose password is about to change; rules_ was given the same key,
    // name and office at construction.
    QLineEdit* name = form::readOnlyBox(this);
    name->setText(userName);
    QLineEdit* office = form::readOnlyBox(this);
    office->setText(medOffice);
    password_ = form::passwordBox(this);
    confirm_ = form::passwordBox(this);
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 220);
    form::addRow(grid, 0, QStringLiteral("用户名称"), name);
    form::addRow(grid, 1, QStringLiteral("用户科室"), office);
    form::addRow(grid, 2, QStringLiteral("新密码"), password_);
    form::addRow(grid, 3, QStringLiteral("效验密码"), confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    setTabOrder(password_, confirm_);
    // Enter walks 新密码 → 效验密码, and there confirms.
    form::enterChain({password_, confirm_}, [this] { confirmClicked(); });
    password_->setFocus();
}

void TForm_SZMM::confirmClicked()
{
    maintenance::SetPassword::Outcome outcome;
    // Either failure returns with both entries still in their boxes, so "确定" can be tried again
    // without typing them anew.
    try {
        outcome = rules_.apply(password_->text(), confirm_->text());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    } catch (const std::runtime_error& e) {
        // what() is read as UTF-8, so that a Chinese text in the exception comes out readable
        // whatever the system's code page.
        Messages::instance().plain(this, QString::fromUtf8(e.what()));
        return;
    }
    Messages::instance().notice(this, maintenance::SetPassword::message(outcome));
    if (outcome == maintenance::SetPassword::Outcome::Set) {
        accept();
        return;
    }
    // After a refusal both boxes are emptied, not just one, so that the next try compares two
    // fresh entries.
    password_->clear();
    confirm_->clear();
    password_->setFocus();
}

} // namespace zorvel
