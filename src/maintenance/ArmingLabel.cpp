/*
 * Runs the callback given at construction from the mouse and keyboard handlers, and draws the
 * style's focus frame over the text while the label has focus.
 */
#include "ArmingLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace zorvel {

ArmingLabel::ArmingLabel(const QString& text, QWidget* parent, std::function<void()> act)
    : QLabel(text, parent)
    , act_(std::move(act))
{
    // A QLabel takes no focus by default; without this policy Tab would pass it by and
    // keyPressEvent would never see a key.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

void ArmingLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        act_();
    QLabel::mouseDoubleClickEvent(e);
}

void ArmingLabel::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && e->modifiers() == Qt::NoModifier) {
        act_();
        return;
    }
    QLabel::keyPressEvent(e);
}

void ArmingLabel::paintEvent(QPaintEvent* e)
{
    // The caption is painted first so the frame lies on top.
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    QStylePainter p(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

} // namespace zorvel
