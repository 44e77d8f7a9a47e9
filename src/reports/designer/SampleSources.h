#pragma once
// Sample rows for the designer's preview, read from the clinic's database
// the way the printing windows read them, for one visit: the receipt of its
// last charge, its last Western or herbal prescription, its last
// examination order. Each comes with the variables its window answers, the
// clinic's name (YYMC) among them.

#include "PreviewPane.h"

#include <QString>
#include <vector>

namespace zorvel {
struct LoginContext;
}

namespace zorvel::reports::designer {

struct SampleSource {
    QString caption;      // "收费单：最近一次收费" …
    QString templateName; // the default template printed from such rows
};

const std::vector<SampleSource>& sampleSources();
// The source whose rows a template of that name prints; -1 for none.
int sampleSourceFor(const QString& templateName);

// The rows of a source for a visit number; with an empty one, for the visit
// that has such rows most recently. Nothing (and the reason in why) when
// there are no such rows. Throws DbError.
std::optional<SampleRows> readSample(LoginContext& ctx, int source, const QString& visit, QString* why);

// The fields rows of a source carry, from its query's columns (an empty
// clinic has them too), then the variables its window answers. Throws DbError.
QStringList sampleFields(LoginContext& ctx, int source);

} // namespace zorvel::reports::designer
