/*
 * Empties groups of clinic tables and fills the pharmacy stock from the drug dictionary. Both
 * operations do nothing until arm() has been called, and each makes its changes and its log row in
 * a single transaction. A group is named by its index in groups(), which supplies the tables as
 * well as the wording of the question and the messages. empty() turns a DbError into a failure
 * message, while importDictionary() lets it reach the caller.
 */
#include "DataCleanup.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"
#include "stock/Stock.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace zorvel::maintenance {

const std::vector<DataCleanup::Group>& DataCleanup::groups()
{
    // The position in this list is the group number that the other methods take, so reordering
    // changes what a number empties. With the last field true, empty() goes through
    // stock::emptyStock() and the tables named here serve only the question and the log.
    static const std::vector<Group> g = {
        {QStringLiteral("清空挂号数据"), QStringLiteral("挂号"), {QStringLiteral("MZ_GH")}, false},
        {QStringLiteral("清空处方、收费、退费、明细账数据"), QStringLiteral("处方、收费、退费、明细账"),
         {QStringLiteral("MZ_MXZ"), QStringLiteral("MZ_CFXX")}, false},
        // The stock ledger goes with the stock it accounts for.
        {QStringLiteral("清空药房所有药品数据"), QStringLiteral("药房"), {QStringLiteral("MZ_YF"), QStringLiteral("MZ_KCLS")},
         true},
        {QStringLiteral("清空药品入库、退货信息"), QStringLiteral("清空药品入库、退货信息"),
         {QStringLiteral("MZ_YPRK"), QStringLiteral("MZ_YPTH")}, false},
    };
    return g;
}

DataCleanup::DataCleanup(const LoginContext& ctx)
    : ctx_(ctx)
{
}

QString DataCleanup::question(int group)
{
    // at() throws std::out_of_range for a bad number; a negative one becomes a huge size_t and is
    // caught in the same way.
    const Group& g = groups().at(static_cast<size_t>(group));
    return QStringLiteral("将清空【%1】数据（表 %2）。\n清空后数据不可恢复，确定要清空吗？")
        .arg(g.subject, g.tables.join(QStringLiteral("、")));
}

QString DataCleanup::doneMessage(int group)
{
    return QStringLiteral("【%1】数据清理成功！").arg(groups().at(static_cast<size_t>(group)).subject);
}

QString DataCleanup::failedMessage(int group)
{
    return QStringLiteral("【%1】数据清理失败！").arg(groups().at(static_cast<size_t>(group)).subject);
}

DataCleanup::Result DataCleanup::empty(int group)
{
    const Group& g = groups().at(static_cast<size_t>(group));
    if (!armed_)
        return {false, failedMessage(group)};
    Connection& c = *ctx_.connection;
    try {
        // Declared inside the try, so an exception destroys it uncommitted, and the tables are
        // back as they were before the handler builds its message.
        Transaction t(c);
        if (g.stock)
            stock::emptyStock(c);
        else
            for (const QString& table : g.tables)
                c.exec(dialect::emptyTable(c.dialect(), table));
        audit::log(c, ctx_,
                   {.action = audit::action::kDataCleanup, .table = g.tables.join(QStringLiteral(", ")),
                    .after = g.subject});
        t.commit();
    } catch (const DbError& e) {
        return {false, failedMessage(group) + QLatin1Char('\n') + e.message()};
    }
    return {true, doneMessage(group)};
}

std::optional<QString> DataCleanup::importDictionary()
{
    // Unarmed and an empty dictionary both give nothing, so the caller cannot tell them apart by
    // the result.
    if (!armed_)
        return std::nullopt;
    Connection& c = *ctx_.connection;
    // The dictionary's values, trimmed: texts never NULL and numbers as
    // numbers, so that the batch made now is found again by the next import.
    const QStringList texts = {QStringLiteral("DM"),   QStringLiteral("PYM"),  QStringLiteral("ZDYM"),
                               QStringLiteral("YPMC"), QStringLiteral("YPBM"), QStringLiteral("GG"),
                               QStringLiteral("JLDW"), QStringLiteral("GRDW"), QStringLiteral("RKDW"),
                               QStringLiteral("LSDW"), QStringLiteral("YPFL")};
    const QStringList numbers = {QStringLiteral("GRDJ"), QStringLiteral("GRDJCFH"), QStringLiteral("LSDJ"),
                                 QStringLiteral("CFL"), QStringLiteral("CFHDJ")};
    Transaction t(c);
    std::vector<QVariantMap> drugs;
    {
        // The whole dictionary is collected first, and the inner block ends the query before
        // stock::receive() starts writing on the same connection.
        QSqlQuery q = c.exec(QStringLiteral("SELECT %1, %2 FROM MZ_YD ORDER BY DM")
                                 .arg(texts.join(QStringLiteral(", ")), numbers.join(QStringLiteral(", "))));
        while (q.next()) {
            QVariantMap row;
            // A NULL text is read as "" and a NULL number as 0, so a drug without CFL is matched
            // and stored with 0.
            for (const QString& col : texts)
                row.insert(col, q.value(col).toString().trimmed());
            for (const QString& col : numbers)
                row.insert(col, q.value(col).toDouble());
            drugs.push_back(std::move(row));
        }
    }
    if (drugs.empty())
        return std::nullopt;
    stock::Movement why;
    why.kind = stock::Kind::Import;
    why.operatorName = ctx_.userName;
    why.time = nowStamp();
    for (QVariantMap& drug : drugs) {
        // The dictionary's purchase unit, RKDW kept with GRDW (or only one
        // of them stored by an older program), is the batch's in both.
        const QString rkdw = drug.value(QStringLiteral("RKDW")).toString();
        // RKDW wins when both are filled: RKDW "箱" with GRDW "盒" gives "箱" in both, while an empty
        // RKDW with GRDW "盒" gives "盒" in both.
        const QString unit = rkdw.isEmpty() ? drug.value(QStringLiteral("GRDW")).toString() : rkdw;
        drug[QStringLiteral("GRDW")] = unit;
        drug[QStringLiteral("RKDW")] = unit;
        stock::Match match;
        match.purchaseUnit = unit;
        // These texts, the two numbers below, the purchase unit and the lot decide which batch is
        // the same. GRDJ is not among them: a changed purchase price alone does not call for a new
        // batch, but a changed LSDJ does.
        for (const char* col : {"YPMC", "GG", "LSDW", "YPFL"})
            match.texts.emplace_back(QString::fromLatin1(col), drug.value(QString::fromLatin1(col)).toString());
        for (const char* col : {"LSDJ", "CFL"})
            match.numbers.emplace_back(QString::fromLatin1(col), drug.value(QString::fromLatin1(col)).toDouble());
        // The dictionary knows no lot: the import fills the batch whose lot
        // was never registered, as it did before lots were kept.
        match.lot = stock::Lot{};
        // A matching batch of 50 becomes 250, and without a match a batch of 200 is made. Nothing
        // marks a drug as already imported, so a second import adds another 200.
        stock::receive(c, match, drug, kImportQuantity, why);
    }
    // At the ledger rows' time: the log's check finds the import by it.
    audit::log(c, ctx_,
               {.action = audit::action::kStockImport, .table = QStringLiteral("MZ_YF"),
                .quantity = double(drugs.size()), .time = why.time});
    // All batches and the log row take effect together; an exception before this point undoes the
    // drugs already received. The logged quantity counts dictionary drugs, not units: 300 drugs
    // are logged as 300, not 60000.
    t.commit();
    return QStringLiteral("从【药典】到【药房】数据导入成功！");
}

} // namespace zorvel::maintenance
