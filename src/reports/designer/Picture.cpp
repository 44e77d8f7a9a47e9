/*
 * Reads a picture file and checks that it decodes before handing back its bytes, shrinking and
 * re-encoding only large files.
 */
#include "Picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace zorvel::reports::designer {

QByteArray pictureData(const QString& path, QString* error)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文件 %1").arg(name);
        return {};
    }
    QByteArray bytes = f.readAll();
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        *error = QStringLiteral("%1 不是可以使用的图片").arg(name);
        return {};
    }
    // The limit is on the file's bytes, not its pixels: 524288 bytes still pass unchanged. Above
    // that, 4000 x 3000 pixels become 800 x 600.
    if (bytes.size() > 512 * 1024) {
        image = image.scaled(800, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

} // namespace zorvel::reports::designer
