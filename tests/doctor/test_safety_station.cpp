// The safety checks in the doctor station, offscreen on both back ends: a
// line that breaks a rule is marked as it is written, the save lists what
// the checks found and lets a stop pass only with the doctor's reason, which
// is stored and seen at the pharmacy; a template is checked as it is
// applied; the visit's earlier prescription of the day counts.
#include "db/EmptyDate.h"
#include "doctor/DrugList.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/PrescriptionTemplates.h"
#include "doctor/SafetyReview.h"
#include "doctor/TForm_CFLR.h"
#include "doctor/TForm_CFMB.h"
#include "doctor/TForm_HLYY.h"
#include "pharmacy/TForm_HZXX_FY.h"
#include "pharmacy/TForm_YFFY.h"
#include "registration/TForm_GMS.h"
#include "registration/TForm_HZXXCX.h"
#include "reports/TForm_PRINT.h"
#include "safety/PatientSafety.h"
#include "support/Modal.h"
#include "support/Operators.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "ui/Look.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <memory>
#include <optional>

using namespace zorvel;
using zorvel::test::DbTest;
using F = PrescriptionLines::Field;

namespace {

// Herbs the demo dictionary lacks, as a clinic would keep them.
const char* const kMoreHerbs[] = {"海藻", "人参", "藜芦", "丁香", "郁金", "三棱", "莪术", "细辛"};

struct Written {
    const char* name;
    double dose; // herbs: grams a 付; Western drugs take their quantity of 1
};

class SafetyStation : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        int code = 900;
        for (const char* herb : kMoreHerbs)
            db().exec(QStringLiteral("INSERT INTO MZ_YD (DM, PYM, YPMC, GG, JLDW, GRDW, RKDW, LSDW, GRDJ, GRDJCFH, LSDJ, "
                                     "CFL, CFHDJ, YPFL) VALUES (?, '', ?, '饮片', 'g', 'kg', 'kg', 'g', 60, 0.06, 90, "
                                     "1000, 0.09, '中草药')"),
                      {QStringLiteral("C%1").arg(code++), QString::fromUtf8(herb)});
        herbalist = zorvel::test::loggedIn(db(), QStringLiteral("孙承志"), QStringLiteral("中医科"));
        internist = zorvel::test::doctorOn(db());
    }

    std::unique_ptr<TForm_CFLR> open(bool herbal)
    {
        auto w = std::make_unique<TForm_CFLR>(herbal ? herbalist : internist,
                                              herbal ? QStringLiteral("中医") : QStringLiteral("西医"));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    // The patient typed into the header: name, sex and, for a woman, 妊娠.
    static void patient(TForm_CFLR& w, const QString& name, const QString& sex, bool pregnant)
    {
        zorvel::test::type(w.headerBox(QStringLiteral("姓名")), name);
        w.headerBox(QStringLiteral("姓名"))->editingFinished();
        w.headerPanel()->sexBox()->setCurrentText(sex);
        EXPECT_EQ(w.headerPanel()->pregnantBox()->isVisibleTo(&w), sex == QStringLiteral("女"));
        if (pregnant)
            w.headerPanel()->pregnantBox()->click();
    }

    // An allergy recorded in the header's window, by keys alone.
    static void recordAllergy(TForm_CFLR& w, const QString& allergy)
    {
        bool opened = false;
        zorvel::test::whenShown<TForm_GMS>([&](TForm_GMS* g) {
            opened = true;
            zorvel::test::type(g->entryBox(), allergy);
            zorvel::test::enter(g->entryBox()); // recorded
            zorvel::test::enter(g->entryBox()); // nothing typed: closes
        });
        w.headerPanel()->allergyButton()->click();
        EXPECT_TRUE(opened);
    }

    // Each drug chosen from the list beside the grid; a herb's dose typed
    // into its line, Enter taking it.
    static void write(TForm_CFLR& w, const std::vector<Written>& lines)
    {
        // Keys reach the station once it is the active window again (a
        // picker or template window may just have closed).
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        DrugList* drugs = w.drugs();
        drugs->readAll();
        for (const Written& l : lines) {
            int listed = -1;
            for (int r = 0; r < drugs->rowCount() && listed < 0; ++r)
                if (drugs->drug(r).ypmc == QString::fromUtf8(l.name))
                    listed = r;
            ASSERT_GE(listed, 0) << l.name;
            w.drugView()->setCurrentIndex(drugs->index(listed, 0));
            w.chooseDrugListRow();
            const int row = w.lines()->count() - 2; // the new empty line follows it
            ASSERT_EQ(w.lines()->line(row).cflr, QString::fromUtf8(l.name));
            if (w.western())
                continue;
            w.grid()->setCurrentIndex(w.lines()->index(row, w.lines()->column(F::YCJL)));
            const QString dose = QString::number(l.dose);
            QTest::keyClick(w.grid(), dose.at(0).toLatin1());
            zorvel::test::type(QApplication::focusWidget(), dose.mid(1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_DOUBLE_EQ(w.lines()->line(row).ycjl, l.dose) << l.name;
        }
    }

    // A cell's colour where no text is drawn, and the tooltip shown over it.
    static QColor colourOf(TForm_CFLR& w, int row, F field)
    {
        const QRect cell = w.grid()->visualRect(w.lines()->index(row, w.lines()->column(field)));
        return w.grid()->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(3, 3));
    }
    static QString tipOf(TForm_CFLR& w, int row, F field)
    {
        const QPoint at = w.grid()->visualRect(w.lines()->index(row, w.lines()->column(field))).center();
        QHelpEvent help(QEvent::ToolTip, at, w.grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.grid()->viewport(), &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    }

    // What the save's window showed and how it was answered.
    struct Seen {
        bool shown = false;
        bool stops = false;
        bool reasonBox = false;
        QStringList kinds, rules, levels;
        QString refusal; // Enter with no reason typed
        bool openAfterRefusal = false;
    };
    // 保存 through the window: Enter with no reason first, then the reason
    // typed (a stop), or Enter on the list (warnings only).
    Seen saveAnswering(TForm_CFLR& w, const QString& reason, bool* saved)
    {
        Seen s;
        QPointer<QTimer> watch = zorvel::test::whenShown<TForm_HLYY>([&](TForm_HLYY* d) {
            s.shown = true;
            s.stops = d->review().stops();
            s.reasonBox = d->reasonBox() != nullptr;
            const RowsModel& rows = d->review().rows();
            for (int r = 0; r < rows.rowCount(); ++r) {
                s.levels << rows.value(r, QStringLiteral("JB")).toString();
                s.kinds << rows.value(r, QStringLiteral("LB")).toString();
                s.rules << rows.value(r, QStringLiteral("SM")).toString();
            }
            if (!d->reasonBox()) {
                QTest::keyClick(d->list(), Qt::Key_Return);
                return;
            }
            QTest::keyClick(d->reasonBox(), Qt::Key_Return);
            s.refusal = rec->last();
            s.openAfterRefusal = d->isVisible();
            zorvel::test::type(d->reasonBox(), reason);
            QTest::keyClick(d->reasonBox(), Qt::Key_Return);
        });
        *saved = w.save();
        delete watch.data();
        return s;
    }

    int count(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds).toInt(); }

    LoginContext herbalist, internist;
    MessageRecorder rec;
};

// The classical mistakes, each written into the station as a doctor would:
// marked at once, then listed by the save, a stop saved only with the
// reason typed (stored with the doctor and time), a warning saved as it is;
// a clean formula and the same herbs for a man say nothing.
TEST_P(SafetyStation, DoneWhenCasesAreMarkedListedAndStored)
{
    enum class Level { None, Warn, Stop };
    struct Case {
        const char* title;
        bool herbal;
        const char* sex;
        bool pregnant;
        const char* allergy; // recorded in the header first; empty for none
        std::vector<Written> lines;
        Level level;
        const char* kind;     // the finding's kind as listed
        const char* rule;     // a part of what the rule says
        std::vector<int> rows; // the lines marked
        bool doseMarked = false;
        int doses = 1; // 中药副数: a herb's dose is checked per 付, never times them
    } const cases[] = {
        {"甘草+海藻", true, "男", false, "", {{"甘草", 6}, {"海藻", 10}}, Level::Stop, "十八反", "甘草反海藻", {0, 1}},
        {"附子+法半夏", true, "男", false, "", {{"附子", 9}, {"法半夏", 9}}, Level::Stop, "十八反", "乌头反半夏", {0, 1}},
        {"人参+藜芦", true, "女", false, "", {{"人参", 6}, {"藜芦", 1}}, Level::Stop, "十八反", "藜芦反参", {0, 1}},
        {"丁香+郁金", true, "男", false, "", {{"丁香", 3}, {"郁金", 9}}, Level::Stop, "十九畏", "丁香畏郁金", {0, 1}},
        {"孕妇三棱莪术", true, "女", true, "", {{"黄芪", 15}, {"三棱", 9}, {"莪术", 6}}, Level::Stop, "妊娠禁用",
         "孕妇禁用", {1, 2}},
        {"男子三棱莪术", true, "男", false, "", {{"黄芪", 15}, {"三棱", 9}, {"莪术", 6}}, Level::None, "", "", {}},
        {"细辛6g", true, "男", false, "", {{"细辛", 6}, {"当归", 9}}, Level::Stop, "超剂量", "细辛", {0}, true},
        {"细辛3g七付", true, "男", false, "", {{"细辛", 3}, {"当归", 9}}, Level::None, "", "", {}, false, 7},
        {"青霉素过敏", false, "女", false, "青霉素类", {{"阿莫西林胶囊", 1}}, Level::Stop, "过敏", "青霉素类", {0}},
        {"孕妇红花", true, "女", true, "", {{"红花", 6}, {"当归", 9}}, Level::Warn, "妊娠慎用", "孕妇慎用", {0}},
        {"重复开药", false, "男", false, "", {{"阿莫西林胶囊", 1}, {"阿莫西林胶囊", 1}}, Level::Warn, "重复用药",
         "阿莫西林胶囊", {0, 1}},
        {"四君子汤", true, "男", false, "", {{"党参", 9}, {"白术", 9}, {"茯苓", 9}, {"甘草", 6}}, Level::None, "", "", {}},
    };
    const QString reason = QStringLiteral("已与患者确认，剂量遵古方");
    int patientNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        rec->clear();
        const auto station = open(c.herbal);
        TForm_CFLR& w = *station;
        patient(w, QStringLiteral("安全患者%1").arg(++patientNo), QString::fromUtf8(c.sex), c.pregnant);
        if (*c.allergy) {
            recordAllergy(w, QString::fromUtf8(c.allergy));
            // Kept for the patient, and shown in red in the header.
            EXPECT_EQ(w.headerBox(QStringLiteral("过敏史"))->text(), QString::fromUtf8(c.allergy));
            EXPECT_EQ(w.headerBox(QStringLiteral("过敏史"))->palette().color(QPalette::Text), look::kStopText);
        }
        if (c.doses != 1) {
            QLineEdit* doses = w.dosesBox()->lineEdit();
            doses->selectAll();
            zorvel::test::type(doses, QString::number(c.doses));
            QTest::keyClick(doses, Qt::Key_Return);
        }
        write(w, c.lines);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(w.lines()->line(0).zyfs, c.doses);

        // Marked at once, before any save: the drug's cell in the level's
        // colour with a tooltip naming the rule and, for a pair, the other line.
        const QColor colour = c.level == Level::Stop ? look::kStop : look::kWarning;
        for (int row = 0; row < int(c.lines.size()); ++row) {
            SCOPED_TRACE(row);
            const bool marked = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
            const QString tip = tipOf(w, row, F::CFLR);
            if (!marked) {
                EXPECT_NE(colourOf(w, row, F::CFLR), look::kStop);
                EXPECT_NE(colourOf(w, row, F::CFLR), look::kWarning);
                EXPECT_EQ(tip, QString());
                continue;
            }
            EXPECT_EQ(colourOf(w, row, F::CFLR), colour);
            EXPECT_TRUE(tip.contains(QString::fromUtf8(c.kind)) && tip.contains(QString::fromUtf8(c.rule)))
                << tip.toStdString();
            const QString kind = QString::fromUtf8(c.kind);
            if (kind == QStringLiteral("十八反") || kind == QStringLiteral("十九畏")) {
                const Written& other = c.lines[size_t(c.rows[0] == row ? c.rows[1] : c.rows[0])];
                EXPECT_TRUE(tip.contains(QStringLiteral("与序号")) && tip.contains(QString::fromUtf8(other.name)))
                    << tip.toStdString();
            }
        }
        if (c.doseMarked) {
            EXPECT_EQ(colourOf(w, c.rows[0], F::YCJL), colour);
        }

        bool saved = false;
        const Seen seen = saveAnswering(w, reason, &saved);
        ASSERT_TRUE(saved) << rec->texts().join('|').toStdString();
        EXPECT_EQ(seen.shown, c.level != Level::None);
        if (c.level != Level::None) {
            EXPECT_TRUE(seen.kinds.contains(QString::fromUtf8(c.kind))) << seen.kinds.join(',').toStdString();
            EXPECT_TRUE(seen.rules.filter(QString::fromUtf8(c.rule)).size() > 0) << seen.rules.join(',').toStdString();
            EXPECT_EQ(seen.stops, c.level == Level::Stop);
            EXPECT_EQ(seen.reasonBox, c.level == Level::Stop);
            EXPECT_EQ(seen.levels.contains(QStringLiteral("禁止")), c.level == Level::Stop);
        }
        if (c.level == Level::Stop) {
            EXPECT_EQ(seen.refusal, SafetyReview::reasonMissingMessage());
            EXPECT_TRUE(seen.openAfterRefusal);
        }

        // Stored with the prescription: the reason with the doctor and time
        // for a stop only, the pregnancy for a woman.
        const QString visit = w.headerBox(QStringLiteral("就诊号"))->text();
        const QString number = w.headerBox(QStringLiteral("处方号"))->text();
        const std::optional<safety::Review> stored = safety::readReview(db(), visit, number);
        ASSERT_TRUE(stored);
        const bool stop = c.level == Level::Stop;
        EXPECT_EQ(stored->reason, stop ? reason : QString());
        EXPECT_EQ(stored->doctor, stop ? (c.herbal ? herbalist : internist).userName : QString());
        EXPECT_EQ(stored->time.isEmpty(), !stop);
        EXPECT_EQ(stored->pregnant, QString::fromUtf8(c.sex) == QStringLiteral("女") ? std::optional<bool>(c.pregnant)
                                                                                     : std::nullopt);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ?"), {visit, number}),
                  int(c.lines.size()));
    }
}

// Changing a line checks it again in memory: the mark comes and goes with
// the dose typed, and no statement reaches the database meanwhile.
TEST_P(SafetyStation, ALineChangedIsCheckedWithoutAStatement)
{
    const auto station = open(true);
    TForm_CFLR& w = *station;
    patient(w, QStringLiteral("改剂量"), QStringLiteral("男"), false);
    write(w, {{"细辛", 3}, {"当归", 9}});
    const Connection::Traffic before = db().traffic();
    for (const auto& [dose, marked] : {std::pair{"6", true}, std::pair{"3", false}, std::pair{"4.5", true}}) {
        SCOPED_TRACE(dose);
        w.grid()->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::YCJL)));
        QTest::keyClick(w.grid(), dose[0]);
        zorvel::test::type(QApplication::focusWidget(), QString::fromLatin1(dose + 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_DOUBLE_EQ(w.lines()->line(0).ycjl, QString::fromLatin1(dose).toDouble());
        EXPECT_EQ(colourOf(w, 0, F::CFLR) == look::kStop, marked);
        EXPECT_EQ(tipOf(w, 0, F::CFLR).contains(QStringLiteral("超剂量")), marked);
    }
    EXPECT_EQ(db().traffic().statements, before.statements);
}

// A stop is not saved by Enter or by going back: only with a reason, which
// 保存打印 stores in the save's own rows and the dispensing window shows to the
// pharmacist, who confirms before 发药.
TEST_P(SafetyStation, AStopPassesOnlyWithAReasonThePharmacySees)
{
    const auto station = open(true);
    TForm_CFLR& w = *station;
    patient(w, QStringLiteral("甘海"), QStringLiteral("男"), false);
    write(w, {{"甘草", 6}, {"海藻", 10}});

    // Back to the prescription, twice: by Esc with nothing typed, and by
    // 返回修改 after a reason was typed and its question answered.
    rec->answers = {true};
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        bool shown = false;
        zorvel::test::whenShown<TForm_HLYY>([&](TForm_HLYY* d) {
            shown = true;
            if (typed)
                zorvel::test::type(d->reasonBox(), QStringLiteral("想一想"));
            QTest::keyClick(d->reasonBox(), Qt::Key_Escape);
        });
        w.grid()->setCurrentIndex(w.lines()->index(2, w.lines()->column(F::CFLR)));
        w.action(QStringLiteral("保存打印"))->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MZ_CFXX")), 0);
        EXPECT_TRUE(w.hasUnsavedWork());
        // The cursor back on the first line the checks marked.
        EXPECT_EQ(w.grid()->currentIndex().row(), 0);
    }
    ASSERT_EQ(rec->entries.size(), 1); // the reason typed was asked about
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);

    // With the reason: saved and printed.
    const QString reason = QStringLiteral("海藻玉壶汤原方，已告知患者");
    zorvel::test::whenShown<TForm_HLYY>([&](TForm_HLYY* d) {
        zorvel::test::type(d->reasonBox(), reason);
        QTest::keyClick(d->reasonBox(), Qt::Key_Return);
    });
    bool printed = false;
    QPointer<QTimer> print = zorvel::test::whenShown<TForm_PRINT>([&](TForm_PRINT* p) {
        printed = true;
        p->reject();
    });
    const QString number = w.headerBox(QStringLiteral("处方号"))->text();
    w.action(QStringLiteral("保存打印"))->trigger();
    delete print.data();
    EXPECT_TRUE(printed);
    const QString visit = db().scalar(QStringLiteral("SELECT MZID FROM MZ_MXZ WHERE MZCFH = ?"), {number}).toString();
    ASSERT_FALSE(visit.isEmpty()) << rec->texts().join('|').toStdString();
    const std::optional<safety::Review> stored = safety::readReview(db(), visit, number);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->reason, reason);
    EXPECT_EQ(stored->doctor, QStringLiteral("孙承志"));
    EXPECT_EQ(stored->time,
              readStamp(db().scalar(QStringLiteral("SELECT CreateDate FROM MZ_MXZ WHERE MZCFH = ?"), {number})));

    // At the pharmacy: the finding and the doctor's reason before 发药.
    rec->clear();
    LoginContext pharmacist = zorvel::test::loggedIn(db(), QStringLiteral("吴立群"), QStringLiteral("药房"));
    TForm_YFFY pharmacy(pharmacist);
    pharmacy.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pharmacy));
    zorvel::test::whenShown<TForm_HZXX_FY>([&](TForm_HZXX_FY* p) {
        for (int r = 0; r < p->list()->model()->rowCount(); ++r)
            if (p->list()->model()->index(r, 1).data().toString() == number)
                p->list()->setCurrentIndex(p->list()->model()->index(r, 0));
        p->chooseCurrent();
    });
    pharmacy.pickButton()->click();
    ASSERT_EQ(pharmacy.numberBox()->text(), number) << rec->texts().join('|').toStdString();
    EXPECT_TRUE(pharmacy.safetySummary()->text().contains(QStringLiteral("1项禁止")))
        << pharmacy.safetySummary()->text().toStdString();
    EXPECT_TRUE(pharmacy.doctorNote()->isVisibleTo(&pharmacy));
    EXPECT_TRUE(pharmacy.doctorNote()->text().contains(reason));
    EXPECT_TRUE(pharmacy.doctorNote()->text().contains(QStringLiteral("孙承志")));
    ASSERT_EQ(pharmacy.safetyList()->model()->rowCount(), 1);
    EXPECT_EQ(pharmacy.safetyList()->model()->index(0, 3).data().toString(), QStringLiteral("甘草反海藻"));

    // Declined: nothing printed, nothing dispensed.
    rec->answers = {false};
    bool pharmacyPrinted = false;
    QPointer<QTimer> watch = zorvel::test::whenShown<TForm_PRINT>([&](TForm_PRINT* p) {
        pharmacyPrinted = true;
        p->reject();
    });
    pharmacy.action(QStringLiteral("发药"))->trigger();
    delete watch.data();
    EXPECT_FALSE(pharmacyPrinted);
    ASSERT_EQ(rec->entries.size(), 1);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[0].preset, Messages::Default::Cancel);
    EXPECT_TRUE(rec->entries[0].text.contains(QStringLiteral("甘草反海藻")));
    EXPECT_TRUE(rec->entries[0].text.contains(reason));
    EXPECT_TRUE(isEmptyDate(db().scalar(QStringLiteral("SELECT FYDate FROM MZ_MXZ WHERE MZCFH = ?"), {number})));
    EXPECT_EQ(pharmacy.numberBox()->text(), number);
}

// The visit's prescription saved earlier today takes part: a registered
// patient's second prescription with 海藻 is marked against the first one's
// 甘草, naming that prescription; a clean one beside it says nothing.
TEST_P(SafetyStation, TheVisitsEarlierPrescriptionOfTheDayCounts)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    db().exec(QStringLiteral("INSERT INTO MZ_GH (MZID, MZNAME, MZSEX, GHOperator, JE, GHCreateDate, GHYYDate, THDate) "
                             "VALUES ('770001', '复诊者', '男', '挂号员', 5, ?, ?, '1900-01-01 00:00:00')"),
              {now, now});
    const auto station = open(true);
    TForm_CFLR& w = *station;
    const auto pickPatient = [&] {
        zorvel::test::whenShown<TForm_HZXXCX>([](TForm_HZXXCX* p) { EXPECT_TRUE(p->chooseCurrent()); });
        w.patientButton()->click();
        ASSERT_EQ(w.headerBox(QStringLiteral("就诊号"))->text(), QStringLiteral("770001"));
    };
    pickPatient();
    write(w, {{"甘草", 6}, {"党参", 9}});
    bool saved = false;
    EXPECT_FALSE(saveAnswering(w, {}, &saved).shown);
    ASSERT_TRUE(saved) << rec->texts().join('|').toStdString();
    const QString first = w.headerBox(QStringLiteral("处方号"))->text();

    w.StartNewPrescription();
    pickPatient();
    write(w, {{"海藻", 10}});
    ASSERT_EQ(w.checks().context().others.size(), 1u) << rec->texts().join('|').toStdString();
    const QString tip = tipOf(w, 0, F::CFLR);
    EXPECT_EQ(colourOf(w, 0, F::CFLR), look::kStop);
    EXPECT_TRUE(tip.contains(QStringLiteral("甘草反海藻")) && tip.contains(QStringLiteral("处方 %1 的甘草").arg(first)))
        << tip.toStdString();
    QStringList where;
    zorvel::test::whenShown<TForm_HLYY>([&](TForm_HLYY* d) {
        for (int r = 0; r < d->review().rows().rowCount(); ++r)
            where << d->review().rows().value(r, QStringLiteral("CF")).toString();
        d->reject();
    });
    EXPECT_FALSE(w.save());
    EXPECT_EQ(where, QStringList{QStringLiteral("本处方、%1").arg(first)});
}

// 调用模板 runs the same checks: the lines it brings are marked and what they
// break is said once they are in.
TEST_P(SafetyStation, ApplyingATemplateChecksItsLines)
{
    const auto station = open(true);
    TForm_CFLR& w = *station;
    patient(w, QStringLiteral("模板者"), QStringLiteral("男"), false);
    write(w, {{"甘草", 6}, {"海藻", 10}});
    TemplateDraft draft(herbalist, PrescriptionLines::Mode::Herbal);
    ASSERT_EQ(draft.build(*w.lines(), {0, 1}), 2);
    const QString number = draft.save(QStringLiteral("消瘿方"), QStringLiteral("XYF"), QStringLiteral("XYF1"),
                                      draft.owners().value(0));

    w.StartNewPrescription();
    patient(w, QStringLiteral("另一位"), QStringLiteral("男"), false);
    ASSERT_EQ(w.lines()->count(), 1);
    EXPECT_EQ(tipOf(w, 0, F::CFLR), QString());
    rec->clear();
    zorvel::test::whenShown<TForm_CFMB>([&](TForm_CFMB* t) {
        QAbstractItemModel* list = t->book().templates();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, 0).data().toString() == number)
                t->templateList()->setCurrentIndex(list->index(r, 0));
        t->tickAll(true);
        t->useTemplate();
    });
    w.action(QStringLiteral("调用模板"))->trigger();
    ASSERT_EQ(w.lines()->line(1).cflr, QStringLiteral("海藻")) << rec->texts().join('|').toStdString();
    // The cursor off the drug names, so that their colour shows.
    w.grid()->setCurrentIndex(w.lines()->index(0, w.lines()->column(F::YFBZ)));
    for (int row : {0, 1}) {
        EXPECT_EQ(colourOf(w, row, F::CFLR), look::kStop) << row;
        EXPECT_TRUE(tipOf(w, row, F::CFLR).contains(QStringLiteral("甘草反海藻"))) << row;
    }
    ASSERT_EQ(rec->entries.size(), 1) << rec->texts().join('|').toStdString();
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Notice);
    EXPECT_TRUE(rec->entries[0].text.contains(QStringLiteral("十八反（禁止）：甘草、海藻")))
        << rec->entries[0].text.toStdString();
}

ZORVEL_BOTH_BACKENDS(SafetyStation);

} // namespace
