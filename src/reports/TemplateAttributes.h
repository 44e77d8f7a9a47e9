#pragma once
// The attributes of every element of an ".rmf" file as the writer spells
// them, with whether the reader would take the same value if the attribute
// were left out. The reader records them for what it read, the writer
// compares them with the template as it is now.

#include "ReportTemplate.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zorvel::reports {

struct Attribute {
    QString name;
    QString value;
    bool isDefault = false; // the value the reader takes when the attribute is absent
};
using AttributeList = std::vector<Attribute>;

// reportFont: the template's font, which text items take by default.
AttributeList attributesOf(const TextItem& t, const FontSpec& reportFont);
AttributeList attributesOf(const LineItem& l);
AttributeList attributesOf(const RectItem& r);
AttributeList attributesOf(const ImageItem& img);
AttributeList attributesOf(const Band& b);
AttributeList attributesOf(const PageSetup& p);
AttributeList attributesOf(const FontSpec& f);
AttributeList attributesOf(const ReportTemplate& t); // the report element itself

// The content of a text or image element in the writer's spelling.
QString contentOf(const TextItem& t);
QString contentOf(const ImageItem& img);

// The attribute values as SourceText keeps them.
std::vector<std::pair<QString, QString>> valuesOf(const AttributeList& attrs);

// The band kinds as the file names them, in BandKind order.
const QStringList& bandKindNames();

// A number in its shortest exact spelling ("8.5", "186").
QString numberText(double d);

} // namespace zorvel::reports
