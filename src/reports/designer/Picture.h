#pragma once
// Pictures for image items: the file as the template keeps it.

#include <QByteArray>
#include <QString>

namespace zorvel::reports::designer {

// The picture file at path, as the template will hold it: as it is, or, when
// larger than half a megabyte, scaled to 800 pixels on its long side and
// kept as PNG. Empty, with the reason in error, when it is no picture.
QByteArray pictureData(const QString& path, QString* error);

} // namespace zorvel::reports::designer
