#include "DictionaryNodes.h"

#include "schema/SafetyRules.h"

namespace zorvel::maintenance {

namespace {

using K = DictColumn::Kind;

DictColumn column(const char* field, const char* title, K kind, Choices choices = Choices::None)
{
    DictColumn c;
    c.field = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    c.kind = kind;
    c.choices = choices;
    return c;
}
DictColumn text(const char* field, const char* title, Choices choices = Choices::None)
{
    return column(field, title, K::Text, choices);
}
DictColumn number(const char* field, const char* title)
{
    return column(field, title, K::Number);
}
DictColumn money(const char* field, const char* title)
{
    return column(field, title, K::Money);
}
DictColumn price(const char* field, const char* title)
{
    return column(field, title, K::Price);
}
DictColumn integer(const char* field, const char* title)
{
    return column(field, title, K::Integer);
}
DictColumn fixed(DictColumn c)
{
    c.editable = false;
    return c;
}

// A dictionary of code and name, both Chinese columns, in code order.
DictNode codeAndName(const char* table, const char* name)
{
    DictNode n;
    n.text = QString::fromUtf8(name);
    n.table = QString::fromUtf8(table);
    // The name is caption, field and title at once: codeAndName("MZ_DW", "零售单位") needs a column
    // 零售单位 in MZ_DW. A table whose column is called otherwise cannot use this builder.
    n.columns = {text("代码", "代码"), text(name, name)};
    n.orderBy = QStringLiteral("代码");
    n.nameColumn = QString::fromUtf8(name);
    // One set of one column: the code must be unique, while names may repeat.
    n.unique = {{QStringLiteral("代码")}};
    return n;
}

// A dictionary of code, pinyin and name with English column names.
DictNode codePinyinName(const char* caption, const char* table, const char* codeField, const char* codeTitle,
                        const char* nameField, const char* nameTitle, bool ordered)
{
    DictNode n;
    n.text = QString::fromUtf8(caption);
    n.table = QString::fromUtf8(table);
    const QString code = QString::fromUtf8(codeField);
    // The kind of the code column follows from its field name: XH is an integer, another name such
    // as DM is text.
    n.columns = {code == QLatin1String("XH") ? integer(codeField, codeTitle) : text(codeField, codeTitle),
                 text("PYM", "拼音码"), text(nameField, nameTitle)};
    // Without an order the rows come as stored; of the nodes built here only 执行频率 asks for that.
    if (ordered)
        n.orderBy = code;
    n.nameColumn = QString::fromUtf8(nameField);
    n.pinyinColumn = QStringLiteral("PYM");
    n.unique = {{code}};
    return n;
}

DictColumn options(DictColumn c, QStringList choices)
{
    c.choices = Choices::Fixed;
    c.options = std::move(choices);
    return c;
}
DictColumn starting(DictColumn c, const char* value)
{
    c.initial = QString::fromUtf8(value);
    return c;
}

DictNode drugs(const char* drugClass)
{
    DictNode n;
    n.text = QString::fromUtf8(drugClass);
    n.table = QStringLiteral("MZ_YD");
    n.key = QStringLiteral("BH");
    n.columns = {text("DM", "代码"),        text("PYM", "拼音码"),    text("ZDYM", "自定义码"),
                 text("YPMC", "药品名称"),  text("YPBM", "药品别名"), text("GG", "规格"),
                 text("JLDW", "剂量单位"),  text("GRDW", "入库单位"), text("LSDW", "零售单位"),
                 money("GRDJ", "购入单价"), money("LSDJ", "零售单价"), number("CFL", "拆分率"),
                 price("CFHDJ", "拆分后单价"), text("YPFL", "药品分类", Choices::DrugClass),
                 // The lower stock limit in split units: the warnings list a drug below it.
                 number("KCXX", "库存下限")};
    // The stock copies its purchase unit from RKDW; it is kept equal to GRDW.
    n.hiddenColumns = {QStringLiteral("RKDW")};
    n.where = QStringLiteral("YPFL = ?");
    n.binds = {n.text};
    n.orderBy = QStringLiteral("DM");
    n.drugClass = n.text;
    n.search = Search::Drugs;
    n.nameColumn = QStringLiteral("YPMC");
    n.pinyinColumn = QStringLiteral("PYM");
    n.unique = {{QStringLiteral("DM")}};
    // A Western drug (or a patent medicine) may carry an allergy class,
    // proposed from its name.
    if (n.drugClass != QStringLiteral("中草药"))
        n.columns.push_back(text(schema::kDrugAllergyColumn, "过敏类别", Choices::AllergyClasses));
    return n;
}

// A table of the prescription-safety rules: searched by its names and
// their pinyin, every name and the limit required.
DictNode rules(const char* caption, const char* table, std::vector<DictColumn> columns, QStringList required,
               QStringList search, QStringList unique)
{
    DictNode n;
    n.text = QString::fromUtf8(caption);
    n.table = QString::fromLatin1(table);
    n.columns = std::move(columns);
    n.nameColumn = n.columns.front().field;
    n.required = std::move(required);
    n.search = Search::Rules;
    n.searchColumns = std::move(search);
    n.unique = {std::move(unique)};
    return n;
}

DictNode safetyRules()
{
    DictColumn most = number("ZDJL", "每付最大剂量");
    most.nonNegative = true;
    DictNode group;
    group.text = QStringLiteral("合理用药");
    group.children = {
        rules("配伍禁忌", schema::kPairsTable,
              {text("YWA", "药物甲"), text("YWB", "药物乙"),
               options(text("LB", "类别"), {QStringLiteral("十八反"), QStringLiteral("十九畏")}), text("SM", "说明")},
              {QStringLiteral("YWB")}, {QStringLiteral("YWA"), QStringLiteral("YWB")},
              {QStringLiteral("YWA"), QStringLiteral("YWB")}),
        rules("药材别名", schema::kAliasTable, {text("YCMC", "药材名"), text("BM", "别名或所含药材"), text("SM", "说明")},
              {QStringLiteral("BM")}, {QStringLiteral("YCMC"), QStringLiteral("BM")},
              {QStringLiteral("YCMC"), QStringLiteral("BM")}),
        rules("妊娠禁忌", schema::kPregnancyTable,
              {text("YPMC", "药品名称"),
               starting(options(text("YPLX", "药品分类"),
                                {QStringLiteral("中草药"), QStringLiteral("中成药"), QStringLiteral("西药")}),
                        "中草药"),
               options(text("JB", "级别"), {QStringLiteral("禁用"), QStringLiteral("慎用")}), text("SM", "说明")},
              {QStringLiteral("YPLX"), QStringLiteral("JB")}, {QStringLiteral("YPMC")},
              {QStringLiteral("YPMC"), QStringLiteral("YPLX")}),
        rules("剂量上限", schema::kDoseTable,
              {text("YCMC", "药材名"), most, starting(text("JLDW", "单位"), "g"),
               options(text("DX", "毒性"), {QStringLiteral("大毒"), QStringLiteral("有毒"), QStringLiteral("小毒"), QString()}),
               text("SM", "说明")},
              {QStringLiteral("ZDJL")}, {QStringLiteral("YCMC")}, {QStringLiteral("YCMC")}),
        rules("过敏类别", schema::kAllergyClassTable, {text("LBMC", "过敏类别"), text("GJC", "药名关键字"), text("SM", "说明")},
              {QStringLiteral("GJC")}, {QStringLiteral("LBMC"), QStringLiteral("GJC")}, {QStringLiteral("GJC")}),
    };
    return group;
}

DictColumn inUseNumber(DictColumn c)
{
    c.choices = Choices::InUseNumber;
    return c;
}

std::vector<DictNode> build()
{
    DictNode offices;
    offices.text = QStringLiteral("科室");
    offices.table = QStringLiteral("MZ_MedOffice");
    offices.columns = {text("DM", "代码"), text("PYM", "拼音码"), text("ZDYM", "自定义码"), text("MedOffice", "科室"),
                       text("UseFlag", "使用标志", Choices::UseFlag)};
    offices.where = QStringLiteral("(MedOffice IS NULL OR MedOffice <> ?)");
    offices.binds = {QStringLiteral("信息科")};
    offices.nameColumn = QStringLiteral("MedOffice");
    offices.pinyinColumn = QStringLiteral("PYM");
    offices.unique = {{QStringLiteral("DM")}};

    DictNode users;
    users.text = QStringLiteral("操作员");
    users.table = QStringLiteral("MZ_User");
    // 人员类型 marks the doctors that registration and examination orders offer.
    users.columns = {text("UserId", "编号"), text("UserName", "用户名称"),
                     text("MedOffice", "科室", Choices::Departments), text("UseFlag", "使用标志", Choices::UseFlag),
                     text("DocNurseType", "人员类型", Choices::StaffType)};
    users.where = QStringLiteral("(UserName IS NULL OR UserName <> ?)");
    users.binds = {QStringLiteral("Admin")};
    users.nameColumn = QStringLiteral("UserName");
    users.unique = {{QStringLiteral("UserId")}, {QStringLiteral("MedOffice"), QStringLiteral("UserName")}};
    users.operators = true;

    DictNode drugGroup;
    drugGroup.text = QStringLiteral("药品项目");
    drugGroup.children = {drugs("西药"),
                          drugs("中成药"),
                          drugs("中草药"),
                          codeAndName("MZ_BZ", "进货包装"),
                          codeAndName("MZ_DW", "零售单位"),
                          codeAndName("MZ_JLDW", "剂量单位"),
                          codeAndName("MZ_YPDL", "药品大类"),
                          codeAndName("MZ_JX", "剂型")};

    DictNode items;
    items.text = QStringLiteral("收费项目");
    items.table = QStringLiteral("MZ_SFXM");
    items.columns = {text("收费代码", "收费代码"),
                     text("拼音码", "拼音码"),
                     text("自定义码", "自定义码"),
                     text("项目大类", "项目大类", Choices::ItemCategories),
                     text("收费项目", "收费项目"),
                     text("单位", "单位"),
                     money("单价", "单价"),
                     inUseNumber(integer("使用标志", "使用标志")),
                     text("医保类型", "医保类型", Choices::InsuranceTypes),
                     text("合疗类型", "合疗类型", Choices::CoopTypes),
                     text("说明1", "说明1"),
                     text("说明2", "说明2"),
                     text("说明3", "说明3")};
    items.orderBy = QStringLiteral("收费代码");
    items.search = Search::ChargeItems;
    items.nameColumn = QStringLiteral("收费项目");
    items.pinyinColumn = QStringLiteral("拼音码");
    items.unique = {{QStringLiteral("收费代码")}};

    DictNode itemGroup;
    itemGroup.text = QStringLiteral("诊疗项目");
    itemGroup.children = {items, codeAndName("MZ_XMDL", "项目大类")};

    DictNode system;
    system.text = QStringLiteral("系统设置");
    system.table = QStringLiteral("MZ_System");
    system.columns = {fixed(integer("xh", "序号")), fixed(text("Type", "类型")), text("Parameter", "值"),
                      fixed(text("Notes", "备注"))};
    system.fixedRows = true;

    return {offices,
            users,
            codeAndName("MZ_YBLX", "医保类型"),
            codeAndName("MZ_HLLX", "合疗类型"),
            drugGroup,
            itemGroup,
            codePinyinName("西药用药方式", "MZ_YYFS", "DM", "代码", "YYFS", "用药方式", true),
            codePinyinName("中草药用药方式", "MZ_ZCYYYFS", "XH", "序号", "YYFS", "用药方式", true),
            codePinyinName("中草药用法备注", "MZ_YFBZ", "XH", "序号", "YFBZ", "用法备注", true),
            codePinyinName("执行科室", "MZ_ZXKS", "DM", "代码", "ZXKS", "执行科室", true),
            codePinyinName("执行频率", "MZ_ZXPL", "DM", "代码", "ZXPL", "执行频率", false),
            system,
            safetyRules()};
}

// Compares a node before its children and finishes its subtree before the next sibling, so the
// first match in tree order wins. 零售单位 is found as the fifth child of 药品项目. The pointer leads into
// the given vector and lives no longer than it.
const DictNode* find(const std::vector<DictNode>& nodes, const QString& text)
{
    for (const DictNode& n : nodes) {
        if (n.text == text)
            return &n;
        if (const DictNode* child = find(n.children, text))
            return child;
    }
    return nullptr;
}

} // namespace

// Ignores case: for a drug node "ypmc" gives 3, the fourth column. Hidden columns are not
// searched, so RKDW gives -1.
int DictNode::columnOf(const QString& field) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const std::vector<DictNode>& dictionaryTree()
{
    // Built on the first call and never changed, which keeps the pointers from findNode() valid.
    static const std::vector<DictNode> tree = build();
    return tree;
}

const DictNode* findNode(const QString& text)
{
    return find(dictionaryTree(), text);
}

} // namespace zorvel::maintenance
