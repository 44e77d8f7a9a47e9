// One workstation's day in one process, offscreen, on a generated database
// (ZORVEL_BENCH_DB: an embedded file; ZORVEL_BENCH_PG: a libpq connection
// text): the resident memory after the login-like set-up, after each phase
// and at the end, once the working windows are closed.
//
//   bench_memory --role doctor|till|pharmacy
//
// The day's patients are made first by this program run again as
// `--prepare ROLE` (registrations for the doctor, saved prescriptions for
// the till, charged ones for the pharmacy), so that the measured process
// holds only its own work.
#include "ClinicBench.h"
#include "MemoryDay.h"

#include "db/Connection.h"
#include "doctor/PrescriptionLines.h"
#include "registration/RegistrationDesk.h"
#include "reports/Report.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreviewWindow.h"
#include "reports/ReportRenderer.h"
#include "shell/TForm_ZCK.h"
#include "startup/LoginContext.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace zorvel;

namespace memoryday {

namespace {

int failures = 0;

// VmRSS or VmHWM of this process in MB; -1 when not found.
double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

constexpr double kMb = 1024.0 * 1024.0;

} // namespace

void report(const QString& phase)
{
    const struct mallinfo2 m = mallinfo2();
    std::printf("%-46s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f\n", qPrintable(phase), statusMb("VmRSS"),
                statusMb("VmHWM"), statusMb("RssAnon"), statusMb("RssFile"), double(m.uordblks + m.hblkhd) / kMb,
                double(m.fordblks) / kMb);
    std::fflush(stdout);
}

void failed(const QString& why)
{
    ++failures;
    std::fprintf(stderr, "failed: %s\n", qPrintable(why));
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool waitUntil(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > qint64(seconds) * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QString pdfPath(const QString& name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

namespace {

// The clinic's printer here: what is printed goes to a PDF file; a preview
// opens the engine's preview window as the program does, and the user
// closes it at once.
class PdfPrinter : public reports::ReportOutput {
public:
    void preview(QWidget* parent, reports::Report& report, bool printDialog) override
    {
        reports::ReportPreviewWindow w(report, printDialog, parent);
        QTimer::singleShot(0, &w, &QDialog::reject);
        w.exec();
    }
    void print(QWidget*, reports::Report& report, bool) override
    {
        reports::writePdf(report.prepared(), pdfPath(QStringLiteral("printer.pdf")));
    }
};

struct Role {
    const char* name;
    const char* office;
    const char* user;
    int patients;
    void (*day)(LoginContext&, const std::vector<Patient>&);
};

const Role kRoles[] = {
    {"doctor", "内科", "周明远", 150, doctorDay},
    {"till", "收费室", "刘思琪", 300, tillDay},
    {"pharmacy", "药房", "吴立群", 300, pharmacyDay},
};

const Role* roleNamed(const char* name)
{
    for (const Role& r : kRoles)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

// Every 10th patient has a herbal prescription.
bool herbalPatient(int i)
{
    return i % 10 == 9;
}

// The day's patients, one a line: visit, prescription number, name, and
// "1" for a herbal prescription. Returns the exit code.
int prepare(const Role& role)
{
    const LoginContext desk = clinicbench::context(QStringLiteral("挂号室"), QStringLiteral("王挂号"));
    RegistrationDesk registration(desk);
    const QString department = registration.departments().value(0);
    for (int i = 0; i < role.patients; ++i) {
        Patient p;
        p.herbal = herbalPatient(i);
        const auto mode = p.herbal ? PrescriptionLines::Mode::Herbal : PrescriptionLines::Mode::Western;
        if (std::strcmp(role.name, "doctor") == 0) {
            // Registered today under names of the dataset, so that the
            // history by name finds earlier prescriptions.
            RegistrationEntry e;
            e.name = clinicbench::sampleVisits()
                         .at(qsizetype(size_t(i) * 7 % size_t(clinicbench::sampleVisits().size())))
                         .section(QLatin1Char('\t'), 1)
                         .trimmed();
            e.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
            e.ageYears = QString::number(20 + i % 60);
            e.department = department;
            e.appointmentDay = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
            if (registration.save(e, registration.previewNumber(), &p.visit) != RegistrationDesk::SaveOutcome::Saved) {
                std::fprintf(stderr, "not registered\n");
                return 1;
            }
            p.name = e.name;
        } else {
            const clinicbench::Written w = std::strcmp(role.name, "till") == 0
                                               ? clinicbench::savedPrescription(mode)
                                               : clinicbench::chargedPrescription(mode);
            if (!w.error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(w.error));
                return 1;
            }
            p.visit = w.visit;
            p.number = w.number;
            p.name = w.name;
        }
        std::printf("%s\t%s\t%s\t%d\n", qPrintable(p.visit.trimmed()), qPrintable(p.number.trimmed()),
                    qPrintable(p.name.trimmed()), p.herbal ? 1 : 0);
    }
    return 0;
}

// The patients made by a second run of this program.
std::vector<Patient> prepared(const Role& role)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--prepare"), QString::fromLatin1(role.name)});
    std::vector<Patient> out;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failed(QStringLiteral("the day's patients were not prepared"));
        return out;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() == 4)
            out.push_back({f[0], f[1], f[2], f[3] == QLatin1String("1")});
    }
    if (int(out.size()) != role.patients)
        failed(QStringLiteral("%1 patients prepared, not %2").arg(out.size()).arg(role.patients));
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_memory --role doctor|till|pharmacy\n"
                         "set ZORVEL_BENCH_DB (embedded file) or ZORVEL_BENCH_PG (connection text)\n");
    return 2;
}

} // namespace

} // namespace memoryday

int main(int argc, char** argv)
{
    using namespace memoryday;
    QApplication app(argc, argv);
    const bool named
        = !qEnvironmentVariableIsEmpty("ZORVEL_BENCH_PG") || !qEnvironmentVariableIsEmpty("ZORVEL_BENCH_DB");
    if (argc != 3 || !named)
        return usage();
    const Role* role = roleNamed(argv[2]);
    if (!role)
        return usage();
    if (std::strcmp(argv[1], "--prepare") == 0)
        return prepare(*role);
    if (std::strcmp(argv[1], "--role") != 0)
        return usage();

    const std::vector<Patient> patients = prepared(*role);

    // As the program starts and logs in: its look, the connection (the
    // schema checked), the main window with its rights applied.
    QApplication::setQuitOnLastWindowClosed(false);
    look::apply(app);
    MessageRecorder messages; // message boxes are recorded; the days read them
    reports::ReportOutput::install(std::make_unique<PdfPrinter>());
    LoginContext ctx = clinicbench::context(QString::fromUtf8(role->office), QString::fromUtf8(role->user));
    ctx.stockMode = QStringLiteral("1");
    clinicbench::sampleDrugs(); // what the day's prescriptions and documents take
    clinicbench::sampleHerbs();
    auto mainWindow = std::make_unique<TForm_ZCK>(ctx);
    mainWindow->show();
    settle();

    std::printf("%s on %s, %zu patients; MB:\n", role->name,
                qEnvironmentVariable("ZORVEL_BENCH_PG").isEmpty() ? "the embedded file" : "the server",
                patients.size());
    std::printf("%-46s %7s %7s %7s %7s %7s %7s\n", "phase", "VmRSS", "VmHWM", "anon", "file", "heap", "free");
    report(QStringLiteral("start (logged in, main window)"));
    if (!patients.empty())
        role->day(ctx, patients);
    settle();
    report(QStringLiteral("end (working windows closed)"));
    if (failures > 0)
        std::fprintf(stderr, "%d steps failed\n", failures);
    return failures > 0 ? 1 : 0;
}
