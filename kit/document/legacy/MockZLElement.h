#pragma once
// The element record of the "canvas" archive of format 14 to 18 packages. Decoded only (never
// archived); every absent key leaves the field's initial value. element() builds the
// equivalent tree of current elements, which belong to no project.
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/KeyedCodable.h"
#include "platform/graphics/Color.h"

#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ZLElement;

namespace platform {
class KeyedUnarchiver;
}

class MockZLElement : public platform::KeyedCodable {
public:
    enum class MockZLClassType : int64_t { Default = 0, Button = 1, Custom = 2 };

    // Reads the record's keys; never fails on a missing or mistyped value. Structural faults of
    // the archive (a malformed point, a child of another class) throw platform::KeyedArchiveError.
    explicit MockZLElement(platform::KeyedUnarchiver& coder);

    QString className() const override;
    // Legacy records are never written.
    void encodeWithCoder(platform::KeyedArchiver& archiver) const override;

    // A new element: a canvas for the root record named "Canvas", an image for a record with an
    // image name, a text for a record with every text field, a group otherwise; with its mask
    // and subtree. Only the root can become the canvas: a record named "Canvas" below it is
    // converted like any other (a project has one canvas).
    std::shared_ptr<ZLElement> element() const { return convert(true); }
    // The record, its mask, then each child's own list, depth first. Throws
    // platform::KeyedArchiveError when a record occurs twice (records shared between places
    // would be converted once per place).
    std::vector<MockZLElement*> elementAndAllDescendantsIncludingMasks();

    // An image name without its file suffixes: ".png"/".jpg" (any case) repeatedly, then
    // "@2x"/"@3x" repeatedly.
    static QString imageIdentifierForImageName(const QString& imageName);

    QString identifier;
    bool group = false;
    QString name = QStringLiteral("Untitled");
    QPointF scale{1, 1};
    bool hidden = false;
    bool locked = false;
    double opacity = 1;
    QPointF position{0, 0};
    double zRotation = 0;
    QPointF anchorPoint{0.5, 0.5};
    bool expanded = false;
    bool scalesLocked = false;
    QSizeF size{0, 0};
    MockZLClassType classType = MockZLClassType::Default;
    QString customClassType;
    bool isMask = false;
    std::shared_ptr<MockZLElement> maskMockElement;
    std::vector<std::shared_ptr<MockZLElement>> subelements;
    std::optional<QString> videoName;
    std::optional<QString> textString;
    std::optional<QString> textFont;
    std::optional<double> textFontSize;
    std::optional<platform::Color> textForegroundColor;
    std::optional<ZLTextElement::AlignmentMode> textAlignmentMode;
    std::optional<QString> imageName;

private:
    std::shared_ptr<ZLElement> convert(bool isRoot) const;

    const MockZLElement* collect(std::vector<MockZLElement*>& records, QSet<const MockZLElement*>& seen);
};
