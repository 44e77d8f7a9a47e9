/*
 * Keeps the fixed list of menu commands and brings the MZ_CDMC table of a database into line with
 * it. The stored names are read and compared with the list, and each command not found is inserted
 * with a running number. The comparison is made twice, first without a transaction and then again
 * under the lock. Rows already there are left as they are, so a caption changed in the list does
 * not reach them.
 */
#include "MenuCommands.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QSet>

namespace zorvel::schema {

const std::vector<MenuCommand>& rightsCommands()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The order counts: missing commands get their numbers in it.
    static const std::vector<MenuCommand> list = {
        {"NGHDJ", "挂号登记"},
        {"NMZXYCF", "西医处方"},
        {"NMZZYCF", "中医处方"},
        {"NMZSF", "门诊收费"},
        {"NMZTF", "门诊退费"},
        {"NCFCX", "处方查询"},
        {"NTFCX", "退费查询"},
        {"NYFFY", "药房发药"},
        {"NYFTY", "药房退药"},
        {"NYPRK", "药品入库"},
        {"NYPTH", "药品退货"},
        {"NXQKCYJ", "效期与库存预警"},
        {"NGHJKBB", "1、挂号交款报表"},
        {"NSFJKBB", "2、收费交款报表"},
        {"NYPRKTJBB", "3、药品入库统计报表"},
        {"NYFFYTJBB", "4、药房发药统计报表"},
        {"NYFKCTJBB", "5、药房库存统计报表"},
        {"NSRTJBB", "6、收入统计报表"},
        {"NYPRKCX", "入库查询"},
        {"NYPTHCX", "退货查询"},
        {"NYFKCCX", "药房库存查询"},
        {"NSFCX", "收费查询"},
        {"NZH_TFCX", "退费查询(综合查询)"},
        {"NGHCX", "挂号查询"},
        {"NTHCX", "退号查询"},
        {"NFYCX", "发药查询"},
        {"NTYCX", "退药查询"},
        {"NJBXXWH", "基本信息维护"},
        {"NCYZZXXWH", "常用住址信息维护"},
        {"NCYZDXXWH", "常用诊断信息维护"},
        {"NSJQL", "数据清理"},
        {"NDYBBSJ", "推送报表"},
        {"NTSCX", "推送程序"},
        {"NSJBF", "数据备份"},
        {"NSJHF", "数据恢复"},
        {"NZCYYMC", "注册医院名称"},
        {"NXZSZ", "新诊所设置"},
        {"NQYDFWQ", "迁移到服务器"},
        {"NCZRZ", "操作日志"},
    };
    return list;
}

namespace {

// Names are trimmed and put in upper case here, so whoever looks one up must do the same to it
// first.
QSet<QString> presentCommands(Connection& c)
{
    QSet<QString> present;
    QSqlQuery q = c.exec(QStringLiteral("SELECT CDMCEN FROM MZ_CDMC"));
    while (q.next())
        present.insert(q.value(0).toString().trimmed().toUpper());
    return present;
}

bool allPresent(const QSet<QString>& present)
{
    for (const MenuCommand& m : rightsCommands())
        if (!present.contains(QString::fromUtf8(m.name).toUpper()))
            return false;
    return true;
}

} // namespace

QStringList addMissingCommands(Connection& c)
{
    // Every login asks; only a database that lacks rows is written to.
    if (allPresent(presentCommands(c)))
        return {};
    Transaction t(c);
    // Workstations starting together queue here; the embedded file's write
    // lock is already held by the transaction.
    if (c.isServer())
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(3870217520)"));
    // Read again, because another workstation may have committed the same rows while this one
    // waited for the lock.
    const QSet<QString> present = presentCommands(c);
    QStringList added;
    // An empty table gives 0, so numbering starts at 1; after a last row of 37 the next two get 38
    // and 39.
    int xh = c.scalar(QStringLiteral("SELECT COALESCE(MAX(XH), 0) FROM MZ_CDMC")).toInt();
    for (const MenuCommand& m : rightsCommands()) {
        const QString name = QString::fromUtf8(m.name);
        if (present.contains(name.toUpper()))
            continue;
        c.exec(QStringLiteral("INSERT INTO MZ_CDMC (XH, CDMCEN, CDMCCN, FLAG) VALUES (?, ?, ?, 0)"),
               {++xh, name, QString::fromUtf8(m.caption)});
        added << name;
    }
    t.commit();
    return added;
}

} // namespace zorvel::schema
