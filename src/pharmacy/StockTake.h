#pragma once
// 药品盘点 without widgets: a count of the pharmacy's lots (MZ_YPPD, its lines
// MZ_YPPDMX), from its start to its posting. TForm_YPPD binds it.
//
// "开始" gives the count its number (MZ_HMB "药品盘点") and fixes its moment
// T0 and its scope: every batch in scope is listed with its quantity at T0
// (its book quantity) and the ledger's last row of the batch then. Counts
// are typed into the lines, or read back from the exported sheet filled in
// by hand; "保存" keeps them as a draft that any workstation can open and
// finish. "过账" puts every counted batch right by counted - book at T0,
// relative to what it holds now, so that what was charged, refunded or
// received while the shelves were counted stays; batches not counted are
// left alone. A count is posted once. No batch is in two open counts at a
// time (two counts of one batch would both put it right).

#include "db/RowBuffer.h"
#include "reports/PrintSequence.h"
#include "ui/TableModels.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zorvel {

struct LoginContext;

// What a count covers.
struct CountScope {
    enum class Kind { All, DrugClass, Name };
    Kind kind = Kind::All;
    QString value;          // the class ("西药" …) or the name searched (name or pinyin initials, contained)
    bool zeroStock = false; // batches holding nothing are listed too

    // FW as stored: "全部", "药品分类", "药品名称".
    static QString kindText(Kind kind);
    // As a person reads it: "全部药品", "药品分类：西药", "药品名称含“阿莫”".
    QString text() const;
};

class StockTake {
public:
    explicit StockTake(const LoginContext& ctx);

    // The states a count is stored in (ZT).
    static QString openState();    // "未过账"
    static QString postedState();  // "已过账"
    static QString voidState();    // "已作废"

    // The count in hand.
    bool isLoaded() const { return !number_.isEmpty(); }
    QString number() const { return number_; }
    QString state() const { return state_; }
    bool editable() const { return isLoaded() && state_ == openState(); }
    CountScope scope() const { return scope_; }
    QString startTime() const { return started_; } // T0
    QString starter() const { return starter_; }
    QString postedTime() const { return posted_; }
    QString poster() const { return poster_; }

    // The lines: 批次编号, 药品名称, 规格, 批号, 有效期, 零售单位, 账面数量,
    // 实盘数量 (typed: what was typed is kept as typed until it is saved),
    // 盈亏数量 (counted - book, once the count reads as a quantity).
    RowBufferModel& lines() { return linesModel_; }
    int lineCount() const { return buffer_.rowCount(); }
    static constexpr int kCountColumn = 7;
    // Lines whose count reads as a quantity.
    int countedCount() const;
    // A count typed or read in and not saved.
    bool unsaved() const;

    // How a step ended; the message is shown in every case but Done with an
    // empty one. A bad cell names its line (row of lines(), -1 for none).
    struct Result {
        enum class Outcome { Done, Refused, Conflict } outcome = Outcome::Done;
        QString message;
        int row = -1;
        bool ok() const { return outcome == Outcome::Done; }
    };

    // "开始": a new count of the scope, loaded. Refused with nothing written
    // (and no number used) when the name searched or the class is empty,
    // when a batch in scope is in an open count, or when the scope holds no
    // batch. Throws DbError with nothing written.
    Result start(const CountScope& scope);
    // Loads a stored count, in whatever state. Throws DbError.
    void open(const QString& number);
    // Nothing loaded.
    void close();

    // A count as typed into a line (the grid writes the same cell).
    void setCount(int row, const QString& text);
    // The count of a line: nothing when not counted (empty); the message
    // naming the line when it reads as no quantity (letters, a sign, more
    // than two decimals).
    struct Count {
        std::optional<double> quantity;
        QString error;
    };
    Count countOf(int row) const;
    // What is wrong with a typed count ("不是数字" …); empty when the text
    // is a quantity or empty.
    static QString countError(const QString& text);

    // "保存": every count changed since loaded or saved, in one transaction,
    // each only if nobody else saved that line meanwhile. Refused with
    // nothing written when a count is bad (its line named), when the count
    // was posted or voided meanwhile, or when another workstation saved a
    // line meanwhile. Throws DbError with nothing written.
    Result save();
    // "过账", in one transaction: the counts as "保存" writes them, then per
    // counted batch an adjustment of counted - book at T0 with its ledger
    // row "盘点", the document marked posted with the operator and time.
    // Refused with nothing written for what "保存" refuses, when another
    // workstation posted or voided it first (told who and when), and when an
    // adjustment would leave a batch below zero or the batch is gone (the
    // batches named). Done's message counts the gains and losses and names
    // the batches not counted. Throws DbError with nothing written.
    Result post();
    // "作废": an open count is given up, no stock changed. Refused when
    // another workstation posted or voided it first. Throws DbError.
    Result discard();

    // The count sheet as exported and read back: its sheet name and columns.
    QString sheetName() const;
    static QStringList sheetTitles();
    // The lines as the sheet holds them (批次编号 … 实盘数量), for the export
    // and the printed sheet.
    RowsModel& sheet();
    // Reads the counts from a sheet exported from this count and filled in
    // by hand: every cell of every row is checked (the batch number is one
    // of this count's, its drug, strength, lot, expiry and unit are this
    // batch's, the count is empty or a quantity); the first bad cell refuses
    // the whole sheet, naming its row and column. A sheet of other columns
    // or of another count is refused saying what was expected. Done: the
    // counts are in the lines, not saved.
    Result importSheet(const QString& path);

    // The variance (损益) of the count in hand: per line the book and counted
    // quantities, the difference (posted: the adjustment made) and its value
    // at cost and at retail, each rounded to the cent; gains and losses in
    // columns apart. Uncounted lines show "未盘点". Totals as the sums of
    // the rounded values.
    RowsModel& variance();
    struct Totals {
        qint64 gainCost = 0, lossCost = 0, gainRetail = 0, lossRetail = 0; // cents; losses as positive
        int gains = 0, losses = 0, equal = 0, uncounted = 0;
    };
    Totals totals() const { return totals_; }
    // Fills variance() and totals() from the lines as they are now.
    void computeVariance();

    // Printouts: the count sheet ("药品盘点表") and the variance ("药品盘点损益表").
    reports::PrintJob sheetJob();
    reports::PrintJob varianceJob();

    // Counts not posted, newest first: PDDH, FW, FWZ, KSDate, KSOperator.
    // Throws DbError.
    RowsModel& openCounts();
    void loadOpenCounts();
    // The query page: counts started between the two times (both
    // included), the newest first. Throws DbError.
    RowsModel& queried() { return queried_; }
    void query(const QString& from, const QString& to);
    QString queriedNumber(int row) const;

    // Message texts.
    static QString alreadyPostedMessage(const QString& number, const QString& by, const QString& at);
    static QString voidedMessage(const QString& number, const QString& by, const QString& at);
    static QString nothingInScopeMessage(const QString& scope);

private:
    void load(const QString& number);
    // Refusal of the first bad count.
    std::optional<Result> badCount() const;
    // The changed counts written, each only if still as read; a refusal
    // naming the line another workstation saved meanwhile. Inside the
    // caller's transaction.
    std::optional<Result> writeCounts(Connection& c);
    // The refusal for a count another step finds posted or voided.
    Result stateRefusal(Connection& c);
    void keepCountsWritten();

    const LoginContext& ctx_;
    RowBuffer buffer_;
    RowBufferModel linesModel_;
    RowsModel sheet_;
    RowsModel variance_;
    RowsModel openCounts_;
    RowsModel queried_;
    Totals totals_;
    QString number_, state_, started_, starter_, posted_, poster_;
    CountScope scope_;
};

} // namespace zorvel
