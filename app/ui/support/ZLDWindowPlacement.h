#pragma once
// Where a new top-level window goes: on the screen it opens on (that of the window it belongs
// to, else the one under the pointer, else the primary one), at the size it asks for or less so
// that it fits with its frame in that screen's available area (the area panels leave free),
// centred there.
#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

class ZLDWindowPlacement {
public:
    ZLDWindowPlacement() = delete;

    // Room kept for the frame the window manager draws around a window not yet shown.
    static QMargins frameAllowance() { return {8, 40, 8, 8}; }
    // The screen a window near `near` (null: none) opens on.
    static QScreen* screenFor(const QWidget* near);
    // The window's inner geometry: `wanted`, shrunk to fit with `frame` into `available`,
    // centred in it.
    static QRect placedGeometry(const QSize& wanted, const QRect& available, const QMargins& frame);
    // Sizes and moves `window` so (see above).
    static void place(QWidget* window, const QSize& wanted, const QWidget* near = nullptr);
    // Where a pop-up of `size` opened from a button at `anchor` in a window at `window` (all in
    // screen coordinates) goes: above the button, so that it covers the pane the button heads (a
    // ruler, a time) only when the screen has no room above; towards the middle of the window,
    // its left edge at the button's for a button in the window's left half, else its right edge
    // at the button's; inside `available`.
    static QRect popUpGeometry(const QSize& size, const QRect& anchor, const QRect& window, const QRect& available);
    // Moves a window (a restored one) back inside its screen's available area, shrinking it
    // when it is larger.
    static void keepOnScreen(QWidget* window);
};
