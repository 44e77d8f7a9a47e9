/*
 * Keeps a template together with its data, variables and paper, and caches the pages laid out from
 * them. Each setter discards those pages, so prepare() has to run again after a change.
 */
#include "Report.h"

#include "TemplateParser.h"

namespace zorvel::reports {

// The data, the variable answers and a replaced page setup survive; only the template and its
// pages go.
void Report::clear()
{
    loaded_ = false;
    prepared_.reset();
    template_ = {};
}

void Report::load(const QByteArray& bytes)
{
    clear();
    template_ = parseTemplate(bytes);
    loaded_ = true;
}

void Report::setData(ReportData data)
{
    data_ = std::move(data);
    prepared_.reset();
}

void Report::setVariables(VariableAnswers answers)
{
    answers_ = std::move(answers);
    prepared_.reset();
}

void Report::setPageSetup(const std::optional<PageSetup>& page)
{
    page_ = page;
    prepared_.reset();
}

const PreparedReport& Report::prepare()
{
    if (!loaded_)
        throw TemplateError(QStringLiteral("没有装入报表"));
    prepared_ = layoutReport(template_, data_, answers_, page_);
    return *prepared_;
}

const PreparedReport& Report::prepared() const
{
    // A shared empty report gives the returned reference something to refer to before prepare()
    // has run.
    static const PreparedReport none;
    return prepared_ ? *prepared_ : none;
}

} // namespace zorvel::reports
