/*
 * Builds JSON descriptions of a project, its elements and its timelines by reading the model,
 * without changing it. The project text holds the element tree twice over: "canvas" nests bare
 * identifiers to give order and masks, and "elements" is a flat table of properties under the same
 * identifiers, so a reader joins the two by identifier. Overloads of the same three functions
 * serve each model type, and the text is made from the dictionary by textOf. Timelines have their
 * own description, which the project dictionary does not include.
 */
#include "kit/document/ZLProjectJSONRepresentation.h"

#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/JsonWriter.h"

#include <QRegularExpression>

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

namespace {

// Element numbers are rounded to three decimals and held in single precision.
JsonValue roundedNumber(double value)
{
    // The cast comes before the rounding, so large numbers lose digits first: 1234567.891 is
    // already 1234567.875 as a float.
    return JsonValue(RoundToThousandth(float(value)));
}

JsonObject roundedPoint(double x, double y)
{
    return JsonObject{{QStringLiteral("x"), roundedNumber(x)}, {QStringLiteral("y"), roundedNumber(y)}};
}

QString textOf(const std::optional<JsonObject>& dictionary)
{
    // No dictionary gives an empty text, not "null" or "{}".
    if (!dictionary) {
        return QString();
    }
    return QString::fromUtf8(platform::JsonWriter::write(JsonValue(*dictionary)));
}

JsonValue jsonFromVariant(const QVariant& value)
{
    // Strings and string lists must be tested before the conversion to double: a QVariant holding
    // a string also claims to convert, and "hero.png" would come out as 0. Other convertible types
    // become numbers, so true is written as 1; an invalid or unconvertible value becomes null.
    if (value.typeId() == QMetaType::QStringList) {
        JsonArray items;
        for (const QString& item : value.toStringList()) {
            items.push_back(JsonValue(item));
        }
        return JsonValue(std::move(items));
    }
    if (value.typeId() == QMetaType::QString) {
        return JsonValue(value.toString());
    }
    if (value.canConvert<double>() && value.isValid()) {
        return JsonValue(value.toDouble());
    }
    return JsonValue(nullptr);
}

JsonObject keyframeEntry(int32_t timeInMS, JsonValue value, JsonValue easingMode)
{
    return JsonObject{{QStringLiteral("timeInMS"), JsonValue(timeInMS)},
                      {QStringLiteral("value"), std::move(value)},
                      {QStringLiteral("easingMode"), std::move(easingMode)}};
}

} // namespace

namespace ZLJSONExporting {

// Keeps full double precision, unlike roundedPoint, so curve values such as 0.42 are passed on
// unrounded.
JsonObject DictionaryFromPoint(double x, double y)
{
    return JsonObject{{QStringLiteral("x"), JsonValue(x)}, {QStringLiteral("y"), JsonValue(y)}};
}

// --- project

std::optional<JsonObject> dictionaryRepresentation(const ZLProject& project)
{
    JsonObject result;
    const std::shared_ptr<ZLCanvasElement> canvas = project.canvas();
    result.insert(QStringLiteral("canvas"), canvas ? JsonValue(hierarchyRepresentation(*canvas)) : JsonValue(nullptr));
    // Stays none only when the project has no manager, which is written as null; a manager gives
    // an empty list. The keys are present either way. Without a canvas, "canvas" is null but
    // "elements" is an empty object.
    std::optional<JsonArray> animations;
    if (const std::shared_ptr<ZLAnimationsManager> manager = project.animationsManager()) {
        animations = arrayRepresentation(*manager);
    }
    result.insert(QStringLiteral("animations"), animations ? JsonValue(*animations) : JsonValue(nullptr));
    result.insert(QStringLiteral("elements"), JsonValue(allElementsByIdentifier(project)));
    result.insert(QStringLiteral("easingModes"), JsonValue(easingModes()));
    const std::shared_ptr<ZaltroDocument> document = project.document();
    result.insert(QStringLiteral("name"), document ? JsonValue(document->projectName()) : JsonValue(nullptr));
    return result;
}

std::optional<JsonArray> arrayRepresentation(const ZLProject&)
{
    return std::nullopt;
}

QString JSONRepresentation(const ZLProject& project)
{
    return textOf(dictionaryRepresentation(project));
}

JsonObject allElementsByIdentifier(const ZLProject& project)
{
    JsonObject result;
    if (const std::shared_ptr<ZLCanvasElement> canvas = project.canvas()) {
        for (const auto& element : canvas->elementAndAllDescendantsIncludingMasks()) {
            // The optional is dereferenced unchecked because the element overload always returns a
            // dictionary; it must go on doing so. Masks are listed too, so that each
            // "maskIdentifier" in the hierarchy has an entry to point to.
            result.insert(element->identifier(), JsonValue(*dictionaryRepresentation(*element)));
        }
    }
    return result;
}

JsonObject easingModes()
{
    struct Curve {
        const char* name;
        double x1, y1, x2, y2;
    };
    // Each row holds two control points, x before y, for a curve from (0, 0) to (1, 1). Both
    // points of "linear" lie on the diagonal, which makes it a straight line. A y outside 0 to 1
    // carries the value past its ends: "anticipate" is at about -0.045 for t = 0.1, and
    // "overshoot" at about 1.011 for t = 0.8.
    static const Curve curves[] = {
        {"linear", 0.5, 0.5, 0.5, 0.5},      {"easeIn", 0.42, 0, 1, 1},
        {"easeOut", 0, 0, 0.58, 1},          {"easeInOut", 0.42, 0, 0.58, 1},
        {"anticipate", 0.42, -0.3, 1, 1},    {"overshoot", 0, 0, 0.58, 1.3},
        {"anticOver", 0.42, -0.3, 0.58, 1.3},
    };
    JsonObject result;
    for (const Curve& curve : curves) {
        result.insert(QString::fromLatin1(curve.name),
                      JsonValue(JsonObject{{QStringLiteral("cp1"), JsonValue(DictionaryFromPoint(curve.x1, curve.y1))},
                                           {QStringLiteral("cp2"), JsonValue(DictionaryFromPoint(curve.x2, curve.y2))}}));
    }
    return result;
}

// --- element

std::optional<JsonObject> dictionaryRepresentation(const ZLElement& element)
{
    QString imageName;
    // The static_cast checks nothing at run time, so isImage() must be true only for a
    // ZLImageElement. Other elements keep the key with an empty name.
    if (element.isImage()) {
        imageName = static_cast<const ZLImageElement&>(element).imageIdentifier();
    }
    const QSizeF size = element.size();
    return JsonObject{
        {QStringLiteral("identifier"), JsonValue(element.identifier())},
        {QStringLiteral("name"), JsonValue(element.name())},
        {QStringLiteral("isHidden"), JsonValue(element.hidden())},
        {QStringLiteral("isLocked"), JsonValue(element.locked())},
        {QStringLiteral("opacity"), roundedNumber(element.opacity())},
        {QStringLiteral("isGroup"), JsonValue(element.isGroup())},
        {QStringLiteral("elementType"), JsonValue(ZLElement::stringFromClassType(element.classType()))},
        {QStringLiteral("customType"), JsonValue(element.customClassType())},
        {QStringLiteral("imageName"), JsonValue(imageName)},
        {QStringLiteral("rotation"), roundedNumber(element.zRotation())},
        {QStringLiteral("varName"), JsonValue(variableName(element))},
        {QStringLiteral("scale"), JsonValue(roundedPoint(element.scale().x(), element.scale().y()))},
        {QStringLiteral("position"), JsonValue(roundedPoint(element.position().x(), element.position().y()))},
        {QStringLiteral("anchorPoint"), JsonValue(roundedPoint(element.anchorPoint().x(), element.anchorPoint().y()))},
        {QStringLiteral("size"), JsonValue(JsonObject{{QStringLiteral("width"), roundedNumber(size.width())},
                                                      {QStringLiteral("height"), roundedNumber(size.height())}})},
    };
}

std::optional<JsonArray> arrayRepresentation(const ZLElement&)
{
    return std::nullopt;
}

QString JSONRepresentation(const ZLElement& element)
{
    return textOf(dictionaryRepresentation(element));
}

JsonObject hierarchyRepresentation(const ZLElement& element)
{
    const auto mask = element.mask();
    // Calls itself through subelementsArray until an element has no children, so the recursion is
    // as deep as the tree. A mask is named by identifier but not descended into; an element
    // without one gets an empty identifier.
    return JsonObject{{QStringLiteral("identifier"), JsonValue(element.identifier())},
                      {QStringLiteral("sublayers"), JsonValue(subelementsArray(element))},
                      {QStringLiteral("maskIdentifier"), JsonValue(mask ? mask->identifier() : QString())}};
}

JsonArray subelementsArray(const ZLElement& element)
{
    const auto children = element.subelements();
    JsonArray result;
    result.reserve(children.size());
    // Walks backwards to put the front-most child first: children [background, logo] are written
    // as logo, background.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        result.push_back(JsonValue(hierarchyRepresentation(**it)));
    }
    return result;
}

QString variableName(const ZLElement& element)
{
    return variableNameFromName(element.name());
}

// Every piece gets a capital, then the joined text a small first letter. "24 (7)" splits into
// "24", "", "7" and "", joins to "247" and becomes "_247"; "---" leaves nothing and gives "var".
// Results are not unique, since "a b" and "a-b" both give "aB", so elements are keyed by
// identifier instead.
QString variableNameFromName(const QString& name)
{
    // Combining marks count as part of a word, so a letter followed by a separate accent does not
    // split the name.
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]"));
    QString joined;
    for (const QString& piece : name.split(notAlphanumeric)) {
        joined += zl_stringByUppercasingFirstLetter(piece);
    }
    if (joined.isEmpty()) {
        return QStringLiteral("var");
    }
    QString result = zl_stringByLowercasingFirstLetter(joined);
    // Tested last, because only the first character of the finished name decides whether the
    // underscore is needed.
    if (zl_startsWithNumber(result)) {
        result.prepend(QLatin1Char('_'));
    }
    return result;
}

// --- timeline

std::optional<JsonObject> dictionaryRepresentation(const ZLKeyedPropertyTimeline& timeline)
{
    // One behavior becomes two flags: ForeverAutoreverse sets both, Forever sets only "repeats",
    // and any other value sets neither.
    const ZLKeyedPropertyTimelineRepeatBehavior behavior = timeline.repeatBehavior();
    const QString axisName = axis(timeline);
    return JsonObject{
        {QStringLiteral("autoreverses"), JsonValue(behavior == ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse)},
        {QStringLiteral("repeats"), JsonValue(behavior == ZLKeyedPropertyTimelineRepeatBehavior::Forever
                                              || behavior == ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse)},
        {QStringLiteral("duration"), JsonValue(timeline.durationInMS())},
        {QStringLiteral("values"), JsonValue(keyframeArray(timeline))},
        {QStringLiteral("transform"), JsonValue(transform(timeline))},
        {QStringLiteral("axis"), axisName.isEmpty() ? JsonValue(nullptr) : JsonValue(axisName)},
    };
}

std::optional<JsonArray> arrayRepresentation(const ZLKeyedPropertyTimeline&)
{
    return std::nullopt;
}

QString JSONRepresentation(const ZLKeyedPropertyTimeline& timeline)
{
    return textOf(dictionaryRepresentation(timeline));
}

JsonArray keyframeArray(const ZLKeyedPropertyTimeline& timeline)
{
    const auto keyframes = timeline.keyframesSortedByTime();
    JsonArray result;
    // Must return before front(), which may not be called on an empty list. A timeline without
    // keyframes therefore gets no entry at 0 either.
    if (keyframes.empty()) {
        return result;
    }
    // Relies on the sorting: the front keyframe is the earliest. Keyframes at 500 and 1000 give
    // entries at 0, 500 and 1000, the first holding the element's setup value and no easing mode.
    // If the element is gone, that entry is still added, with a null value.
    if (keyframes.front()->timeInMS() != 0) {
        const std::shared_ptr<ZLElement> element = timeline.element();
        const JsonValue setupValue =
            element ? jsonFromVariant(element->setupValueForPropertyType(timeline.propertyType())) : JsonValue(nullptr);
        result.push_back(JsonValue(keyframeEntry(0, setupValue, JsonValue(nullptr))));
    }
    for (const auto& keyframe : keyframes) {
        result.push_back(JsonValue(keyframeEntry(keyframe->timeInMS(), jsonFromVariant(timeline.valueOfKeyframe(*keyframe)),
                                                 JsonValue(ZLPropertyKeyframe::stringFromEasingMode(keyframe->easingMode())))));
    }
    return result;
}

// The x and y properties share one word here, and axis() tells them apart, so the two switches
// must be kept in step: XPosition gives "translation" with "x", YPosition "translation" with "y".
// Unlisted types give an empty text, whereas a missing axis is written as null.
QString transform(const ZLKeyedPropertyTimeline& timeline)
{
    switch (timeline.propertyType()) {
    case ZLKeyedPropertyType::ImageContents: return QStringLiteral("contents");
    case ZLKeyedPropertyType::Opacity: return QStringLiteral("opacity");
    case ZLKeyedPropertyType::Rotation: return QStringLiteral("rotation");
    case ZLKeyedPropertyType::ChildrenZPositions: return QStringLiteral("childPositions");
    case ZLKeyedPropertyType::XScale:
    case ZLKeyedPropertyType::YScale: return QStringLiteral("scale");
    case ZLKeyedPropertyType::XPosition:
    case ZLKeyedPropertyType::YPosition: return QStringLiteral("translation");
    default: return QString();
    }
}

QString axis(const ZLKeyedPropertyTimeline& timeline)
{
    switch (timeline.propertyType()) {
    case ZLKeyedPropertyType::Rotation:
    case ZLKeyedPropertyType::ChildrenZPositions: return QStringLiteral("z");
    case ZLKeyedPropertyType::XScale:
    case ZLKeyedPropertyType::XPosition: return QStringLiteral("x");
    case ZLKeyedPropertyType::YScale:
    case ZLKeyedPropertyType::YPosition: return QStringLiteral("y");
    default: return QString();
    }
}

// --- animations manager

std::optional<JsonObject> dictionaryRepresentation(const ZLAnimationsManager&)
{
    // With no dictionary, the manager's JSONRepresentation is an empty text, even though its array
    // form is an empty list.
    return std::nullopt;
}

// Animations are not part of this description: the manager answers an empty list.
std::optional<JsonArray> arrayRepresentation(const ZLAnimationsManager&)
{
    return JsonArray();
}

QString JSONRepresentation(const ZLAnimationsManager& manager)
{
    return textOf(dictionaryRepresentation(manager));
}

} // namespace ZLJSONExporting

// The result is a JSON object even for a project without canvas, manager or document, because the
// project overload always returns a dictionary.
QString ZLJSONGenerator::JSONRepresentationForProject(const ZLProject& project)
{
    return ZLJSONExporting::JSONRepresentation(project);
}
