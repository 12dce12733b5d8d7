/*
 * Maps a loop mode to one of the theme's three images and paints it scaled over the whole button.
 */
#include "app/timeline/ZLLoopButton.h"

#include "app/ui/theme/ZLDThemeManager.h"

#include <QPainter>

ZLLoopButton::ZLLoopButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("loopButton"));
    setFocusPolicy(Qt::NoFocus);
    // Loads the off image, so there is something to draw before the owner sets a mode.
    setLoopMode(0);
}

void ZLLoopButton::setLoopMode(int64_t mode)
{
    m_loopMode = mode;
    const auto theme = ZLDThemeManager::currentTheme();
    // A negative mode also matches no branch and leaves the image alone.
    if (mode == 0)
        m_image = theme->loopOFFBoxIMG();
    else if (mode == 1)
        m_image = theme->loopONBoxIMG();
    else if (mode == 2 || mode == 3)
        m_image = theme->loopReverseBoxIMG();
    update();
}

void ZLLoopButton::paintEvent(QPaintEvent*)
{
    // The image alone: a press shows neither a state nor a highlight.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull())
        painter.drawImage(QRectF(rect()), m_image);
}
