#pragma once
// Chooses and sets the canvas cursors: one for each tool, one for each place under the mouse that
// a press would act on (canvas edges and corners, the eight scale handles turned with the
// element, the rotation band turned towards the mouse, the anchor-point marker). One per process,
// made on first use; main thread only.
#include "kit/canvas/ZaltroEditor.h"

#include <QCursor>
#include <QString>
#include <optional>

class QWidget;

// A cursor with the picture it was made from and the angle that picture was turned by.
struct ZLDCursor {
    QString imageName;
    float turnedByDegrees = 0.0f;
    QCursor cursor;
};

// The canvas tool: 0 select, 1 direct select, 2 hand.
using ZLDSelectionState = int64_t;
constexpr ZLDSelectionState ZLDSelectionStateSelect = 0;
constexpr ZLDSelectionState ZLDSelectionStateDirect = 1;
constexpr ZLDSelectionState ZLDSelectionStateHand = 2;

class ZLDCursorController {
public:
    static ZLDCursorController& sharedController();

    // The cursors made once and kept; the same object on every call.
    static const ZLDCursor& verticalCursor();
    static const ZLDCursor& horizontalCursor();
    static const ZLDCursor& downwardDiagonalCursor();
    static const ZLDCursor& upwardDiagonalCursor();
    static const ZLDCursor& anchorPointCursor();
    static const ZLDCursor& selectCursor();
    static const ZLDCursor& directCursor();
    static const ZLDCursor& handCursor();
    static const ZLDCursor& handClosedCursor();
    // New cursors on every call: the transform picture turned by `degrees`, the rotate picture
    // turned by `degrees` - 45; the hot spot is the centre of the turned picture.
    static ZLDCursor transformCursorRotatedBy(float degrees);
    static ZLDCursor rotateCursorRotatedBy(float degrees);

    // The tool's cursor; none for a state outside 0 to 2.
    const ZLDCursor* selectionCursorForState(ZLDSelectionState state) const;
    void setSelectionCursorForState(QWidget* view, ZLDSelectionState state) const;

    // The cursor for a location code; `netRotationOfLayer` in degrees (360 minus the element's
    // rotation), `isScaleInverted` for a mirrored element, `rotationFromAnchorPoint` the direction
    // from the anchor point to the mouse in degrees. None for codes outside the table.
    std::optional<ZLDCursor> cursorForEventLocation(ZaltroEditorLocation location, double netRotationOfLayer, bool isScaleInverted,
                                                    float rotationFromAnchorPoint, ZLDSelectionState state) const;
    void setCursorForEventLocation(QWidget* view, ZaltroEditorLocation location, double netRotationOfLayer, bool isScaleInverted,
                                   float rotationFromAnchorPoint, ZLDSelectionState state) const;

    // Makes `cursor` the view's cursor; the view keeps its name and angle in the properties
    // "cursorImageName" and "cursorTurnedByDegrees".
    static void applyCursor(QWidget* view, const ZLDCursor& cursor);

private:
    ZLDCursorController() = default;
};
