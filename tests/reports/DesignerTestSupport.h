#pragma once
// What the designer's tests share: the default templates as the program
// carries them, and finding a text item of a template by its content.

#include "reports/designer/TemplateDocument.h"

#include <QByteArray>
#include <QString>

namespace zorvel::test {

// The bytes of a default template (":/templates/<name>.rmf").
QByteArray defaultTemplate(const QString& name);

// The text item whose content is the given source; a test failure when none.
reports::designer::ItemRef findText(const reports::designer::TemplateDocument& doc, const QString& content);

} // namespace zorvel::test
