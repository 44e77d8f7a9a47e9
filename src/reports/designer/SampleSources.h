#pragma once
// Sample rows for the designer's preview, read from the clinic's database
// the way the printing windows read them, for one visit. The designer knows
// none of them itself: the windows that print register their kinds of rows
// at start-up (charging/PrintSamples.h: the till's receipt, the doctor
// station's prescriptions and examination orders), each with the variables
// its window answers, the clinic's name (YYMC) among them.

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace zorvel {
class Connection;
struct LoginContext;
}

namespace zorvel::reports::designer {

// Rows to preview with, and the variables the printing window would answer.
struct SampleRows {
    QString caption;           // what they are, shown above the preview
    ReportData data;
    QStringList variableNames; // the names the answers give
    VariableAnswers answers;
};

struct SampleSource {
    QString caption;           // "收费单：最近一次收费" …
    QString templateName;      // the default template printed from such rows
    QStringList variableNames; // the variables its window answers
    // The rows for a visit number (trimmed); with an empty one, for the visit
    // that has such rows most recently. Nothing, and in why the reason
    // ("没有收费记录"), when there are no such rows. Throws DbError.
    std::function<std::optional<SampleRows>(LoginContext& ctx, const QString& visit, QString* why)> read;
    // The columns of its rows, read where there are none (an empty clinic
    // has them too). Throws DbError.
    std::function<QStringList(LoginContext& ctx)> columns;
};

// Offers a kind of sample rows after those offered before; one for a
// template name already offered takes its place.
void addSampleSource(SampleSource source);
const std::vector<SampleSource>& sampleSources();
// The source whose rows a template of that name prints; -1 for none.
int sampleSourceFor(const QString& templateName);

// The rows of a source for a visit number; with an empty one, for the visit
// that has such rows most recently. Nothing (and the reason in why, naming
// the visit asked for) when there are no such rows. Throws DbError.
std::optional<SampleRows> readSample(LoginContext& ctx, int source, const QString& visit, QString* why);

// The fields rows of a source carry, from its query's columns (an empty
// clinic has them too), then the variables its window answers. Throws DbError.
QStringList sampleFields(LoginContext& ctx, int source);

// For the sources' readers: the most recent line of MZ_MXZ that fits the
// condition (CreateDate, then XH), for the visit given or, with none, for
// any visit. Throws DbError.
struct LatestLine {
    QString visit;  // MZID
    QString number; // MZCFH
    QString name;   // MZNAME
};
std::optional<LatestLine> latestLine(Connection& c, const QString& visit, const QString& where,
                                     const QVariantList& binds);
// The answers of a printing window: the values given by name, and the
// clinic's name as YYMC.
VariableAnswers sampleAnswers(LoginContext& ctx, const QMap<QString, QString>& values);

} // namespace zorvel::reports::designer
