/*
 * Shows the registered clinic name for editing. Opening the window reads the name through rules_,
 * and saving writes it back and then brings the login context, the box and the window underneath
 * into line with it. Database errors are shown as messages, and the window stays open after a save
 * as well as after a failure.
 */
#include "TForm_RegYYMC.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_RegYYMC::TForm_RegYYMC(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , rules_(*ctx.connection, ctx)
{
    setObjectName(QStringLiteral("TForm_RegYYMC"));
    setWindowTitle(QStringLiteral("注册医院名称"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* save = form::addTool(bar, QStringLiteral("保存"));
    QAction* quit = form::addTool(bar, QStringLiteral("退出"));
    connect(save, &QAction::triggered, this, &TForm_RegYYMC::saveClicked);
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    name_ = new QLineEdit(this);
    name_->setMinimumWidth(320);
    auto* grid = new QGridLayout;
    form::addRow(grid, 0, QStringLiteral("注册医院名称："), name_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    // Enter in the box saves.
    form::enterChain({name_}, [this] { saveClicked(); });
}

void TForm_RegYYMC::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // reading again then would overwrite a name typed but not yet saved.
    if (e->spontaneous())
        return;
    try {
        name_->setText(rules_.read());
    } catch (const DbError& err) {
        Messages::instance().plain(this, err.message());
    }
    name_->setFocus();
    name_->selectAll();
}

void TForm_RegYYMC::saveClicked()
{
    try {
        // False means the name was blank; the context keeps the old name and the box gets the
        // focus back.
        if (!rules_.write(name_->text())) {
            Messages::instance().notice(this, maintenance::ClinicRegistration::blankMessage());
            name_->setFocus();
            return;
        }
    } catch (const DbError& e) {
        // Returns before ctx_ is changed, so the printouts do not take a name whose write failed.
        Messages::instance().plain(this, e.message());
        return;
    }
    // This workstation's printouts take the new name at once, and so does the
    // picture of the window this one was opened over (the main window's).
    ctx_.clinicName = name_->text().trimmed();
    // The box shows the name as the context holds it, without outer blanks: "  ABC " becomes
    // "ABC".
    name_->setText(ctx_.clinicName);
    if (QWidget* over = parentWidget())
        over->window()->update();
    Messages::instance().notice(this, maintenance::ClinicRegistration::savedMessage());
}

} // namespace zorvel
