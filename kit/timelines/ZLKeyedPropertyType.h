#pragma once
// The animatable properties of an element and the kinds of value their keyframes hold.
#include <cstdint>

enum class ZLKeyedPropertyType : int32_t {
    ImageContents = 0,      // strings: image set identifiers
    Opacity = 1,
    Rotation = 2,
    ChildrenZPositions = 3, // arrays: child identifiers, back-most first
    XScale = 4,
    YScale = 5,
    XPosition = 6,
    YPosition = 7,
    ZPosition = 8,
    KeyAll = 9,
};

enum class ZLValueType : int32_t {
    Float = 0,
    String = 1,
    Array = 2,
};
