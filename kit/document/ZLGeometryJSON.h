#pragma once
// Points, sizes, rectangles and affine transforms as the flat JSON dictionaries of the package
// files: {"x", "y"}, {"width", "height"}, {"x", "y", "width", "height"} and
// {"a", "b", "c", "d", "tx", "ty"}. Values go both ways unchanged (a rectangle is not
// standardised). Reading needs every key of the record with a number value (integral or not;
// strings, booleans, null, arrays and objects are not numbers); other keys are ignored. A
// dictionary that does not describe the record gives none.
//
// Depends on nothing but Qt and the JSON value, so the media framework can share it.
#include "platform/foundation/JsonValue.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>

namespace ZLGeometryJSON {

platform::JsonObject jsonValues(const QPointF& point);
platform::JsonObject jsonValues(const QSizeF& size);
platform::JsonObject jsonValues(const QRectF& rect);
// The transform's affine part: a = m11, b = m12, c = m21, d = m22, tx = dx, ty = dy.
platform::JsonObject jsonValues(const QTransform& transform);

std::optional<QPointF> pointFromJSON(const platform::JsonObject& json);
std::optional<QSizeF> sizeFromJSON(const platform::JsonObject& json);
std::optional<QRectF> rectFromJSON(const platform::JsonObject& json);
std::optional<QTransform> transformFromJSON(const platform::JsonObject& json);

} // namespace ZLGeometryJSON
