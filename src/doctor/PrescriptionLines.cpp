/*
 * Holds the lines of one prescription as an editable table and keeps their quantities and amounts
 * in step. start() leaves one empty line; taking a drug fills a line, and the methods that move on
 * add an empty one after it. group_ and sequence_ carry the numbers for the next line, so whoever
 * calls append() steps sequence_ first. Edits, taken drugs and changed doses pass through
 * recompute(), which derives the amounts and tells the views. The mode decides the columns and
 * whether a quantity is typed or worked out.
 */
#include "PrescriptionLines.h"

#include "DrugList.h"
#include "ui/Money.h"

#include <algorithm>

namespace zorvel {

namespace {

QString title(PrescriptionLines::Field f, PrescriptionLines::Mode m)
{
    using F = PrescriptionLines::Field;
    switch (f) {
    case F::SUBFZH:
        return QStringLiteral("序号");
    case F::MAINFZH:
        return QStringLiteral("组号");
    case F::CFLR:
        return m == PrescriptionLines::Mode::Western ? QStringLiteral("西医处方内容") : QStringLiteral("中医处方内容");
    case F::GG:
        return QStringLiteral("规格");
    case F::YYFS:
        return QStringLiteral("用药方式");
    case F::ZXPL:
        return QStringLiteral("执行频率");
    case F::YCJL:
        return QStringLiteral("一次剂量");
    case F::JLDW:
        return QStringLiteral("剂量单位");
    case F::YFBZ:
        return QStringLiteral("用法备注");
    case F::SL:
        return QStringLiteral("领用总量");
    case F::LSDW:
        return QStringLiteral("总量单位");
    // The two prices share a title because each mode shows only one of them: LSDJ for herbs, CFHDJ
    // for Western drugs.
    case F::LSDJ:
    case F::CFHDJ:
        return QStringLiteral("单价");
    case F::JE:
        return QStringLiteral("金额");
    }
    return {};
}

QString number(double v)
{
    // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 2.5 stays 2.5 without
    // trailing zeros.
    return QString::number(v, 'g', 15);
}

} // namespace

PrescriptionLines::PrescriptionLines(Mode mode, QObject* parent)
    : QAbstractTableModel(parent)
    , mode_(mode)
{
    using F = Field;
    // This order is the column order on screen; field() and column() translate by it. A herbal
    // grid has no group, frequency or quantity column, so column() gives -1 for those.
    if (mode == Mode::Western)
        columns_ = {F::SUBFZH, F::MAINFZH, F::CFLR, F::GG, F::YYFS, F::ZXPL, F::YCJL, F::JLDW, F::SL, F::LSDW, F::CFHDJ, F::JE};
    else
        columns_ = {F::SUBFZH, F::CFLR, F::GG, F::YCJL, F::JLDW, F::YFBZ, F::LSDJ, F::JE};
}

int PrescriptionLines::column(Field f) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == f)
            return static_cast<int>(i);
    return -1;
}

bool PrescriptionLines::editable(Field f) const
{
    switch (f) {
    case Field::JLDW:
        return mode_ == Mode::Western; // a herb's dose unit comes from the herb
    case Field::SUBFZH:
    case Field::MAINFZH:
    case Field::CFLR:
    case Field::YYFS:
    case Field::ZXPL:
    case Field::YCJL:
    case Field::YFBZ:
    case Field::SL:
        return true;
    default:
        return false;
    }
}

// doses_ and way_ are not reset, so a new herbal prescription begins with those last set.
void PrescriptionLines::start(const QString& visitNumber, const QString& prescriptionNumber)
{
    beginResetModel();
    visit_ = visitNumber;
    number_ = prescriptionNumber;
    lines_.clear();
    group_ = 1;
    sequence_ = 1;
    PrescriptionLine first;
    first.mzid = visit_;
    first.mzcfh = number_;
    first.zyfs = mode_ == Mode::Herbal ? doses_ : 1;
    first.yyfs = mode_ == Mode::Herbal ? way_ : QString();
    lines_.push_back(first);
    endResetModel();
}

// No column shows the visit number, so the views need no signal.
void PrescriptionLines::setVisitNumber(const QString& visitNumber)
{
    visit_ = visitNumber;
    for (PrescriptionLine& l : lines_)
        l.mzid = visitNumber;
}

// The amounts are kept as given; nothing is recomputed until a line is edited or posted.
void PrescriptionLines::setLines(std::vector<PrescriptionLine> lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    for (PrescriptionLine& l : lines_)
        l.posted = true;
    endResetModel();
}

// Uses sequence_ as it stands. The vector may move its lines here, so a reference taken before the
// call must not be used after it.
int PrescriptionLines::append(int group)
{
    PrescriptionLine l;
    l.mzid = visit_;
    l.mzcfh = number_;
    l.mainfzh = group;
    l.subfzh = sequence_;
    if (mode_ == Mode::Herbal) {
        l.zyfs = doses_;
        l.yyfs = way_;
    }
    const int row = count();
    // The line before counts as entered once another follows it.
    if (row > 0)
        lines_.back().posted = true;
    beginInsertRows({}, row, row);
    lines_.push_back(l);
    endInsertRows();
    return row;
}

void PrescriptionLines::changed(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// A herb's quantity is its single dose times the number of doses: 10 at 7 doses gives 70, and at a
// cfhdj of 0.05 an amount of 3.5. A Western line keeps the quantity typed. Herbal lines also take
// the common way here, which overwrites their own.
void PrescriptionLines::recompute(int row)
{
    if (row < 0 || row >= count())
        return;
    PrescriptionLine& l = lines_[static_cast<size_t>(row)];
    if (mode_ == Mode::Herbal) {
        l.zyfs = doses_;
        l.yyfs = way_;
        l.sl = l.ycjl * doses_;
    }
    l.je = l.sl * l.cfhdj;
    l.grdjcfhje = l.sl * l.grdjcfh;
    changed(row);
}

void PrescriptionLines::setDosesAndWay(int doses, const QString& way)
{
    doses_ = doses;
    way_ = way.trimmed();
    for (int row = 0; row < count(); ++row) {
        PrescriptionLine& l = lines_[static_cast<size_t>(row)];
        // The units are set before recompute(), whose signal then covers them too.
        l.lsdw = l.jldw;
        l.sldw = l.jldw; // a herb is counted in its dose unit
        recompute(row);
    }
}

// The row must exist; it is not checked. The line's numbers, usage, frequency and single dose stay
// as they were.
void PrescriptionLines::takeDrug(int row, const Drug& d)
{
    PrescriptionLine& l = lines_[static_cast<size_t>(row)];
    l.dm = d.dm;
    l.cflr = d.ypmc;
    l.jldw = d.jldw;
    l.grdw = d.grdw;
    l.lsdw = d.lsdw;
    l.sldw = d.lsdw;
    l.grdj = d.grdj;
    l.grdjcfh = d.grdjcfh;
    l.lsdj = d.lsdj;
    l.cfl = d.cfl;
    l.cfhdj = d.cfhdj;
    l.gg = d.gg;
    l.ypfl = d.ypfl;
    l.sl = 1;
    l.zyfs = mode_ == Mode::Herbal ? doses_ : 1;
    // A herb's quantity depends on its dose, so its amounts are left to recompute().
    if (mode_ == Mode::Western) {
        l.je = l.sl * l.cfhdj;
        l.grdjcfhje = l.sl * l.grdjcfh;
    }
    changed(row);
}

// Returns the row of the new empty line. There must be at least one line already.
int PrescriptionLines::takeDrugAndAppend(int currentRow, const Drug& d)
{
    // A row outside the grid, or one that already has a drug, gives way to the last line. With
    // rows 0 and 1 filled and row 2 empty, a drug taken on row 0 goes to row 2.
    int target = currentRow < 0 || currentRow >= count() ? count() - 1 : currentRow;
    if (lines_[static_cast<size_t>(target)].hasDrug())
        target = count() - 1;
    takeDrug(target, d);
    // A dose of 1 gives a herb at 7 doses a quantity of 7; a Western line keeps the 1 from
    // takeDrug().
    lines_[static_cast<size_t>(target)].ycjl = 1;
    recompute(target);
    group_ = lines_[static_cast<size_t>(target)].mainfzh;
    ++sequence_;
    return append(group_);
}

int PrescriptionLines::nextWesternLine(int currentRow)
{
    const PrescriptionLine& current = lines_[static_cast<size_t>(currentRow)];
    // From a filled line the new one joins the group of the last line; from an empty line it takes
    // that line's own group. This is read before append(), which may move the lines.
    group_ = current.hasDrug() ? lines_.back().mainfzh : current.mainfzh;
    recompute(currentRow);
    ++sequence_;
    return append(group_);
}

int PrescriptionLines::nextHerbalLine()
{
    PrescriptionLine& last = lines_.back();
    if (last.hasDrug()) {
        group_ = last.mainfzh;
        ++sequence_;
        return append(group_);
    }
    // An empty last line is used again instead of adding a second one, so sequence_ does not step.
    last.mzid = visit_;
    last.mzcfh = number_;
    last.mainfzh = group_;
    last.subfzh = sequence_;
    last.cflr.clear();
    changed(count() - 1);
    return count() - 1;
}

int PrescriptionLines::putLine(int currentRow, PrescriptionLine l)
{
    // The clamp below needs at least one line: with none its upper bound would be -1, under the
    // lower.
    if (lines_.empty())
        start(visit_, number_);
    // Of three lines, row -1 becomes 0 and row 9 becomes 2.
    const int current = std::clamp(currentRow, 0, count() - 1);
    group_ = lines_[static_cast<size_t>(current)].mainfzh;
    int row = current;
    // A filled line is not overwritten: the new one goes to the end, in the current line's group.
    // An empty current line is filled in place.
    if (lines_[static_cast<size_t>(current)].hasDrug()) {
        ++sequence_;
        row = append(group_);
    }
    PrescriptionLine& target = lines_[static_cast<size_t>(row)];
    // The line comes from elsewhere, so its visit, prescription and numbering are replaced by
    // those of its place here; drug, dose and usage are kept.
    l.mzid = visit_;
    l.mzcfh = number_;
    l.mainfzh = group_;
    l.subfzh = target.subfzh;
    l.posted = target.posted;
    if (l.sldw.isEmpty())
        l.sldw = l.lsdw;
    target = std::move(l);
    recompute(row);
    return row;
}

bool PrescriptionLines::removeLine(int row)
{
    if (lines_.empty() || row < 0 || row >= count())
        return false;
    // The grid keeps a line to type in: removing the only one starts the prescription again, with
    // group and sequence back at 1.
    if (count() == 1) {
        start(visit_, number_);
        return true;
    }
    beginRemoveRows({}, row, row);
    // The other lines are not renumbered and sequence_ does not go back: after removing 2 of 1, 2,
    // 3 the next line is 4.
    lines_.erase(lines_.begin() + row);
    endRemoveRows();
    return true;
}

void PrescriptionLines::post(int row)
{
    if (row < 0 || row >= count())
        return;
    // Computed first, so that a line counts as entered with its amounts up to date.
    recompute(row);
    lines_[static_cast<size_t>(row)].posted = true;
}

bool PrescriptionLines::anyPosted() const
{
    for (const PrescriptionLine& l : lines_)
        if (l.posted)
            return true;
    return false;
}

double PrescriptionLines::total() const
{
    double sum = 0;
    // Adds the amounts as computed, which recompute() does not round, so the sum can differ
    // slightly from adding the displayed figures.
    for (const PrescriptionLine& l : lines_)
        sum += l.je;
    return sum;
}

int PrescriptionLines::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows; Qt asks for models of this kind to answer 0 under a valid parent.
    return parent.isValid() ? 0 : count();
}

int PrescriptionLines::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PrescriptionLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const PrescriptionLine& l = line(index.row());
    const Field f = field(index.column());
    if (role == Qt::TextAlignmentRole) {
        const bool numeric = f == Field::YCJL || f == Field::SL || f == Field::LSDJ || f == Field::CFHDJ || f == Field::JE;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool empty = !l.hasDrug();
    switch (f) {
    case Field::SUBFZH:
        return l.subfzh;
    case Field::MAINFZH:
        return l.mainfzh;
    case Field::CFLR:
        return l.cflr;
    case Field::GG:
        return l.gg;
    case Field::YYFS:
        return l.yyfs;
    case Field::ZXPL:
        return l.zxpl;
    case Field::YCJL:
        // A line without a drug shows blanks instead of zeros, but a dose already typed there
        // stays visible.
        return empty && l.ycjl == 0 ? QString() : number(l.ycjl);
    case Field::JLDW:
        return l.jldw;
    case Field::YFBZ:
        return l.yfbz;
    case Field::SL:
        return empty && l.sl == 0 ? QString() : number(l.sl);
    case Field::LSDW:
        return l.lsdw;
    case Field::LSDJ:
        return empty ? QString() : money::text(l.lsdj);
    case Field::CFHDJ:
        return empty ? QString() : money::fixed(l.cfhdj, 4);
    case Field::JE:
        return empty && l.je == 0 ? QString() : money::text(l.je);
    }
    return {};
}

bool PrescriptionLines::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !editable(field(index.column())))
        return false;
    PrescriptionLine& l = lines_[static_cast<size_t>(index.row())];
    const QString text = value.toString().trimmed();
    bool ok = true;
    // Cleared text counts as 0, so emptying a dose or quantity is accepted. For text columns ok
    // may turn false here, but only the number cases look at it.
    const double n = text.isEmpty() ? 0.0 : text.toDouble(&ok);
    switch (field(index.column())) {
    case Field::SUBFZH:
    case Field::MAINFZH: {
        // Refuses an empty cell, 0, -1 and 1.5; the line then keeps its number.
        const int whole = text.toInt(&ok);
        if (!ok || whole <= 0)
            return false;
        (field(index.column()) == Field::SUBFZH ? l.subfzh : l.mainfzh) = whole;
        break;
    }
    case Field::CFLR:
        // What is typed there only filters the drug list; the name comes
        // from the drug taken.
        return false;
    case Field::YYFS:
        l.yyfs = text;
        break;
    case Field::ZXPL:
        l.zxpl = text;
        break;
    case Field::JLDW:
        l.jldw = text;
        break;
    case Field::YFBZ:
        l.yfbz = text;
        break;
    case Field::YCJL:
    case Field::SL:
        if (!ok || n < 0)
            return false;
        (field(index.column()) == Field::YCJL ? l.ycjl : l.sl) = n;
        break;
    default:
        return false;
    }
    // The amounts depend on the cell just changed, so the whole row is worked out and reported,
    // not only this cell.
    recompute(index.row());
    return true;
}

Qt::ItemFlags PrescriptionLines::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && editable(field(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant PrescriptionLines::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount()) {
        // The narrow columns' titles take two lines, so that the whole
        // Western line fits a 1024-pixel screen.
        const Field f = field(section);
        const QString t = title(f, mode_);
        // "一次剂量" breaks into "一次" and "剂量", "序号" into single characters; "单价" and the
        // six-character content titles stay on one line.
        if (t.size() == 4 || f == Field::SUBFZH || f == Field::MAINFZH)
            return t.left(t.size() / 2) + QLatin1Char('\n') + t.mid(t.size() / 2);
        return t;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace zorvel
