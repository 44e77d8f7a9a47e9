/*
 * Changes a drug's retail and split prices on its dictionary row and its stock batches, and reads
 * the history of such changes back for a list and a printout. choose() takes a snapshot of the
 * dictionary row, proposeSplit() may suggest a split price, and save() checks the snapshot against
 * the locked row before writing. The dictionary update, ledger, history and log entry share one
 * transaction, so they stand or fall together. The state in memory takes the new prices only after
 * the commit.
 */
#include "PriceChange.h"

#include "StockDocument.h"
#include "audit/OperationLog.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Money.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"
#include "stock/DocumentNumbers.h"
#include "stock/Ledger.h"
#include "stock/Prices.h"
#include "stock/Stock.h"

#include <QSqlQuery>

namespace zorvel {

using K = ColumnSpec::Kind;

namespace {

QList<ColumnSpec> dictionaryColumns()
{
    return {{"YPMC", "药品名称"}, {"GG", "规格"},          {"GRDW", "入库单位"},         {"LSDW", "零售单位"},
            {"CFL", "拆分率", K::Number}, {"LSDJ", "零售单价", K::Money}, {"CFHDJ", "拆分后单价", K::Price},
            {"YPFL", "药品分类"}};
}

// The batches of a drug: its name, strength, units and split ratio.
stock::Match drugMatch(const QString& name, const QString& spec, const QString& purchaseUnit, const QString& retailUnit,
                       double ratio)
{
    // readBatches() and save() both build their condition here, so the batches shown and the
    // batches repriced are picked by the same rule.
    stock::Match m;
    m.texts = {{QStringLiteral("YPMC"), name}, {QStringLiteral("GG"), spec}, {QStringLiteral("LSDW"), retailUnit}};
    m.numbers = {{QStringLiteral("CFL"), ratio}};
    m.purchaseUnit = purchaseUnit;
    return m;
}

QString trimmed(const QVariant& v)
{
    return v.toString().trimmed();
}

} // namespace

PriceChange::PriceChange(const LoginContext& ctx)
    : ctx_(ctx)
    , dictionary_(dictionaryColumns())
    , batches_({{"RID", "批次编号", K::Number},
                {"PH", "批号"},
                {"YXQ", "有效期"},
                {"CFHSL", "拆分后数量", K::Number},
                {"LSDJ", "零售单价", K::Money},
                {"CFHDJ", "拆分后单价", K::Price},
                {"GRDJCFH", "拆分后购入价", K::Price}})
    , history_({{"TJDH", "调价单号"},
                {"TJDate", "调价时间", K::DateTime},
                {"YPMC", "药品名称"},
                {"GG", "规格"},
                {"YLSDJ", "原零售价", K::Money},
                {"XLSDJ", "新零售价", K::Money},
                {"YCFHDJ", "原拆分后单价", K::Price},
                {"XCFHDJ", "新拆分后单价", K::Price},
                {"KCSL", "库存数量", K::Number},
                {"CE", "差额", K::Money},
                {"TJOperator", "操作员"}})
{
}

QString PriceChange::caption(Field f)
{
    switch (f) {
    case Field::Price:
        return QStringLiteral("新零售价");
    case Field::SplitPrice:
        return QStringLiteral("新拆分后单价");
    case Field::Reason:
        return QStringLiteral("调价原因");
    }
    return {};
}

QString PriceChange::savedMessage(const QString& number, int batches)
{
    return QStringLiteral("调价单 %1 已保存：药典和 %2 个库存批次已按新价格执行。").arg(number).arg(batches);
}

void PriceChange::open()
{
    dictionary_.load(*ctx_.connection, QStringLiteral("MZ_YD"), QStringLiteral("BH"));
}

void PriceChange::nameTyped(const QString& text)
{
    // A new filter changes which drug a row number means, so the choice, its batches and its
    // proposal go together. save() then refuses until choose() succeeds again.
    dictionary_.setFilter(text);
    chosen_.reset();
    batches_.clear();
    inStock_ = 0;
    proposed_.reset();
    proposedText_.clear();
}

QString PriceChange::name() const
{
    // Without a choice the text getters give an empty string and the number getters 0.
    return chosen_ ? chosen_->name : QString();
}

QString PriceChange::spec() const
{
    return chosen_ ? chosen_->spec : QString();
}

QString PriceChange::retailUnit() const
{
    return chosen_ ? chosen_->retailUnit : QString();
}

double PriceChange::splitRatio() const
{
    return chosen_ ? chosen_->ratio : 0;
}

double PriceChange::price() const
{
    return chosen_ ? chosen_->price : 0;
}

double PriceChange::splitPrice() const
{
    return chosen_ ? chosen_->splitPrice : 0;
}

double PriceChange::inStock() const
{
    return inStock_;
}

bool PriceChange::choose(int row)
{
    const QVariant bh = dictionary_.value(row, QStringLiteral("BH"));
    if (!bh.isValid() || bh.isNull())
        return false;
    // The row as it is now, not as the list read it.
    QSqlQuery q = ctx_.connection->exec(QStringLiteral("SELECT BH, DM, YPMC, GG, GRDW, RKDW, LSDW, CFL, COALESCE(LSDJ, 0), "
                                                       "COALESCE(CFHDJ, 0), YPFL FROM MZ_YD WHERE BH = ?"),
                                        {bh});
    if (!q.next())
        return false;
    // The snapshot save() later compares with the database. COALESCE in the query makes a missing
    // price 0 here, and save() reads the prices the same way, so a null price does not look like a
    // change by someone else.
    Chosen c;
    c.bh = q.value(0);
    c.dm = trimmed(q.value(1));
    c.name = trimmed(q.value(2));
    c.spec = trimmed(q.value(3));
    // RKDW stands in as the purchase unit when GRDW is blank. The result is also part of the batch
    // match, not just a text to show.
    c.purchaseUnit = trimmed(q.value(4)).isEmpty() ? trimmed(q.value(5)) : trimmed(q.value(4));
    c.retailUnit = trimmed(q.value(6));
    c.ratio = q.value(7).toDouble();
    c.price = q.value(8).toDouble();
    c.splitPrice = q.value(9).toDouble();
    c.kind = trimmed(q.value(10));
    q.finish();
    chosen_ = c;
    // A proposal was worked out with the previous drug's ratio and must not outlive it.
    proposed_.reset();
    proposedText_.clear();
    readBatches();
    return true;
}

void PriceChange::readBatches()
{
    // Needs a choice: chosen_ is read without a test, and both callers set it first. The stock
    // total and the list come from the same keys, so the figure shown is the sum of the batches
    // listed.
    Connection& c = *ctx_.connection;
    const std::vector<stock::PricedBatch> found =
        stock::pricedBatchesOf(c, drugMatch(chosen_->name, chosen_->spec, chosen_->purchaseUnit, chosen_->retailUnit, chosen_->ratio));
    inStock_ = 0;
    QStringList marks;
    QVariantList keys;
    for (const stock::PricedBatch& b : found) {
        inStock_ += b.quantity;
        marks << QStringLiteral("?");
        keys << b.key;
    }
    // With no batch the IN list would have no placeholders, which is not standard SQL. The stock
    // total stays 0.
    if (keys.isEmpty()) {
        batches_.clear();
        return;
    }
    batches_.load(c,
                  QStringLiteral("SELECT RID, PH, YXQ, CFHSL, LSDJ, CFHDJ, GRDJCFH FROM MZ_YF WHERE RID IN (%1) ORDER BY RID")
                      .arg(marks.join(QStringLiteral(", "))),
                  keys);
    // An expiry date shows as its day.
    for (int r = 0; r < batches_.rowCount(); ++r)
        batches_.setValue(r, QStringLiteral("YXQ"), readStamp(batches_.value(r, QStringLiteral("YXQ"))).left(10));
}

QString PriceChange::proposeSplit(const QString& priceText)
{
    // The old proposal goes first, so a text that is no price leaves none behind for save() to
    // pick up.
    proposed_.reset();
    proposedText_.clear();
    if (!chosen_)
        return {};
    const std::optional<double> p = prices::proposal(priceText.trimmed(), chosen_->ratio);
    if (!p || !readAmount(priceText))
        return {};
    // The number and its shown text are kept as a pair. For a price of 10 at ratio 3 the text can
    // hold only some of the digits of 3.333..., while proposed_ keeps the precision for save().
    proposed_ = p;
    proposedText_ = money::priceText(*p);
    return proposedText_;
}

QString PriceChange::priceError(Field f, const QString& text)
{
    // Unreadable text, zero and negative numbers get the same message, which quotes what was
    // typed.
    const std::optional<double> value = readAmount(text);
    if (!value || *value <= 0)
        return QStringLiteral("%1“%2”不是大于零的数字。").arg(caption(f), text.trimmed());
    return {};
}

namespace {

PriceChange::Result outcome(PriceChange::Result::Outcome o, const QString& message,
                            std::optional<PriceChange::Field> focus = std::nullopt, const QString& number = {})
{
    PriceChange::Result r;
    r.outcome = o;
    r.message = message;
    r.focus = focus;
    r.number = number;
    return r;
}

} // namespace

PriceChange::Result PriceChange::save(const QString& priceText, const QString& splitText, const QString& reason)
{
    using O = Result::Outcome;
    // These checks run before the transaction opens, and the first that fails decides the message
    // and the field to focus.
    if (!chosen_)
        return outcome(O::Refused, QStringLiteral("请先选择要调价的药品。"));
    // Passing this loop is what allows the readAmount() results below to be dereferenced without
    // another test.
    for (const auto& [field, text] : {std::pair{Field::Price, priceText}, std::pair{Field::SplitPrice, splitText}})
        if (const QString error = priceError(field, text); !error.isEmpty())
            return outcome(O::Refused, error, field);
    const double price = *readAmount(priceText);
    // The proposal at its full precision while its text is shown.
    const double split = proposed_ && splitText.trimmed() == proposedText_ ? *proposed_ : *readAmount(splitText);
    // Refused only when both prices are unchanged; a new split price alone is enough to go on. The
    // comparison is with the prices choose() read.
    if (price == chosen_->price && split == chosen_->splitPrice)
        return outcome(O::Refused, QStringLiteral("新价格与现在的价格相同，没有调价。"), Field::Price);
    if (reason.trimmed().isEmpty())
        return outcome(O::Refused, QStringLiteral("请填写调价原因。"), Field::Reason);

    Connection& c = *ctx_.connection;
    // The writes below work from this copy, so the old prices in history and log are the ones
    // checked against the locked row.
    const Chosen was = *chosen_;
    QString number;
    int changed = 0;
    {
        // Each early return in this block leaves before t.commit(), which is how a refusal or
        // conflict ends with nothing written.
        Transaction t(c);
        stock::ensureLedger(c);
        // The dictionary row as chosen, locked: of two stations changing one
        // drug the second finds the prices changed.
        QSqlQuery q = c.exec(QStringLiteral("SELECT COALESCE(LSDJ, 0), COALESCE(CFHDJ, 0) FROM MZ_YD WHERE BH = ?")
                                 + dialect::forUpdate(c.dialect()),
                             {was.bh});
        // A dictionary row that has vanished counts as a conflict too. For a drug chosen at 10.00
        // that another station has since set to 12.00, the save stops here.
        if (!q.next() || q.value(0).toDouble() != was.price || q.value(1).toDouble() != was.splitPrice)
            return outcome(O::Conflict, QStringLiteral("药品“%1”的价格已被其他工作站修改，本次没有调价。请重新选择该药品。").arg(was.name));
        q.finish();
        try {
            // The number is issued after the price check, so a conflict found there does not ask
            // for one.
            number = QString::number(documents::issue(c, documents::Kind::PriceChange));
        } catch (const documents::NotANumber& e) {
            return outcome(O::Refused, e.message());
        }
        // One stamp serves the ledger, the history row and the log, so the records of one change
        // carry the same time.
        const QString now = nowStamp();
        c.exec(QStringLiteral("UPDATE MZ_YD SET LSDJ = ?, CFHDJ = ? WHERE BH = ?"), {price, split, was.bh});
        const stock::Movement why{stock::Kind::PriceChange, {}, {}, number, ctx_.userName, now};
        const stock::RetailPrices to{price, split};
        // Totals of the repriced batches. The difference is kept in whole cents, so the CE of the
        // history row equals the sum of its batch rows exactly.
        double quantity = 0;
        qint64 difference = 0;
        // The batches are read again inside the transaction rather than taken from batches_, which
        // may have aged since the drug was chosen.
        for (const stock::PricedBatch& b :
             stock::pricedBatchesOf(c, drugMatch(was.name, was.spec, was.purchaseUnit, was.retailUnit, was.ratio), true)) {
            // A batch already at both new prices gets no ledger or detail row and adds nothing to
            // the totals, so KCSL can be less than inStock().
            if (b.retail.lsdj == price && b.retail.cfhdj == split)
                continue;
            // The old prices are handed over with the new ones. A failure on one batch abandons
            // the whole change, including the batches already done.
            if (!stock::reprice(c, b.key, b.retail, to, why))
                return outcome(O::Conflict, QStringLiteral("药品“%1”的库存批次已被其他工作站修改，本次没有调价。请重新选择该药品。")
                                         .arg(was.name));
            // The quantity is in split units, so the split price gives the value: 30 units going
            // from 1.20 to 1.35 make 4.50, or 450 cents. A price cut gives a negative difference,
            // and a change of the retail price alone gives 0.
            const qint64 cents = money::cents(b.quantity * (split - b.retail.cfhdj));
            c.exec(QStringLiteral("INSERT INTO MZ_YPTJMX (TJDH, YFRID, PH, YLSDJ, YCFHDJ, XLSDJ, XCFHDJ, CFHSL, CE) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {number, b.key, b.lot, b.retail.lsdj, b.retail.cfhdj, price, split, b.quantity,
                    money::fromCents(cents)});
            quantity += b.quantity;
            difference += cents;
            ++changed;
        }
        // Written after the loop because it carries the loop's totals. A drug without batches to
        // reprice still gets its history row, with quantity and difference 0.
        c.exec(QStringLiteral("INSERT INTO MZ_YPTJ (TJDH, BH, DM, YPMC, GG, GRDW, LSDW, CFL, YPFL, YLSDJ, YCFHDJ, XLSDJ, "
                              "XCFHDJ, KCSL, CE, TJYY, TJOperator, TJDate) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {number, was.bh, was.dm, was.name, was.spec, was.purchaseUnit, was.retailUnit, was.ratio, was.kind,
                was.price, was.splitPrice, price, split, quantity, money::fromCents(difference), reason.trimmed(),
                ctx_.userName, now});
        // Logged before the commit, so the log entry belongs to the same transaction as the change
        // it describes.
        audit::log(c, ctx_,
                   {.action = audit::action::kPriceChange, .document = number, .table = QStringLiteral("MZ_YD"),
                    .key = was.bh.toString(), .amount = money::fromCents(difference), .quantity = quantity,
                    .before = QStringLiteral("%1 零售价 %2，拆分后单价 %3").arg(was.name, plainNumber(was.price),
                                                                         plainNumber(was.splitPrice)),
                    .after = QStringLiteral("零售价 %1，拆分后单价 %2；%3").arg(plainNumber(price), plainNumber(split),
                                                                        reason.trimmed()),
                    .time = now});
        t.commit();
    }
    // The snapshot must follow the commit; with the old prices in it, a second save of the same
    // drug would be taken for a conflict.
    chosen_->price = price;
    chosen_->splitPrice = split;
    proposed_.reset();
    proposedText_.clear();
    readBatches();
    return outcome(O::Saved, savedMessage(number, changed), std::nullopt, number);
}

void PriceChange::query(const QString& from, const QString& to, const QString& name)
{
    const SqlDialect d = ctx_.dialect;
    // The name condition is appended to the SQL and its values to the binds in the same order,
    // since the placeholders are positional.
    SqlCond where = dialect::dateTimeRange(d, QStringLiteral("TJDate"), from, to);
    if (!name.trimmed().isEmpty()) {
        const SqlCond contains = dialect::containsText(d, QStringLiteral("YPMC"), name.trimmed());
        where.sql += QStringLiteral(" AND ") + contains.sql;
        where.binds += contains.binds;
    }
    // RID settles the order of changes that share a TJDate. LSDW, TJYY and RID are read as well,
    // though the list has no columns for them.
    history_.load(*ctx_.connection,
                  QStringLiteral("SELECT TJDH, TJDate, YPMC, GG, LSDW, YLSDJ, XLSDJ, YCFHDJ, XCFHDJ, KCSL, CE, TJYY, "
                                 "TJOperator, RID FROM MZ_YPTJ WHERE %1 ORDER BY TJDate DESC, RID DESC")
                      .arg(where.sql),
                  where.binds);
}

qint64 PriceChange::historyDifferenceCents() const
{
    // Each row is turned into cents before adding, so the sum gathers no floating-point error. It
    // covers the rows history_ holds from the last query().
    qint64 sum = 0;
    for (int r = 0; r < history_.rowCount(); ++r)
        sum += money::cents(history_.value(r, QStringLiteral("CE")).toDouble());
    return sum;
}

QString PriceChange::historyNumber(int row) const
{
    return history_.value(row, QStringLiteral("TJDH")).toString().trimmed();
}

reports::PrintJob PriceChange::printJob(const QString& number)
{
    reports::PrintJob job;
    job.templateName = QStringLiteral("药品调价单");
    // The aliases beginning with H keep the prices and difference of the whole change apart from
    // the batch columns of the same name. The left join repeats the change's own fields on each
    // batch row.
    QSqlQuery q = ctx_.connection->exec(
        QStringLiteral("SELECT h.TJDH, h.TJDate, h.TJOperator, h.TJYY, h.YPMC, h.GG, h.LSDW, h.CFL, h.YPFL, "
                       "h.YLSDJ AS HYLSDJ, h.XLSDJ AS HXLSDJ, h.YCFHDJ AS HYCFHDJ, h.XCFHDJ AS HXCFHDJ, h.KCSL, h.CE AS HCE, "
                       "m.YFRID, m.PH, m.YLSDJ, m.XLSDJ, m.YCFHDJ, m.XCFHDJ, m.CFHSL, m.CE "
                       "FROM MZ_YPTJ h LEFT JOIN MZ_YPTJMX m ON m.TJDH = h.TJDH WHERE h.TJDH = ? ORDER BY m.BH"),
        {number});
    job.data = reports::ReportData::fromQuery(q);
    return job;
}

} // namespace zorvel
