/*
 * Shows a patient's allergies beside a list of known classes and passes each addition or removal
 * to rules_, which holds the list. Typed text, a double click and Enter on a class all end in add;
 * the toolbar and the Delete key share removeClicked. After a change showKept rebuilds the visible
 * list from rules_, so the widget is never edited directly. eventFilter adds the keyboard moves
 * between the entry box and the two lists.
 */
#include "TForm_GMS.h"

#include "db/Connection.h"
#include "ui/FormTools.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zorvel {

// Changes only the text colour and weight of the standard read-only box, so its other looks still
// come from form::readOnlyBox.
QLineEdit* allergyBox(QWidget* parent)
{
    QLineEdit* box = form::readOnlyBox(parent);
    QPalette red = box->palette();
    red.setColor(QPalette::Text, look::kStopText);
    box->setPalette(red);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

// The stored allergies are read last, when every widget exists. If that fails, the message appears
// and the dialog still opens with whatever rules_ holds.
TForm_GMS::TForm_GMS(Connection& c, const safety::Patient& patient, const QString& operatorName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , rules_(c, patient, operatorName)
{
    setObjectName(QStringLiteral("TForm_GMS"));
    setWindowTitle(QStringLiteral("过敏史"));
    form::fitToScreen(this, QSize(560, 380));

    QToolBar* bar = form::toolBar(this);
    // The captions double as keys: the connects below find their action by this text, so a caption
    // changed here must be changed there too.
    for (const char* caption : {"添加", "删除", "退出"})
        actions_ << form::addTool(bar, QString::fromUtf8(caption));
    connect(action(QStringLiteral("添加")), &QAction::triggered, this, &TForm_GMS::addClicked);
    connect(action(QStringLiteral("删除")), &QAction::triggered, this, &TForm_GMS::removeClicked);
    connect(action(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::reject);

    patient_ = new QLabel(QStringLiteral("患者：") + rules_.patientText(), this);
    entry_ = new QLineEdit(this);
    auto* entryLabel = new QLabel(QStringLiteral("过敏药品或类别"), this);
    entryLabel->setBuddy(entry_);
    entry_->setAccessibleName(entryLabel->text());
    const QStringList suggestions = rules_.suggestions();
    // Enter records what is typed; with nothing typed it closes. Typing
    // narrows the classes beside, Down goes into them.
    connect(entry_, &QLineEdit::returnPressed, this, [this] {
        if (entry_->text().trimmed().isEmpty())
            accept();
        else
            addClicked();
    });
    // classes_ is created further down, so entry_ must not be given text before then. An empty
    // filter is contained in every name and shows all classes again.
    connect(entry_, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int i = 0; i < classes_->count(); ++i)
            classes_->item(i)->setHidden(!classes_->item(i)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    });
    entry_->installEventFilter(this);

    kept_ = new QListWidget(this);
    kept_->setAccessibleName(QStringLiteral("已记录的过敏史"));
    QPalette red = kept_->palette();
    red.setColor(QPalette::Text, look::kStopText);
    kept_->setPalette(red);
    kept_->installEventFilter(this);
    classes_ = new QListWidget(this);
    classes_->setAccessibleName(QStringLiteral("过敏类别"));
    classes_->addItems(suggestions);
    classes_->installEventFilter(this);
    // Goes straight to add, so the text in the entry box plays no part.
    connect(classes_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { add(item->text()); });

    auto* hint = new QLabel(QStringLiteral("输入过敏的药品名称或类别后按回车记录；框中无字时按回车关闭。"
                                           "输入时右侧类别随之筛选，按下键进入类别，回车记录；Ctrl+Del 删除选中的过敏史。"),
                            this);
    hint->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(entryLabel, 0, 0);
    grid->addWidget(entry_, 0, 1, 1, 3);
    auto* keptLabel = new QLabel(QStringLiteral("已记录的过敏史"), this);
    keptLabel->setBuddy(kept_);
    auto* classLabel = new QLabel(QStringLiteral("过敏类别"), this);
    classLabel->setBuddy(classes_);
    grid->addWidget(keptLabel, 1, 0, 1, 2);
    grid->addWidget(classLabel, 1, 2, 1, 2);
    grid->addWidget(kept_, 2, 0, 1, 2);
    grid->addWidget(classes_, 2, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(patient_);
    layout->addLayout(grid, 1);
    layout->addWidget(hint);

    try {
        rules_.read();
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
    }
    showKept();
    entry_->setFocus();
}

// Gives null for a caption that is not on the toolbar.
QAction* TForm_GMS::action(const QString& caption) const
{
    for (QAction* a : actions_)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Clearing the list loses the selection, so its row is remembered first and restored by position,
// not by text.
void TForm_GMS::showKept()
{
    const int row = kept_->currentRow();
    kept_->clear();
    kept_->addItems(rules_.allergies());
    // An empty list would give clamp an upper bound below its lower one, hence the check. With row
    // 3 of four selected and one removed, 3 is clamped to 2; with nothing selected, -1 becomes 0.
    if (kept_->count() > 0)
        kept_->setCurrentRow(std::clamp(row, 0, kept_->count() - 1));
}

// Success alone clears the entry box. After an error or a refusal the typed text stays, so it can
// be corrected and tried again.
void TForm_GMS::add(const QString& allergy)
{
    PatientAllergies::Outcome o;
    try {
        o = rules_.add(allergy);
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    if (o != PatientAllergies::Outcome::Added) {
        Messages::instance().notice(this, PatientAllergies::message(o));
        return;
    }
    changed_ = true;
    showKept();
    // Overrides the row showKept has just restored, moving the selection to the end of the list.
    kept_->setCurrentRow(kept_->count() - 1);
    // Emptying the box also fires textChanged, which brings the filtered classes back.
    entry_->clear();
}

void TForm_GMS::addClicked()
{
    add(entry_->text());
}

// Removes by the text of the selected item, so rules_ must know the allergy under exactly the text
// shown.
void TForm_GMS::removeClicked()
{
    QListWidgetItem* item = kept_->currentItem();
    if (!item) {
        Messages::instance().notice(this, QStringLiteral("无记录可删除！"));
        return;
    }
    PatientAllergies::Outcome o;
    try {
        o = rules_.remove(item->text());
    } catch (const DbError& e) {
        Messages::instance().plain(this, e.message());
        return;
    }
    if (o != PatientAllergies::Outcome::Removed)
        Messages::instance().notice(this, PatientAllergies::message(o));
    changed_ = true;
    // If this read fails, no second message is shown, and the list is drawn from what rules_
    // holds.
    try {
        rules_.read(); // another desk may have changed them meanwhile
    } catch (const DbError&) {
    }
    showKept();
}

// Blanks alone do not count as typed text. Enter in an empty box closes through accept and so
// never asks.
void TForm_GMS::reject()
{
    if (form::mayDiscard(this, !entry_->text().trimmed().isEmpty()))
        QDialog::reject();
}

bool TForm_GMS::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Goes to the first class the filter left visible: with rows 0 and 1 hidden, row 2 is
    // selected. Down is consumed even when no class is visible, and the focus then stays in the
    // box.
    if (o == entry_ && key == Qt::Key_Down) {
        for (int i = 0; i < classes_->count(); ++i)
            if (!classes_->item(i)->isHidden()) {
                classes_->setCurrentRow(i);
                classes_->setFocus();
                break;
            }
        return true;
    }
    // A class can remain current after typing has hidden it, so hidden ones are excluded;
    // otherwise Enter could record something not on screen.
    if (o == classes_ && enter && classes_->currentItem() && !classes_->currentItem()->isHidden()) {
        add(classes_->currentItem()->text());
        // Back to the box whether or not the class was added, ready for the next one.
        entry_->setFocus();
        return true;
    }
    // Modifiers are not looked at, so Ctrl+Del works here like Delete. In the entry box Delete
    // still edits the text.
    if (o == kept_ && key == Qt::Key_Delete) {
        removeClicked();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace zorvel
