/*
 * Turns a mode name into a field table and result columns, and typed conditions into a WHERE
 * expression with bound values. ConditionList collects conditions without checking them against a
 * mode; where() then looks up each caption through Mode::field, gets one SQL fragment per
 * condition from conditionPiece and datePiece, and joins them. An unsuitable field, operator or
 * date therefore shows up only in where(), as text in refused, which a caller has to test before
 * using sql. Binds and ? marks must stay in the same order, so both grow in one pass.
 */
#include "CombinedQuery.h"

#include "db/EmptyDate.h"

#include <QDate>
#include <QDateTime>

namespace zorvel::combined {

namespace {

using K = ColumnSpec::Kind;

// The describing columns of a drug as the stock tables list them.
QList<ColumnSpec> drugColumns(const char* aliasTitle)
{
    // aliasTitle heads the YPBM column alone, because the callers title it differently:
    // stockInColumns passes 药品编码, supplierReturnColumns and pharmacyStockColumns pass 药品别名. A
    // column added here joins the results of all three, so MZ_YPRK, MZ_YPTH and MZ_YF must each
    // have it.
    return {{"DM", "代码"},
            {"PYM", "拼音码"},
            {"ZDYM", "自定义码"},
            {"YPMC", "药品名称"},
            {"YPBM", aliasTitle},
            {"GG", "规格"},
            {"JLDW", "剂量单位"},
            {"GRDW", "购入单位"},
            {"LSDW", "零售单位"}};
}

// A batch's lot or a stock document's row's.
QList<ColumnSpec> lotColumns()
{
    return {{"PH", "批号"}, {"YXQ", "有效期", K::DateTime}};
}

QList<ColumnSpec> stockInColumns()
{
    QList<ColumnSpec> c = {{"BH", "序号", K::Number}, {"RKDH", "入库单号"}};
    c += drugColumns("药品编码");
    c += lotColumns();
    c += QList<ColumnSpec>{{"GRDJ", "购入单价", K::Money},
                           {"GRDJCFH", "购入单价拆分后", K::Number},
                           {"LSDJ", "零售单价", K::Money},
                           {"CFL", "拆分率", K::Number},
                           {"CFHDJ", "拆分后单价", K::Number},
                           {"RKSL", "入库数量", K::Number},
                           {"CFHSL", "拆分后数量", K::Number},
                           {"RKJE", "入库金额", K::Money},
                           {"YPFL", "药品分类"},
                           {"JHDW", "入货单位"},
                           {"RKOperator", "入库操作员"},
                           {"RKDate", "入库时间", K::DateTime}};
    return c;
}

QList<ColumnSpec> supplierReturnColumns()
{
    QList<ColumnSpec> c = {{"BH", "编号", K::Number}, {"THDH", "退货单号"}};
    c += drugColumns("药品别名");
    c += lotColumns();
    c += QList<ColumnSpec>{{"GRDJ", "购入单价", K::Money},
                           {"GRDJCFH", "购入单价拆分后", K::Number},
                           {"LSDJ", "零售单价", K::Money},
                           {"CFL", "拆分率", K::Number},
                           {"CFHDJ", "拆分后单价", K::Number},
                           {"CFHSL", "拆分后数量", K::Number},
                           {"THJE", "退货金额", K::Money},
                           {"YPFL", "药品分类"},
                           {"THDW", "退货公司"},
                           {"THOperator", "退货操作员"},
                           {"THDate", "退货日期", K::DateTime}};
    return c;
}

QList<ColumnSpec> chargeColumns()
{
    return {{"XH", "序号", K::Number},
            {"MZID", "就诊号"},
            {"GHYYDate", "挂号预约日期", K::DateTime},
            {"MZCFH", "门诊处方号"},
            {"MZNAME", "姓名"},
            {"MZSEX", "性别"},
            {"MZAGEONE", "年龄"},
            {"MZAGETWO", "年龄月份"},
            {"MZWEIGHT", "体重"},
            {"MZADDRESS", "地址"},
            {"MZTEL", "联系电话"},
            {"SFZH", "身份证号"},
            {"MZDIAGNOSIS", "诊断"},
            {"FYLX", "费用类型"},
            {"JZKS", "就诊科室"},
            {"ZXKS", "执行科室"},
            {"SFXM", "收费项目"},
            {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number},
            {"SUMJE", "金额", K::Money},
            {"MainDoctor", "医师"},
            {"SFOperator", "收费操作员"},
            {"CreateDate", "创建日期", K::DateTime},
            {"SFDate", "收费日期", K::DateTime},
            {"TFDate", "退费日期", K::DateTime},
            {"TFOperator", "退费操作员"},
            {"FYDate", "发药日期", K::DateTime},
            {"FYOperator", "发药操作员"}};
}

QList<ColumnSpec> registrationColumns()
{
    return {{"XH", "序号", K::Number},
            {"MZID", "就诊号"},
            {"MZNAME", "姓名"},
            {"MZSEX", "性别"},
            {"MZAGEONE", "年龄"},
            {"MZAGETWO", "年龄月"},
            {"MZADDRESS", "地址"},
            {"MZTEL", "联系电话"},
            {"SFZH", "身份证号"},
            {"GHKS", "挂号科室"},
            {"GHDoctor", "挂号医生"},
            {"GHYYDate", "挂号预约日期", K::DateTime},
            {"JE", "金额", K::Money},
            {"GHCreateDate", "创建日期", K::DateTime},
            {"GHOperator", "挂号操作员"},
            {"THDate", "退号日期", K::DateTime},
            {"THOperator", "退号操作员"}};
}

QList<ColumnSpec> pharmacyStockColumns()
{
    QList<ColumnSpec> c = drugColumns("药品别名");
    c += lotColumns();
    c += QList<ColumnSpec>{{"LSDJ", "零售单价", K::Money},
                           {"CFL", "拆分率", K::Number},
                           {"CFHDJ", "拆分后单价", K::Number},
                           {"CFHSL", "拆分后数量", K::Number},
                           {"YPFL", "药品分类"}};
    return c;
}

QList<Field> chargeFields(bool withChargeOperator)
{
    // withChargeOperator is false only for MZ_MXZ_FY, whose conditions then cannot use 收费操作员: with
    // no such caption Mode::field returns null and where() refuses the condition. A third value of
    // true marks a date field, whose comparisons go through datePiece.
    QList<Field> f = {{"就诊科室", "JZKS"},    {"就诊号", "MZID"},      {"门诊处方号", "MZCFH"},
                      {"姓名", "MZNAME"},      {"联系电话", "MZTEL"},   {"费用类型", "FYLX"},
                      {"执行科室", "ZXKS"},    {"收费项目", "SFXM"},    {"医师", "MainDoctor"},
                      {"退费日期", "TFDate", true}, {"退费操作员", "TFOperator"}, {"收费日期", "SFDate", true}};
    if (withChargeOperator)
        f.append(Field{"收费操作员", "SFOperator"});
    return f;
}

QString stepColumn(Step s)
{
    switch (s) {
    case Step::Refunded:
        return QStringLiteral("TFDate");
    case Step::Withdrawn:
        return QStringLiteral("THDate");
    case Step::Dispensed:
        return QStringLiteral("FYDate");
    case Step::Returned:
        return QStringLiteral("TYDate");
    case Step::Any:
        break;
    }
    // Empty for Step::Any, which where() reads as no extra rule. A new Step without a case above
    // would also come out empty and list rows whose step has not happened.
    return {};
}

// One condition as SQL; the refusal names it when its value does not fit.
struct Piece {
    // Either sql with one bind for each ? in it, in the same order, or a non-empty refused:
    // "field" for an unknown caption or operator, "date" for a value that does not parse. where()
    // picks its message by that word.
    QString sql;
    QVariantList binds;
    QString refused;
};

Piece ok(const QString& sql, const QVariantList& binds)
{
    return {sql, binds, {}};
}

QString dayStart(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// A bound date-time, as the back end compares it with a date-time column.
QString stampParam(SqlDialect d)
{
    return d == SqlDialect::SqlServer ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
}

Piece datePiece(SqlDialect d, const QString& col, const QString& op, const QString& value)
{
    const QString p = stampParam(d);
    // Tried first because this format rejects text with a time part: only a bare day gets the
    // whole-day treatment, and anything else falls to the date-time parse below.
    const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) {
        // The whole day: from its midnight to the next day's.
        const QString lo = dayStart(day);
        // addDays carries over month ends: for 2024-02-29, lo is 2024-02-29 00:00:00 and hi is
        // 2024-03-01 00:00:00, the first instant outside the day. As hi is excluded, "=" still
        // takes a row stamped 23:59:59.
        const QString hi = dayStart(day.addDays(1));
        if (op == QLatin1String("="))
            return ok(QStringLiteral("(%1 >= %2 AND %1 < %2)").arg(col, p), {lo, hi});
        if (op == QLatin1String("<>"))
            return ok(QStringLiteral("(%1 < %2 OR %1 >= %2)").arg(col, p), {lo, hi});
        // Later than the day means from hi on: "> 2024-03-05" asks for 2024-03-06 00:00:00 or
        // later. Comparing with lo would let in a row from noon on the 5th.
        if (op == QLatin1String(">"))
            return ok(QStringLiteral("%1 >= %2").arg(col, p), {hi});
        if (op == QLatin1String(">="))
            return ok(QStringLiteral("%1 >= %2").arg(col, p), {lo});
        if (op == QLatin1String("<"))
            return ok(QStringLiteral("%1 < %2").arg(col, p), {lo});
        // Reached by whatever operator has no branch above; conditionPiece has already limited op
        // to operators() and taken 包含 out. A new operator in that list needs its own branch here,
        // or it would act as "<=".
        return ok(QStringLiteral("%1 < %2").arg(col, p), {hi}); // "<="
    }
    const QDateTime t = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!t.isValid())
        return {{}, {}, QStringLiteral("date")};
    return ok(QStringLiteral("%1 %2 %3").arg(col, op, p), {stampText(t)});
}

Piece conditionPiece(SqlDialect d, const Mode& m, const Condition& c)
{
    const Field* f = m.field(c.field);
    // c.op is written into the SQL text for plain comparisons, so membership in operators() is
    // what limits it to fixed words. A condition kept from another mode is refused when this mode
    // lacks its caption.
    if (!f || !operators().contains(c.op))
        return {{}, {}, QStringLiteral("field")};
    const QString col = dialect::checkedIdentifier(f->column);
    // Tested before the date branch, so 包含 on a date field accepts partial text such as "2024-03",
    // which datePiece would refuse.
    if (c.op == containsOperator()) {
        // Dates are matched in their stored text form on both back ends;
        // text matching ignores letter case on both.
        QString target = col;
        if (f->date && d == SqlDialect::SqlServer)
            target = QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(col);
        const QString like = d == SqlDialect::SqlServer ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
        return ok(QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(target, like), {containsPattern(c.value)});
    }
    if (f->date)
        return datePiece(d, col, c.op, c.value);
    return ok(QStringLiteral("%1 %2 ?").arg(col, c.op), {c.value});
}

} // namespace

// The pointer refers into this Mode's own fields, so it holds only while the Mode lives and fields
// is unchanged. Null when no caption matches exactly.
const Field* Mode::field(const QString& caption) const
{
    for (const Field& f : fields)
        if (f.caption == caption)
            return &f;
    return nullptr;
}

int Mode::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Several names share a table and differ by step: MZ_MXZ_TF reads MZ_MXZ with Step::Refunded,
// MZ_GH_TH reads MZ_GH with Step::Withdrawn. Mode::name keeps the requested word, so a statement
// has to take its table from Mode::table.
std::optional<Mode> mode(const QString& name, const QString& caption)
{
    Mode m;
    m.name = name;
    if (name == QLatin1String("MZ_YPRK")) {
        m.table = name;
        m.key = QStringLiteral("BH");
        m.fields = {{"入库单号", "RKDH"},       {"药品名称", "YPMC"},   {"进货单位", "JHDW"},
                    {"药品分类", "YPFL"},       {"入库操作员", "RKOperator"}, {"入库日期", "RKDate", true},
                    {"批号", "PH"},             {"有效期", "YXQ", true}};
        m.columns = stockInColumns();
        m.amount = QStringLiteral("RKJE");
    } else if (name == QLatin1String("MZ_YPTH")) {
        m.table = name;
        m.key = QStringLiteral("BH");
        m.fields = {{"退货单号", "THDH"},       {"药品名称", "YPMC"},   {"退货单位", "THDW"},
                    {"药品分类", "YPFL"},       {"退货操作员", "THOperator"}, {"退货日期", "THDate", true},
                    {"批号", "PH"},             {"有效期", "YXQ", true}};
        m.columns = supplierReturnColumns();
        m.amount = QStringLiteral("THJE");
    } else if (name == QLatin1String("MZ_MXZ") || name == QLatin1String("MZ_MXZ_TF")) {
        m.table = QStringLiteral("MZ_MXZ");
        m.key = QStringLiteral("XH");
        m.step = name == QLatin1String("MZ_MXZ_TF") ? Step::Refunded : Step::Any;
        m.fields = chargeFields(true);
        m.columns = chargeColumns();
        m.amount = QStringLiteral("SUMJE");
    } else if (name == QLatin1String("MZ_MXZ_FY")) {
        m.table = QStringLiteral("MZ_MXZ");
        m.key = QStringLiteral("XH");
        // An empty caption, or one without 退药, gives dispensed rows. The choice rests on the
        // wording alone, so a reworded caption must keep 退药 to go on listing returned rows.
        m.step = caption.contains(QStringLiteral("退药")) ? Step::Returned : Step::Dispensed;
        m.fields = chargeFields(false);
        m.fields += QList<Field>{{"发药日期", "FYDate", true},
                                 {"发药操作员", "FYOperator"},
                                 {"退药日期", "TYDate", true},
                                 {"退药操作员", "TYOperator"}};
        m.columns = chargeColumns();
        m.columns += QList<ColumnSpec>{{"TYDate", "退药日期", K::DateTime}, {"TYOperator", "退药操作员"}};
        m.amount = QStringLiteral("SUMJE");
    } else if (name == QLatin1String("MZ_GH") || name == QLatin1String("MZ_GH_TH")) {
        m.table = QStringLiteral("MZ_GH");
        m.key = QStringLiteral("XH");
        m.step = name == QLatin1String("MZ_GH_TH") ? Step::Withdrawn : Step::Any;
        m.fields = {{"挂号科室", "GHKS"},
                    {"就诊号", "MZID"},
                    {"姓名", "MZNAME"},
                    {"联系电话", "MZTEL"},
                    {"身份证号", "SFZH"},
                    {"挂号医生", "GHDoctor"},
                    {"挂号预约日期", "GHYYDate", true},
                    {"创建日期", "GHCreateDate", true},
                    {"挂号操作员", "GHOperator"},
                    {"退号日期", "THDate", true},
                    {"退号操作员", "THOperator"}};
        m.amount = QStringLiteral("JE");
        m.columns = registrationColumns();
    } else if (name == QLatin1String("MZ_YF")) {
        m.table = name;
        // Unlike the keys of the other modes, RID is not among the result columns, so
        // columnIndex(key) gives -1 here. amount stays empty as well.
        m.key = QStringLiteral("RID");
        m.fields = {{"药品名称", "YPMC"}, {"药品分类", "YPFL"}, {"药品拼音码", "PYM"}, {"药品代码", "DM"},
                    {"批号", "PH"},       {"有效期", "YXQ", true}};
        m.columns = pharmacyStockColumns();
    } else {
        return std::nullopt;
    }
    return m;
}

const QStringList& operators()
{
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<"),
                                    QStringLiteral("<>"), QStringLiteral(">="), QStringLiteral("<="),
                                    QStringLiteral("包含")};
    return ops;
}

QString containsOperator()
{
    return QStringLiteral("包含");
}

QString andWord()
{
    return QStringLiteral("并且");
}

QString orWord()
{
    return QStringLiteral("或者");
}

QString lineText(const Condition& c, bool first)
{
    // The line shows the value as typed, while the bound pattern comes from containsPattern with
    // its escapes. For 药品名称 包含 and the value 50% the line reads 药品名称 包含 '%50%%'.
    const QString value = c.op == containsOperator() ? QStringLiteral("%") + c.value + QStringLiteral("%") : c.value;
    const QString body = QStringLiteral("%1 %2 '%3'").arg(c.field, c.op, value);
    return first ? body : c.logic + QLatin1Char(' ') + body;
}

QString ConditionList::emptyValueMessage()
{
    return QStringLiteral("请在值中输入内容后再按“添加”键!");
}

QString ConditionList::noConditionMessage()
{
    return QStringLiteral("请添加查询条件!");
}

// Only a value that is empty after trimming is refused; whether field and op suit the mode is
// decided later in where(). The first condition is stored without a logic word whatever was
// passed, and remove() keeps that true.
QString ConditionList::add(const QString& field, const QString& op, const QString& value, const QString& logic)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return emptyValueMessage();
    conditions_.append({conditions_.isEmpty() ? QString() : logic, field, op, v});
    return {};
}

void ConditionList::remove(int index)
{
    if (index >= 0 && index < conditions_.size())
        conditions_.removeAt(index);
    // When A goes from the list A, 或者 B, the remaining B moves to the front and loses its word. An
    // index outside the list removes nothing.
    if (!conditions_.isEmpty())
        conditions_.first().logic.clear();
}

QStringList ConditionList::lines() const
{
    QStringList out;
    for (int i = 0; i < conditions_.size(); ++i)
        out << lineText(conditions_[i], i == 0);
    return out;
}

QString containsPattern(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 4);
    for (const QChar ch : value) {
        // The backslash is escaped too, since it is the ESCAPE character itself and would
        // otherwise change the meaning of the character after it. The value 5%_a becomes %5\%\_a%.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

Where where(SqlDialect d, const Mode& m, const QList<Condition>& conditions)
{
    Where w;
    if (conditions.isEmpty()) {
        // An empty list is refused rather than turned into an empty expression, so a mode is not
        // listed without conditions.
        w.refused = ConditionList::noConditionMessage();
        return w;
    }
    QStringList parts;
    for (int i = 0; i < conditions.size(); ++i) {
        const Condition& c = conditions[i];
        const Piece p = conditionPiece(d, m, c);
        // Stops at the first unusable condition. sql is still empty then, but binds may already
        // hold values of earlier conditions, so neither is to be used once refused is set.
        if (!p.refused.isEmpty()) {
            const QString named = QStringLiteral("第%1个条件“%2”").arg(i + 1).arg(lineText(c, true));
            // arg() applies to the literal after the plus sign, not to named, so a typed value
            // that contains "%1" stays in the message as it was entered.
            w.refused = p.refused == QLatin1String("date")
                ? named + QStringLiteral("的值不是日期（yyyy-mm-dd 或 yyyy-mm-dd hh:mm:ss），无法与“%1”比较！").arg(c.field)
                : named + QStringLiteral("无法用于本查询！");
            return w;
        }
        // A word other than 或者 counts as AND. The list A, 或者 B, 并且 C gives ((A) OR (B) AND (C)),
        // read as A, or B together with C. The parentheses round each piece are needed because a
        // piece can hold an OR of its own, as "<>" on a whole day does.
        if (i > 0)
            parts << (c.logic == orWord() ? QStringLiteral("OR") : QStringLiteral("AND"));
        parts << QLatin1Char('(') + p.sql + QLatin1Char(')');
        w.binds += p.binds;
    }
    w.sql = QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
    const QString step = stepColumn(m.step);
    // The rule adds text but no bind, so the fragment from isNotEmptyDate must contain no ? mark,
    // or the binds would no longer match.
    if (!step.isEmpty())
        w.sql += QStringLiteral(" AND ") + dialect::isNotEmptyDate(d, step);
    return w;
}

} // namespace zorvel::combined
