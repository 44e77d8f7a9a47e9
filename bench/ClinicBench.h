#pragma once
// What the clinic benchmarks share: the database named by ZORVEL_BENCH_DB (an
// embedded file) or ZORVEL_BENCH_PG (a libpq connection text), the login
// contexts of the stations, samples of the generated dataset, prescriptions
// saved and charged as the stations do it, and the timing set-up (one action
// a repetition, p50/p95/p99 over 40 repetitions).

#include "doctor/PrescriptionLines.h"
#include "startup/LoginContext.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace zorvel {
class Connection;
class PrescriptionHeader;
class RowsModel;
struct Drug;
} // namespace zorvel

namespace clinicbench {

// The one connection of the run (the schema upgraded as a login does).
zorvel::Connection& db();

zorvel::LoginContext context(const QString& office, const QString& user);
zorvel::LoginContext doctor(); // 内科, 周明远
zorvel::LoginContext till();   // 收费室, stock managed

// Some visits spread over the years, as "MZID\tMZNAME".
const QStringList& sampleVisits();
// Western drugs of the stock with plenty on hand.
const std::vector<zorvel::Drug>& sampleDrugs();
// Herbs of the stock with plenty on hand.
const std::vector<zorvel::Drug>& sampleHerbs();

template <typename Action>
void timeEach(benchmark::State& state, Action action)
{
    size_t i = 0;
    for (auto _ : state)
        action(i++);
}

// A prescription for the n-th visit of the sample (or for a walk-in patient
// of that name, registered by the save), ready to save: four Western drugs,
// or in the herbal mode six herbs for seven doses.
void prepare(size_t n, zorvel::PrescriptionHeader& header, zorvel::PrescriptionLines& lines, bool walkIn = false);

struct Written {
    QString visit, number, name, error;
};

// A saved prescription of a new walk-in visit (the till charges every open
// line of a visit); error says why not.
Written savedPrescription(zorvel::PrescriptionLines::Mode mode = zorvel::PrescriptionLines::Mode::Western);
// The till: the visit's open lines read as the window lists them, then
// charged at the time given (now when empty); the reason when not charged.
// total, when given, receives the sum of the lines as the till shows it.
QString chargeAtTill(const QString& visit, const QString& chargeTime = {}, double* total = nullptr);
// A saved and charged prescription.
Written chargedPrescription(zorvel::PrescriptionLines::Mode mode = zorvel::PrescriptionLines::Mode::Western);

// The generated clinic has no item dictionary: one examination item is added
// once, as a clinic has many.
void ensureExaminationItem();
// The generated clinic has neither medical records nor templates: one
// record per visit and 1,000 Western templates of six lines are added once.
void seedRecordsAndTemplates();
// The first window of a process sets up the style, fonts and platform; the
// program pays it for the login window, long before any other window opens.
// A window of the usual widget kinds pays it here, once.
void prepareWidgets();

// The row of a list whose field holds the text; -1 when none.
int rowOf(const zorvel::RowsModel& rows, const QString& field, const QString& text);

// Marks the repetition failed with the reason, also on stderr.
void skip(benchmark::State& state, const QString& error);

// Milliseconds, one action a repetition, 40 repetitions, p50/p95/p99.
void configure(benchmark::internal::Benchmark* b);

} // namespace clinicbench
