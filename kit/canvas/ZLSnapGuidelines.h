#pragma once
// The editor's two snap guidelines, sublayers of the canvas layer in canvas coordinates: while the
// user drags elements, they show where the dragged elements' bounding box lines up with the
// canvas's edges or centre lines. The application snaps the box itself and then asks for the
// guides that match it exactly. Both start hidden. Main thread only.
#include "kit/canvas/ZLGuideLayer.h"

#include <QRectF>
#include <memory>

class ZLSnapGuidelines {
public:
    // Two hidden guides: a vertical one at x 0 and a horizontal one at y 0.
    ZLSnapGuidelines();

    const std::shared_ptr<ZLGuideLayer>& verticalSnapGuideline() const { return m_vertical; }
    const std::shared_ptr<ZLGuideLayer>& horizontalSnapGuideline() const { return m_horizontal; }

    // Hides both guides, then shows at most one of each direction: the first canvas value (minimum,
    // middle, maximum, in that order) that equals one of the box's (minimum, middle, maximum), all
    // truncated towards zero to whole numbers. `canvasBounds` are the canvas layer's bounds (a
    // zero rectangle when there is none); `box` is in canvas coordinates.
    void layoutGuidesForBoundingBox(const QRectF& box, const QRectF& canvasBounds);
    void hideGuides();

private:
    std::shared_ptr<ZLGuideLayer> m_vertical;
    std::shared_ptr<ZLGuideLayer> m_horizontal;
};
