/*
 * Computes with points, sizes and transforms in plain floating point, keeping no state. The size
 * functions scale by the factor from their matching scale function, and the signed scale functions
 * add a sign to the magnitude from their Abs counterparts. Division by zero is not guarded, so
 * infinities and NaN can reach the caller; qf_containsNan detects only NaN.
 */
#include "media/utilities/QFGeometry.h"

#include <cmath>

bool qf_containsNan(const QPointF& point)
{
    return std::isnan(point.x()) || std::isnan(point.y());
}

QPointF qf_plus(const QPointF& point, const QPointF& other)
{
    return QPointF(point.x() + other.x(), point.y() + other.y());
}

QPointF qf_minus(const QPointF& point, const QPointF& other)
{
    return QPointF(point.x() - other.x(), point.y() - other.y());
}

QPointF qf_scale(const QPointF& point, double factor)
{
    return QPointF(point.x() * factor, point.y() * factor);
}

double qf_distance(const QPointF& point, const QPointF& from)
{
    const double dx = point.x() - from.x();
    const double dy = point.y() - from.y();
    return std::sqrt(dx * dx + dy * dy);
}

QPointF qf_middle(const QRectF& rect)
{
    // QRectF::center() is x + width / 2, which is the mid point for negative sizes too.
    return rect.center();
}

double qf_scaleToAspectFitInSize(const QSizeF& size, const QSizeF& container)
{
    const double rw = container.width() / size.width();
    const double rh = container.height() / size.height();
    // A size of 200 x 100 in 100 x 100 gives rw = 0.5 and rh = 1, so 0.5 is chosen and the result
    // is 100 x 50. A zero width makes rw infinite, and the height alone decides.
    return rh < rw ? rh : rw;
}

QSizeF qf_sizeToAspectFitInSize(const QSizeF& size, const QSizeF& container)
{
    return qf_scale(size, qf_scaleToAspectFitInSize(size, container));
}

double qf_scaleToAspectFillInSize(const QSizeF& size, const QSizeF& container)
{
    const double rw = container.width() / size.width();
    const double rh = container.height() / size.height();
    // The same 200 x 100 in 100 x 100 now takes 1, covering the container and overflowing its
    // width.
    return rw <= rh ? rh : rw;
}

QSizeF qf_sizeToAspectFillInSize(const QSizeF& size, const QSizeF& container)
{
    return qf_scale(size, qf_scaleToAspectFillInSize(size, container));
}

QPointF qf_pointFromPercent(const QSizeF& size, const QPointF& unitPoint)
{
    // Fractions are not clamped: 1.5 lands beyond the far edge.
    return QPointF(unitPoint.x() * size.width(), unitPoint.y() * size.height());
}

QPointF qf_middle(const QSizeF& size)
{
    return QPointF(size.width() * 0.5, size.height() * 0.5);
}

double qf_aspectRatio_w_h(const QSizeF& size)
{
    return size.width() / size.height();
}

bool qf_containsNan(const QSizeF& size)
{
    return std::isnan(size.width()) || std::isnan(size.height());
}

double qf_getRotation(const QTransform& t)
{
    // The images of (-100, 0) and (100, 0); the translation cancels out.
    const QPointF p1(-100.0 * t.m11() + t.dx(), -100.0 * t.m12() + t.dy());
    const QPointF p2(100.0 * t.m11() + t.dx(), 100.0 * t.m12() + t.dy());
    // The differences are 200 * m11 and 200 * m12, and the common factor does not change the
    // angle. With m11 = 0 and m12 = 1 the result is pi / 2; a horizontal mirror, m11 = -1 and m12
    // = 0, gives pi.
    return std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
}

double qf_getScaleX(const QTransform& t)
{
    const double scale = qf_getScaleXAbs(t);
    // An m11 of exactly 0, as in a quarter turn, takes the negative branch; a half turn makes both
    // the X and Y scales negative.
    return t.m11() > 0.0 ? scale : -scale;
}

double qf_getScaleY(const QTransform& t)
{
    const double scale = qf_getScaleYAbs(t);
    return t.m22() > 0.0 ? scale : -scale;
}

double qf_getScaleXAbs(const QTransform& t)
{
    return std::sqrt(t.m11() * t.m11() + t.m21() * t.m21());
}

double qf_getScaleYAbs(const QTransform& t)
{
    return std::sqrt(t.m12() * t.m12() + t.m22() * t.m22());
}

double qf_getTranslationX(const QTransform& t)
{
    return t.dx();
}

double qf_getTranslationY(const QTransform& t)
{
    return t.dy();
}

double qf_angleBetweenPoints(const QPointF& first, const QPointF& second)
{
    // Coinciding points give 0, and swapping the points turns the angle by pi.
    return std::atan2(second.y() - first.y(), second.x() - first.x());
}
