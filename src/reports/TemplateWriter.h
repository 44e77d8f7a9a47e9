#pragma once
// Writes a template as an ".rmf" file (UTF-8 XML, the format TemplateParser
// reads, version ReportTemplate::kFormatVersion).
//
// A template read from a file is written back as that file: every element
// whose values are unchanged keeps its bytes, comments, blanks and elements
// this version does not know included; a changed attribute is rewritten in
// place, a new one is added at the end of its tag; new elements are written
// in the writer's own spelling. What is written is read back before it is
// returned: when it would not load as the same template, the template is
// written afresh instead, and when that does not either, TemplateError says
// why, so that no file is ever written that the engine cannot load.

#include "ReportTemplate.h"
#include "TemplateError.h"

#include <QByteArray>

namespace zorvel::reports {

QByteArray writeTemplate(const ReportTemplate& t);
// Every element in the writer's spelling, whatever the template was read
// from: two templates that write alike print alike.
QByteArray writeTemplateAfresh(const ReportTemplate& t);

} // namespace zorvel::reports
