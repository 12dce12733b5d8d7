/*
 * Builds cursors from named pictures and maps a tool state or a location code to one of them.
 * Fixed cursors sit in function-local statics, while the turned ones are rebuilt from their
 * picture for each angle. The choosing methods return nothing for a value they don't know, and the
 * setting methods then leave the view's cursor as it was. Whatever is chosen reaches the widget
 * through applyCursor, which also records the picture name and angle on it.
 */
#include "app/editor/ZLDCursorController.h"

#include "app/editor/ZLDCursorImages.h"
#include "app/ui/support/ZLDImage.h"

#include <QPixmap>
#include <QWidget>

namespace {

// The hot spot is in points, not pixels, and its fractions are cut off by the conversion to int.
ZLDCursor makeCursor(const QString& name, const QImage& image, QPointF hotSpot, float degrees = 0.0f)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    // The pixmap must carry the image's ratio, or a 48-pixel picture at ratio 2 would show 48
    // points wide instead of 24, and the hot spot would no longer fit it.
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    return ZLDCursor{name, degrees, QCursor(pixmap, int(hotSpot.x()), int(hotSpot.y()))};
}

// Converts pixels to points before halving: 48 pixels at ratio 2 are 24 points, so the centre is
// 12.
QPointF centreOf(const QImage& image)
{
    const double ratio = image.devicePixelRatio();
    return QPointF(image.width() / ratio * 0.5, image.height() / ratio * 0.5);
}

ZLDCursor centred(const QString& name)
{
    const QImage image = ZLDCursorImages::imageNamed(name);
    return makeCursor(name, image, centreOf(image));
}

ZLDCursor turned(const QString& name, float degrees)
{
    // The centre is taken from the turned image rather than the source, so the hot spot stays
    // right if turning changes the picture's size.
    const QImage image = ZLDImage::imageRotatedByDegrees(ZLDCursorImages::imageNamed(name), degrees);
    return makeCursor(name, image, centreOf(image), degrees);
}

} // namespace

ZLDCursorController& ZLDCursorController::sharedController()
{
    static ZLDCursorController controller;
    return controller;
}

const ZLDCursor& ZLDCursorController::verticalCursor()
{
    // Made on the first call rather than at program start, because a QPixmap needs the GUI
    // application to exist. The same holds for the other fixed cursors below.
    static const ZLDCursor cursor = centred(QStringLiteral("VerticalCursor"));
    return cursor;
}
const ZLDCursor& ZLDCursorController::horizontalCursor()
{
    static const ZLDCursor cursor = centred(QStringLiteral("HorizontalCursor"));
    return cursor;
}
const ZLDCursor& ZLDCursorController::downwardDiagonalCursor()
{
    static const ZLDCursor cursor = centred(QStringLiteral("DownwardDiagonalCursor"));
    return cursor;
}
const ZLDCursor& ZLDCursorController::upwardDiagonalCursor()
{
    static const ZLDCursor cursor = centred(QStringLiteral("UpwardDiagonalCursor"));
    return cursor;
}
const ZLDCursor& ZLDCursorController::anchorPointCursor()
{
    static const ZLDCursor cursor = centred(QStringLiteral("AnchorPointCursor"));
    return cursor;
}
const ZLDCursor& ZLDCursorController::selectCursor()
{
    // The arrow in the picture has its tip at (5, 5), so that point is the one that clicks.
    static const ZLDCursor cursor = makeCursor(QStringLiteral("cursor_select"), ZLDCursorImages::imageNamed("cursor_select"), {5, 5});
    return cursor;
}
const ZLDCursor& ZLDCursorController::directCursor()
{
    static const ZLDCursor cursor = makeCursor(QStringLiteral("cursor_direct"), ZLDCursorImages::imageNamed("cursor_direct"), {5, 5});
    return cursor;
}
const ZLDCursor& ZLDCursorController::handCursor()
{
    static const ZLDCursor cursor = makeCursor(QStringLiteral("cursor_hand"), ZLDCursorImages::imageNamed("cursor_hand"), {0, 0});
    return cursor;
}
const ZLDCursor& ZLDCursorController::handClosedCursor()
{
    static const ZLDCursor cursor =
        makeCursor(QStringLiteral("cursor_hand_closed"), ZLDCursorImages::imageNamed("cursor_hand_closed"), {0, 0});
    return cursor;
}

ZLDCursor ZLDCursorController::transformCursorRotatedBy(float degrees)
{
    return turned(QStringLiteral("cursor_transform"), degrees);
}

ZLDCursor ZLDCursorController::rotateCursorRotatedBy(float degrees)
{
    return turned(QStringLiteral("cursor_rotate"), degrees - 45.0f);
}

const ZLDCursor* ZLDCursorController::selectionCursorForState(ZLDSelectionState state) const
{
    switch (state) {
    case ZLDSelectionStateSelect:
        return &selectCursor();
    case ZLDSelectionStateDirect:
        return &directCursor();
    case ZLDSelectionStateHand:
        return &handCursor();
    default:
        return nullptr;
    }
}

void ZLDCursorController::setSelectionCursorForState(QWidget* view, ZLDSelectionState state) const
{
    // An unknown state yields null, and the view keeps its present cursor.
    if (const ZLDCursor* cursor = selectionCursorForState(state))
        applyCursor(view, *cursor);
}

std::optional<ZLDCursor> ZLDCursorController::cursorForEventLocation(ZaltroEditorLocation location, double netRotationOfLayer,
                                                                     bool isScaleInverted, float rotationFromAnchorPoint,
                                                                     ZLDSelectionState state) const
{
    const double n = netRotationOfLayer;
    switch (location) {
    case 0:
    case 9:
        // These two codes have no cursor of their own, so the tool decides.
        if (const ZLDCursor* cursor = selectionCursorForState(state))
            return *cursor;
        return std::nullopt;
    case 1:
    case 3:
        return horizontalCursor();
    case 2:
    case 4:
        return verticalCursor();
    case 5:
    case 8:
        return upwardDiagonalCursor();
    case 6:
    case 7:
        return downwardDiagonalCursor();
    case 10:
    case 17:
        // The unturned picture is a horizontal double arrow, which looks the same after half a
        // turn. With n = 0 this gives -45, and cases 12 and 15 give -135, the other diagonal.
        // Mirroring turns them into 45 and 135, which swaps the two diagonals.
        return transformCursorRotatedBy(float(isScaleInverted ? n + 45.0 : n - 45.0));
    case 11:
    case 16:
        // A quarter turn from the horizontal arrow: n = 330 gives 420, which looks like 60.
        return transformCursorRotatedBy(float(n + 90.0));
    case 12:
    case 15:
        return transformCursorRotatedBy(float(isScaleInverted ? n + 135.0 : n - 135.0));
    case 13:
    case 14:
        return transformCursorRotatedBy(float(n));
    case 18:
        return rotateCursorRotatedBy(rotationFromAnchorPoint);
    case 19:
        return anchorPointCursor();
    default:
        return std::nullopt;
    }
}

void ZLDCursorController::setCursorForEventLocation(QWidget* view, ZaltroEditorLocation location, double netRotationOfLayer,
                                                    bool isScaleInverted, float rotationFromAnchorPoint, ZLDSelectionState state) const
{
    if (const std::optional<ZLDCursor> cursor =
            cursorForEventLocation(location, netRotationOfLayer, isScaleInverted, rotationFromAnchorPoint, state))
        applyCursor(view, *cursor);
}

void ZLDCursorController::applyCursor(QWidget* view, const ZLDCursor& cursor)
{
    // A null view is allowed and ignored, so the setters above pass theirs on unchecked.
    if (!view)
        return;
    view->setCursor(cursor.cursor);
    view->setProperty("cursorImageName", cursor.imageName);
    view->setProperty("cursorTurnedByDegrees", double(cursor.turnedByDegrees));
}
