#pragma once
// Rows of database values held compactly: each cell is a type tag and eight
// bytes (an integer, a double's bits, a date, a short text in place, or where
// a longer text stands in the rows' UTF-16 text blocks); values of any other
// type are kept aside as they came. A cell gives back the value it was given,
// of the same type (a NULL with its type, a null text apart from an empty
// one, a double to its last bit). Copies share the cells until one of them
// changes.

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <QStringView>

#include <deque>
#include <memory>
#include <vector>

namespace zorvel {

class ColumnRows {
public:
    ColumnRows() = default;
    // Rows of the given values; the rows' width is the widest row's.
    ColumnRows(const QList<QVariantList>& rows);

    qsizetype size() const { return d_ ? d_->rows : 0; }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    int columns() const { return d_ ? d_->columns : 0; }

    // A cell's value; invalid outside the rows.
    QVariant value(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    // A row's values.
    QVariantList at(qsizetype row) const;
    QVariantList operator[](qsizetype row) const { return at(row); }
    // A row's values; empty outside the rows (as a list's value(i)).
    QVariantList value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : QVariantList(); }
    QVariantList first() const { return at(0); }
    QVariantList last() const { return at(size() - 1); }
    QVariantList constFirst() const { return first(); }
    QVariantList constLast() const { return last(); }
    // Rows [pos, pos + length) (to the end when length < 0).
    QList<QVariantList> mid(qsizetype pos, qsizetype length = -1) const;
    QList<QVariantList> toList() const { return mid(0); }
    operator QList<QVariantList>() const { return toList(); }

    void reserve(qsizetype rows);
    // A row of values: a shorter row ends in invalid values, a wider one
    // widens every row.
    void append(const QVariantList& row);
    ColumnRows& operator<<(const QVariantList& row)
    {
        append(row);
        return *this;
    }
    // Appends a row of `from` (of the same width) cell by cell.
    void appendRow(const ColumnRows& from, qsizetype row);
    void append(const ColumnRows& rows);
    ColumnRows& operator+=(const QList<QVariantList>& rows);
    void setValue(qsizetype row, int column, const QVariant& v);
    void clear() { d_.reset(); }
    // Gives back the room reserved for rows and text not used.
    void squeeze();

    // The bytes these rows hold (cells, text and the values kept aside).
    qsizetype bytes() const;
    bool isSharedWith(const ColumnRows& other) const { return d_ && d_ == other.d_; }

    class const_iterator {
    public:
        using value_type = QVariantList;
        using difference_type = qsizetype;
        const_iterator(const ColumnRows* rows, qsizetype at)
            : rows_(rows)
            , at_(at)
        {
        }
        QVariantList operator*() const { return rows_->at(at_); }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator& o) const { return at_ != o.at_; }

    private:
        const ColumnRows* rows_;
        qsizetype at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

private:
    // The cells in blocks of a fixed number of rows, the texts in blocks of
    // a fixed size: rows arrive without moving those before them, and
    // copies share the blocks neither of them changed.
    struct Block;
    struct TextBlock;
    struct Data {
        int columns = 0;
        qsizetype rows = 0;
        std::vector<std::shared_ptr<Block>> blocks;
        std::vector<std::shared_ptr<TextBlock>> texts; // the texts longer than a cell holds
        QList<QVariant> others;                         // values of other types
    };
    Data& writable();
    // The block of a row, to be written.
    Block& writableBlock(Data& d, qsizetype row);
    void widen(int columns);
    // A new row of invalid values at the end; where its cells start.
    qsizetype addRow(Data& d);
    void put(Data& d, qsizetype row, int column, const QVariant& v);
    // Copies a text into the text blocks; its cell.
    static quint64 addText(Data& d, const char16_t* chars, qsizetype n);

    std::shared_ptr<Data> d_;
};

// Texts one after another in blocks of UTF-16 units (the searched cells of
// a filter's rows), read in place.
class TextList {
public:
    qsizetype size() const { return qsizetype(entries_.size()); }
    void append(QStringView text);
    QStringView at(qsizetype i) const
    {
        const Entry& e = entries_[size_t(i)];
        return QStringView(blocks_[e.block].get() + e.offset, qsizetype(e.length));
    }
    // Keeps the first n texts.
    void truncate(qsizetype n);
    void clear();

private:
    struct Entry {
        quint32 block, offset, length;
    };
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::vector<qsizetype> sizes_; // each block's units
    std::deque<Entry> entries_;
    qsizetype used_ = 0; // units used of the last block
};

} // namespace zorvel
