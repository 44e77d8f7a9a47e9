/*
 * Offers one row per table group, each a radio button with its own button that empties the group,
 * plus a hidden import row. The warning label's callback runs arm(), which unlocks rules_ and
 * reveals the import row. From then on cleanClicked() needs the matching radio button checked and
 * a confirmation before rules_ empties the group. A group's index in DataCleanup::groups() ties
 * together its grid row, its entries in choices_ and cleans_, and the number passed to rules_.
 */
#include "TForm_SJQL.h"

#include "ArmingLabel.h"
#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_SJQL::TForm_SJQL(LoginContext& ctx, QWidget* parent)
    : QDialog(parent)
    , rules_(ctx)
{
    setObjectName(QStringLiteral("TForm_SJQL"));
    setWindowTitle(QStringLiteral("数据清理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar* bar = form::toolBar(this);
    QAction* exit = form::addTool(bar, QStringLiteral("退出"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    warning_ = new ArmingLabel(QStringLiteral("请谨慎操作，清空后数据不可恢复，请操作前先备份数据库"), this,
                                [this] { arm(); });
    warning_->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    warning_->setWordWrap(true);

    auto* rows = new QGridLayout;
    const auto& groups = maintenance::DataCleanup::groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        // A fresh copy per pass, captured by value below, so each button keeps its own group
        // number.
        const int group = static_cast<int>(i);
        auto* choice = new QRadioButton(groups[i].choice, this);
        auto* clean = new QPushButton(QStringLiteral("清理"), this);
        // Push buttons in a QDialog are auto-default, which would let Enter press one; a button
        // that empties tables has to be pressed on purpose.
        clean->setAutoDefault(false);
        clean->setAccessibleName(QStringLiteral("清理：") + groups[i].choice);
        connect(clean, &QPushButton::clicked, this, [this, group] { cleanClicked(group); });
        rows->addWidget(choice, group, 0);
        rows->addWidget(clean, group, 1);
        choices_ << choice;
        cleans_ << clean;
    }
    importChoice_ = new QRadioButton(QStringLiteral("药典中的数据全部导入药房"), this);
    import_ = new QPushButton(QStringLiteral("确定"), this);
    import_->setAutoDefault(false);
    import_->setAccessibleName(QStringLiteral("确定：药典中的数据全部导入药房"));
    connect(import_, &QPushButton::clicked, this, &TForm_SJQL::importClicked);
    // The import row goes under the groups: with three groups in rows 0 to 2, last is 3.
    const int last = static_cast<int>(groups.size());
    rows->addWidget(importChoice_, last, 0);
    rows->addWidget(import_, last, 1);
    rows->setColumnStretch(0, 1);
    importChoice_->hide();
    import_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(warning_);
    layout->addSpacing(8);
    layout->addLayout(rows);
    layout->addStretch(1);
    form::fitToScreen(this, QSize(520, 300));
    // The warning comes last in the Tab order: focus starts on the first choice.
    setTabOrder(import_, warning_);
    // first() needs a non-empty list, so groups() must hold at least one entry.
    choices_.first()->setFocus();
}

void TForm_SJQL::arm()
{
    rules_.arm();
    importChoice_->show();
    import_->show();
}

void TForm_SJQL::cleanClicked(int group)
{
    Messages& m = Messages::instance();
    if (!rules_.armed()) {
        m.notice(this, maintenance::DataCleanup::failedMessage(group));
        return;
    }
    // Radio buttons with one parent exclude each other, so at most one row can pass this test; a
    // click beside an unchecked choice ends without a message.
    if (!choices_.at(group)->isChecked())
        return;
    if (!m.confirm(this, maintenance::DataCleanup::question(group), Messages::Default::Cancel))
        return;
    m.notice(this, rules_.empty(group).message);
}

void TForm_SJQL::importClicked()
{
    std::optional<QString> done;
    try {
        done = rules_.importDictionary();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // No value means there is nothing to report, and the click ends without a message.
    if (done)
        Messages::instance().notice(this, *done);
}

} // namespace zorvel
