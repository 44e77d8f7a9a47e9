/*
 * Walks the rows once and stacks bands down the page from the cursor y_, opening a new page when
 * the next band does not fit. Flow holds the state of one run: run() drives the rows, place()
 * checks a band's print condition and lays it out, fit() breaks or splits it, and put() moves its
 * pieces onto the last page. Bands read their values through Values, which ties a row scope to
 * Flow's lookup. Lengths are in millimetres. The total page count is only known at the end, so
 * finish() writes it into the text then.
 */
#include "ReportLayout.h"

#include "BandLayout.h"
#include "TemplateError.h"
#include "ValueFormat.h"

#include <QDateTime>
#include <limits>
#include <map>

namespace zorvel::reports {

namespace {

// Slack against rounding in summed heights: a band of 20 mm still goes into 19.995 mm of room.
constexpr double kEpsilon = 0.01;
// A template that makes every row a page of its own cannot fill the memory.
constexpr int kMaxPages = 20000;
// Stands for the page count until the last page is known.
const QString kPageCountMark = QString(QChar(0xE000));

// The rows a band sees: the current row for fields, a range for sums.
struct Scope {
    int row = -1;
    int first = 0;
    // Inclusive; the default range, 0 to -1, holds no row.
    int last = -1;
};

// Good for one run, as run() moves out_ away. Template, dataset and answers are held by reference
// and must outlive it; the page setup is copied because layoutReport() passes a temporary.
class Flow {
public:
    Flow(const ReportTemplate& t, const ReportData& data, const VariableAnswers& answers, const PageSetup& page)
        : t_(t)
        , data_(data)
        , answers_(answers)
        , page_(page)
        , groups_(t.groups())
        , now_(QDateTime::currentDateTime())
    {
        out_.name = t.name;
        out_.page = page;
        for (const GroupLevel& g : groups_)
            groupColumns_.push_back(data.column(g.field));
        groupStart_.assign(groups_.size(), 0);
    }

    PreparedReport run()
    {
        const int n = data_.rowCount();
        const Band* detail = t_.band(BandKind::Detail);
        nextRow_ = 0;
        startPage();
        for (int r = 0; r < n; ++r) {
            nextRow_ = r;
            // With two levels, a row where only the inner key changes gives 1: the outer group
            // stays open and gets no second header.
            const int level = firstChangedLevel(r);
            if (level < static_cast<int>(groups_.size()))
                keepHeadersWithRow(level, r, detail);
            for (int l = level; l < static_cast<int>(groups_.size()); ++l) {
                groupStart_[static_cast<size_t>(l)] = r;
                // The range runs ahead to the group's last row, so a header can show sums of rows
                // not yet placed.
                place(groups_[static_cast<size_t>(l)].header, {r, r, groupEnd(l, r)});
            }
            place(detail, {r, 0, n - 1});
            // Set only after the detail band is placed: a page that ends to make room for this row
            // gives its footer the row before.
            lastRow_ = r;
            // The last row closes every level. Otherwise, with three levels and a change at level
            // 1, footers 2 and 1 are placed and group 0 stays open.
            const int ending = r == n - 1 ? 0 : firstChangedLevel(r + 1);
            for (int l = static_cast<int>(groups_.size()) - 1; l >= ending; --l)
                place(groups_[static_cast<size_t>(l)].footer, {r, groupStart_[static_cast<size_t>(l)], r});
        }
        // Without rows this becomes -1; the summary is still placed, with a count and sums of 0.
        nextRow_ = n - 1;
        place(t_.band(BandKind::Summary), {n - 1, 0, n - 1});
        endPage();
        finish();
        return std::move(out_);
    }

private:
    // The interface's value() is const, yet a lookup may add to asked_, hence the non-const
    // reference to Flow.
    class Values : public ValueSource {
    public:
        Values(Flow& f, Scope s)
            : f_(f)
            , s_(s)
        {
        }
        QVariant value(const Ref& ref) const override { return f_.value(ref, s_); }

    private:
        Flow& f_;
        Scope s_;
    };

    QVariant value(const Ref& ref, const Scope& s)
    {
        switch (ref.kind) {
        case Ref::Kind::Name: {
            if (const auto given = answer(ref.name))
                return *given;
            return data_.value(s.row, ref.name);
        }
        case Ref::Kind::Sum: {
            const int col = data_.column(ref.name);
            // An unknown column gives an empty value, not a sum of 0.
            if (col < 0)
                return {};
            double sum = 0;
            for (int r = std::max(0, s.first); r <= s.last; ++r)
                sum += numberOf(data_.value(r, col)).value_or(0);
            return sum;
        }
        case Ref::Kind::Count:
            // A group of rows 3 and 4 gives 4 - 3 + 1 = 2; an empty dataset gives -1 - 0 + 1 = 0.
            return std::max(0, s.last - std::max(0, s.first) + 1);
        case Ref::Kind::Page:
            // Pages are added as the layout goes, so the count so far is the current page's
            // number.
            return out_.pageCount();
        case Ref::Kind::Pages:
            return kPageCountMark;
        case Ref::Kind::Line:
            return s.row >= 0 ? QVariant(s.row + 1) : QVariant();
        case Ref::Kind::Date:
            return now_;
        }
        return {};
    }

    // The window is asked once per name; its answer holds for the whole report.
    std::optional<QString> answer(const QString& name)
    {
        auto it = asked_.find(name);
        if (it == asked_.end())
            it = asked_.emplace(name, answers_ ? answers_(name) : std::nullopt).first;
        return it->second;
    }

    QString groupKey(int row, int level) const
    {
        return plainText(data_.value(row, groupColumns_[static_cast<size_t>(level)]));
    }

    // The outermost group level that starts a new group at this row; the
    // number of levels when none does.
    int firstChangedLevel(int row) const
    {
        if (row == 0)
            return 0;
        // Outer levels come first, as a new outer group restarts the inner ones even when their
        // keys stay the same. Groups are runs of neighbouring rows: a key that returns later
        // starts another group.
        for (int l = 0; l < static_cast<int>(groups_.size()); ++l)
            if (groupKey(row, l) != groupKey(row - 1, l))
                return l;
        return static_cast<int>(groups_.size());
    }

    // The last row of the group that holds this row. For keys A/x, A/y, B/y, groupEnd(0, 0) is 1
    // and groupEnd(1, 0) is 0.
    int groupEnd(int level, int row) const
    {
        int r = row;
        while (r + 1 < data_.rowCount() && firstChangedLevel(r + 1) > level)
            ++r;
        return r;
    }

    bool roll() const { return page_.isRoll(); }
    double available() const { return bodyBottom_ - y_; }

    // Group headers do not stay alone at the foot of a page.
    void keepHeadersWithRow(int level, int row, const Band* detail)
    {
        // On a page with no body yet, a break would gain no room.
        if (roll() || !pageHasBody_)
            return;
        double needed = 0;
        for (int l = level; l < static_cast<int>(groups_.size()); ++l)
            if (const Band* h = groups_[static_cast<size_t>(l)].header)
                needed += bandFor(h, {row, row, groupEnd(l, row)}).height;
        if (detail)
            needed += bandFor(detail, {row, 0, data_.rowCount() - 1}).height;
        if (needed > available() + kEpsilon)
            newPage();
    }

    PlacedBand bandFor(const Band* band, const Scope& s)
    {
        if (!band || !band->printIf.evaluate(Values(*this, s)))
            return {};
        return layoutBand(*band, Values(*this, s));
    }

    void place(const Band* band, const Scope& s)
    {
        if (!band || !band->printIf.evaluate(Values(*this, s)))
            return;
        PlacedBand b = layoutBand(*band, Values(*this, s));
        fit(std::move(b));
        pageHasBody_ = true;
    }

    // Tries the current page, then a fresh one, and only then splits. A roll has no page end, so
    // it takes every band whole.
    void fit(PlacedBand b)
    {
        if (roll() || b.height <= available() + kEpsilon) {
            put(std::move(b));
            return;
        }
        if (pageHasBody_) {
            newPage();
            if (b.height <= available() + kEpsilon) {
                put(std::move(b));
                return;
            }
        }
        // Taller than a page: continue it over as many pages as it needs.
        for (;;) {
            // Without this stop, slivers under 1 mm would go on page after page towards the page
            // limit.
            if (!pageHasBody_ && available() < 1) {
                put(std::move(b)); // headers leave no room: let it run off the page
                return;
            }
            double cut = b.cutBefore(available());
            if (cut < 0.5) {
                if (pageHasBody_) {
                    newPage();
                    continue;
                }
                cut = available(); // one line taller than a whole page: cut through it
            }
            if (cut >= b.height - kEpsilon) {
                put(std::move(b));
                return;
            }
            // b keeps the part above the cut. With 250 mm of room a page and cuts at the full
            // room, a band of 600 mm becomes 250, 250 and 100 mm.
            PlacedBand rest = b.splitAt(cut);
            put(std::move(b));
            pageHasBody_ = true;
            newPage();
            b = std::move(rest);
            if (b.height <= available() + kEpsilon) {
                put(std::move(b));
                return;
            }
        }
    }

    void put(PlacedBand b)
    {
        b.shift(page_.left, y_);
        auto& pieces = out_.pages.back().pieces;
        for (Piece& p : b.pieces)
            pieces.push_back(std::move(p));
        y_ += b.height;
    }

    void startPage()
    {
        if (out_.pageCount() >= kMaxPages)
            throw TemplateError(QStringLiteral("报表超过 %1 页").arg(kMaxPages));
        out_.pages.emplace_back();
        // The cursor and the body's bottom must be set before the header bands, which measure
        // available().
        y_ = page_.top;
        const Band* footer = t_.band(BandKind::PageFooter);
        // The footer's template height is reserved even if its condition keeps it from printing: a
        // 297 mm page with a 10 mm margin and a 12 mm footer ends its body at 275.
        bodyBottom_ = roll() ? std::numeric_limits<double>::max()
                             : page_.height - page_.bottom - (footer ? footer->height : 0);
        pageHasBody_ = false;
        const int row = std::min(nextRow_, data_.rowCount() - 1);
        headerBand(t_.band(BandKind::PageHeader), row);
        if (out_.pageCount() == 1)
            headerBand(t_.band(BandKind::Title), row);
        headerBand(t_.band(BandKind::ColumnHeader), row);
    }

    void headerBand(const Band* band, int row)
    {
        if (!band || !band->printIf.evaluate(Values(*this, {row, 0, data_.rowCount() - 1})))
            return;
        // Goes to put() directly: a break in fit() would call startPage() again from within
        // itself.
        PlacedBand b = layoutBand(*band, Values(*this, {row, 0, data_.rowCount() - 1}));
        if (!roll() && b.height > available())
            b.splitAt(std::max(0.0, available())); // a header taller than the page is cut at its foot
        put(std::move(b));
    }

    void endPage()
    {
        const Band* footer = t_.band(BandKind::PageFooter);
        const int row = lastRow_ >= 0 ? lastRow_ : std::min(nextRow_, data_.rowCount() - 1);
        const Scope s{row, 0, data_.rowCount() - 1};
        if (footer && footer->printIf.evaluate(Values(*this, s))) {
            // A sheet's footer is pinned to the foot; on a roll it follows the last band, and the
            // roll's length is then taken from the cursor.
            if (!roll())
                y_ = page_.height - page_.bottom - footer->height;
            put(layoutBand(*footer, Values(*this, s)));
        }
        if (roll())
            out_.page.height = y_ + page_.bottom;
    }

    void newPage()
    {
        endPage();
        startPage();
    }

    void finish()
    {
        const QString count = QString::number(out_.pageCount());
        for (PreparedPage& p : out_.pages)
            for (Piece& piece : p.pieces)
                if (auto* t = std::get_if<PreparedText>(&piece))
                    t->text.replace(kPageCountMark, count);
    }

    const ReportTemplate& t_;
    const ReportData& data_;
    const VariableAnswers& answers_;
    PageSetup page_;
    std::vector<GroupLevel> groups_;
    std::vector<int> groupColumns_;
    std::vector<int> groupStart_;
    std::map<QString, std::optional<QString>> asked_;
    QDateTime now_;
    PreparedReport out_;
    double y_ = 0;
    double bodyBottom_ = 0;
    // Header bands do not count, so false means that breaking again would bring nothing.
    bool pageHasBody_ = false;
    // The row about to be placed, which the headers of a new page show.
    int nextRow_ = 0;
    int lastRow_ = -1;
};

} // namespace

PreparedReport layoutReport(const ReportTemplate& t, const ReportData& data, const VariableAnswers& answers,
                            const std::optional<PageSetup>& page)
{
    return Flow(t, data, answers, page.value_or(t.page)).run();
}

} // namespace zorvel::reports
