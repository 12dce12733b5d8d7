/*
 * Converts points, sizes, rectangles and affine transforms to and from flat JSON objects. The
 * writers name each key directly, while the readers share one helper that gathers the numbers in
 * key order and gives all of them or none. Each reader then passes the numbers on by position, so
 * its key list and its constructor arguments have to stay in the same order.
 */
#include "kit/document/ZLGeometryJSON.h"

#include <array>

using platform::JsonObject;

namespace {

// The numbers under `keys`, looked up in order; none at the first key that is missing or
// holds something other than a number.
template <std::size_t N>
std::optional<std::array<double, N>> numbersFor(const JsonObject& json, const std::array<const char*, N>& keys)
{
    // values[i] belongs to keys[i]. With the keys x and y, {"x": 1, "y": "2"} fails at y and the 1
    // already read is dropped.
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const platform::JsonValue& value = json.value(QLatin1StringView(keys[i]));
        if (!value.isNumber())
            return std::nullopt;
        values[i] = *value.number();
    }
    return values;
}

} // namespace

namespace ZLGeometryJSON {

JsonObject jsonValues(const QPointF& point)
{
    return JsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

JsonObject jsonValues(const QSizeF& size)
{
    return JsonObject{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

JsonObject jsonValues(const QRectF& rect)
{
    return JsonObject{{QStringLiteral("x"), rect.x()},
                      {QStringLiteral("y"), rect.y()},
                      {QStringLiteral("width"), rect.width()},
                      {QStringLiteral("height"), rect.height()}};
}

// A point maps to x' = a*x + c*y + tx and y' = b*x + d*y + ty. With a = d = 2, b = c = 0, tx = 10
// and ty = 20, (1, 1) becomes (12, 22).
JsonObject jsonValues(const QTransform& transform)
{
    return JsonObject{{QStringLiteral("a"), transform.m11()},  {QStringLiteral("b"), transform.m12()},
                      {QStringLiteral("c"), transform.m21()},  {QStringLiteral("d"), transform.m22()},
                      {QStringLiteral("tx"), transform.dx()}, {QStringLiteral("ty"), transform.dy()}};
}

std::optional<QPointF> pointFromJSON(const JsonObject& json)
{
    const auto values = numbersFor<2>(json, {"x", "y"});
    if (!values)
        return std::nullopt;
    return QPointF((*values)[0], (*values)[1]);
}

std::optional<QSizeF> sizeFromJSON(const JsonObject& json)
{
    const auto values = numbersFor<2>(json, {"width", "height"});
    if (!values)
        return std::nullopt;
    return QSizeF((*values)[0], (*values)[1]);
}

std::optional<QRectF> rectFromJSON(const JsonObject& json)
{
    const auto values = numbersFor<4>(json, {"x", "y", "width", "height"});
    if (!values)
        return std::nullopt;
    // QRectF keeps a negative width or height as given, so a width of -4 comes back as -4.
    return QRectF((*values)[0], (*values)[1], (*values)[2], (*values)[3]);
}

std::optional<QTransform> transformFromJSON(const JsonObject& json)
{
    const auto values = numbersFor<6>(json, {"a", "b", "c", "d", "tx", "ty"});
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    // The six-argument constructor takes m11, m12, m21, m22, dx, dy, the order of the keys above,
    // and fills the third column with 0, 0, 1.
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

} // namespace ZLGeometryJSON
