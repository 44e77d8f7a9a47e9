#pragma once
// The rows of a RowBuffer edited in place, with the pinyin column proposed
// from the name column as the name is typed (see pinyin::proposeAfterRename).

#include "TableModels.h"

namespace zorvel {

class PinyinModel : public RowBufferModel {
public:
    // nameField / pinyinField: buffer columns; with an empty pinyinField the
    // model proposes nothing.
    PinyinModel(RowBuffer& buffer, QList<ColumnSpec> columns, QString nameField, QString pinyinField,
                QObject* parent = nullptr);

    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Fills the pinyin of every new or changed row that has a name and none
    // (before saving).
    void proposeForChangedRows();

private:
    QString nameField_;
    QString pinyinField_;
    int nameColumn_ = -1;   // in the model, -1 when not shown
    int pinyinColumn_ = -1;
};

} // namespace zorvel
