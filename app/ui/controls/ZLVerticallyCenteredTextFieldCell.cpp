/*
 * Centres a cell's text by shifting the rectangle it is drawn in, or by insetting the one its
 * editor gets.
 */
#include "app/ui/controls/ZLVerticallyCenteredTextFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

QRectF ZLVerticallyCenteredTextFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    const double textHeight = QFontMetricsF(font).boundingRect(text.isEmpty() ? QStringLiteral(" ") : text).height();
    QRectF title = bounds;
    // Only the position changes: in bounds 30 high at y = 10, text 16 high starts at 17.
    title.moveTop(bounds.y() + (bounds.height() - textHeight) / 2.0);
    return title;
}

QRectF ZLVerticallyCenteredTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame) const
{
    const QFontMetricsF metrics(font);
    const double line = metrics.ascent() + metrics.descent();
    // A frame 25 high with a line of 16 gives floor(4.5) = 4 and a height of 17. A frame of 10
    // gives -3, which grows it to 16.
    const double offset = std::trunc(std::floor((frame.height() - line) / 2.0));
    return QRectF(frame.x(), frame.y() + offset, frame.width(), frame.height() - 2 * offset);
}

void ZLVerticallyCenteredTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const
{
    painter.save();
    painter.setFont(font);
    painter.drawText(titleRectForBounds(frame), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}
