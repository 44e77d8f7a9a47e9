/*
 * Shows a frameless dialog of fixed size whose picture is painted by hand, with the version and
 * the close button laid over it at the bottom. The painting uses fixed pixel positions and so
 * depends on the size set in the constructor. The button and a press on the dialog itself both end
 * in accept().
 */
#include "TForm_About.h"

#include "ui/Artwork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvel {

namespace {

const QColor kTeal(38, 132, 150);

} // namespace

TForm_About::TForm_About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(480, 280);

    version_ = new QLabel(QStringLiteral("V2018"), this);
    version_->setObjectName(QStringLiteral("version"));
    version_->setStyleSheet(QStringLiteral("color: #e8f4f6;"));
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    // The button handles its own clicks, so they do not reach mousePressEvent() and need this
    // connection.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(version_);
    bottom->addStretch();
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 20, 18);
    // Pushes the version and button row to the bottom edge, clear of the painted name.
    layout->addStretch();
    layout->addLayout(bottom);
}

void TForm_About::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0, kTeal.lighter(135));
    sky.setColorAt(1, kTeal.darker(135));
    p.fillRect(r, sky);
    // A pale band behind the name.
    p.fillRect(QRectF(0, 56, r.width(), 118), QColor(255, 255, 255, 28));

    // The emblem spans 50 to 180 downwards and the band 56 to 174, so it stands out 6 pixels above
    // and below.
    art::drawEmblem(p, QRectF(28, 50, 130, 130), QColor(226, 244, 246));

    QFont title = font();
    title.setPixelSize(46);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(title);
    p.setPen(Qt::white);
    // At width 480 the box runs from 180 to 464, leaving 16 pixels on the right; the subtitle's
    // box ends at 464 too.
    p.drawText(QRectF(180, 60, r.width() - 196, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZORVEL"));

    QFont sub = font();
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(232, 246, 248));
    p.drawText(QRectF(182, 124, r.width() - 198, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("门诊管理系统"));

    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the 1-pixel pen, centred on the line, covers exactly the
    // outermost pixels instead of being half cut off.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void TForm_About::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    accept();
}

} // namespace zorvel
