#pragma once
// src/reports owns printing: templates stored in the database, their layout and rendering to the printer or PDF,
// preview and the print window; reports/designer edits the templates.
//
// The report object a printing window owns: a loaded template, the dataset
// bound to it, the window's variable answers, and the pages prepared from
// them.

#include "PreparedReport.h"
#include "ReportData.h"
#include "ReportLayout.h"
#include "ReportTemplate.h"

#include <QByteArray>
#include <optional>

namespace zorvel::reports {

class Report {
public:
    // Loads a template from the bytes of an ".rmf" file, replacing the one
    // loaded before; throws TemplateError and is then empty.
    void load(const QByteArray& bytes);
    void clear();
    bool isLoaded() const { return loaded_; }
    const ReportTemplate& reportTemplate() const { return template_; }
    QString name() const { return template_.name; }

    void setData(ReportData data);
    const ReportData& data() const { return data_; }
    void setVariables(VariableAnswers answers);

    // The paper the pages are laid out on: the template's, unless a page
    // setup replaced it.
    PageSetup pageSetup() const { return page_.value_or(template_.page); }
    void setPageSetup(const std::optional<PageSetup>& page);

    // Lays out the pages; throws TemplateError when no template is loaded.
    const PreparedReport& prepare();
    bool isPrepared() const { return prepared_.has_value(); }
    // The prepared pages; empty before prepare().
    const PreparedReport& prepared() const;

private:
    bool loaded_ = false;
    ReportTemplate template_;
    ReportData data_;
    VariableAnswers answers_;
    std::optional<PageSetup> page_;
    std::optional<PreparedReport> prepared_;
};

} // namespace zorvel::reports
