// Pictures of the working windows for the user manual.
//
//   zorvel-screenshots OUTPUT_FOLDER
//
// Creates the demo clinic in a temporary program home, gives it a morning of
// work through the program's own rules (registrations at the desk,
// prescriptions of the doctor station, charges of the till, dispensing and a
// refund), then shows each window on a 1024 × 768 screen and writes it as a
// PNG. scripts/screenshots runs it on the offscreen platform.
#include "charging/PrintSamples.h"
#include "charging/Refund.h"
#include "charging/TForm_DRCFH.h"
#include "charging/TForm_MZSF.h"
#include "charging/TForm_MZTF.h"
#include "db/Connection.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/TForm_CFLR.h"
#include "maintenance/TForm_NewXtwh.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "pharmacy/TForm_YFFY.h"
#include "pharmacy/TForm_YPRK.h"
#include "pharmacy/TForm_YPTH.h"
#include "queries/TForm_SFJKBB.h"
#include "queries/TForm_ZHCX.h"
#include "registration/RegistrationDesk.h"
#include "registration/TForm_MZGH.h"
#include "reports/PrescriptionPrint.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreviewWindow.h"
#include "reports/designer/ReportDesigner.h"
#include "schema/Setup.h"
#include "shell/TForm_ZCK.h"
#include "startup/LoginContext.h"
#include "startup/TForm_FirstRun.h"
#include "startup/TForm_LongIn.h"
#include "support/Modal.h"
#include "support/VisitFlow.h"
#include "ui/AccessibleNames.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace zorvel;

namespace {

// The demo clinic's name, as the set-up stores it.
const QString kClinic = QStringLiteral("仁和中西医结合门诊部");
// It is typed into the login window only to fill the password box for the picture. The windows
// after it take their operator from operatorOn, so no later picture depends on it.
const QString kPassword = QStringLiteral("123");

// It ends the run: main catches the exception, prints the text on standard error and exits with 1.
// Being noreturn, it also lets drug() finish after its search without a return statement.
[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Builds the context of an operator directly, so the windows can be opened without going through
// the login window. Office and user must be names the demo clinic holds, written as UTF-8
// literals.
LoginContext operatorOn(Connection& c, const char* office, const char* user)
{
    LoginContext ctx = LoginContext::forOperator(c, QString::fromUtf8(office), QString::fromUtf8(user), true);
    ctx.clinicName = kClinic;
    return ctx;
}

// The demo drugs in stock of a kind, by name.
Drug drug(Connection& c, DrugList::Choice kind, const QString& name)
{
    DrugList list({DrugList::Column::YPMC});
    list.load(c, true, kind, true);
    // The loop below sees no more rows than rowCount reports, so the list is read to its end
    // first. Otherwise a drug further down could be taken for missing.
    list.readAll();
    // The name must match exactly, and the first matching row wins when a name occurs more than
    // once. A name without a match ends the whole run, because a prescription without its drug
    // would spoil the later pictures.
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.drug(r).ypmc == name)
            return list.drug(r);
    fail(QStringLiteral("no drug in stock: ") + name);
}

// One row of demo data for Morning::visit, which turns each text from UTF-8 into a QString. The
// pointers are not owned, so they must point at literals. The diagnosis may be empty, as for the
// patient who still waits for the doctor.
struct Patient {
    const char* name;
    const char* sex;
    const char* age;
    const char* department;
    const char* doctor;
    const char* diagnosis;
    const char* address;
    const char* tel;
};

// A morning at the clinic, written through the rules classes of each window.
class Morning {
public:
    // The demo clinic must already be set up in the database, since the desk, pharmacy and till
    // operators are looked up here. The till operator is assigned in the body because it is a
    // member of flow_, which has to be constructed first.
    explicit Morning(Connection& c)
        : c_(c)
        , flow_(c)
        , desk_(operatorOn(c, "挂号室", "陈小燕"))
        , pharmacist_(operatorOn(c, "药房", "吴立群"))
    {
        flow_.till = operatorOn(c, "收费室", "刘思琪");
    }

    // Run it once, before any picture is taken. Each patient is left at a different stage of a
    // visit, and three numbers are kept so that shootAll can find the matching rows again. The
    // first step that does not succeed throws and leaves the rest of the morning undone.
    void run()
    {
        using K = DrugList::Choice;
        // Both lookups load the drug list afresh on every call and differ only in the kind they
        // ask for. A herb asked for through w would therefore normally end the run as not in
        // stock.
        const auto w = [this](const char* name) { return drug(c_, K::Western, QString::fromUtf8(name)); };
        const auto h = [this](const char* name) { return drug(c_, K::Herbal, QString::fromUtf8(name)); };

        // Charged and dispensed.
        PrescriptionHeader a = visit({"张建国", "男", "58", "内科", "周明远", "高血压病", "青石镇东街12号", "13805710021"});
        dispense(western(a, {{w("硝苯地平缓释片"), 2}, {w("苯磺酸氨氯地平片"), 1}}));
        charge(a);
        PrescriptionHeader b = visit({"李秀英", "女", "45", "中医科", "孙承志", "脾胃虚弱", "青石镇南街3号", "13905710188"});
        // Each herb is paired with its quantity, and the last argument is the number of doses,
        // here 7.
        dispense(herbal(b, {{h("黄芪"), 15}, {h("党参"), 12}, {h("白术"), 10}, {h("茯苓"), 12}}, 7));
        charge(b);
        // Charged, waiting at the pharmacy.
        PrescriptionHeader c = visit({"王志强", "男", "32", "内科", "何晓梅", "急性上呼吸道感染", "青石镇北街27号", "13757103366"});
        // The prescription number is kept because the dispensing picture looks for this very row
        // in the pharmacy's pick list.
        waiting_ = western(c, {{w("阿莫西林胶囊"), 2}, {w("布洛芬缓释胶囊"), 1}});
        charge(c);
        // The refund window is later asked for this visit. It has to be one that is charged and
        // not refunded, which is why the next patient's visit is not used.
        chargedVisit_ = c.visitNumber;
        // Charged, then refunded.
        PrescriptionHeader d = visit({"刘子轩", "男", "6", "儿科", "林雅静", "小儿咳嗽", "青石镇西街8号", "13605714455"});
        // The refund below names a single prescription of the visit, so the number handed back
        // here is needed along with the visit number.
        const QString refunded = western(d, {{w("阿莫西林胶囊"), 1}});
        charge(d);
        // This must follow the charge, as there is nothing to give back before it. An outcome
        // other than Refunded stops the run with the message of the refund rules.
        const auto r = Refund::refund(flow_.till, d.visitNumber, refunded);
        if (r.outcome != Refund::Outcome::Refunded)
            fail(QStringLiteral("refund: ") + r.message);
        // Prescribed, not yet charged: the till's next visit.
        PrescriptionHeader e = visit({"赵丽华", "女", "29", "中医科", "孙承志", "月经不调", "青石镇花园路5号", "13505719900"});
        herbal(e, {{h("当归"), 10}, {h("黄芪"), 15}, {h("白术"), 9}}, 5);
        // The till picture selects this visit in its picker, so the patient must stay uncharged
        // until then.
        unpaidVisit_ = e.visitNumber;
        // Registered, waiting for the doctor.
        visit({"陈美玲", "女", "67", "内科", "周明远", "", "青石镇东街40号", "13305712277"});
    }

    // These three numbers are empty until run() has finished.
    QString waitingPrescription() const { return waiting_; }
    QString chargedVisit() const { return chargedVisit_; }
    QString unpaidVisit() const { return unpaidVisit_; }

private:
    // Registers the patient at the desk; the header carries the visit number.
    PrescriptionHeader visit(const Patient& p)
    {
        RegistrationEntry e;
        e.name = QString::fromUtf8(p.name);
        e.sex = QString::fromUtf8(p.sex);
        e.ageYears = QString::fromUtf8(p.age);
        e.fee = QStringLiteral("5");
        e.department = QString::fromUtf8(p.department);
        e.doctor = QString::fromUtf8(p.doctor);
        // The appointment is made for the day of the run, so dates in the pictures change from one
        // run to the next. The same text goes into the prescription header below, which keeps the
        // two in step.
        e.appointmentDay = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        e.tel = QString::fromUtf8(p.tel);
        e.address = QString::fromUtf8(p.address);
        RegistrationDesk desk(desk_);
        QString number;
        // The previewed number is only handed in. The number the visit really got comes back
        // through the pointer, and that is the one the header carries to the prescriptions and the
        // charge.
        if (desk.save(e, desk.previewNumber(), &number) != RegistrationDesk::SaveOutcome::Saved)
            fail(QStringLiteral("registration of ") + e.name);

        // The header starts as the test support's sample patient. The fields set below replace the
        // sample's values with those just registered, so that registration and prescription name
        // the same person.
        PrescriptionHeader h = test::VisitFlow::patient(e.name);
        h.setSex(e.sex);
        h.ageYears = e.ageYears;
        // The registration entry sets no weight, so the sample's value is removed instead of
        // appearing on this patient's prescription.
        h.weight.clear();
        h.tel = e.tel;
        h.address = e.address;
        h.diagnosis = QString::fromUtf8(p.diagnosis);
        h.visitNumber = number;
        h.appointment = e.appointmentDay;
        // There is one doctor context in flow_ for all patients, and it is overwritten here. A
        // patient's prescriptions must therefore be written before visit() is called for the next
        // one, or they would go out under the wrong department and doctor.
        flow_.doctor.medOffice = e.department;
        flow_.doctor.userName = e.doctor;
        return h;
    }
    QString western(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& lines)
    {
        return flow_.western(h, lines);
    }
    QString herbal(PrescriptionHeader& h, const std::vector<std::pair<Drug, double>>& lines, int doses)
    {
        return flow_.herbal(h, lines, doses);
    }
    // The charge goes by the visit number alone; the name serves only the error text.
    // Prescriptions must be written before this call.
    void charge(const PrescriptionHeader& h)
    {
        if (flow_.charge(h.visitNumber).outcome != Charge::Outcome::Charged)
            fail(QStringLiteral("charge of ") + h.name);
    }
    void dispense(const QString& prescription)
    {
        if (!PrescriptionPrint(pharmacist_).stampDispensed(prescription))
            fail(QStringLiteral("dispensing of ") + prescription);
    }

    // Only a reference is held, so the connection must outlive the Morning. Members are
    // constructed in the order written here, which is why the connection and the flow come first.
    Connection& c_;
    test::VisitFlow flow_;
    LoginContext desk_;
    LoginContext pharmacist_;
    QString waiting_, chargedVisit_, unpaidVisit_;
};

// Takes the pictures one window at a time. The folder must exist already, which main sees to, and
// a picture of the same name is overwritten.
class Camera {
public:
    explicit Camera(QString folder)
        : folder_(std::move(folder))
    {
    }

    // Shows the window, lets fill put work into it, and writes it as name.png.
    void shoot(QWidget& w, const char* name, const std::function<void()>& fill = {})
    {
        w.show();
        // The window must be on the screen before fill runs, because the work put into it may
        // depend on its having been shown. A window that does not appear in time ends the run
        // instead of giving an empty picture.
        if (!QTest::qWaitForWindowExposed(&w))
            fail(QStringLiteral("window not shown: ") + QString::fromLatin1(name));
        if (fill)
            fill();
        write(w, name);
        w.hide();
    }
    void write(QWidget& w, const char* name)
    {
        // The event loop runs for 60 ms so that layout and repainting caused by fill are finished
        // before the grab. Without it the picture could show the state before the last change.
        QTest::qWait(60);
        const QString file = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!w.grab().save(file))
            fail(QStringLiteral("cannot write ") + file);
        // The path of each finished picture goes to standard output, so the last one printed tells
        // how far a failed run came.
        std::printf("%s\n", qPrintable(file));
    }

private:
    QString folder_;
};

// Report previews are photographed as they open, then closed.
class PreviewCamera : public reports::ReportOutput {
public:
    // The camera is held by reference and the name by pointer, so both must outlive this object.
    // shootAll passes a literal and a camera that lives in main.
    PreviewCamera(Camera& camera, const char* name)
        : camera_(camera)
        , name_(name)
    {
    }
    // Takes the place of the normal preview and returns as soon as the picture is written. The
    // preview window is a local and is gone before the caller goes on, so nobody has to close it.
    void preview(QWidget* parent, reports::Report& report, bool printDialog) override
    {
        reports::ReportPreviewWindow w(report, printDialog, parent);
        w.resize(1024, 768);
        camera_.shoot(w, name_);
        // It is counted only after the picture was written. The caller checks the count, since a
        // second preview would overwrite the first under the same name.
        ++shown;
    }
    // Printing does nothing, so the run needs no printer.
    void print(QWidget*, reports::Report&, bool) override {}
    int shown = 0;

private:
    Camera& camera_;
    const char* name_;
};

// Each window lives in a block of its own and is destroyed before the next opens. The morning must
// have been run, because the till, refund and dispensing pictures search for its numbers. The
// admin, till and pharmacist contexts stand outside the blocks as several windows share them.
void shootAll(Connection& c, const Morning& m, Camera& cam)
{
    {
        // Only shown, never accepted: nothing is created at this path, the
        // program home of an installed program.
        TForm_FirstRun w(QStringLiteral("/home/clinic/.local/share/ZORVEL/KORAData.db"));
        cam.shoot(w, "first-run", [&] { w.emptyButton()->setChecked(true); });
    }
    {
        // The callback is empty, so nothing would follow even if a login were accepted.
        TForm_LongIn w([](LoginContext&) {});
        cam.shoot(w, "login", [&] {
            w.departmentBox()->setCurrentText(QStringLiteral("内科"));
            // The operators offered depend on the department, so the list is filled between the
            // two choices. In a box that cannot be edited, setCurrentText leaves the choice alone
            // when the text is not in the list.
            w.fillOperators();
            w.operatorBox()->setCurrentText(QStringLiteral("周明远"));
            w.passwordBox()->setText(kPassword);
            w.stockOnButton()->setChecked(true);
        });
    }
    LoginContext admin = operatorOn(c, "信息科", "Admin");
    {
        TForm_ZCK w(admin);
        w.resize(1024, 768);
        cam.shoot(w, "main-window");
    }
    {
        LoginContext desk = operatorOn(c, "挂号室", "陈小燕");
        TForm_MZGH w(desk);
        cam.shoot(w, "registration");
    }
    {
        LoginContext doctor = operatorOn(c, "内科", "周明远");
        TForm_CFLR w(doctor, QStringLiteral("西医"));
        cam.shoot(w, "doctor-western", [&] {
            const std::pair<const char*, const char*> boxes[] = {
                {"姓名", "陈美玲"}, {"年龄", "67"}, {"住址", "青石镇东街40号"}, {"电话", "13305712277"},
                {"诊断", "2型糖尿病"}};
            // The boxes are found by their captions, so a caption changed in the window must be
            // changed here as well.
            for (const auto& [caption, text] : boxes)
                w.headerBox(QString::fromUtf8(caption))->setText(QString::fromUtf8(text));
            PrescriptionLines& lines = *w.lines();
            int row = 0;
            for (const auto& [name, quantity] : {std::pair{"盐酸二甲双胍片", "2"}, std::pair{"格列齐特缓释片", "1"}}) {
                // The drug is taken into the row first, then its fields are set through the model
                // with the edit role, as a cell editor would do. The row for the second drug comes
                // from nextWesternLine and is not assumed to be 1.
                lines.takeDrug(row, drug(c, DrugList::Choice::Western, QString::fromUtf8(name)));
                const auto set = [&](PrescriptionLines::Field f, const QString& text) {
                    lines.setData(lines.index(row, lines.column(f)), text, Qt::EditRole);
                };
                set(PrescriptionLines::Field::YYFS, QStringLiteral("口服"));
                set(PrescriptionLines::Field::ZXPL, QStringLiteral("每日两次"));
                set(PrescriptionLines::Field::SL, QString::fromLatin1(quantity));
                row = lines.nextWesternLine(row);
            }
        });
    }
    {
        LoginContext doctor = operatorOn(c, "中医科", "孙承志");
        TForm_CFLR w(doctor, QStringLiteral("中医"));
        cam.shoot(w, "doctor-herbal", [&] {
            w.headerBox(QStringLiteral("姓名"))->setText(QStringLiteral("周桂兰"));
            w.headerBox(QStringLiteral("年龄"))->setText(QStringLiteral("52"));
            w.headerBox(QStringLiteral("诊断"))->setText(QStringLiteral("气血两虚"));
            PrescriptionLines& lines = *w.lines();
            int row = 0;
            for (const auto& [name, dose] : {std::pair{"黄芪", "20"}, std::pair{"当归", "10"}, std::pair{"党参", "15"},
                                              std::pair{"茯苓", "12"}}) {
                lines.takeDrug(row, drug(c, DrugList::Choice::Herbal, QString::fromUtf8(name)));
                lines.setData(lines.index(row, lines.column(PrescriptionLines::Field::YCJL)), QString::fromLatin1(dose),
                              Qt::EditRole);
                // Unlike its western counterpart, this takes no row: the model itself names the
                // next place for a herb.
                row = lines.nextHerbalLine();
            }
        });
    }
    LoginContext till = operatorOn(c, "收费室", "刘思琪");
    {
        TForm_MZSF w(till);
        cam.shoot(w, "till", [&] {
            w.startClicked();
            // The picker is never shown. It works on the till window's own header, lines and drug
            // detail, so what it takes over lands in the window being photographed.
            TForm_DRCFH picker(till, w.header(), *w.lines(), *w.drugDetail());
            QAbstractItemModel* visits = picker.visits()->model();
            for (int r = 0; r < visits->rowCount(); ++r)
                if (visits->index(r, 0).data().toString() == m.unpaidVisit())
                    picker.visits()->setCurrentIndex(visits->index(r, 0));
            // The visit found above is the picker's current row, so the selection has to come
            // before this call. A refusal ends the run, as the picture would show an empty till.
            if (!picker.takeOver(false))
                fail(QStringLiteral("the till did not take the visit over"));
            w.tookOver();
        });
    }
    {
        TForm_MZTF w(till);
        cam.shoot(w, "refund", [&] {
            // The visit is only queried, not refunded, so the pharmacy still finds its
            // prescription waiting in the next picture but one step further on.
            w.visitBox()->setText(m.chargedVisit());
            w.queryClicked();
        });
    }
    LoginContext pharmacist = operatorOn(c, "药房", "吴立群");
    {
        TForm_YFFY w(pharmacist);
        cam.shoot(w, "dispensing", [&] {
            // This has to be arranged before pickClicked, which opens the pick list and waits for
            // it. Code placed after that call would run only once the list was closed.
            test::whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
                QAbstractItemModel* rows = p->list()->model();
                for (int r = 0; r < rows->rowCount(); ++r)
                    if (rows->index(r, 1).data().toString() == m.waitingPrescription())
                        p->list()->setCurrentIndex(rows->index(r, 1));
                p->chooseCurrent();
            });
            w.pickClicked();
        });
    }
    {
        TForm_YPRK w(pharmacist);
        cam.shoot(w, "stock-in");
    }
    {
        TForm_YPTH w(pharmacist);
        cam.shoot(w, "supplier-return");
    }
    {
        // The till's settlement of the day, as its print preview shows it.
        TForm_SFJKBB w(till);
        cam.shoot(w, "settlement");
        auto camera = std::make_unique<PreviewCamera>(cam, "settlement-preview");
        // Ownership passes to ReportOutput below, so a plain pointer is kept to read the count
        // afterwards.
        PreviewCamera* previews = camera.get();
        auto previous = reports::ReportOutput::install(std::move(camera));
        // shoot() hid the window after its picture, so it is shown again before the settlement is
        // confirmed. Confirming is what opens the report preview and so triggers the second
        // picture.
        w.show();
        w.confirmClicked();
        w.hide();
        // The count is read before the former output is put back. That install hands back the
        // preview camera, which is destroyed at once as nobody keeps it, and previews would then
        // point at nothing.
        const int shown = previews->shown;
        reports::ReportOutput::install(std::move(previous));
        if (shown != 1)
            fail(QStringLiteral("the settlement report was not previewed"));
    }
    {
        TForm_ZHCX w(admin, QStringLiteral("MZ_MXZ"), QStringLiteral("综合查询 - 收费查询"));
        cam.shoot(w, "combined-query", [&] {
            // Builds two conditions, 就诊科室 = 内科 and 就诊科室 = 中医科. The logic box is set after the
            // first is added, so it reads 或者 by the time the second one is.
            for (const char* office : {"内科", "中医科"}) {
                w.fieldBox()->setCurrentText(QStringLiteral("就诊科室"));
                w.operatorBox()->setCurrentText(QStringLiteral("="));
                w.valueBox()->setText(QString::fromUtf8(office));
                w.addClicked();
                w.logicBox()->setCurrentText(QStringLiteral("或者"));
            }
            if (!w.queryClicked())
                fail(QStringLiteral("the combined query did not run"));
        });
    }
    {
        TForm_NewXtwh w(admin);
        cam.shoot(w, "basic-info", [&] { w.chooseNode(QStringLiteral("西药")); });
    }
    {
        // The designer receives a pointer to admin, which therefore has to outlive it.
        reports::designer::ReportDesigner w(nullptr, {}, &admin);
        w.resize(1024, 768);
        cam.shoot(w, "report-designer", [&] { w.openStored(QStringLiteral("门诊收费单")); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zorvel-screenshots OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    // Pictures of a 1024 × 768 screen, the smallest the windows serve.
    QTemporaryFile screens;
    // If the temporary file cannot be opened, the platform setting of the environment stays as it
    // is and the run goes on.
    if (screens.open()) {
        screens.write(R"({"screens": [{"name": "manual", "x": 0, "y": 0, "width": 1024, "height": 768,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // The platform plugin opens the file by its name, so the text must have left the buffer by
        // then.
        screens.flush();
        // This has to be set before the QApplication is constructed, because that is when the
        // platform is chosen.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    // The demo clinic lives in a program home of its own; settings and the
    // data-source list go to a scratch folder, not the user's.
    QTemporaryDir home;
    qputenv("ZORVEL_HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZORVEL"));
    look::apply(app);
    form::nameControlsOnShow(app);
    addPrintSamples(); // as the program does
    // The folder is made absolute here, so the paths printed for the pictures are full ones.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }
    // Messages are recorded, never waited for.
    Messages::install(std::make_unique<RecordingMessages>());

    try {
        schema::SetupOptions options;
        // The departments, operators and drugs used by name in this program come from the demo
        // data, so the run cannot do without it.
        options.demo = true;
        const QString file = QDir(home.path()).filePath(QStringLiteral("KORAData.db"));
        schema::setupEmbedded(file, options);
        Connection c(QStringLiteral("screenshots")); // the login window has one of its own
        c.configure(ConnectionSettings::embedded(file));
        Morning morning(c);
        // The morning is written before the first picture, since shootAll reads the numbers it
        // leaves behind.
        morning.run();
        Camera camera(out);
        shootAll(c, morning, camera);
    } catch (const DbError& e) {
        std::fprintf(stderr, "zorvel-screenshots: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvel-screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
