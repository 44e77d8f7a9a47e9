// The program's icon as the package installs it into the desktop's icon
// theme: a PNG at each size the theme asks for, and an SVG that shows the
// same emblem at any size (read back through Qt's own SVG reader).
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString makeIcon(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(ZORVEL_ICON_EXE), args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("zorvel-icon did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

// The mean difference of two pictures, each channel premultiplied by alpha,
// on 0 … 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (x.width() * x.height() * 4.0);
}

TEST(ProgramIcon, EveryThemeSizeAndTheSvgShowTheSameEmblem)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("zorvel.svg"));
    ASSERT_EQ(makeIcon({svg}), QString());
    for (const int size : {16, 24, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const QString png = dir.filePath(QStringLiteral("zorvel-%1.png").arg(size));
        ASSERT_EQ(makeIcon({png, QString::number(size)}), QString());
        QImageReader pngReader(png);
        EXPECT_EQ(pngReader.format(), QByteArray("png"));
        const QImage drawn = pngReader.read();
        ASSERT_EQ(drawn.size(), QSize(size, size));
        ASSERT_TRUE(drawn.hasAlphaChannel());
        // Transparent corners around an opaque cross in the middle.
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(drawn.pixel(size / 2, size / 2)), 255);

        QImageReader svgReader(svg, "svg");
        svgReader.setScaledSize(QSize(size, size));
        const QImage rendered = svgReader.read();
        ASSERT_FALSE(rendered.isNull()) << svgReader.errorString().toStdString();
        ASSERT_EQ(rendered.size(), drawn.size());
        // The same picture but for the edges' smoothing; the cross moved by
        // an eighth of the side already differs by far more.
        const double same = meanDifference(drawn, rendered);
        QImage moved(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        moved.fill(Qt::transparent);
        for (int y = 0; y < size; ++y)
            for (int x = size / 8; x < size; ++x)
                moved.setPixel(x, y, drawn.pixel(x - size / 8, y));
        const double apart = meanDifference(drawn, moved);
        EXPECT_LT(same, 3.0);
        EXPECT_GT(apart, 20.0);
    }
    EXPECT_NE(makeIcon({dir.filePath(QStringLiteral("no-such-folder/zorvel.svg"))}), QString());
    EXPECT_NE(makeIcon({dir.filePath(QStringLiteral("zorvel.png")), QStringLiteral("8")}), QString());
}

} // namespace
