/*
 * Keeps a list of sample data sources, each tied to a template name, and reads rows and field
 * names through the functions a source brings. sampleSourceFor turns a template name into an
 * index, which readSample and sampleFields then take. latestLine and sampleAnswers are helpers for
 * finding a recent record and for answering variables by name.
 */
#include "SampleSources.h"

#include "db/Connection.h"
#include "reports/ClinicName.h"
#include "reports/PrintSequence.h"
#include "startup/LoginContext.h"

#include <QSqlQuery>

namespace zorvel::reports::designer {

namespace {

// Created on first use, so sources can be added during static initialisation in whatever order
// files are set up.
std::vector<SampleSource>& registered()
{
    static std::vector<SampleSource> sources;
    return sources;
}

bool known(int source)
{
    return source >= 0 && source < static_cast<int>(registered().size());
}

} // namespace

// A second source for the same template replaces the first in place, so indexes already handed out
// stay valid.
void addSampleSource(SampleSource source)
{
    std::vector<SampleSource>& sources = registered();
    for (SampleSource& s : sources)
        if (s.templateName == source.templateName) {
            s = std::move(source);
            return;
        }
    sources.push_back(std::move(source));
}

const std::vector<SampleSource>& sampleSources()
{
    return registered();
}

// Compares case-sensitively; -1 when no source fits, which readSample and sampleFields reject.
int sampleSourceFor(const QString& templateName)
{
    const auto& sources = sampleSources();
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].templateName == templateName)
            return static_cast<int>(i);
    return -1;
}

// why must not be null: it is written on failure. The source's own reason is kept behind the visit
// number, if one was given.
std::optional<SampleRows> readSample(LoginContext& ctx, int source, const QString& visitNumber, QString* why)
{
    loadClinicName(ctx);
    if (!known(source)) {
        *why = QStringLiteral("没有这种示例数据");
        return std::nullopt;
    }
    const SampleSource& s = registered()[static_cast<size_t>(source)];
    const QString visit = visitNumber.trimmed();
    std::optional<SampleRows> rows = s.read(ctx, visit, why);
    if (!rows) {
        if (!visit.isEmpty())
            *why = QStringLiteral("就诊号 %1 ").arg(visit) + *why;
        return std::nullopt;
    }
    rows->variableNames = s.variableNames;
    return rows;
}

QStringList sampleFields(LoginContext& ctx, int source)
{
    if (!known(source))
        return {};
    const SampleSource& s = registered()[static_cast<size_t>(source)];
    QStringList names = s.columns(ctx);
    // A variable named like a column, whatever the case, is listed once, under the column's
    // spelling.
    for (const QString& v : s.variableNames)
        if (!names.contains(v, Qt::CaseInsensitive))
            names << v;
    return names;
}

// where must be a complete condition, with parentheses around an OR, since the visit is joined to
// it by AND. An empty visit searches all visits.
std::optional<LatestLine> latestLine(Connection& c, const QString& visit, const QString& where,
                                     const QVariantList& binds)
{
    QVariantList all = binds;
    QString sql = QStringLiteral("SELECT MZID, MZCFH, MZNAME FROM MZ_MXZ WHERE ") + where;
    if (!visit.isEmpty()) {
        sql += QStringLiteral(" AND MZID = ?");
        // Goes last, as its placeholder follows those in where.
        all << visit;
    }
    QSqlQuery q = c.exec(sql + QStringLiteral(" ORDER BY CreateDate DESC, XH DESC"), all);
    if (!q.next())
        return std::nullopt;
    return LatestLine{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                      q.value(2).toString().trimmed()};
}

VariableAnswers sampleAnswers(LoginContext& ctx, const QMap<QString, QString>& values)
{
    // values is copied into the function, which may be called after this one returns. An unknown
    // name gives nullopt, distinct from a blank value.
    return withClinicName(ctx, [values](const QString& name) -> std::optional<QString> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(*it);
    });
}

} // namespace zorvel::reports::designer
