#pragma once
// Sample prints of the default templates: for each, the rows its window
// stores and the print job it hands to the print sequence, with texts the
// printed report shows. The prescriptions print through their own window.

#include "db/SqlDialect.h"
#include "reports/PrintSequence.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace zorvel {
class Connection;
}

namespace zorvel::test {

struct TemplateSample {
    const char* name;
    std::function<reports::PrintJob(Connection&, SqlDialect)> build;
    QStringList expected; // texts the PDF shows, compared without white space
    int pages;
};

// The demo clinic's stored name.
QString demoClinic();
// Every default template but the prescriptions.
const std::vector<TemplateSample>& templateSamples();

} // namespace zorvel::test
