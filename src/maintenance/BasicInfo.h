#pragma once
// src/maintenance owns keeping the clinic's data: basic information and the dictionaries, common entries, data
// cleanup, pushed templates and programs, backups and restores, the clinic's name and the move to a server.
//
// The rules of the basic-information window, without widgets: the rows of
// the chosen node held in a RowBuffer until "保存", the search and sort of
// the grid, the pick lists, and the checks and writes of "保存".
// TForm_NewXtwh binds them.

#include "DictionaryNodes.h"
#include "db/RowBuffer.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zorvel {

class Connection;
class RowBufferModel;
struct LoginContext;

namespace maintenance {

class DictionaryRows;

// The grid's rows as shown: the node's search applied, sorted by the column
// whose title was clicked (numbers as numbers, Chinese text in pinyin order),
// otherwise in loaded order.
class DictionaryView : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setNode(const DictNode* node);
    void setSearch(const QString& text);
    QString search() const { return text_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString cell(int sourceRow, const QString& field) const;
    QString initialsOf(const QString& name) const;
    const DictNode* node_ = nullptr;
    QString text_;
    mutable QHash<QString, QString> initials_; // pinyin initials of names searched
};

class BasicInfo {
public:
    explicit BasicInfo(const LoginContext& ctx);
    ~BasicInfo();
    BasicInfo(const BasicInfo&) = delete;
    BasicInfo& operator=(const BasicInfo&) = delete;

    const LoginContext& context() const { return ctx_; }

    // Shows a leaf: its rows afresh and its pick lists; the held changes of
    // the node shown before are thrown away. A group node (or nullptr) shows
    // no rows. Throws DbError; the grid is then empty.
    void choose(const DictNode* node);
    const DictNode* node() const { return node_; }
    bool hasRows() const { return node_ && !node_->isGroup(); }

    // The grid's model (search and sort over the held rows); stays the same
    // object for every node.
    DictionaryView* view() { return view_.get(); }
    // The held rows of the node; only valid while a leaf is shown.
    RowBuffer& rows() { return *rows_; }
    RowBufferModel* rowModel();
    // The choices of a pick-list column, empty for other columns.
    QStringList choices(int column) const;

    // "表名称", "当前选择：", and for drugs "共计：n条记录" (rows shown).
    QString tableName() const;
    QString chosenText() const;
    QString countText() const;

    bool canAdd() const { return hasRows() && !node_->fixedRows; }
    bool canDelete() const { return canAdd(); }
    // 用户权限 and 设置密码 under 操作员: the grid row has a user name.
    bool operatorRow(int viewRow) const;
    // The user name and department of an operator row, trimmed.
    QString userName(int viewRow) const;
    QString userOffice(int viewRow) const;
    // The stored operator of a grid row for 设置密码: its RID, or nothing (and
    // the message why) while the row has unsaved changes.
    std::optional<QVariant> savedOperator(int viewRow, QString* why) const;

    // "增加": appends an empty row (under a drug node its class is set) and
    // returns its grid row; the search is cleared so that it shows.
    int add();
    // 人员类型 of an operator row: "医生", or nothing.
    void setDoctor(int viewRow, bool doctor);
    // The grid row of an operator, by name and department; -1 when none.
    int operatorViewRow(const QString& name, const QString& office) const;
    // "删除": removes the grid row (held until "保存"); false when the grid
    // holds no rows.
    bool remove(int viewRow);
    // Rows copied from a spreadsheet, appended as new rows (drugs of the
    // node's class); nothing, and the message why, when a cell is bad or rows
    // cannot be added here.
    std::optional<QString> paste(const QString& text);
    // The grid row of the first row the last paste appended.
    int firstPastedRow() const { return firstPasted_; }

    // "取消": throws the held changes away.
    void cancel();
    bool isDirty() const;

    struct SaveResult {
        bool saved = false;
        QString refusal;     // why nothing was written
        QStringList notices; // after "数据保存成功!": things to do next
    };
    // Asked before a save goes on; true to go on.
    using Confirm = std::function<bool(const QString& question)>;
    // "保存": proposes the pinyin of changed rows that have none and the
    // 拆分后单价 of changed drugs that have none, checks the changed rows
    // (numbers, names, unique codes, and for drugs a split ratio above 0 on
    // every drug of the class), asks `confirm` when a changed drug would
    // sell at 0 (naming it), then writes them and, under a drug node,
    // recomputes GRDJCFH = GRDJ / CFL at full precision for every drug of
    // the class, all in one transaction; a renamed operator keeps his rights
    // under the new name, one moved to another department loses those of the
    // old one (a notice says so). A refusal, or a question answered no (saved false,
    // no refusal), writes nothing and keeps the held rows. Throws DbError
    // (nothing written).
    SaveResult save(const Confirm& confirm);
    // The question before a drug is saved that would sell at 0.
    static QString zeroPriceQuestion(const QStringList& drugs);

    static QString noRowsMessage() { return QStringLiteral("无记录可删除！"); }
    static QString savedMessage() { return QStringLiteral("数据保存成功!"); }

    // "第n行": a buffered row named by its place in the grid.
    QString rowLabel(int sourceRow) const;
    int sourceRow(int viewRow) const;

private:
    void loadChoices();
    std::optional<QString> checkChanged();
    std::optional<QString> checkSplitRatios() const;
    // The new or changed drugs whose 拆分后单价 is empty or 0.
    QStringList zeroPriced() const;
    std::optional<QString> checkUniqueInRows() const;
    std::optional<QString> checkUniqueInTable();
    std::optional<QString> recomputePurchasePrices();

    const LoginContext& ctx_;
    Connection& c_;
    const DictNode* node_ = nullptr;
    std::unique_ptr<RowBuffer> rows_;
    std::unique_ptr<DictionaryRows> model_;
    std::unique_ptr<DictionaryView> view_;
    std::vector<QStringList> choices_;
    int firstPasted_ = -1;
};

} // namespace maintenance
} // namespace zorvel
