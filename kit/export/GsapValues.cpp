/*
 * Works out the texts and numbers the page's script is built from: variable names, colours, image
 * paths, easing names and property values. A keyframe's value is found by going through its
 * timeline to the element and project, so a keyframe cut off from them yields an empty or reduced
 * text. setupValue describes a property at rest and propertyValue describes it at a keyframe;
 * positions, image paths and child lists take the same form in both. The one piece of state is the
 * pointer to the page's names, which must outlive this object.
 */
#include "kit/export/GsapValues.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/export/GsapNames.h"
#include "kit/export/GsapNumberText.h"
#include "kit/export/HTMLFontTable.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "media/utilities/QFValueHelpers.h"
#include "platform/foundation/Console.h"

#include <vector>

namespace {

using Type = ZLKeyedPropertyType;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

// A missing project, a project without an image set manager and an unknown identifier all end in
// null, so callers have one case to handle.
std::shared_ptr<ImageSet> imageSetOf(const std::shared_ptr<ZLProject>& project, const QString& identifier)
{
    const auto manager = project ? project->imageSetManager() : nullptr;
    if (!manager || !manager->imageSetExists(identifier))
        return nullptr;
    return manager->imageSetByIdentifier(identifier);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Elements

QString GsapValues::codeFriendlyName(const ZLElement& element) const
{
    return m_names ? m_names->nameFor(element) : gsap_codeFriendlyString(element.name());
}

QString GsapValues::backgroundColor(const ZLElement& element) const
{
    const auto color = element.backgroundColor();
    return color ? hexNumber(*color) : QStringLiteral("0xFFFFFF");
}

// Writes the list as a script array, with a comma after the last member too: children a and b give
// "[a,b,]", which a script reads as two members, and no children give "[]". The pointers must not
// be null.
QString GsapValues::childListText(const ZLElement* const* children, size_t count) const
{
    QString text(QLatin1Char('['));
    for (size_t i = 0; i < count; ++i)
        text += codeFriendlyName(*children[i]) + QLatin1Char(',');
    return text + QLatin1Char(']');
}

QString GsapValues::childrenArrayAsString(const ZLElement& element) const
{
    std::vector<const ZLElement*> members;
    for (const auto& child : element.subelements())
        members.push_back(child.get());
    // The mask comes last as one more member; the z-order list of setupValue holds the subelements
    // alone.
    if (const auto mask = element.mask())
        members.push_back(mask.get());
    return childListText(members.data(), members.size());
}

QString GsapValues::imagePathOfSet(const ZLElement& owner, const QString& imageIdentifier) const
{
    const auto imageSet = imageSetOf(owner.project(), imageIdentifier);
    // The empty text stands for a missing set; imagePath turns it into no value, while keyframe
    // and setup values pass it on as it is.
    return imageSet ? QStringLiteral("images/") + imageSet->filenameIncludingScaleAndExtension() : QString();
}

std::optional<QString> GsapValues::imagePath(const ZLElement& element) const
{
    const auto* image = dynamic_cast<const ZLImageElement*>(&element);
    if (!image)
        return std::nullopt;
    const QString path = imagePathOfSet(element, image->imageIdentifier());
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> GsapValues::text(const ZLElement& element) const
{
    const auto* text = dynamic_cast<const ZLTextElement*>(&element);
    if (!text)
        return std::nullopt;
    return text->string();
}

std::optional<QString> GsapValues::fontValue(const ZLElement& element, const QString& key) const
{
    const auto* text = dynamic_cast<const ZLTextElement*>(&element);
    if (!text)
        return std::nullopt;
    return htmlFontValue(text->font(), key);
}

std::optional<QString> GsapValues::fill(const ZLElement& element) const
{
    const auto* text = dynamic_cast<const ZLTextElement*>(&element);
    if (!text)
        return std::nullopt;
    return hexNumber(text->foregroundColor());
}

std::optional<QString> GsapValues::align(const ZLElement& element) const
{
    const auto* text = dynamic_cast<const ZLTextElement*>(&element);
    if (!text)
        return std::nullopt;
    switch (text->alignmentMode()) {
    case ZLTextElement::AlignmentMode::right:
        return QStringLiteral("right");
    case ZLTextElement::AlignmentMode::center:
        return QStringLiteral("center");
    case ZLTextElement::AlignmentMode::justified:
        platform::console::print(QStringLiteral("justification is not currently supported by PIXI"));
        return QStringLiteral("center");
    default:
        return QStringLiteral("left");
    }
}

// ---------------------------------------------------------------------------------------------
// Keyframes

bool GsapValues::isInstant(const ZLPropertyKeyframe& keyframe) const
{
    return keyframe.easingMode() == Mode::Instant;
}

double GsapValues::time(const ZLPropertyKeyframe& keyframe) const
{
    const auto previous = keyframe.prevKeyframe();
    // The difference is taken in whole milliseconds before dividing: keyframes at 500 and 1250 ms
    // give 0.75 for the second, and a first keyframe at 500 gives 0.5.
    const int32_t milliseconds = previous ? keyframe.timeInMS() - previous->timeInMS() : keyframe.timeInMS();
    return double(milliseconds) / 1000.0;
}

QString GsapValues::propertyValue(const ZLPropertyKeyframe& keyframe) const
{
    const auto timeline = keyframe.timeline();
    if (!timeline)
        return QString();
    const auto project = timeline->project();
    switch (timeline->propertyType()) {
    case Type::ImageContents: {
        const auto element = timeline->element();
        // The keyframe stores an image set's identifier, which becomes the same kind of path the
        // element's own image has.
        return element ? imagePathOfSet(*element, keyframe.stringPropertyValue()) : QString();
    }
    case Type::ChildrenZPositions: {
        // Identifiers that name no element of the project are left out: the list is script code.
        std::vector<std::shared_ptr<ZLElement>> children;
        // The array's order is kept. Without a project no identifier can be looked up, and the
        // result is "[]".
        for (const QString& identifier : keyframe.arrayPropertyValue()) {
            if (auto child = project ? project->elementForIdentifier(identifier) : nullptr)
                children.push_back(std::move(child));
        }
        // The pointers borrow from children, which has to stay in scope until the text is built.
        std::vector<const ZLElement*> pointers;
        for (const auto& child : children)
            pointers.push_back(child.get());
        return childListText(pointers.data(), pointers.size());
    }
    case Type::XPosition:
    case Type::YPosition: {
        const auto element = timeline->element();
        const QPointF position = element ? element->position() : QPointF();
        // Position timelines hold offsets from the element's own position: an element at x 100
        // with 20 on the timeline gives "120.0". A null element counts as being at 0.
        const double setup = timeline->propertyType() == Type::XPosition ? position.x() : position.y();
        return gsapCoordinateText(setup + timeline->floatValueAtTimeInMS(keyframe.timeInMS()));
    }
    case Type::ZPosition:
    case Type::KeyAll:
        platform::console::print(QStringLiteral("WARNING: non-float properties are not supported"));
        return QStringLiteral("zPosition/keyAll/imageContents");
    default:
        // Scale, rotation and opacity are taken as they are, with no setup value added, so a
        // timeline value of 1 gives "1.0". The value comes from the timeline at the keyframe's
        // time, not from the keyframe itself.
        return gsapCoordinateText(timeline->floatValueAtTimeInMS(keyframe.timeInMS()));
    }
}

QString GsapValues::easeName(const ZLPropertyKeyframe& keyframe) const
{
    // Every mode has its own name, so the runtime plays each with its own curve.
    switch (keyframe.easingMode()) {
    case Mode::Linear:
        return QStringLiteral("Linear.ease");
    case Mode::EaseIn:
        return QStringLiteral("Linear.easeIn");
    case Mode::EaseOut:
        return QStringLiteral("Linear.easeOut");
    case Mode::EaseInOut:
        return QStringLiteral("Linear.easeInOut");
    case Mode::Anticipate:
        return QStringLiteral("Zaltro.anticipate");
    case Mode::Overshoot:
        return QStringLiteral("Zaltro.overshoot");
    case Mode::AnticOver:
        return QStringLiteral("Zaltro.anticOver");
    default:
        // Instant keyframes jump (the runtime reads gsap_isInstant); unknown modes play linearly,
        // as they do in the editor.
        return QStringLiteral("Linear.easeNone");
    }
}

// ---------------------------------------------------------------------------------------------
// Timelines

bool GsapValues::isImageContentsTimeline(const ZLKeyedPropertyTimeline& timeline)
{
    return timeline.propertyType() == Type::ImageContents;
}

int64_t GsapValues::repeat(const ZLKeyedPropertyTimeline& timeline)
{
    // GSAP counts extra plays, so 0 plays once and -1 repeats without end. Any behaviour but Never
    // gives -1, and yoyo tells the reversing one apart.
    return timeline.repeatBehavior() == Repeat::Never ? 0 : -1;
}

QString GsapValues::yoyo(const ZLKeyedPropertyTimeline& timeline)
{
    // A script literal as text, ready to be printed into the page.
    return timeline.repeatBehavior() == Repeat::ForeverAutoreverse ? QStringLiteral("true") : QStringLiteral("false");
}

QString GsapValues::setupValue(const ZLKeyedPropertyTimeline& timeline) const
{
    const auto element = timeline.element();
    if (!element)
        return QString();
    switch (timeline.propertyType()) {
    case Type::XPosition:
        // The bare position, the base that propertyValue adds its timeline value to, in the same
        // coordinate form.
        return gsapCoordinateText(element->position().x());
    case Type::YPosition:
        return gsapCoordinateText(element->position().y());
    case Type::ChildrenZPositions: {
        std::vector<const ZLElement*> children;
        // The raw pointers borrow from this local list, so it has to last until the text is built.
        const auto subelements = element->subelements();
        for (const auto& child : subelements)
            children.push_back(child.get());
        return childListText(children.data(), children.size());
    }
    case Type::ImageContents: {
        const auto* image = dynamic_cast<const ZLImageElement*>(element.get());
        // The image set on the element itself, before a keyframe swaps it; an element that is not
        // an image gives the empty text.
        return image ? imagePathOfSet(*element, image->imageIdentifier()) : QString();
    }
    case Type::KeyAll:
        return QStringLiteral("(") + element->setupValueForPropertyType(Type::KeyAll).toStringList().join(QStringLiteral(",\n")) + QStringLiteral(")");
    default: {
        // Whole numbers come out without a point here: an opacity of 1 gives "1", where a keyframe
        // gives "1.0". A script reads both as the same number.
        const QVariant value = element->setupValueForPropertyType(timeline.propertyType());
        return value.isValid() ? gsapNumberText(value.toDouble()) : QStringLiteral("nil");
    }
    }
}

QString GsapValues::propertyName(const ZLKeyedPropertyTimeline& timeline)
{
    switch (timeline.propertyType()) {
    case Type::Opacity: return QStringLiteral("alpha");
    case Type::Rotation: return QStringLiteral("rotation");
    case Type::ChildrenZPositions: return QStringLiteral("childrenZPositions");
    case Type::XScale: return QStringLiteral("scaleX");
    case Type::YScale: return QStringLiteral("scaleY");
    case Type::XPosition: return QStringLiteral("positionX");
    case Type::YPosition: return QStringLiteral("positionY");
    case Type::ZPosition:
        platform::console::print(QStringLiteral("WARNING: zPosition is not supported"));
        return QStringLiteral("zPosition");
    case Type::KeyAll:
        platform::console::print(QStringLiteral("WARNING: keyAll is not supported"));
        return QStringLiteral("keyAll");
    // ImageContents has no case of its own and gets its name here.
    default:
        return QStringLiteral("imageContents");
    }
}
