#pragma once
// What stock-in receipts and returns to suppliers share, without widgets: a
// numbered document started, filled with one pending row per drug name,
// saved in one transaction (number, rows and stock together or not at all),
// printed, and found again on the query page. StockIn and SupplierReturn
// hold one each.

#include "db/RowBuffer.h"
#include "reports/PrintSequence.h"
#include "stock/DocumentNumbers.h"
#include "stock/Ledger.h"
#include "stock/Lots.h"
#include "ui/TableModels.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace zorvel {

struct LoginContext;

struct StockDocumentKind {
    documents::Kind numbers;
    stock::Kind movement;
    QString table;          // MZ_YPRK / MZ_YPTH
    QString numberColumn;   // RKDH / THDH
    QString dateColumn;     // RKDate / THDate
    QString operatorColumn; // RKOperator / THOperator
    QStringList columns;    // the columns a row is written with
    QString templateName;   // "药品入库单" / "药品退货单"
};

class StockDocument {
public:
    StockDocument(const LoginContext& ctx, StockDocumentKind kind, QList<ColumnSpec> pendingColumns,
                  QList<ColumnSpec> queryColumns);

    const StockDocumentKind& kind() const { return kind_; }
    bool isOpen() const { return open_; }
    // The number shown: the next number when started, the number given at
    // saving afterwards.
    QString number() const { return number_; }
    QString time() const { return time_; }
    int count() const { return pending_.rowCount(); }
    // Rows added since the start and not saved.
    bool unsaved() const { return open_ && count() > 0; }

    RowBufferModel& pending() { return pendingModel_; }
    QVariant value(int row, const QString& column) const { return pending_.value(row, column); }
    RowsModel& queried() { return queried_; }

    // "开始": the next number, an empty pending list, the time now. Throws
    // DbError with nothing changed.
    void start();
    // "取消": the pending rows are dropped; the number is not used.
    void cancel();
    // Whether a pending row holds the drug name (trimmed, letter case
    // ignored) of that lot (its number and expiry date).
    bool holds(const QString& name, const stock::Lot& lot) const;
    // Appends a row (column -> value); the number, time and operator are
    // filled in here.
    void append(QVariantMap row);
    // Removes a pending row; false when there is none.
    bool remove(int row);

    // One stock change per saved row, inside the saving transaction. Returns
    // a refusal text to undo the whole save.
    struct Refusal {
        QString message;
        bool plain = false; // a plain message box rather than a notice
    };
    using StockStep =
        std::function<std::optional<Refusal>(Connection& c, const QVariantMap& row, const stock::Movement& why)>;
    // "保存" as one transaction: the number is given, the rows are written
    // under it and every row's stock step runs (in the order of drug name and
    // strength (规格), the order charges lock batches in). Returns a refusal
    // with nothing written (a step's, or the running number's when it is no
    // whole number), or nothing when saved; then number() is the
    // number given and the document is closed. Throws DbError with nothing
    // written.
    std::optional<Refusal> save(const StockStep& step);

    // The rows of a saved document, for its print.
    reports::PrintJob printJob(const QString& number);
    // The print of a saved document: "没有需要打印的入库单！" when it has no
    // rows, else the template previewed. True when a preview was shown.
    bool print(LoginContext& ctx, QWidget* parent, const QString& number);

    // The query page: rows whose time lies between start and end, both
    // included, the highest number first. Throws DbError.
    void query(const QString& start, const QString& end);
    // The number of a listed row; empty when there is none.
    QString queriedNumber(int row) const;

    // Message texts.
    static QString notPrintableMessage(); // "没有需要打印的入库单！" between line breaks
    static QString nothingToSaveMessage();
    static QString duplicateMessage();
    static QString nothingToDeleteMessage();
    static QString addFailedMessage(const QString& error);
    // The prompts end with two line breaks.
    static QString prompt(const QString& text);

private:
    QVariantMap rowValues(int row) const;
    // A new document holds none of the rows of the last one.
    void clearPending();

    const LoginContext& ctx_;
    StockDocumentKind kind_;
    RowBuffer pending_;
    RowBufferModel pendingModel_;
    RowsModel queried_;
    bool open_ = false;
    QString number_;
    QString time_;
};

// The column tables of both documents' lists, put together from the runs
// they share, so that a column every batch and document row shows (a lot, an
// expiry date) is added once, in batch(), for both.
namespace stockcolumns {

// The purchase price a list shows: per purchase unit (购入单价), per split
// unit (拆分后购入单价), or both.
enum class Purchase { Unit, Split, Both };

// The drug as the dictionary describes it: 药品名称, 药品别名, 规格, 剂量单位,
// 入库单位, 零售单位.
QList<ColumnSpec> drug();
// A batch in stock or a document's row: the drug, then the batch's own
// columns: 批号 and 有效期.
QList<ColumnSpec> batch();
// The purchase price, then 零售单价, 拆分率, 拆分后单价.
QList<ColumnSpec> prices(Purchase purchase);
// The stock to pick from: the batch, its prices, 拆分后数量 and 药品分类.
QList<ColumnSpec> stock(Purchase purchase);
// A document's rows: its number, the batch, its prices, then the columns of
// the document's own.
QList<ColumnSpec> documentRows(const ColumnSpec& number, Purchase purchase, const QList<ColumnSpec>& own);

} // namespace stockcolumns

// A number typed into an amount field: digits with at most one decimal
// point; nothing for anything else (letters, signs, a second point, blank).
std::optional<double> readAmount(const QString& text);
// The amount as "0.00".
QString twoDecimals(double amount);
// A quantity or ratio as shown: no trailing zeros.
QString plainNumber(double value);

} // namespace zorvel
