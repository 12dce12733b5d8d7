/*
 * Maps an easing mode to its table of timing factors. Linear, Instant and values outside the known
 * modes have no table and give nullptr, so a caller must test the pointer before indexing, as
 * interpolateFloatForEffectiveTimeInMS does.
 */
#include "kit/timelines/ZLEasingTables.h"

#include "kit/timelines/ZLEasingTables.inc"

const double* zlTimingFunctionDataForEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    switch (mode) {
    case ZLPropertyKeyframeEasingMode::EaseIn:
        return zlTimingFunctionDataEaseIn;
    case ZLPropertyKeyframeEasingMode::EaseOut:
        return zlTimingFunctionDataEaseOut;
    case ZLPropertyKeyframeEasingMode::EaseInOut:
        return zlTimingFunctionDataEaseInOut;
    case ZLPropertyKeyframeEasingMode::Anticipate:
        return zlTimingFunctionDataAnticipate;
    case ZLPropertyKeyframeEasingMode::Overshoot:
        return zlTimingFunctionDataOvershoot;
    case ZLPropertyKeyframeEasingMode::AnticOver:
        return zlTimingFunctionDataAnticOver;
    default:
        return nullptr;
    }
}
