/*
 * Holds the table models behind the lists: RowsModel shows rows read whole or by pages from a
 * RowPages source, and RowBufferModel edits the rows of a RowBuffer in place. While either end of
 * a paged list is unread, paging_ keeps the source; later pages come in through appendPages,
 * earlier ones through fetchEarlier. ContainsFilter keeps one folded search key per source row in
 * keys_ and cuts them back when the source changes. A search has to see the whole list, so setText
 * reads the rest first unless an IdleReading is at it. bindSearchBox joins a box's typing and keys
 * to a view.
 */
#include "TableModels.h"

#include "DateFormats.h"
#include "IdleReading.h"
#include "Money.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/RowBuffer.h"
#include "db/SqlDialect.h"

#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace zorvel {

// A null value gives an empty text, so a missing amount shows blank and not as 0.00. A Number is
// written with up to 15 significant digits, which hides binary noise: 0.1 + 0.2 shows as 0.3.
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
    case ColumnSpec::Kind::Price:
        return money::priceText(v.toDouble());
    case ColumnSpec::Kind::Text:
        break;
    }
    return v.toString().trimmed();
}

// The value keeps its full precision, unlike cellText. One that cannot be read as its kind comes
// back as trimmed text instead of being lost: "12.5" in a Money column gives the number 12.5,
// "abc" stays "abc".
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
    case ColumnSpec::Kind::Number:
    case ColumnSpec::Kind::Price: {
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
    return QVariant::fromValue(Qt::AlignVCenter | (numericKind(kind) ? Qt::AlignRight : Qt::AlignLeft));
}
} // namespace

// Exists only while a source may have rows left at either end. Dropping it marks the list as read
// to its ends, or as cut short by a failed read.
struct RowsModel::Paging {
    std::unique_ptr<RowPages> pages;
    // The size of the pages a scrolling view asks for; the first page may have another.
    int pageRows = 0;
};

RowsModel::RowsModel(QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

RowsModel::~RowsModel() = default;

namespace {

QStringList fieldsOf(const QSqlQuery& q)
{
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    return fields;
}

// Appends the rows left in the query, at most limit of them (all when < 0).
template <class Rows>
void readRows(QSqlQuery& q, int columns, int limit, Rows& out)
{
    // The limit is tested before next(), so the query is not moved past the last row wanted.
    for (int n = 0; (limit < 0 || n < limit) && q.next(); ++n) {
        QVariantList r;
        r.reserve(columns);
        for (int i = 0; i < columns; ++i)
            r << q.value(i);
        out << r;
    }
}

// Gives the first match, or -1 when the result has no such field.
int fieldIndex(const QStringList& fields, const QString& field)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A column's field in a result: its name without the table it is taken from
// ("c.CreateDate" gives "CreateDate").
QString fieldOf(const QString& column)
{
    return column.section(QLatin1Char('.'), -1);
}

// The pages of a NewestFirstQuery.
class NewestFirstPages : public RowPages {
public:
    // The stamp and the keys become part of the SQL text, so they go through checkedIdentifier,
    // while values are bound. parts_ follows each back end's place for NULL in a descending order:
    // the server lists the rows without a stamp first, the embedded file lists them last.
    NewestFirstPages(Connection& c, const NewestFirstQuery& query)
        : connection_(c)
        , query_(query)
        , parts_(c.isServer() ? QList<bool>{false, true} : QList<bool>{true, false})
    {
        query_.stamp = dialect::checkedIdentifier(query.stamp);
        keys_ << dialect::checkedIdentifier(query.key);
        if (!query.tieKey.isEmpty())
            keys_ << dialect::checkedIdentifier(query.tieKey);
    }

    QList<QVariantList> next(int limit) override;
    bool done() const override { return part_ >= parts_.size(); }
    QStringList fields() const override { return fields_; }

private:
    Connection& connection_;
    NewestFirstQuery query_;
    QStringList keys_; // the key, and the tie key when there is one
    QStringList fields_;
    // The places of the stamp and of the keys in a row, found in the first result.
    int stampAt_ = -1;
    QList<int> keyAt_;
    // The rows with a stamp (true) and those without, in the order the back
    // end sorts them; the part being read and the last row read of it.
    QList<bool> parts_;
    // Reaches the size of parts_ when both parts are read, which is what done() tests.
    int part_ = 0;
    // Whether rows of the current part were read. It goes back to false with each new part, whose
    // first statement then carries no bound.
    bool started_ = false;
    QVariant lastStamp_;
    QVariantList lastKeys_;
};

// Each statement continues after the last stamp and keys read, not at a row offset, so rows
// written meanwhile do not shift the pages. A page may span both parts: with a limit of 100 and 30
// rows left in the first part, the loop takes the 30 and asks the second part for 70. Fewer rows
// than a positive limit means both parts are read.
QList<QVariantList> NewestFirstPages::next(int limit)
{
    const QString& stamp = query_.stamp;
    // The keys as one value: "k" or "(k, tie)", and their places.
    const bool tied = keys_.size() > 1;
    const QString keys = tied ? QLatin1Char('(') + keys_.join(QStringLiteral(", ")) + QLatin1Char(')') : keys_[0];
    const QString marks = tied ? QStringLiteral("(?, ?)") : QStringLiteral("?");
    QList<QVariantList> out;
    while (part_ < parts_.size() && (limit < 0 || out.size() < limit)) {
        const bool stamped = parts_[part_];
        // The brackets keep an OR in the condition together: in "a OR b AND stamp IS NULL" the
        // stamp would be tested with b only.
        QString sql = query_.select + QStringLiteral(" WHERE (") + query_.where + QStringLiteral(") AND ") + stamp
            + (stamped ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        QVariantList binds = query_.binds;
        const bool ascending = query_.keyAscending;
        const QString keyAfter = keys + (ascending ? QStringLiteral(" > ") : QStringLiteral(" < ")) + marks;
        const QString keyOrder = ascending ? keys_.join(QStringLiteral(", "))
                                           : keys_.join(QStringLiteral(" DESC, ")) + QStringLiteral(" DESC");
        // The stamp as the pages compare and sort it, and the place of the
        // last stamp read. On the server a text stamp is compared as its
        // lower-case text byte by byte, as the embedded file's NOCASE does:
        // citext folds and collates on each comparison, which made sorting a
        // week of rows several times slower.
        const bool server = connection_.isServer();
        const QString sortStamp = server && query_.textStamp
            ? dialect::textSortKey(stamp)
            : stamp;
        if (started_ && stamped) {
            const QString last = !server         ? QStringLiteral("?")
                : query_.textStamp ? QStringLiteral("lower(?)")
                                   : QStringLiteral("CAST(? AS timestamp)");
            const QVariant lastStamp = query_.textStamp ? lastStamp_ : QVariant(readStamp(lastStamp_));
            // The stamp's bound first, so that its index is entered at the
            // last stamp rather than walked from the newest one (a server
            // takes no bound from a comparison of several values whose
            // columns are not all of one index).
            sql += QStringLiteral(" AND %1 <= %2").arg(sortStamp, last);
            binds << lastStamp;
            if (ascending) {
                // The stamp descends while the keys ascend, which one comparison of several values
                // cannot express. After stamp S and key 7 this takes the stamps older than S and,
                // within S, the keys above 7. The stamp's mark occurs twice here, so it is bound
                // twice more, before the keys.
                sql += QStringLiteral(" AND (%1 < %3 OR (%1 = %3 AND %2))").arg(sortStamp, keyAfter, last);
                binds << lastStamp << lastStamp << lastKeys_;
            } else {
                // Stamp and keys both descend, so one comparison covers them: after (S, 7) come
                // the keys below 7 within S, then the older stamps.
                sql += QStringLiteral(" AND (%1, %2) < (%3, %4)")
                           .arg(sortStamp, keys_.join(QStringLiteral(", ")), last, tied ? QStringLiteral("?, ?") : QStringLiteral("?"));
                binds << lastStamp << lastKeys_;
            }
        } else if (started_) {
            // These rows have no stamp to compare, so the keys alone give the order and the place.
            sql += QStringLiteral(" AND ") + keyAfter;
            binds << lastKeys_;
        }
        sql += stamped ? QStringLiteral(" ORDER BY %1 DESC, %2").arg(sortStamp, keyOrder)
                       : QStringLiteral(" ORDER BY %1").arg(keyOrder);
        const int want = limit < 0 ? -1 : limit - static_cast<int>(out.size());
        if (want >= 0)
            sql += QStringLiteral(" LIMIT ") + QString::number(want);
        QSqlQuery q = connection_.exec(sql, binds);
        // The statements share one select list, so the places found in the first result hold for
        // both parts. A result without rows still has its fields.
        if (fields_.isEmpty()) {
            fields_ = fieldsOf(q);
            stampAt_ = fieldIndex(fields_, fieldOf(stamp));
            for (const QString& k : std::as_const(keys_))
                keyAt_ << fieldIndex(fields_, fieldOf(k));
            // The next page is bound with these values from the last row, so a select list lacking
            // one is refused at the first read and not at the second page.
            if (stampAt_ < 0 || keyAt_.contains(-1))
                throw DbError(QStringLiteral("paged list without %1 or %2 among its columns").arg(stamp, keys));
        }
        const qsizetype before = out.size();
        readRows(q, static_cast<int>(fields_.size()), want, out);
        const qsizetype got = out.size() - before;
        // A short page proves that the part is finished, a full one does not: with exactly 50 rows
        // left and a limit of 50 the part stays open, and the next read finds nothing and moves
        // on. A read without limit likewise ends a part on an empty result.
        if (got == 0 || (want >= 0 && got < want)) {
            ++part_;
            started_ = false;
        } else {
            started_ = true;
            lastStamp_ = out.last()[stampAt_];
            lastKeys_.clear();
            for (int k : std::as_const(keyAt_))
                lastKeys_ << out.last()[k];
        }
    }
    return out;
}

} // namespace

// The pages keep a reference to the connection, which must outlive them.
std::unique_ptr<RowPages> newestFirstPages(Connection& c, const NewestFirstQuery& q)
{
    return std::make_unique<NewestFirstPages>(c, q);
}

// Counts the rows with and without a stamp together, so the number is that of the whole list
// however many pages are read.
qint64 countRows(Connection& c, const NewestFirstQuery& q)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + q.select + QStringLiteral(" WHERE ") + q.where
                        + QStringLiteral(") t"),
                    q.binds)
        .toLongLong();
}

// shown_ gives each column the place of its field in a row, or -1 when the result lacks it, which
// data() shows as blank. Called within a model reset, since every cell may change.
void RowsModel::setFields(const QStringList& fields)
{
    QList<int> shown;
    for (const ColumnSpec& col : columns_)
        shown << fieldIndex(fields, col.field);
    fields_ = fields;
    shown_ = shown;
}

// The rows are read before the reset begins, so when the query throws, the old rows and their
// paging are still in place.
void RowsModel::load(Connection& c, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = c.exec(sql, binds);
    const QStringList fields = fieldsOf(q);
    ColumnRows rows;
    readRows(q, static_cast<int>(fields.size()), -1, rows);
    rows.squeeze();
    beginResetModel();
    paging_.reset();
    setFields(fields);
    rows_ = std::move(rows);
    endResetModel();
}

// The fields and the columns' places stay as they were last set, so the new rows must have their
// values in that same order.
void RowsModel::setRows(const QList<QVariantList>& rows)
{
    beginResetModel();
    paging_.reset();
    rows_ = ColumnRows(rows);
    rows_.squeeze();
    endResetModel();
}

void RowsModel::setRows(const QStringList& fields, const QList<QVariantList>& rows)
{
    ColumnRows compact(rows);
    compact.squeeze();
    setRows(fields, std::move(compact));
}

void RowsModel::setRows(const QStringList& fields, ColumnRows rows)
{
    beginResetModel();
    paging_.reset();
    setFields(fields);
    rows_ = std::move(rows);
    endResetModel();
}

void RowsModel::loadNewestFirst(Connection& c, const NewestFirstQuery& query, int pageRows)
{
    const int rows = std::max(1, pageRows);
    loadPaged(newestFirstPages(c, query), rows, rows);
}

// The old rows go before the first page is read, so a failed read leaves the list empty, unlike
// load(). Both sizes are raised to at least one row.
void RowsModel::loadPaged(std::unique_ptr<RowPages> pages, int firstRows, int pageRows)
{
    beginResetModel();
    paging_ = std::make_unique<Paging>();
    paging_->pages = std::move(pages);
    paging_->pageRows = std::max(1, pageRows);
    rows_.clear();
    try {
        rows_ = ColumnRows(paging_->pages->next(std::max(1, firstRows)));
    } catch (...) {
        // The reset is closed before the error goes on; otherwise the views would be left waiting
        // for its end.
        paging_.reset();
        endResetModel();
        throw;
    }
    // NewestFirstPages knows its fields only after the first next(), and endPagingWhenRead may
    // destroy the pages, so the fields are taken between the two.
    setFields(paging_->pages->fields());
    const bool done = endPagingWhenRead();
    if (done)
        rows_.squeeze();
    endResetModel();
    // Told after the reset has ended, so the handler finds a complete model and may change it.
    if (done && onAllRead)
        onAllRead();
}

void RowsModel::appendPages(int limit)
{
    QList<QVariantList> more;
    try {
        more = paging_->pages->next(limit);
    } catch (...) {
        paging_.reset(); // what a failed read had passed is not known any more
        throw;
    }
    // Settled before the new rows are announced, so a view that asks canFetchMore while handling
    // them gets the present answer.
    const bool done = endPagingWhenRead();
    // A page can be empty when the one before it ended exactly on the last row. An insertion of no
    // rows must not be announced, as its last row would lie before its first.
    if (!more.isEmpty()) {
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + more.size() - 1));
        rows_ += more;
        if (done)
            rows_.squeeze();
        endInsertRows();
    }
    if (done && onAllRead)
        onAllRead();
}

// Paging may still be there only for unread earlier rows, so the forward end is asked on its own.
bool RowsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && paging_ && !paging_->pages->done();
}

// Views call this while scrolling, and an exception must not pass through Qt's event handling, so
// a DbError goes to onFetchError. appendPages has dropped the paging by then: the rows read so far
// stay, and the view does not ask again and repeat the error.
void RowsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        appendPages(paging_->pageRows);
    } catch (const DbError& e) {
        if (onFetchError)
            onFetchError(e.message());
    }
}

// Unlike fetchMore this lets a DbError through to its caller.
void RowsModel::fetchRows(int rows)
{
    if (canFetchMore({}))
        appendPages(std::max(1, rows));
}

// The first step may end the paging; fetchEarlier tests for that itself. A DbError goes on to the
// caller.
void RowsModel::fetchAll()
{
    if (canFetchMore({}))
        appendPages(-1);
    fetchEarlier(-1);
}

// Paging ends only when both ends are read. After a true result paging_ is null, and callers must
// not use it.
bool RowsModel::endPagingWhenRead()
{
    const bool done = paging_->pages->done() && paging_->pages->earlierDone();
    if (done)
        paging_.reset();
    return done;
}

bool RowsModel::canFetchEarlier() const
{
    return paging_ && !paging_->pages->earlierDone();
}

// The rows go in front of those already read: after 20 earlier rows, the former row 0 is row 20.
// Row numbers kept outside the model are then out of date, while the views move their current row
// along with the insertion. A negative count reads every earlier row, and zero counts as one.
void RowsModel::fetchEarlier(int rows)
{
    if (!canFetchEarlier())
        return;
    QList<QVariantList> more;
    try {
        more = paging_->pages->earlier(rows < 0 ? -1 : std::max(1, rows));
    } catch (...) {
        paging_.reset();
        throw;
    }
    const bool done = endPagingWhenRead();
    if (!more.isEmpty()) {
        beginInsertRows({}, 0, static_cast<int>(more.size() - 1));
        more += std::move(rows_);
        rows_ = std::move(more);
        endInsertRows();
    }
    if (done && onAllRead)
        onAllRead();
}

void RowsModel::clear()
{
    beginResetModel();
    paging_.reset();
    rows_.clear();
    endResetModel();
}

// Searches the fields of the result and not the columns, so a field that the list does not show
// can be read too. An unknown field or a row out of range gives an invalid value.
QVariant RowsModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return rows_.value(row, i);
    return {};
}

// The row must exist; an unknown field changes nothing and sends no signal. The whole row is
// announced, because rowBackground may colour every cell of it by the changed value.
void RowsModel::setValue(int row, const QString& field, const QVariant& v)
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) {
            rows_.setValue(row, i, v);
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
        // Before any fields are set shown_ has no entry for the column, which then counts as
        // missing from the result.
        const int at = index.column() < shown_.size() ? shown_[index.column()] : -1;
        if (at < 0)
            return {};
        const QVariant v = rows_.value(index.row(), at);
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
    : RowBufferModel(std::move(columns), parent)
{
    setBuffer(&buffer);
}

RowBufferModel::RowBufferModel(QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

// A null buffer is allowed and gives a model without rows. The line number column hands over no
// caption if setLineNumbers was called before.
void RowBufferModel::setBuffer(RowBuffer* buffer)
{
    beginResetModel();
    buffer_ = buffer;
    if (buffer_)
        for (int col = 0; col < columns_.size(); ++col)
            if (col != lineNumbers_)
                buffer_->setCaption(columns_[col].field, columns_[col].title);
    endResetModel();
}

// No signal is sent, so a view already showing the model does not repaint by itself.
void RowBufferModel::setLineNumbers(int column)
{
    lineNumbers_ = column;
}

void RowBufferModel::setTickColumn(int column)
{
    tick_ = column;
}

// Needs a buffer and a tick column. Any number other than 0 counts as ticked, an empty value or a
// text that is no number as not ticked.
bool RowBufferModel::ticked(int row) const
{
    return buffer_->value(row, columns_[tick_].field).toInt() != 0;
}

// An unchanged tick is not written, so it cannot count as an edit of the row.
void RowBufferModel::setTicked(int row, bool on)
{
    if (ticked(row) == on)
        return;
    buffer_->setValue(row, columns_[tick_].field, on ? 1 : 0);
    Q_EMIT dataChanged(index(row, tick_), index(row, tick_));
}

// For changes made in the buffer directly, past this model. The empty reset makes the views read
// everything again, and they lose their current row and selection.
void RowBufferModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int RowBufferModel::appendRow()
{
    const int row = buffer_->rowCount();
    beginInsertRows({}, row, row);
    buffer_->appendRow();
    endInsertRows();
    return row;
}

// A row out of range is ignored.
void RowBufferModel::removeRow(int row)
{
    if (!buffer_ || row < 0 || row >= buffer_->rowCount())
        return;
    beginRemoveRows({}, row, row);
    buffer_->removeRow(row);
    endRemoveRows();
    // The rows after it move up a place.
    if (lineNumbers_ >= 0 && row < buffer_->rowCount())
        Q_EMIT dataChanged(index(row, lineNumbers_), index(buffer_->rowCount() - 1, lineNumbers_));
}

int RowBufferModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !buffer_ ? 0 : buffer_->rowCount();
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
    if (role == Qt::TextAlignmentRole)
        return alignment(col.kind);
    // The tick column answers no text role, so the stored 0 or 1 is not written beside its box.
    if (index.column() == tick_)
        return role == Qt::CheckStateRole ? QVariant(ticked(index.row()) ? Qt::Checked : Qt::Unchecked) : QVariant();
    // The buffer holds the lines in their order: a line's number is its place.
    const QVariant value = index.column() == lineNumbers_ ? QVariant(index.row() + 1)
                                                          : buffer_->value(index.row(), col.field);
    // The line number passes by cellText, which in a column of kind Money would turn 3 into
    // "3.00".
    if (role == Qt::DisplayRole)
        return index.column() == lineNumbers_ ? value : QVariant(cellText(value, col.kind));
    // The editor gets the stored value and not the shown one: an amount of 2.675 shows as "2.68"
    // but is edited as "2.675", so merely opening the cell does not round it.
    if (role == Qt::EditRole)
        return value.toString();
    if (role == kTypedValueRole)
        return typedValue(value, col.kind);
    if (role == kColumnKindRole)
        return static_cast<int>(col.kind);
    return {};
}

// False means that nothing was stored: a wrong role, a column not editable, or the line numbers,
// which are computed. An edited value goes to the buffer as trimmed text.
bool RowBufferModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.isValid() && index.column() == tick_) {
        if (role != Qt::CheckStateRole)
            return false;
        setTicked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (!index.isValid() || role != Qt::EditRole || !columns_[index.column()].editable || index.column() == lineNumbers_)
        return false;
    buffer_->setValue(index.row(), columns_[index.column()].field, value.toString().trimmed());
    Q_EMIT dataChanged(index, index);
    return true;
}

// Has to agree with setData: the tick column can be checked but not edited as text, and the line
// numbers allow neither.
Qt::ItemFlags RowBufferModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && index.column() == tick_)
        f |= Qt::ItemIsUserCheckable;
    else if (index.isValid() && columns_[index.column()].editable && index.column() != lineNumbers_)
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

// The text is trimmed and folded once here, so testing a row is a plain search in its key. Unread
// rows could hold matches, so they are read before the filter is applied; a blank text shows every
// row and needs no such read.
void ContainsFilter::setText(const QString& text)
{
    text_ = text.trimmed();
    foldedText_ = text_.toCaseFolded();
    if (!text_.isEmpty() && !(reader_ && reader_->reading()))
        readRest();
    // Mapped anew in one pass: telling a view of each run of rows that
    // left or came back took most of a keystroke where the rows let through
    // lie scattered.
    invalidate();
}

// Only a RowsModel is read on; another source model is left as it is. After a DbError the search
// goes on over the rows read so far.
void ContainsFilter::readRest()
{
    if (auto* rows = dynamic_cast<RowsModel*>(sourceModel())) {
        try {
            rows->fetchAll();
        } catch (const DbError& e) {
            if (rows->onFetchError)
                rows->onFetchError(e.message());
        }
    }
}

void ContainsFilter::setReader(IdleReading* reader)
{
    reader_ = reader;
}

// With few matches the view stays unfilled and would ask for page after page, while the reader is
// already bringing the rest.
bool ContainsFilter::canFetchMore(const QModelIndex& parent) const
{
    if (!text_.isEmpty() && reader_ && reader_->reading())
        return false;
    return QSortFilterProxyModel::canFetchMore(parent);
}

void ContainsFilter::setSourceModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : std::as_const(watching_))
        disconnect(c);
    watching_.clear();
    keys_.clear();
    // Connected before the proxy's own handlers, which filter the changed
    // rows again: the keys they read are the new ones. Forgotten after the
    // change too: a proxy without its mapping (just filtered anew) makes it
    // as rows are about to come, from the rows before them.
    if (model) {
        const auto forgetAll = [this] { keys_.clear(); };
        // Keys before the first changed row stay valid. Rows appended after row 499 cut nothing
        // from 500 keys, while earlier rows put in at row 0 cut them all.
        const auto forgetFrom = [this](int row) { keys_.truncate(std::max(0, row)); };
        const auto forgetRows = [forgetFrom](const QModelIndex&, int first, int) { forgetFrom(first); };
        watching_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forgetAll)
                  << connect(model, &QAbstractItemModel::modelReset, this, forgetAll)
                  << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forgetAll)
                  << connect(model, &QAbstractItemModel::layoutChanged, this, forgetAll)
                  << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, forgetAll)
                  << connect(model, &QAbstractItemModel::rowsMoved, this, forgetAll)
                  << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, forgetRows)
                  << connect(model, &QAbstractItemModel::rowsInserted, this, forgetRows)
                  << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, forgetRows)
                  << connect(model, &QAbstractItemModel::rowsRemoved, this, forgetRows)
                  << connect(model, &QAbstractItemModel::dataChanged, this,
                             [forgetFrom](const QModelIndex& topLeft) { forgetFrom(topLeft.row()); });
    }
    QSortFilterProxyModel::setSourceModel(model);
}

bool ContainsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (text_.isEmpty())
        return true;
    // Keys exist for top-level rows only, so child rows are compared cell by cell.
    if (sourceParent.isValid()) {
        for (int col : columns_)
            if (sourceModel()->index(sourceRow, col, sourceParent).data().toString().contains(text_, Qt::CaseInsensitive))
                return true;
        return false;
    }
    readKeys(sourceRow);
    return keys_.at(sourceRow).contains(foldedText_);
}

// Keys are added in row order without gaps, so the size of keys_ is the next row to read: with 3
// keys and row 5 asked for, rows 3, 4 and 5 are read. A row that has its key costs nothing.
void ContainsFilter::readKeys(int row) const
{
    // Letter case ignored as QString compares it: each cell folded as a
    // whole, the text likewise; cells apart so that no match spans two.
    QString key;
    while (keys_.size() <= row) {
        const int at = static_cast<int>(keys_.size());
        key.clear();
        for (int col : columns_) {
            key += sourceModel()->index(at, col).data().toString().toCaseFolded();
            key += QChar(0x1F);
        }
        keys_.append(key);
    }
}

// Builds keys ahead of a search in portions, and returns true while rows without a key remain.
// With 1000 rows, 300 keys and a portion of 200 it reads up to row 499 and returns true. Without a
// source the last row works out as -1, and nothing is read.
bool ContainsFilter::prepare(int rows)
{
    const int total = sourceModel() ? sourceModel()->rowCount() : 0;
    readKeys(std::min(total, static_cast<int>(keys_.size()) + std::max(1, rows)) - 1);
    return keys_.size() < total;
}

namespace {

// A trimmed text, or an empty one that switches the search off.
using Search = std::function<void(const QString& text)>;

void applySearch(QLineEdit* box, QTableView* view, const Search& search, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        // Removes blanks left in the box. clear() does not send textEdited, the signal bindSearch
        // listens to, so no second search starts.
        box->clear();
        search(QString());
    } else {
        search(text.trimmed());
    }
    // The first match becomes current, so Enter right after typing has a row to choose.
    if (view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
}

// Lets the user work the list from the search box without moving the focus: Enter chooses, Up and
// Down move the list's current row. It is a child of the box and goes with it.
class SearchKeys : public QObject {
public:
    // filter: the list's own filter, whose rest a choice reads first; none
    // for a search made in the database.
    SearchKeys(QLineEdit* box, QTableView* view, Search search, std::function<void()> onEnter,
               ContainsFilter* filter = nullptr)
        : QObject(box)
        , box_(box)
        , view_(view)
        , search_(std::move(search))
        , onEnter_(std::move(onEnter))
        , filter_(filter)
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Chosen before the rest of the list arrived, with nothing
                // let through so far: the rest read first.
                QAbstractItemModel* m = view_->model();
                if (filter_ && !filter_->text().isEmpty() && m && m->rowCount() == 0) {
                    filter_->readRest();
                    // The rows just read passed through the filter, so the count is asked again.
                    // It may still be 0, and then no row is current when onEnter_ runs.
                    if (m->rowCount() > 0)
                        view_->setCurrentIndex(m->index(0, 0));
                }
                if (onEnter_)
                    onEnter_();
                else
                    applySearch(box_, view_, search_, box_->text());
                // Kept from the box and the dialog, where Enter could also press a default button.
                return true;
            }
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                QAbstractItemModel* m = view_->model();
                if (m && m->rowCount() > 0) {
                    // Without a current row this is -1, so Down gives row 0, and Up gives -2,
                    // which the clamp raises to row 0. At either end the current row stays where
                    // it is.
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
    Search search_;
    std::function<void()> onEnter_;
    ContainsFilter* filter_;
};

// Searches run on textEdited, that is on the user's typing; a text set by the program starts none.
// The view needs its model by the first search, since applySearch asks it for its rows.
void bindSearch(QLineEdit* box, QTableView* view, const Search& search, std::function<void()> onEnter,
                ContainsFilter* filter)
{
    box->installEventFilter(new SearchKeys(box, view, search, std::move(onEnter), filter));
    QObject::connect(box, &QLineEdit::textEdited, box,
                     [box, view, search](const QString& text) { applySearch(box, view, search, text); });
}

} // namespace

void bindSearchBox(QLineEdit* box, QTableView* view, ContainsFilter* filter, std::function<void()> onEnter)
{
    bindSearch(box, view, [filter](const QString& text) { filter->setText(text); }, std::move(onEnter), filter);
}

void bindSearchBox(QLineEdit* box, QTableView* view, std::function<void(const QString& text)> search,
                   std::function<void()> onEnter)
{
    bindSearch(box, view, search, std::move(onEnter), nullptr);
}

QTableView* readOnlyList(QAbstractItemModel* model, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setModel(model);
    setupListView(v);
    // Keeps the cells closed even over a model whose flags allow editing.
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return v;
}

// Measures the titles but no rows, so it suits a list of which only some pages are read. A field
// in byField takes that width whatever its kind, any other the width for its kind. Both give way
// to a wider title: a Money column whose title needs 95 pixels gets 95 and not 80.
void setCompactWidths(QTableView* view, const RowsModel& model)
{
    using K = ColumnSpec::Kind;
    static const QHash<QString, int> byField = {{QStringLiteral("SUBFZH"), 40}, {QStringLiteral("MAINFZH"), 40},
                                                {QStringLiteral("CFLR"), 160},  {QStringLiteral("SFXM"), 100},
                                                {QStringLiteral("GG"), 90},     {QStringLiteral("MZNAME"), 84},
                                                {QStringLiteral("MZSEX"), 36},  {QStringLiteral("MZCFH"), 104}};
    const QHeaderView* header = view->horizontalHeader();
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const QList<ColumnSpec>& columns = model.columns();
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnSpec& s = columns[c];
        const int width = byField.value(s.field, s.kind == K::Money ? 80 : s.kind == K::DateTime ? 136 : 64);
        view->setColumnWidth(c, std::max(width, header->fontMetrics().horizontalAdvance(s.title) + margin));
    }
}

// The last column stretches over the space left, so a width set for it does not hold.
void setupListView(QTableView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setTabKeyNavigation(false); // Tab leaves a row list for the next control
    view->verticalHeader()->setDefaultSectionSize(24);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
}

} // namespace zorvel
