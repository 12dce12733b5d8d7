#pragma once
// Small geometry helpers of the media framework.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The centre of a layer's bounds in its own coordinates: (half width, half height).
// Works with any layer type that answers bounds() as a QRectF.
template <class Layer>
QPointF qf_middle(const Layer& layer)
{
    const QRectF bounds = layer.bounds();
    return QPointF(bounds.width() / 2.0, bounds.height() / 2.0);
}

// Width and height each multiplied by `factor`.
inline QSizeF qf_scale(const QSizeF& size, double factor)
{
    return QSizeF(size.width() * factor, size.height() * factor);
}
