/*
 * Groups the charge lines of one visit into prescription rows, loads the details of a chosen row
 * and passes its refund on to Refund::refund. The methods that take a row index read it from
 * prescriptions_, so query() has to fill that list before they are of use. Those rows are a
 * snapshot: the confirmation text is worked out from them without reading the database, while the
 * refund itself reads the lines again under lock.
 */
#include "RefundDesk.h"

#include "db/Connection.h"
#include "startup/LoginContext.h"
#include "ui/Money.h"

#include <QHash>
#include <QSqlQuery>

namespace zorvel {

namespace {

using K = ColumnSpec::Kind;

QList<ColumnSpec> prescriptionColumns()
{
    // Columns are tied to the fields by name, so their order may differ from the field list
    // query() passes to setRows. OPENJE has no column here, because confirmation() reads it from
    // the model without showing it.
    return {{"MZID", "就诊号"},     {"MZCFH", "处方号"},      {"MZNAME", "姓名"},
            {"MZSEX", "性别"},      {"MainDoctor", "医生"},   {"SFOperator", "收操作员"},
            {"SFDate", "收费日期", K::DateTime}, {"JE", "金额", K::Money}, {"TFMark", "退费状态"}};
}

QList<ColumnSpec> chargeLineColumns()
{
    return {{"MZNAME", "姓名"},
            {"MZSEX", "性别"},
            {"MZCFH", "处方号"},
            {"TFOperator", "退费操作员"},
            {"TFDate", "退费时间", K::DateTime},
            {"SFOperator", "收费操作员"},
            {"SFDate", "收费日期", K::DateTime},
            {"SFXM", "收费项目"},
            {"SUMJE", "金额", K::Money},
            {"DJ", "单价", K::Money},
            {"SL", "数量", K::Number},
            {"MainDoctor", "医生"},
            {"JZKS", "就诊科室"},
            {"ZXKS", "执行科室"},
            {"MZTEL", "电话"},
            {"MZADDRESS", "地址"}};
}

QList<ColumnSpec> drugRowColumns()
{
    return {{"CFLR", "药品名称"},
            {"GG", "规格"},
            {"YCJL", "一次剂量", K::Number},
            {"JLDW", "剂量单位"},
            {"SL", "数量", K::Number},
            {"LSDW", "零售单位"},
            {"LSDJ", "零售单价", K::Money},
            {"CFL", "拆分率", K::Number},
            {"CFHDJ", "拆分后单价", K::Number},
            {"JE", "金额", K::Money},
            {"YPFL", "药品分类"},
            {"JZKS", "就诊科室"},
            {"MainDoctor", "医生"},
            {"Operator", "操作员"},
            {"CreateDate", "日期", K::DateTime}};
}

} // namespace

RefundDesk::RefundDesk(const LoginContext& ctx)
    : ctx_(ctx)
    , prescriptions_(prescriptionColumns())
    , chargeLines_(chargeLineColumns())
    , drugRows_(drugRowColumns())
{
}

QString RefundDesk::queryFirstMessage()
{
    return QStringLiteral("请输入患者【就诊号】并按查询操作！");
}

QString RefundDesk::doneMessage()
{
    return QStringLiteral("退 费 操 作 成 功！");
}

QString RefundDesk::refundedMark()
{
    return QStringLiteral("已退费");
}

QString RefundDesk::partlyRefundedMark()
{
    return QStringLiteral("部分退费");
}

QString RefundDesk::notRefundedMark()
{
    return QStringLiteral("未退费");
}

bool RefundDesk::query(const QString& visitNumber)
{
    const QString visit = visitNumber.trimmed();
    if (visit.isEmpty())
        return false;
    // One row per distinct prescription, charge and its people, with the
    // amounts of its charged lines: all of them (JE) and those not refunded
    // yet (OPENJE), each line to the cent.
    QSqlQuery q = ctx_.connection->exec(
        QStringLiteral("SELECT MZID, MZCFH, MZNAME, MZSEX, SFDate, MainDoctor, SFOperator, SUMJE, "
                       "CASE WHEN %2 THEN 1 ELSE 0 END FROM MZ_MXZ WHERE MZID = ? AND %1 ORDER BY SFDate, MZCFH, XH")
            .arg(dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("SFDate")),
                 dialect::isNotEmptyDate(ctx_.dialect, QStringLiteral("TFDate"))),
        {visit});
    struct Listed {
        QVariantList values;
        qint64 cents = 0, openCents = 0;
        int lines = 0, refunded = 0;
    };
    QList<Listed> listed;
    // Holds an index into listed, not a pointer, because appending to the list may move its
    // elements.
    QHash<QStringList, qsizetype> at;
    while (q.next()) {
        QVariantList values;
        QStringList key;
        // The seven leading columns of the SELECT form the key. Charge time and cashier belong to
        // it, so one prescription charged at two times gives two rows.
        for (int i = 0; i < 7; ++i) {
            values << q.value(i);
            key << q.value(i).toString();
        }
        auto it = at.constFind(key);
        if (it == at.cend()) {
            it = at.insert(key, listed.size());
            // The new entry starts with its sums and counters at zero; the line just read is added
            // below, as for a known key.
            listed.append({values});
        }
        Listed& l = listed[*it];
        // Sums are kept in whole cents so that adding many lines gathers no binary fractions. A
        // refunded line of 12.30 and an open one of 7.50 give cents 1980 and openCents 750, so JE
        // is 19.8, OPENJE 7.5 and the mark is 部分退费.
        const qint64 cents = money::cents(q.value(7).toDouble());
        const bool refunded = q.value(8).toInt() == 1;
        l.cents += cents;
        l.openCents += refunded ? 0 : cents;
        ++l.lines;
        l.refunded += refunded ? 1 : 0;
    }
    QList<QVariantList> rows;
    for (const Listed& l : std::as_const(listed))
        rows << (QVariantList(l.values) << l.cents / 100.0 << l.openCents / 100.0
                                        << (l.refunded == 0           ? notRefundedMark()
                                                : l.refunded == l.lines ? refundedMark()
                                                                        : partlyRefundedMark()));
    // The names must follow the order in which the values were gathered: the seven key columns,
    // then the two sums and the mark.
    prescriptions_.setRows(QStringLiteral("MZID MZCFH MZNAME MZSEX SFDate MainDoctor SFOperator JE OPENJE TFMark")
                               .split(QLatin1Char(' ')),
                           std::move(rows));
    // The details belonged to a row of the former list, so they go when the list is replaced.
    chargeLines_.clear();
    drugRows_.clear();
    detail_ = Detail::ChargeLines;
    // Set even when the visit has no charged line. A blank number returned earlier and left the
    // former list and this flag as they were.
    queried_ = true;
    return true;
}

void RefundDesk::showDetails(int row)
{
    const QVariant visit = prescriptions_.value(row, QStringLiteral("MZID"));
    const QVariant number = prescriptions_.value(row, QStringLiteral("MZCFH"));
    if (!visit.isValid())
        return;
    Connection& c = *ctx_.connection;
    // There is no condition on SFDate here: lines of the prescription that are not charged are
    // loaded as well.
    chargeLines_.load(c, QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZID = ? AND MZCFH = ? ORDER BY XH"), {visit, number});
    // The first line by XH decides for the whole prescription: 药品费 there means the drug rows are
    // shown instead of the charge lines.
    const bool drugs = chargeLines_.rowCount() > 0
        && chargeLines_.value(0, QStringLiteral("SFXM")).toString().trimmed() == QStringLiteral("药品费");
    if (drugs)
        drugRows_.load(c, QStringLiteral("SELECT * FROM MZ_CFXX WHERE MZID = ? AND MZCFH = ? ORDER BY MAINFZH, SUBFZH"),
                       {visit, number});
    else
        drugRows_.clear();
    detail_ = drugs ? Detail::DrugRows : Detail::ChargeLines;
}

QString RefundDesk::confirmation(int row) const
{
    if (row < 0 || row >= prescriptions_.rowCount())
        return {};
    auto text = [&](int r, const char* field) {
        return prescriptions_.value(r, QString::fromLatin1(field)).toString().trimmed();
    };
    // Every charged line of the prescription is refunded at once, also one
    // listed on another row (charged at another time).
    qint64 open = 0;
    // Kept apart from the sum, since a prescription whose open lines amount to 0.00 can still be
    // refunded.
    bool anyOpen = false;
    for (int r = 0; r < prescriptions_.rowCount(); ++r)
        if (text(r, "MZID") == text(row, "MZID") && text(r, "MZCFH") == text(row, "MZCFH")) {
            // Two rows of the same prescription with 12.50 and 7.50 still open add up to 2000
            // cents, the amount named in the question.
            open += money::cents(prescriptions_.value(r, QStringLiteral("OPENJE")).toDouble());
            anyOpen = anyOpen || text(r, "TFMark") != refundedMark();
        }
    if (!anyOpen)
        return {};
    // One arg() call with all four texts fills the places in a single pass, so a percent sign and
    // digit inside a name are not taken for a place.
    return QStringLiteral("确定要进行退费操作吗？\n\n    姓名:%1\n    就诊号:%2\n    处方号:%3\n    金额:%4")
        .arg(text(row, "MZNAME"), text(row, "MZID"), text(row, "MZCFH"), money::centsText(open));
}

Refund::Result RefundDesk::refund(int row)
{
    // The row's own visit number: the field may have been changed since the
    // query, and a prescription number alone is not unique across visits.
    const QString visit = prescriptions_.value(row, QStringLiteral("MZID")).toString();
    const QString number = prescriptions_.value(row, QStringLiteral("MZCFH")).toString();
    // Without a query or a visit number nothing is sent to the database. The trimming serves this
    // test alone; the refund gets the number as the row holds it.
    if (!queried_ || visit.trimmed().isEmpty())
        return {Refund::Outcome::NothingCharged, queryFirstMessage()};
    return Refund::refund(ctx_, visit, number);
}

} // namespace zorvel
