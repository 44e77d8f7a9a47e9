#pragma once
// Cell editors of the editable grids: amounts that take only digits and one
// decimal point, and pick lists that choose from fixed texts.

#include <QStringList>
#include <QStyledItemDelegate>

namespace zorvel {

// An amount: digits with at most one decimal point; an emptied cell is 0.
class NumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// A drop-down list of fixed choices; the cell takes each chosen text at once.
class PickListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setChoices(const QStringList& choices) { choices_ = choices; }
    const QStringList& choices() const { return choices_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList choices_;
};

} // namespace zorvel
