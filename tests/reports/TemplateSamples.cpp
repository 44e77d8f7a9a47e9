/*
 * Builds one print job for each listed template and states what its PDF must show. A builder
 * inserts its rows through the connection it gets and reads them back with a query, or lays out
 * finished rows with rowsOf where the window computes them. It then sets the template name, the
 * data and, for templates that need them, the variable answers. kSamples pairs each builder with
 * texts and a page count that follow from exactly those rows, so changing an amount means changing
 * the expected texts too. templateSamples hands out that table, and no builder runs until a caller
 * invokes it.
 */
#include "TemplateSamples.h"

#include "db/Connection.h"
#include "reports/SampleRows.h"

#include <QSqlQuery>

#include <tuple>

namespace zorvel::test {

using namespace zorvel::reports;

namespace {

// Defined ahead of kSamples, whose expected lists copy it. Statics of one source file are
// initialised in the order of their definitions, so moving it below the table would put an empty
// name there.
const QString kClinic = demoClinic();

// Runs the statement and reads its result into report data. The binds fill the ? marks by
// position, so their order must follow the order of the marks in the SQL.
ReportData select(Connection& c, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q = c.exec(sql, binds);
    return ReportData::fromQuery(q);
}

// The returned function keeps its own copy of the map, so the job can answer after the caller's
// temporary is gone. A name missing from the map gives nullopt, which stays distinct from a name
// answered with an empty string.
VariableAnswers answers(const QMap<QString, QString>& values)
{
    return [values](const QString& name) -> std::optional<QString> {
        if (values.contains(name))
            return values.value(name);
        return std::nullopt;
    };
}

// Four fee rows become three printed lines, because the query groups by FYLX: the two 中西药费 rows
// add up to 26.5 + 10 = 36.50. With 80 and 15.3 the total is 131.80, and the ZJE answer below has
// to state the same sum.
PrintJob receipt(Connection& c, SqlDialect d)
{
    const QString stamp = QStringLiteral("2024-03-05 10:20:30");
    const struct {
        const char* type;
        double amount;
    } fees[] = {{"中西药费", 26.5}, {"检查费", 80}, {"治疗费", 15.3}, {"中西药费", 10}};
    for (const auto& f : fees)
        insertRow(c, QStringLiteral("MZ_MXZ"),
                  {{"MZID", QStringLiteral("1001")}, {"MZCFH", QStringLiteral("240305102000")},
                   {"MZNAME", QStringLiteral("张晓红")}, {"FYLX", QString::fromUtf8(f.type)}, {"SUMJE", f.amount},
                   {"SFDate", stamp}, {"SFOperator", QStringLiteral("刘思琪")}});
    // The rows above share this stamp, so the condition finds all four of them. The dialect
    // supplies both the SQL and its binds. Those binds come after the MZID value, because the
    // condition stands second in the WHERE clause.
    const SqlCond at = dialect::exactInstant(d, QStringLiteral("SFDate"), stamp);
    PrintJob job;
    job.templateName = QStringLiteral("门诊收费单");
    job.data = select(c,
                      QStringLiteral("SELECT MZID, FYLX, SUM(SUMJE) AS JE FROM MZ_MXZ WHERE MZID = ? AND ") + at.sql
                          + QStringLiteral(" GROUP BY MZID, FYLX ORDER BY FYLX"),
                      QVariantList{QStringLiteral("1001")} + at.binds);
    job.variables = answers({{"XM", QStringLiteral("张晓红")},
                             {"MZID", QStringLiteral("1001")},
                             {"CZY", QStringLiteral("刘思琪")},
                             {"ZJE", QStringLiteral("131.8")},
                             {"SFRQ", stamp}});
    job.messages = PrintMessages::Charging;
    return job;
}

// Prints two records that share one MZCFH. The sheet is expected to show the visit time 09:31:00,
// which is the first record's, together with the texts of both, so the rows must arrive in the
// order they were inserted.
PrintJob medicalRecord(Connection& c, SqlDialect)
{
    insertRow(c, QStringLiteral("MZ_BL"),
              {{"MZID", QStringLiteral("1002")}, {"MZCFH", QStringLiteral("240305093000")},
               {"MZNAME", QStringLiteral("李建国")}, {"MainDoctor", QStringLiteral("孙承志")},
               {"CreateDate", QStringLiteral("2024-03-05 09:31:00")},
               {"BLText", QStringLiteral("主诉：胃脘胀痛三天，食后加重。\n现病史：三天前饮食不节后出现胃脘胀痛，伴嗳气。\n"
                                         "舌淡红，苔薄白，脉弦。\n处理：中药调理，忌生冷油腻。")}});
    insertRow(c, QStringLiteral("MZ_BL"),
              {{"MZID", QStringLiteral("1002")}, {"MZCFH", QStringLiteral("240305093000")},
               {"MZNAME", QStringLiteral("李建国")}, {"MainDoctor", QStringLiteral("孙承志")},
               {"CreateDate", QStringLiteral("2024-03-05 09:45:00")}, {"BLText", QStringLiteral("复诊：症状减轻。")}});
    PrintJob job;
    job.templateName = QStringLiteral("门诊病历");
    job.data = select(c,
                      QStringLiteral("SELECT MZID, MZCFH, MainDoctor, CreateDate, BLText, MZNAME FROM MZ_BL "
                                     "WHERE MZCFH = ? AND MZID = ? ORDER BY RID"),
                      {QStringLiteral("240305093000"), QStringLiteral("1002")});
    return job; // the medical record window answers no variables
}

// Three items of one visit, with SUMJE worked out as price times count: 25, 90 and 30 × 3 = 90,
// which gives the expected total of 205.00.
PrintJob examinationSheet(Connection& c, SqlDialect)
{
    const struct {
        const char* item;
        const char* type;
        double price, count;
    } items[] = {{"血常规", "检验费", 25, 1}, {"胸部X线摄影（正位）", "放射费", 90, 1}, {"针灸治疗", "治疗费", 30, 3}};
    for (const auto& i : items)
        insertRow(c, QStringLiteral("MZ_MXZ"),
                  {{"MZID", QStringLiteral("1003")}, {"MZCFH", QStringLiteral("240305110000")},
                   {"MZNAME", QStringLiteral("王小明")}, {"MZSEX", QStringLiteral("男")}, {"MZAGEONE", QStringLiteral("8")},
                   {"MZDIAGNOSIS", QStringLiteral("咳嗽待查")}, {"SFXM", QString::fromUtf8(i.item)},
                   {"FYLX", QString::fromUtf8(i.type)}, {"JZKS", QStringLiteral("儿科")},
                   {"ZXKS", QStringLiteral("检验科")}, {"DJ", i.price}, {"SL", i.count}, {"SUMJE", i.price * i.count},
                   {"MainDoctor", QStringLiteral("林雅静")}, {"CreateDate", QStringLiteral("2024-03-05 11:00:00")}});
    PrintJob job;
    job.templateName = QStringLiteral("检查治疗单");
    job.data = select(c, QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ? ORDER BY XH"),
                      {QStringLiteral("240305110000"), QStringLiteral("1003")});
    job.variables = answers({{"XM", QStringLiteral("王小明")}, {"MZID", QStringLiteral("1003")},
                             {"CZY", QStringLiteral("林雅静")}});
    job.messages = PrintMessages::Examination;
    return job;
}

// Thirty equal rows are enough to run onto a second page, which the expected page count of 2
// checks. Each row holds 10 units at 12.5, so RKJE is 125 and the totals are 300 units and
// 3750.00. The numbered names let the expected texts look for the first and the last row.
PrintJob stockIn(Connection& c, SqlDialect)
{
    for (int i = 1; i <= 30; ++i)
        insertRow(c, QStringLiteral("MZ_YPRK"),
                  {{"RKDH", QStringLiteral("15")}, {"YPMC", QStringLiteral("入库药品%1号").arg(i)},
                   {"GG", QStringLiteral("0.25g×24粒")}, {"JHDW", QStringLiteral("华东医药有限公司")},
                   {"GRDW", QStringLiteral("盒")}, {"LSDW", QStringLiteral("盒")}, {"GRDJ", 8.4}, {"LSDJ", 12.5},
                   {"CFL", 1}, {"CFHDJ", 12.5}, {"RKSL", 10}, {"CFHSL", 10}, {"RKJE", 125}, {"YPFL", QStringLiteral("西药")},
                   {"RKOperator", QStringLiteral("吴立群")}, {"RKDate", QStringLiteral("2024-03-05 14:00:00")}});
    PrintJob job;
    job.templateName = QStringLiteral("药品入库单");
    job.data = select(c, QStringLiteral("SELECT * FROM MZ_YPRK WHERE RKDH = ? ORDER BY BH"), {QStringLiteral("15")});
    return job;
}

// The amounts are count times GRDJCFH: 48 × 0.35 = 16.80, 100 × 0.08 = 8.00 and 20 × 1.2 = 24.00,
// together 48.80. LSDJ is deliberately different from that price, so a sheet that multiplied by
// the wrong column would miss the expected total.
PrintJob stockReturn(Connection& c, SqlDialect)
{
    const struct {
        const char* name;
        double count, price;
    } rows[] = {{"阿莫西林胶囊", 48, 0.35}, {"复方甘草片", 100, 0.08}, {"藿香正气水", 20, 1.2}};
    for (const auto& r : rows)
        insertRow(c, QStringLiteral("MZ_YPTH"),
                  {{"THDH", QStringLiteral("7")}, {"YPMC", QString::fromUtf8(r.name)}, {"GG", QStringLiteral("标准")},
                   {"THDW", QStringLiteral("华东医药有限公司")}, {"LSDW", QStringLiteral("粒")}, {"CFHSL", r.count},
                   {"GRDJCFH", r.price}, {"LSDJ", r.price * 1.5}, {"THJE", r.count * r.price},
                   {"YPFL", QStringLiteral("西药")}, {"THOperator", QStringLiteral("吴立群")},
                   {"THDate", QStringLiteral("2024-03-06 09:00:00")}});
    PrintJob job;
    job.templateName = QStringLiteral("药品退货单");
    job.data = select(c, QStringLiteral("SELECT * FROM MZ_YPTH WHERE THDH = ? ORDER BY BH"), {QStringLiteral("7")});
    return job;
}

// Serves twice in the three settlement reports: takingsAndPaybacks selects rows by QSSJ and ZZSJ,
// and the same map answers the report's variables. The printed period is therefore the one that
// was queried.
const QMap<QString, QString> kRange = {{"QSSJ", QStringLiteral("2024-03-05 00:00:00")},
                                       {"ZZSJ", QStringLiteral("2024-03-06 00:00:00")},
                                       {"CZY", QStringLiteral("刘思琪")}};

// Takings and paybacks of a range, as the settlement windows combine them.
ReportData takingsAndPaybacks(Connection& c, SqlDialect d, const QString& takings, const QString& paybacks,
                              const QString& takenAt, const QString& paidBackAt, const QString& order)
{
    // The same period is applied to two different date columns. A row taken and paid back within
    // it appears in both halves and cancels out, while a row taken earlier shows only its payback.
    const SqlCond in = dialect::dateTimeRange(d, takenAt, kRange["QSSJ"], kRange["ZZSJ"]);
    const SqlCond out = dialect::dateTimeRange(d, paidBackAt, kRange["QSSJ"], kRange["ZZSJ"]);
    // Each half has its own %1 for its condition. The binds are joined in the order the halves
    // stand in the statement, takings first. The order clause comes last, so it sorts the whole
    // union and not just the second half.
    return select(c, takings.arg(in.sql) + QStringLiteral(" UNION ALL ") + paybacks.arg(out.sql) + order,
                  in.binds + out.binds);
}

// Shows a payback without its taking: 9003 was paid on 4 March, outside the range, and withdrawn
// on the 5th, so only its -10.00 counts. Against 5 + 5 = 10.00 taken the subtotal of 陈小燕 is 0.00.
// The 5.00 of 赵静 is then the whole total.
PrintJob registrationSettlement(Connection& c, SqlDialect d)
{
    // Stored as THDate for registrations that were not withdrawn. It lies before the start of the
    // range, so these rows stay out of the payback half.
    const QString empty = QStringLiteral("1900-01-01 00:00:00");
    const struct {
        const char* visit;
        const char* op;
        double fee;
        const char* at;
        const char* withdrawn;
    } rows[] = {{"9001", "陈小燕", 5, "2024-03-05 08:00:00", nullptr},
                {"9002", "陈小燕", 5, "2024-03-05 08:10:00", nullptr},
                {"9003", "陈小燕", 10, "2024-03-04 17:00:00", "2024-03-05 09:00:00"},
                {"9004", "赵静", 5, "2024-03-05 10:00:00", nullptr}};
    for (const auto& r : rows)
        insertRow(c, QStringLiteral("MZ_GH"),
                  {{"MZID", QString::fromUtf8(r.visit)}, {"GHOperator", QString::fromUtf8(r.op)}, {"JE", r.fee},
                   {"GHCreateDate", QString::fromUtf8(r.at)},
                   {"THDate", r.withdrawn ? QString::fromUtf8(r.withdrawn) : empty}});
    PrintJob job;
    job.templateName = QStringLiteral("挂号交款报表");
    job.data = takingsAndPaybacks(
        c, d, QStringLiteral("SELECT GHOperator, '挂号费' AS GHF, SUM(JE) AS JEA FROM MZ_GH WHERE %1 GROUP BY GHOperator"),
        QStringLiteral("SELECT GHOperator, '退号费' AS GHF, -SUM(JE) AS JEA FROM MZ_GH WHERE %1 GROUP BY GHOperator"),
        QStringLiteral("GHCreateDate"), QStringLiteral("THDate"), QStringLiteral(" ORDER BY 1, 2"));
    job.variables = answers(kRange);
    return job;
}

// The refunded 12 has both dates in the range, so it counts as taken and as paid back: 26.5 + 12 =
// 38.50 in and 12.00 out. With the 80.00 the subtotal of 刘思琪 is 106.50, and the 45.00 of 马丽 brings
// the total to 151.50.
PrintJob chargeSettlement(Connection& c, SqlDialect d)
{
    const QString empty = QStringLiteral("1900-01-01 00:00:00");
    const struct {
        const char* op;
        const char* type;
        double amount;
        const char* refunded;
    } rows[] = {{"刘思琪", "中西药费", 26.5, nullptr}, {"刘思琪", "检查费", 80, nullptr},
                {"刘思琪", "中西药费", 12, "2024-03-05 16:00:00"}, {"马丽", "治疗费", 45, nullptr}};
    for (const auto& r : rows)
        insertRow(c, QStringLiteral("MZ_MXZ"),
                  {{"SFOperator", QString::fromUtf8(r.op)}, {"FYLX", QString::fromUtf8(r.type)}, {"SUMJE", r.amount},
                   {"SFDate", QStringLiteral("2024-03-05 10:00:00")},
                   {"TFDate", r.refunded ? QString::fromUtf8(r.refunded) : empty}});
    PrintJob job;
    job.templateName = QStringLiteral("收费交款报表");
    // Columns are sorted by position because the result is a union. DESC belongs to the fourth
    // column alone: for one operator and fee type it puts the positive taking, 38.50, ahead of the
    // negative refund, -12.00.
    job.data = takingsAndPaybacks(
        c, d, QStringLiteral("SELECT SFOperator, FYLX, '收费' AS SFLB, SUM(SUMJE) AS SUMJEA FROM MZ_MXZ WHERE %1 "
                       "GROUP BY SFOperator, FYLX"),
        QStringLiteral("SELECT SFOperator, FYLX, '退费' AS SFLB, -SUM(SUMJE) AS SUMJEA FROM MZ_MXZ WHERE %1 "
                       "GROUP BY SFOperator, FYLX"),
        QStringLiteral("SFDate"), QStringLiteral("TFDate"), QStringLiteral(" ORDER BY 1, 2, 4 DESC"));
    job.variables = answers(kRange);
    return job;
}

// Each line carries cost, retail and the margin between them. 外科 is charged and refunded within
// the range, so its subtotals are all 0.00. The rest gives 90 + 40 + 12 = 142.00 cost and 120 +
// 60.5 + 18 = 198.50 retail, a margin of 56.50.
PrintJob incomeStatistics(Connection& c, SqlDialect d)
{
    const QString empty = QStringLiteral("1900-01-01 00:00:00");
    const struct {
        const char* dept;
        const char* doctor;
        double retail, cost;
        const char* refunded;
    } rows[] = {{"内科", "周明远", 120, 90, nullptr}, {"内科", "何晓梅", 60.5, 40, nullptr},
                {"外科", "郑浩然", 35, 25, "2024-03-05 12:00:00"}, {"儿科", "林雅静", 18, 12, nullptr}};
    for (const auto& r : rows)
        insertRow(c, QStringLiteral("MZ_MXZ"),
                  {{"JZKS", QString::fromUtf8(r.dept)}, {"MainDoctor", QString::fromUtf8(r.doctor)},
                   {"FYLX", QStringLiteral("中西药费")}, {"SUMJE", r.retail}, {"GRJJE", r.cost},
                   {"SFDate", QStringLiteral("2024-03-05 10:00:00")},
                   {"TFDate", r.refunded ? QString::fromUtf8(r.refunded) : empty}});
    PrintJob job;
    job.templateName = QStringLiteral("药品收入统计报表");
    // The payback half negates every sum, the margin included: -35 + 25 = -10.00 for 外科. Both
    // halves filter on FYLX, so the rows inserted above must carry exactly 中西药费 to be counted.
    job.data = takingsAndPaybacks(
        c, d,
        QStringLiteral("SELECT JZKS, MainDoctor, '药品收入' AS YFSR, SUM(GRJJE) AS GRJJEA, SUM(SUMJE) AS SUMJEA, "
                       "SUM(SUMJE) - SUM(GRJJE) AS LR FROM MZ_MXZ WHERE FYLX = '中西药费' AND %1 GROUP BY JZKS, MainDoctor"),
        QStringLiteral("SELECT JZKS, MainDoctor, '药品退费' AS YFSR, -SUM(GRJJE) AS GRJJEA, -SUM(SUMJE) AS SUMJEA, "
                       "-SUM(SUMJE) + SUM(GRJJE) AS LR FROM MZ_MXZ WHERE FYLX = '中西药费' AND %1 GROUP BY JZKS, MainDoctor"),
        QStringLiteral("SFDate"), QStringLiteral("TFDate"), QStringLiteral(" ORDER BY 1, 2, 3"));
    job.variables = answers(kRange);
    return job;
}

// Rows given as they are, for the printouts whose rows their window works out.
ReportData rowsOf(const QStringList& fields, const QList<QVariantList>& rows)
{
    // Values match fields by position only, so each row has to list one value for every field, in
    // the same order.
    ReportData data(fields);
    for (const QVariantList& row : rows)
        data.addRow(QVector<QVariant>(row.begin(), row.end()));
    return data;
}

// A count's sheet: its lots, the count column left empty.
PrintJob countSheet(Connection&, SqlDialect)
{
    PrintJob job;
    job.templateName = QStringLiteral("药品盘点表");
    // SPSL is a null QVariant in every row, which leaves the column blank for writing in the
    // count. The second lot has neither PH nor YXQ and passes empty strings, so the sheet is also
    // printed with those cells blank. Three rows give the expected 共3个批次.
    job.data = rowsOf({"YFRID", "YPMC", "GG", "PH", "YXQ", "LSDW", "SPSL"},
                      {{11, QStringLiteral("阿莫西林胶囊"), QStringLiteral("0.25g×24粒"), QStringLiteral("A2301"),
                        QStringLiteral("2027-05-31"), QStringLiteral("粒"), QVariant()},
                       {12, QStringLiteral("复方甘草片"), QStringLiteral("100片"), QString(), QString(), QStringLiteral("片"),
                        QVariant()},
                       {15, QStringLiteral("藿香正气水"), QStringLiteral("10ml×10支"), QStringLiteral("H0915"),
                        QStringLiteral("2026-09-30"), QStringLiteral("支"), QVariant()}});
    job.variables = answers({{"PDDH", QStringLiteral("12")},
                             {"PDFW", QStringLiteral("药品分类：西药")},
                             {"KSDate", QStringLiteral("2024-03-05 08:30:00")},
                             {"KSOperator", QStringLiteral("吴立群")}});
    return job;
}

// The variance of a posted count: a gain, a loss, a lot counted as booked
// and one not counted, with the totals the window works out.
PrintJob countVariance(Connection&, SqlDialect)
{
    PrintJob job;
    job.templateName = QStringLiteral("药品盘点损益表");
    // CY is counted minus booked, and the amounts are CY times the two prices. For the first lot
    // that is 246 - 240 = 6, then 6 × 0.35 = 2.1 and 6 × 0.5 = 3.0. The third lot has real zeros
    // because it was counted and agreed. The last was not counted, so its difference and amounts
    // are null and its count is the text 未盘点.
    job.data = rowsOf({"YPMC", "GG", "PH", "YXQ", "LSDW", "ZMSL", "SPSLText", "CY", "GRDJCFH", "CBJE", "CFHDJ", "LSJE"},
                      {{QStringLiteral("阿莫西林胶囊"), QStringLiteral("0.25g×24粒"), QStringLiteral("A2301"),
                        QStringLiteral("2027-05-31"), QStringLiteral("粒"), 240, QStringLiteral("246"), 6, 0.35, 2.1, 0.5, 3.0},
                       {QStringLiteral("复方甘草片"), QStringLiteral("100片"), QString(), QString(), QStringLiteral("片"), 500,
                        QStringLiteral("480"), -20, 0.08, -1.6, 0.12, -2.4},
                       {QStringLiteral("藿香正气水"), QStringLiteral("10ml×10支"), QStringLiteral("H0915"),
                        QStringLiteral("2026-09-30"), QStringLiteral("支"), 60, QStringLiteral("60"), 0, 1.2, 0.0, 1.8, 0.0},
                       {QStringLiteral("板蓝根颗粒"), QStringLiteral("10g×20袋"), QString(), QString(), QStringLiteral("袋"), 35,
                        QStringLiteral("未盘点"), QVariant(), 0.9, QVariant(), 1.4, QVariant()}});
    // These totals are given as finished strings and must be kept in step with the rows above by
    // hand. The net figures are gain minus loss: 2.10 - 1.60 = 0.50 at cost and 3.00 - 2.40 = 0.60
    // at retail. Each of the four counts is 1, as there is one lot of each kind.
    job.variables = answers({{"PDDH", QStringLiteral("12")},      {"PDFW", QStringLiteral("药品分类：西药")},
                             {"ZT", QStringLiteral("已过账")},     {"KSDate", QStringLiteral("2024-03-05 08:30:00")},
                             {"KSOperator", QStringLiteral("吴立群")}, {"GZDate", QStringLiteral("2024-03-05 11:00:00")},
                             {"GZOperator", QStringLiteral("吴立群")}, {"HJPYS", QStringLiteral("1")},
                             {"HJPKS", QStringLiteral("1")},       {"HJXFS", QStringLiteral("1")},
                             {"HJWPS", QStringLiteral("1")},       {"HJPYCB", QStringLiteral("2.10")},
                             {"HJPKCB", QStringLiteral("1.60")},   {"HJJCB", QStringLiteral("0.50")},
                             {"HJPYLS", QStringLiteral("3.00")},   {"HJPKLS", QStringLiteral("2.40")},
                             {"HJJLS", QStringLiteral("0.60")}});
    return job;
}

// A price change of a drug with two batches, as its history holds it.
PrintJob priceChange(Connection& c, SqlDialect)
{
    // The figures of the header fit together: with CFL 24 the old price 12 becomes 0.5 for a split
    // unit and the new price 14.4 becomes 0.6. Over the 300 units in stock that is a change of 300
    // × 0.1 = 30.
    insertRow(c, QStringLiteral("MZ_YPTJ"),
              {{"TJDH", QStringLiteral("3")}, {"YPMC", QStringLiteral("阿莫西林胶囊")}, {"GG", QStringLiteral("0.25g×24粒")},
               {"LSDW", QStringLiteral("粒")}, {"CFL", 24}, {"YLSDJ", 12}, {"YCFHDJ", 0.5}, {"XLSDJ", 14.4},
               {"XCFHDJ", 0.6}, {"KCSL", 300}, {"CE", 30}, {"TJYY", QStringLiteral("省集中采购价格调整")},
               {"TJOperator", QStringLiteral("吴立群")}, {"TJDate", QStringLiteral("2024-03-06 10:00:00")}});
    // The two lots split the header's stock and change between them: 240 + 60 = 300 units, and 24
    // + 6 = 30 in value. The expected totals rely on this.
    for (const auto& [batch, lot, quantity] : {std::tuple{21, "A2301", 240}, std::tuple{22, "A2402", 60}})
        insertRow(c, QStringLiteral("MZ_YPTJMX"),
                  {{"TJDH", QStringLiteral("3")}, {"YFRID", batch}, {"PH", QString::fromUtf8(lot)}, {"YLSDJ", 12},
                   {"YCFHDJ", 0.5}, {"XLSDJ", 14.4}, {"XCFHDJ", 0.6}, {"CFHSL", quantity}, {"CE", quantity * 0.1}});
    PrintJob job;
    job.templateName = QStringLiteral("药品调价单");
    // The join repeats the header's values on each lot's row. Price and change columns exist in
    // both tables under the same names, so the header's are renamed with a leading H, which lets
    // the template address each separately. The LEFT JOIN would still return the header if it had
    // no lots.
    job.data = select(c,
                      QStringLiteral("SELECT h.TJDH, h.TJDate, h.TJOperator, h.TJYY, h.YPMC, h.GG, h.LSDW, h.CFL, "
                                     "h.YLSDJ AS HYLSDJ, h.XLSDJ AS HXLSDJ, h.YCFHDJ AS HYCFHDJ, h.XCFHDJ AS HXCFHDJ, "
                                     "h.KCSL, h.CE AS HCE, m.YFRID, m.PH, m.YLSDJ, m.XLSDJ, m.YCFHDJ, m.XCFHDJ, m.CFHSL, m.CE "
                                     "FROM MZ_YPTJ h LEFT JOIN MZ_YPTJMX m ON m.TJDH = h.TJDH WHERE h.TJDH = ? ORDER BY m.BH"),
                      {QStringLiteral("3")});
    return job;
}

// The PDF text is compared without white space, so neighbouring cells run together in the expected
// texts: 30.00390.00 is price 30.00, count 3 and amount 90.00. Such joined texts also prove that
// the values stand in one line and in this order. The name repeats the templateName its builder
// sets, and the closing number is the page count.
const std::vector<TemplateSample> kSamples = {
    {"门诊收费单", receipt,
     {kClinic, "门诊收费单", "姓名：张晓红", "就诊号：1001", "收费时间：2024-03-05 10:20:30", "中西药费36.50",
      "检查费80.00", "治疗费15.30", "合计¥131.80", "壹佰叁拾壹元捌角", "收费员：刘思琪"},
     1},
    {"门诊病历", medicalRecord,
     {kClinic, "门诊病历", "姓名：李建国", "就诊号：1002", "处方号：240305093000", "就诊时间：2024-03-0509:31:00",
      "医师：孙承志", "主诉：胃脘胀痛三天，食后加重。", "处理：中药调理，忌生冷油腻。", "复诊：症状减轻。"},
     1},
    {"检查治疗单", examinationSheet,
     {kClinic, "检查治疗单", "姓名：王小明", "就诊号：1003", "临床诊断：咳嗽待查", "血常规", "胸部X线摄影（正位）",
      "针灸治疗", "30.00390.00", "205.00", "贰佰零伍元整", "开单医生：林雅静", "操作员：林雅静"},
     1},
    {"药品入库单", stockIn,
     {kClinic, "药品入库单", "入库单号：15", "入库药品1号", "入库药品30号", "华东医药有限公司", "合计300",
      "叁仟柒佰伍拾元整", "3750.00", "入库员：吴立群"},
     2},
    {"药品退货单", stockReturn,
     {kClinic, "药品退货单", "退货单号：7", "阿莫西林胶囊", "复方甘草片", "藿香正气水", "16.80",
      "合计大写：肆拾捌元捌角48.80", "退货员：吴立群"},
     1},
    {"挂号交款报表", registrationSettlement,
     {kClinic, "挂号交款报表", "统计时间：2024-03-0500:00:00至2024-03-0600:00:00", "制表人：刘思琪",
      "陈小燕挂号费10.00", "陈小燕退号费-10.00", "陈小燕小计0.00", "赵静挂号费5.00", "赵静小计5.00", "合计5.00",
      "伍元整"},
     1},
    {"收费交款报表", chargeSettlement,
     {kClinic, "收费交款报表", "刘思琪中西药费收费38.50", "刘思琪中西药费退费-12.00", "刘思琪检查费收费80.00",
      "刘思琪小计106.50", "马丽治疗费收费45.00", "马丽小计45.00", "合计151.50", "壹佰伍拾壹元伍角"},
     1},
    {"药品收入统计报表", incomeStatistics,
     {kClinic, "药品收入统计报表", "内科何晓梅药品收入40.0060.5020.50", "内科周明远药品收入90.00120.0030.00",
      "内科小计130.00180.5050.50", "外科郑浩然药品退费-25.00-35.00-10.00", "外科小计0.000.000.00", "合计142.00198.5056.50"},
     1},
    {"药品盘点表", countSheet,
     {kClinic, "药品盘点表", "盘点单号：12", "范围：药品分类：西药", "开始：2024-03-0508:30:00吴立群", "11阿莫西林胶囊",
      "A23012027-05-31粒", "复方甘草片", "H09152026-09-30支", "共3个批次"},
     1},
    {"药品盘点损益表", countVariance,
     {kClinic, "药品盘点损益表", "盘点单号：12（已过账）", "过账：2024-03-0511:00:00吴立群", "2402466", "500480-20",
      "-1.60", "-2.40", "未盘点", "盘盈12.103.00", "盘亏11.602.40", "净盈亏（盘盈−盘亏）0.500.60", "账实相符1个批次；未盘点1个批次"},
     1},
    {"药品调价单", priceChange,
     {kClinic, "药品调价单", "调价单号：3", "调价时间：2024-03-0610:00:00", "药品名称：阿莫西林胶囊", "零售价：12.00→14.40",
      "拆分后单价：0.50→0.60", "调价原因：省集中采购价格调整", "21A230124012.0014.400.500.6024.00", "合计300",
      "30.00", "调价人：吴立群"},
     1},
};

} // namespace

// Reads no other static object, so kClinic can call it while the statics of this file are still
// being set up.
QString demoClinic()
{
    return QStringLiteral("仁和中西医结合门诊部"); // the demo clinic's stored name
}

// The reference is to a static table, valid for the whole run. Call it once main has started: a
// static initialiser in another source file might run before the table is filled.
const std::vector<TemplateSample>& templateSamples()
{
    return kSamples;
}

} // namespace zorvel::test
