/*
 * Makes the editors of the prescription grid, moves values between them and the model, and paints
 * marked cells. The column's field decides which editor opens. The last editor opened is
 * remembered until the view lets it go. Marks are kept here and not in the model; painting and
 * tooltips look them up by cell.
 */
#include "PrescriptionLineDelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace zorvel {

using Field = PrescriptionLines::Field;

// lines and keyFilter are not owned and must outlive the delegate. choices is called each time a
// list opens, so it shows the entries of that moment.
PrescriptionLineDelegate::PrescriptionLineDelegate(PrescriptionLines* lines, QObject* keyFilter,
                                                   std::function<QStringList(Field)> choices,
                                                   std::function<void(const QString&)> drugTyped, QObject* parent)
    : QStyledItemDelegate(parent)
    , lines_(lines)
    , keyFilter_(keyFilter)
    , choices_(std::move(choices))
    , drugTyped_(std::move(drugTyped))
{
}

QWidget* PrescriptionLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const
{
    const Field f = lines_->field(index.column());
    QWidget* editor;
    if (f == Field::YYFS || f == Field::ZXPL || f == Field::YFBZ) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // Without this, Enter would add the typed text to the entries of the open list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(choices_(f));
        // An editable list is two widgets, so the filter goes on the inner line edit here and on
        // the box below.
        box->lineEdit()->installEventFilter(keyFilter_);
        editor = box;
    } else {
        auto* line = new QLineEdit(parent);
        // textEdited comes from the user's typing only, so the setText() in setEditorData() is not
        // reported as a filter.
        if (f == Field::CFLR)
            QObject::connect(line, &QLineEdit::textEdited, line, drugTyped_);
        editor = line;
    }
    editor->installEventFilter(keyFilter_);
    current_ = editor;
    return editor;
}

void PrescriptionLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setEditText(value);
    else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(lines_->field(index.column()) == Field::CFLR ? QString() : value);
        line->selectAll(); // a key that starts the edit replaces the value
    }
}

// Text left in the drug name box is handed over too, but the model refuses it for that column, so
// a filter never becomes a name.
void PrescriptionLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void PrescriptionLineDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Another editor may have opened since; only the one being let go is forgotten.
    if (current_ == editor)
        current_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

QString PrescriptionLineDelegate::text(QWidget* editor)
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        return box->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return {};
}

void PrescriptionLineDelegate::mark(const QModelIndex& cell, const QColor& colour, const QString& tip)
{
    // Drops the marks whose line was removed, and the cell's own earlier mark, so that a cell has
    // at most one.
    marks_.removeIf([&](const Mark& m) { return !m.cell.isValid() || m.cell == cell; });
    marks_.append({QPersistentModelIndex(cell), colour, tip});
}

const PrescriptionLineDelegate::Mark* PrescriptionLineDelegate::markOf(const QModelIndex& cell) const
{
    for (const Mark& m : marks_)
        if (m.cell.isValid() && m.cell == cell)
            return &m;
    return nullptr;
}

void PrescriptionLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills the brush from the model, so the mark's colour has to be set after it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (const Mark* m = markOf(index))
        option->backgroundBrush = m->colour;
}

bool PrescriptionLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        if (const Mark* m = markOf(index)) {
            // With the cell's rectangle given, the tip hides once the mouse leaves that cell.
            QToolTip::showText(event->globalPos(), m->tip, view->viewport(), view->visualRect(index));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The base class would take Tab as "store and edit the next cell". Swallowing it here keeps the
// editor open; other keys, such as Enter and Escape, still get the base's handling.
bool PrescriptionLineDelegate::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

} // namespace zorvel
