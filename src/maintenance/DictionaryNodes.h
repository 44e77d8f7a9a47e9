#pragma once
// What the basic-information window can maintain: its tree of nodes, and for
// each leaf the table, the columns in grid order, the rows left out, the
// order, the pick lists, the search rule and the checks made at "保存".

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace zorvel::maintenance {

// Where a pick-list column takes its choices from.
enum class Choices {
    None,
    UseFlag,        // "启用", "停用"
    Departments,    // MZ_MedOffice names other than "信息科", read afresh
    DrugClass,      // the node's own class only
    ItemCategories, // MZ_XMDL names, then the categories of the stored items
    InsuranceTypes, // MZ_YBLX, 代码 order
    CoopTypes,      // MZ_HLLX, 代码 order
    StaffType,      // "医生" or nothing
    InUseNumber,    // "启用" (stored 1), "停用" (stored 0)
    Fixed,          // the column's own options
    AllergyClasses, // the classes of MZ_GMLB, then "无"
};

struct DictColumn {
    // Money: a number shown to the cent; Price: a price per split unit, shown
    // with up to 4 decimals and stored as it is.
    enum class Kind { Text, Number, Money, Integer, Price };
    QString field;
    QString title;
    Kind kind = Kind::Text;
    Choices choices = Choices::None;
    bool editable = true;
    QStringList options;   // Choices::Fixed
    bool nonNegative = false; // a number below 0 is refused at "保存"
    QString initial;       // what a row added by "增加" starts with
};

// How the search box filters the rows of a node.
// Rules: any of the node's search columns contains the text, or the
// pinyin initials of its value begin with it.
enum class Search { None, Drugs, ChargeItems, Rules };

struct DictNode {
    QString text;                  // the tree's caption
    QString table;                 // empty for a group node
    QString key = QStringLiteral("RID");
    std::vector<DictColumn> columns;
    QStringList hiddenColumns;     // held with the row, not shown
    QString where;                 // rows shown (hidden rows, drug class)
    QVariantList binds;
    QString orderBy;               // empty: as stored
    QString drugClass;             // drug nodes: their YPFL
    Search search = Search::None;
    QString nameColumn;            // must not be empty; the pinyin comes from it
    QString pinyinColumn;          // empty when the table has none
    std::vector<QStringList> unique; // column sets whose values must be unique
    QStringList required;          // further columns that must not be empty
    QStringList searchColumns;     // Search::Rules
    bool fixedRows = false;        // rows are neither added nor deleted
    bool operators = false;        // the operator list (rights, passwords)
    std::vector<DictNode> children;

    bool isGroup() const { return table.isEmpty(); }
    bool isDrugs() const { return !drugClass.isEmpty(); }
    int columnOf(const QString& field) const; // -1 when not shown
};

// The tree in its order: top-level nodes with their children.
const std::vector<DictNode>& dictionaryTree();
// A node by its caption, at any depth; nullptr when there is none.
const DictNode* findNode(const QString& text);

} // namespace zorvel::maintenance
