#pragma once
// The examination and treatment lines that the doctor's order window and the
// till's item window build: the list of charge items in use (MZ_SFXM) with
// its in-memory search, and the lines made from it, MZ_MXZ rows held in
// memory until a save stores or hands them on. No widgets here; the panel
// (ItemLinesPanel) binds them.

#include "ui/TableModels.h"

#include <QVariantMap>
#include <memory>

namespace zorvel {

class Connection;
class RowBuffer;
class ItemLineModel;

class ItemLines {
public:
    // Every MZ_MXZ column a line holds, in the order they are stored.
    static const QStringList& fields();

    // gridColumns: the columns of the lines grid, each a field of fields().
    // Editable DJ and SL take numbers only and keep SUMJE = DJ × SL.
    ItemLines(Connection& c, QList<ColumnSpec> gridColumns);
    ~ItemLines();
    ItemLines(const ItemLines&) = delete;
    ItemLines& operator=(const ItemLines&) = delete;

    // The items with 使用标志 = 1, ordered by 收费代码. Throws DbError.
    void loadItems();
    // Items, with the columns 收费代码 … 说明1 of the item list.
    RowsModel& items();
    // The search over items(): 收费代码, 拼音码, 自定义码 or 收费项目 contains
    // the text; an all-blank text shows every item.
    ContainsFilter& itemFilter();

    // The execution departments MZ_ZXKS.ZXKS ordered by DM, for pick lists.
    // Throws DbError.
    QStringList executionDepartments() const;

    // The lines, as the grid shows and edits them.
    QAbstractTableModel& lines();
    int lineCount() const;
    QVariant value(int line, const QString& field) const;
    // Sets a field of a line as the grid would; false when refused (an
    // amount that is not a number).
    bool setValue(int line, const QString& field, const QVariant& v);
    // A blank line has no 收费项目; it is never stored.
    bool isBlank(int line) const;
    bool hasLines() const;

    // Adds the item in row itemRow of items(): fills currentLine when it is
    // blank, otherwise the last line when that is blank, otherwise a new line
    // at the end; a blank line then follows at the end. The filled line gets
    // SFXM, DJ, FYLX of the item, SL 1, SUMJE = DJ, and the extra values.
    // Returns the filled line, or -1 when itemRow is no item.
    int addItem(int itemRow, int currentLine, const QVariantMap& extra = {});
    void removeLine(int line);
    void clear();
    // Sum of SUMJE over the lines, each rounded to the cent first.
    double total() const;

    // The lines a save stores or hands on: every line that is not blank, with
    // the values of common, SUMJE = DJ × SL, and each incomplete line marked
    // for discarding (ZXKS the marker, MZCFH empty).
    QList<QVariantMap> linesForSave(const QVariantMap& common) const;
    // SUMJE, DJ and SL all non-zero and SFXM not empty.
    static bool isComplete(const QVariantMap& line);
    static bool isMarked(const QVariantMap& line);

private:
    Connection& c_;
    std::unique_ptr<RowsModel> items_;
    std::unique_ptr<ContainsFilter> filter_;
    std::unique_ptr<RowBuffer> buffer_;
    std::unique_ptr<ItemLineModel> lines_;
};

} // namespace zorvel
