/*
 * Provides the dialog for a settlement report: two time boxes, a confirm action and an exit
 * action. Confirming runs readRange(), then rows() for the data, then the print sequence with the
 * template named by templateName(). While printing, variable() answers the template's questions
 * about the range and the operator.
 */
#include "SettlementWindow.h"

#include "QueryForms.h"
#include "db/Connection.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

namespace {
// Used both as the labels of the boxes and as their names in readRange(), so a message refers to
// the caption the user sees.
const QString kFrom = QStringLiteral("起始时间");
const QString kTo = QStringLiteral("终止时间");
} // namespace

SettlementWindow::SettlementWindow(LoginContext& ctx, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , operator_(ctx.userName)
{
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    bar_ = form::toolBar(this);
    QAction* confirm = form::addTool(bar_, QStringLiteral("确定"));
    bar_->addSeparator();
    QAction* exit = form::addTool(bar_, QStringLiteral("退出"));
    actions_ = {confirm, exit};
    connect(confirm, &QAction::triggered, this, [this] { confirmClicked(); });
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    const QDateTime now = QDateTime::currentDateTime();
    // The range starts out as one day either side of now, so everything from the last 24 hours is
    // inside it without any typing.
    from_ = form::timeBox(this, now.addDays(-1));
    to_ = form::timeBox(this, now.addDays(1));
    fields_ = new QGridLayout;
    queryform::addField(fields_, 0, kFrom, from_);
    queryform::addField(fields_, 1, kTo, to_);
    fields_->setColumnStretch(2, 1);

    body_ = new QVBoxLayout(this);
    body_->setMenuBar(bar_);
    body_->addLayout(fields_);
    // Passes the same handler as the confirm action, so both routes read the range and print in
    // the same way.
    form::enterChain({from_, to_}, [this] { confirmClicked(); });
    from_->setFocus(Qt::OtherFocusReason);
}

QAction* SettlementWindow::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The times are the boxes' current text, not the values readRange() produced. An unknown name
// gives nullopt, which is distinct from a known but empty value.
std::optional<QString> SettlementWindow::variable(const QString& name) const
{
    if (name == QLatin1String("QSSJ"))
        return from_->text();
    if (name == QLatin1String("ZZSJ"))
        return to_->text();
    if (name == QLatin1String("CZY"))
        return operator_;
    if (name == QLatin1String("YYMC"))
        return ctx_.clinicName;
    return std::nullopt;
}

bool SettlementWindow::readRange(QString* from, QString* to)
{
    return form::readTimeRange(this, from_, to_, from, to, kFrom, kTo);
}

// True only when the print sequence reports Done. A range that cannot be read or a database error
// returns false before printing starts, and the window stays open in each case.
bool SettlementWindow::confirmClicked()
{
    QString from, to;
    if (!readRange(&from, &to))
        return false;
    reports::PrintJob job;
    job.templateName = templateName();
    try {
        // The rows are read before the print sequence starts, so a DbError from the query is shown
        // here and nothing is printed.
        job.data = rows(from, to);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return false;
    }
    // YYMC is left to the print sequence, which reads the clinic's name afresh.
    job.variables = [this](const QString& name) -> std::optional<QString> {
        return name == QLatin1String("YYMC") ? std::nullopt : variable(name);
    };
    return reports::printReport(ctx_, this, job) == reports::PrintOutcome::Done;
}

} // namespace zorvel
