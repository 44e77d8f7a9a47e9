// zorvel-icon: renders the program's emblem into a square PNG for the
// desktop entry. Usage: zorvel-icon FILE.png SIZE
#include "ui/Artwork.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fputs("usage: zorvel-icon FILE.png SIZE (16..1024)\n", stderr);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The colour of the login window's emblem.
        zorvel::art::drawEmblem(p, QRectF(0, 0, size, size), QColor(42, 140, 130));
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "zorvel-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
