#pragma once
// Editors of the prescription grid: a filter box for the drug name (empty
// when it opens, each edit reported), editable pick lists for usage,
// frequency and usage note, plain boxes elsewhere. A key that starts an edit
// replaces the value; Tab and Backtab do nothing, also inside an editor.
// A marked cell shows its colour behind the text and its tip as tooltip.

#include "PrescriptionLines.h"

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace zorvel {

class PrescriptionLineDelegate : public QStyledItemDelegate {
public:
    // keyFilter: installed on every editor (and a list's line edit) as it
    // opens. choices: the entries of a usage, frequency or usage note list.
    // drugTyped: each edit of the drug name, with its text.
    PrescriptionLineDelegate(PrescriptionLines* lines, QObject* keyFilter,
                             std::function<QStringList(PrescriptionLines::Field)> choices,
                             std::function<void(const QString&)> drugTyped, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The open editor; none once the view has let it go (it is deleted
    // later, and must not take a value for another cell meanwhile).
    QWidget* current() const { return current_; }
    // The text of an editor made here.
    static QString text(QWidget* editor);

    // A mark stays with its cell while rows before it come and go, and goes
    // with its line (or every line).
    void mark(const QModelIndex& cell, const QColor& colour, const QString& tip);
    void clearMarks() { marks_.clear(); }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    PrescriptionLines* lines_;
    QObject* keyFilter_;
    std::function<QStringList(PrescriptionLines::Field)> choices_;
    std::function<void(const QString&)> drugTyped_;
    mutable QPointer<QWidget> current_;
    struct Mark {
        QPersistentModelIndex cell;
        QColor colour;
        QString tip;
    };
    const Mark* markOf(const QModelIndex& cell) const;
    QList<Mark> marks_;
};

} // namespace zorvel
