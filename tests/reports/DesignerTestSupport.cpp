/*
 * Loads built-in templates and finds text items in them, reporting a problem as a test failure and
 * still returning a value.
 */
#include "DesignerTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <variant>

namespace zorvel::test {

using reports::TextItem;
using reports::designer::ItemRef;

QByteArray defaultTemplate(const QString& name)
{
    QFile f(QStringLiteral(":/templates/%1.rmf").arg(name));
    // EXPECT does not stop the function; a template that cannot be opened yields empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The first match wins, going band by band.
ItemRef findText(const reports::designer::TemplateDocument& doc, const QString& content)
{
    for (size_t b = 0; b < doc.model().bands.size(); ++b)
        for (size_t i = 0; i < doc.model().bands[b].items.size(); ++i)
            if (const auto* t = std::get_if<TextItem>(&doc.model().bands[b].items[i]); t && t->content.source() == content)
                return {static_cast<int>(b), static_cast<int>(i)};
    ADD_FAILURE() << "no text " << content.toStdString();
    return {};
}

} // namespace zorvel::test
