/*
 * Carries one numbered stock document from an empty list to saved rows, then prints it or finds it
 * again. start() shows a provisional number, append() stamps rows into pending_, and save() issues
 * the real number and writes rows, stock changes and an audit entry in one transaction. Adding or
 * clearing rows is followed by a refresh of pendingModel_, which shows the buffer. Printing and
 * querying read the saved table, not the pending rows.
 */
#include "StockDocument.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"
#include "ui/Messages.h"
#include "ui/Money.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>

namespace zorvel {

// The trimmed text must match as a whole before it is converted: "12", "12." and ".5" pass, while
// "", ".", "-3" and "1e5" give nothing, so a caller can tell a missing amount from a typed 0.
std::optional<double> readAmount(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

QString twoDecimals(double amount)
{
    return money::fixed(amount, 2);
}

// Fifteen significant digits drop binary rounding noise, so 0.1 + 0.2 shows as 0.3. From 1e15 up
// the 'g' format switches to an exponent.
QString plainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

namespace stockcolumns {

using K = ColumnSpec::Kind;

QList<ColumnSpec> drug()
{
    return {{"YPMC", "药品名称"}, {"YPBM", "药品别名"}, {"GG", "规格"},
            {"JLDW", "剂量单位"}, {"GRDW", "入库单位"}, {"LSDW", "零售单位"}};
}

QList<ColumnSpec> batch()
{
    return drug() + QList<ColumnSpec>{{"PH", "批号"}, {"YXQ", "有效期", K::DateTime}};
}

QList<ColumnSpec> prices(Purchase purchase)
{
    QList<ColumnSpec> out;
    // Both passes this test and the next, so it lists the two purchase prices side by side.
    if (purchase != Purchase::Split)
        out << ColumnSpec{"GRDJ", "购入单价", K::Money};
    if (purchase != Purchase::Unit)
        out << ColumnSpec{"GRDJCFH", "拆分后购入单价", K::Price};
    return out << ColumnSpec{"LSDJ", "零售单价", K::Money} << ColumnSpec{"CFL", "拆分率", K::Number}
               << ColumnSpec{"CFHDJ", "拆分后单价", K::Price};
}

QList<ColumnSpec> stock(Purchase purchase)
{
    return batch() + prices(purchase) + QList<ColumnSpec>{{"CFHSL", "拆分后数量", K::Number}, {"YPFL", "药品分类"}};
}

// Positions follow from the runs: number 0, drug 1 to 6, PH 7, YXQ 8, prices from 9. The
// document's own columns start at 13, or at 14 with Purchase::Both. A column added to an earlier
// run shifts the later ones, and with them any footer position given as an index.
QList<ColumnSpec> documentRows(const ColumnSpec& number, Purchase purchase, const QList<ColumnSpec>& own)
{
    return QList<ColumnSpec>{number} + batch() + prices(purchase) + own;
}

} // namespace stockcolumns

// The initialisers rely on the declaration order kind_, pending_, pendingModel_, and read kind_
// because the parameter has been moved from. ctx is held by reference and must outlive the
// document.
StockDocument::StockDocument(const LoginContext& ctx, StockDocumentKind kind, QList<ColumnSpec> pendingColumns,
                             QList<ColumnSpec> queryColumns)
    : ctx_(ctx)
    , kind_(std::move(kind))
    , pending_(kind_.table, kind_.columns, QStringLiteral("BH"))
    , pendingModel_(pending_, std::move(pendingColumns))
    , queried_(std::move(queryColumns))
{
}

QString StockDocument::prompt(const QString& text)
{
    return text + QStringLiteral("\n\n");
}

QString StockDocument::notPrintableMessage()
{
    return QStringLiteral("\n没有需要打印的入库单！\n");
}

QString StockDocument::nothingToSaveMessage()
{
    return prompt(QStringLiteral("没有要保存的入库记录"));
}

QString StockDocument::duplicateMessage()
{
    return QStringLiteral("已经添加了此药品，不能再次添加此药品！");
}

QString StockDocument::nothingToDeleteMessage()
{
    return QStringLiteral("无记录可删除！");
}

QString StockDocument::addFailedMessage(const QString& error)
{
    return QStringLiteral("增加药品失败！\n") + error;
}

void StockDocument::clearPending()
{
    pending_ = RowBuffer(kind_.table, kind_.columns, QStringLiteral("BH"));
    pendingModel_.refresh();
}

void StockDocument::start()
{
    // Looked up first because it can throw; the previous document is then still whole. The number
    // is provisional: save() issues its own.
    const QString next = documents::peek(*ctx_.connection, kind_.numbers);
    clearPending();
    number_ = next;
    time_ = nowStamp();
    open_ = true;
}

void StockDocument::cancel()
{
    clearPending();
    open_ = false;
}

// Name, lot number and expiry day must all match, so another lot of the same drug may be added.
// lot.number is compared as given, without trimming.
bool StockDocument::holds(const QString& name, const stock::Lot& lot) const
{
    const QString wanted = name.trimmed();
    for (int r = 0; r < pending_.rowCount(); ++r)
        if (pending_.value(r, QStringLiteral("YPMC")).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0
            && pending_.value(r, QStringLiteral("PH")).toString().trimmed().compare(lot.number, Qt::CaseInsensitive) == 0
            && stock::expiryDay(pending_.value(r, QStringLiteral("YXQ"))) == lot.expiry)
            return true;
    return false;
}

// Overwrites these three columns if the caller set them. The time is that of start(), whereas the
// stock movements carry the time of saving.
void StockDocument::append(QVariantMap row)
{
    row[kind_.numberColumn] = number_;
    row[kind_.dateColumn] = time_;
    row[kind_.operatorColumn] = ctx_.userName;
    pending_.appendRow(row);
    pendingModel_.refresh();
}

bool StockDocument::remove(int row)
{
    if (pending_.rowCount() == 0)
        return false;
    // An out-of-range row is pulled to the nearest end: with 3 rows, 7 removes row 2 and -1
    // removes row 0. The empty check must come first, since clamp needs its upper bound not below
    // its lower.
    pendingModel_.removeRow(std::clamp(row, 0, pending_.rowCount() - 1));
    return true;
}

QVariantMap StockDocument::rowValues(int row) const
{
    QVariantMap out;
    for (const QString& column : pending_.columns())
        out[column] = pending_.value(row, column);
    return out;
}

std::optional<StockDocument::Refusal> StockDocument::save(const StockStep& step)
{
    Connection& c = *ctx_.connection;
    const QString shown = number_;
    auto numberRows = [&](const QString& number) {
        for (int r = 0; r < pending_.rowCount(); ++r)
            pending_.setValue(r, kind_.numberColumn, number);
    };
    // Rows in the order charges lock batches, so that a save and a charge
    // never wait for each other's batches the other way round.
    std::vector<int> order(static_cast<size_t>(pending_.rowCount()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes only, so the pending list keeps its order on screen; rows equal in name and
    // strength stay in entry order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto key = [&](int r) {
            return std::pair{pending_.value(r, QStringLiteral("YPMC")).toString().trimmed().toLower(),
                             pending_.value(r, QStringLiteral("GG")).toString().trimmed().toLower()};
        };
        return key(a) < key(b);
    });
    QString number;
    try {
        // Declared inside the try block, so leaving it by a return or an exception before commit()
        // undoes the writes.
        Transaction t(c);
        stock::ensureLedger(c);
        try {
            number = QString::number(documents::issue(c, kind_.numbers));
        } catch (const documents::NotANumber& e) {
            return Refusal{e.message()}; // rolled back: nothing written
        }
        // Must precede write() and the steps, since both take the issued number from the rows.
        numberRows(number);
        pending_.write(c);
        const QString now = nowStamp();
        double quantity = 0;
        for (int r : order) {
            const stock::Movement why{kind_.movement, {}, {}, number, ctx_.userName, now};
            if (auto refused = step(c, rowValues(r), why)) {
                // The rollback covers the database only; the rows in memory need the shown number
                // put back by hand, here and in the catch below.
                numberRows(shown);
                return refused; // rolled back: nothing written
            }
            quantity += pending_.value(r, QStringLiteral("CFHSL")).toDouble();
        }
        audit::log(c, ctx_,
                   {.action = documents::kindText(kind_.numbers), .document = number, .table = kind_.table,
                    .quantity = quantity, .after = QStringLiteral("%1行").arg(pending_.rowCount()), .time = now});
        t.commit();
    } catch (...) {
        numberRows(shown);
        throw;
    }
    // Done only after the commit, so a failed save leaves the rows pending and the document open
    // for another try.
    pending_.accepted();
    pendingModel_.refresh();
    number_ = number;
    open_ = false;
    return std::nullopt;
}

reports::PrintJob StockDocument::printJob(const QString& number)
{
    reports::PrintJob job;
    job.templateName = kind_.templateName;
    QSqlQuery q = ctx_.connection->exec(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY BH").arg(kind_.table, kind_.numberColumn), {number});
    job.data = reports::ReportData::fromQuery(q);
    return job;
}

bool StockDocument::print(LoginContext& ctx, QWidget* parent, const QString& number)
{
    const reports::PrintJob job = printJob(number);
    if (job.data.isEmpty()) {
        Messages::instance().notice(parent, notPrintableMessage());
        return false;
    }
    return reports::printReport(ctx, parent, job) == reports::PrintOutcome::Done;
}

void StockDocument::query(const QString& start, const QString& end)
{
    // Table, column and condition are put into the text, while the times stay bound values.
    // Sorting by length first puts 1000 above 999, which plain text order would reverse.
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, kind_.dateColumn, start, end);
    // Numbers are stored as text: the longer one is the higher one.
    queried_.load(*ctx_.connection,
                  QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY LENGTH(%3) DESC, %3 DESC, BH")
                      .arg(kind_.table, range.sql, kind_.numberColumn),
                  range.binds);
}

QString StockDocument::queriedNumber(int row) const
{
    return queried_.value(row, kind_.numberColumn).toString().trimmed();
}

} // namespace zorvel
