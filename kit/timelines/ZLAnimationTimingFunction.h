#pragma once
// The cubic timing curves that keyframe animations play with: four named curves of the layer
// engine and three made from control points. One shared object per curve for the whole process.
#include <QPointF>

struct ZLAnimationTimingFunction {
    // The layer engine's name of a named curve ("linear", "easeIn", "easeOut",
    // "easeInEaseOut"); empty for a curve made from control points.
    const char* name;
    // Control points of the cubic from (0, 0) to (1, 1), in single precision as the layer
    // engine's control-point constructor takes them.
    float c1x;
    float c1y;
    float c2x;
    float c2y;
};

extern const QPointF kZLAnimationTimingAnticipateControlPoint1;   // (0.42, -0.3)
extern const QPointF kZLAnimationTimingAnticipateControlPoint2;   // (1.0, 1.0)
extern const QPointF kZLAnimationTimingOvershootControlPoint1;    // (0.0, 0.0)
extern const QPointF kZLAnimationTimingOvershootControlPoint2;    // (0.58, 1.3)
extern const QPointF kZLAnimationTimingAnticOverControlPoint1;    // (0.42, -0.3)
extern const QPointF kZLAnimationTimingAnticOverControlPoint2;    // (0.58, 1.3)

extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionLinear;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseIn;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseOut;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseInOut;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionAnticipate;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionOvershoot;
extern const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionAnticOver;
