/*
 * Computes the matrix that turns a video upright and stretches it over the canvas.
 */
#include "media/composition/QFVideoPlacement.h"

#include "platform/av/VideoDisplayGeometry.h"

#include <cmath>

QRectF qf_videoFrameOnCanvas(const QSizeF& canvasSize) { return QRectF(QPointF(0, 0), canvasSize); }

QTransform qf_videoTransformOnCanvas(const QSizeF& naturalSize, const QTransform& displayTransform, const QSizeF& canvasSize)
{
    const QTransform turn = platform::nearestQuarterTurnOrFlip(displayTransform);
    const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), naturalSize));
    const QTransform upright = platform::turnStartingAtOrigin(turn, naturalSize);
    const QRectF frame = qf_videoFrameOnCanvas(canvasSize);
    // Turned by a quarter, 1920x1080 measures 1080x1920, so a 540x960 canvas gives 0.5 for both
    // factors. A zero size yields infinity or NaN here, which the next test catches.
    const double sx = frame.width() / turned.width();
    const double sy = frame.height() / turned.height();
    if (!(turned.width() > 0 && turned.height() > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        return upright;
    return upright * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(frame.x(), frame.y());
}
