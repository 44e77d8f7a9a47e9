#pragma once
// bench_memory: one workstation's day played in one process through its
// windows (offscreen), the process's resident memory printed after each
// phase. What the day works on (registrations, prescriptions, charges) is
// made beforehand by a second process, so that the workstation's process
// holds only its own work.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace zorvel {
struct LoginContext;
}

namespace memoryday {

// A patient of the day: the visit, and its prescription once written.
struct Patient {
    QString visit, number, name;
    bool herbal = false;
};

// Prints the phase, in MB: the process's resident memory (VmRSS), its peak
// (VmHWM), the resident anonymous memory and mapped files (RssAnon,
// RssFile: libraries, fonts), and the C heap's bytes in use and held free
// (mallinfo2: freed memory the process keeps for later allocations).
void report(const QString& phase);
// Counts a step that did not do what it should, and says why on stderr.
void failed(const QString& why);
// Runs the event loop until nothing is posted (deferred deletes included).
void settle();
// Runs the event loop until done() or the seconds have passed; false then.
bool waitUntil(const std::function<bool()>& done, int seconds);
// Where the day's prints go.
QString pdfPath(const QString& name);

// The days; the patients come from the preparing process.
void doctorDay(zorvel::LoginContext& ctx, const std::vector<Patient>& patients);
void tillDay(zorvel::LoginContext& ctx, const std::vector<Patient>& patients);
void pharmacyDay(zorvel::LoginContext& ctx, const std::vector<Patient>& patients);

} // namespace memoryday
