/*
 * Holds the steps that both windows run on their shared state: the entry's texts, the chosen drug,
 * the accepted questions and the pending document. start() opens a document and resets the entry,
 * append() moves one entry into the document and resets it again, and saveDocument() writes the
 * whole. Derived is reached through self() and a plain call, not a virtual one. The definitions
 * are in a source file, so the two instantiations at its end make them available elsewhere; a
 * further derived class needs its own line there.
 */
#include "StockRules.h"

#include "StockIn.h"
#include "SupplierReturn.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "startup/LoginContext.h"

#include <stdexcept>

namespace zorvel {

template <class Derived, class FieldT, int N>
StockRules<Derived, FieldT, N>::StockRules(const LoginContext& ctx, StockDocumentKind kind,
                                           QList<ColumnSpec> stockColumns, QList<ColumnSpec> pendingColumns,
                                           QList<ColumnSpec> queryColumns, QList<Field> priceFields,
                                           QList<Field> countFields)
    : ctx_(ctx)
    , stock_(std::move(stockColumns))
    , document_(ctx, std::move(kind), std::move(pendingColumns), std::move(queryColumns))
    , priceFields_(std::move(priceFields))
    , countFields_(std::move(countFields))
{
    // defaults() reads document_ and both field lists, so it runs once they are constructed.
    entry_ = defaults();
}

template <class Derived, class FieldT, int N>
typename StockRules<Derived, FieldT, N>::Entry StockRules<Derived, FieldT, N>::defaults() const
{
    Entry e;
    for (Field f : priceFields_)
        e[f] = QStringLiteral("0.00");
    e[Field::SplitRatio] = QStringLiteral("1");
    for (Field f : countFields_)
        e[f] = QStringLiteral("0");
    e[Field::Number] = document_.isOpen() ? document_.number() : QString();
    // An open document shows its own time; without one the field shows the present moment and the
    // number stays empty.
    e[Field::Time] = document_.isOpen() ? document_.time() : nowStamp();
    return e;
}

template <class Derived, class FieldT, int N>
void StockRules<Derived, FieldT, N>::open()
{
    reloadStock();
    entry_ = defaults();
    chosen_.clear();
}

template <class Derived, class FieldT, int N>
void StockRules<Derived, FieldT, N>::start()
{
    // First, because defaults() below takes the number and time from the open document.
    document_.start();
    reloadStock();
    entry_ = defaults();
    accepted_.clear();
    chosen_.clear();
    self().nameTyped({});
}

template <class Derived, class FieldT, int N>
void StockRules<Derived, FieldT, N>::reloadStock()
{
    stock_.load(*ctx_.connection, QStringLiteral("MZ_YF"), QStringLiteral("RID"));
}

template <class Derived, class FieldT, int N>
void StockRules<Derived, FieldT, N>::cancel()
{
    document_.cancel();
    // The entry's texts stay, but without a chosen drug StockIn::add() asks for the name again.
    chosen_.clear();
}

template <class Derived, class FieldT, int N>
QString StockRules<Derived, FieldT, N>::remove(int row)
{
    if (!document_.isOpen() || !document_.remove(row))
        return StockDocument::nothingToDeleteMessage();
    return {};
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::refuseChoice(const DrugPickList& from, int row) const -> std::optional<Step>
{
    if (entry_[Field::Name].trimmed().isEmpty())
        return Step{StockDocument::prompt(QStringLiteral("请输入药品名称的首个接着字母")), Field::Name};
    // `row` counts within the list as filtered: with three rows found, 0 to 2 are accepted.
    if (from.count() == 0 || row < 0 || row >= from.count())
        return Step{StockDocument::prompt(QStringLiteral("没有检索出药品")), Field::Name};
    return std::nullopt;
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::chosen(Field next) const -> Step
{
    return {{}, entry_[Field::Supplier].trimmed().isEmpty() ? Field::Supplier : next};
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::refuseSupplier() const -> std::optional<Step>
{
    if (entry_[Field::Supplier].trimmed().isEmpty())
        return Step{StockDocument::prompt(QStringLiteral("请录入进货单位")), Field::Supplier};
    return std::nullopt;
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::ask(const QString& question, Field f) const -> std::optional<Step>
{
    // Accepted questions are matched by their whole text, so a question that names another value
    // is asked again.
    if (accepted_.contains(question))
        return std::nullopt;
    return Step{{}, f, question};
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::refuseDuplicate(const stock::Lot& lot) -> std::optional<Step>
{
    // Name and lot are compared together, so the same drug with a different lot gets a row of its
    // own.
    if (!document_.holds(entry_[Field::Name], lot))
        return std::nullopt;
    self().nameTyped({});
    return Step{StockDocument::duplicateMessage(), Field::Name};
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::append(const QVariantMap& row, const QList<Field>& zeroed) -> Step
{
    try {
        document_.append(row);
    } catch (const std::exception& e) {
        // The entry and the accepted questions are kept, so the user can try again without
        // retyping.
        return {StockDocument::addFailedMessage(QString::fromUtf8(e.what())), Field::Name};
    }
    // Carried over the reset, so that the next drug from the same supplier does not need it typed
    // again.
    const QString supplier = entry_[Field::Supplier];
    entry_ = defaults();
    accepted_.clear();
    entry_[Field::Supplier] = supplier;
    for (Field f : zeroed)
        entry_[f] = QStringLiteral("0");
    self().nameTyped({});
    return {{}, Field::Name};
}

template <class Derived, class FieldT, int N>
auto StockRules<Derived, FieldT, N>::saveDocument(const StockDocument::StockStep& step, const QString& savedMessage)
    -> SaveResult
{
    if (!document_.isOpen() || document_.count() < 1)
        return {SaveResult::Outcome::NothingToSave, StockDocument::nothingToSaveMessage()};
    if (const auto refused = document_.save(step))
        return {SaveResult::Outcome::Refused, refused->message, refused->plain};
    // The save is what gives the number, so it is read again here and not taken from what start()
    // showed.
    entry_[Field::Number] = document_.number();
    return {SaveResult::Outcome::Saved, savedMessage};
}

template class StockRules<StockIn, StockInField, StockInFieldCount>;
template class StockRules<SupplierReturn, SupplierReturnField, SupplierReturnFieldCount>;

} // namespace zorvel
