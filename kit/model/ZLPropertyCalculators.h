#pragma once
// Apply one value or one delta to a set of selected elements at once, hiding the two editing
// modes: in setup mode the undoable setters change the setup values; in animate mode the
// keyframe writers write at the given time. Operations with a result answer the keyframes
// written (never null; empty in setup mode).
#include <QPointF>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class ZLElement;
class ZLPropertyKeyframe;

using ZLCalculatorElements = std::vector<std::shared_ptr<ZLElement>>;
using ZLCalculatorKeyframes = std::set<std::shared_ptr<ZLPropertyKeyframe>>;

class ZLOpacityCalculator {
public:
    static ZLCalculatorKeyframes updateElementsWithValue(const ZLCalculatorElements& elements, double opacity,
                                                         bool setupMode, int32_t timeInMS, bool liveRecorded);
    static ZLCalculatorKeyframes updateElementsWithDelta(const ZLCalculatorElements& elements, double delta,
                                                         bool setupMode, int32_t timeInMS, bool liveRecorded);
};

class ZLPositionCalculator {
public:
    // `delta` is in canvas space; each element moves by it expressed in its parent's space.
    static ZLCalculatorKeyframes updateElementsWithDelta(const ZLCalculatorElements& elements, const QPointF& delta,
                                                         bool setupMode, int32_t timeInMS, bool liveRecord);
    // In animate mode the value is written as the x (y) translation itself.
    static void setXPosition(double x, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS, bool liveRecord);
    static void setYPosition(double y, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS, bool liveRecord);
};

class ZLRotationCalculator {
public:
    // The angle from start to end about `centre`, in [−π, π].
    static double radiansBetweenStartPoint(const QPointF& start, const QPointF& end, const QPointF& centre);
    // Subtracts `delta`; a live-recorded change always writes a keyframe, whatever the mode.
    static ZLCalculatorKeyframes updateElementsWithDelta(const ZLCalculatorElements& elements, double delta,
                                                         bool setupMode, int32_t timeInMS, bool liveRecorded);
    static void setRotation(double radians, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS);
};

class ZLScaleCalculator {
public:
    // Changes the axis with the larger delta (x on a tie); an element with locked scales keeps
    // its aspect ratio (1 when a scale is 0). Values that would not be finite are not stored.
    static ZLCalculatorKeyframes updateElementsWithDelta(const ZLCalculatorElements& elements, const QPointF& delta,
                                                         bool setupMode, int32_t timeInMS, bool liveRecorded);
    static void setXScale(double x, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS);
    static void setYScale(double y, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS);
};
