#include "TableModels.h"

#include "DateFormats.h"
#include "Money.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/RowBuffer.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

#include <algorithm>

namespace zorvel {

QString cellText(const QVariant& v, ColumnSpec::Kind kind)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (kind) {
    case ColumnSpec::Kind::DateTime:
        return DateFormats::instance().value(v);
    case ColumnSpec::Kind::Money:
        return money::text(v.toDouble());
    case ColumnSpec::Kind::Number:
        return QString::number(v.toDouble(), 'g', 15);
    case ColumnSpec::Kind::Text:
        break;
    }
    return v.toString().trimmed();
}

QVariant typedValue(const QVariant& v, ColumnSpec::Kind kind)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (kind) {
    case ColumnSpec::Kind::DateTime: {
        const QDateTime t = readDateTime(v);
        return t.isValid() ? QVariant(t) : QVariant(v.toString().trimmed());
    }
    case ColumnSpec::Kind::Money:
    case ColumnSpec::Kind::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(v.toString().trimmed());
    }
    case ColumnSpec::Kind::Text:
        break;
    }
    return v.toString().trimmed();
}

namespace {
QVariant alignment(ColumnSpec::Kind kind)
{
    const bool numeric = kind == ColumnSpec::Kind::Money || kind == ColumnSpec::Kind::Number;
    return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
}
} // namespace

RowsModel::RowsModel(QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

void RowsModel::load(Connection& c, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = c.exec(sql, binds);
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    QList<int> shown;
    for (const ColumnSpec& col : columns_) {
        int at = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(col.field, Qt::CaseInsensitive) == 0)
                at = i;
        shown << at;
    }
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        r.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r << q.value(i);
        rows << r;
    }
    beginResetModel();
    fields_ = fields;
    shown_ = shown;
    rows_ = std::move(rows);
    endResetModel();
}

void RowsModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QVariant RowsModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return rows_[row][i];
    return {};
}

void RowsModel::setValue(int row, const QString& field, const QVariant& v)
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) {
            rows_[row][i] = v;
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
            return;
        }
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ColumnSpec& col = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case kTypedValueRole: {
        const int at = index.column() < shown_.size() ? shown_[index.column()] : -1;
        if (at < 0)
            return {};
        const QVariant& v = rows_[index.row()][at];
        return role == Qt::DisplayRole ? QVariant(cellText(v, col.kind)) : typedValue(v, col.kind);
    }
    case kColumnKindRole:
        return static_cast<int>(col.kind);
    case Qt::TextAlignmentRole:
        return alignment(col.kind);
    case Qt::BackgroundRole:
        return rowBackground ? rowBackground(index.row()) : QVariant();
    default:
        return {};
    }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

RowBufferModel::RowBufferModel(RowBuffer& buffer, QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , buffer_(buffer)
    , columns_(std::move(columns))
{
}

void RowBufferModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int RowBufferModel::appendRow()
{
    const int row = buffer_.rowCount();
    beginInsertRows({}, row, row);
    buffer_.appendRow();
    endInsertRows();
    return row;
}

void RowBufferModel::removeRow(int row)
{
    if (row < 0 || row >= buffer_.rowCount())
        return;
    beginRemoveRows({}, row, row);
    buffer_.removeRow(row);
    endRemoveRows();
}

int RowBufferModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : buffer_.rowCount();
}

int RowBufferModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowBufferModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ColumnSpec& col = columns_[index.column()];
    if (role == Qt::DisplayRole)
        return cellText(buffer_.value(index.row(), col.field), col.kind);
    if (role == Qt::EditRole)
        return buffer_.value(index.row(), col.field).toString();
    if (role == Qt::TextAlignmentRole)
        return alignment(col.kind);
    if (role == kTypedValueRole)
        return typedValue(buffer_.value(index.row(), col.field), col.kind);
    if (role == kColumnKindRole)
        return static_cast<int>(col.kind);
    return {};
}

bool RowBufferModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !columns_[index.column()].editable)
        return false;
    buffer_.setValue(index.row(), columns_[index.column()].field, value.toString().trimmed());
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags RowBufferModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && columns_[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RowBufferModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

ContainsFilter::ContainsFilter(QList<int> columns, QObject* parent)
    : QSortFilterProxyModel(parent)
    , columns_(std::move(columns))
{
}

void ContainsFilter::setText(const QString& text)
{
    text_ = text.trimmed();
    invalidateFilter();
}

bool ContainsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (text_.isEmpty())
        return true;
    for (int col : columns_) {
        const QString cell = sourceModel()->index(sourceRow, col, sourceParent).data().toString();
        if (cell.contains(text_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {

void applyFilter(QLineEdit* box, QTableView* view, ContainsFilter* filter, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        box->clear();
        filter->setText(QString());
    } else {
        filter->setText(text);
    }
    if (view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
}

class SearchKeys : public QObject {
public:
    SearchKeys(QLineEdit* box, QTableView* view, ContainsFilter* filter, std::function<void()> onEnter)
        : QObject(box)
        , box_(box)
        , view_(view)
        , filter_(filter)
        , onEnter_(std::move(onEnter))
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (onEnter_)
                    onEnter_();
                else
                    applyFilter(box_, view_, filter_, box_->text());
                return true;
            }
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                QAbstractItemModel* m = view_->model();
                if (m && m->rowCount() > 0) {
                    const int current = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
                    int next = key == Qt::Key_Down ? current + 1 : current - 1;
                    next = std::clamp(next, 0, m->rowCount() - 1);
                    view_->setCurrentIndex(m->index(next, 0));
                }
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    QLineEdit* box_;
    QTableView* view_;
    ContainsFilter* filter_;
    std::function<void()> onEnter_;
};

} // namespace

void bindSearchBox(QLineEdit* box, QTableView* view, ContainsFilter* filter, std::function<void()> onEnter)
{
    box->installEventFilter(new SearchKeys(box, view, filter, std::move(onEnter)));
    QObject::connect(box, &QLineEdit::textEdited, box,
                     [box, view, filter](const QString& text) { applyFilter(box, view, filter, text); });
}

QTableView* readOnlyList(QAbstractItemModel* model, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setModel(model);
    setupListView(v);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return v;
}

void setupListView(QTableView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setDefaultSectionSize(24);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
}

} // namespace zorvel
