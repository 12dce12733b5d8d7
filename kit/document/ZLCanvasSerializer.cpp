/*
 * Converts a tree of canvas elements to JSON and back, with ZLElementRecord as a plain copy of the
 * values in between. Writing goes in two stages: fillRecord() reads the elements, their children
 * and masks into a record, and serialize() turns that record into nested JSON objects without
 * touching the elements again. Reading builds new elements level by level, either from JSON in
 * deserialize() or from a record in elementFromRecord(). Both readers make the element by its
 * kind, assign the common values, then add children and mask, then the keys of the kind, and set
 * the class type last. The functions share no state; a fault at any depth leaves as a
 * SerializationError, so no partial tree is returned.
 */
#include "kit/document/ZLCanvasSerializer.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "media/utilities/Clamp.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"

#include <array>

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

namespace {

// ---------------------------------------------------------------------------------------------
// Nested records

JsonObject pointObject(const QPointF& point) { return JsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}}; }

// The member names must match those sizeRecord() asks for, or a written size is refused when it is
// read back.
JsonObject sizeObject(const QSizeF& size)
{
    return JsonObject{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

// Writes the components as they are; limiting them to 0...1 is left to the readers.
JsonObject colorObject(const platform::Color& color)
{
    return JsonObject{{QStringLiteral("red"), color.red},
                      {QStringLiteral("green"), color.green},
                      {QStringLiteral("blue"), color.blue},
                      {QStringLiteral("alpha"), color.alpha}};
}

// The named members of a record whose every member is a number; none when a member is not a
// number or one of the named members is absent.
template <std::size_t N>
std::optional<std::array<double, N>> numberRecord(const JsonObject* record, const std::array<const char*, N>& names)
{
    // A null record gives none, so callers can pass the result of a member lookup without testing
    // it first.
    if (!record)
        return std::nullopt;
    // This pass covers members that are not among the names too: {"x": 1, "y": 2, "z": 3} still
    // reads as the point (1, 2), while {"x": 1, "y": 2, "z": "a"} gives none.
    for (const JsonObject::Member& member : *record) {
        if (!member.value.isNumber())
            return std::nullopt;
    }
    std::array<double, N> values{};
    // Values are placed in the order of `names`, not in the order of the record, so callers can
    // rely on fixed indexes.
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<double> value = record->number(QLatin1StringView(names[i]));
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    return values;
}

std::optional<QPointF> pointRecord(const JsonObject* record)
{
    // Index 0 is x and index 1 is y because the names are given in that order; the two lists must
    // change together.
    const auto values = numberRecord<2>(record, {"x", "y"});
    return values ? std::optional<QPointF>(QPointF((*values)[0], (*values)[1])) : std::nullopt;
}

std::optional<QSizeF> sizeRecord(const JsonObject* record)
{
    const auto values = numberRecord<2>(record, {"width", "height"});
    return values ? std::optional<QSizeF>(QSizeF((*values)[0], (*values)[1])) : std::nullopt;
}

// Each component limited to 0...1.
platform::Color unitColor(const platform::Color& color)
{
    // A red of 1.2 becomes 1.0 and an alpha of -0.5 becomes 0.0; values already in the range stay
    // as they are.
    auto unit = [](double v) { return clamp(v, 0.0, 1.0); };
    return platform::Color{unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha)};
}

std::optional<platform::Color> colorRecord(const JsonObject* record)
{
    // All four components are needed: a colour without "alpha" gives none rather than an assumed
    // opacity.
    const auto values = numberRecord<4>(record, {"red", "green", "blue", "alpha"});
    if (!values)
        return std::nullopt;
    // Numbers outside the range are limited, not refused, so a stored red of 1.5 reads as 1.0.
    return unitColor(platform::Color{(*values)[0], (*values)[1], (*values)[2], (*values)[3]});
}

// ---------------------------------------------------------------------------------------------
// Writing

// The kind is the element's own answer, one virtual call: a save reads it for every element of
// the tree on the main thread. Each kind is its class (and its subclasses).
void recordKindKeys(const ZLElement& element, ZLElementRecord& record)
{
    // Switches on record.kind, so the caller must have set it from the same element first; the
    // static_casts below are only right when that kind matches the element's class. Groups and
    // undefined elements have no keys of their own, and kindKeys is left untouched for them.
    switch (record.kind) {
    case ZLElement::ZLType::canvas:
        record.kindKeys = ZLElementRecord::CanvasKeys{static_cast<const ZLCanvasElement&>(element).videoIdentifier()};
        break;
    case ZLElement::ZLType::image:
        record.kindKeys = ZLElementRecord::ImageKeys{static_cast<const ZLImageElement&>(element).imageIdentifier()};
        break;
    case ZLElement::ZLType::text: {
        const auto& text = static_cast<const ZLTextElement&>(element);
        // A text without a string is recorded with an empty one, so the JSON has a "string" key
        // either way. The alignment is kept as its Core Animation name, which assignTextValues()
        // turns back into a mode.
        record.kindKeys = ZLElementRecord::TextKeys{text.string().value_or(QString()), text.font(), text.fontSize(),
                                                    text.foregroundColor(), ZLTextElement::caAlignmentMode(text.alignmentMode())};
        break;
    }
    case ZLElement::ZLType::group:
    case ZLElement::ZLType::undefined:
        break;
    }
}

// Adds the keys of one kind to the JSON object it refers to, which must outlive the visit.
// std::visit needs an overload for each alternative of kindKeys, so a new alternative has to be
// handled both here and in KindKeysAssigner before the code builds.
struct KindKeysWriter {
    JsonObject& json;
    void operator()(const std::monostate&) const {}
    void operator()(const ZLElementRecord::CanvasKeys& canvas) const
    {
        // The key is written even when the canvas has no video. Its value is then not a string,
        // and readKindKeys() takes that as no video.
        json.insert(QStringLiteral("videoIdentifier"), canvas.videoIdentifier ? JsonValue(*canvas.videoIdentifier) : JsonValue());
    }
    void operator()(const ZLElementRecord::ImageKeys& image) const { json.insert(QStringLiteral("image_identifier"), image.imageIdentifier); }
    void operator()(const ZLElementRecord::TextKeys& text) const
    {
        // Always written, so that every reader finds the keys it requires.
        json.insert(QStringLiteral("string"), text.string);
        json.insert(QStringLiteral("font"), text.font);
        json.insert(QStringLiteral("fontSize"), text.fontSize);
        json.insert(QStringLiteral("textForegroundColor"), colorObject(text.foregroundColor));
        json.insert(QStringLiteral("alignmentMode"), text.alignmentMode);
    }
};

// ---------------------------------------------------------------------------------------------
// Reading

// A new element of `kind` with the identifier read for it when that is a UUID, as the caller found
// it to be (one that is not is refused later, with the other common values; until then the element
// draws one of its own, as the canvas always does); none for an undefined kind.
std::shared_ptr<ZLElement> newElementOfKind(ZLElement::ZLType kind, const QString& identifier, bool identifierIsUuid)
{
    // Calls itself once at most, since the second call passes true. A canvas is left out because
    // create() takes no identifier, and an undefined kind because it makes no element at all.
    if (!identifierIsUuid && kind != ZLElement::ZLType::canvas && kind != ZLElement::ZLType::undefined)
        return newElementOfKind(kind, platform::newUuidString(), true);
    switch (kind) {
    case ZLElement::ZLType::group:
        return ZLGroupElement::createWithIdentifier(identifier);
    case ZLElement::ZLType::text:
        return ZLTextElement::createWithIdentifier(identifier);
    case ZLElement::ZLType::image:
        return ZLImageElement::createWithIdentifier(identifier);
    case ZLElement::ZLType::canvas:
        // The identifier passed in is not used here; assignCommonValues() gives the canvas its
        // stored one later.
        return ZLCanvasElement::create();
    case ZLElement::ZLType::undefined:
        break;
    }
    return nullptr;
}

std::shared_ptr<ZLElement> makeElementOfKind(const JsonObject& json)
{
    const std::optional<QString> kindName = json.string(u"elementType");
    if (!kindName)
        throw SerializationError::missing(QStringLiteral("elementType"));
    // A name that is not known is reported just like an absent key. The throw at the end is for a
    // name that is known but has no element class to make.
    const std::optional<ZLElement::ZLType> kind = ZLElement::typeFromRawValue(*kindName);
    if (!kind)
        throw SerializationError::missing(QStringLiteral("elementType"));
    // An absent identifier is let through at this point and refused by readCommonValues(). An
    // object with both a bad kind and a bad identifier is therefore reported for its kind.
    const QString identifier = json.string(u"identifier").value_or(QString());
    if (std::shared_ptr<ZLElement> element = newElementOfKind(*kind, identifier, platform::isCanonicalUuidString(identifier)))
        return element;
    throw SerializationError::invalid(QStringLiteral("Could not identify elementType"), json);
}

// The common keys, all checked before anything is assigned: the record's common values, and
// where its children and mask stand in the JSON.
struct CommonValues {
    // Holds only the common values: the kind, its keys, the background colour, the children and
    // the mask are not filled in here, since deserialize() takes them from the JSON. The two
    // pointers below point into the JSON object that was read and must not be used after it is
    // gone.
    ZLElementRecord record;
    const JsonArray* subelements = nullptr;
    const JsonValue* mask = nullptr;
};

template <class T>
T required(const std::optional<T>& value, const char* key)
{
    // Turns an absent value into an error that names the key. The lookups also give none for a
    // value of the wrong type, so that is reported as missing too.
    if (!value)
        throw SerializationError::missing(QString::fromLatin1(key));
    return *value;
}

CommonValues readCommonValues(const JsonObject& json)
{
    // The checks run from top to bottom and stop at the first fault, so their order decides which
    // key is named when several are wrong.
    CommonValues values;
    values.record.identifier = required(json.string(u"identifier"), "identifier");
    values.record.name = required(json.string(u"name"), "name");
    values.record.opacity = required(json.number(u"opacity"), "opacity");
    values.record.hidden = required(json.boolean(u"isHidden"), "isHidden");
    values.record.locked = required(json.boolean(u"isLocked"), "isLocked");
    values.record.rotation = required(json.number(u"rotation"), "rotation");
    values.record.classType = ZLElement::classTypeFromString(required(json.string(u"classType"), "classType"));
    values.record.customClassType = required(json.string(u"customClassType"), "customClassType");
    values.record.scale = required(pointRecord(json.object(u"scale")), "scale");
    values.record.position = required(pointRecord(json.object(u"position")), "position");
    values.record.anchorPoint = required(pointRecord(json.object(u"anchorPoint")), "anchorPoint");
    values.record.size = required(sizeRecord(json.object(u"size")), "size");
    values.subelements = json.array(u"subelements");
    if (!values.subelements)
        throw SerializationError::missing(QStringLiteral("subelements"));
    // Checking every child now lets deserialize() dereference child.object() without a test, and
    // refuses a bad list before any child is built.
    for (const JsonValue& child : *values.subelements) {
        if (!child.isObject())
            throw SerializationError::missing(QStringLiteral("subelements"));
    }
    // Only the key itself is required, since an element without a mask is written with the key as
    // well. That is why find() is used here and the test for an object is left to deserialize().
    values.mask = json.find(u"mask");
    if (!values.mask)
        throw SerializationError::missing(QStringLiteral("mask"));

    // Identifiers name files and key the project's tables: only canonical UUIDs are taken.
    if (!platform::isCanonicalUuidString(values.record.identifier))
        throw SerializationError::invalid(QStringLiteral("identifier is not a UUID"), values.record.identifier);
    return values;
}

// The text as a stored file gives it back: an empty string is read as empty, never as null.
QString asRead(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Used by both readers, so that JSON and records give the same element. Call it only once the
// identifier has been checked, as nothing is checked here. Background colour, children, mask and
// the keys of the kind are left to the caller.
void assignCommonValues(ZLElement& element, const ZLElementRecord& record)
{
    // Needed for the canvas, which was made without the stored identifier; for the other kinds it
    // repeats the one they were created with.
    element.setIdentifier(record.identifier);
    element.setName(asRead(record.name));
    element.setOpacity(record.opacity);
    element.setHidden(record.hidden);
    element.setLocked(record.locked);
    element.setZRotation(record.rotation);
    // The class type is assigned after the children are in: a Button takes no new children,
    // but a stored Button keeps the children it was saved with.
    element.setCustomClassType(asRead(record.customClassType));
    element.setScale(record.scale);
    element.setStoredGeometry(record.position, record.anchorPoint, record.size);
}

// The one place where text values are set, for stored keys and records alike. Without a colour the
// text keeps the one it was created with.
void assignTextValues(ZLTextElement& text, const QString& string, const QString& font, double fontSize,
                      const std::optional<platform::Color>& color, const QString& alignment)
{
    text.setString(string);
    text.setFont(font);
    text.setFontSize(fontSize);
    text.setAlignmentMode(ZLTextElement::alignmentModeFromCAAlignmentMode(alignment));
    if (color)
        text.setForegroundColor(*color);
}

void readKindKeys(ZLElement& element, const JsonObject& json)
{
    // The branch follows the class of the element that was made, not the JSON again. A group
    // matches none of them and reads no further keys.
    if (auto* image = dynamic_cast<ZLImageElement*>(&element)) {
        image->setImageIdentifier(required(json.string(u"image_identifier"), "image_identifier"));
    } else if (auto* canvas = dynamic_cast<ZLCanvasElement*>(&element)) {
        // A value that is not a string counts as no video, but a string must pass the file name
        // check. The extension is optional there.
        if (const std::optional<QString> video = json.string(u"videoIdentifier")) {
            if (!platform::isUuidFileName(*video, /*extensionRequired=*/false))
                throw SerializationError::invalid(QStringLiteral("videoIdentifier is not an asset identifier"), *video);
            canvas->setStoredVideoIdentifier(*video);
        }
    } else if (auto* text = dynamic_cast<ZLTextElement*>(&element)) {
        // Files written without "string" or "textForegroundColor" give a text with the empty
        // string and the initial colour; a value of the wrong type there is refused like any other.
        const JsonValue* stringValue = json.find(u"string");
        // json.string() gives none both for an absent key and for a wrong type, so find() is asked
        // first to tell them apart: no "string" key reads as empty text, while "string": 5 is
        // refused.
        if (stringValue && !stringValue->isString())
            throw SerializationError::missing(QStringLiteral("string"));
        const std::optional<QString> string = json.string(u"string");
        const QString font = required(json.string(u"font"), "font");
        const double fontSize = required(json.number(u"fontSize"), "fontSize");
        const JsonValue* colorValue = json.find(u"textForegroundColor");
        const std::optional<platform::Color> color = colorRecord(colorValue ? colorValue->object() : nullptr);
        // The same distinction for the colour: an absent key is accepted, but a key whose record
        // is incomplete, such as {"red": 1}, is refused.
        if (colorValue && !color)
            throw SerializationError::missing(QStringLiteral("textForegroundColor"));
        const QString alignment = required(json.string(u"alignmentMode"), "alignmentMode");
        // Comes after the last check, so the text element is not changed when one of its keys is
        // refused.
        assignTextValues(*text, string.value_or(QStringLiteral("")), font, fontSize, color, alignment);
    }
}

// The values of the kind of element, as readKindKeys assigns them from the stored keys.
struct KindKeysAssigner {
    // The element the values go to. Each overload tests its class again, because a record can hold
    // keys that do not fit its kind; such keys are ignored, so a group with TextKeys stays a plain
    // group.
    ZLElement& element;
    void operator()(const std::monostate&) const {}
    void operator()(const ZLElementRecord::CanvasKeys& keys) const
    {
        auto* canvas = dynamic_cast<ZLCanvasElement*>(&element);
        if (!canvas || !keys.videoIdentifier)
            return;
        // The same test as in readKindKeys(), so a record cannot bring in a video identifier that
        // the JSON reader would refuse.
        if (!platform::isUuidFileName(*keys.videoIdentifier, /*extensionRequired=*/false))
            throw SerializationError::invalid(QStringLiteral("videoIdentifier is not an asset identifier"), *keys.videoIdentifier);
        canvas->setStoredVideoIdentifier(*keys.videoIdentifier);
    }
    void operator()(const ZLElementRecord::ImageKeys& keys) const
    {
        if (auto* image = dynamic_cast<ZLImageElement*>(&element))
            image->setImageIdentifier(asRead(keys.imageIdentifier));
    }
    void operator()(const ZLElementRecord::TextKeys& keys) const
    {
        // A record always carries a colour, so it is passed on without the absent case of the JSON
        // reader, limited to 0...1 as colorRecord() would do.
        if (auto* text = dynamic_cast<ZLTextElement*>(&element))
            assignTextValues(*text, asRead(keys.string), asRead(keys.font), keys.fontSize, unitColor(keys.foregroundColor),
                             asRead(keys.alignmentMode));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

JsonObject ZLCanvasSerializer::serialize(const ZLElement& element)
{
    // Goes through a record rather than writing JSON from the element directly, so both forms of
    // serialize() share one list of keys and cannot drift apart.
    return serialize(record(element, true));
}

JsonObject ZLCanvasSerializer::serializeWithoutSubelements(const ZLElement& element)
{
    // The object still has a "subelements" key, holding an empty array, because readCommonValues()
    // refuses an object without it.
    return serialize(record(element, false));
}

ZLElementRecord ZLCanvasSerializer::record(const ZLElement& element)
{
    return record(element, true);
}

ZLElementRecord ZLCanvasSerializer::recordWithoutSubelements(const ZLElement& element)
{
    return record(element, false);
}

ZLElementRecord ZLCanvasSerializer::record(const ZLElement& element, bool withSubelements)
{
    ZLElementRecord record;
    fillRecord(element, withSubelements, record);
    return record;
}

// Each record is filled where it stays, and the children are visited without a copy of their
// list: a save reads a whole canvas so on the main thread.
void ZLCanvasSerializer::fillRecord(const ZLElement& element, bool withSubelements, ZLElementRecord& record)
{
    // Must come before recordKindKeys() below, which chooses its cast by this value.
    record.kind = element.elementType();
    record.identifier = element.identifier();
    record.name = element.name();
    record.opacity = element.opacity();
    record.hidden = element.hidden();
    record.locked = element.locked();
    record.rotation = element.zRotation();
    record.classType = element.classType();
    record.customClassType = element.customClassType();
    record.scale = element.scale();
    record.position = element.position();
    record.anchorPoint = element.anchorPoint();
    record.size = element.size();
    record.backgroundColor = element.backgroundColor();
    recordKindKeys(element, record);
    if (withSubelements) {
        const std::size_t count = element.subelementCount();
        // Sized once before the loop: each call below writes into its own slot by reference, and
        // growing the vector meanwhile would invalidate that reference. The tree must not change
        // during the loop either, as the count is read only once.
        record.subelements.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            fillRecord(*element.subelementAt(i), true, record.subelements[i]);
    }
    // Does not depend on withSubelements: a mask is recorded with its own whole subtree even when
    // the children are left out.
    if (const std::shared_ptr<ZLImageElement> mask = element.mask()) {
        record.mask = std::make_unique<ZLElementRecord>();
        fillRecord(*mask, true, *record.mask);
    }
}

JsonObject ZLCanvasSerializer::serialize(const ZLElementRecord& record)
{
    // Reads nothing but the record, so the elements may change or go away while the JSON is made.
    // A key that readCommonValues() requires must be written here for every element.
    JsonObject json;
    json.insert(QStringLiteral("identifier"), record.identifier);
    json.insert(QStringLiteral("name"), record.name);
    json.insert(QStringLiteral("opacity"), record.opacity);
    json.insert(QStringLiteral("isHidden"), record.hidden);
    json.insert(QStringLiteral("isLocked"), record.locked);
    json.insert(QStringLiteral("rotation"), record.rotation);
    json.insert(QStringLiteral("classType"), ZLElement::stringFromClassType(record.classType));
    json.insert(QStringLiteral("customClassType"), record.customClassType);
    json.insert(QStringLiteral("scale"), pointObject(record.scale));
    json.insert(QStringLiteral("position"), pointObject(record.position));
    json.insert(QStringLiteral("anchorPoint"), pointObject(record.anchorPoint));
    json.insert(QStringLiteral("size"), sizeObject(record.size));
    json.insert(QStringLiteral("elementType"), ZLElement::rawValue(record.kind));

    // The array keeps the order of the record, and the readers append in that order, so the order
    // of the children survives a round trip.
    JsonArray children;
    children.reserve(record.subelements.size());
    for (const ZLElementRecord& child : record.subelements)
        children.push_back(serialize(child));
    json.insert(QStringLiteral("subelements"), std::move(children));
    // Written with or without a mask, since the reader requires the key. The background colour
    // below is optional instead: its key is left out when there is none.
    json.insert(QStringLiteral("mask"), record.mask ? JsonValue(serialize(*record.mask)) : JsonValue());
    if (record.backgroundColor)
        json.insert(QStringLiteral("backgroundColor"), colorObject(*record.backgroundColor));

    std::visit(KindKeysWriter{json}, record.kindKeys);
    return json;
}

QByteArray ZLCanvasSerializer::jsonDataFor(const ZLElement& element)
{
    // Covers both building the object and writing its text, but only platform::JsonError becomes
    // empty bytes; any other exception goes on to the caller.
    try {
        return platform::JsonWriter::write(serialize(element));
    } catch (const platform::JsonError& error) {
        platform::console::print(QStringLiteral("Got an error: ") + QString::fromUtf8(error.what()));
        return QByteArray();
    }
}

std::shared_ptr<ZLElement> ZLCanvasSerializer::deserialize(const JsonObject& json) { return deserialize(json, 0); }

std::shared_ptr<ZLElement> ZLCanvasSerializer::deserialize(const JsonObject& json, int depth)
{
    // A job reading a large tree stops here once it is cancelled.
    platform::throwIfCancelled();
    // The depth test is inside the block so that its refusal is printed as well. The root is at
    // depth 0, so the deepest element accepted is at depth 199, which makes 200 levels. Each level
    // prints and rethrows: a fault in a grandchild of the root gives three lines, the innermost
    // first.
    try {
        if (depth >= maximumDepth)
            throw SerializationError::invalid(QStringLiteral("elements nested deeper than %1 levels").arg(maximumDepth),
                                              JsonValue());
        // The kind is settled before the common values are read. If those are then refused, this
        // element is simply dropped; nothing else refers to it yet.
        std::shared_ptr<ZLElement> element = makeElementOfKind(json);
        const CommonValues values = readCommonValues(json);
        // A project has exactly one canvas, the root of its tree.
        if (depth > 0 && dynamic_cast<const ZLCanvasElement*>(element.get()))
            throw SerializationError::invalid(
                QStringLiteral("the element \"%1\" below the root is a second canvas; a project has exactly one canvas")
                    .arg(values.record.name),
                values.record.identifier);
        // Everything common has passed its checks by now, so an element never gets only some of
        // these values because a later one was bad.
        assignCommonValues(*element, values.record);

        // The background is optional: when no colour can be read, the element keeps what it was
        // created with.
        if (const std::optional<platform::Color> background = colorRecord(json.object(u"backgroundColor")))
            element->setBackgroundColor(background);

        element->reserveSubelements(std::size_t(values.subelements->size()));
        for (const JsonValue& child : *values.subelements) {
            const std::shared_ptr<ZLElement> read = deserialize(*child.object(), depth + 1);
            // Inserting at the current count appends: three children go to the indexes 0, 1 and 2,
            // in the order of the file.
            element->insertSubelement(read, element->subelementCount());
        }

        // A mask is a full element object and is read by the same function. It counts as one level
        // deeper, just like a child, so nested masks reach the depth limit too.
        if (const JsonObject* maskObject = values.mask->object()) {
            const std::shared_ptr<ZLElement> read = deserialize(*maskObject, depth + 1);
            const auto mask = std::dynamic_pointer_cast<ZLImageElement>(read);
            if (!mask)
                throw SerializationError::invalid(QStringLiteral("deserialized mask is not a ZLImageElement"), *maskObject);
            element->setMask(mask);
        }

        // Throws for a missing key of the kind only after the whole subtree is built; the tree
        // made so far is then released with the shared pointers.
        readKindKeys(*element, json);
        element->setClassType(values.record.classType);
        return element;
    } catch (const SerializationError& error) {
        platform::console::print(QStringLiteral("🖤🖤🖤🖤🖤: ") + error.description() + QStringLiteral(" - ")
                                 + error.localizedDescription());
        throw;
    }
}

std::shared_ptr<ZLElement> ZLCanvasSerializer::elementFromRecord(const ZLElementRecord& record) { return elementFromRecord(record, 0); }

// Unlike deserialize(), it prints nothing when it fails and does not ask whether the job was
// cancelled, so a caller sees a fault only through the exception.
std::shared_ptr<ZLElement> ZLCanvasSerializer::elementFromRecord(const ZLElementRecord& record, int depth)
{
    // The steps of deserialize(), in its order, from values already read.
    if (depth >= maximumDepth)
        throw SerializationError::invalid(QStringLiteral("elements nested deeper than %1 levels").arg(maximumDepth), JsonValue());
    // The identifier is checked once, for the element made and for the refusal below.
    const bool identifierIsUuid = platform::isCanonicalUuidString(record.identifier);
    // With a bad identifier this still makes an element, under a fresh UUID, so that a null result
    // means just one thing: a kind that cannot be made. The identifier itself is refused a few
    // lines below.
    std::shared_ptr<ZLElement> element = newElementOfKind(record.kind, record.identifier, identifierIsUuid);
    if (!element)
        throw SerializationError::invalid(QStringLiteral("Could not identify elementType"), JsonValue());
    if (depth > 0 && record.kind == ZLElement::ZLType::canvas)
        throw SerializationError::invalid(QStringLiteral("a second canvas below the root"), record.identifier);
    if (!identifierIsUuid)
        throw SerializationError::invalid(QStringLiteral("identifier is not a UUID"), record.identifier);
    assignCommonValues(*element, record);

    // Limited to 0...1 here because a record holds the raw components, whereas the JSON reader
    // gets them already limited by colorRecord().
    if (record.backgroundColor)
        element->setBackgroundColor(unitColor(*record.backgroundColor));

    element->reserveSubelements(record.subelements.size());
    for (const ZLElementRecord& child : record.subelements)
        element->insertSubelement(elementFromRecord(child, depth + 1), element->subelementCount());

    // The mask is built in full before its class is known, so a fault inside its subtree is
    // reported ahead of a mask of the wrong kind.
    if (record.mask) {
        const auto mask = std::dynamic_pointer_cast<ZLImageElement>(elementFromRecord(*record.mask, depth + 1));
        if (!mask)
            throw SerializationError::invalid(QStringLiteral("deserialized mask is not a ZLImageElement"), JsonValue());
        element->setMask(mask);
    }

    // The overload is chosen by what kindKeys holds, not by record.kind. A record whose kindKeys
    // was never filled lands on the empty overload, and the element keeps its initial values.
    std::visit(KindKeysAssigner{*element}, record.kindKeys);
    // As written and read back: a class type without a stored name reads as the one its name gives.
    element->setClassType(ZLElement::classTypeFromString(ZLElement::stringFromClassType(record.classType)));
    return element;
}
