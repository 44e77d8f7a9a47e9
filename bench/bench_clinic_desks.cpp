// The till's visit picker and the stock room on the generated database: the
// picker as the till opens it, a stock-in receipt of three drugs saved and a
// return of the same to their supplier saved, through the rules of their
// windows (TForm_YPRK, TForm_YPTH); those windows opened, and typing in
// their name field. What a receipt adds the next return takes away, so the
// stock stays as generated.
#include "ClinicBench.h"
#include "StockDocuments.h"

#include "charging/TForm_DRCFH.h"
#include "charging/TillHeader.h"
#include "charging/TillLines.h"
#include "doctor/DrugList.h"
#include "pharmacy/StockIn.h"
#include "pharmacy/SupplierReturn.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "stock/KeptDrugRows.h"
#include "ui/TableModels.h"

#include <QLineEdit>
#include <QTableView>

#include <type_traits>

using namespace zorvel;
using namespace clinicbench;

namespace {

// "调入处方号" as the till opens it: the recent registrations listed, the
// first chosen and its open lines read.
void BM_TillVisitPickerOpening(benchmark::State& state)
{
    prepareWidgets();
    const LoginContext ctx = till();
    timeEach(state, [&](size_t) {
        TillHeader header;
        TillLines lines;
        RowsModel detail(QList<ColumnSpec>{{"CFLR", "处方内容"}});
        TForm_DRCFH picker(ctx, header, lines, detail);
        benchmark::DoNotOptimize(picker.visits()->model()->rowCount());
    });
}

// The stock room's station, both windows kept open as it keeps them.
struct StockRoom {
    LoginContext ctx = context(QStringLiteral("药房"), QStringLiteral("吴立群"));
    StockIn in{ctx};
    SupplierReturn back{ctx};
};

StockRoom& room()
{
    static StockRoom* r = [] {
        auto* s = new StockRoom;
        s->in.open();
        s->back.open();
        return s;
    }();
    return *r;
}

// "保存" of a document filled beforehand (untimed).
template <class Rules>
void saveDocuments(benchmark::State& state, Rules& rules, size_t& n)
{
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        const QString error = fill(rules, n++);
        state.ResumeTiming();
        if (!error.isEmpty()) {
            rules.cancel();
            skip(state, error);
            return;
        }
        const auto r = rules.save();
        if (r.outcome != Rules::SaveResult::Outcome::Saved) {
            rules.cancel();
            skip(state, QStringLiteral("not saved: ") + r.message);
        }
    });
}

// Receipts and returns go over the same drugs in the same order.
size_t receipts = 0;
size_t returns = 0;

void BM_StockInSave(benchmark::State& state)
{
    saveDocuments(state, room().in, receipts);
}

void BM_SupplierReturnSave(benchmark::State& state)
{
    saveDocuments(state, room().back, returns);
}

// After "保存" the window reads its stock list again (as "开始" does): here
// after a receipt, then after the return of the same drugs, by turns.
void BM_StockListAfterSave(benchmark::State& state)
{
    static size_t n = 0; // over the repetitions
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        StockRoom& r = room();
        const bool receipt = n % 2 == 0;
        const size_t document = 1000 + n++ / 2;
        QString error = receipt ? fill(r.in, document) : fill(r.back, document);
        if (error.isEmpty()) {
            const bool saved = receipt ? r.in.save().outcome == StockIn::SaveResult::Outcome::Saved
                                       : r.back.save().outcome == SupplierReturn::SaveResult::Outcome::Saved;
            if (!saved)
                error = QStringLiteral("not saved");
        }
        state.ResumeTiming();
        if (!error.isEmpty()) {
            skip(state, error);
            return;
        }
        if (receipt)
            r.in.reloadStock();
        else
            r.back.reloadStock();
        benchmark::DoNotOptimize(receipt ? r.in.stock().count() : r.back.stock().count());
    });
}

// A receipt or a return of the next three drugs saved at the stock room's
// station, by turns, so that the stock stays as generated; why not.
QString saveNextDocument()
{
    static size_t n = 0;
    StockRoom& r = room();
    const bool receipt = n % 2 == 0;
    const size_t document = 2000 + n++ / 2;
    const QString error = receipt ? fill(r.in, document) : fill(r.back, document);
    if (!error.isEmpty())
        return error;
    const bool saved = receipt ? r.in.save().outcome == StockIn::SaveResult::Outcome::Saved
                               : r.back.save().outcome == SupplierReturn::SaveResult::Outcome::Saved;
    return saved ? QString() : QStringLiteral("not saved");
}

// A window's list read whole with its filter's searched cells, as the
// window does while it waits for input (a window that waits reads them
// with ui/IdleReading; a text typed meanwhile does not wait for them).
void readWhole(DrugPickList& list)
{
    while (list.readMore() || list.filter().prepare(20000)) {
    }
}

// Opening a stock window (TForm_YPRK, TForm_YPTH) offscreen as the menu opens
// it, up to its first screen drawn. The first of the process reads the
// first page of each pick list (the rows kept by earlier windows are
// forgotten before each repetition, untimed); a later one starts from the
// rows kept by the window before it, after a receipt or a return saved
// meanwhile (its changed rows read).
template <class Window>
void openWindow(benchmark::State& state, bool first)
{
    prepareWidgets();
    StockRoom& r = room();
    if (!first) {
        Window w(r.ctx); // the rows read whole once, outside the timing
        readWhole(w.rules().stock());
        if constexpr (std::is_same_v<Window, TForm_YPRK>)
            readWhole(w.rules().dictionary());
    }
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        QString error;
        if (first)
            keptdrugrows::forgetAll();
        else
            error = saveNextDocument();
        state.ResumeTiming();
        if (!error.isEmpty()) {
            skip(state, error);
            return;
        }
        Window w(r.ctx);
        benchmark::DoNotOptimize(w.grab());
        benchmark::DoNotOptimize(w.rules().stock().count());
    });
}

void BM_StockInWindowOpening(benchmark::State& state)
{
    openWindow<TForm_YPRK>(state, true);
}

void BM_StockInWindowOpeningAgain(benchmark::State& state)
{
    openWindow<TForm_YPRK>(state, false);
}

void BM_SupplierReturnWindowOpening(benchmark::State& state)
{
    openWindow<TForm_YPTH>(state, true);
}

void BM_SupplierReturnWindowOpeningAgain(benchmark::State& state)
{
    openWindow<TForm_YPTH>(state, false);
}

// Times `then` on the first stock-in window of the process, opened afresh
// (untimed) each repetition: one page of the rest of its stock list, as it
// reads while it waits for input; and the first letter typed before any of
// it was read, which filters the first screens of both lists (the rest
// arrives while the window waits).
template <typename Then>
void onAFreshStockInWindow(benchmark::State& state, Then then)
{
    prepareWidgets();
    std::unique_ptr<TForm_YPRK> w;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        keptdrugrows::forgetAll();
        w = std::make_unique<TForm_YPRK>(room().ctx);
        state.ResumeTiming();
        then(*w);
    });
}

void BM_StockInWindowIdlePage(benchmark::State& state)
{
    onAFreshStockInWindow(state, [](TForm_YPRK& w) {
        w.rules().stock().readMore();
        benchmark::DoNotOptimize(w.rules().stock().rows().rowCount());
    });
}

void BM_StockInWindowFirstLetterBeforeTheRest(benchmark::State& state)
{
    onAFreshStockInWindow(state, [](TForm_YPRK& w) {
        w.rules().nameTyped(QStringLiteral("a"));
        benchmark::DoNotOptimize(w.rules().dictionary().count());
    });
}

// The first letter typed in a stock-in window opened again (its rows from
// the window before it, after a save meanwhile): both lists filtered. Typed
// at once, each row's searched cells are read for the first time in this
// window; typed after the window waited (untimed: what it does while idle,
// steps of 20,000 rows), they are ready.
void firstLetter(benchmark::State& state, bool waited)
{
    prepareWidgets();
    {
        TForm_YPRK w(room().ctx); // the rows read whole once, outside the timing
        readWhole(w.rules().dictionary());
        readWhole(w.rules().stock());
    }
    std::unique_ptr<TForm_YPRK> w;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        w.reset();
        const QString error = saveNextDocument();
        if (error.isEmpty()) {
            w = std::make_unique<TForm_YPRK>(room().ctx);
            if (waited)
                for (DrugPickList* list : {&w->rules().dictionary(), &w->rules().stock()})
                    readWhole(*list);
        }
        state.ResumeTiming();
        if (!error.isEmpty()) {
            skip(state, error);
            return;
        }
        QLineEdit* name = w->box(StockIn::Field::Name);
        name->setText(QStringLiteral("g"));
        Q_EMIT name->textEdited(name->text());
        benchmark::DoNotOptimize(w->rules().dictionary().count() + w->rules().stock().count());
    });
}

void BM_StockInWindowFirstLetter(benchmark::State& state)
{
    firstLetter(state, false);
}

void BM_StockInWindowFirstLetterAfterWaiting(benchmark::State& state)
{
    firstLetter(state, true);
}

// A step of the filter's preparation while the stock-in window waits: the
// searched cells of 20,000 rows read.
void BM_StockInWindowIdleKeys(benchmark::State& state)
{
    prepareWidgets();
    std::unique_ptr<TForm_YPRK> w;
    timeEach(state, [&](size_t) {
        state.PauseTiming();
        w = std::make_unique<TForm_YPRK>(room().ctx);
        while (w->rules().stock().readMore()) {
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(w->rules().stock().filter().prepare(20000));
    });
}

// Typing in the stock-in window's name field once every row is read: each
// keystroke filters the dictionary and the stock, the first row of the
// dictionary becoming the current one. The keys spell a sample
// drug's code letter by letter (the first ones match nearly every row),
// then the field is emptied.
void BM_StockInWindowTyping(benchmark::State& state)
{
    prepareWidgets();
    static TForm_YPRK* w = [] {
        auto* window = new TForm_YPRK(room().ctx);
        // Every row read and its searched cells, outside the timing.
        readWhole(window->rules().dictionary());
        readWhole(window->rules().stock());
        return window;
    }();
    static QStringList keys = [] {
        QStringList k;
        for (size_t d = 0; k.size() < 200; ++d) {
            const QString code = sampleDrugs().at(d % sampleDrugs().size()).dm.trimmed().toLower();
            for (qsizetype n = 1; n <= code.size(); ++n)
                k << code.left(n);
            k << QString();
        }
        return k;
    }();
    static qsizetype n = 0; // over the repetitions
    QLineEdit* name = w->box(StockIn::Field::Name);
    timeEach(state, [&](size_t) {
        const QString& text = keys.at(n++ % keys.size());
        name->setText(text);
        Q_EMIT name->textEdited(text); // as a key typed into the field
        benchmark::DoNotOptimize(w->rules().dictionary().count() + w->rules().stock().count());
    });
}

} // namespace

BENCHMARK(BM_TillVisitPickerOpening)->Apply(configure);
BENCHMARK(BM_StockInSave)->Apply(configure);
BENCHMARK(BM_SupplierReturnSave)->Apply(configure);
BENCHMARK(BM_StockListAfterSave)->Apply(configure);
BENCHMARK(BM_StockInWindowOpening)->Apply(configure);
BENCHMARK(BM_StockInWindowOpeningAgain)->Apply(configure);
BENCHMARK(BM_SupplierReturnWindowOpening)->Apply(configure);
BENCHMARK(BM_SupplierReturnWindowOpeningAgain)->Apply(configure);
BENCHMARK(BM_StockInWindowIdlePage)->Apply(configure);
BENCHMARK(BM_StockInWindowFirstLetterBeforeTheRest)->Apply(configure);
BENCHMARK(BM_StockInWindowTyping)->Apply(configure);
BENCHMARK(BM_StockInWindowFirstLetter)->Apply(configure);
BENCHMARK(BM_StockInWindowFirstLetterAfterWaiting)->Apply(configure);
BENCHMARK(BM_StockInWindowIdleKeys)->Apply(configure);
