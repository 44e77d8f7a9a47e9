/*
 * Lists the steps of setting up a clinic, each with its count and a button that opens the
 * maintenance window at the step's table. The constructor builds one row per step, and refresh
 * then fills in the counts and moves the focus to the next step to do. openStep runs the
 * maintenance window and calls refresh when it closes. The rows are built once, so steps_, states_
 * and buttons_ share one index.
 */
#include "TForm_XZSZ.h"

#include "TForm_NewXtwh.h"
#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvel {

TForm_XZSZ::TForm_XZSZ(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("TForm_XZSZ"));
    setWindowTitle(QStringLiteral("新诊所设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("新诊所请按下面的顺序录入基本信息。每一步打开“基本信息维护”中对应的表，"
                                            "录入并保存后回到这里，已完成的步骤会显示录入的条数。"
                                            "以后可从“系统维护 → 新诊所设置”再次打开本窗口。"),
                             this);
    intro->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    try {
        // If this fails, steps_ stays empty and the window opens with just the introduction and
        // "关闭"; a later refresh reads the steps but adds no rows.
        steps_ = schema::setUpSteps(*ctx_.connection);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    for (size_t i = 0; i < steps_.size(); ++i) {
        const schema::SetUpStep& s = steps_[i];
        const int row = static_cast<int>(i);
        auto* title = new QLabel(QStringLiteral("<b>%1. %2</b>").arg(row + 1).arg(s.title), this);
        auto* what = new QLabel(s.what, this);
        what->setWordWrap(true);
        auto* state = new QLabel(this);
        state->setMinimumWidth(110);
        // The step's number is also its Alt key: row 2 gives "打开(&3)", opened by Alt+3, as the
        // tooltip says.
        auto* open = new QPushButton(QStringLiteral("打开(&%1)").arg(row + 1), this);
        open->setObjectName(QStringLiteral("step%1").arg(row + 1));
        open->setAccessibleName(QStringLiteral("打开%1").arg(s.title));
        open->setToolTip(QStringLiteral("在基本信息维护中录入%1 (Alt+%2)").arg(s.title).arg(row + 1));
        // Lets Enter press the focused button, which refresh relies on when it puts the focus on
        // the next step.
        open->setAutoDefault(true);
        title->setBuddy(open);
        connect(open, &QPushButton::clicked, this, [this, row] { openStep(row); });
        grid->addWidget(title, row, 0);
        grid->addWidget(what, row, 1);
        grid->addWidget(state, row, 2);
        grid->addWidget(open, row, 3);
        buttons_.push_back(open);
        states_.push_back(state);
    }

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("关闭 (Esc)"));
    // Buttons in a dialog are auto-default unless told otherwise; turned off here so that Enter
    // does not close the window by way of this button.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);
    form::fitToScreen(this, QSize(760, 420));
    refresh();
}

void TForm_XZSZ::refresh()
{
    // On an error the labels and the focus stay as they were last shown.
    try {
        steps_ = schema::setUpSteps(*ctx_.connection);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    QPushButton* next = nullptr;
    // Bounded by both lists, because the rows date from the constructor while steps_ has just been
    // read again.
    for (size_t i = 0; i < steps_.size() && i < states_.size(); ++i) {
        const bool done = steps_[i].done();
        states_[i]->setText(done ? QStringLiteral("✔ 已录入 %1 条").arg(steps_[i].count) : QStringLiteral("尚未录入"));
        states_[i]->setStyleSheet(done ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #b0483e;"));
        buttons_[i]->setAccessibleDescription(states_[i]->text());
        // Keeps the first unfinished step only: with steps 1 and 3 done and 2 and 4 open, next is
        // the button of step 2. With all done the last button gets the focus.
        if (!done && !next)
            next = buttons_[i];
    }
    // The first step still to do has the focus: Enter opens it.
    if (QPushButton* focus = next ? next : (buttons_.empty() ? nullptr : buttons_.back()))
        focus->setFocus();
}

void TForm_XZSZ::openStep(int step)
{
    if (step < 0 || step >= static_cast<int>(steps_.size()))
        return;
    {
        // The inner block destroys the maintenance window before the counts are read. The node is
        // chosen before exec(), so the window opens at the step's table.
        TForm_NewXtwh w(ctx_, this);
        w.chooseNode(steps_[step].node);
        w.exec();
    }
    refresh();
}

} // namespace zorvel
