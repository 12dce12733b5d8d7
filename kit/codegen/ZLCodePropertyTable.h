#pragma once
// Everything the code generators need to know about an animated property, in one table
// indexed by property type: the name part of its variables and keys, its key paths, the
// container of an element that carries it, its form on the playground page and its value kind.
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <QString>

struct ZLCodeProperty {
    enum class Value { Number, Image, ChildOrder, None };

    ZLKeyedPropertyType type;
    const char* qualifier;         // part of animation variables, keys and struct members
    const char* keyPath;           // key path of the keyframe animation
    const char* slicedKeyPath;     // key path of the frame-sliced playback animation
    const char* containerSuffix;   // the element's container that carries it ("" for the element)
    const char* pageKeyPath;       // key path on the playground page; null when the page omits it
    const char* pageSuffix;        // suffix of the page's animation constant
    Value value;
    bool hasStructMember;          // sampled into the frame-sliced struct

    QString qualifierText() const { return QString::fromLatin1(qualifier); }
    QString keyPathText() const { return QString::fromLatin1(keyPath); }
    bool isNumber() const { return value == Value::Number; }
};

// The row of a property type; the row of KeyAll (no names, no value) for types out of range.
const ZLCodeProperty& zlCodeProperty(ZLKeyedPropertyType type);
