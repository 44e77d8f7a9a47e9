#pragma once
// The drugs the doctor station offers: pharmacy stock rows while stock is
// managed, dictionary rows otherwise, filtered in memory while the doctor
// types (code, pinyin, custom code, name or alias "contains").

#include <QAbstractTableModel>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace zorvel {

class Connection;

struct Drug {
    QString dm, pym, zdym, ypmc, ypbm, gg, jldw, grdw, lsdw, ypfl;
    double grdj = 0, grdjcfh = 0, lsdj = 0, cfl = 0, cfhdj = 0, cfhsl = 0;
};

// What a stored line (a template's) names its drug by.
struct DrugDescription {
    QString name, gg, grdw, lsdw; // YPMC, strength (规格), purchase and retail unit
    double cfl = 0;               // split ratio
};

// The drug such a line takes today: while stock is managed the matching
// pharmacy batch in stock that holds the most, otherwise the first matching
// dictionary row; nothing when none matches. Texts are compared trimmed and
// without regard to letter case. Throws DbError.
std::optional<Drug> currentDrug(Connection& c, bool stockManaged, const DrugDescription& want);

class DrugList : public QAbstractTableModel {
public:
    enum class Choice { All, Western, Patent, Herbal };
    enum class Column { DM, PYM, YPMC, YPBM, CFL, CFHSL, CFHDJ, GG, JLDW, LSDW, YPFL };

    // columns: the columns shown, in order.
    DrugList(std::vector<Column> columns, QObject* parent = nullptr);
    // The caption of the CFHDJ column ("拆分后单价" unless set).
    void setPriceTitle(const QString& title) { priceTitle_ = title; }

    // Loads by choice from MZ_YF (stock managed) or MZ_YD; inStockOnly keeps
    // stock rows above 0. The rows read last are kept, with the filter
    // cleared, when the same list is asked for again and its table's change
    // count (MZ_YPBD) has not moved since they were read; a database without
    // the counts is read every time. While stock is managed and the only
    // changes since were to batches' quantities, only the quantities are read
    // again and put in place (batches emptied leave an in-stock list; a batch
    // new to the list reads it all). Returns true when it read. Throws
    // DbError.
    bool load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly);
    // The next load reads again.
    void invalidate() { kept_.reset(); }
    // How many times the rows were read (tests, benchmarks).
    int reads() const { return reads_; }
    // Replaces the rows (tests, benchmarks).
    void setDrugs(std::vector<Drug> drugs);

    // The in-memory filter; a blank text shows every loaded row.
    void setFilter(const QString& text);
    QString filter() const { return filter_; }

    int loadedCount() const { return static_cast<int>(drugs_.size()); }
    // The drug of a shown row.
    const Drug& drug(int row) const { return drugs_[static_cast<size_t>(shown_[static_cast<size_t>(row)])]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Kept {
        const Connection* connection;
        bool stockManaged;
        Choice choice;
        bool inStockOnly;
        qint64 count;
        std::optional<qint64> quantityCount; // MZ_YF's quantity-only updates
    };
    // Puts the quantities read by `where` in place; false when a batch is
    // new to the list (then nothing was changed).
    bool patchQuantities(Connection& c, const QString& where, const QVariantList& binds);
    std::optional<Kept> kept_;
    int reads_ = 0;
    std::vector<Column> columns_;
    std::vector<Drug> drugs_;
    std::vector<qint64> rids_;   // per drug: its batch (MZ_YF.RID) while stock is managed
    std::vector<QString> keys_;  // per drug: the five searched texts, lower case, joined
    std::vector<int> shown_;
    QString filter_;
    QString priceTitle_ = QStringLiteral("拆分后单价");
};

} // namespace zorvel
