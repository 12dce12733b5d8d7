/*
 * Picks a screen for a window and fits geometry into that screen's available area. For a new
 * window place chains screenFor and placedGeometry; keepOnScreen corrects a window that already
 * has a geometry, and popUpGeometry is plain arithmetic on the rectangles passed in.
 */
#include "app/ui/support/ZLDWindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QScreen* ZLDWindowPlacement::screenFor(const QWidget* near)
{
    if (near && near->window() && near->window()->isVisible())
        return near->window()->screen();
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

QRect ZLDWindowPlacement::placedGeometry(const QSize& wanted, const QRect& available, const QMargins& frame)
{
    const QRect inner = available.marginsRemoved(frame);
    // With 1920x1080 available and the margins of frameAllowance, inner is 1904x1032, so a wanted
    // 2000x500 becomes 1904x500. The 1x1 floor keeps the size from being empty.
    const QSize size = wanted.boundedTo(inner.size()).expandedTo(QSize(1, 1));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(inner.center());
    return placed;
}

void ZLDWindowPlacement::place(QWidget* window, const QSize& wanted, const QWidget* near)
{
    if (!window)
        return;
    const QScreen* screen = screenFor(near);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    window->setGeometry(placedGeometry(wanted, screen->availableGeometry(), frameAllowance()));
}

void ZLDWindowPlacement::keepOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect inner = screen->availableGeometry().marginsRemoved(frameAllowance());
    QRect geometry = window->geometry();
    if (inner.contains(geometry))
        return;
    geometry.setSize(geometry.size().boundedTo(inner.size()));
    // QRect::right() is left + width - 1, hence the + 1. The size is bounded first because
    // std::clamp needs an upper limit no lower than the lower one.
    geometry.moveLeft(std::clamp(geometry.left(), inner.left(), inner.right() - geometry.width() + 1));
    geometry.moveTop(std::clamp(geometry.top(), inner.top(), inner.bottom() - geometry.height() + 1));
    window->setGeometry(geometry);
}

QRect ZLDWindowPlacement::popUpGeometry(const QSize& size, const QRect& anchor, const QRect& window, const QRect& available)
{
    QRect placed(QPoint(0, 0), size);
    if (anchor.center().x() < window.center().x())
        placed.moveBottomLeft(QPoint(anchor.left(), anchor.top() - 1));
    else
        placed.moveBottomRight(QPoint(anchor.right(), anchor.top() - 1));
    if (placed.top() < available.top())
        placed.moveTop(anchor.bottom() + 1);
    // A pop-up wider than the area would turn the limits round; std::max then pins it to the left
    // edge.
    placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - placed.width() + 1)));
    return placed;
}
