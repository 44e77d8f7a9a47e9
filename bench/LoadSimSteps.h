#pragma once
// The load simulator's per-step figures: each workstation notes, for every
// step it finishes, its kind, its wall time and how many statements and
// server requests (round trips) its connection made during it, in a list of
// its own; the lists are merged when the workstations have stopped, and one
// table is printed.

#include "db/Connection.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace zorvel::loadsim {

enum class Step {
    Registration,
    PrescriptionSave,
    ChargeWon,
    ChargeRaceLost,
    ChargeStockShort,
    Dispensed,
    NotDispensed,
    RefundBeforeDispensing,
    RefundAfterDispensing,
    RefundNotMade,
    DrugReturned,
    DrugNotReturned,
    StockRoomOpened,
    StockInSaved,
    StockInNotSaved,
    SupplierReturnSaved,
    SupplierReturnRefused,
    SupplierReturnNotMade,
    StockTakeStarted,
    StockTakePosted,
    StockTakeRefused,
    Count
};

inline const char* stepName(Step s)
{
    static constexpr std::array<const char*, static_cast<size_t>(Step::Count)> names = {
        "registration",
        "prescription save",
        "till charge: won",
        "till charge: race lost",
        "till charge: stock short",
        "dispensing: dispensed",
        "dispensing: not dispensed",
        "refund before dispensing",
        "refund after dispensing",
        "refund: nothing refunded",
        "drug return: returned",
        "drug return: not returned",
        "stock room: windows opened",
        "stock-in receipt: saved",
        "stock-in receipt: nothing saved",
        "supplier return: saved",
        "supplier return: refused",
        "supplier return: nothing sent",
        "stock take: started",
        "stock take: posted",
        "stock take: refused",
    };
    return names[static_cast<size_t>(s)];
}

struct StepSample {
    Step step;
    double ms;
    qint64 statements;
    qint64 requests;
};

// One workstation's clock: start() before a step, done(kind) after it.
class StepClock {
public:
    explicit StepClock(const Connection& c)
        : c_(c)
    {
    }
    void start()
    {
        before_ = c_.traffic();
        timer_.start();
    }
    void done(Step s)
    {
        const Connection::Traffic after = c_.traffic();
        samples_.push_back({s, static_cast<double>(timer_.nsecsElapsed()) / 1e6, after.statements - before_.statements,
                            after.requests - before_.requests});
    }
    std::vector<StepSample>& samples() { return samples_; }

private:
    const Connection& c_;
    Connection::Traffic before_;
    QElapsedTimer timer_;
    std::vector<StepSample> samples_;
};

// Every workstation's samples, handed over when it stops.
class StepLog {
public:
    void add(std::vector<StepSample>&& samples)
    {
        std::lock_guard<std::mutex> l(m_);
        all_.insert(all_.end(), samples.begin(), samples.end());
    }

    // One row per kind of step that happened: count, p50, p95 and p99 of
    // the wall time in ms (nearest rank), and statements and requests per
    // step (mean).
    void print(QTextStream& out) const
    {
        std::lock_guard<std::mutex> l(m_);
        out << "  steps (wall time in ms; statements and requests, i.e. round trips on the server, per step):\n"
            << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QStringLiteral("step"), -32)
                   .arg(QStringLiteral("count"), 7)
                   .arg(QStringLiteral("p50"), 8)
                   .arg(QStringLiteral("p95"), 8)
                   .arg(QStringLiteral("p99"), 8)
                   .arg(QStringLiteral("statements"), 11)
                   .arg(QStringLiteral("requests"), 9);
        for (int k = 0; k < static_cast<int>(Step::Count); ++k) {
            std::vector<double> ms;
            qint64 statements = 0, requests = 0;
            for (const StepSample& s : all_)
                if (static_cast<int>(s.step) == k) {
                    ms.push_back(s.ms);
                    statements += s.statements;
                    requests += s.requests;
                }
            if (ms.empty())
                continue;
            std::sort(ms.begin(), ms.end());
            const auto rank = [&ms](double p) {
                const auto i = static_cast<size_t>(std::max(1.0, std::ceil(p * static_cast<double>(ms.size()))));
                return ms[i - 1];
            };
            const double n = static_cast<double>(ms.size());
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                       .arg(QString::fromUtf8(stepName(static_cast<Step>(k))), -32)
                       .arg(ms.size(), 7)
                       .arg(rank(0.50), 8, 'f', 2)
                       .arg(rank(0.95), 8, 'f', 2)
                       .arg(rank(0.99), 8, 'f', 2)
                       .arg(static_cast<double>(statements) / n, 11, 'f', 1)
                       .arg(static_cast<double>(requests) / n, 9, 'f', 1);
        }
    }

private:
    mutable std::mutex m_;
    std::vector<StepSample> all_;
};

} // namespace zorvel::loadsim
