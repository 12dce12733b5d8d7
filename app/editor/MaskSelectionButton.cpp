/*
 * The setters store a value and ask for a repaint, and paintEvent draws from the stored values and
 * whichever theme is current then.
 */
#include "app/editor/MaskSelectionButton.h"

#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QPainter>
#include <QPainterPath>

MaskSelectionButton::MaskSelectionButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void MaskSelectionButton::setMaskState(quint64 state)
{
    m_maskState = state;
    update();
}

void MaskSelectionButton::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    update();
}

void MaskSelectionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted before the theme is looked up, so a selected mask keeps its fill even with no theme
    // or picture.
    if (m_maskState == Selected) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        painter.fillPath(fill, m_selectionColor);
    }
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    if (!theme)
        return;
    const QImage image = m_maskState == Hidden ? theme->maskButtonHiddenIMG() : theme->maskButtonIMG();
    if (image.isNull())
        return;
    QSizeF size = image.deviceIndependentSize();
    size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
    // QRect::center() gives whole pixels, hence the added half: a width of 25 gives 12 + 0.5 =
    // 12.5, the true middle.
    const QRectF target(QPointF(rect().center()) - QPointF(size.width(), size.height()) / 2.0 + QPointF(0.5, 0.5), size);
    painter.drawImage(target, image);
}
