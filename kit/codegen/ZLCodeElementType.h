#pragma once
// The kind of object an element becomes in generated code.
#include <QString>
#include <cstdint>

enum class ZLCodeElementType : uint64_t {
    Layer = 0,          // a layer
    View = 1,           // a view (group) or image view (image)
    RecordableView = 2, // a recordable view of the puppet classes
    Button = 3,         // a custom button (iOS)
    Text = 4,           // a label (iOS) or text layer (macOS)
    Custom = 5,         // an instance of the element's custom class
};

// The label printed by the generator's diagnostic log; none (null) for Text.
inline QString labelForCodeElementType(ZLCodeElementType type)
{
    switch (type) {
    case ZLCodeElementType::Layer:
        return QStringLiteral("Layer");
    case ZLCodeElementType::View:
        return QStringLiteral("View");
    case ZLCodeElementType::RecordableView:
        return QStringLiteral("RecordableView");
    case ZLCodeElementType::Button:
        return QStringLiteral("Button");
    case ZLCodeElementType::Custom:
        return QStringLiteral("Custom");
    case ZLCodeElementType::Text:
        break;
    }
    return QString();
}
