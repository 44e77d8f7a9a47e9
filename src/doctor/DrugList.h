#pragma once
// The drugs the doctor station offers: pharmacy stock rows while stock is
// managed, dictionary rows otherwise, filtered in memory while the doctor
// types (code, pinyin, custom code, name or alias "contains").

#include "stock/PagedDrugRows.h"
#include "ui/TableModels.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace zorvel {

class Connection;

struct Drug {
    QString dm, pym, zdym, ypmc, ypbm, gg, jldw, grdw, lsdw, ypfl;
    double grdj = 0, grdjcfh = 0, lsdj = 0, cfl = 0, cfhdj = 0, cfhsl = 0;
    QString yxq; // a pharmacy batch's expiry day "yyyy-MM-dd"; empty when not registered
};

// What a stored line (a template's) names its drug by.
struct DrugDescription {
    QString name, gg, grdw, lsdw; // YPMC, strength (规格), purchase and retail unit
    double cfl = 0;               // split ratio
};

// The drug such a line takes today: while stock is managed the matching
// pharmacy batch in stock and not expired that holds the most, otherwise the first matching
// dictionary row; nothing when none matches. Texts are compared trimmed and
// without regard to letter case. Throws DbError.
std::optional<Drug> currentDrug(Connection& c, bool stockManaged, const DrugDescription& want);

// The list is a filter over its rows (RowsModel): rowCount(), index() and
// drug() are of the rows the filter lets through.
class DrugList : public ContainsFilter {
public:
    enum class Choice { All, Western, Patent, Herbal };
    enum class Column { DM, PYM, YPMC, YPBM, CFL, CFHSL, CFHDJ, GG, JLDW, LSDW, YPFL };
    static constexpr int kNearExpiryDays = 30;

    // columns: the columns shown, in order.
    DrugList(std::vector<Column> columns, QObject* parent = nullptr);
    ~DrugList() override;
    // The caption of the CFHDJ column ("拆分后单价" unless set).
    void setPriceTitle(const QString& title) { priceTitle_ = title; }

    // Loads by choice from MZ_YF (stock managed) or MZ_YD; inStockOnly keeps
    // stock rows above 0 whose lot has not expired today; the filter is
    // cleared. A batch whose lot has expired shows 数量 0, and a batch of a
    // drug whose every unexpired lot in stock expires within
    // kNearExpiryDays shows on yellow. Rows are in code order, rows
    // of one code in the order they were made, those without a code where
    // the back end sorts NULL. The first rows are read at once, the rest a
    // page at a time: as a view scrolls to them, by readMore() (a window
    // waiting for input), by readAll(), or when a filter is set. A list
    // read whole is kept beyond this list (stock/PagedDrugRows.h): loaded
    // again, here or in another list, with the same choice from the same
    // table on the same connection and database, only the rows changed
    // since (MZ_YPBDMX) are read and put in place, unless there are very
    // many; a list still being read with nothing changed since reads on. A
    // database without the counts is read whole every time. Returns true
    // when it read rows. Throws DbError.
    bool load(Connection& c, bool stockManaged, Choice choice, bool inStockOnly);
    // The next load reads anew from the database, whatever is kept.
    void invalidate();
    // Reads the next page of a list read in part; whether rows are left to
    // read. A failure goes to rows().onFetchError, paging stopped.
    bool readMore();
    // Reads every row not read yet. Throws DbError.
    void readAll();
    // Every row of the list read: loadedCount() is its number. (A page
    // that could not be read leaves the list incomplete.)
    bool complete() const { return given_ || paged_.whole(); }
    // How many loads read, and how many rows were read in all (tests,
    // benchmarks).
    int reads() const { return reads_; }
    qint64 rowsRead() const { return paged_.rowsRead(); }
    // Replaces the rows (tests, benchmarks).
    void setDrugs(std::vector<Drug> drugs);

    // The in-memory filter; a blank text shows every loaded row. A text
    // reads the rows not read yet first, unless the window reads them
    // meanwhile (ContainsFilter::setReader): then it filters the rows read
    // so far, and the rest as they arrive.
    void setFilter(const QString& text);
    QString filter() const { return text(); }

    // Rows read (before the filter).
    int loadedCount() const { return rows_.rowCount(); }
    // The drug of a shown row.
    Drug drug(int row) const;
    // Every row read, shown or not.
    RowsModel& rows() { return rows_; }

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    // A row of a batch whose drug (name and strength) has no lot in stock
    // lasting beyond kNearExpiryDays: worked out for all rows at once, again
    // after the rows change.
    bool nearExpiry(int sourceRow) const;
    bool expired(int sourceRow) const;

    std::vector<Column> columns_;
    RowsModel rows_;
    mutable QHash<QString, bool> lasting_; // by name and strength: a lot lasts beyond the warning
    mutable bool lastingKnown_ = false;
    mutable QString today_;
    PagedDrugRows paged_{rows_};
    int reads_ = 0;
    bool given_ = false; // the rows set by setDrugs()
    QString priceTitle_ = QStringLiteral("拆分后单价");
};

} // namespace zorvel
