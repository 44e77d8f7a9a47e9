#include "DictionaryNodes.h"

namespace zorvel::maintenance {

namespace {

using K = DictColumn::Kind;

DictColumn text(const char* field, const char* title, Choices choices = Choices::None)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), K::Text, choices, true};
}
DictColumn number(const char* field, const char* title)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), K::Number, Choices::None, true};
}
DictColumn money(const char* field, const char* title)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), K::Money, Choices::None, true};
}
DictColumn price(const char* field, const char* title)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), K::Price, Choices::None, true};
}
DictColumn integer(const char* field, const char* title)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), K::Integer, Choices::None, true};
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
    n.columns = {text("代码", "代码"), text(name, name)};
    n.orderBy = QStringLiteral("代码");
    n.nameColumn = QString::fromUtf8(name);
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
    n.columns = {code == QLatin1String("XH") ? integer(codeField, codeTitle) : text(codeField, codeTitle),
                 text("PYM", "拼音码"), text(nameField, nameTitle)};
    if (ordered)
        n.orderBy = code;
    n.nameColumn = QString::fromUtf8(nameField);
    n.pinyinColumn = QStringLiteral("PYM");
    n.unique = {{code}};
    return n;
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
    return n;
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
            system};
}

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

int DictNode::columnOf(const QString& field) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const std::vector<DictNode>& dictionaryTree()
{
    static const std::vector<DictNode> tree = build();
    return tree;
}

const DictNode* findNode(const QString& text)
{
    return find(dictionaryTree(), text);
}

} // namespace zorvel::maintenance
