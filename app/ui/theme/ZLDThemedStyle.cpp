/*
 * Lets the desktop style draw first, then adds a translucent light ring over radio buttons and
 * check boxes when the option's own palette is dark.
 */
#include "app/ui/theme/ZLDThemedStyle.h"

#include <QPainter>
#include <QStyleOption>

ZLDThemedStyle::ZLDThemedStyle() = default;

// Lightness runs from 0 to 255, so 128 is the middle.
bool ZLDThemedStyle::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

void ZLDThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox;
    if (!indicator || !option || !painter || !isDark(option->palette))
        return;
    QColor ring = option->palette.color(QPalette::WindowText);
    ring.setAlphaF((option->state & State_Enabled) ? 0.6f : 0.3f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ring, 1.0));
    painter->setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the one-pixel pen fills whole pixels: a side from 0 to 16
    // becomes 0.5 to 15.5.
    const QRectF outline = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(outline);
    else
        painter->drawRoundedRect(outline, 1.0, 1.0);
    painter->restore();
}
