/*
 * Keeps table rows compactly: a value becomes a one-byte tag and a 64-bit cell, held in blocks of
 * 256 rows. What does not fit a cell lies elsewhere, longer texts in text blocks and remaining
 * values in a list of variants, and the cell then says where. Copies share their storage until one
 * is changed: a writer first gets its own Data, then its own copy of just the block it touches.
 * TextList at the end packs plain texts into blocks in a similar way, without sharing.
 */
#include "ColumnRows.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <limits>

namespace zorvel {

namespace {

// Short texts use five tag values, one per length: ShortText is 7, lengths 0 to 4 are 7 to 11, and
// LongText follows at 12. A larger kShortText would need a wider gap.
enum Tag : quint8 {
    Invalid,   // QVariant()
    Null,      // a NULL; the cell holds its type's id
    Bool,
    Int,
    LongLong,
    Double,    // the cell holds the double's bits
    NullText,  // QString()
    ShortText, // ShortText + n: n (0..4) UTF-16 units in the cell itself
    LongText = ShortText + 5, // text block << 32 | offset << 16 | length
    Date,     // Julian day
    Time,     // msecs since the start of the day
    LocalDateTime, // Julian day << 32 | msecs of the day
    UtcDateTime,
    Other, // index into the values kept aside
};

// Four units of 16 bits fill the 64-bit cell exactly.
constexpr int kShortText = 4;
// Rows per block of cells (some 40 KB for 18 columns: below the size the C
// library maps apart, so that blocks freed are used again) and UTF-16 units
// per text block; a longer text is kept aside.
constexpr qsizetype kBlockRows = 256;
// Offset and length within a text block have 16 bits each in the cell, so this size must stay
// below 65536.
constexpr qsizetype kTextBlock = 16384;

// False, with the cell untouched, for an invalid date-time or a day beyond 32 bits; put() then
// keeps the variant itself.
bool packedDateTime(const QDateTime& t, quint64& cell)
{
    if (!t.isValid())
        return false;
    const qint64 day = t.date().toJulianDay();
    if (day < std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max())
        return false;
    // Going through quint32 keeps a negative day to its 32 bits. 1 January 2024, 08:00 is day
    // 2460311 in the upper half and 28800000 msecs in the lower.
    cell = (quint64(quint32(qint32(day))) << 32) | quint32(t.time().msecsSinceStartOfDay());
    return true;
}

QDateTime unpackedDateTime(quint64 cell, Qt::TimeSpec spec)
{
    // The cast to qint32 brings back the sign of a day before Julian day 0.
    const qint32 day = qint32(quint32(cell >> 32));
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(quint32(cell))), spec);
}

} // namespace

// Cells lie row by row, so a place is (row % kBlockRows) * columns + column. The block does not
// know its width; whoever reads or copies it must pass the columns of the Data it belongs to. Tags
// start at zero, which is Invalid.
struct ColumnRows::Block {
    explicit Block(int columns)
        : tags(new quint8[size_t(kBlockRows * columns)]())
        , cells(new quint64[size_t(kBlockRows * columns)]())
    {
    }
    Block(const Block& other, int columns)
        : Block(columns)
    {
        std::copy_n(other.tags.get(), kBlockRows * columns, tags.get());
        std::copy_n(other.cells.get(), kBlockRows * columns, cells.get());
    }
    std::unique_ptr<quint8[]> tags;
    std::unique_ptr<quint64[]> cells;
};

struct ColumnRows::TextBlock {
    TextBlock()
        : chars(new char16_t[size_t(kTextBlock)])
    {
    }
    TextBlock(const TextBlock& other)
        : TextBlock()
    {
        // Only the used part is copied; the rest was never written.
        std::copy_n(other.chars.get(), other.used, chars.get());
        used = other.used;
    }
    std::unique_ptr<char16_t[]> chars;
    qsizetype used = 0;
};

ColumnRows::ColumnRows(const QList<QVariantList>& rows)
{
    for (const QVariantList& r : rows)
        append(r);
}

ColumnRows::Data& ColumnRows::writable()
{
    if (!d_)
        d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1)
        d_ = std::make_shared<Data>(*d_); // the blocks stay shared until written
    return *d_;
}

// Copies one block when it is shared, so changing a single cell of a copied table costs 256 rows
// and not the table. The Data passed must already come from writable().
ColumnRows::Block& ColumnRows::writableBlock(Data& d, qsizetype row)
{
    std::shared_ptr<Block>& b = d.blocks[size_t(row / kBlockRows)];
    if (b.use_count() > 1)
        b = std::make_shared<Block>(*b, d.columns);
    return *b;
}

// The width determines where each cell lies, so all rows are copied into new blocks. The added
// columns stay Invalid from addRow().
void ColumnRows::widen(int columns)
{
    if (columns <= this->columns())
        return;
    ColumnRows wide;
    Data& w = wide.writable();
    w.columns = columns;
    // writable() must come before d_ is used below: it creates the Data when there is none yet.
    // Texts and values set aside are taken over as they are, since the copied cells refer to them
    // by index.
    w.texts = writable().texts;
    w.others = d_->others;
    for (qsizetype r = 0; r < size(); ++r) {
        const qsizetype at = wide.addRow(w);
        Block& to = *w.blocks.back();
        const Block& from = *d_->blocks[size_t(r / kBlockRows)];
        // Row 300 of a 5-column table is row 44 of block 1, so it starts at cell 220.
        const qsizetype src = (r % kBlockRows) * d_->columns;
        std::copy_n(from.tags.get() + src, d_->columns, to.tags.get() + at);
        std::copy_n(from.cells.get() + src, d_->columns, to.cells.get() + at);
    }
    *this = std::move(wide);
}

// Appends one row of Invalid cells and returns where it starts within the last block. Rows 0, 256,
// 512 and so on open a new block; otherwise the last one is made writable first, as a copy may
// share it.
qsizetype ColumnRows::addRow(Data& d)
{
    if (d.rows % kBlockRows == 0)
        d.blocks.push_back(std::make_shared<Block>(d.columns));
    const qsizetype row = d.rows++;
    Block& b = writableBlock(d, row);
    const qsizetype at = (row % kBlockRows) * d.columns;
    std::fill_n(b.tags.get() + at, d.columns, quint8(Invalid));
    std::fill_n(b.cells.get() + at, d.columns, quint64(0));
    return at;
}

// Stores a text in one piece and returns its packed place. With 16380 units used, a text of 10
// opens a new block and the last 4 units stay empty. n must not exceed kTextBlock.
quint64 ColumnRows::addText(Data& d, const char16_t* chars, qsizetype n)
{
    if (d.texts.empty() || d.texts.back()->used + n > kTextBlock)
        d.texts.push_back(std::make_shared<TextBlock>());
    std::shared_ptr<TextBlock>& t = d.texts.back();
    if (t.use_count() > 1)
        t = std::make_shared<TextBlock>(*t);
    const qsizetype offset = t->used;
    std::copy_n(chars, n, t->chars.get() + offset);
    t->used += n;
    return (quint64(d.texts.size() - 1) << 32) | (quint64(offset) << 16) | quint64(n);
}

// Encodes a variant by its type; a case that cannot hold its value exactly breaks out to the end,
// where the variant is set aside. Overwriting a cell does not release the text or variant it
// referred to before.
void ColumnRows::put(Data& d, qsizetype row, int column, const QVariant& v)
{
    Block& b = writableBlock(d, row);
    const qsizetype at = (row % kBlockRows) * d.columns + column;
    quint8& tag = b.tags[size_t(at)];
    quint64& cell = b.cells[size_t(at)];
    // Short texts are OR-ed into the cell, so old bits must be gone.
    cell = 0;
    if (!v.isValid()) {
        tag = Invalid;
        return;
    }
    // Tested after isValid(), because an invalid variant counts as null too. A variant holding
    // QString() is not null here and gets NullText below.
    if (v.isNull()) {
        tag = Null;
        cell = quint64(v.typeId());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        tag = Bool;
        cell = v.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
        tag = Int;
        // Widened with its sign; value() narrows it back, so -1 stays -1.
        cell = quint64(qint64(v.toInt()));
        return;
    case QMetaType::LongLong:
        tag = LongLong;
        cell = quint64(v.toLongLong());
        return;
    case QMetaType::Double:
        tag = Double;
        cell = std::bit_cast<quint64>(v.toDouble());
        return;
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (s.isNull()) {
            tag = NullText;
            return;
        }
        const qsizetype n = s.size();
        if (n <= kShortText) {
            tag = quint8(ShortText + n);
            // The first unit takes the lowest 16 bits: "AB" becomes 0x00420041.
            for (qsizetype i = 0; i < n; ++i)
                cell |= quint64(s[i].unicode()) << (16 * i);
            return;
        }
        if (n < kTextBlock) {
            tag = LongText;
            cell = addText(d, reinterpret_cast<const char16_t*>(s.utf16()), n);
            return;
        }
        break;
    }
    case QMetaType::QDate: {
        tag = Date;
        // An invalid date gives a day outside QDate's range, from which fromJulianDay() makes an
        // invalid date again.
        cell = quint64(v.toDate().toJulianDay());
        return;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // An invalid time would be stored as 0 and come back as midnight.
        if (!t.isValid())
            break;
        tag = Time;
        cell = quint64(t.msecsSinceStartOfDay());
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        const Qt::TimeSpec spec = t.timeSpec();
        // Other time specs carry an offset or zone for which the cell has no room.
        if ((spec == Qt::LocalTime || spec == Qt::UTC) && packedDateTime(t, cell)) {
            tag = spec == Qt::UTC ? UtcDateTime : LocalDateTime;
            return;
        }
        break;
    }
    default:
        break;
    }
    tag = Other;
    cell = quint64(d.others.size());
    d.others << v;
}

// Decodes what put() wrote, type included. A place outside the table gives an invalid variant.
QVariant ColumnRows::value(qsizetype row, int column) const
{
    if (!d_ || row < 0 || row >= d_->rows || column < 0 || column >= d_->columns)
        return {};
    const Block& b = *d_->blocks[size_t(row / kBlockRows)];
    const size_t at = size_t((row % kBlockRows) * d_->columns + column);
    const quint8 tag = b.tags[at];
    const quint64 cell = b.cells[at];
    switch (tag) {
    case Invalid:
        return {};
    case Null:
        return QVariant(QMetaType(int(cell)));
    case Bool:
        return QVariant(cell != 0);
    case Int:
        return QVariant(int(qint64(cell)));
    case LongLong:
        return QVariant(qlonglong(cell));
    case Double:
        return QVariant(std::bit_cast<double>(cell));
    case NullText:
        return QVariant(QString());
    case LongText: {
        const TextBlock& t = *d_->texts[size_t(cell >> 32)];
        // The characters are copied into the new string, so it does not depend on the block.
        return QVariant(QString(reinterpret_cast<const QChar*>(t.chars.get() + ((cell >> 16) & 0xFFFF)),
                                qsizetype(cell & 0xFFFF)));
    }
    case Date:
        return QVariant(QDate::fromJulianDay(qint64(cell)));
    case Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell)));
    case LocalDateTime:
        return QVariant(unpackedDateTime(cell, Qt::LocalTime));
    case UtcDateTime:
        return QVariant(unpackedDateTime(cell, Qt::UTC));
    case Other:
        return d_->others.at(qsizetype(cell));
    // The remaining tags are the short texts, and the tag itself tells the length.
    default: {
        const int n = tag - ShortText;
        QString s(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            s[i] = QChar(char16_t(cell >> (16 * i)));
        return QVariant(s);
    }
    }
}

bool ColumnRows::isNull(qsizetype row, int column) const
{
    return value(row, column).isNull();
}

QVariantList ColumnRows::at(qsizetype row) const
{
    QVariantList out;
    out.reserve(columns());
    for (int c = 0; c < columns(); ++c)
        out << value(row, c);
    return out;
}

// The length counts from the clamped start, and a negative one means up to the end. Of 10 rows,
// mid(8, 5) gives rows 8 and 9, mid(-2, 5) rows 0 to 4.
QList<QVariantList> ColumnRows::mid(qsizetype pos, qsizetype length) const
{
    const qsizetype from = std::clamp<qsizetype>(pos, 0, size());
    const qsizetype to = length < 0 ? size() : std::min(size(), from + length);
    QList<QVariantList> out;
    out.reserve(to - from);
    for (qsizetype r = from; r < to; ++r)
        out << at(r);
    return out;
}

void ColumnRows::reserve(qsizetype rows)
{
    Data& d = writable();
    // Room for the block pointers only, rounded up: 300 rows need 2. The blocks themselves come
    // with addRow().
    d.blocks.reserve(size_t((rows + kBlockRows - 1) / kBlockRows));
}

// A longer row widens the table; a shorter one leaves its last cells Invalid.
void ColumnRows::append(const QVariantList& row)
{
    if (row.size() > columns())
        widen(int(row.size()));
    Data& d = writable();
    const qsizetype r = d.rows;
    addRow(d);
    for (int c = 0; c < row.size(); ++c)
        put(d, r, c, row[c]);
}

// Copies tags and cells without building variants. References to texts and set-aside values count
// within the source's own storage, so those are stored again here and the cell gets the new place.
// The row must exist in from; it is not checked.
void ColumnRows::appendRow(const ColumnRows& from, qsizetype row)
{
    if (from.columns() > columns())
        widen(from.columns());
    Data& d = writable();
    const Data& s = *from.d_;
    const qsizetype at = addRow(d);
    // addRow() has just made this block writable.
    Block& to = *d.blocks.back();
    const Block& b = *s.blocks[size_t(row / kBlockRows)];
    const qsizetype src = (row % kBlockRows) * s.columns;
    for (int c = 0; c < s.columns; ++c) {
        const quint8 tag = b.tags[size_t(src + c)];
        quint64 cell = b.cells[size_t(src + c)];
        if (tag == LongText) {
            const TextBlock& t = *s.texts[size_t(cell >> 32)];
            cell = addText(d, t.chars.get() + ((cell >> 16) & 0xFFFF), qsizetype(cell & 0xFFFF));
        } else if (tag == Other) {
            const QVariant v = s.others.at(qsizetype(cell));
            cell = quint64(d.others.size());
            d.others << v;
        }
        to.tags[size_t(at + c)] = tag;
        to.cells[size_t(at + c)] = cell;
    }
}

void ColumnRows::append(const ColumnRows& rows)
{
    if (rows.isEmpty())
        return;
    // An empty table simply shares the other's storage, unless it is wider: then rows are copied
    // one by one and the width is kept.
    if (isEmpty() && columns() <= rows.columns()) {
        *this = rows;
        return;
    }
    for (qsizetype r = 0; r < rows.size(); ++r)
        appendRow(rows, r);
}

ColumnRows& ColumnRows::operator+=(const QList<QVariantList>& rows)
{
    for (const QVariantList& r : rows)
        append(r);
    return *this;
}

// Rows outside the table are ignored, but a column beyond the width widens it: column 7 of a
// 5-column table makes 8.
void ColumnRows::setValue(qsizetype row, int column, const QVariant& v)
{
    if (row < 0 || row >= size() || column < 0)
        return;
    if (column >= columns())
        widen(column + 1);
    put(writable(), row, column, v);
}

// Trims the spare room of the lists; the blocks keep their full size.
void ColumnRows::squeeze()
{
    if (!d_)
        return;
    Data& d = writable();
    d.blocks.shrink_to_fit();
    d.texts.shrink_to_fit();
    d.others.squeeze();
}

// An estimate that counts shared blocks in full for each copy. At 18 columns a block's cells take
// 256 * 18 * 9 = 41472 bytes.
qsizetype ColumnRows::bytes() const
{
    if (!d_)
        return 0;
    const Data& d = *d_;
    const qsizetype block = qsizetype(sizeof(Block)) + kBlockRows * d.columns * qsizetype(sizeof(quint8) + sizeof(quint64));
    qsizetype n = qsizetype(sizeof(Data)) + qsizetype(d.blocks.size()) * block
        + qsizetype(d.texts.size()) * (qsizetype(sizeof(TextBlock)) + kTextBlock * qsizetype(sizeof(char16_t)));
    // A value kept aside: the variant and, for most types, what it points to.
    n += d.others.capacity() * qsizetype(sizeof(QVariant)) + d.others.size() * 32;
    return n;
}

// used_ is the fill of the last block. A text longer than kTextBlock gets a block of exactly its
// size, which is why sizes_ keeps each block's length.
void TextList::append(QStringView text)
{
    const qsizetype n = text.size();
    if (blocks_.empty() || used_ + n > sizes_.back()) {
        const qsizetype size = std::max(kTextBlock, n);
        blocks_.push_back(std::make_unique<char16_t[]>(size_t(size)));
        sizes_.push_back(size);
        used_ = 0;
    }
    std::copy_n(text.utf16(), n, blocks_.back().get() + used_);
    entries_.push_back({quint32(blocks_.size() - 1), quint32(used_), quint32(n)});
    used_ += n;
}

void TextList::truncate(qsizetype n)
{
    if (n >= size())
        return;
    if (n <= 0) {
        clear();
        return;
    }
    // The texts after the n-th follow it in the blocks.
    const Entry first = entries_[size_t(n)];
    // The first dropped text marks the new end: its block is kept, later ones are freed, and the
    // next text is written at its offset.
    entries_.resize(size_t(n));
    blocks_.resize(size_t(first.block) + 1);
    sizes_.resize(size_t(first.block) + 1);
    used_ = qsizetype(first.offset);
}

void TextList::clear()
{
    blocks_.clear();
    sizes_.clear();
    entries_.clear();
    used_ = 0;
}

} // namespace zorvel
