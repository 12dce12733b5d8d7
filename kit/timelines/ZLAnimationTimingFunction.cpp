/*
 * Defines the shared timing curves as constant data and hands them out through exported pointers.
 * The curve objects stay local to this source, so other code reaches them only by those pointers,
 * and two uses of one curve hold the same address.
 */
#include "kit/timelines/ZLAnimationTimingFunction.h"

// A y below 0 makes the curve first run backwards: at parameter 0.1 its y is about -0.045.
const QPointF kZLAnimationTimingAnticipateControlPoint1(0.42, -0.3);
const QPointF kZLAnimationTimingAnticipateControlPoint2(1.0, 1.0);
const QPointF kZLAnimationTimingOvershootControlPoint1(0.0, 0.0);
// A y above 1 carries the curve past its end before it settles: at parameter 0.9 its y is about
// 1.045.
const QPointF kZLAnimationTimingOvershootControlPoint2(0.58, 1.3);
const QPointF kZLAnimationTimingAnticOverControlPoint1(0.42, -0.3);
const QPointF kZLAnimationTimingAnticOverControlPoint2(0.58, 1.3);

namespace {

// The layer engine's named curves.
const ZLAnimationTimingFunction g_linear { "linear", 0.0f, 0.0f, 1.0f, 1.0f };
const ZLAnimationTimingFunction g_easeIn { "easeIn", 0.42f, 0.0f, 1.0f, 1.0f };
const ZLAnimationTimingFunction g_easeOut { "easeOut", 0.0f, 0.0f, 0.58f, 1.0f };
const ZLAnimationTimingFunction g_easeInOut { "easeInEaseOut", 0.42f, 0.0f, 0.58f, 1.0f };

// Curves made from the control points, narrowed to single precision as the layer engine's
// control-point constructor takes them. Constant-initialised, so usable from any static
// initialiser.
const ZLAnimationTimingFunction g_anticipate { "", float(0.42), float(-0.3), float(1.0), float(1.0) };
// The numbers repeat the control points above instead of reading them, so change both together.
const ZLAnimationTimingFunction g_overshoot { "", float(0.0), float(0.0), float(0.58), float(1.3) };
const ZLAnimationTimingFunction g_anticOver { "", float(0.42), float(-0.3), float(0.58), float(1.3) };

} // namespace

// The header's extern declarations give these const pointers external linkage; without them they
// would be local to this source.
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionLinear = &g_linear;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseIn = &g_easeIn;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseOut = &g_easeOut;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionEaseInOut = &g_easeInOut;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionAnticipate = &g_anticipate;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionOvershoot = &g_overshoot;
const ZLAnimationTimingFunction* const kZLAnimationTimingFunctionAnticOver = &g_anticOver;
