/*
 * Gives the application its style, font, Qt translations and default locale in one call, and draws
 * toolbar icons with QPainter instead of loading images. glyphIcon only passes a drawing callback
 * to tileIcon, which paints the tile and then runs the callback for each of four sizes.
 * markCurrentRow recolours a single view through its palette.
 */
#include "Look.h"

#include "AccessibleNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>
#include <QTranslator>

namespace zorvel::look {

QFont font()
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPointSize(10);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void apply(QApplication& app)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(font());

    // Standard buttons read "确定"/"取消".
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        // The application owns a translator that loads; one whose file is missing is deleted, and
        // its texts stay untranslated.
        auto* t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(name), dir))
            QApplication::installTranslator(t);
        else
            delete t;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    form::nameControlsOnShow(app);
}

QIcon tileIcon(const QColor& color, const std::function<void(QPainter&, int)>& draw)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset puts the outline on pixel centres: at size 16 it runs from 0.5 to
        // 15.5.
        path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, color.lighter(125));
        g.setColorAt(1, color.darker(115));
        p.fillPath(path, g);
        p.setPen(color.darker(140));
        p.drawPath(path);
        draw(p, size);
        // Painting must end before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon glyphIcon(const QString& glyph, const QColor& color)
{
    // The glyph is captured by reference, which holds because tileIcon runs the callback before it
    // returns.
    return tileIcon(color, [&glyph](QPainter& p, int size) {
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(static_cast<int>(size * 0.62));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
    });
}

void markCurrentRow(QAbstractItemView* view)
{
    QPalette p = view->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, kBlue);
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(p);
}

} // namespace zorvel::look
