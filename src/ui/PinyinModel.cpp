/*
 * Edits buffer rows and keeps a pinyin column in step with the name column. An edit of the name
 * goes through the base model first, then the pinyin helper may change the code in the buffer, and
 * the model signals that second cell itself.
 */
#include "PinyinModel.h"

#include "db/RowBuffer.h"
#include "pinyin/Pinyin.h"

namespace zorvel {

PinyinModel::PinyinModel(RowBuffer& buffer, QList<ColumnSpec> columns, QString nameField, QString pinyinField,
                         QObject* parent)
    : RowBufferModel(buffer, columns, parent)
    , nameField_(std::move(nameField))
    , pinyinField_(std::move(pinyinField))
{
    // The base class was given a copy of the columns, so the list is still whole here.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field.compare(nameField_, Qt::CaseInsensitive) == 0)
            nameColumn_ = i;
        if (!pinyinField_.isEmpty() && columns[i].field.compare(pinyinField_, Qt::CaseInsensitive) == 0)
            pinyinColumn_ = i;
    }
}

bool PinyinModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (pinyinField_.isEmpty() || !index.isValid() || index.column() != nameColumn_)
        return RowBufferModel::setData(index, value, role);
    // Read before the base class overwrites it, since the proposal needs the old name as well as
    // the new one.
    const QVariant before = buffer().value(index.row(), nameField_);
    if (!RowBufferModel::setData(index, value, role))
        return false;
    if (pinyin::proposeAfterRename(buffer(), index.row(), nameField_, pinyinField_,
                                   before.isNull() ? QString() : before.toString())
        && pinyinColumn_ >= 0) {
        const QModelIndex code = this->index(index.row(), pinyinColumn_);
        Q_EMIT dataChanged(code, code);
    }
    return true;
}

void PinyinModel::proposeForChangedRows()
{
    if (pinyinField_.isEmpty())
        return;
    pinyin::proposeForChangedRows(buffer(), nameField_, pinyinField_);
    // The whole column is signalled, as the call does not tell which rows it filled.
    if (pinyinColumn_ >= 0 && rowCount() > 0)
        Q_EMIT dataChanged(index(0, pinyinColumn_), index(rowCount() - 1, pinyinColumn_));
}

} // namespace zorvel
