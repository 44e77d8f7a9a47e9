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
    // stock rows above 0. Rows are in code order, rows of one code in the
    // order they were made. The rows read last are kept, with the filter
    // cleared, when the same list is asked for again and its table's change
    // count (MZ_YPBD) has not moved since they were read; when it moved, only
    // the rows changed since (MZ_YPBDMX) are read again and put in place,
    // unless there are very many. A database without the counts is read
    // whole every time. Returns true when it read. Throws DbError.
    bool load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly);
    // The next load reads again.
    void invalidate() { kept_.reset(); }
    // How many times rows were read, and how many rows in all (tests,
    // benchmarks).
    int reads() const { return reads_; }
    qint64 rowsRead() const { return rowsRead_; }
    // Replaces the rows (tests, benchmarks).
    void setDrugs(std::vector<Drug> drugs);

    // The in-memory filter; a blank text shows every loaded row.
    void setFilter(const QString& text);
    QString filter() const { return filter_; }

    int loadedCount() const { return static_cast<int>(rows_.size()); }
    // The drug of a shown row.
    const Drug& drug(int row) const { return rows_[static_cast<size_t>(shown_[static_cast<size_t>(row)])].drug; }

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
        quint64 generation; // of the kept rows: a restore since makes it stale
    };
    // Reads the rows of table changed after count `from` up to `to` and puts
    // them in place (or takes them out when they no longer belong); false,
    // with nothing changed, when there are too many or the database does not
    // note them.
    bool refreshChanged(Connection& c, const QString& table, const QString& where, const QVariantList& binds,
                        qint64 from, qint64 to);
    std::optional<Kept> kept_;
    int reads_ = 0;
    qint64 rowsRead_ = 0;
    struct Row {
        Drug drug;
        qint64 id = 0; // its row's key (MZ_YF.RID, MZ_YD.BH)
        QString key;   // the five searched texts, lower case, joined
    };
    // Replaces the rows and clears the filter.
    void setRows(std::vector<Row> rows);
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::vector<int> shown_;
    QString filter_;
    QString priceTitle_ = QStringLiteral("拆分后单价");
};

} // namespace zorvel
