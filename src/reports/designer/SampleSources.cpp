#include "SampleSources.h"

#include "charging/Receipt.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "db/SqlDialect.h"
#include "reports/ClinicName.h"
#include "reports/PrescriptionPrint.h"
#include "reports/PrintSequence.h"
#include "reports/ValueFormat.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel::reports::designer {

namespace {

enum Source { Receipt, Western, Herbal, Examination };

const QString kWesternFee = QStringLiteral("中西药费");
const QString kHerbalFee = QStringLiteral("中草药费");

// The most recent row of MZ_MXZ that fits: its visit and prescription
// number, for the visit given or, with none, for any visit.
struct Latest {
    QString visit;
    QString number;
    QString name;
};

std::optional<Latest> latest(Connection& c, const QString& visit, const QString& where, const QVariantList& binds)
{
    QVariantList all = binds;
    QString sql = QStringLiteral("SELECT MZID, MZCFH, MZNAME FROM MZ_MXZ WHERE ") + where;
    if (!visit.isEmpty()) {
        sql += QStringLiteral(" AND MZID = ?");
        all << visit;
    }
    QSqlQuery q = c.exec(sql + QStringLiteral(" ORDER BY CreateDate DESC, XH DESC"), all);
    if (!q.next())
        return std::nullopt;
    return Latest{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed()};
}

// The variables each source's window answers.
QStringList variableNames(int source)
{
    switch (source) {
    case Receipt:
        return {QStringLiteral("YYMC"), QStringLiteral("XM"),  QStringLiteral("MZID"),
                QStringLiteral("CZY"),  QStringLiteral("ZJE"), QStringLiteral("SFRQ")};
    case Western:
    case Herbal:
        return {QStringLiteral("YYMC"), QStringLiteral("ZJE")};
    case Examination:
        return {QStringLiteral("YYMC"), QStringLiteral("XM"), QStringLiteral("MZID"), QStringLiteral("CZY")};
    }
    return {};
}

// The rows of a source for one visit and number (Receipt: the charge time).
ReportData sourceRows(LoginContext& ctx, int source, const QString& visit, const QString& number)
{
    Connection& c = *ctx.connection;
    switch (source) {
    case Receipt: {
        // A reprint's rows: those of the charge, refunded lines marked.
        QVariantList binds;
        QSqlQuery q = c.exec(receipt::reprintSql(ctx.dialect, binds, visit, number), binds);
        return ReportData::fromQuery(q);
    }
    case Western:
    case Herbal: {
        PrescriptionPrint print(ctx);
        print.setVisitNumber(visit);
        if (source == Western)
            return print.westernRows(number);
        ReportData rows;
        print.layoutHerbs(number, rows);
        return rows;
    }
    case Examination: {
        QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM MZ_MXZ WHERE MZCFH = ? AND MZID = ? ORDER BY XH"),
                             {number, visit});
        return ReportData::fromQuery(q);
    }
    }
    return {};
}

VariableAnswers answers(LoginContext& ctx, const QMap<QString, QString>& values)
{
    return withClinicName(ctx, [values](const QString& name) -> std::optional<QString> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(*it);
    });
}

} // namespace

const std::vector<SampleSource>& sampleSources()
{
    static const std::vector<SampleSource> sources = {
        {QStringLiteral("收费单：最近一次收费"), QStringLiteral("门诊收费单")},
        {QStringLiteral("中西药处方：最近一张"), QStringLiteral("门诊中西药处方")},
        {QStringLiteral("中草药处方：最近一张"), QStringLiteral("门诊中草药处方")},
        {QStringLiteral("检查治疗单：最近一张"), QStringLiteral("检查治疗单")},
    };
    return sources;
}

int sampleSourceFor(const QString& templateName)
{
    const auto& sources = sampleSources();
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].templateName == templateName)
            return static_cast<int>(i);
    return -1;
}

std::optional<SampleRows> readSample(LoginContext& ctx, int source, const QString& visitNumber, QString* why)
{
    Connection& c = *ctx.connection;
    const QString visit = visitNumber.trimmed();
    const QString whose = visit.isEmpty() ? QString() : QStringLiteral("就诊号 %1 ").arg(visit);
    loadClinicName(ctx);
    SampleRows rows;
    switch (source) {
    case Receipt: {
        const auto last = latest(c, visit, dialect::isNotEmptyDate(ctx.dialect, QStringLiteral("SFDate")), {});
        if (!last) {
            *why = whose + QStringLiteral("没有收费记录");
            return std::nullopt;
        }
        const QString chargeTime = readStamp(c.scalar(
            QStringLiteral("SELECT MAX(SFDate) FROM MZ_MXZ WHERE MZID = ? AND ")
                + dialect::isNotEmptyDate(ctx.dialect, QStringLiteral("SFDate")),
            {last->visit}));
        rows.data = sourceRows(ctx, source, last->visit, chargeTime);
        double total = 0;
        for (int r = 0; r < rows.data.rowCount(); ++r)
            total += numberOf(rows.data.value(r, QStringLiteral("JE"))).value_or(0);
        rows.caption = QStringLiteral("就诊号 %1 %2 的收费").arg(last->visit, chargeTime);
        rows.variableNames = variableNames(source);
        rows.answers = answers(ctx, {{QStringLiteral("XM"), last->name},
                                     {QStringLiteral("MZID"), last->visit},
                                     {QStringLiteral("CZY"), ctx.userName},
                                     {QStringLiteral("ZJE"), formatValue(total, QStringLiteral("0.00"))},
                                     {QStringLiteral("SFRQ"), chargeTime}});
        return rows;
    }
    case Western:
    case Herbal: {
        const bool western = source == Western;
        const auto last = latest(c, visit, QStringLiteral("FYLX = ?"), {western ? kWesternFee : kHerbalFee});
        if (!last) {
            *why = whose + (western ? QStringLiteral("没有中西药处方") : QStringLiteral("没有中草药处方"));
            return std::nullopt;
        }
        rows.data = sourceRows(ctx, source, last->visit, last->number);
        PrescriptionPrint print(ctx);
        print.setVisitNumber(last->visit);
        rows.caption = QStringLiteral("就诊号 %1 处方 %2").arg(last->visit, last->number);
        rows.variableNames = variableNames(source);
        rows.answers = answers(ctx, {{QStringLiteral("ZJE"), print.total(last->number)}});
        return rows;
    }
    case Examination: {
        const auto last = latest(c, visit, QStringLiteral("FYLX <> ? AND FYLX <> ?"), {kWesternFee, kHerbalFee});
        if (!last) {
            *why = whose + QStringLiteral("没有检查治疗项目");
            return std::nullopt;
        }
        rows.data = sourceRows(ctx, source, last->visit, last->number);
        rows.caption = QStringLiteral("就诊号 %1 单号 %2").arg(last->visit, last->number);
        rows.variableNames = variableNames(source);
        rows.answers = answers(ctx, {{QStringLiteral("XM"), last->name},
                                     {QStringLiteral("MZID"), last->visit},
                                     {QStringLiteral("CZY"), ctx.userName}});
        return rows;
    }
    }
    *why = QStringLiteral("没有这种示例数据");
    return std::nullopt;
}

QStringList sampleFields(LoginContext& ctx, int source)
{
    if (source < 0 || source >= static_cast<int>(sampleSources().size()))
        return {};
    // A visit and number no row has: the query's columns alone.
    const QString none = source == Receipt ? stampText(emptyDate()) : QString();
    QStringList names = sourceRows(ctx, source, QString(), none).columns();
    for (const QString& v : variableNames(source))
        if (!names.contains(v, Qt::CaseInsensitive))
            names << v;
    return names;
}

} // namespace zorvel::reports::designer
