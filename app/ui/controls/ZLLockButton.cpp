/*
 * Draws one of three icons and reports presses without changing the lock itself. setLocked stores
 * the state and picks the icon for it, while entering and leaving change only the icon, working
 * from that stored state. A press therefore alters the picture only if a receiver calls setLocked.
 */
#include "app/ui/controls/ZLLockButton.h"

#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QPainter>

ZLLockButton::ZLLockButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setMouseTracking(true);
    setLocked(false);
}

void ZLLockButton::setLocked(bool locked)
{
    m_locked = locked;
    m_iconToDraw = locked ? ZLLockButtonIconLocked : ZLLockButtonIconDot;
    update();
}

QString ZLLockButton::description() const
{
    static const char* const names[] = {"ZLLockButtonIconDot", "ZLLockButtonIconUnlocked", "ZLLockButtonIconLocked"};
    // The range test keeps the lookup inside the three names; another value gives an empty name.
    const QString name = m_iconToDraw >= 0 && m_iconToDraw <= 2 ? QString::fromLatin1(names[m_iconToDraw]) : QString();
    return QStringLiteral("<0x%1: %2>").arg(quintptr(this), 0, 16).arg(name);
}

void ZLLockButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    switch (m_iconToDraw) {
    case ZLLockButtonIconDot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ZLDColor::lightGray());
        // Centres a dot 5 across: in a 25 by 25 button its box starts at (10, 10).
        painter.drawEllipse(QRectF((bounds.width() - 5) / 2, (bounds.height() - 5) / 2, 5, 5));
        break;
    case ZLLockButtonIconLocked:
        ZLDImage::drawInRectAtSize(painter, ZLDThemeManager::currentTheme()->lockON(), bounds, QSizeF(20, 28));
        break;
    case ZLLockButtonIconUnlocked:
        ZLDImage::drawInRectAtSize(painter, ZLDThemeManager::currentTheme()->lockOFF(), bounds, QSizeF(20, 28));
        break;
    default:
        break;
    }
}

void ZLLockButton::mousePressEvent(QMouseEvent*)
{
    // Carries the state from before the press. The base class handler is not called, so
    // QAbstractButton's own press and release tracking does not run for the mouse.
    emit clicked(m_locked);
    update();
}

void ZLLockButton::mouseReleaseEvent(QMouseEvent*) { update(); }
void ZLLockButton::mouseMoveEvent(QMouseEvent*) { update(); }

void ZLLockButton::enterEvent(QEnterEvent*)
{
    // Only an unlocked button changes its look under the pointer; a locked one keeps the closed
    // lock.
    m_iconToDraw = m_locked ? ZLLockButtonIconLocked : ZLLockButtonIconUnlocked;
    update();
}

void ZLLockButton::leaveEvent(QEvent*)
{
    m_iconToDraw = m_locked ? ZLLockButtonIconLocked : ZLLockButtonIconDot;
    update();
}
