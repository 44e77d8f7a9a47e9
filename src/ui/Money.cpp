#include "Money.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace zorvel::money {

void fitAmounts(QLineEdit* box)
{
    auto fit = [box] {
        const QFontMetrics fm = box->fontMetrics();
        const int text = std::max(fm.horizontalAdvance(QStringLiteral("-999999.99")), fm.horizontalAdvance(box->text()));
        // As the box measures itself: 2 pixels either side of the text,
        // its text margins, then the frame the style draws.
        const QMargins tm = box->textMargins();
        QStyleOptionFrame o;
        o.initFrom(box);
        o.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, box) : 0;
        const QSize inner(text + 4 + tm.left() + tm.right(), fm.height());
        box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_LineEdit, &o, inner, box).width());
    };
    fit();
    QObject::connect(box, &QLineEdit::textChanged, box, fit);
}

} // namespace zorvel::money
