/*
 * Paints the combo box without the style's help: the bezel first, then the chevrons, then the
 * current text on top.
 */
#include "app/ui/controls/ZLDPopUpButtonCell.h"

#include "app/ui/support/ZLDColor.h"

#include <QPainter>

QPainterPath ZLDPopUpButtonCell::chevronsForSize(const QSizeF& size)
{
    // For a 100 by 24 frame, m is 12: the upper chevron rises from (95, 10) to its tip at (90, 5)
    // and falls to (85, 10), and the lower one mirrors it with its tip at (90, 19).
    const double w = size.width();
    const float m = float(size.height()) / 2.0f;
    QPainterPath chevrons;
    chevrons.moveTo(w - 5, m - 2);
    chevrons.lineTo(w - 10, m - 7);
    chevrons.lineTo(w - 15, m - 2);
    chevrons.moveTo(w - 5, m + 2);
    chevrons.lineTo(w - 10, m + 7);
    chevrons.lineTo(w - 15, m + 2);
    return chevrons;
}

void ZLDPopUpButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    QPainterPath bezel;
    bezel.addRoundedRect(frame, 5, 5);
    painter.fillPath(bezel, ZLDColor::grey(0.7));
    painter.setPen(QPen(ZLDColor::white(), 2));
    painter.drawPath(chevronsForSize(frame.size()));
    painter.setPen(ZLDColor::white());
    painter.drawText(QRectF(11, 3, frame.width(), frame.height()), Qt::AlignLeft | Qt::AlignTop, currentText());
}
