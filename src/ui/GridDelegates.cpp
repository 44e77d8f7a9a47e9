/*
 * Supplies two cell editors for editable grids, a restricted line edit and a drop-down list. The
 * view calls createEditor when editing starts, setEditorData to fill the editor and setModelData
 * to write the result back under the edit role. NumberDelegate tidies its text on the way back,
 * while PickListDelegate commits at each pick without waiting for the editor to close.
 */
#include "GridDelegates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace zorvel {

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Up to 12 digits, then optionally a point and up to 6 more: "1234.5" and ".5" pass, while a
    // minus sign or a second point cannot be typed.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,12}(\\.\\d{0,6})?$")), e));
    return e;
}

void NumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
    if (text.isEmpty() || text == QLatin1String("."))
        text = QStringLiteral("0");
    model->setData(index, text, Qt::EditRole);
}

QWidget* PickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->addItems(choices_);
    // The cell takes each choice as it is picked (from the list or with the
    // arrow keys); Enter or leaving the cell closes the list.
    connect(box, &QComboBox::activated, this, [this, box] {
        // createEditor is const but the signal is not, hence the cast.
        Q_EMIT const_cast<PickListDelegate*>(this)->commitData(box);
    });
    return box;
}

void PickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // A value outside the choices gives -1 and no selection; setModelData then writes nothing and
    // the cell keeps its value.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString().trimmed()));
}

void PickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentText(), Qt::EditRole);
}

} // namespace zorvel
