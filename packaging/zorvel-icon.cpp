// zorvel-icon: writes the program's emblem for the desktop's icon theme, as a
// square PNG or as SVG. Usage: zorvel-icon FILE.png SIZE | zorvel-icon FILE.svg
#include "ui/Artwork.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// The SVG's own size: what a desktop shows it at when it asks for no size.
constexpr int kSvgSide = 256;

} // namespace

int main(int argc, char** argv)
{
    const QString file = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc == 2 && file.endsWith(QLatin1String(".svg"))) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(zorvel::art::emblemSvg(kSvgSide, zorvel::art::kProgramColour)) < 0 || !out.flush()) {
            std::fprintf(stderr, "zorvel-icon: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fputs("usage: zorvel-icon FILE.png SIZE (16..1024) | zorvel-icon FILE.svg\n", stderr);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        zorvel::art::drawEmblem(p, QRectF(0, 0, size, size), zorvel::art::kProgramColour);
    }
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "zorvel-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
