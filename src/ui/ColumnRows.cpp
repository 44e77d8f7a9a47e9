#include "ColumnRows.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <limits>

namespace zorvel {

namespace {

enum Tag : quint8 {
    Invalid,   // QVariant()
    Null,      // a NULL; the cell holds its type's id
    Bool,
    Int,
    LongLong,
    Double,    // the cell holds the double's bits
    NullText,  // QString()
    ShortText, // ShortText + n: n (0..4) UTF-16 units in the cell itself
    LongText = ShortText + 5, // offset << 24 | length into the text buffer
    Date,     // Julian day
    Time,     // msecs since the start of the day
    LocalDateTime, // Julian day << 32 | msecs of the day
    UtcDateTime,
    Other, // index into the values kept aside
};

constexpr int kShortText = 4;
constexpr quint64 kMostLength = (quint64(1) << 24) - 1;
constexpr quint64 kMostOffset = (quint64(1) << 40) - 1;
constexpr int kMsecsPerDay = 86400000;

bool packedDateTime(const QDateTime& t, quint64& cell)
{
    if (!t.isValid())
        return false;
    const qint64 day = t.date().toJulianDay();
    if (day < std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max())
        return false;
    cell = (quint64(quint32(qint32(day))) << 32) | quint32(t.time().msecsSinceStartOfDay());
    return true;
}

QDateTime unpackedDateTime(quint64 cell, Qt::TimeSpec spec)
{
    const qint32 day = qint32(quint32(cell >> 32));
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(quint32(cell))), spec);
}

} // namespace

ColumnRows::ColumnRows(const QList<QVariantList>& rows)
{
    reserve(rows.size());
    for (const QVariantList& r : rows)
        append(r);
}

ColumnRows::Data& ColumnRows::writable()
{
    if (!d_)
        d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1)
        d_ = std::make_shared<Data>(*d_);
    return *d_;
}

void ColumnRows::widen(int columns)
{
    Data& d = writable();
    if (columns <= d.columns)
        return;
    std::vector<quint8> tags(size_t(d.rows) * size_t(columns), Invalid);
    std::vector<quint64> cells(size_t(d.rows) * size_t(columns), 0);
    for (qsizetype r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.columns; ++c) {
            tags[size_t(r * columns + c)] = d.tags[size_t(r * d.columns + c)];
            cells[size_t(r * columns + c)] = d.cells[size_t(r * d.columns + c)];
        }
    d.tags = std::move(tags);
    d.cells = std::move(cells);
    d.columns = columns;
    if (d.reserved > d.rows) {
        d.tags.reserve(size_t(d.reserved) * size_t(columns));
        d.cells.reserve(size_t(d.reserved) * size_t(columns));
    }
}

void ColumnRows::put(Data& d, qsizetype at, const QVariant& v)
{
    quint8& tag = d.tags[size_t(at)];
    quint64& cell = d.cells[size_t(at)];
    cell = 0;
    if (!v.isValid()) {
        tag = Invalid;
        return;
    }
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
            for (qsizetype i = 0; i < n; ++i)
                cell |= quint64(s[i].unicode()) << (16 * i);
            return;
        }
        if (quint64(n) <= kMostLength && quint64(d.text.size()) <= kMostOffset) {
            tag = LongText;
            cell = (quint64(d.text.size()) << 24) | quint64(n);
            const char16_t* chars = reinterpret_cast<const char16_t*>(s.utf16());
            d.text.insert(d.text.end(), chars, chars + n);
            return;
        }
        break;
    }
    case QMetaType::QDate: {
        const QDate day = v.toDate();
        tag = Date;
        cell = quint64(day.toJulianDay());
        return;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            break;
        tag = Time;
        cell = quint64(t.msecsSinceStartOfDay());
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        const Qt::TimeSpec spec = t.timeSpec();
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

QVariant ColumnRows::value(qsizetype row, int column) const
{
    if (!d_ || row < 0 || row >= d_->rows || column < 0 || column >= d_->columns)
        return {};
    const size_t at = size_t(row * d_->columns + column);
    const quint8 tag = d_->tags[at];
    const quint64 cell = d_->cells[at];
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
    case LongText:
        return QVariant(QString(reinterpret_cast<const QChar*>(d_->text.data() + (cell >> 24)),
                                qsizetype(cell & kMostLength)));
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
    if (!d_ || row < 0 || row >= d_->rows || column < 0 || column >= d_->columns)
        return true;
    const quint8 tag = d_->tags[size_t(row * d_->columns + column)];
    return tag == Invalid || tag == Null || (tag == Other && value(row, column).isNull());
}

QVariantList ColumnRows::at(qsizetype row) const
{
    QVariantList out;
    out.reserve(columns());
    for (int c = 0; c < columns(); ++c)
        out << value(row, c);
    return out;
}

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
    d.reserved = std::max(rows, d.rows);
    const size_t cells = size_t(d.reserved) * size_t(d.columns);
    d.tags.reserve(cells);
    d.cells.reserve(cells);
}

void ColumnRows::append(const QVariantList& row)
{
    if (row.size() > columns())
        widen(int(row.size()));
    Data& d = writable();
    const qsizetype at = d.rows * d.columns;
    d.tags.resize(size_t(at + d.columns), Invalid);
    d.cells.resize(size_t(at + d.columns), 0);
    ++d.rows;
    for (int c = 0; c < row.size(); ++c)
        put(d, at + c, row[c]);
}

void ColumnRows::appendRow(const ColumnRows& from, qsizetype row)
{
    if (from.columns() > columns())
        widen(from.columns());
    Data& d = writable();
    const Data& s = *from.d_;
    const qsizetype at = d.rows * d.columns;
    d.tags.resize(size_t(at + d.columns), Invalid);
    d.cells.resize(size_t(at + d.columns), 0);
    ++d.rows;
    for (int c = 0; c < s.columns; ++c) {
        const size_t src = size_t(row * s.columns + c);
        const quint8 tag = s.tags[src];
        quint64 cell = s.cells[src];
        if (tag == LongText) {
            const qsizetype n = qsizetype(cell & kMostLength);
            const auto chars = s.text.begin() + qsizetype(cell >> 24);
            cell = (quint64(d.text.size()) << 24) | quint64(n);
            d.text.insert(d.text.end(), chars, chars + n);
        } else if (tag == Other) {
            const QVariant v = s.others.at(qsizetype(cell));
            cell = quint64(d.others.size());
            d.others << v;
        }
        d.tags[size_t(at + c)] = tag;
        d.cells[size_t(at + c)] = cell;
    }
}

void ColumnRows::append(const ColumnRows& rows)
{
    if (rows.isEmpty())
        return;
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

void ColumnRows::setValue(qsizetype row, int column, const QVariant& v)
{
    if (row < 0 || row >= size() || column < 0)
        return;
    if (column >= columns())
        widen(column + 1);
    Data& d = writable();
    put(d, row * d.columns + column, v);
}

void ColumnRows::squeeze()
{
    if (!d_)
        return;
    Data& d = writable();
    d.reserved = d.rows;
    d.tags.shrink_to_fit();
    d.cells.shrink_to_fit();
    d.text.shrink_to_fit();
    d.others.squeeze();
}

qsizetype ColumnRows::bytes() const
{
    if (!d_)
        return 0;
    const Data& d = *d_;
    qsizetype n = qsizetype(sizeof(Data) + d.tags.capacity() + d.cells.capacity() * sizeof(quint64)
                            + d.text.capacity() * sizeof(char16_t));
    // A value kept aside: the variant and, for most types, what it points to.
    n += d.others.capacity() * qsizetype(sizeof(QVariant)) + d.others.size() * 32;
    return n;
}

} // namespace zorvel
