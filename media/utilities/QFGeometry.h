#pragma once
// Geometry helpers of the media framework on points, sizes, rectangles and affine transforms.
// Degenerate inputs (zero sizes, NaN fields) flow through the arithmetic: nothing here fails.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The centre of a layer's bounds in its own coordinates: (half width, half height).
// Works with any layer type that answers bounds() as a QRectF.
template <class Layer>
QPointF qf_middle(const Layer& layer)
{
    const QRectF bounds = layer.bounds();
    return QPointF(bounds.width() / 2.0, bounds.height() / 2.0);
}

// ---- points ----

bool qf_containsNan(const QPointF& point);
QPointF qf_plus(const QPointF& point, const QPointF& other);
// The receiver minus the argument.
QPointF qf_minus(const QPointF& point, const QPointF& other);
QPointF qf_scale(const QPointF& point, double factor);
double qf_distance(const QPointF& point, const QPointF& from);

// ---- rectangles ----

// The rectangle's centre (midX, midY).
QPointF qf_middle(const QRectF& rect);

// ---- sizes ----

// Width and height each multiplied by `factor`.
inline QSizeF qf_scale(const QSizeF& size, double factor)
{
    return QSizeF(size.width() * factor, size.height() * factor);
}

// With rw = container width / width and rh = container height / height: the fit scale is rh
// when rh < rw, otherwise rw; the fill scale is rh when rw <= rh, otherwise rw.
double qf_scaleToAspectFitInSize(const QSizeF& size, const QSizeF& container);
QSizeF qf_sizeToAspectFitInSize(const QSizeF& size, const QSizeF& container);
double qf_scaleToAspectFillInSize(const QSizeF& size, const QSizeF& container);
QSizeF qf_sizeToAspectFillInSize(const QSizeF& size, const QSizeF& container);
// `unitPoint` holds fractions of the size (0.5 is the middle).
QPointF qf_pointFromPercent(const QSizeF& size, const QPointF& unitPoint);
// (width / 2, height / 2).
QPointF qf_middle(const QSizeF& size);
double qf_aspectRatio_w_h(const QSizeF& size);
bool qf_containsNan(const QSizeF& size);

// ---- affine transforms (a = m11, b = m12, c = m21, d = m22, tx = dx, ty = dy) ----

// atan2(b, a): the angle of the mapped x axis.
double qf_getRotation(const QTransform& transform);
// sqrt(a² + c²), negative unless a > 0. Pairs a with c, not with b.
double qf_getScaleX(const QTransform& transform);
// sqrt(b² + d²), negative unless d > 0.
double qf_getScaleY(const QTransform& transform);
double qf_getScaleXAbs(const QTransform& transform);
double qf_getScaleYAbs(const QTransform& transform);
double qf_getTranslationX(const QTransform& transform);
double qf_getTranslationY(const QTransform& transform);
// The angle of the line from `first` to `second`, in radians.
double qf_angleBetweenPoints(const QPointF& first, const QPointF& second);
