/*
 * Fills the prescription tables with fixed sample data for one visit: a header row, then one row
 * for each line given. Both kinds go through the same generic insert and share the visit and
 * prescription numbers that tie them together.
 */
#include "SampleRows.h"

#include "db/Connection.h"
#include "db/EmptyDate.h"

namespace zorvel::test {

// The loop and keys() both follow the map's key order, so each mark and bound value meets its own
// column. Only the values are bound; the table and column names go into the SQL text as they are
// and must come from the test code.
void insertRow(Connection& c, const QString& table, const QVariantMap& values)
{
    QStringList marks;
    QVariantList binds;
    for (auto it = values.begin(); it != values.end(); ++it) {
        marks << QStringLiteral("?");
        binds << it.value();
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
           binds);
}

void insertPrescription(Connection& c, const QString& visit, const QString& number, const QString& patient,
                        bool herbal, const std::vector<RxLine>& lines)
{
    // Stands for "not yet" in the charge, refund and dispensing dates of the header.
    const QString empty = QStringLiteral("1900-01-01 00:00:00");
    const QString created = QStringLiteral("2024-03-05 09:30:00");
    // The header's amounts are worked out from the lines, so both always agree: 2 at 3.5 and 1 at
    // 3 give 10, of which GRJJE gets 8. No lines give a header with 0 and no detail rows.
    double total = 0;
    for (const RxLine& l : lines)
        total += l.quantity * l.price;
    insertRow(c, QStringLiteral("MZ_MXZ"),
              {{"MZID", visit},
               {"MZCFH", number},
               {"MZNAME", patient},
               {"MZSEX", QStringLiteral("女")},
               {"MZAGEONE", QStringLiteral("36")},
               {"MZAGETWO", QString()},
               {"MZWEIGHT", QStringLiteral("52kg")},
               {"MZADDRESS", QStringLiteral("城关镇解放路18号")},
               {"MZTEL", QStringLiteral("13800001111")},
               {"MZDIAGNOSIS", herbal ? QStringLiteral("脾胃虚弱") : QStringLiteral("急性上呼吸道感染")},
               {"FYLX", herbal ? QStringLiteral("中草药费") : QStringLiteral("中西药费")},
               {"SFXM", QStringLiteral("药品费")},
               {"JZKS", QStringLiteral("内科")},
               {"ZXKS", QStringLiteral("门诊药房")},
               {"DJ", total},
               {"SL", 1},
               {"SUMJE", total},
               {"GRJJE", total * 0.8},
               {"MainDoctor", QStringLiteral("周明远")},
               {"CreateDate", created},
               {"GHYYDate", created},
               {"SFDate", empty},
               {"TFDate", empty},
               {"FYDate", empty},
               {"TYDate", empty},
               {"SFOperator", QString()},
               {"FYOperator", QString()}});
    // herbal switches the wording, the unit and the ZYFS value of every line together, so one
    // prescription cannot mix both kinds.
    for (const RxLine& l : lines)
        insertRow(c, QStringLiteral("MZ_CFXX"),
                  {{"MZID", visit},
                   {"MZCFH", number},
                   {"MAINFZH", l.group},
                   {"SUBFZH", l.sub},
                   {"CFLR", l.name},
                   {"GG", l.spec},
                   {"YYFS", l.usage},
                   {"ZXPL", herbal ? QStringLiteral("每日一剂，分两次温服") : QStringLiteral("每日三次")},
                   {"YCJL", l.dose},
                   {"JLDW", l.doseUnit},
                   {"ZYFS", herbal ? 7 : 0},
                   {"SL", l.quantity},
                   {"LSDW", herbal ? QStringLiteral("克") : QStringLiteral("盒")},
                   {"LSDJ", l.price},
                   {"JE", l.quantity * l.price},
                   {"YPFL", herbal ? QStringLiteral("中草药") : QStringLiteral("西药")},
                   {"YFBZ", l.note},
                   {"FZBZ", QString()},
                   {"JZKS", QStringLiteral("内科")},
                   {"MainDoctor", QStringLiteral("周明远")},
                   {"Operator", QStringLiteral("周明远")},
                   {"CreateDate", created},
                   {"GHYYDate", created}});
}

} // namespace zorvel::test
