#pragma once
// The stored values of an element and its subtree, read from the elements as they stand: plain
// values (the strings shared, not copied) that can be written out later, on another thread,
// while the elements go on changing. What ZLCanvasSerializer writes for the element.
#include "kit/model/ZLElement.h"
#include "platform/graphics/Color.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct ZLElementRecord {
    struct CanvasKeys {
        std::optional<QString> videoIdentifier;
    };
    struct ImageKeys {
        QString imageIdentifier;
    };
    struct TextKeys {
        QString string;
        QString font;
        double fontSize = 0;
        platform::Color foregroundColor;
        QString alignmentMode;
    };

    ZLElement::ZLType kind = ZLElement::ZLType::undefined;
    QString identifier;
    QString name;
    double opacity = 0;
    bool hidden = false;
    bool locked = false;
    double rotation = 0;
    int64_t classType = 0;
    QString customClassType;
    QPointF scale;
    QPointF position;
    QPointF anchorPoint;
    QSizeF size;
    std::optional<platform::Color> backgroundColor;
    std::variant<std::monostate, CanvasKeys, ImageKeys, TextKeys> kindKeys;
    std::vector<ZLElementRecord> subelements;
    std::unique_ptr<ZLElementRecord> mask;

    // Whether ZLCanvasSerializer writes the same text for both: every value, subelement and mask
    // the same, numbers bit for bit (0 and -0 are written apart).
    bool writesSameAs(const ZLElementRecord& other) const;
    // A record of its own with the same values, subelements and mask.
    ZLElementRecord copy() const;
};
