#pragma once
// What the markers overlay asks about the track rows under a point. Points and rectangles are
// in the overlay's own coordinates; the answerer maps them into its rows.
#include "app/ui/support/ZLDWeakDelegate.h"

#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ZLTimelineMarkersOverlay;
class ZLPropertyKeyframe;

class ZLTimelineMarkersOverlayDelegate : public ZLDDelegateLifetime {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

    virtual KeyframePtr overlayKeyframeAtLocation(ZLTimelineMarkersOverlay* overlay, QPointF point) = 0;
    virtual std::vector<KeyframePtr> overlayLiveRecordedKeyframesHitAtLocation(ZLTimelineMarkersOverlay* overlay,
                                                                               QPointF point) = 0;
    virtual KeyframePtr overlayKeyframeTweenbarAtLocation(ZLTimelineMarkersOverlay* overlay, QPointF point) = 0;
    // Nothing when neither the top nor the bottom edge lies on a row.
    virtual std::optional<std::set<KeyframePtr>> overlayKeyframesIntersectedByRect(ZLTimelineMarkersOverlay* overlay,
                                                                                   QRectF rect) = 0;
    virtual float overlayOffsetFromTopOfRow(ZLTimelineMarkersOverlay* overlay, QPointF point) = 0;
    virtual bool overlayLiveRecordInWindow(ZLTimelineMarkersOverlay* overlay, QPointF point) = 0;
};
