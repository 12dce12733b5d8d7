/*
 * Decodes one element record with its nested mask and subelements from a keyed archive, then
 * builds the matching tree of current elements. The constructor fills the fields, and the text,
 * image and video fields may stay empty, because conversion later reads the element's kind from
 * which of them are set. Conversion recurses through the mask and the children, passing on that
 * they are not the root. The listing walk covers the same records and is the one that rejects a
 * record met twice, so a caller that relies on a true tree runs it before converting.
 */
#include "kit/document/legacy/MockZLElement.h"

#include "kit/document/KeyedCoderExtensions.h"
#include "kit/document/legacy/LegacyArchives.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Uuid.h"

#include <QSet>

namespace {

MockZLElement::MockZLClassType classTypeFromString(const QString& string)
{
    if (string == u"Button")
        return MockZLElement::MockZLClassType::Button;
    if (string == u"Custom")
        return MockZLElement::MockZLClassType::Custom;
    // Matching is case-sensitive, so "button" as well as an unknown name ends up here.
    return MockZLElement::MockZLClassType::Default;
}

// The object under `key` when it is an element record; none for an absent object or a plain
// value (string, number) in its place.
std::shared_ptr<MockZLElement> elementForKey(platform::KeyedUnarchiver& coder, const QString& key)
{
    // The string and number probes come first, so that decodeObject, which is restricted to the
    // element class, is not asked for a plain value.
    if (!coder.containsValueForKey(key) || coder.decodeString(key) || coder.decodeDouble(key))
        return nullptr;
    return std::dynamic_pointer_cast<MockZLElement>(coder.decodeObject(key, {LegacyArchives::elementClassName}));
}

bool endsWithCaseInsensitive(const QString& text, const char* suffix)
{
    return text.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

} // namespace

MockZLElement::MockZLElement(platform::KeyedUnarchiver& coder)
    : identifier(platform::newUuidString())
{
    // The UUID made in the initializer is the fallback, so a record without an identifier still
    // gets one, a different one at each decode. The other fields likewise pass their initial value
    // as the fallback.
    identifier = stringForKey(coder, QStringLiteral("identifier"), identifier);
    group = boolForKey(coder, QStringLiteral("group"), group);
    name = stringForKey(coder, QStringLiteral("name"), name);
    scale.setX(cgFloatForKey(coder, QStringLiteral("xScale"), scale.x()));
    scale.setY(cgFloatForKey(coder, QStringLiteral("yScale"), scale.y()));
    hidden = boolForKey(coder, QStringLiteral("hidden"), hidden);
    locked = boolForKey(coder, QStringLiteral("locked"), locked);
    opacity = cgFloatForKey(coder, QStringLiteral("opacity"), opacity);
    position = cgPointForKey(coder, QStringLiteral("position"), position);
    zRotation = cgFloatForKey(coder, QStringLiteral("zRotation"), zRotation);
    anchorPoint = cgPointForKey(coder, QStringLiteral("anchorPoint"), anchorPoint);
    expanded = boolForKey(coder, QStringLiteral("expanded"), expanded);
    scalesLocked = boolForKey(coder, QStringLiteral("scalesLocked"), scalesLocked);
    size = cgSizeForKey(coder, QStringLiteral("size"), size);
    // No fallback is passed here: an absent key has to stay empty, since convert() tests these
    // fields to choose the kind of element.
    videoName = stringForKey(coder, QStringLiteral("videoName"));
    textString = stringForKey(coder, QStringLiteral("string"));
    textFont = stringForKey(coder, QStringLiteral("font"));
    // An absent size becomes 0.0 instead of staying empty, so after decoding the size alone never
    // keeps a record from becoming a text.
    textFontSize = cgFloatForKey(coder, QStringLiteral("fontSize"), 0.0);
    textForegroundColor = cgColorForKey(coder, QStringLiteral("foregroundColor"));
    if (const std::optional<QString> alignment = stringForKey(coder, QStringLiteral("alignmentMode")))
        textAlignmentMode = ZLTextElement::alignmentModeFromCAAlignmentMode(*alignment);
    imageName = stringForKey(coder, QStringLiteral("imageName"));
    classType = classTypeFromString(stringForKey(coder, QStringLiteral("type"), QStringLiteral("Default")));
    customClassType = stringForKey(coder, QStringLiteral("customType"), customClassType);
    isMask = boolForKey(coder, QStringLiteral("isMask"), isMask);
    maskMockElement = elementForKey(coder, QStringLiteral("mask"));
    subelements = arrayForKey<MockZLElement>(coder, QStringLiteral("subelements"), {LegacyArchives::elementClassName}, {});
}

QString MockZLElement::className() const { return LegacyArchives::elementClassName; }

void MockZLElement::encodeWithCoder(platform::KeyedArchiver&) const
{
    throw platform::KeyedArchiveError(QStringLiteral("legacy element records are read-only"));
}

QString MockZLElement::imageIdentifierForImageName(const QString& imageName)
{
    QString identifier = imageName;
    while (endsWithCaseInsensitive(identifier, ".png") || endsWithCaseInsensitive(identifier, ".jpg"))
        identifier.chop(4);
    while (endsWithCaseInsensitive(identifier, "@2x") || endsWithCaseInsensitive(identifier, "@3x"))
        identifier.chop(3);
    return identifier;
}

std::shared_ptr<ZLElement> MockZLElement::convert(bool isRoot) const
{
    std::shared_ptr<ZLElement> element;
    // The order of the cases matters: a root named "Canvas" becomes the canvas even if it has an
    // image name, and an image name wins over text fields. The group flag plays no part in the
    // choice.
    if (isRoot && name == u"Canvas") {
        auto canvas = ZLCanvasElement::create();
        canvas->setVideoIdentifier(videoName);
        element = canvas;
    } else if (imageName) {
        auto image = ZLImageElement::create();
        image->setImageIdentifier(imageIdentifierForImageName(*imageName));
        element = image;
    } else if (textString && textFont && textFontSize && textForegroundColor && textAlignmentMode) {
        auto text = ZLTextElement::create();
        text->setString(*textString);
        text->setFont(*textFont);
        text->setFontSize(*textFontSize);
        text->setForegroundColor(*textForegroundColor);
        text->setAlignmentMode(*textAlignmentMode);
        element = text;
    } else {
        element = ZLGroupElement::create();
    }

    // These attributes are set after the kind is chosen, so each kind receives them in the same
    // way.
    element->setIdentifier(identifier);
    element->setName(name);
    element->setScale(scale);
    element->setHidden(hidden);
    element->setLocked(locked);
    element->setOpacity(opacity);
    element->setPosition(position);
    element->setZRotation(zRotation);
    element->setAnchorPoint(anchorPoint);
    element->setExpanded(expanded);
    element->setScalesLocked(scalesLocked);
    element->setSize(size);
    // The enum's number is handed over, for example 2 for Custom, so the enumerators must keep
    // their values.
    element->setClassType(int64_t(classType));
    element->setCustomClassType(customClassType);

    // The mask has to convert to an image. For a record that becomes a text or a group the cast
    // gives null, and that null is what setMask receives.
    if (maskMockElement)
        element->setMask(std::dynamic_pointer_cast<ZLImageElement>(maskMockElement->convert(false)));
    // Children are inserted at 0, 1, 2 and so on, which keeps the order of the record.
    uint64_t index = 0;
    for (const std::shared_ptr<MockZLElement>& child : subelements)
        element->insertSubelement(child->convert(false), index++);
    return element;
}

std::vector<MockZLElement*> MockZLElement::elementAndAllDescendantsIncludingMasks()
{
    std::vector<MockZLElement*> records;
    // Records are compared by address, not by identifier, so two separate records with equal
    // identifiers both pass.
    QSet<const MockZLElement*> seen;
    if (const MockZLElement* repeated = collect(records, seen))
        throw platform::KeyedArchiveError(QStringLiteral("the element record \"%1\" occurs twice").arg(repeated->name));
    return records;
}

// Stops at the first record met twice and answers it, so records shared between places (a
// chain of them would list exponentially many entries) cost no more than a tree.
const MockZLElement* MockZLElement::collect(std::vector<MockZLElement*>& records, QSet<const MockZLElement*>& seen)
{
    if (seen.contains(this))
        return this;
    // The record is marked before its mask and children are visited, so a path that leads back to
    // it stops here instead of recursing forever.
    seen.insert(this);
    records.push_back(this);
    if (maskMockElement) {
        if (const MockZLElement* repeated = maskMockElement->collect(records, seen))
            return repeated;
    }
    for (const std::shared_ptr<MockZLElement>& child : subelements) {
        if (const MockZLElement* repeated = child->collect(records, seen))
            return repeated;
    }
    return nullptr;
}
