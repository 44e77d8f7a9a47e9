/*
 * Loads one dictionary table at a time into an edit buffer, shows it through a sorting and
 * searching view, and writes the edits back in one transaction. choose() builds the buffer, then
 * the model over it, and then attaches the view. Methods taking a view row translate it to a
 * source row first, because sorting and search make the two differ. Edits go through the model,
 * which fills in dependent cells, while the checks before saving work on the buffer itself. save()
 * runs proposals, then the checks on held rows, and opens the transaction last for the steps that
 * need the table.
 */
#include "BasicInfo.h"

#include "audit/OperationLog.h"

#include "db/Connection.h"
#include "db/Transaction.h"
#include "pinyin/Pinyin.h"
#include "safety/RuleStore.h"
#include "schema/SafetyRules.h"
#include "shell/OperatorRights.h"
#include "startup/LoginContext.h"
#include "stock/Prices.h"
#include "ui/GridPaste.h"
#include "ui/PinyinModel.h"
#include "ui/TableModels.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>

namespace zorvel::maintenance {

namespace {

const QString kInUse = QStringLiteral("启用");
const QString kOutOfUse = QStringLiteral("停用");

using Kind = DictColumn::Kind;

// Whatever is not Text counts as a number, so a kind added later is sorted, checked and stored as
// a number unless it is excluded here.
bool numeric(Kind k)
{
    return k != Kind::Text;
}

ColumnSpec specOf(const DictColumn& c)
{
    ColumnSpec::Kind kind = ColumnSpec::Kind::Text;
    if (c.kind == Kind::Money)
        kind = ColumnSpec::Kind::Money;
    else if (c.kind == Kind::Price)
        kind = ColumnSpec::Kind::Price;
    else if (numeric(c.kind))
        kind = ColumnSpec::Kind::Number;
    return {c.field, c.title, kind, c.editable};
}

// A split price that would sell the drug at 0: none, or not above 0.
bool unpriced(const QVariant& price)
{
    return price.isNull() || !(price.toDouble() > 0);
}

// Null, empty and blank values all come out as an empty string, so callers need a single isEmpty()
// test.
QString trimmed(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Blank values are dropped, and a repeated value keeps the place of its first occurrence, so the
// query's ORDER BY decides the order of the choices.
QStringList readColumn(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q = c.exec(sql, binds);
    QStringList out;
    while (q.next()) {
        const QString v = q.value(0).toString().trimmed();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    return out;
}

} // namespace

// A node's held rows in the grid. Drug rows propose 拆分后单价 = 零售单价 /
// 拆分率 as either is typed, as stock-in does, and before saving for changed
// drugs that have none.
// A Western drug's allergy class is proposed from its name the same way, as
// the safety rules propose it: only into an empty class or one still holding
// what was proposed for the name before.
class DictionaryRows : public PinyinModel {
public:
    DictionaryRows(RowBuffer& rows, QList<ColumnSpec> specs, const DictNode& node,
                   std::shared_ptr<const safety::Rules> rules)
        : PinyinModel(rows, std::move(specs), node.nameColumn, node.pinyinColumn)
        , node_(node)
        , rules_(std::move(rules))
        , allergyColumn_(node.columnOf(QString::fromLatin1(schema::kDrugAllergyColumn)))
    {
    }

    // A column kept as 1 or 0 shows and takes "启用" and "停用".
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant v = PinyinModel::data(index, role);
        if (!inUseNumber(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return v;
        // Text that is not a whole number, such as an emptied cell, passes through as it is. So
        // does a number other than 1 or 0, which keeps an unusual stored value visible.
        bool isNumber = false;
        const int n = v.toString().trimmed().toInt(&isNumber);
        if (!isNumber)
            return v;
        return n == 1 ? kInUse : n == 0 ? kOutOfUse : v;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // The two words are turned back into 1 and 0 before they are stored. Other input takes the
        // normal path below, so a typed 1 or 0 is accepted too.
        if (inUseNumber(index) && role == Qt::EditRole) {
            const QString text = value.toString().trimmed();
            if (text == kInUse || text == kOutOfUse)
                return PinyinModel::setData(index, text == kInUse ? 1 : 0, role);
        }
        const bool renamed = allergyColumn_ >= 0 && role == Qt::EditRole && index.column() == node_.columnOf(node_.nameColumn);
        // The old name has to be read before the base call overwrites it. Without it,
        // proposeAllergyClass could not tell an earlier proposal from a class chosen by hand.
        const QString before = renamed ? trimmed(buffer().value(index.row(), node_.nameColumn)) : QString();
        if (!PinyinModel::setData(index, value, role))
            return false;
        if (renamed)
            proposeAllergyClass(index.row(), before);
        if (node_.isDrugs()
            && (index.column() == node_.columnOf(QStringLiteral("LSDJ"))
                || index.column() == node_.columnOf(QStringLiteral("CFL"))))
            proposeSplitPrice(index.row());
        return true;
    }

    // Before saving: new or changed drugs with a name and no class.
    void proposeMissingAllergyClasses()
    {
        // Without an allergy column the loop ends at once. The empty old name passed on does no
        // harm: the class is empty here, so proposeAllergyClass does not compare against it.
        for (int row = 0; allergyColumn_ >= 0 && row < rowCount(); ++row)
            if (buffer().isChanged(row) && trimmed(buffer().value(row, allergyField())).isEmpty())
                proposeAllergyClass(row, QString());
    }

    // Unlike the proposal made while LSDJ or CFL is typed, which replaces the present price, this
    // one leaves a price above 0 alone, so a price set by hand survives saving.
    void proposeMissingSplitPrices()
    {
        if (!node_.isDrugs())
            return;
        for (int row = 0; row < rowCount(); ++row) {
            if (buffer().isChanged(row) && unpriced(buffer().value(row, QStringLiteral("CFHDJ"))))
                proposeSplitPrice(row);
        }
    }

private:
    bool inUseNumber(const QModelIndex& index) const
    {
        return index.isValid() && index.column() < static_cast<int>(node_.columns.size())
            && node_.columns[index.column()].choices == Choices::InUseNumber;
    }

    void proposeSplitPrice(int row)
    {
        // LSDJ 24 with CFL 12 proposes a CFHDJ of 2. When there is no proposal, the present split
        // price stays.
        const auto price =
            prices::proposal(buffer().value(row, QStringLiteral("LSDJ")), buffer().value(row, QStringLiteral("CFL")));
        if (!price)
            return;
        // The value goes straight into the buffer and bypasses setData, so dataChanged has to be
        // emitted by hand; otherwise the grid could go on showing the old price.
        buffer().setValue(row, QStringLiteral("CFHDJ"), *price);
        const QModelIndex at = index(row, node_.columnOf(QStringLiteral("CFHDJ")));
        Q_EMIT dataChanged(at, at);
    }

    QString allergyField() const { return QString::fromLatin1(schema::kDrugAllergyColumn); }

    void proposeAllergyClass(int row, const QString& before)
    {
        const QString now = trimmed(buffer().value(row, allergyField()));
        if (!now.isEmpty() && now != rules_->proposedAllergyClass(before))
            return;
        const QString proposed = rules_->proposedAllergyClass(trimmed(buffer().value(row, node_.nameColumn)));
        if (proposed == now)
            return;
        // When the new name proposes nothing, the cell becomes null, so a class proposed for the
        // former name does not stay on a drug it no longer fits.
        buffer().setValue(row, allergyField(), proposed.isEmpty() ? QVariant() : QVariant(proposed));
        const QModelIndex at = index(row, allergyColumn_);
        Q_EMIT dataChanged(at, at);
    }

    // Held by reference: the node must outlive this model.
    const DictNode& node_;
    std::shared_ptr<const safety::Rules> rules_;
    // Negative when the node has no such column, which switches both allergy proposals off.
    int allergyColumn_ = -1;
};

// Drops the search text as well, since it was typed against the columns of the previous node. A
// null node is allowed; filterAcceptsRow then lets the rows through.
void DictionaryView::setNode(const DictNode* node)
{
    node_ = node;
    text_.clear();
    invalidateFilter();
}

void DictionaryView::setSearch(const QString& text)
{
    text_ = text.trimmed();
    invalidateFilter();
}

// The filter asks for initials row by row at each change of the search text, so they are computed
// once for each distinct name. Entries depend on the text alone, so an edited cell just gets a new
// entry and nothing needs invalidating.
QString DictionaryView::initialsOf(const QString& name) const
{
    const auto it = initials_.constFind(name);
    if (it != initials_.constEnd())
        return *it;
    return *initials_.insert(name, pinyin::initials(name));
}

// Needs node_ to be set. The edit role is read, so an in-use number is searched by its word, not
// by 1 or 0. A field without a visible column gives an empty string, which matches no search text.
QString DictionaryView::cell(int sourceRow, const QString& field) const
{
    const int column = node_->columnOf(field);
    return column < 0 ? QString() : sourceModel()->index(sourceRow, column).data(Qt::EditRole).toString();
}

bool DictionaryView::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!node_ || text_.isEmpty() || node_->search == Search::None)
        return true;
    const auto contains = [&](const char* field) {
        return cell(sourceRow, QString::fromUtf8(field)).contains(text_, Qt::CaseInsensitive);
    };
    const auto begins = [&](const char* field) {
        return cell(sourceRow, QString::fromUtf8(field)).startsWith(text_, Qt::CaseInsensitive);
    };
    // YPMC and GG match anywhere, the other fields from their start: the text 12 finds a DM of
    // 1203 but not one of 5120.
    if (node_->search == Search::Drugs)
        return contains("YPMC") || begins("DM") || begins("PYM") || begins("ZDYM") || begins("YPBM") || contains("GG");
    if (node_->search == Search::Rules) {
        for (const QString& field : node_->searchColumns) {
            const QString value = cell(sourceRow, field);
            // A value is found by a piece of its text or by the start of its initials: 阿莫西林
            // answers to 莫西 and, through AMXL, to amx.
            if (value.contains(text_, Qt::CaseInsensitive) || initialsOf(value).startsWith(text_, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    return contains("收费项目") || begins("拼音码") || begins("自定义码") || contains("收费代码");
}

bool DictionaryView::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = left.data(Qt::EditRole).toString().trimmed();
    const QString b = right.data(Qt::EditRole).toString().trimmed();
    const size_t column = static_cast<size_t>(left.column());
    // Numbers need their own comparison, since as text 10 would sort before 9. Two empty cells
    // must compare as not less in both directions, or the sort would get a contradictory order.
    if (node_ && column < node_->columns.size() && numeric(node_->columns[column].kind)) {
        // Empty cells before every number.
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() && !b.isEmpty();
        return a.toDouble() < b.toDouble();
    }
    // Chinese text in pinyin order, as staff look names up; letters ignore case.
    static const QCollator collator = [] {
        // Runs once, at the first comparison of texts; later comparisons reuse the collator.
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

BasicInfo::BasicInfo(const LoginContext& ctx)
    : ctx_(ctx)
    , c_(*ctx.connection)
    , view_(std::make_unique<DictionaryView>())
{
    // With dynamic sorting on, a row could move or vanish under the cursor while the cell it is
    // sorted or searched by is being edited.
    view_->setDynamicSortFilter(false);
}

BasicInfo::~BasicInfo()
{
    // Detached first, so the view no longer refers to the model in whatever order the members are
    // then destroyed.
    view_->setSourceModel(nullptr);
}

// Replaces the held rows without asking about unsaved edits, so a caller that wants to keep them
// must look at isDirty() first. If loading the rows or the choice lists throws, the previous node
// stays chosen.
void BasicInfo::choose(const DictNode* node)
{
    if (!node || node->isGroup()) {
        view_->setSourceModel(nullptr);
        view_->setNode(nullptr);
        // Taken down from the top: the view has let go of the model, the model goes next, and the
        // buffer it reads from goes last.
        model_.reset();
        rows_.reset();
        choices_.clear();
        node_ = node;
        return;
    }
    QStringList columns;
    QList<ColumnSpec> specs;
    for (const DictColumn& col : node->columns) {
        columns << col.field;
        specs << specOf(col);
    }
    // Hidden columns come after the visible ones and get no ColumnSpec, so they are loaded but not
    // shown. Grid column i therefore stays node->columns[i], which sorting, add() and paste() rely
    // on.
    columns << node->hiddenColumns;
    auto rows = std::make_unique<RowBuffer>(node->table, columns, node->key);
    rows->load(c_, node->where, node->binds, node->orderBy);

    const DictNode* previous = node_;
    // loadChoices() reads node_, so it must be set beforehand and put back if a query throws.
    node_ = node;
    try {
        loadChoices();
    } catch (...) {
        node_ = previous;
        throw;
    }
    auto model = std::make_unique<DictionaryRows>(*rows, specs, *node, safety::refreshed(c_));
    // Returns to the order in which the rows were loaded; the sort column picked for the previous
    // node would mean something else here.
    view_->sort(-1);
    view_->setSourceModel(model.get());
    view_->setNode(node);
    // These two assignments destroy the old model and then the old buffer it reads from. The view
    // must already point at the new model by now.
    model_ = std::move(model);
    rows_ = std::move(rows);
}

// Builds one list for each visible column, in column order, because choices() looks them up by
// grid column. The lists replace the old ones only at the end, so a failing query leaves those
// intact.
void BasicInfo::loadChoices()
{
    std::vector<QStringList> out;
    for (const DictColumn& col : node_->columns) {
        QStringList list;
        switch (col.choices) {
        case Choices::None:
            break;
        case Choices::UseFlag:
        case Choices::InUseNumber:
            list = {kInUse, kOutOfUse};
            break;
        case Choices::Departments:
            list = readColumn(c_, QStringLiteral("SELECT MedOffice FROM MZ_MedOffice WHERE MedOffice <> ? ORDER BY RID"),
                              {QStringLiteral("信息科")});
            break;
        case Choices::DrugClass:
            list = {node_->drugClass};
            break;
        case Choices::ItemCategories:
            // The category dictionary first, so that the first item of a new
            // clinic has categories to choose from.
            list = readColumn(c_, QStringLiteral("SELECT 项目大类 FROM MZ_XMDL ORDER BY 代码"));
            // Categories that items already use but MZ_XMDL lacks are appended, so such items
            // still find their category among the choices.
            for (const QString& v : readColumn(c_, QStringLiteral("SELECT 项目大类 FROM MZ_SFXM ORDER BY 收费代码")))
                if (!list.contains(v))
                    list << v;
            break;
        case Choices::InsuranceTypes:
            list = readColumn(c_, QStringLiteral("SELECT 医保类型 FROM MZ_YBLX ORDER BY 代码"));
            break;
        case Choices::CoopTypes:
            list = readColumn(c_, QStringLiteral("SELECT 合疗类型 FROM MZ_HLLX ORDER BY 代码"));
            break;
        case Choices::StaffType:
            // The empty entry lets the cell be cleared again; setDoctor() writes the same two
            // values.
            list = {QStringLiteral("医生"), QString()};
            break;
        case Choices::Fixed:
            list = col.options;
            break;
        case Choices::AllergyClasses:
            list = readColumn(c_, QStringLiteral("SELECT LBMC FROM %1 ORDER BY RID").arg(QString::fromLatin1(schema::kAllergyClassTable)));
            // The two extra entries behave differently: a blank class on a changed drug is filled
            // by proposal again at saving, while kNoAllergyClass, being a value, is left as
            // chosen.
            list << safety::kNoAllergyClass << QString();
            break;
        }
        out.push_back(list);
    }
    choices_ = std::move(out);
}

RowBufferModel* BasicInfo::rowModel()
{
    return model_.get();
}

QStringList BasicInfo::choices(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < choices_.size() ? choices_[static_cast<size_t>(column)]
                                                                         : QStringList();
}

QString BasicInfo::tableName() const
{
    return hasRows() ? node_->table : QString();
}

QString BasicInfo::chosenText() const
{
    // Also answers for a group, which has a text but no rows, whereas tableName() is empty there.
    return node_ ? node_->text : QString();
}

QString BasicInfo::countText() const
{
    if (!hasRows() || !node_->isDrugs())
        return {};
    // Counts what the view shows, so the figure shrinks with a search.
    return QStringLiteral("共计：%1条记录").arg(view_->rowCount());
}

// Returns -1 when nothing is loaded or the row is out of range. Callers must test for it before
// they touch the buffer.
int BasicInfo::sourceRow(int viewRow) const
{
    if (!hasRows() || viewRow < 0 || viewRow >= view_->rowCount())
        return -1;
    return view_->mapToSource(view_->index(viewRow, 0)).row();
}

// Messages name a row by its place on screen, counted from 1. A row hidden by the search has no
// such place, so its buffer position is used instead: row 4 becomes 第5行.
QString BasicInfo::rowLabel(int sourceRow) const
{
    const QModelIndex at = view_->mapFromSource(model_->index(sourceRow, 0));
    return QStringLiteral("第%1行").arg((at.isValid() ? at.row() : sourceRow) + 1);
}

bool BasicInfo::operatorRow(int viewRow) const
{
    return hasRows() && node_->operators && !userName(viewRow).isEmpty();
}

QString BasicInfo::userName(int viewRow) const
{
    const int row = sourceRow(viewRow);
    return row < 0 || !node_->operators ? QString() : trimmed(rows_->value(row, QStringLiteral("UserName")));
}

QString BasicInfo::userOffice(int viewRow) const
{
    const int row = sourceRow(viewRow);
    return row < 0 || !node_->operators ? QString() : trimmed(rows_->value(row, QStringLiteral("MedOffice")));
}

// Hands out the key only for an operator row without pending edits. *why is set for pending edits
// alone; an invalid row or one without a user name returns nothing and leaves *why untouched, and
// a null why is accepted.
std::optional<QVariant> BasicInfo::savedOperator(int viewRow, QString* why) const
{
    const int row = sourceRow(viewRow);
    if (row < 0 || !operatorRow(viewRow))
        return std::nullopt;
    if (rows_->isChanged(row)) {
        if (why)
            *why = QStringLiteral("请先保存操作员“%1”，再设置密码！").arg(userName(viewRow));
        return std::nullopt;
    }
    return rows_->key(row);
}

int BasicInfo::add()
{
    if (!canAdd())
        return -1;
    // The search is cleared first, or the nearly empty new row could be filtered out and have no
    // view row to return.
    view_->setSearch(QString());
    const int row = model_->appendRow();
    // What is added is meant to be used: 使用标志 starts as 启用.
    for (size_t i = 0; i < node_->columns.size(); ++i) {
        // Both kinds are given the word: for InUseNumber columns DictionaryRows::setData turns it
        // into 1.
        const Choices kind = node_->columns[i].choices;
        if (kind == Choices::UseFlag || kind == Choices::InUseNumber)
            model_->setData(model_->index(row, static_cast<int>(i)), kInUse, Qt::EditRole);
    }
    // Runs after the loop above, so a column's own initial value wins over 启用.
    for (size_t i = 0; i < node_->columns.size(); ++i)
        if (!node_->columns[i].initial.isEmpty())
            model_->setData(model_->index(row, static_cast<int>(i)), node_->columns[i].initial, Qt::EditRole);
    // The class comes from the node. recomputePurchasePrices() selects by YPFL, so a drug without
    // the class would be passed over there.
    if (node_->isDrugs())
        model_->setData(model_->index(row, node_->columnOf(QStringLiteral("YPFL"))), node_->drugClass, Qt::EditRole);
    return view_->mapFromSource(model_->index(row, 0)).row();
}

void BasicInfo::setDoctor(int viewRow, bool doctor)
{
    const int column = node_ ? node_->columnOf(QStringLiteral("DocNurseType")) : -1;
    const int row = sourceRow(viewRow);
    if (column >= 0 && row >= 0)
        model_->setData(model_->index(row, column), doctor ? QStringLiteral("医生") : QString(), Qt::EditRole);
}

// Name and department together identify an operator. Only rows in the view are looked through, so
// one hidden by the search gives -1.
int BasicInfo::operatorViewRow(const QString& name, const QString& office) const
{
    for (int r = 0; r < view_->rowCount(); ++r)
        if (operatorRow(r) && userName(r) == name.trimmed() && userOffice(r) == office.trimmed())
            return r;
    return -1;
}

std::optional<QString> BasicInfo::paste(const QString& text)
{
    if (!canAdd())
        return QStringLiteral("“%1”不能增加记录，无法粘贴！").arg(chosenText());
    QList<zorvel::paste::Column> columns;
    for (size_t i = 0; i < node_->columns.size(); ++i) {
        const DictColumn& col = node_->columns[i];
        zorvel::paste::Column p;
        p.title = col.title;
        p.field = col.field;
        // A sheet without names, or (drugs) without split ratios, could never be saved.
        p.required = col.field == node_->nameColumn || (node_->isDrugs() && col.field == QLatin1String("CFL"));
        // Integer has to be tested first, because numeric() is true for it as well.
        if (col.kind == Kind::Integer)
            p.kind = zorvel::paste::Column::Kind::Integer;
        else if (numeric(col.kind))
            p.kind = zorvel::paste::Column::Kind::Number;
        // A sheet gives 使用标志 of charge items as 1 or 0, as it is kept.
        if (col.choices != Choices::InUseNumber)
            p.choices = choices(static_cast<int>(i));
        columns << p;
    }
    const zorvel::paste::Result parsed = zorvel::paste::parse(text, columns);
    // A sheet that fails to parse is refused as a whole: no row has been added yet, and the
    // present search stays.
    if (!parsed.ok())
        return parsed.error;
    view_->setSearch(QString());
    const int first = zorvel::paste::append(model_.get(), parsed.rows);
    if (node_->isDrugs()) {
        const int classColumn = node_->columnOf(QStringLiteral("YPFL"));
        // Rows whose sheet left the class blank get the node's class, as in add(); a class given
        // by the sheet is kept.
        for (int row = first; row < model_->rowCount(); ++row)
            if (trimmed(rows_->value(row, QStringLiteral("YPFL"))).isEmpty())
                model_->setData(model_->index(row, classColumn), node_->drugClass, Qt::EditRole);
    }
    // A view row as of now; a later sort or search can make it point at another row.
    firstPasted_ = view_->mapFromSource(model_->index(first, 0)).row();
    return std::nullopt;
}

// The result tells whether there were rows to act on, not whether one was removed: it is also true
// for an invalid row or when canDelete() forbids it.
bool BasicInfo::remove(int viewRow)
{
    if (!hasRows() || view_->rowCount() == 0)
        return false;
    const int row = sourceRow(viewRow);
    if (row >= 0 && canDelete())
        model_->removeRow(row);
    return true;
}

void BasicInfo::cancel()
{
    if (!hasRows())
        return;
    rows_->revert();
    // revert() changes the buffer beneath the model, so the model has to be told to show the
    // restored values.
    model_->refresh();
}

bool BasicInfo::isDirty() const
{
    return hasRows() && rows_->isDirty();
}

// Normalizes as well as checks: blank numeric cells become null and numeric text becomes numbers,
// so the later steps and write() get typed values. It stops at the first error, and conversions
// made up to then stay in the buffer.
std::optional<QString> BasicInfo::checkChanged()
{
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (!rows_->isChanged(row))
            continue;
        for (const DictColumn& col : node_->columns) {
            if (!numeric(col.kind) || !col.editable)
                continue;
            const QVariant v = rows_->value(row, col.field);
            const QString text = trimmed(v);
            if (text.isEmpty()) {
                rows_->setValue(row, col.field, QVariant());
                continue;
            }
            bool ok = false;
            // Whole numbers are parsed apart because they refuse fractions: 12 is stored as 12,
            // while 12.5 is turned down.
            if (col.kind == Kind::Integer) {
                const qlonglong n = text.toLongLong(&ok);
                if (!ok)
                    return QStringLiteral("%1“%2”应为整数：“%3”，数据未保存！").arg(rowLabel(row), col.title, text);
                rows_->setValue(row, col.field, n);
            } else {
                const double d = text.toDouble(&ok);
                if (!ok)
                    return QStringLiteral("%1“%2”应为数字：“%3”，数据未保存！").arg(rowLabel(row), col.title, text);
                if (col.nonNegative && d < 0)
                    return QStringLiteral("%1“%2”不能为负数：“%3”，数据未保存！").arg(rowLabel(row), col.title, text);
                rows_->setValue(row, col.field, d);
            }
        }
        if (!node_->nameColumn.isEmpty() && trimmed(rows_->value(row, node_->nameColumn)).isEmpty()) {
            // The name column, and likewise each field in required and unique, must be a visible
            // column of the node: the title lookup has no check for a missing one and would index
            // out of range.
            const DictColumn& col = node_->columns[static_cast<size_t>(node_->columnOf(node_->nameColumn))];
            return QStringLiteral("%1“%2”不能为空，数据未保存！").arg(rowLabel(row), col.title);
        }
        for (const QString& field : node_->required)
            if (trimmed(rows_->value(row, field)).isEmpty())
                return QStringLiteral("%1“%2”不能为空，数据未保存！")
                    .arg(rowLabel(row), node_->columns[static_cast<size_t>(node_->columnOf(field))].title);
        // On a changed drug RKDW is overwritten with GRDW, whatever it held before.
        if (node_->isDrugs())
            rows_->setValue(row, QStringLiteral("RKDW"), rows_->value(row, QStringLiteral("GRDW")));
    }
    return std::nullopt;
}

// Looks at unchanged rows too, since recomputePurchasePrices() divides by the ratio for the whole
// class. A ratio of 0 in an untouched row is thus reported here, before anything is written.
std::optional<QString> BasicInfo::checkSplitRatios() const
{
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QVariant cfl = rows_->value(row, QStringLiteral("CFL"));
        if (cfl.isNull() || cfl.toDouble() == 0)
            return QStringLiteral("%1药品“%2”的拆分率为0，无法计算拆分后购入单价，数据未保存！")
                .arg(rowLabel(row), trimmed(rows_->value(row, QStringLiteral("YPMC"))));
    }
    return std::nullopt;
}

namespace {

QString titlesOf(const DictNode& node, const QStringList& fields)
{
    QStringList titles;
    for (const QString& f : fields)
        titles << node.columns[static_cast<size_t>(node.columnOf(f))].title;
    return titles.join(QStringLiteral("、"));
}

// The values of a unique set in a row, trimmed; empty when one of them is.
QStringList uniqueValues(const RowBuffer& rows, int row, const QStringList& fields)
{
    QStringList values;
    for (const QString& f : fields) {
        const QString v = trimmed(rows.value(row, f));
        // One blank member exempts the row from this set: two rows with the same name and a blank
        // second field do not collide.
        if (v.isEmpty())
            return {};
        values << v;
    }
    return values;
}

} // namespace

// Compares the held rows with each other before anything is written. Records that the node did not
// load are left to checkUniqueInTable().
std::optional<QString> BasicInfo::checkUniqueInRows() const
{
    for (const QStringList& fields : node_->unique) {
        QHash<QString, int> first;
        for (int row = 0; row < rows_->rowCount(); ++row) {
            const QStringList values = uniqueValues(*rows_, row, fields);
            if (values.isEmpty())
                continue;
            // The separator keeps AB with C apart from A with BC, and case folding makes abc and
            // ABC collide.
            const QString key = values.join(QChar(0x1f)).toCaseFolded();
            const auto it = first.constFind(key);
            if (it == first.constEnd()) {
                first.insert(key, row);
                continue;
            }
            // Duplicates the user did not touch are left as they are.
            if (!rows_->isChanged(row) && !rows_->isChanged(*it))
                continue;
            // The message leads with a row the user changed: the later of the two if it was
            // changed, otherwise the earlier one.
            const int changed = rows_->isChanged(row) ? row : *it;
            const int other = changed == row ? *it : row;
            return QStringLiteral("%1的%2“%3”与%4重复，数据未保存！")
                .arg(rowLabel(changed), titlesOf(*node_, fields), values.join(QLatin1Char('/')), rowLabel(other));
        }
    }
    return std::nullopt;
}

// Must run after write() in the same transaction. Each changed row then counts itself, so 1 is
// normal and 2 or more means another record has the same values. Two rows that swapped their
// values count 1 each and pass.
std::optional<QString> BasicInfo::checkUniqueInTable()
{
    for (const QStringList& fields : node_->unique) {
        QStringList conds;
        for (const QString& f : fields)
            conds << f + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(node_->table, conds.join(QStringLiteral(" AND ")));
        for (int row = 0; row < rows_->rowCount(); ++row) {
            if (!rows_->isChanged(row))
                continue;
            const QStringList values = uniqueValues(*rows_, row, fields);
            if (values.isEmpty())
                continue;
            // The values are bound untrimmed, as the buffer holds them, so that the row just
            // written matches itself; the trimmed ones serve for the blank test and the message.
            QVariantList binds;
            for (const QString& f : fields)
                binds << rows_->value(row, f);
            if (c_.scalar(sql, binds).toInt() > 1)
                return QStringLiteral("%1的%2“%3”已被其他记录使用，数据未保存！")
                    .arg(rowLabel(row), titlesOf(*node_, fields), values.join(QLatin1Char('/')));
        }
    }
    return std::nullopt;
}

// Works from the table rather than the held rows, so it covers the whole class, including drugs
// the user did not touch. A returned message makes save() leave without committing.
std::optional<QString> BasicInfo::recomputePurchasePrices()
{
    struct Change {
        QVariant bh;
        double value;
    };
    // Changes are gathered first and written after the query has gone out of scope, so no update
    // runs while its result is still being read on the same connection.
    std::vector<Change> changes;
    {
        QSqlQuery q = c_.exec(QStringLiteral("SELECT BH, YPMC, GRDJ, CFL, GRDJCFH FROM MZ_YD WHERE YPFL = ? ORDER BY BH")
                                  + dialect::forUpdate(c_.dialect()),
                              {node_->drugClass});
        while (q.next()) {
            const double cfl = q.value(3).toDouble();
            if (q.value(3).isNull() || cfl == 0)
                return QStringLiteral("药品“%1”的拆分率为0，无法计算拆分后购入单价，数据未保存！")
                    .arg(q.value(1).toString().trimmed());
            // GRDJ 30 with CFL 12 gives 2.5.
            const double value = prices::perSplitUnit(q.value(2).toDouble(), cfl);
            // Null needs its own test because it reads as 0 and would pass for equal when the
            // computed value is 0. Drugs whose stored value already agrees are not written.
            if (q.value(4).isNull() || q.value(4).toDouble() != value)
                changes.push_back({q.value(0), value});
        }
    }
    for (const Change& ch : changes)
        c_.exec(QStringLiteral("UPDATE MZ_YD SET GRDJCFH = ? WHERE BH = ?"), {ch.value, ch.bh});
    return std::nullopt;
}

// Unchanged drugs are left out, so the question does not return at each save for a drug already
// accepted at 0.
QStringList BasicInfo::zeroPriced() const
{
    QStringList names;
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (rows_->isChanged(row) && unpriced(rows_->value(row, QStringLiteral("CFHDJ"))))
            names << trimmed(rows_->value(row, QStringLiteral("YPMC")));
    }
    return names;
}

QString BasicInfo::zeroPriceQuestion(const QStringList& drugs)
{
    return QStringLiteral("药品“%1”的拆分后单价为0，开处方时将按0元收费。\n确定要保存吗？")
        .arg(drugs.join(QStringLiteral("”、“")));
}

// There are three outcomes: saved is true; refusal holds a message; or neither, when no rows are
// loaded or the user declines the question about zero prices.
BasicInfo::SaveResult BasicInfo::save(const Confirm& confirm)
{
    SaveResult out;
    if (!hasRows())
        return out;
    auto refused = [&](const QString& why) {
        out.refusal = why;
        return out;
    };
    // Comes first so that what it fills in is checked, logged and written along with the typed
    // values.
    model_->proposeForChangedRows();
    if (auto why = checkChanged())
        return refused(*why);
    // Follows checkChanged(), which has refused blank names, so there is a name to propose a class
    // from.
    model_->proposeMissingAllergyClasses();
    if (node_->isDrugs()) {
        // Uses LSDJ and CFL after checkChanged() has made numbers of them, and precedes
        // zeroPriced(), which then asks only about drugs that still have no price.
        model_->proposeMissingSplitPrices();
        if (auto why = checkSplitRatios())
            return refused(*why);
    }
    if (auto why = checkUniqueInRows())
        return refused(*why);
    // Asked before the transaction opens, so the database is not kept waiting on the user's
    // answer.
    if (node_->isDrugs())
        if (const QStringList free = zeroPriced(); !free.isEmpty() && !confirm(zeroPriceQuestion(free)))
            return out;

    QStringList newOperators;
    // Operators' rights follow them through renames and department moves.
    std::vector<OperatorRights::OperatorChange> operators;
    // Gathered before the write, while the buffer still tells new rows and original values apart.
    // Unchanged operators are listed too, with equal old and new values.
    if (node_->operators)
        for (int row = 0; row < rows_->rowCount(); ++row) {
            const QString name = trimmed(rows_->value(row, QStringLiteral("UserName")));
            const QString office = trimmed(rows_->value(row, QStringLiteral("MedOffice")));
            if (rows_->isNew(row)) {
                newOperators << name;
                // The blank old name and department mark an operator that did not exist before.
                operators.push_back({{}, {}, name, office});
                continue;
            }
            operators.push_back({trimmed(rows_->original(row, QStringLiteral("UserName"))),
                                 trimmed(rows_->original(row, QStringLiteral("MedOffice"))), name, office});
        }
    QStringList moved;

    // Passwords are set apart and never shown.
    const QStringList changes = rows_->pendingChanges({QStringLiteral("PassWord")});
    {
        // Each refusal inside this block returns before commit(), so the rows already written do
        // not become permanent.
        Transaction t(c_);
        rows_->write(c_);
        if (auto why = checkUniqueInTable())
            return refused(*why);
        moved = OperatorRights::followOperators(c_, operators);
        if (node_->isDrugs())
            if (auto why = recomputePurchasePrices())
                return refused(*why);
        // Logged on the same connection before the commit, so the entry stands or falls with the
        // changes it describes.
        if (!changes.isEmpty())
            audit::log(c_, ctx_,
                       {.action = audit::action::kBasicInfoSave, .table = rows_->table(),
                        .quantity = double(changes.size()), .after = changes.join(QLatin1Char('\n'))});
        t.commit();
    }
    // Waits for the commit: after a refusal the edits are still pending, and the user can correct
    // them and save again.
    rows_->accepted();
    model_->refresh();
    out.saved = true;
    out.notices << moved;
    // One notice for all the operators saved without a password.
    if (newOperators.size() == 1)
        out.notices << QStringLiteral("操作员“%1”还没有密码，请选中该操作员后点击“设置密码”为其设置密码。").arg(newOperators.first());
    else if (newOperators.size() > 1)
        out.notices << QStringLiteral("操作员“%1”还没有密码，请逐个选中这些操作员后点击“设置密码”为其设置密码。")
                           .arg(newOperators.join(QStringLiteral("”、“")));
    return out;
}

} // namespace zorvel::maintenance
