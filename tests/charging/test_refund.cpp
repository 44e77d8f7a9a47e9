// Refunds on both back ends: the refund window's query, details and refund,
// stock given back once and together with the marks, examination groups,
// stock given back as the ledger says whatever the stock mode, vanished stock
// and a failing database.
#include "charging/Refund.h"
#include "charging/TForm_MZTF.h"
#include "db/EmptyDate.h"
#include "stock/Ledger.h"
#include "support/TestDb.h"
#include "support/Typing.h"
#include "support/VisitFlow.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

using namespace zorvel;
using namespace zorvel::test;

namespace {

class Refunds : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        flow = std::make_unique<VisitFlow>(db());
        desk = flow->till;
        desk.userName = QStringLiteral("赵退费");
        tablet = makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        syrup = makeDrug(QStringLiteral("止咳糖浆"), 1.5);
        tabletStock = addStock(db(), tablet, 100);
        syrupStock = addStock(db(), syrup, 50);
    }

    // A patient with a charged prescription: the tablet twice (6 + 4), the syrup once (2).
    QString chargedPrescription(PrescriptionHeader& h)
    {
        const QString number = flow->western(h, {{tablet, 6}, {syrup, 2}, {tablet, 4}});
        EXPECT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        return number;
    }

    struct Marks {
        int refunded = 0;
        int lines = 0;
        QStringList operators;
    };
    Marks marks(const QString& visit, const QString& number)
    {
        Marks m;
        QSqlQuery q = db().exec(QStringLiteral("SELECT TFDate, TFOperator, SFDate FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ?"),
                                {visit, number});
        while (q.next()) {
            ++m.lines;
            if (!isEmptyDate(q.value(0))) {
                ++m.refunded;
                EXPECT_LE(qAbs(readDateTime(q.value(0)).secsTo(QDateTime::currentDateTime())), 5);
            }
            EXPECT_FALSE(isEmptyDate(q.value(2))) << "a refund keeps the charge";
            m.operators << q.value(1).toString();
        }
        return m;
    }

    // Opens the window, types the visit number and presses Enter.
    static void query(TForm_MZTF& w, const QString& visit)
    {
        w.visitBox()->clear();
        type(w.visitBox(), visit);
        enter(w.visitBox());
    }

    // The question before a refund, as the withdrawal and 退药 ask theirs.
    static QString question(const QString& visit, const QString& number, const QString& amount,
                            const QString& name = QStringLiteral("钱晓燕"))
    {
        return QStringLiteral("确定要进行退费操作吗？\n\n    姓名:%1\n    就诊号:%2\n    处方号:%3\n    金额:%4")
            .arg(name, visit, number, amount);
    }

    // The cells of the prescription list under the given titles, a line per
    // prescription: "处方号|金额|退费状态".
    static QStringList listed(TForm_MZTF& w, const QStringList& titles)
    {
        const QAbstractItemModel* m = w.prescriptionList()->model();
        QList<int> cols;
        for (const QString& t : titles)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == t)
                    cols << c;
        EXPECT_EQ(cols.size(), titles.size()) << "columns of the list";
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c : cols)
                cells << m->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }

    // A group of items charged together under one number, with sub-cent
    // amounts; refunded ones carry a refund mark already.
    void chargedGroup(const QString& visit, const QString& number, const QList<std::pair<double, bool>>& items)
    {
        const QString at = nowStamp();
        for (const auto& [amount, refunded] : items)
            db().exec(QStringLiteral("INSERT INTO MZ_MXZ (MZID, MZCFH, MZNAME, MZSEX, SFXM, FYLX, SUMJE, MainDoctor, "
                                     "CreateDate, SFDate, SFOperator, TFDate, TFOperator, FYDate) "
                                     "VALUES (?, ?, '钱晓燕', '女', '针灸', '治疗费', ?, '周明远', ?, ?, '刘思琪', ?, ?, ?)"),
                      {visit, number, amount, at, at, refunded ? at : stampText(emptyDate()),
                       refunded ? QStringLiteral("赵退费") : QString(), stampText(emptyDate())});
    }

    std::unique_ptr<VisitFlow> flow;
    LoginContext desk;
    Drug tablet, syrup;
    QVariant tabletStock, syrupStock;
};

TEST_P(Refunds, DrugPrescriptionGoesBackOnceThroughTheWindow)
{
    MessageRecorder rec;
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString number = chargedPrescription(h);
    ASSERT_EQ(stockOf(db(), tabletStock), 90);
    ASSERT_EQ(stockOf(db(), syrupStock), 48);

    TForm_MZTF w(desk);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.visitBox()->text().isEmpty());
    EXPECT_EQ(w.shownDetails(), w.chargeLineList());

    // Nothing typed: "查询" and "退费" both ask for the number and change nothing.
    w.queryButton()->click();
    w.action(QStringLiteral("退费"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList(2, QStringLiteral("请输入患者【就诊号】并按查询操作！")));

    query(w, h.visitNumber);
    QTableView* list = w.prescriptionList();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), number);
    EXPECT_EQ(list->model()->index(0, 5).data().toString(), QStringLiteral("刘思琪"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 2)).center());
    ASSERT_EQ(w.shownDetails(), w.drugRowList());
    QStringList drugs;
    for (int r = 0; r < w.drugRowList()->model()->rowCount(); ++r)
        drugs << w.drugRowList()->model()->index(r, 0).data().toString();
    EXPECT_EQ(drugs, QStringList({"阿莫西林胶囊", "止咳糖浆", "阿莫西林胶囊"}));

    // The field is changed after the query: the listed prescription's own
    // visit is refunded, not whatever the field holds now.
    type(w.visitBox(), QStringLiteral("9"));
    rec->clear();
    w.action(QStringLiteral("退费"))->trigger();
    EXPECT_EQ(rec->texts(), (QStringList{question(h.visitNumber, number, QStringLiteral("11.00")),
                                         QStringLiteral("退 费 操 作 成 功！")}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(stockOf(db(), tabletStock), 100); // both rows of the tablet back to one batch
    EXPECT_EQ(stockOf(db(), syrupStock), 50);
    const Marks m = marks(h.visitNumber, number);
    EXPECT_EQ(m.refunded, 1);
    EXPECT_EQ(m.operators, QStringList{QStringLiteral("赵退费")});

    // Listed again with its refund columns; a second refund is refused and
    // gives nothing back.
    TForm_MZTF again(desk);
    again.show();
    query(again, h.visitNumber);
    ASSERT_EQ(again.prescriptionList()->model()->rowCount(), 1);
    rec->clear();
    again.action(QStringLiteral("退费"))->trigger();
    EXPECT_EQ(rec->texts(), QStringList{Refund::alreadyRefundedMessage()});
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_EQ(stockOf(db(), tabletStock), 100);
    EXPECT_EQ(stockOf(db(), syrupStock), 50);
}

// The list shows each prescription's amount (its charged lines, each to the
// cent) and whether it is refunded; "退费" asks first, naming the
// prescription and what is left to refund: "no" changes nothing, "yes"
// refunds. A prescription refunded already is refused without a question.
TEST_P(Refunds, AsksFirstNamingThePrescriptionAndItsAmount)
{
    MessageRecorder rec;
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString drugs = chargedPrescription(h);
    const QString group = QStringLiteral("JC0000000001");
    chargedGroup(h.visitNumber, group, {{1.005, false}, {2.005, false}, {10, true}});
    const QString done = QStringLiteral("JC0000000002");
    chargedGroup(h.visitNumber, done, {{4.5, true}});
    const QStringList titles{QStringLiteral("处方号"), QStringLiteral("金额"), QStringLiteral("退费状态")};

    const struct {
        const char* what;
        QString number;
        QString amount; // in the question; empty: no question
        bool answer;
        QStringList after; // the list queried again
    } cases[] = {
        {"answered no", drugs, QStringLiteral("11.00"), false,
         {drugs + "|11.00|未退费", group + "|13.02|部分退费", done + "|4.50|已退费"}},
        {"part refunded, answered no", group, QStringLiteral("3.02"), false,
         {drugs + "|11.00|未退费", group + "|13.02|部分退费", done + "|4.50|已退费"}},
        {"refunded already", done, QString(), true,
         {drugs + "|11.00|未退费", group + "|13.02|部分退费", done + "|4.50|已退费"}},
        {"answered yes", drugs, QStringLiteral("11.00"), true,
         {drugs + "|11.00|已退费", group + "|13.02|部分退费", done + "|4.50|已退费"}},
        {"part refunded, answered yes", group, QStringLiteral("3.02"), true,
         {drugs + "|11.00|已退费", group + "|13.02|已退费", done + "|4.50|已退费"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double tablets = stockOf(db(), tabletStock);
        const int refundedDrugs = marks(h.visitNumber, drugs).refunded;
        const int refundedItems = marks(h.visitNumber, group).refunded;
        TForm_MZTF w(desk);
        w.show();
        query(w, h.visitNumber);
        QTableView* list = w.prescriptionList();
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 1).data().toString() == c.number)
                list->setCurrentIndex(list->model()->index(r, 0));
        ASSERT_EQ(list->model()->index(list->currentIndex().row(), 1).data().toString(), c.number);

        rec->clear();
        rec->answers = {c.answer};
        w.action(QStringLiteral("退费"))->trigger();
        const bool asked = !c.amount.isEmpty();
        const bool refunds = asked && c.answer;
        ASSERT_FALSE(rec->entries.isEmpty());
        if (asked) {
            EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
            EXPECT_EQ(rec->entries[0].text, question(h.visitNumber, c.number, c.amount));
        }
        QStringList after = rec->texts().mid(asked ? 1 : 0);
        EXPECT_EQ(after, refunds ? QStringList{QStringLiteral("退 费 操 作 成 功！")}
                         : asked ? QStringList()
                                 : QStringList{Refund::alreadyRefundedMessage()});
        EXPECT_EQ(w.result() == QDialog::Accepted, refunds);
        const bool drugsBack = refunds && c.number == drugs;
        EXPECT_EQ(stockOf(db(), tabletStock), drugsBack ? tablets + 10 : tablets);
        EXPECT_EQ(marks(h.visitNumber, drugs).refunded, refundedDrugs + (drugsBack ? 1 : 0));
        EXPECT_EQ(marks(h.visitNumber, group).refunded, refundedItems + (refunds && c.number == group ? 2 : 0));

        TForm_MZTF again(desk);
        query(again, h.visitNumber);
        EXPECT_EQ(listed(again, titles), c.after);
    }
}

// At the till by keys: F8 asks in a real message box; Esc answers no and
// nothing is refunded, Enter answers yes and the refund is done.
TEST_P(Refunds, F8AsksAndEscOrEnterAnswers)
{
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("钱晓燕"));
    const QString number = chargedPrescription(h);
    TForm_MZTF w(desk);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.action(QStringLiteral("退费"))->toolTip().contains(QStringLiteral("F8")));
    type(w.visitBox(), h.visitNumber);
    QTest::keyClick(w.visitBox(), Qt::Key_Return);
    ASSERT_EQ(w.prescriptionList()->model()->rowCount(), 1);

    // Every message box that comes up: its title and text, answered by the next key.
    QList<Qt::Key> keys;
    QStringList shown;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && !keys.isEmpty()
                && !box->property("answered").toBool()) {
                box->setProperty("answered", true);
                shown << box->windowTitle() + QLatin1Char(':') + box->text();
                QTest::keyClick(box, keys.takeFirst());
            }
    });
    watch.start();

    keys = {Qt::Key_Escape};
    QTest::keyClick(w.prescriptionList(), Qt::Key_F8);
    EXPECT_EQ(shown, QStringList{QStringLiteral("系统提示:") + question(h.visitNumber, number, QStringLiteral("11.00"))});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(marks(h.visitNumber, number).refunded, 0);
    EXPECT_EQ(stockOf(db(), tabletStock), 90);

    shown.clear();
    keys = {Qt::Key_Return, Qt::Key_Return};
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.prescriptionList(), Qt::Key_F8);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("系统提示:") + question(h.visitNumber, number, QStringLiteral("11.00")),
                                  QStringLiteral("提示:退 费 操 作 成 功！")}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(marks(h.visitNumber, number).refunded, 1);
    EXPECT_EQ(stockOf(db(), tabletStock), 100);
}

TEST_P(Refunds, ExaminationGroupIsRefundedWholeAndOnlyChargedPrescriptionsAreListed)
{
    MessageRecorder rec;
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("孙立"));
    const QString drugs = chargedPrescription(h);
    const QString group =
        flow->examination(h, {QStringLiteral("心电图"), QStringLiteral("血常规"), QStringLiteral("针灸")});
    const Drug herb = makeDrug(QStringLiteral("黄芪"), 0.05, QStringLiteral("中草药"));
    addStock(db(), herb, 500);
    const QString herbs = flow->herbal(h, {{herb, 10}}, 3);
    ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
    const QString open = flow->western(h, {{syrup, 1}}); // saved after the charge: still open
    const double tablets = stockOf(db(), tabletStock);

    TForm_MZTF w(desk);
    w.show();
    query(w, h.visitNumber);
    QTableView* list = w.prescriptionList();
    QStringList listed;
    int groupRow = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        listed << list->model()->index(r, 1).data().toString();
        if (listed.last() == group)
            groupRow = r;
    }
    listed.sort();
    QStringList expected{drugs, group, herbs};
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.contains(open));

    ASSERT_GE(groupRow, 0);
    list->setCurrentIndex(list->model()->index(groupRow, 0));
    ASSERT_EQ(w.shownDetails(), w.chargeLineList());
    EXPECT_EQ(w.chargeLineList()->model()->rowCount(), 3);

    w.action(QStringLiteral("退费"))->trigger();
    EXPECT_EQ(rec->last(), QStringLiteral("退 费 操 作 成 功！"));
    EXPECT_EQ(marks(h.visitNumber, group).refunded, 3);
    EXPECT_EQ(marks(h.visitNumber, drugs).refunded, 0);
    EXPECT_EQ(stockOf(db(), tabletStock), tablets);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZCFH = ? AND ")
                              + dialect::isNotEmptyDate(db().dialect(), QStringLiteral("SFDate")),
                          {open})
                  .toInt(),
              0);
}

// A refund gives back what the ledger says the charge took, whatever the
// stock mode of the refunding workstation: a charge made with stock managed
// comes back from a workstation without it, a charge made without stock
// management gives nothing back to one with it. The ledger still explains
// every batch afterwards.
TEST_P(Refunds, GivesBackWhatTheChargeTookWhateverTheRefundingStockMode)
{
    const struct {
        const char* chargeMode;
        const char* refundMode;
        double tablets, syrup; // on hand after the refund (charged: 10 tablets, 2 syrup)
    } cases[] = {
        {"1", "2", 100, 50},
        {"1", "1", 100, 50},
        {"2", "1", 100, 50},
        {"2", "2", 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "charged with " << c.chargeMode << ", refunded with " << c.refundMode);
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("周一"));
        flow->till.stockMode = QString::fromLatin1(c.chargeMode);
        const QString number = chargedPrescription(h);
        const bool took = flow->till.stockManaged();
        EXPECT_EQ(stockOf(db(), tabletStock), took ? 90 : 100);
        EXPECT_EQ(stockOf(db(), syrupStock), took ? 48 : 50);

        desk.stockMode = QString::fromLatin1(c.refundMode);
        const auto r = Refund::refund(desk, h.visitNumber, number);
        EXPECT_EQ(r.outcome, Refund::Outcome::Refunded);
        EXPECT_EQ(stockOf(db(), tabletStock), c.tablets);
        EXPECT_EQ(stockOf(db(), syrupStock), c.syrup);
        EXPECT_EQ(marks(h.visitNumber, number).refunded, 1);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_KCLS WHERE MZID = ? AND MZCFH = ? AND LX = ?"),
                              {h.visitNumber, number, QStringLiteral("退费")})
                      .toInt(),
                  took ? 2 : 0); // one row per batch given back
        EXPECT_TRUE(stock::reconcile(db()).empty());
    }
}

// The batch a charge took from goes back to that batch, also after its
// prices changed and a batch with the old prices came in.
TEST_P(Refunds, GivesBackToTheBatchTheChargeTookFromAfterARepricing)
{
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("郑二"));
    const QString number = chargedPrescription(h);
    db().exec(QStringLiteral("UPDATE MZ_YF SET LSDJ = LSDJ + 1, CFHDJ = CFHDJ + 0.1 WHERE RID = ?"), {tabletStock});
    const QVariant lookAlike = addStock(db(), tablet, 5);
    ASSERT_EQ(Refund::refund(desk, h.visitNumber, number).outcome, Refund::Outcome::Refunded);
    EXPECT_EQ(stockOf(db(), tabletStock), 100);
    EXPECT_EQ(stockOf(db(), lookAlike), 5);
    EXPECT_EQ(stockOf(db(), syrupStock), 50);
}

// A batch is gone after the charge: the refund stops with nothing changed,
// the drug given back before it in the same refund included.
TEST_P(Refunds, MissingStockRowStopsTheWholeRefund)
{
    const struct {
        const char* name;
        const char* change;
    } cases[] = {
        {"deleted", "DELETE FROM MZ_YF WHERE RID = ?"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const Drug a = makeDrug(QStringLiteral("甲药%1").arg(n), 0.5);
        const Drug b = makeDrug(QStringLiteral("乙药%1").arg(n), 2.0);
        const QVariant stockA = addStock(db(), a, 30);
        const QVariant stockB = addStock(db(), b, 30);
        PrescriptionHeader h = VisitFlow::patient(QStringLiteral("患者%1").arg(n));
        const QString number = flow->western(h, {{a, 6}, {b, 2}, {a, 4}});
        ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
        // The batch of the drug given back last goes missing.
        const bool aLast = db().scalar(QStringLiteral("SELECT CFLR FROM MZ_CFXX WHERE MZCFH = ? ORDER BY CFLR DESC"),
                                       {number})
                               .toString()
            == a.ypmc;
        db().exec(QString::fromLatin1(c.change), {aLast ? stockA : stockB});
        const QVariant found = aLast ? stockB : stockA;
        const double before = stockOf(db(), found);

        MessageRecorder rec;
        TForm_MZTF w(desk);
        w.show();
        query(w, h.visitNumber);
        w.action(QStringLiteral("退费"))->trigger();
        EXPECT_EQ(rec->texts(), (QStringList{question(h.visitNumber, number, QStringLiteral("9.00"), h.name),
                                             QStringLiteral("01药品退回药房时没找到原药品，退回失败！")}));
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(stockOf(db(), found), before);
        EXPECT_EQ(marks(h.visitNumber, number).refunded, 0);
    }
}

TEST_P(Refunds, DatabaseErrorWhileMarkingLeavesStockAsItWas)
{
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("吴敏"));
    const QString number = chargedPrescription(h);
    if (server()) {
        db().exec(QStringLiteral("CREATE FUNCTION refuse_refund() RETURNS trigger AS $$ BEGIN "
                                 "RAISE EXCEPTION '退费被数据库拒绝'; END $$ LANGUAGE plpgsql"));
        db().exec(QStringLiteral("CREATE TRIGGER refuse_refund BEFORE UPDATE OF TFDate ON MZ_MXZ "
                                 "FOR EACH ROW EXECUTE FUNCTION refuse_refund()"));
    } else {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_refund BEFORE UPDATE OF TFDate ON MZ_MXZ "
                                 "BEGIN SELECT RAISE(ABORT, '退费被数据库拒绝'); END"));
    }
    MessageRecorder rec;
    TForm_MZTF w(desk);
    w.show();
    query(w, h.visitNumber);
    w.action(QStringLiteral("退费"))->trigger();
    ASSERT_EQ(rec->entries.size(), 2);
    EXPECT_EQ(rec->entries[0].kind, RecordingMessages::Kind::Confirm);
    EXPECT_EQ(rec->entries[1].kind, RecordingMessages::Kind::Plain);
    EXPECT_TRUE(rec->last().contains(QStringLiteral("退费被数据库拒绝"))) << rec->last().toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(stockOf(db(), tabletStock), 90);
    EXPECT_EQ(stockOf(db(), syrupStock), 48);
    EXPECT_EQ(marks(h.visitNumber, number).refunded, 0);
}

ZORVEL_BOTH_BACKENDS(Refunds);

} // namespace
