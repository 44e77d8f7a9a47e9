/*
 * Runs a physical stock count from snapshot to booking. start() copies the batches of a scope with
 * their book quantities into a numbered document, counts are typed or imported into buffer_,
 * save() stores them, and post() books the differences to stock. The list, the sheet, the variance
 * and the totals are derived from buffer_, which load() replaces after a start, a posting or a
 * discard. save(), post() and discard() first update the document's header on condition that it is
 * still open, so stations working on one count take turns and a late one is told what happened.
 */
#include "StockTake.h"

#include "StockDocument.h"
#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"
#include "stock/DocumentNumbers.h"
#include "stock/Ledger.h"
#include "stock/Stock.h"
#include "ui/WorkbookReader.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>

namespace zorvel {

using K = ColumnSpec::Kind;

// These texts are stored in FW and compared in start() and load(). A changed wording would no
// longer match documents already stored, and load() reads a text it does not know as Kind::All.
QString CountScope::kindText(Kind kind)
{
    switch (kind) {
    case Kind::All:
        return QStringLiteral("全部");
    case Kind::DrugClass:
        return QStringLiteral("药品分类");
    case Kind::Name:
        return QStringLiteral("药品名称");
    }
    return {};
}

// A class scope on 西药 with zero stock included reads "药品分类：西药（含零库存批次）".
QString CountScope::text() const
{
    QString out;
    switch (kind) {
    case Kind::All:
        out = QStringLiteral("全部药品");
        break;
    case Kind::DrugClass:
        out = QStringLiteral("药品分类：%1").arg(value);
        break;
    case Kind::Name:
        out = QStringLiteral("药品名称含“%1”").arg(value);
        break;
    }
    return zeroStock ? out + QStringLiteral("（含零库存批次）") : out;
}

namespace {

// ZMSL is the book quantity frozen at the start, KCLSXH the batch's last ledger row at that
// moment, SPSL the quantity counted (null while uncounted) and TZSL the adjustment, which post()
// writes.
const QStringList kLineColumns = {
    QStringLiteral("PDDH"),    QStringLiteral("YFRID"), QStringLiteral("DM"),    QStringLiteral("YPMC"),
    QStringLiteral("GG"),      QStringLiteral("GRDW"),  QStringLiteral("LSDW"),  QStringLiteral("CFL"),
    QStringLiteral("YPFL"),    QStringLiteral("PH"),    QStringLiteral("YXQ"),   QStringLiteral("GRDJCFH"),
    QStringLiteral("CFHDJ"),   QStringLiteral("ZMSL"),  QStringLiteral("KCLSXH"), QStringLiteral("SPSL"),
    QStringLiteral("TZSL"),
};

// The order matters: the constructor attaches computed columns by position, YXQ at 4 and CY at 8.
// SPSL is a text column so that a mistyped count stays visible and can be reported. CY has no
// column in the buffer.
QList<ColumnSpec> lineColumns()
{
    return {{"YFRID", "批次编号", K::Number}, {"YPMC", "药品名称"},          {"GG", "规格"},
            {"PH", "批号"},                   {"YXQ", "有效期"},             {"LSDW", "零售单位"},
            {"ZMSL", "账面数量", K::Number},  {"SPSL", "实盘数量", K::Text, true}, {"CY", "盈亏数量", K::Number}};
}

// A quantity as a line shows it and the sheet is read back by.
QString quantityText(double q)
{
    return plainNumber(q);
}

// The day of an expiry date ("yyyy-MM-dd"); empty when none.
QString dayOf(const QVariant& v)
{
    // A stamp such as "2026-03-31 00:00:00" gives "2026-03-31".
    return readStamp(v).left(10);
}

QString trimmed(const QVariant& v)
{
    return v.toString().trimmed();
}

// A quantity with at most two decimals, as the double it was read as.
bool twoDecimalsAtMost(double q)
{
    // Most hundredths have no exact double: 1.15 * 100 comes out just below 115, so comparing for
    // equality would refuse a valid 1.15.
    const double hundredths = q * 100;
    return std::abs(hundredths - std::round(hundredths)) <= 1e-6 * std::max(1.0, std::abs(hundredths));
}

// The conditions a batch (alias y) of the scope meets.
SqlCond scopeCondition(SqlDialect d, const CountScope& scope)
{
    // Callers place this text after WHERE or AND in statements that name MZ_YF as y. The scope's
    // value travels as a bind and not in the text.
    SqlCond out;
    switch (scope.kind) {
    case CountScope::Kind::All:
        // A condition that holds for every row, so that callers and the zero-stock part below have
        // something to join on to.
        out.sql = QStringLiteral("1 = 1");
        break;
    case CountScope::Kind::DrugClass:
        out = {QStringLiteral("TRIM(y.YPFL) = ?"), {scope.value.trimmed()}};
        break;
    case CountScope::Kind::Name: {
        const SqlCond name = dialect::containsText(d, QStringLiteral("y.YPMC"), scope.value.trimmed());
        const SqlCond pinyin = dialect::containsText(d, QStringLiteral("y.PYM"), scope.value.trimmed());
        // The binds follow the placeholders' order, name first and then pinyin. The brackets keep
        // the OR together when further conditions are joined with AND.
        out = {QStringLiteral("(%1 OR %2)").arg(name.sql, pinyin.sql), name.binds + pinyin.binds};
        break;
    }
    }
    // A null quantity counts as zero and is left out. A negative one is not zero, so its batch is
    // still listed.
    if (!scope.zeroStock)
        out.sql += QStringLiteral(" AND COALESCE(y.CFHSL, 0) <> 0");
    return out;
}

// The value of a quantity at a price, to the cent.
qint64 valueCents(double quantity, double price)
{
    // Rounded line by line, so the totals add up the same cents that the lines show. A difference
    // of -3 at 1.25 gives -375.
    return money::cents(quantity * price);
}

// A line as a person finds it on the shelf: "阿莫西林胶囊 0.25g*24（批号 A123）".
QString lineName(const QString& name, const QString& gg, const QString& lot)
{
    QString out = name;
    if (!gg.isEmpty())
        out += QLatin1Char(' ') + gg;
    if (!lot.isEmpty())
        out += QStringLiteral("（批号 %1）").arg(lot);
    return out;
}

} // namespace

// The titles of sheet_ must stay the same as sheetTitles(), in the same order, because
// importSheet() compares the first row of a returned sheet with them.
StockTake::StockTake(const LoginContext& ctx)
    : ctx_(ctx)
    , buffer_(QStringLiteral("MZ_YPPDMX"), kLineColumns, QStringLiteral("BH"))
    , linesModel_(buffer_, lineColumns())
    , sheet_({{"YFRID", "批次编号", K::Number},
              {"YPMC", "药品名称"},
              {"GG", "规格"},
              {"PH", "批号"},
              {"YXQ", "有效期"},
              {"LSDW", "单位"},
              {"SPSL", "实盘数量", K::Number}})
    , variance_({{"YPMC", "药品名称"},
                 {"GG", "规格"},
                 {"PH", "批号"},
                 {"YXQ", "有效期"},
                 {"LSDW", "单位"},
                 {"ZMSL", "账面数量", K::Number},
                 {"SPSLText", "实盘数量"},
                 {"CY", "盈亏数量", K::Number},
                 {"GRDJCFH", "成本单价", K::Price},
                 {"CBJE", "成本金额", K::Money},
                 {"CFHDJ", "零售单价", K::Price},
                 {"LSJE", "零售金额", K::Money}})
    , openCounts_({{"PDDH", "盘点单号"}, {"FW", "范围"}, {"FWZ", "范围内容"}, {"KSDate", "开始时间", K::DateTime},
                   {"KSOperator", "开始人"}})
    , queried_({{"PDDH", "盘点单号"},
                {"ZT", "状态"},
                {"FW", "范围"},
                {"FWZ", "范围内容"},
                {"KSDate", "开始时间", K::DateTime},
                {"KSOperator", "开始人"},
                {"GZDate", "过账/作废时间", K::DateTime},
                {"GZOperator", "过账/作废人"}})
{
    // Both functions hold `this`, so the object has to stay at the address where it was built.
    linesModel_.setComputedColumn(4, [this](int row) { return QVariant(dayOf(buffer_.value(row, QStringLiteral("YXQ")))); });
    linesModel_.setComputedColumn(8, [this](int row) -> QVariant {
        // A posted count shows the adjustment that was booked. Before that the difference is
        // worked out live: book 120 and counted 117.5 give -2.5, and a line that is blank or has a
        // bad text shows nothing.
        if (state_ == postedState())
            return buffer_.value(row, QStringLiteral("TZSL"));
        const Count n = countOf(row);
        if (!n.quantity)
            return {};
        return *n.quantity - buffer_.value(row, QStringLiteral("ZMSL")).toDouble();
    });
}

// The three state texts are stored in ZT and matched there by the guarded updates, so changing one
// would cut off the documents already stored with it.
QString StockTake::openState()
{
    return QStringLiteral("未过账");
}

QString StockTake::postedState()
{
    return QStringLiteral("已过账");
}

QString StockTake::voidState()
{
    return QStringLiteral("已作废");
}

QString StockTake::alreadyPostedMessage(const QString& number, const QString& by, const QString& at)
{
    // The sentence names the time before the person, hence `at` before `by`, the reverse of the
    // parameters.
    return QStringLiteral("盘点单 %1 已于 %2 由 %3 过账，不能再次过账或修改。").arg(number, at, by);
}

QString StockTake::voidedMessage(const QString& number, const QString& by, const QString& at)
{
    return QStringLiteral("盘点单 %1 已于 %2 由 %3 作废，不能再过账或修改。").arg(number, at, by);
}

QString StockTake::nothingInScopeMessage(const QString& scope)
{
    return QStringLiteral("盘点范围“%1”内没有库存批次，没有开始盘点。").arg(scope);
}

// Returns the end of a sentence that the caller begins with the text typed, or an empty string
// when the text is acceptable. Blank is acceptable and means not counted.
QString StockTake::countError(const QString& text)
{
    // Accepts "12", "12.", "12.5" and ".5"; a sign, an exponent as in "1e3" or a thousands
    // separator does not match.
    static const QRegularExpression quantity(QStringLiteral("^\\d+(\\.\\d*)?$|^\\.\\d+$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A minus is reported as below zero just when a valid number follows it; "-abc" falls through
    // to not being a number.
    if (t.startsWith(QLatin1Char('-')) && quantity.match(t.mid(1)).hasMatch())
        return QStringLiteral("不能小于零");
    if (!quantity.match(t).hasMatch())
        return QStringLiteral("不是数字");
    // The digits after the point are counted as well as the value tested, so "1.500" is refused
    // although it equals 1.5.
    if (!twoDecimalsAtMost(t.toDouble()) || t.section(QLatin1Char('.'), 1).size() > 2)
        return QStringLiteral("最多两位小数");
    return {};
}

// Three outcomes: a quantity, an error with no quantity, or neither, which means not counted. A
// typed 0 is a quantity, a shelf found empty, and must not be confused with a blank.
StockTake::Count StockTake::countOf(int row) const
{
    const QVariant v = buffer_.value(row, QStringLiteral("SPSL"));
    if (v.isNull() || !v.isValid())
        return {};
    // Numbers come from the database or from keepCountsWritten(); what is typed or imported is
    // still text and is parsed below.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return {v.toDouble(), {}};
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return {};
    const QString error = countError(text);
    if (!error.isEmpty()) {
        const QString line = lineName(trimmed(buffer_.value(row, QStringLiteral("YPMC"))),
                                      trimmed(buffer_.value(row, QStringLiteral("GG"))),
                                      trimmed(buffer_.value(row, QStringLiteral("PH"))));
        // The last three values go in with a single arg() call, so a "%1" inside the typed text is
        // not taken for a placeholder.
        return {std::nullopt, QStringLiteral("第 %1 行（%2）的实盘数量“%3”%4。").arg(row + 1).arg(line, text, error)};
    }
    return {text.toDouble(), {}};
}

// A line with a bad text is left out like a blank one; a count of 0 is included.
int StockTake::countedCount() const
{
    int n = 0;
    for (int r = 0; r < buffer_.rowCount(); ++r)
        n += countOf(r).quantity ? 1 : 0;
    return n;
}

bool StockTake::unsaved() const
{
    if (!editable())
        return false;
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        // A text that cannot be read as a count is a change in itself. Otherwise numbers are
        // compared, so "12.0" typed over a stored 12 is no change, and a value typed back to the
        // original is none either.
        const Count now = countOf(r);
        if (!now.error.isEmpty())
            return true;
        const QVariant before = buffer_.original(r, QStringLiteral("SPSL"));
        const std::optional<double> was = before.isNull() ? std::nullopt : std::optional<double>(before.toDouble());
        if (now.quantity != was)
            return true;
    }
    return false;
}

void StockTake::setCount(int row, const QString& text)
{
    // Set through the model as an edit, not written straight into the buffer, so that the list on
    // screen learns of it.
    linesModel_.setData(linesModel_.index(row, kCountColumn), text, Qt::EditRole);
}

void StockTake::close()
{
    // linesModel_ was built on this buffer_, so the new contents are assigned into the same object
    // and the model is then refreshed. load() does the same.
    buffer_ = RowBuffer(QStringLiteral("MZ_YPPDMX"), kLineColumns, QStringLiteral("BH"));
    linesModel_.refresh();
    number_.clear();
    state_.clear();
    started_.clear();
    starter_.clear();
    posted_.clear();
    poster_.clear();
    scope_ = {};
    sheet_.clear();
    variance_.clear();
    totals_ = {};
}

void StockTake::load(const QString& number)
{
    Connection& c = *ctx_.connection;
    QSqlQuery q = c.exec(QStringLiteral("SELECT PDDH, FW, FWZ, LKC, ZT, KSDate, KSOperator, GZDate, GZOperator "
                                        "FROM MZ_YPPD WHERE PDDH = ?"),
                         {number});
    // Thrown before any member is touched, so the count shown before stays as it was.
    if (!q.next())
        throw DbError(QStringLiteral("盘点单 %1 不存在").arg(number));
    CountScope scope;
    const QString fw = trimmed(q.value(1));
    scope.kind = fw == CountScope::kindText(CountScope::Kind::DrugClass) ? CountScope::Kind::DrugClass
        : fw == CountScope::kindText(CountScope::Kind::Name)             ? CountScope::Kind::Name
                                                                         : CountScope::Kind::All;
    scope.value = trimmed(q.value(2));
    scope.zeroStock = q.value(3).toInt() != 0;
    // The lines are read into a local buffer first. If reading fails, the document already open
    // keeps its lines and its header together.
    RowBuffer lines(QStringLiteral("MZ_YPPDMX"), kLineColumns, QStringLiteral("BH"));
    lines.load(c, QStringLiteral("PDDH = ?"), {number}, QStringLiteral("BH"));
    buffer_ = std::move(lines);
    linesModel_.refresh();
    number_ = trimmed(q.value(0));
    state_ = trimmed(q.value(4));
    started_ = readStamp(q.value(5));
    starter_ = trimmed(q.value(6));
    posted_ = readStamp(q.value(7));
    poster_ = trimmed(q.value(8));
    scope_ = scope;
    computeVariance();
}

void StockTake::open(const QString& number)
{
    load(number.trimmed());
}

StockTake::Result StockTake::start(const CountScope& wanted)
{
    CountScope scope = wanted;
    scope.value = scope.value.trimmed();
    // A value left over from another kind is dropped, so that two counts of the whole stock
    // compare as the same scope below.
    if (scope.kind == CountScope::Kind::All)
        scope.value.clear();
    else if (scope.value.isEmpty())
        return {Result::Outcome::Refused, scope.kind == CountScope::Kind::DrugClass
                                              ? QStringLiteral("请选择要盘点的药品分类。")
                                              : QStringLiteral("请输入要盘点的药品名称（或拼音码）。")};
    Connection& c = *ctx_.connection;
    const SqlDialect d = c.dialect();
    QString number;
    {
        // A return before commit() rolls back everything done in this block, including the number
        // taken and the header inserted.
        Transaction t(c);
        stock::ensureLedger(c);
        // Taking the number locks its row, so that counts are started one
        // at a time: the checks below see every count started before.
        try {
            number = QString::number(documents::issue(c, documents::Kind::StockTake));
        } catch (const documents::NotANumber& e) {
            return {Result::Outcome::Refused, e.message()};
        }
        // The same scope means the same kind, value and zero-stock choice. Two scopes that differ
        // in just one of these pass here, but the next query still refuses them when they share a
        // batch.
        QSqlQuery same = c.exec(QStringLiteral("SELECT PDDH, KSDate, KSOperator FROM MZ_YPPD WHERE ZT = ? AND FW = ? "
                                               "AND COALESCE(FWZ, '') = ? AND LKC = ?"),
                                {openState(), CountScope::kindText(scope.kind), scope.value, scope.zeroStock ? 1 : 0});
        if (same.next())
            return {Result::Outcome::Refused,
                    QStringLiteral("盘点范围“%1”已有未过账的盘点单 %2（%3 由 %4 开始）。\n请打开它继续盘点，"
                                   "或过账、作废后再开始新的盘点。")
                        .arg(scope.text(), trimmed(same.value(0)), readStamp(same.value(1)), trimmed(same.value(2)))};
        // Ends the read so that no open cursor stays on the connection during the writes that
        // follow.
        same.finish();
        const SqlCond inScope = scopeCondition(d, scope);
        // Two open counts of one batch would correct the same gap twice: book 100, found 95 in
        // both, and each posting takes off 5, leaving 90. This query finds any batch of the wanted
        // scope that already sits in an open count.
        QSqlQuery shared = c.exec(QStringLiteral("SELECT m.PDDH, y.YPMC, y.GG, y.PH FROM MZ_YPPDMX m "
                                                 "JOIN MZ_YPPD p ON p.PDDH = m.PDDH JOIN MZ_YF y ON y.RID = m.YFRID "
                                                 "WHERE p.ZT = ? AND %1 ORDER BY m.PDDH LIMIT 1")
                                      .arg(inScope.sql),
                                  QVariantList{openState()} + inScope.binds);
        if (shared.next()) {
            const QString other = trimmed(shared.value(0));
            return {Result::Outcome::Refused,
                    QStringLiteral("%1 已在未过账的盘点单 %2 中：同一批次同时只能在一张未过账的盘点单中。\n"
                                   "请先过账或作废盘点单 %2，或换一个盘点范围。")
                        .arg(lineName(trimmed(shared.value(1)), trimmed(shared.value(2)), trimmed(shared.value(3))),
                             other)};
        }
        shared.finish();
        const QString t0 = nowStamp();
        c.exec(QStringLiteral("INSERT INTO MZ_YPPD (PDDH, FW, FWZ, LKC, ZT, KSDate, KSOperator) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {number, CountScope::kindText(scope.kind), scope.value, scope.zeroStock ? 1 : 0, openState(), t0,
                ctx_.userName});
        // One statement reads every batch and the ledger's last row of it at
        // one moment: a batch's quantity and its ledger rows change together,
        // so the rows after that one are exactly what moved it since.
        const int listed = c.execAffected(
            QStringLiteral("INSERT INTO MZ_YPPDMX (PDDH, YFRID, DM, YPMC, GG, GRDW, LSDW, CFL, YPFL, PH, YXQ, GRDJCFH, "
                           "CFHDJ, ZMSL, KCLSXH) SELECT ?, y.RID, y.DM, y.YPMC, y.GG, y.GRDW, y.LSDW, y.CFL, y.YPFL, y.PH, "
                           "y.YXQ, y.GRDJCFH, y.CFHDJ, COALESCE(y.CFHSL, 0), "
                           "(SELECT MAX(k.XH) FROM MZ_KCLS k WHERE k.YFRID = y.RID) FROM MZ_YF y WHERE %1 "
                           "ORDER BY y.YPMC, y.GG, y.YXQ, y.RID")
                .arg(inScope.sql),
            QVariantList{number} + inScope.binds);
        // The header is already inserted at this point, so a scope without batches is noticed by
        // the number of lines copied and undone by the rollback.
        if (listed == 0)
            return {Result::Outcome::Refused, nothingInScopeMessage(scope.text())}; // rolled back: no number used
        audit::log(c, ctx_,
                   {.action = audit::action::kStockTake, .document = number, .table = QStringLiteral("MZ_YPPD"),
                    .after = QStringLiteral("开始：%1，%2 个批次").arg(scope.text()).arg(listed), .time = t0});
        t.commit();
    }
    // Read back from the database after the commit, so the window holds just what was stored, with
    // the keys of the new lines.
    load(number);
    return {};
}

// Finds the first line whose text is no valid count and returns its row with the message. save()
// and post() call it before they open a transaction.
std::optional<StockTake::Result> StockTake::badCount() const
{
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const Count n = countOf(r);
        if (!n.error.isEmpty())
            return Result{Result::Outcome::Refused, n.error + QStringLiteral("\n实盘数量是不小于零、最多两位小数的数字，"
                                                                              "未盘点的批次留空。"),
                          r};
    }
    return std::nullopt;
}

// Called after a guarded update has matched no row, to find out why: the document is gone, voided
// or posted. The two states are told apart by the void text, and whatever is not void is reported
// as posted.
StockTake::Result StockTake::stateRefusal(Connection& c)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT ZT, GZOperator, GZDate FROM MZ_YPPD WHERE PDDH = ?"), {number_});
    if (!q.next())
        return {Result::Outcome::Conflict, QStringLiteral("盘点单 %1 已不存在。").arg(number_)};
    const QString state = trimmed(q.value(0));
    const QString by = trimmed(q.value(1));
    const QString at = readStamp(q.value(2));
    return {Result::Outcome::Conflict,
            state == voidState() ? voidedMessage(number_, by, at) : alreadyPostedMessage(number_, by, at)};
}

// Writes the lines whose count differs from the one loaded, each on condition that the stored
// value is still the one loaded. An empty result means all were written; a conflict makes the
// caller return without committing, which also undoes the lines written before it.
std::optional<StockTake::Result> StockTake::writeCounts(Connection& c)
{
    // A plain "=" is not true between nulls, so a line that was uncounted before could not be
    // matched. Both forms treat two nulls as equal, and the cast gives the parameter a type even
    // when it is null.
    const QString same = c.isServer() ? QStringLiteral("SPSL IS NOT DISTINCT FROM CAST(? AS double precision)")
                                      : QStringLiteral("SPSL IS ?");
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const Count now = countOf(r);
        const QVariant before = buffer_.original(r, QStringLiteral("SPSL"));
        const std::optional<double> was = before.isNull() ? std::nullopt : std::optional<double>(before.toDouble());
        if (now.quantity == was)
            continue;
        // A cleared count is bound as a null of type double.
        const QVariant value = now.quantity ? QVariant(*now.quantity) : QVariant(QMetaType(QMetaType::Double));
        const QVariant old = was ? QVariant(*was) : QVariant(QMetaType(QMetaType::Double));
        // Two stations open a line while it is blank and the first saves 10. The second then saves
        // 12 with the old value null, matches no row because 10 is stored, and gets the conflict
        // below instead of overwriting the 10.
        if (c.execAffected(QStringLiteral("UPDATE MZ_YPPDMX SET SPSL = ? WHERE BH = ? AND PDDH = ? AND ") + same,
                           {value, buffer_.key(r), number_, old})
            == 1)
            continue;
        // Read again so that the message can show what the other station stored, which may also be
        // a cleared count.
        const QVariant stored = c.scalar(QStringLiteral("SELECT SPSL FROM MZ_YPPDMX WHERE BH = ?"), {buffer_.key(r)});
        const QString line = lineName(trimmed(buffer_.value(r, QStringLiteral("YPMC"))),
                                      trimmed(buffer_.value(r, QStringLiteral("GG"))),
                                      trimmed(buffer_.value(r, QStringLiteral("PH"))));
        return Result{Result::Outcome::Conflict,
                      QStringLiteral("第 %1 行（%2）的实盘数量已被其他工作站保存为“%3”，本次没有保存。\n"
                                     "请重新打开盘点单 %4 核对后再录入。")
                          .arg(r + 1)
                          .arg(line, stored.isNull() ? QStringLiteral("未盘点") : quantityText(stored.toDouble()), number_),
                      r};
    }
    return std::nullopt;
}

void StockTake::keepCountsWritten()
{
    // The counts as they were written: numbers, not the texts typed.
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const Count n = countOf(r);
        buffer_.setValue(r, QStringLiteral("SPSL"), n.quantity ? QVariant(*n.quantity) : QVariant());
    }
    // Makes the present values the originals, against which unsaved() and the next writeCounts()
    // compare. It belongs after the commit: done earlier, a rolled-back save would look as if it
    // had been stored.
    buffer_.accepted();
    linesModel_.refresh();
}

StockTake::Result StockTake::save()
{
    if (!editable())
        return {Result::Outcome::Refused, QStringLiteral("没有可以保存的盘点单。")};
    // This has to come before the writing: countOf() gives a bad text no quantity, so
    // writeCounts() would store it as not counted.
    if (auto bad = badCount())
        return *bad;
    Connection& c = *ctx_.connection;
    {
        Transaction t(c);
        // The document's row first: a posting or another save of this count
        // waits here until this one is done.
        if (c.execAffected(QStringLiteral("UPDATE MZ_YPPD SET BCDate = ?, BCOperator = ? WHERE PDDH = ? AND ZT = ?"),
                           {nowStamp(), ctx_.userName, number_, openState()})
            != 1)
            return stateRefusal(c);
        if (auto refused = writeCounts(c))
            return *refused; // rolled back: nothing written
        // Logged inside the transaction, so the log entry and the counts are kept or undone
        // together.
        audit::log(c, ctx_,
                   {.action = audit::action::kStockTake, .document = number_, .table = QStringLiteral("MZ_YPPDMX"),
                    .after = QStringLiteral("保存：已盘点 %1 个批次").arg(countedCount())});
        t.commit();
    }
    // Replaces the typed texts by numbers before the variance is computed from them.
    keepCountsWritten();
    computeVariance();
    return {Result::Outcome::Done,
            QStringLiteral("盘点单 %1 已保存：已盘点 %2 个批次，未盘点 %3 个批次。\n可以在任一工作站打开它继续盘点。")
                .arg(number_)
                .arg(countedCount())
                .arg(lineCount() - countedCount())};
}

StockTake::Result StockTake::post()
{
    if (!isLoaded())
        return {Result::Outcome::Refused, QStringLiteral("没有可以过账的盘点单。")};
    // Decided from the state last loaded, without asking the database. A posting made by another
    // station since then is caught by the guarded update further down.
    if (state_ == postedState())
        return {Result::Outcome::Conflict, alreadyPostedMessage(number_, poster_, posted_)};
    if (state_ == voidState())
        return {Result::Outcome::Conflict, voidedMessage(number_, poster_, posted_)};
    if (auto bad = badCount())
        return *bad;
    Connection& c = *ctx_.connection;
    // Declared outside the transaction's block because the closing message needs them after the
    // commit. They count lines, not quantities.
    int gains = 0, losses = 0, equal = 0;
    QStringList uncounted;
    {
        Transaction t(c);
        stock::ensureLedger(c);
        const QString now = nowStamp();
        // Marked posted first, only while still open: of two stations posting
        // at once the second waits here and then finds it posted.
        if (c.execAffected(QStringLiteral("UPDATE MZ_YPPD SET ZT = ?, GZDate = ?, GZOperator = ? WHERE PDDH = ? AND ZT = ?"),
                           {postedState(), now, ctx_.userName, number_, openState()})
            != 1)
            return stateRefusal(c);
        // Counts typed but not yet saved are written here, so posting does not need a save
        // beforehand.
        if (auto refused = writeCounts(c))
            return *refused;
        // In the order charges lock batches (name, strength).
        QSqlQuery q = c.exec(QStringLiteral("SELECT YFRID, ZMSL, SPSL, YPMC, GG, PH FROM MZ_YPPDMX WHERE PDDH = ? "
                                            "ORDER BY YPMC, GG, YFRID"),
                             {number_});
        struct Line {
            QVariant batch;
            double book = 0;
            std::optional<double> counted;
            QString name;
        };
        // The lines come from the table and not from buffer_, so counts that another station has
        // saved are posted as well. They are collected in full first, and the query is finished
        // before stock::adjust() works on the same connection.
        std::vector<Line> lines;
        while (q.next())
            lines.push_back({q.value(0), q.value(1).toDouble(),
                             q.value(2).isNull() ? std::nullopt : std::optional<double>(q.value(2).toDouble()),
                             lineName(trimmed(q.value(3)), trimmed(q.value(4)), trimmed(q.value(5)))});
        q.finish();
        const stock::Movement why{stock::Kind::StockTake, {}, {}, number_, ctx_.userName, now};
        double adjusted = 0;
        QStringList short_;
        for (const Line& l : lines) {
            // A blank line leaves its batch untouched and is named in the closing message; it is
            // not treated as a count of zero.
            if (!l.counted) {
                uncounted << l.name;
                continue;
            }
            // Measured against the book quantity at the start, not against today's stock, so that
            // movements since then are kept. Book 100 and counted 97 give -3; if 10 were issued in
            // the meantime, stock goes from 90 to 87 and not back to 97.
            const double adjustment = *l.counted - l.book;
            if (adjustment == 0) {
                ++equal;
                continue;
            }
            ++(adjustment > 0 ? gains : losses);
            adjusted += adjustment;
            // A refused adjustment does not end the loop, so the user learns of all such batches
            // at once and not one per attempt.
            if (stock::adjust(c, l.batch, adjustment, why))
                continue;
            // Tells the two causes apart: no quantity means that the batch is gone, otherwise less
            // is held than the loss takes away, such as 2 held with a loss of 5.
            const std::optional<double> held = stock::quantityOf(c, l.batch);
            short_ << (held ? QStringLiteral("%1：现有 %2，盘亏 %3").arg(l.name, quantityText(*held), quantityText(-adjustment))
                            : QStringLiteral("%1：批次已不在库存中").arg(l.name));
        }
        if (!short_.isEmpty()) {
            // The first eight batches are listed and the others only counted, which keeps the
            // message readable: eleven give eight lines and "另有 3 个批次".
            const qsizetype more = short_.size() - 8;
            // Returning here rolls back the posted mark, the counts written and the adjustments
            // that did succeed, so the document stays open and can be posted again.
            return {Result::Outcome::Refused,
                    QStringLiteral("以下批次按盘点结果调整后库存将小于零（开始盘点后又有发出），本次过账没有进行：\n%1%2\n"
                                   "请核对这些批次的实盘数量后再过账。")
                        .arg(short_.mid(0, 8).join(QLatin1Char('\n')),
                             more > 0 ? QStringLiteral("\n……另有 %1 个批次").arg(more) : QString())};
        }
        // The adjustments made and the prices they are valued at: the
        // batch's at posting.
        c.exec(QStringLiteral("UPDATE MZ_YPPDMX SET TZSL = SPSL - ZMSL, "
                              "GRDJCFH = COALESCE((SELECT y.GRDJCFH FROM MZ_YF y WHERE y.RID = MZ_YPPDMX.YFRID), GRDJCFH), "
                              "CFHDJ = COALESCE((SELECT y.CFHDJ FROM MZ_YF y WHERE y.RID = MZ_YPPDMX.YFRID), CFHDJ) "
                              "WHERE PDDH = ? AND SPSL IS NOT NULL"),
               {number_});
        audit::log(c, ctx_,
                   {.action = audit::action::kStockTake, .document = number_, .table = QStringLiteral("MZ_YF"),
                    .quantity = adjusted,
                    .after = QStringLiteral("过账：盘盈 %1 个批次，盘亏 %2 个批次，账实相符 %3 个批次，未盘点 %4 个批次")
                                 .arg(gains)
                                 .arg(losses)
                                 .arg(equal)
                                 .arg(uncounted.size()),
                    .time = now});
        t.commit();
    }
    // Fetches the new state together with the adjustments and prices stored above, so the variance
    // now comes from what was booked.
    load(number_);
    QString message = QStringLiteral("盘点单 %1 已过账：盘盈 %2 个批次，盘亏 %3 个批次，账实相符 %4 个批次。")
                          .arg(number_)
                          .arg(gains)
                          .arg(losses)
                          .arg(equal);
    // At most ten names are given after the full number of uncounted batches.
    if (!uncounted.isEmpty())
        message += QStringLiteral("\n未盘点 %1 个批次，库存未改动：%2%3")
                       .arg(uncounted.size())
                       .arg(uncounted.mid(0, 10).join(QStringLiteral("、")),
                            uncounted.size() > 10 ? QStringLiteral("……") : QString());
    return {Result::Outcome::Done, message};
}

StockTake::Result StockTake::discard()
{
    if (!editable())
        return {Result::Outcome::Refused, QStringLiteral("没有可以作废的盘点单。")};
    Connection& c = *ctx_.connection;
    {
        Transaction t(c);
        // The same guard as in post(): if another station has posted the count meanwhile, nothing
        // matches and the posting stands.
        if (c.execAffected(QStringLiteral("UPDATE MZ_YPPD SET ZT = ?, GZDate = ?, GZOperator = ? WHERE PDDH = ? AND ZT = ?"),
                           {voidState(), nowStamp(), ctx_.userName, number_, openState()})
            != 1)
            return stateRefusal(c);
        audit::log(c, ctx_,
                   {.action = audit::action::kStockTake, .document = number_, .table = QStringLiteral("MZ_YPPD"),
                    .after = QStringLiteral("作废")});
        t.commit();
    }
    const QString number = number_;
    // Replaces the buffer by the stored lines, so counts typed but not saved before discarding are
    // dropped.
    load(number);
    return {Result::Outcome::Done, QStringLiteral("盘点单 %1 已作废，库存没有改变。").arg(number)};
}

// Doubles as proof of origin: importSheet() accepts a workbook only if its first sheet has this
// name, so the sheet of another count is refused.
QString StockTake::sheetName() const
{
    return QStringLiteral("盘点单") + number_;
}

QStringList StockTake::sheetTitles()
{
    return {QStringLiteral("批次编号"), QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("批号"),
            QStringLiteral("有效期"),   QStringLiteral("单位"),     QStringLiteral("实盘数量")};
}

// Rebuilt from the buffer at each call, so it includes counts that are not saved yet. A text that
// is no valid count is exported as blank.
RowsModel& StockTake::sheet()
{
    QList<QVariantList> rows;
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const Count n = countOf(r);
        rows.append({buffer_.value(r, QStringLiteral("YFRID")), trimmed(buffer_.value(r, QStringLiteral("YPMC"))),
                     trimmed(buffer_.value(r, QStringLiteral("GG"))), trimmed(buffer_.value(r, QStringLiteral("PH"))),
                     dayOf(buffer_.value(r, QStringLiteral("YXQ"))), trimmed(buffer_.value(r, QStringLiteral("LSDW"))),
                     n.quantity ? QVariant(*n.quantity) : QVariant()});
    }
    sheet_.setRows({QStringLiteral("YFRID"), QStringLiteral("YPMC"), QStringLiteral("GG"), QStringLiteral("PH"),
                    QStringLiteral("YXQ"), QStringLiteral("LSDW"), QStringLiteral("SPSL")},
                   rows);
    return sheet_;
}

namespace {

// A cell's text as a person reads it: a whole number without decimals, a
// date cell as its day.
QString sheetText(const workbook::Cell& cell, bool isDate)
{
    if (cell.type != workbook::Cell::Type::Number)
        return cell.text.trimmed();
    // A date cell holds days counted from 1899-12-30, so 45000 is 2023-03-15. Rounding down drops
    // a time of day.
    if (isDate)
        return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(cell.number))).toString(QStringLiteral("yyyy-MM-dd"));
    return plainNumber(cell.number);
}

} // namespace

// All or nothing: the whole sheet is checked and its errors gathered first, and the counts are set
// only when there are none. They go into the buffer alone; saving or posting is left to the user.
StockTake::Result StockTake::importSheet(const QString& path)
{
    if (!editable())
        return {Result::Outcome::Refused, QStringLiteral("请先开始或打开一张未过账的盘点单。")};
    workbook::Sheet sheet;
    try {
        sheet = workbook::readFirstSheet(path);
    } catch (const workbook::ReadError& e) {
        return {Result::Outcome::Refused, QStringLiteral("无法读取 %1：\n%2").arg(path, e.reason())};
    }
    const QStringList titles = sheetTitles();
    if (sheet.name.trimmed() != sheetName())
        return {Result::Outcome::Refused,
                QStringLiteral("这不是盘点单 %1 导出的盘点表：工作表名应为“%2”，这个表的是“%3”。\n"
                               "请导入从本盘点单导出、填好实盘数量的表。")
                    .arg(number_, sheetName(), sheet.name)};
    QStringList found;
    bool sameTitles = true;
    const int width = sheet.rows.isEmpty() ? 0 : static_cast<int>(sheet.rows.first().size());
    // Runs to the wider of the two, so a missing title and an extra one beyond the expected
    // columns are both noticed.
    for (int col = 0; col < std::max<int>(width, static_cast<int>(titles.size())); ++col) {
        const QString text = sheetText(sheet.cell(0, col), false);
        if (col < titles.size() || !text.isEmpty())
            found << text;
        sameTitles = sameTitles && (col < titles.size() ? text == titles[col] : text.isEmpty());
    }
    if (!sameTitles)
        return {Result::Outcome::Refused,
                QStringLiteral("表的第 1 行应依次是这些列：%1；\n这个表的第 1 行是：%2。\n没有读入任何实盘数量。")
                    .arg(titles.join(QStringLiteral("、")), found.join(QStringLiteral("、")))};

    // Rows are matched to lines by batch number and not by position, so the sheet may come back
    // sorted differently. A line whose row was deleted keeps the count it had.
    QHash<qint64, int> lineOfBatch;
    for (int r = 0; r < buffer_.rowCount(); ++r)
        lineOfBatch.insert(buffer_.value(r, QStringLiteral("YFRID")).toLongLong(), r);
    struct Read {
        int line;
        QString count;
    };
    QList<Read> reads;
    QHash<int, int> sheetRowOfLine;
    QStringList bad;
    // Rows and columns are passed counted from zero; the message shows the row as the spreadsheet
    // numbers it. A column past the titles has no name and is called 表外.
    auto refuse = [&](int sheetRow, int col, const QString& what) {
        const QString row = QString::number(sheetRow + 1);
        bad << QStringLiteral("第 %1 行“%2”列（%3）：%4")
                   .arg(row, col < titles.size() ? titles[col] : QStringLiteral("表外"), workbook::columnLetters(col) + row,
                        what);
    };
    // Row 0 holds the titles checked above. Wholly empty rows are passed over without an error.
    for (int r = 1; r < sheet.rows.size(); ++r) {
        const QList<workbook::Cell>& cells = sheet.rows[r];
        bool empty = true;
        for (const workbook::Cell& cell : cells)
            empty = empty && cell.isEmpty();
        if (empty)
            continue;
        for (int col = static_cast<int>(titles.size()); col < cells.size(); ++col)
            if (!cells[col].isEmpty())
                refuse(r, col, QStringLiteral("“%1”在盘点表的列之外").arg(sheetText(cells[col], false)));
        const workbook::Cell key = sheet.cell(r, 0);
        const QString keyText = sheetText(key, false);
        bool whole = false;
        // A number with decimals such as "12.5" does not convert and is refused, as is a whole
        // number that is no batch of this count.
        const qint64 batch = keyText.toLongLong(&whole);
        if (!whole || !lineOfBatch.contains(batch)) {
            refuse(r, 0, QStringLiteral("“%1”不是盘点单 %2 的批次编号").arg(keyText, number_));
            continue;
        }
        const int line = lineOfBatch.value(batch);
        // Two rows for one batch would let the later count replace the earlier one silently, so
        // the second is refused and the message names the row of the first.
        if (sheetRowOfLine.contains(line)) {
            refuse(r, 0, QStringLiteral("批次 %1 在第 %2 行已经出现过").arg(batch).arg(sheetRowOfLine.value(line) + 1));
            continue;
        }
        sheetRowOfLine.insert(line, r);
        const QString expected[] = {trimmed(buffer_.value(line, QStringLiteral("YPMC"))),
                                    trimmed(buffer_.value(line, QStringLiteral("GG"))),
                                    trimmed(buffer_.value(line, QStringLiteral("PH"))),
                                    dayOf(buffer_.value(line, QStringLiteral("YXQ"))),
                                    trimmed(buffer_.value(line, QStringLiteral("LSDW")))};
        // The descriptive columns must still agree with the line. This catches a sheet in which
        // one column was sorted or shifted by itself, which would put counts against the wrong
        // batches. Column 4 is the expiry, which a spreadsheet may have turned into a date cell.
        for (int col = 1; col <= 5; ++col) {
            const QString text = sheetText(sheet.cell(r, col), col == 4);
            if (text != expected[col - 1])
                refuse(r, col, QStringLiteral("“%1”与盘点单中批次 %2 的“%3”不符").arg(text).arg(batch).arg(expected[col - 1]));
        }
        const workbook::Cell count = sheet.cell(r, 6);
        QString countText;
        // A number cell is tested by its value and a text cell by countError(), since a count may
        // be typed as text. Another kind of cell with content is refused as no number.
        if (count.type == workbook::Cell::Type::Number) {
            countText = plainNumber(count.number);
            if (count.number < 0)
                refuse(r, 6, QStringLiteral("“%1”不能小于零").arg(countText));
            else if (!twoDecimalsAtMost(count.number))
                refuse(r, 6, QStringLiteral("“%1”最多两位小数").arg(count.text));
        } else if (count.type == workbook::Cell::Type::Text) {
            countText = count.text.trimmed();
            const QString error = countError(countText);
            if (!error.isEmpty())
                refuse(r, 6, QStringLiteral("“%1”%2").arg(countText, error));
        } else if (!count.isEmpty()) {
            refuse(r, 6, QStringLiteral("“%1”不是数字").arg(count.text));
        }
        // Added even when the row had errors; that does no harm, because with any error the list
        // is dropped below.
        reads.append({line, countText});
    }
    if (!bad.isEmpty())
        return {Result::Outcome::Refused,
                QStringLiteral("盘点表有错误，没有读入任何实盘数量：\n%1%2\n实盘数量是不小于零、最多两位小数的数字，"
                               "未盘点的批次留空；其他列请保持导出时的样子。")
                    .arg(bad.mid(0, 8).join(QLatin1Char('\n')),
                         bad.size() > 8 ? QStringLiteral("\n……共 %1 处错误").arg(bad.size()) : QString())};
    int filled = 0;
    for (const Read& read : reads) {
        // A blank cell also goes in and clears the count its line held before, so for the rows
        // read the sheet replaces what was typed.
        setCount(read.line, read.count);
        filled += read.count.isEmpty() ? 0 : 1;
    }
    computeVariance();
    return {Result::Outcome::Done,
            QStringLiteral("已从表中读入 %1 个批次，其中 %2 个填了实盘数量、%3 个留空（未盘点）。\n请核对后保存或过账。")
                .arg(reads.size())
                .arg(filled)
                .arg(reads.size() - filled)};
}

// Rebuilds the variance rows and the totals from the buffer. Every line falls into exactly one of
// four groups: gain, loss, equal or uncounted.
void StockTake::computeVariance()
{
    totals_ = {};
    QList<QVariantList> rows;
    const bool posted = state_ == postedState();
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const double book = buffer_.value(r, QStringLiteral("ZMSL")).toDouble();
        const double cost = buffer_.value(r, QStringLiteral("GRDJCFH")).toDouble();
        const double retail = buffer_.value(r, QStringLiteral("CFHDJ")).toDouble();
        std::optional<double> counted, difference;
        // A posted count takes the stored adjustment, so its figures are those that were booked.
        // An open one uses the counts as they stand, saved or not.
        if (posted) {
            const QVariant spsl = buffer_.value(r, QStringLiteral("SPSL"));
            if (!spsl.isNull()) {
                counted = spsl.toDouble();
                difference = buffer_.value(r, QStringLiteral("TZSL")).toDouble();
            }
        } else if ((counted = countOf(r).quantity)) {
            difference = *counted - book;
        }
        QVariant costValue, retailValue;
        qint64 costCents = 0, retailCents = 0;
        if (difference) {
            costCents = valueCents(*difference, cost);
            retailCents = valueCents(*difference, retail);
            costValue = money::fromCents(costCents);
            retailValue = money::fromCents(retailCents);
            if (*difference > 0) {
                ++totals_.gains;
                totals_.gainCost += costCents;
                totals_.gainRetail += retailCents;
            } else if (*difference < 0) {
                ++totals_.losses;
                // The cents of a loss are negative, so subtracting them keeps the loss totals
                // positive: -3 at a cost of 1.25 is -375 cents and adds 375 to lossCost.
                totals_.lossCost -= costCents;
                totals_.lossRetail -= retailCents;
            } else {
                ++totals_.equal;
            }
        } else {
            // A text that is no valid count also lands here, as countOf() gives it no quantity.
            ++totals_.uncounted;
        }
        // Splits the amount into a gain column and a loss column, both shown as positive and zero
        // where they do not apply. A difference of -3 at 1.25 gives 0 as the gain's cost and 3.75
        // as the loss's.
        auto part = [&](bool gain, qint64 cents) {
            return difference && (gain ? *difference > 0 : *difference < 0) ? QVariant(money::fromCents(gain ? cents : -cents))
                                                                            : QVariant(0.0);
        };
        auto quantity = [&](bool gain) {
            return difference && (gain ? *difference > 0 : *difference < 0) ? QVariant(std::abs(*difference)) : QVariant(0.0);
        };
        // The values must stay in step with the field names passed to setRows() below. The last
        // eight, from YFRID on, have no column in variance_; they are there for the printed
        // report, which takes all the fields.
        rows.append({trimmed(buffer_.value(r, QStringLiteral("YPMC"))), trimmed(buffer_.value(r, QStringLiteral("GG"))),
                     trimmed(buffer_.value(r, QStringLiteral("PH"))), dayOf(buffer_.value(r, QStringLiteral("YXQ"))),
                     trimmed(buffer_.value(r, QStringLiteral("LSDW"))), book,
                     counted ? QVariant(quantityText(*counted)) : QVariant(QStringLiteral("未盘点")),
                     difference ? QVariant(*difference) : QVariant(), cost, costValue, retail, retailValue,
                     buffer_.value(r, QStringLiteral("YFRID")), counted ? QVariant(*counted) : QVariant(),
                     quantity(true), quantity(false), part(true, costCents), part(false, costCents),
                     part(true, retailCents), part(false, retailCents)});
    }
    variance_.setRows({QStringLiteral("YPMC"), QStringLiteral("GG"), QStringLiteral("PH"), QStringLiteral("YXQ"),
                       QStringLiteral("LSDW"), QStringLiteral("ZMSL"), QStringLiteral("SPSLText"), QStringLiteral("CY"),
                       QStringLiteral("GRDJCFH"), QStringLiteral("CBJE"), QStringLiteral("CFHDJ"), QStringLiteral("LSJE"),
                       QStringLiteral("YFRID"), QStringLiteral("SPSL"), QStringLiteral("PYSL"), QStringLiteral("PKSL"),
                       QStringLiteral("PYCB"), QStringLiteral("PKCB"), QStringLiteral("PYLS"), QStringLiteral("PKLS")},
                      rows);
}

RowsModel& StockTake::variance()
{
    return variance_;
}

namespace {

reports::VariableAnswers answers(QHash<QString, QString> values)
{
    return [values = std::move(values)](const QString& name) -> std::optional<QString> {
        // The name asked for is raised to upper case, so the keys passed in must be upper case
        // too, as KSDATE is for the column KSDate. An unknown name gets no answer rather than an
        // empty text.
        const auto it = values.constFind(name.toUpper());
        if (it == values.cend())
            return std::nullopt;
        return *it;
    };
}

reports::ReportData dataOf(const RowsModel& rows)
{
    // Takes every field of the model and not just those with a column, so a template can use the
    // additional ones.
    reports::ReportData data(rows.fields());
    for (const QVariantList& row : rows.allRows())
        data.addRow(QVector<QVariant>(row.begin(), row.end()));
    return data;
}

} // namespace

reports::PrintJob StockTake::sheetJob()
{
    reports::PrintJob job;
    job.templateName = QStringLiteral("药品盘点表");
    // Called for its effect: it refills sheet_ from the buffer before the data is copied.
    sheet();
    job.data = dataOf(sheet_);
    job.variables = answers({{QStringLiteral("PDDH"), number_},
                             {QStringLiteral("PDFW"), scope_.text()},
                             {QStringLiteral("KSDATE"), started_},
                             {QStringLiteral("KSOPERATOR"), starter_}});
    return job;
}

reports::PrintJob StockTake::varianceJob()
{
    // Computed again because counts may have been typed since the last time; setCount() does not
    // refresh the variance.
    computeVariance();
    reports::PrintJob job;
    job.templateName = QStringLiteral("药品盘点损益表");
    job.data = dataOf(variance_);
    // Gains and losses are both held as positive cents, so the net figures are gain minus loss:
    // 12.00 gained and 3.75 lost print as 8.25.
    const Totals& t = totals_;
    job.variables = answers({{QStringLiteral("PDDH"), number_},
                             {QStringLiteral("PDFW"), scope_.text()},
                             {QStringLiteral("ZT"), state_},
                             {QStringLiteral("KSDATE"), started_},
                             {QStringLiteral("KSOPERATOR"), starter_},
                             {QStringLiteral("GZDATE"), posted_},
                             {QStringLiteral("GZOPERATOR"), poster_},
                             {QStringLiteral("HJPYS"), QString::number(t.gains)},
                             {QStringLiteral("HJPKS"), QString::number(t.losses)},
                             {QStringLiteral("HJXFS"), QString::number(t.equal)},
                             {QStringLiteral("HJWPS"), QString::number(t.uncounted)},
                             {QStringLiteral("HJPYCB"), money::centsText(t.gainCost)},
                             {QStringLiteral("HJPKCB"), money::centsText(t.lossCost)},
                             {QStringLiteral("HJJCB"), money::centsText(t.gainCost - t.lossCost)},
                             {QStringLiteral("HJPYLS"), money::centsText(t.gainRetail)},
                             {QStringLiteral("HJPKLS"), money::centsText(t.lossRetail)},
                             {QStringLiteral("HJJLS"), money::centsText(t.gainRetail - t.lossRetail)}});
    return job;
}

RowsModel& StockTake::openCounts()
{
    return openCounts_;
}

// Must be called to fill the list that openCounts() returns, and again after a count is started,
// posted or discarded, since those steps do not refresh it.
void StockTake::loadOpenCounts()
{
    openCounts_.load(*ctx_.connection,
                     QStringLiteral("SELECT PDDH, FW, FWZ, KSDate, KSOperator FROM MZ_YPPD WHERE ZT = ? "
                                    "ORDER BY KSDate DESC, RID DESC"),
                     {openState()});
}

void StockTake::query(const QString& from, const QString& to)
{
    // The range applies to the time a count was started, so one posted within the range but
    // started before it is not found. All states are listed.
    const SqlCond range = dialect::dateTimeRange(ctx_.dialect, QStringLiteral("KSDate"), from, to);
    queried_.load(*ctx_.connection,
                  QStringLiteral("SELECT PDDH, ZT, FW, FWZ, KSDate, KSOperator, GZDate, GZOperator FROM MZ_YPPD WHERE %1 "
                                 "ORDER BY KSDate DESC, RID DESC")
                      .arg(range.sql),
                  range.binds);
}

QString StockTake::queriedNumber(int row) const
{
    return queried_.value(row, QStringLiteral("PDDH")).toString().trimmed();
}

} // namespace zorvel
