/*
 * Stores selected lines of a prescription as a template. The constructor has draft_ build its own
 * lines from the given rows, and the grid shows the draft's model, so removing a line here does
 * not touch the prescription. Saving checks the texts, then that lines are left, and only then
 * writes through the draft. built_ and savedFields_ record the starting state, which reject
 * compares with the present one to decide whether closing needs a question.
 */
#include "TForm_CFMBSAVE.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Messages.h"
#include "ui/TableModels.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zorvel {

TForm_CFMBSAVE::TForm_CFMBSAVE(const LoginContext& ctx, const PrescriptionLines& lines, const QList<int>& rows,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , draft_(ctx, lines.mode())
{
    setObjectName(QStringLiteral("TForm_CFMBSAVE"));
    setWindowTitle(QStringLiteral("保存为处方模板"));
    form::fitToScreen(this, QSize(900, 460));

    QToolBar* bar = form::toolBar(this);
    for (const char* caption : {"保存", "退出", "取消", "删除"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("保存")), &QAction::triggered, this, &TForm_CFMBSAVE::saveClicked);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);
    connect(action(QStringLiteral("取消")), &QAction::triggered, this, &TForm_CFMBSAVE::cancelClicked);
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_CFMBSAVE::deleteClicked);

    name_ = new QLineEdit(this);
    pinyin_ = new QLineEdit(this);
    code_ = new QLineEdit(this);
    owner_ = new QComboBox(this);
    owner_->addItems(draft_.owners());
    owner_->setCurrentIndex(0);
    auto* boxes = new QGridLayout;
    const std::pair<const char*, QWidget*> captions[] = {
        {"模析名称", name_}, {"模板拼音码", pinyin_}, {"模板自定义码", code_}, {"拥有者", owner_}};
    int i = 0;
    for (const auto& [caption, box] : captions) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setAccessibleName(label->text());
        // Two label and box pairs share a row: i = 3, the owner, gives row 1 with its label in
        // column 2 and its box in column 3. Only the box columns 1 and 3 stretch.
        boxes->addWidget(label, i / 2, (i % 2) * 2);
        boxes->addWidget(box, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    boxes->setColumnStretch(1, 1);
    boxes->setColumnStretch(3, 1);

    built_ = draft_.build(lines, rows);
    grid_ = readOnlyList(draft_.model(), this);
    grid_->setAccessibleName(QStringLiteral("模板药品"));
    grid_->horizontalHeader()->setDefaultSectionSize(64);
    grid_->setColumnWidth(0, 150);
    grid_->setColumnWidth(1, 84);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(boxes);
    layout->addWidget(grid_, 1);

    form::enterChain({name_, pinyin_, code_, owner_}, [this] { saveClicked(); });
    if (draft_.lineCount() > 0)
        grid_->setCurrentIndex(draft_.model()->index(0, 0));
    // Must follow the filling of the owner box; taken earlier, the preselected owner would count
    // as a change and closing an untouched dialog would ask.
    savedFields_ = fields();
    name_->setFocus();
}

TForm_CFMBSAVE::~TForm_CFMBSAVE() = default;

QAction* TForm_CFMBSAVE::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Trimmed, so blanks typed before or after a text do not count as unsaved work.
QStringList TForm_CFMBSAVE::fields() const
{
    return {name_->text().trimmed(), pinyin_->text().trimmed(), code_->text().trimmed(), owner_->currentText()};
}

void TForm_CFMBSAVE::saveClicked()
{
    // The focus goes to the first box that is empty after trimming, in the order name, pinyin
    // code, custom code.
    const QString missing = TemplateDraft::missingFields(name_->text(), pinyin_->text(), code_->text());
    if (!missing.isEmpty()) {
        Messages::instance().notice(this, missing);
        (name_->text().trimmed().isEmpty() ? name_ : pinyin_->text().trimmed().isEmpty() ? pinyin_ : code_)->setFocus();
        return;
    }
    if (draft_.lineCount() == 0) {
        Messages::instance().notice(this, QStringLiteral("模板中没有药品记录，不能保存！"));
        return;
    }
    try {
        draft_.save(name_->text(), pinyin_->text(), code_->text(), owner_->currentText());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    // Moves the starting point for reject to what was just stored. A failed save has returned
    // above, so its texts still count as unsaved.
    savedFields_ = fields();
    Messages::instance().notice(this, QStringLiteral("数据保存成功！"));
    // The dialog stays open after saving, but its lines can no longer be removed or restored from
    // the toolbar.
    action(QStringLiteral("取消"))->setEnabled(false);
    action(QStringLiteral("删除"))->setEnabled(false);
}

// An invalid current index stops the test before removeLine is called. After removing row 2 of 3,
// min(2, 1) makes row 1 current.
void TForm_CFMBSAVE::deleteClicked()
{
    const QModelIndex cur = grid_->currentIndex();
    if (!cur.isValid() || !draft_.removeLine(cur.row())) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    if (draft_.lineCount() > 0)
        grid_->setCurrentIndex(draft_.model()->index(std::min(cur.row(), draft_.lineCount() - 1), 0));
}

void TForm_CFMBSAVE::cancelClicked()
{
    draft_.revert();
    if (draft_.lineCount() > 0)
        grid_->setCurrentIndex(draft_.model()->index(0, 0));
}

void TForm_CFMBSAVE::reject()
{
    // The lines are copies of the prescription's: only what was typed or
    // removed here is lost.
    const bool linesChanged = draft_.saved() ? draft_.unsaved() : draft_.lineCount() != built_;
    // Before the first save a plain count is enough: 5 lines built and 4 left means one was
    // removed. After it the draft itself must answer, because comparing with built_ would go on
    // reporting lines removed before the save.
    if (form::mayDiscard(this, linesChanged || fields() != savedFields_))
        QDialog::reject();
}

} // namespace zorvel
