// A clinic set up from nothing in the program alone: the administrator of an
// empty database names the clinic, adds a department, an operator with a
// password and rights, drugs (some pasted from a spreadsheet) and charge
// items, and pushes a changed receipt; the new doctor then logs in and
// writes a prescription.
#include "doctor/DrugList.h"
#include "doctor/PrescriptionLines.h"
#include "doctor/PrescriptionSave.h"
#include "doctor/VisitNumber.h"
#include "maintenance/FilePushWindow.h"
#include "maintenance/MaintenanceSupport.h"
#include "maintenance/TForm_NewXtwh.h"
#include "maintenance/TForm_RegYYMC.h"
#include "maintenance/TForm_SZMM.h"
#include "reports/FetchReportTemplate.h"
#include "reports/Report.h"
#include "schema/Setup.h"
#include "shell/TForm_YHQXWH.h"
#include "startup/LoginRules.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/VisitFlow.h"
#include "ui/Messages.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

using namespace zorvel;
using namespace zorvel::test;

namespace {

// Takes one empty database per backend to a saved prescription, each step building on rows the
// earlier ones stored. The saved department is offered as a choice for the operator, the
// operator's password and right decide what the doctor's login and main window allow, and the
// saved drugs feed the prescription's drug list. The maintenance windows work through the
// administrator's LoginContext, while the doctor gets a context of his own. Messages from all the
// windows gather in one recorder and are compared once, in order, after the setup half.
class NewClinic : public testing::TestWithParam<Backend> {
protected:
    // Not cleared during the test, so a message added to or dropped from any setup step shifts the
    // expected list.
    MessageRecorder rec;
};

// Fills a new row of the grid's node, cell by cell, as typed.
void addRow(TForm_NewXtwh& w, const std::vector<std::pair<const char*, const char*>>& cells)
{
    // The new row is taken to be the model's last, so addClicked has to append. A failed ASSERT in
    // the loop leaves only this helper; the calling test carries on.
    w.addClicked();
    const int row = w.grid()->model()->rowCount() - 1;
    for (const auto& [title, text] : cells)
        ASSERT_TRUE(setCell(w.grid(), row, QString::fromUtf8(title), QString::fromUtf8(text))) << title;
}

TEST_P(NewClinic, AdministratorSetsItUpAndANewDoctorWritesAPrescription)
{
    TestDatabase database(GetParam(), false);
    schema::SetupOptions options;
    options.adminPassword = QStringLiteral("admin-pw");
    if (GetParam() == Backend::Sqlite)
        schema::setupEmbedded(database.settings().file, options);
    else
        schema::setupServer(database.settings(), options);
    auto conn = database.connect();
    Connection& c = *conn;

    LoginContext admin;
    ASSERT_EQ(LoginRules(c).login(QStringLiteral("信息科"), QStringLiteral("Admin"), QStringLiteral("admin-pw"), false, admin),
              LoginRules::Outcome::Ok);

    // The clinic's name.
    {
        TForm_RegYYMC w(admin);
        w.show();
        w.nameBox()->setText(QStringLiteral("青石镇中西医结合诊所"));
        w.saveClicked();
    }

    TForm_NewXtwh w(admin);
    w.show();
    // A department, and the same as an executing department for the registration desk.
    w.chooseNode(QStringLiteral("科室"));
    addRow(w, {{"代码", "01"}, {"科室", "内科"}, {"使用标志", "启用"}});
    w.saveClicked();
    w.chooseNode(QStringLiteral("执行科室"));
    addRow(w, {{"代码", "01"}, {"执行科室", "内科"}});
    w.saveClicked();

    // The doctor: saved, then a password and the right to write Western prescriptions.
    w.chooseNode(QStringLiteral("操作员"));
    EXPECT_TRUE(w.rules().choices(columnTitled(w.grid()->model(), QStringLiteral("科室"))).contains(QStringLiteral("内科")));
    addRow(w, {{"编号", "1001"}, {"用户名称", "钱立新"}, {"科室", "内科"}, {"使用标志", "启用"}, {"人员类型", "医生"}});
    w.saveClicked();
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, 0));
    whenShown<TForm_SZMM>([](TForm_SZMM* d) {
        d->passwordBox()->setText(QStringLiteral("qian-2024"));
        d->confirmationBox()->setText(QStringLiteral("qian-2024"));
        d->confirmClicked();
    });
    w.setPasswordClicked();
    whenShown<TForm_YHQXWH>([](TForm_YHQXWH* d) {
        QAbstractItemModel* m = d->grid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 1).data().toString() == QStringLiteral("西医处方"))
                m->setData(m->index(row, 2), Qt::Checked, Qt::CheckStateRole);
        d->saveAction()->trigger();
    });
    w.rightsClicked();

    // Drugs: one typed (its pinyin proposed), two pasted from a spreadsheet.
    w.chooseNode(QStringLiteral("西药"));
    addRow(w, {{"代码", "X0001"}, {"药品名称", "阿莫西林胶囊"}, {"规格", "0.25g*24粒"}, {"剂量单位", "g"}, {"入库单位", "盒"},
               {"零售单位", "粒"}, {"购入单价", "5.8"}, {"零售单价", "8.5"}, {"拆分率", "24"}, {"拆分后单价", "0.3542"}});
    w.pasteText(QStringLiteral("X0002\t\t\t头孢克肟分散片\t\t0.1g*6片\tg\t盒\t片\t9.6\t15.8\t6\t2.6333\n"
                               "X0003\t\t\t盐酸二甲双胍片\t二甲双胍\t0.5g*20片\tg\t盒\t片\t3.6\t5.9\t20\t0.295\n"));
    w.saveClicked();
    // Charge items, in the categories the clinic came with.
    w.chooseNode(QStringLiteral("收费项目"));
    EXPECT_EQ(w.rules().choices(columnTitled(w.grid()->model(), QStringLiteral("项目大类"))),
              (QStringList{"检查费", "化验费", "治疗费", "材料费"}));
    addRow(w, {{"收费代码", "001"}, {"项目大类", "检查费"}, {"收费项目", "心电图"}, {"单位", "次"}, {"单价", "25"}});
    w.saveClicked();

    // A changed receipt pushed for every workstation.
    QTemporaryDir dir;
    QFile original(QStringLiteral(":/templates/门诊收费单.rmf"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray receipt = original.readAll();
    receipt.replace("</report>", "<!-- 本诊所的收费单 -->\n</report>");
    QFile changed(dir.filePath(QStringLiteral("收费单.rmf")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write(receipt);
    changed.close();
    {
        TForm_UpdateFrx push(admin);
        push.show();
        push.setFile(changed.fileName());
        push.grid()->setCurrentIndex(push.grid()->model()->index(rowWith(push.grid(), QStringLiteral("文件名称"),
                                                                          QStringLiteral("门诊收费单")),
                                                                  0));
        push.saveClicked();
    }

    EXPECT_EQ(rec->texts(),
              (QStringList{"医院名称注册成功！", "数据保存成功!", "数据保存成功!",
                           "新增操作员的人员类型：是医生吗？\n（医生出现在挂号和检查治疗的医生列表中；选“取消”则不是医生，"
                           "以后可在“人员类型”一栏修改。）",
                           "数据保存成功!",
                           "操作员“钱立新”还没有密码，请选中该操作员后点击“设置密码”为其设置密码。", "密码设置成功！",
                           "保存成功!", "数据保存成功!", "数据保存成功!",
                           "确定要更新吗\n\n    文件名称:门诊收费单\n\n", "门诊收费单更新成功!\n\n\n"}));
    EXPECT_EQ(column(c, QStringLiteral("SELECT PYM FROM MZ_YD ORDER BY DM")), (QStringList{"AMXLJN", "TBKWFSP", "YSEJSGP"}));
    // What was added is in use without being said so.
    EXPECT_EQ(column(c, QStringLiteral("SELECT 使用标志 FROM MZ_SFXM")), QStringList{"1"});
    reports::Report printed;
    reports::fetchReportTemplate(c, QStringLiteral("门诊收费单"), printed);
    EXPECT_TRUE(printed.isLoaded());

    // The new doctor logs in, sees his command, and writes a prescription.
    LoginContext doctor;
    ASSERT_EQ(LoginRules(c).login(QStringLiteral("内科"), QStringLiteral("钱立新"), QStringLiteral("qian-2024"), false, doctor),
              LoginRules::Outcome::Ok);
    EXPECT_EQ(doctor.clinicName, QStringLiteral("青石镇中西医结合诊所"));
    LoginContext shell;
    auto main = showMainWindow(shell, c, QStringLiteral("内科"), QStringLiteral("钱立新"));
    EXPECT_TRUE(main->command(QStringLiteral("NMZXYCF"))->isEnabled());
    EXPECT_FALSE(main->command(QStringLiteral("NJBXXWH"))->isEnabled());

    DrugList drugs({DrugList::Column::YPMC});
    drugs.load(c, false, DrugList::Choice::Western, false);
    drugs.setFilter(QStringLiteral("amx"));
    ASSERT_EQ(drugs.rowCount(), 1);
    PrescriptionHeader h = VisitFlow::patient(QStringLiteral("赵小红"));
    h.prescriptionNumber = MakeTimeCode(QDateTime::currentDateTime());
    PrescriptionLines lines(PrescriptionLines::Mode::Western);
    lines.start(h.visitNumber, h.prescriptionNumber);
    lines.takeDrug(0, drugs.drug(0));
    lines.setData(lines.index(0, lines.column(PrescriptionLines::Field::SL)), QStringLiteral("24"), Qt::EditRole);
    lines.nextWesternLine(0);
    const PrescriptionSave::Result saved = PrescriptionSave(doctor, h, lines).save();
    EXPECT_EQ(saved.outcome, PrescriptionSave::Outcome::Saved) << saved.message.toStdString();
    EXPECT_EQ(column(c, QStringLiteral("SELECT CFLR || '/' || MainDoctor FROM MZ_CFXX")), QStringList{"阿莫西林胶囊/钱立新"});
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_MXZ WHERE MZID = ?"), {h.visitNumber}).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(, NewClinic, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

} // namespace
