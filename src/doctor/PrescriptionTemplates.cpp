/*
 * Makes prescription templates out of prescription lines and puts stored templates back into a
 * prescription. A template has no header row: each of its lines in MZ_CFMB repeats the number,
 * name, search codes and owner. TemplateDraft copies chosen lines into a buffer and stores them
 * under a new number. TemplateBook lists the templates, reads the lines of one when it is first
 * chosen and keeps that buffer, so edits to several templates wait together for one save(). Rows
 * passed in by the window are rows of the filtered views and are mapped to source rows before use.
 */
#include "PrescriptionTemplates.h"

#include "DrugList.h"
#include "VisitNumber.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "startup/LoginContext.h"

#include <algorithm>

namespace zorvel {

namespace {

// What the buffers of both classes load and write. The DISTINCT list query and the field names
// used in this code rely on these columns too.
const QStringList kLineColumns = {
    QStringLiteral("MBBH"), QStringLiteral("MBMC"), QStringLiteral("PYM"),  QStringLiteral("ZDYM"),
    QStringLiteral("CFLX"), QStringLiteral("HoldOperator"), QStringLiteral("Operator"), QStringLiteral("SELFLAG"),
    QStringLiteral("CFLR"), QStringLiteral("GG"),   QStringLiteral("YYFS"), QStringLiteral("ZXPL"),
    QStringLiteral("YCJL"), QStringLiteral("JLDW"), QStringLiteral("ZYFS"), QStringLiteral("SL"),
    QStringLiteral("GRDW"), QStringLiteral("LSDW"), QStringLiteral("LSDJ"), QStringLiteral("CFL"),
    QStringLiteral("JE"),   QStringLiteral("YFBZ"),
};

// Stored in HoldOperator as the owner and compared again by setOwnOnly(), so changing the text
// would drop templates already stored with it from the own list.
const QString kWholeClinic = QStringLiteral("全院");

// LSDW appears twice in the Western grid on purpose: once as the unit beside the total quantity
// and once as the retail unit.
QList<ColumnSpec> draftColumns(PrescriptionLines::Mode mode)
{
    using K = ColumnSpec::Kind;
    if (mode == PrescriptionLines::Mode::Western)
        return {{"CFLR", "处方内容"}, {"GG", "规格"},           {"YYFS", "用药方式"},   {"ZXPL", "执行频率"},
                {"YCJL", "一次剂量", K::Number}, {"JLDW", "剂量单位"}, {"SL", "领用总量", K::Number},
                {"LSDW", "单位"},     {"GRDW", "购入单位"},   {"LSDW", "零售单位"},   {"CFL", "拆分率", K::Number}};
    return {{"CFLR", "处方内容"}, {"GG", "规格"},         {"YFBZ", "用法标志"}, {"YCJL", "一次剂量", K::Number},
            {"JLDW", "剂量单位"}, {"ZYFS", "中药副数", K::Number}, {"GRDW", "购入单位"}, {"LSDW", "零售单位"},
            {"CFL", "拆分率", K::Number}};
}

// The template window's lines: 序号 and the tick first.
constexpr int kLineNumberColumn = 0;
// These two positions must match the first two entries of bookLineColumns(), since the model is
// told by index where its line numbers and ticks are.
constexpr int kTickColumn = 1;

QList<ColumnSpec> bookLineColumns(PrescriptionLines::Mode mode)
{
    using K = ColumnSpec::Kind;
    const bool western = mode == PrescriptionLines::Mode::Western;
    QList<ColumnSpec> columns = {{"", "序号", K::Number}, {"SELFLAG", "选择"}, {"MBMC", "模板名称"},
                                 {"CFLR", "处方内容"},   {"GG", "规格"}};
    if (western)
        columns << ColumnSpec{"ZXPL", "执行频率"} << ColumnSpec{"YYFS", "用药方式"};
    columns << ColumnSpec{"YFBZ", "用法备注"} << ColumnSpec{"YCJL", "一次剂量", K::Number}
            << ColumnSpec{"JLDW", "剂量单位"};
    if (western)
        columns << ColumnSpec{"SL", "领用总量", K::Number} << ColumnSpec{"LSDW", "单位"};
    else
        columns << ColumnSpec{"ZYFS", "中药副数", K::Number};
    return columns;
}

QString text(const RowBuffer& rows, int row, const char* column)
{
    return rows.value(row, QString::fromLatin1(column)).toString().trimmed();
}

// A NULL or a text that is not a number gives 0.
double number(const RowBuffer& rows, int row, const char* column)
{
    return rows.value(row, QString::fromLatin1(column)).toDouble();
}

} // namespace

// The CFLX value that keeps Western and herbal templates apart in their common table. It is
// written by build() and asked for in each query of the book, so both sides have to agree.
QString templateKind(PrescriptionLines::Mode mode)
{
    return mode == PrescriptionLines::Mode::Western ? QStringLiteral("西医") : QStringLiteral("中医");
}

// ---------------------------------------------------------------- TemplateDraft

TemplateDraft::TemplateDraft(const LoginContext& ctx, PrescriptionLines::Mode mode)
    : ctx_(ctx)
    , mode_(mode)
    , rows_(QStringLiteral("MZ_CFMB"), kLineColumns)
    , model_(rows_, draftColumns(mode))
{
}

int TemplateDraft::build(const PrescriptionLines& lines, QList<int> rows)
{
    // The selection may come in any order and name a row several times, for instance once per
    // selected cell: {3, 1, 3} becomes 1, 3. The template thus keeps the order of the
    // prescription.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const bool western = mode_ == PrescriptionLines::Mode::Western;
    built_.clear();
    for (int row : rows) {
        if (row < 0 || row >= lines.count() || !lines.line(row).hasDrug())
            continue;
        const PrescriptionLine& l = lines.line(row);
        // For herbs, doses and way belong to the whole prescription, so each line takes them from
        // there and not from itself. YFBZ is kept for herbal lines only. Number, name and owner
        // are missing until save() fills them in.
        built_.push_back({{QStringLiteral("CFLR"), l.cflr.trimmed()},
                          {QStringLiteral("GG"), l.gg},
                          {QStringLiteral("GRDW"), l.grdw},
                          {QStringLiteral("LSDW"), l.lsdw},
                          {QStringLiteral("JLDW"), l.jldw},
                          {QStringLiteral("CFL"), l.cfl},
                          {QStringLiteral("ZXPL"), l.zxpl},
                          {QStringLiteral("YCJL"), l.ycjl},
                          {QStringLiteral("SL"), l.sl},
                          {QStringLiteral("LSDJ"), l.lsdj},
                          {QStringLiteral("JE"), l.je},
                          {QStringLiteral("ZYFS"), western ? l.zyfs : lines.doses()},
                          {QStringLiteral("YYFS"), western ? l.yyfs : lines.way()},
                          {QStringLiteral("YFBZ"), western ? QString() : l.yfbz},
                          {QStringLiteral("CFLX"), templateKind(mode_)},
                          {QStringLiteral("SELFLAG"), 0}});
    }
    // A new draft has no number yet. revert() then fills the buffer from built_, so building and
    // undoing share one path.
    number_.clear();
    revert();
    return static_cast<int>(built_.size());
}

QStringList TemplateDraft::owners() const
{
    return {ctx_.medOffice, ctx_.userName, kWholeClinic};
}

bool TemplateDraft::removeLine(int row)
{
    if (row < 0 || row >= rows_.rowCount())
        return false;
    // built_ is left alone, which lets revert() bring the line back as long as the draft has not
    // been saved.
    model_.removeRow(row);
    return true;
}

void TemplateDraft::revert()
{
    if (saved()) {
        rows_.revert();
    } else {
        // The new buffer is assigned into the object the model was constructed on, so the model
        // goes on using it and only needs the refresh() below.
        rows_ = RowBuffer(QStringLiteral("MZ_CFMB"), kLineColumns);
        for (const QVariantMap& line : built_)
            rows_.appendRow(line);
    }
    model_.refresh();
}

QString TemplateDraft::missingFields(const QString& name, const QString& pinyin, const QString& code)
{
    // One blank field is enough to refuse, and the message then names all three.
    if (!name.trimmed().isEmpty() && !pinyin.trimmed().isEmpty() && !code.trimmed().isEmpty())
        return {};
    return QStringLiteral("请输入模板名称\n请输入模板拼音码\n请输入模板自定义码");
}

QString TemplateDraft::save(const QString& name, const QString& pinyin, const QString& code, const QString& owner)
{
    Connection& c = *ctx_.connection;
    Transaction t(c);
    // Stations saving templates at once take turns, so that a number found
    // free is written by one of them only (the embedded back end's
    // transaction already holds the file's write lock).
    if (c.isServer())
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {QStringLiteral("MZ_CFMB.MBBH")});
    // The lambda looks through the whole table, both kinds of template included, so a number is
    // unique across Western and herbal ones. It has to run after the lock above, or two stations
    // could find the same number free.
    const QString number = nextFreeTimeCode(MakeLongTimeCode(), [&c](const QString& candidate) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CFMB WHERE MBBH = ?"), {candidate}).toInt() > 0;
    });
    for (int row = 0; row < rows_.rowCount(); ++row) {
        rows_.setValue(row, QStringLiteral("MBBH"), number);
        rows_.setValue(row, QStringLiteral("MBMC"), name.trimmed());
        rows_.setValue(row, QStringLiteral("PYM"), pinyin.trimmed());
        rows_.setValue(row, QStringLiteral("ZDYM"), code.trimmed());
        rows_.setValue(row, QStringLiteral("HoldOperator"), owner.trimmed());
        rows_.setValue(row, QStringLiteral("Operator"), ctx_.userName);
        rows_.setValue(row, QStringLiteral("SELFLAG"), 0);
    }
    // accepted() follows the commit, so the buffer counts as stored only once the rows are. If
    // something throws before that, number_ also keeps its old value.
    rows_.write(c);
    t.commit();
    rows_.accepted();
    number_ = number;
    return number;
}

// ---------------------------------------------------------------- search

bool templateMatches(const QString& text, const QString& number, const QString& name, const QString& pinyin,
                     const QString& code)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    // The number matches anywhere, the other three only from their start: "02" finds number
    // 100234, but a name only if it begins with "02". Upper and lower case are equal.
    return number.contains(t, Qt::CaseInsensitive) || pinyin.trimmed().startsWith(t, Qt::CaseInsensitive)
        || name.trimmed().startsWith(t, Qt::CaseInsensitive) || code.trimmed().startsWith(t, Qt::CaseInsensitive);
}

TemplateFilter::TemplateFilter(Fields fields, QObject* parent)
    : ContainsFilter({}, parent)
    , fields_(std::move(fields))
{
}

void TemplateFilter::setChosen(const std::optional<QString>& number)
{
    // No value lets all templates through; a value, even an empty one, admits only rows with
    // exactly that number. The lines view uses this, while the template list never sets it.
    chosen_ = number;
    invalidateFilter();
}

bool TemplateFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const QStringList f = fields_(sourceRow); // number, name, pinyin, code
    // Only the row's number is trimmed here, so the chosen one has to arrive trimmed, as choose()
    // passes it.
    if (chosen_ && f[0].trimmed() != *chosen_)
        return false;
    return templateMatches(text(), f[0], f[1], f[2], f[3]);
}

// ---------------------------------------------------------------- TemplateBook

TemplateBook::TemplateBook(const LoginContext& ctx, PrescriptionLines::Mode mode)
    : ctx_(ctx)
    , mode_(mode)
    , list_({{"MBBH", "模板编号"}, {"MBMC", "模板名称"}, {"PYM", "拼音码"}, {"HoldOperator", "拥有者"}})
    , linesModel_(bookLineColumns(mode))
    , listFilter_([this](int row) {
        // The order number, name, pinyin, code is what filterAcceptsRow() indexes. ZDYM is not a
        // column of the list but is in its query, so a search finds a template by a code that is
        // not shown.
        QStringList out;
        for (const char* field : {"MBBH", "MBMC", "PYM", "ZDYM"})
            out << list_.value(row, QString::fromLatin1(field)).toString();
        return out;
    })
    , linesFilter_([this](int row) {
        const RowBuffer& rows = linesModel_.buffer();
        return QStringList{text(rows, row, "MBBH"), text(rows, row, "MBMC"), text(rows, row, "PYM"),
                           text(rows, row, "ZDYM")};
    })
{
    linesModel_.setLineNumbers(kLineNumberColumn);
    linesModel_.setTickColumn(kTickColumn);
    listFilter_.setSourceModel(&list_);
    linesFilter_.setSourceModel(&linesModel_);
    linesFilter_.setChosen(QString()); // nothing chosen: no lines
}

void TemplateBook::load(bool ownOnly)
{
    chosen_.reset();
    // The model lets go of its buffer before read_.clear() destroys it. Edits not yet saved are
    // lost with the buffers.
    linesModel_.setBuffer(nullptr);
    read_.clear();
    setOwnOnly(ownOnly);
}

void TemplateBook::setOwnOnly(bool ownOnly)
{
    ownOnly_ = ownOnly;
    // One row per template out of its many lines. read_ is not emptied here, so switching the
    // owner filter keeps edits made to templates already opened.
    QString sql = QStringLiteral("SELECT DISTINCT MBBH, MBMC, PYM, ZDYM, HoldOperator FROM MZ_CFMB WHERE CFLX = ?");
    QVariantList binds{templateKind(mode_)};
    if (ownOnly) {
        sql += QStringLiteral(" AND HoldOperator IN (?, ?, ?)");
        binds << ctx_.userName << ctx_.medOffice << kWholeClinic;
    }
    list_.load(*ctx_.connection, sql + QStringLiteral(" ORDER BY MBBH, MBMC"), binds);
    choose(-1);
}

RowBuffer& TemplateBook::linesOf(const QString& number)
{
    auto found = read_.find(number);
    if (found != read_.end())
        return *found->second;
    // The numbers as stored that the list shows under this one (a stored
    // number may carry blanks), so that the indexed column is matched as is.
    QStringList stored;
    // If the list holds "T1" and "T1 ", both trim to T1 and the query asks for both spellings, so
    // the lines of both come into one buffer.
    for (int row = 0; row < list_.rowCount(); ++row) {
        const QString raw = list_.value(row, QStringLiteral("MBBH")).toString();
        if (raw.trimmed() == number && !stored.contains(raw))
            stored << raw;
    }
    if (stored.isEmpty())
        stored << number;
    QVariantList binds{templateKind(mode_)};
    for (const QString& raw : stored)
        binds << raw;
    QStringList marks(stored.size(), QStringLiteral("?"));
    auto rows = std::make_unique<RowBuffer>(QStringLiteral("MZ_CFMB"), kLineColumns);
    rows->load(*ctx_.connection, QStringLiteral("CFLX = ? AND MBBH IN (%1)").arg(marks.join(QStringLiteral(", "))),
               binds, QStringLiteral("MBBH, RID"));
    // Entered only after the load succeeded, so a failed read leaves no empty buffer behind to be
    // taken for the template. The buffer sits behind a unique_ptr, and the reference stays valid
    // while other templates are added, until load() clears the map.
    return *read_.emplace(number, std::move(rows)).first->second;
}

void TemplateBook::setSearch(const QString& text)
{
    listFilter_.setText(text);
    linesFilter_.setText(text);
}

void TemplateBook::choose(int row)
{
    std::optional<QString> number;
    RowBuffer* rows = nullptr;
    // The row counts in the filtered list. Anything outside it, such as -1, clears the choice.
    if (row >= 0 && row < listFilter_.rowCount()) {
        number = list_.value(listFilter_.mapToSource(listFilter_.index(row, 0)).row(), QStringLiteral("MBBH"))
                     .toString()
                     .trimmed();
        try {
            rows = &linesOf(*number);
        } catch (const DbError&) {
            // A template that cannot be read leaves nothing chosen instead of the previous lines
            // under a new selection. The call with -1 does not reach linesOf(), so it cannot end
            // up here again.
            choose(-1);
            throw;
        }
    }
    chosen_ = number;
    linesModel_.setBuffer(rows);
    linesFilter_.setChosen(chosen_.value_or(QString()));
}

int TemplateBook::sourceRow(int row) const
{
    if (row < 0 || row >= linesFilter_.rowCount())
        return -1;
    return linesFilter_.mapToSource(linesFilter_.index(row, 0)).row();
}

void TemplateBook::tickAll(bool on)
{
    if (!chosen_)
        return;
    // Runs over the model's own rows, including those a search hides; apply() later visits only
    // the rows in view.
    for (int row = 0; row < linesModel_.rowCount(); ++row)
        linesModel_.setTicked(row, on);
}

void TemplateBook::toggle(int row)
{
    const int source = sourceRow(row);
    if (source >= 0)
        linesModel_.setTicked(source, !linesModel_.ticked(source));
}

bool TemplateBook::ticked(int row) const
{
    const int source = sourceRow(row);
    return source >= 0 && linesModel_.ticked(source);
}

bool TemplateBook::removeLine(int row)
{
    const int source = sourceRow(row);
    if (source < 0)
        return false;
    linesModel_.removeRow(source);
    return true;
}

void TemplateBook::revert()
{
    // Covers every template opened since the last load(), not just the chosen one; unsaved() and
    // save() look at the same set.
    for (auto& [number, rows] : read_)
        rows->revert();
    linesModel_.refresh();
}

bool TemplateBook::unsaved() const
{
    return std::any_of(read_.begin(), read_.end(), [](const auto& r) { return r.second->isDirty(); });
}

void TemplateBook::save()
{
    if (unsaved()) {
        Connection& c = *ctx_.connection;
        Transaction t(c);
        for (auto& [number, rows] : read_)
            rows->write(c);
        t.commit();
        for (auto& [number, rows] : read_)
            rows->accepted();
    }
    // Copied because load() resets the choice. The template is then looked up again by number in
    // the filtered list; if the search text hides it, nothing is chosen.
    const std::optional<QString> was = chosen_;
    load(ownOnly_);
    if (!was)
        return;
    for (int row = 0; row < listFilter_.rowCount(); ++row)
        if (listFilter_.index(row, 0).data().toString().trimmed() == *was)
            choose(row);
}

QString TemplateBook::chooseFirstMessage()
{
    return QStringLiteral("请先在左边的列表中选择一个处方模板！");
}

QString TemplateBook::missingDrugMessage(bool stockManaged, const QString& name, const QString& spec)
{
    const QString where = stockManaged ? QStringLiteral("药房") : QStringLiteral("药典");
    return QStringLiteral("药品名称:【%1】%2中没有此规格的药品\n规     格:【%3】\n"
                          "【药品名称、规格、购入单位、零售单位、剂量单位、拆分率】与【%2】现有的数据不匹配！】")
        .arg(name, where, spec);
}

TemplateBook::Applied TemplateBook::apply(PrescriptionLines& target, int currentRow)
{
    Applied a;
    // Starts as the caller's row and moves with each line put in, so the caller gets back its own
    // row when nothing was taken over.
    a.currentRow = currentRow;
    if (!chosen_) {
        a.outcome = Applied::Outcome::NotChosen;
        a.message = chooseFirstMessage();
        return a;
    }
    const bool stockManaged = ctx_.stockManaged();
    const RowBuffer& src = linesModel_.buffer();
    try {
        for (int row = 0; row < linesFilter_.rowCount(); ++row) {
            const int s = sourceRow(row);
            if (!linesModel_.ticked(s))
                continue;
            // These five values must identify the drug as it is today, in the stock or in the drug
            // catalogue depending on whether stock is managed. The dose unit is copied below but
            // is not part of the search.
            const DrugDescription want{text(src, s, "CFLR"), text(src, s, "GG"), text(src, s, "GRDW"),
                                       text(src, s, "LSDW"), number(src, s, "CFL")};
            const std::optional<Drug> drug = currentDrug(*ctx_.connection, stockManaged, want);
            if (!drug) {
                // Stops at the first drug not found. Lines already put into the prescription stay
                // there and are counted in a.lines.
                a.outcome = Applied::Outcome::Missing;
                a.message = missingDrugMessage(stockManaged, want.name, want.gg);
                break;
            }
            PrescriptionLine l;
            l.cflr = want.name;
            l.gg = want.gg;
            l.grdw = want.grdw;
            l.lsdw = want.lsdw;
            l.cfl = want.cfl;
            l.yyfs = text(src, s, "YYFS");
            l.zxpl = text(src, s, "ZXPL");
            l.yfbz = text(src, s, "YFBZ");
            l.jldw = text(src, s, "JLDW");
            l.ycjl = number(src, s, "YCJL");
            l.sl = number(src, s, "SL");
            l.zyfs = src.value(s, QStringLiteral("ZYFS")).toInt();
            // Prices and class are today's, never the template's.
            l.dm = drug->dm;
            l.grdj = drug->grdj;
            l.grdjcfh = drug->grdjcfh;
            l.lsdj = drug->lsdj;
            l.cfhdj = drug->cfhdj;
            l.ypfl = drug->ypfl;
            // putLine() returns the row to go on from, which is handed to it again for the next
            // ticked line.
            a.currentRow = target.putLine(a.currentRow, std::move(l));
            ++a.lines;
        }
    } catch (const DbError& e) {
        a.outcome = Applied::Outcome::Failed;
        a.message = QStringLiteral("使用处方模板失败！\n") + e.message();
    }
    // Also reached after a missing drug or a database error, so the lines taken over before the
    // stop are posted as well.
    if (a.lines > 0)
        target.post(a.currentRow);
    return a;
}

} // namespace zorvel
