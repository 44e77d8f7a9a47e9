// The designer's preview with sample rows from the clinic's database, read
// as the till and the print window read them, on both back ends.
#include "reports/DesignerTestSupport.h"
#include "reports/ReportTestSupport.h"
#include "reports/designer/PreviewPane.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/designer/SampleSources.h"
#include "startup/LoginContext.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace zorvel;
using namespace zorvel::reports;
using namespace zorvel::reports::designer;
using zorvel::test::squeezed;
using zorvel::test::VisitFlow;
using zorvel::test::defaultTemplate;

namespace {

// The first child of type T whose accessible name is name. A miss is recorded with ADD_FAILURE,
// which does not end the test, and gives null, so a caller that goes on to use the result tests it
// first.
template <typename T>
T* named(QWidget* w, const QString& name)
{
    for (T* c : w->findChildren<T*>())
        if (c->accessibleName() == name)
            return c;
    ADD_FAILURE() << "no " << name.toStdString();
    return nullptr;
}

class DesignerSamples : public zorvel::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        flow = std::make_unique<VisitFlow>(db());
        // At 0.8 each, six come to the 4.80 that the tests look for and two to 1.60, so the amount
        // alone tells the two visits apart.
        tablet = zorvel::test::makeDrug(QStringLiteral("阿莫西林胶囊"), 0.8);
        zorvel::test::addStock(db(), tablet, 200);
        // Two charged visits: the samples take the one asked for.
        for (const QString& name : {QStringLiteral("张三"), QStringLiteral("李四")}) {
            PrescriptionHeader h = VisitFlow::patient(name);
            prescriptions << flow->western(h, {{tablet, name == QStringLiteral("张三") ? 6.0 : 2.0}});
            flow->examination(h, {QStringLiteral("心电图")});
            // The prescription and the examination are entered before the charge that takes them
            // both. The order of the names matters too: 李四 is charged second and is therefore the
            // last charge, which the reading without a visit number relies on.
            ASSERT_EQ(flow->charge(h.visitNumber).outcome, Charge::Outcome::Charged);
            visits << h.visitNumber;
        }
    }

    // The designer on a default template, with the visit typed and read.
    bool read(ReportDesigner& w, const QString& visit)
    {
        // An empty visit is passed on as an empty field, which asks for the last visit charged.
        // The result is false when the visit has nothing to show.
        named<QLineEdit>(&w, QStringLiteral("就诊号"))->setText(visit);
        return w.preview()->readChosenSample();
    }

    // Reads the text back from the preview's own prepared report, not from the template, and
    // passes it through squeezed. Expected words that may hold spaces have to go through squeezed
    // as well before they are compared.
    QString printed(ReportDesigner& w)
    {
        return squeezed(zorvel::test::renderedText(w.preview()->report().prepared(),
                                                   QStringLiteral("designer-sample-") + w.document()->model().name));
    }

    // The designers are given the address of flow->till, so this must outlive them. It does, as
    // they are locals of the test bodies.
    std::unique_ptr<VisitFlow> flow;
    Drug tablet;
    QStringList visits, prescriptions;
    MessageRecorder messages;
};

} // namespace

TEST_P(DesignerSamples, TheReceiptPreviewShowsAVisitsLastCharge)
{
    ReportDesigner w(nullptr, {}, &flow->till);
    ASSERT_TRUE(w.openBytes(defaultTemplate(QStringLiteral("门诊收费单"))));
    auto* source = named<QComboBox>(&w, QStringLiteral("示例数据"));
    ASSERT_TRUE(source);
    // The box has one entry ahead of the sources, so a source stands one place below its own
    // number.
    EXPECT_EQ(source->currentIndex(), sampleSourceFor(QStringLiteral("门诊收费单")) + 1);
    ASSERT_TRUE(read(w, visits[0])) << messages->texts().join('|').toStdString();
    EXPECT_TRUE(w.preview()->unknownNames().isEmpty()) << w.preview()->unknownNames().join(',').toStdString();
    const QString text = printed(w);
    EXPECT_TRUE(text.contains(QStringLiteral("姓名：张三"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("就诊号：") + visits[0]));
    EXPECT_TRUE(text.contains(QStringLiteral("中西药费4.80")));
    EXPECT_TRUE(text.contains(QStringLiteral("收费员：") + flow->till.userName));
    // Checked before the name is looked for in the text: with the placeholder still in the till,
    // the next check could pass without the real name having been read.
    EXPECT_NE(flow->till.clinicName, QStringLiteral("××××××")) << "read for the sample";
    EXPECT_TRUE(text.contains(squeezed(flow->till.clinicName)));
    EXPECT_FALSE(text.contains(QStringLiteral("李四")));

    // A line for the insurance type, whose field the rows do not have: shown
    // by its name and named under the preview.
    TextItem insurance;
    insurance.box = {0, 0, 72, 5};
    insurance.content = TextTemplate::parse(QStringLiteral("医保类型：[YBLX]"));
    w.document()->addItem(3, insurance);
    // Refreshed by hand, so that the checks below do not depend on when the preview would follow
    // the document by itself.
    w.preview()->refresh();
    EXPECT_EQ(w.preview()->unknownNames(), QStringList{QStringLiteral("YBLX")});
    EXPECT_TRUE(w.preview()->warning().contains(QStringLiteral("YBLX")));
    EXPECT_TRUE(printed(w).contains(QStringLiteral("医保类型：[YBLX]")));

    // No visit typed: the last one charged.
    ASSERT_TRUE(read(w, {}));
    EXPECT_TRUE(printed(w).contains(QStringLiteral("姓名：李四")));
    // A visit without charges: a message, the rows shown before stay.
    EXPECT_FALSE(read(w, QStringLiteral("NO-SUCH")));
    EXPECT_EQ(messages->last(), QStringLiteral("就诊号 NO-SUCH 没有收费记录"));
    EXPECT_TRUE(printed(w).contains(QStringLiteral("姓名：李四")));
}

TEST_P(DesignerSamples, PrescriptionAndExaminationPreviewsTakeTheirWindowsRows)
{
    struct Case {
        const char* name;
        QStringList expected;
    };
    const Case cases[] = {
        {"门诊中西药处方", {QStringLiteral("姓名：张三"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("药品金额：4.80元")}},
        {"检查治疗单", {QStringLiteral("姓名：张三"), QStringLiteral("心电图")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new designer for each template, so no sample or unknown name is carried over from the
        // case before.
        ReportDesigner w(nullptr, {}, &flow->till);
        ASSERT_TRUE(w.openBytes(defaultTemplate(QString::fromUtf8(c.name))));
        ASSERT_TRUE(read(w, visits[0])) << messages->texts().join('|').toStdString();
        EXPECT_TRUE(w.preview()->unknownNames().isEmpty()) << w.preview()->unknownNames().join(',').toStdString();
        const QString text = printed(w);
        for (const QString& e : c.expected)
            EXPECT_TRUE(text.contains(squeezed(e))) << e.toStdString() << "\n" << text.toStdString();
    }
}

// The TEST_P bodies above are only patterns; they need this line to become tests that run.
ZORVEL_BOTH_BACKENDS(DesignerSamples);

namespace {

class EmptyClinicDesigner : public zorvel::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = LoginContext::forOperator(db(), {}, QStringLiteral("Admin"));
    }
    // The names "插入字段" offers.
    static QStringList offered(ReportDesigner& w)
    {
        for (QComboBox* c : w.findChildren<QComboBox*>())
            if (c->count() > 0 && c->itemText(0) == QStringLiteral("（选择字段）")) {
                QStringList names;
                for (int i = 1; i < c->count(); ++i)
                    names << c->itemText(i);
                return names;
            }
        ADD_FAILURE() << "no field list";
        return {};
    }
    LoginContext ctx;
    MessageRecorder messages;
};

} // namespace

// A clinic without a single visit: the field list is that of the rows the
// template prints from, read from the query's columns, not only the names
// the template uses already.
TEST_P(EmptyClinicDesigner, TheFieldListComesFromTheTemplatesRows)
{
    ASSERT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ")).toInt(), 0);
    const struct {
        const char* name;
        QStringList unused; // fields of its rows the template does not name
    } cases[] = {
        {"门诊收费单", {QStringLiteral("MZNAME"), QStringLiteral("TFJE")}},
        {"门诊中西药处方", {QStringLiteral("LSDJ"), QStringLiteral("YPFL"), QStringLiteral("JE")}},
        {"检查治疗单", {QStringLiteral("SFOperator"), QStringLiteral("MZNAME")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportDesigner w(nullptr, {}, &ctx);
        ASSERT_TRUE(w.openStored(QString::fromUtf8(c.name))) << messages->texts().join('|').toStdString();
        const QStringList names = offered(w);
        for (const QString& f : c.unused) {
            EXPECT_TRUE(names.contains(f, Qt::CaseInsensitive)) << f.toStdString() << ": " << names.join(',').toStdString();
        }
        EXPECT_TRUE(names.contains(QStringLiteral("YYMC"))) << "the window's variables too";
    }
    // A new report takes the fields of the rows chosen for it.
    ReportDesigner w(nullptr, {}, &ctx);
    w.newReport();
    EXPECT_FALSE(offered(w).contains(QStringLiteral("SFXM")));
    named<QComboBox>(&w, QStringLiteral("示例数据"))->setCurrentIndex(sampleSourceFor(QStringLiteral("检查治疗单")) + 1);
    EXPECT_TRUE(offered(w).contains(QStringLiteral("SFXM"), Qt::CaseInsensitive)) << offered(w).join(',').toStdString();
    EXPECT_TRUE(messages->entries.isEmpty()) << messages->texts().join('|').toStdString();
}

ZORVEL_BOTH_BACKENDS(EmptyClinicDesigner);
