#include "Setup.h"

#include "DemoData.h"
#include "MenuCommands.h"
#include "Tables.h"
#include "db/Base64.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/Password.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

namespace zorvel::schema {

namespace {

const QString kDefaultClinicName = QStringLiteral("××××××");
const QString kDemoClinicName = QStringLiteral("仁和中西医结合门诊部");

struct SystemParameter {
    const char* type;
    const char* value;
    const char* notes;
};

const SystemParameter kSystemParameters[] = {
    {"默认挂号费", "0", "挂号登记时挂号费的默认值"},
    {"默认性别", "女", "挂号登记时性别的默认值"},
    {"处方打印份数", "1", "医生站保存处方后打印的份数"},
    {"收费单打印方式", "预览", "收费后收费单的输出方式：预览或打印"},
    {"库存下限提醒", "10", "药房库存低于此数量（零售单位）时提醒"},
};

void insertSupplied(Connection& c, const SetupOptions& options)
{
    const QString now = nowStamp();
    c.exec(QStringLiteral("INSERT INTO MZ_GHBH (GHBH) VALUES (1)"));
    c.exec(QStringLiteral("INSERT INTO MZ_HMB (项目, 编号) VALUES (?, 1), (?, 1)"),
           {QStringLiteral("药品入库"), QStringLiteral("药品退货")});

    int xh = 0;
    for (const MenuCommand& m : rightsCommands())
        c.exec(QStringLiteral("INSERT INTO MZ_CDMC (XH, CDMCEN, CDMCCN, FLAG) VALUES (?, ?, ?, 0)"),
               {++xh, QString::fromUtf8(m.name), QString::fromUtf8(m.caption)});

    c.exec(QStringLiteral("INSERT INTO MZ_MedOffice (DM, PYM, ZDYM, MedOffice, UseFlag) VALUES (?, ?, ?, ?, ?)"),
           {QStringLiteral("00"), QStringLiteral("XXK"), QStringLiteral("00"), QStringLiteral("信息科"),
            QStringLiteral("启用")});
    c.exec(QStringLiteral("INSERT INTO MZ_User (UserId, UserName, MedOffice, UseFlag, PassWord, DocNurseType, "
                          "Headship, Distinction) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("0000"), QStringLiteral("Admin"), QStringLiteral("信息科"), QStringLiteral("启用"),
            password::hash(options.adminPassword), QString(), QStringLiteral("系统管理员"), QString()});

    QString clinic = options.clinicName.trimmed();
    if (clinic.isEmpty())
        clinic = options.demo ? kDemoClinicName : kDefaultClinicName;
    c.exec(QStringLiteral("INSERT INTO MZ_Register (HisName) VALUES (?)"), {clinic});

    xh = 0;
    for (const SystemParameter& p : kSystemParameters)
        c.exec(QStringLiteral("INSERT INTO MZ_System (xh, Type, Parameter, Notes) VALUES (?, ?, ?, ?)"),
               {++xh, QString::fromUtf8(p.type), QString::fromUtf8(p.value), QString::fromUtf8(p.notes)});

    xh = 0;
    for (const QString& name : reportTemplateNames()) {
        // The default templates are compiled into the program.
        QString frx;
        QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
        if (f.open(QIODevice::ReadOnly))
            frx = base64::encode(f.readAll());
        c.exec(QStringLiteral("INSERT INTO MZ_SysFrxPath (XH, FrxName, Frx, Flag, UpdateFlag, UpdateDate) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {++xh, name, frx, QStringLiteral("1"), QStringLiteral("否"), now});
    }
}

} // namespace

const QStringList& reportTemplateNames()
{
    static const QStringList names = {
        QStringLiteral("门诊收费单"),   QStringLiteral("门诊中西药处方"), QStringLiteral("门诊中草药处方"),
        QStringLiteral("门诊病历"),     QStringLiteral("检查治疗单"),     QStringLiteral("药品入库单"),
        QStringLiteral("药品退货单"),   QStringLiteral("挂号交款报表"),   QStringLiteral("收费交款报表"),
        QStringLiteral("药品收入统计报表"),
    };
    return names;
}

bool hasClinicTables(Connection& c)
{
    c.ensureOpen();
    const QStringList existing = c.database().tables(QSql::Tables);
    for (const QString& name : tableNames())
        for (const QString& e : existing)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void createSchema(Connection& c)
{
    for (const QString& sql : createStatements(c.dialect()))
        c.exec(sql);
}

void insertSuppliedRows(Connection& c, const SetupOptions& options)
{
    insertSupplied(c, options);
    if (options.demo)
        insertDemoData(c, [](const QString& pw) { return password::hash(pw); });
}

void setupEmbedded(const QString& path, const SetupOptions& options)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw SetupError(QStringLiteral("无法创建目录 %1").arg(target.absolutePath()));
    if (target.exists()) {
        if (!target.isFile())
            throw SetupError(QStringLiteral("%1 不是文件").arg(path));
        if (!options.force) {
            Connection probe(QStringLiteral("zorvel-setup-probe"));
            probe.configure(ConnectionSettings::embedded(target.absoluteFilePath()));
            if (hasClinicTables(probe))
                throw SetupError(QStringLiteral("数据库 %1 已存在，未做任何修改（需要重建请加 --force）").arg(path));
        }
    }
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".")
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".new");
    auto removeTemp = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    try {
        {
            Connection c(QStringLiteral("zorvel-setup-embedded"));
            c.configure(ConnectionSettings::embedded(temp, true));
            c.ensureOpen();
            c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            Transaction t(c);
            createSchema(c);
            insertSuppliedRows(c, options);
            t.commit();
            c.close();
        }
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(target.absoluteFilePath() + QLatin1String(suffix));
        if (target.exists() && !QFile::remove(target.absoluteFilePath()))
            throw SetupError(QStringLiteral("无法替换 %1").arg(path));
        if (!QFile::rename(temp, target.absoluteFilePath()))
            throw SetupError(QStringLiteral("无法写入 %1").arg(path));
        QFile::setPermissions(target.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    } catch (...) {
        removeTemp();
        throw;
    }
    removeTemp();
}

void setupServer(const ConnectionSettings& settings, const SetupOptions& options)
{
    Connection c(QStringLiteral("zorvel-setup-server"));
    c.configure(settings);
    c.ensureOpen();
    Transaction t(c);
    if (hasClinicTables(c)) {
        if (!options.force)
            throw SetupError(QStringLiteral("数据库 %1 中已有门诊系统的表，未做任何修改（需要重建请加 --force）")
                                 .arg(settings.database));
        for (const QString& sql : dropStatements(c.dialect()))
            c.exec(sql);
    }
    createSchema(c);
    insertSuppliedRows(c, options);
    t.commit();
}

} // namespace zorvel::schema
