#pragma once
// The lines of the prescription being written (Western or herbal), held in
// memory until the save, with their numbering and amount rules, shown in the
// doctor station's grid.

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace zorvel {

struct Drug;

struct PrescriptionLine {
    QString mzid, mzcfh;
    int mainfzh = 1;   // group
    int subfzh = 1;    // line number
    QString dm, cflr, gg, yyfs, zxpl, jldw, grdw, lsdw, sldw, ypfl, yfbz;
    double ycjl = 0, sl = 0, grdj = 0, grdjcfh = 0, lsdj = 0, cfl = 0, cfhdj = 0, je = 0, grdjcfhje = 0;
    int zyfs = 1;
    bool posted = false;

    bool hasDrug() const { return !cflr.trimmed().isEmpty(); }
};

class PrescriptionLines : public QAbstractTableModel {
public:
    enum class Mode { Western, Herbal };
    enum class Field { SUBFZH, MAINFZH, CFLR, GG, YYFS, ZXPL, YCJL, JLDW, YFBZ, SL, LSDW, LSDJ, CFHDJ, JE };

    explicit PrescriptionLines(Mode mode, QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    // The grid's columns of this mode, in order.
    const std::vector<Field>& columns() const { return columns_; }
    int column(Field f) const; // -1 when not shown
    Field field(int column) const { return columns_[static_cast<size_t>(column)]; }
    // Whether the grid edits the field in this mode.
    bool editable(Field f) const;

    // A fresh first line: group 1, line 1.
    void start(const QString& visitNumber, const QString& prescriptionNumber);
    void setVisitNumber(const QString& visitNumber);
    // Shows stored lines (all counted as entered), e.g. the saved prescription.
    void setLines(std::vector<PrescriptionLine> lines);

    int count() const { return static_cast<int>(lines_.size()); }
    const PrescriptionLine& line(int row) const { return lines_[static_cast<size_t>(row)]; }
    const std::vector<PrescriptionLine>& lines() const { return lines_; }
    int groupNumber() const { return group_; }
    int lineSequence() const { return sequence_; }

    // Herbal settings of the whole prescription.
    int doses() const { return doses_; }
    QString way() const { return way_; }
    // Updates every line: doses, way of taking, counting unit and amounts.
    void setDosesAndWay(int doses, const QString& way);

    // Takes a drug into a line (quantity 1, one dose); Western amounts follow.
    void takeDrug(int row, const Drug& d);
    // Double-click on the drug list: into the current line, or into the last
    // one when the current line already has a drug; then a new line follows.
    // Returns the new line's row.
    int takeDrugAndAppend(int currentRow, const Drug& d);
    // Enter on the quantity (Western): the next line of the group. Returns its row.
    int nextWesternLine(int currentRow);
    // Enter on the dose (herbal): a new line after the last herb, or the empty
    // last line reused. Returns its row.
    int nextHerbalLine();
    // A line made elsewhere (from a prescription template) joins the group of
    // the current line: it fills the current line when that has no drug
    // (taking its line number), otherwise it is appended at the end with the
    // next line number. Its visit and prescription number are this
    // prescription's; amounts follow, and in the herbal mode the doses and way
    // of taking. Returns its row, the current line for the next one.
    int putLine(int currentRow, PrescriptionLine l);
    // Removes a line; the only line is replaced by a fresh first line.
    // False when there is no line.
    bool removeLine(int row);

    // Amounts (and herbal quantities) of one line from its current values.
    void recompute(int row);
    // The cursor left a line: it counts as entered.
    void post(int row);
    bool anyPosted() const;
    // Sum of the amounts of every line (the footer).
    double total() const;

    // Grid: numbers are edited as text; a text that is not a number is refused
    // and the cell keeps its value.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int append(int group);
    void changed(int row);

    Mode mode_;
    std::vector<Field> columns_;
    std::vector<PrescriptionLine> lines_;
    QString visit_, number_;
    int group_ = 1;
    int sequence_ = 1;
    int doses_ = 1;
    QString way_;
};

} // namespace zorvel
