#pragma once
// Prescription templates (MZ_CFMB, one row per line, the template's own
// columns repeated on each): a new template made from the selected lines of
// the prescription being written, and the template window's list, ticks and
// the application of ticked lines to that prescription. TForm_CFMBSAVE and
// TForm_CFMB bind them to widgets.

#include "PrescriptionLines.h"
#include "db/RowBuffer.h"
#include "ui/TableModels.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvel {

struct LoginContext;

// The kind of a template as stored in CFLX: "西医" or "中医".
QString templateKind(PrescriptionLines::Mode mode);

// A new template ("保存为处方模板"), held in memory until it is saved.
class TemplateDraft {
public:
    TemplateDraft(const LoginContext& ctx, PrescriptionLines::Mode mode);

    // Copies the given rows of the prescription, in the grid's order; a row
    // without a drug is left out. Returns the number of lines taken.
    int build(const PrescriptionLines& lines, QList<int> rows);
    // The owner choices: the login department, the operator, "全院".
    QStringList owners() const;

    // The lines with the columns of the mode, read-only.
    QAbstractItemModel* model() { return &model_; }
    int lineCount() const { return rows_.rowCount(); }
    // "删除": false when there is no such line.
    bool removeLine(int row);
    // "取消": the lines as built.
    void revert();
    // Built or changed and not yet written.
    bool unsaved() const { return rows_.isDirty(); }
    bool saved() const { return !number_.isEmpty(); }
    // The number of the last save; empty before.
    QString number() const { return number_; }

    // "请输入模板名称" … : the three-line message when the name, the pinyin
    // code or the custom code is blank; empty when all are given.
    static QString missingFields(const QString& name, const QString& pinyin, const QString& code);
    // Writes the lines under the texts (trimmed) and owner, unticked, with
    // the first yyyyMMddHHmmss from now that no template holds, so that a
    // save again rewrites the same lines under a new number. Returns the
    // number. Throws DbError with nothing written.
    QString save(const QString& name, const QString& pinyin, const QString& code, const QString& owner);

private:
    const LoginContext& ctx_;
    PrescriptionLines::Mode mode_;
    RowBuffer rows_;
    std::vector<QVariantMap> built_;
    RowBufferModel model_;
    QString number_;
};

// The template search: the number contains the text, or the pinyin code,
// the name or the custom code begins with it (letter case ignored). True for
// a blank text.
bool templateMatches(const QString& text, const QString& number, const QString& name, const QString& pinyin,
                     const QString& code);

// Keeps the rows whose template passes the search; with a chosen number set
// (the lines grid), only the rows of that template.
class TemplateFilter : public ContainsFilter {
public:
    // The number, name, pinyin code and custom code of a source row's template.
    using Fields = std::function<QStringList(int sourceRow)>;
    TemplateFilter(Fields fields, QObject* parent = nullptr);
    void setChosen(const std::optional<QString>& number);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    Fields fields_;
    std::optional<QString> chosen_;
};

// The template window ("处方模板"): the templates of the mode, the lines of
// the chosen one with their ticks, and applying the ticked lines.
class TemplateBook {
public:
    TemplateBook(const LoginContext& ctx, PrescriptionLines::Mode mode);

    // 模板编号, 模板名称, 拼音码, 拥有者: filtered by the search.
    QAbstractItemModel* templates() { return &listFilter_; }
    // The lines of the chosen template, filtered by the search.
    QAbstractItemModel* lines() { return &linesFilter_; }
    ContainsFilter* templateFilter() { return &listFilter_; }
    // The lines of the template chosen, with their ticks: 序号 (the line's
    // place in its template), 选择 (a check box), 模板名称 … 单位 (the
    // quantity's unit, the retail unit), without the columns the mode hides.
    RowBufferModel& lineModel() { return linesModel_; }

    // Lists the templates of the mode (one row each), with ownOnly those of
    // the operator, the login department and "全院"; lines read before and
    // their pending ticks and removals are dropped. Nothing is chosen.
    // Throws DbError.
    void load(bool ownOnly);
    // Lists again by the owner choice, keeping the lines read and their
    // pending ticks; nothing is chosen. Throws DbError.
    void setOwnOnly(bool ownOnly);
    bool ownOnly() const { return ownOnly_; }
    // The search text for both grids.
    void setSearch(const QString& text);
    // Chooses the template of a row of templates(); -1 chooses none. A
    // template's lines are read the first time it is chosen and kept, with
    // their ticks, until load() or save(). Throws DbError, nothing chosen.
    void choose(int row);
    std::optional<QString> chosen() const { return chosen_; }

    // "全选" / "全清": every line of the chosen template.
    void tickAll(bool on);
    // A row of lines().
    void toggle(int row);
    bool ticked(int row) const;
    // "删除": a row of lines(); false when there is none.
    bool removeLine(int row);
    // "取消": the lines of every template read.
    void revert();
    bool unsaved() const;
    // "保存": ticks and removals of every template read in one transaction,
    // then the list again (a template without lines is gone) and the chosen
    // one chosen again. Throws DbError with nothing written.
    void save();

    struct Applied {
        enum class Outcome { Done, NotChosen, Missing, Failed } outcome = Outcome::Done;
        int lines = 0;       // lines put into the prescription
        int currentRow = 0;  // the prescription's current line afterwards
        QString message;     // what to show; empty when done
    };
    // "使用模板": the ticked lines of lines(), in its order, each matched
    // again against today's drug data (stock or dictionary by the stock mode)
    // and put into the prescription at currentRow with today's prices. Stops
    // at the first line whose drug no longer matches, or at a database error,
    // keeping the lines put so far; the last line put counts as entered.
    Applied apply(PrescriptionLines& target, int currentRow);

    static QString chooseFirstMessage();
    // The stop message for a drug that is not in the dictionary or pharmacy.
    static QString missingDrugMessage(bool stockManaged, const QString& name, const QString& spec);

private:
    int sourceRow(int row) const;
    // The lines of the template of that (trimmed) number, read when first asked.
    RowBuffer& linesOf(const QString& number);

    const LoginContext& ctx_;
    PrescriptionLines::Mode mode_;
    bool ownOnly_ = true;
    RowsModel list_;
    std::map<QString, std::unique_ptr<RowBuffer>> read_; // by trimmed number
    RowBufferModel linesModel_;
    TemplateFilter listFilter_;
    TemplateFilter linesFilter_;
    std::optional<QString> chosen_;
};

} // namespace zorvel
