// Frame-sliced animations of ZLProjectCodeGenerator (Objective-C only): every changing property
// is sampled at N evenly spaced times into a constant C array of structs, with methods that
// apply one frame, a fraction, the unchanging values, or play chosen frames at chosen times.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/codegen/ZLCodePropertyTable.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/codegen/ZLCodeTemplateTable.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Cancellation.h"

#include <stdexcept>

using T = ZLCodeTemplate;
using Code = ZLCodeTemplate::Code;
using zlcode::id;
using zlcode::lit;
using zlcode::raw;
using Op = ZLCodeOp;
using Type = ZLKeyedPropertyType;

namespace {

// Struct definition, value rows and playback all ask this same question, which keeps the members
// and the values in a row in step.
bool hasStructMember(const ZLKeyedPropertyTimeline& timeline)
{
    return zlCodeProperty(timeline.propertyType()).hasStructMember;
}



// This order carries through to the changing timelines, and from there to the struct members and
// the values of a row. C fills a struct by position, so both have to walk the same list. Entries
// may be null; categorizeTimeline drops those.
std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> timelinesInSlicingOrder(const ZLElementTimelines& timelines)
{
    return {timelines.zRotation(), timelines.opacity(),   timelines.xScale(),   timelines.yScale(),
            timelines.xPosition(), timelines.yPosition(), timelines.contents(), timelines.childrenZPositions()};
}

// Finds the element's list or appends an empty one, so elements keep the order in which they first
// appear. Use the returned reference at once, because adding another element may move the entries.
std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>&
listForElement(ZLAnimationExportBundle::TimelineListsByElement& lists, const std::shared_ptr<ZLElement>& element)
{
    for (auto& entry : lists) {
        // Entries hold the element weakly, which is why the methods that read these lists lock it
        // again and skip an entry whose element is gone.
        if (entry.element.lock() == element)
            return entry.value;
    }
    lists.push_back({element, {}});
    return lists.back().value;
}

// Expects a list without null entries, which categorizeTimeline ensures. A null result means that
// the element has no such timeline in this list, and the caller then falls back on the element's
// own value.
std::shared_ptr<ZLKeyedPropertyTimeline> timelineOfType(const std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>& timelines,
                                                        Type type)
{
    for (const auto& timeline : timelines) {
        if (timeline->propertyType() == type)
            return timeline;
    }
    return nullptr;
}

} // namespace

// Joins the element's variable name and the property's qualifier, as in "box_ScaleX".
// applyFrameSlicedTransformAndCenter builds the same names from fixed qualifiers, so a changed
// qualifier or separator has to be changed in both places, or the generated code will refer to
// members that do not exist.
QString ZLProjectCodeGenerator::structVariableNameFromTimeline(const TimelinePtr& timeline) const
{
    const ElementPtr element = timeline->element();
    return T::fill("%@_%@", {element ? variableNameOfElement(element) : QString(),
                             animationQualifierForPropertyType(timeline->propertyType())});
}

QString ZLProjectCodeGenerator::frameSlicedPlaybackAnimationKeyPathForPropertyType(ZLKeyedPropertyType type)
{
    const ZLCodeProperty& property = zlCodeProperty(type);
    // Tests the first character, not the pointer: the table marks a property without a key path by
    // an empty text, so its pointer must not be null.
    return *property.slicedKeyPath ? QString::fromLatin1(property.slicedKeyPath) : QString();
}

// --- sorting

void ZLProjectCodeGenerator::prepareForSlicedAnimationExport()
{
    // Sorts the timelines of each sliced bundle into changing and unchanging ones and names its
    // struct. It needs the finished bundles and has to precede the methods that write structs,
    // values and code. The lists are cleared first so that a second run does not add each timeline
    // twice.
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        bundle->nonChangingTimelines.clear();
        bundle->changingTimelines.clear();
        bundle->nonChangingTimelinesByElement.clear();
        bundle->changingTimelinesByElement.clear();
        for (const auto& entry : bundle->timelinesByElement) {
            for (const TimelinePtr& timeline : timelinesInSlicingOrder(*entry.value))
                categorizeTimeline(timeline, *bundle);
        }
        // Class "Foo" and base name "Walk" give the type "Foo_Walk_Values" and the array
        // "foo_Walk_Values". The two differ in the first letter alone.
        bundle->structType = T::fill("%@_%@_Values", {m_languageProvider->generatedClassName(), bundle->baseMethodName});
        bundle->structArrayVariableName = zl_stringByLowercasingFirstLetter(bundle->structType);
    }
}

// Files a timeline in two parallel forms: a flat list, which sets the order of struct members and
// values, and a list by element, from which the apply and playback code is built.
void ZLProjectCodeGenerator::categorizeTimeline(const TimelinePtr& timeline, ZLAnimationExportBundle& bundle)
{
    platform::throwIfCancelled();
    // A property without keyframes is not animated.
    if (!timeline || timeline->isEmpty())
        return;
    const ElementPtr element = timeline->element();
    bool nonChanging = false;
    // The question goes to the export copy's counterpart. If there is no copy, or it does not know
    // the timeline, the property counts as changing: it is then sampled for each frame, whereas
    // filing it as unchanging would freeze it at its value at time 0.
    if (m_exportCopy) {
        try {
            nonChanging = m_exportCopy->timeline(timeline).EXPORT_isNonChanging();
        } catch (const std::invalid_argument&) {
            nonChanging = false;
        }
    }
    if (nonChanging) {
        bundle.nonChangingTimelines.push_back(timeline);
        listForElement(bundle.nonChangingTimelinesByElement, element).push_back(timeline);
    } else {
        bundle.changingTimelines.push_back(timeline);
        listForElement(bundle.changingTimelinesByElement, element).push_back(timeline);
    }
}

// --- struct types

void ZLProjectCodeGenerator::appendStructDefinitionAndValuesArrayForSlicedAnimations()
{
    // A null buffer means that the language has no place for sliced animations, and nothing is
    // written.
    if (QString* header = m_languageProvider->headerStringForFrameSlicedAnimations())
        appendStructDefinitionAndValuesArrayForSlicedAnimationsToHeaderCodeStr(*header);
}

void ZLProjectCodeGenerator::appendStructDefinitionAndValuesArrayForSlicedAnimationsToHeaderCodeStr(QString& header)
{
    // Each bundle gets one struct with a member for each changing property that can have one,
    // closed together with the array's name and its number of frames. Unchanging properties have
    // no member; their values are written directly into the code that applies them.
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        header += ZLCodeTemplateTable::text(dialect(), Op::SlicedStruct, 0, {Code::type(bundle->structType)});
        for (const TimelinePtr& timeline : bundle->changingTimelines)
            appendStructMemberForTimeline(timeline, header);
        header += ZLCodeTemplateTable::text(dialect(), Op::SlicedStructEnd, 0,
                                            {Code::type(bundle->structType), id(bundle->structArrayVariableName),
                                             bundle->numberOfFrameSlices});
    }
}

void ZLProjectCodeGenerator::appendStructMemberForTimeline(const TimelinePtr& timeline, QString& header)
{
    // Without an export copy there is no type to ask for, so no member is written.
    if (!hasStructMember(*timeline) || !m_exportCopy)
        return;
    QString type;
    try {
        type = m_exportCopy->timeline(timeline).EXPORT_propertyTypeAsString();
    } catch (const std::invalid_argument&) {
        return;
    }
    // A constant table holds its strings without owning them.
    if (type.contains(QLatin1Char('*')))
        type.prepend(QStringLiteral("__unsafe_unretained "));
    header += ZLCodeTemplateTable::text(dialect(), Op::SlicedStructMember, 0,
                                        {raw(type), id(structVariableNameFromTimeline(timeline))});
}

// --- the value arrays

QString ZLProjectCodeGenerator::generateStructValueForTimeline(const TimelinePtr& timeline, int32_t timeInMS) const
{
    const ElementPtr element = timeline->element();
    switch (timeline->propertyType()) {
    case Type::XPosition:
        // Position timelines hold offsets from the element's own position, while the array holds
        // absolute coordinates: an offset of 12.5 on an element at x = 100 is written as
        // "112.500".
        return T::fill("%0.3f", {timeline->floatValueAtTimeInMS(timeInMS) + (element ? element->position().x() : 0.0)});
    case Type::YPosition:
        return T::fill("%0.3f", {timeline->floatValueAtTimeInMS(timeInMS) + (element ? element->position().y() : 0.0)});
    case Type::ImageContents:
        // A member of type NSString *: the identifier as a string literal.
        return dialect().stringLiteral(timeline->stringValueAtTimeInMS(timeInMS));
    case Type::Opacity:
    case Type::Rotation:
    case Type::XScale:
    case Type::YScale:
    case Type::ZPosition:
        // These values are formatted by the export copy. Without it, or for a timeline it does not
        // know, the text is empty.
        if (!m_exportCopy)
            return QString();
        try {
            return m_exportCopy->timeline(timeline).EXPORT_propertyValueAsStringAtTimeInMS(timeInMS);
        } catch (const std::invalid_argument&) {
            return QString();
        }
    default:
        return QString();
    }
}

void ZLProjectCodeGenerator::appendStructValuesArrayForSlicedAnimations()
{
    if (QString* implementation = m_languageProvider->implementationStringForFrameSlicedAnimations())
        appendStructValuesArrayForSlicedAnimationsToImplementationCodeStr(*implementation);
}

void ZLProjectCodeGenerator::appendStructValuesArrayForSlicedAnimationsToImplementationCodeStr(QString& implementation)
{
    // Writes one array for each bundle, with one row for each frame. The bundle's frame count also
    // goes into the struct's closing text in the header, so both declare the same size.
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        const int32_t frames = bundle->numberOfFrameSlices;
        implementation += ZLCodeTemplateTable::text(dialect(), Op::SlicedValuesBegin, 0,
                                                    {Code::type(bundle->structType), id(bundle->structArrayVariableName), frames});
        // Guards the division below.
        if (frames > 0) {
            const float step = float(bundle->durationInMS) / float(frames);
            for (int32_t frame = 0; frame < frames; ++frame) {
                // Times are rounded to the nearest millisecond: 1000 ms in 3 frames gives a step
                // of 333.33 and the times 0, 333 and 667. Adding 0.5 before the cast rounds
                // properly because the times are not negative. Sampling begins at 0 and ends one
                // step before the full duration.
                const int32_t time = int32_t(double(float(frame) * step) + 0.5);
                QStringList row;
                for (const TimelinePtr& timeline : bundle->changingTimelines) {
                    // The same filter and the same list as for the struct members; a value too
                    // many or too few would shift the rest of the row into the wrong members.
                    if (hasStructMember(*timeline))
                        row.append(generateStructValueForTimeline(timeline, time));
                }
                // The flag tells the template that another row follows; the last row goes without
                // it.
                implementation += ZLCodeTemplateTable::text(dialect(), Op::SlicedValuesRow,
                                                            frame + 1 < frames ? zlcodeflag::more : 0u,
                                                            {raw(row.join(QStringLiteral(", ")))});
            }
        }
        implementation += ZLCodeTemplateTable::text(dialect(), Op::SlicedValuesEnd);
    }
}

// --- the methods

void ZLProjectCodeGenerator::appendSlicedApplyFrameMethodsForSlicedAnimations()
{
    QString* header = m_languageProvider->headerStringForFrameSlicedAnimations();
    QString* implementation = m_languageProvider->implementationStringForFrameSlicedAnimations();
    // The methods are declared in one buffer and defined in the other, so nothing is written
    // unless both exist.
    if (header && implementation)
        appendSlicedApplyFrameMethodsForSlicedAnimationToHeaderCodeStr(*header, *implementation);
}

void ZLProjectCodeGenerator::appendSlicedApplyFrameMethodsForSlicedAnimationToHeaderCodeStr(QString& header,
                                                                                           QString& implementation)
{
    // Returns before the section marks, so an export without sliced animations does not get empty
    // sections.
    if (m_frameSlicedAnimationExportBundles.empty())
        return;
    header += ZLCodeTemplateTable::text(dialect(), Op::SlicedMarks, 0, {}, ZLCodeBuffer::Header);
    implementation += ZLCodeTemplateTable::text(dialect(), Op::SlicedMarks);
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        const int32_t frames = bundle->numberOfFrameSlices;
        // One argument list serves both buffers, which keeps declaration and definition in
        // agreement and generates the code bodies once. Beside the frame count stands the highest
        // valid frame index: 9 for 10 frames.
        const std::vector<Code> arguments = {id(bundle->baseMethodName),
                                             frames,
                                             frames - 1,
                                             raw(generateCodeToApplyFrameSlicedValuesWithAnimation(*bundle, true)),
                                             raw(generateCodeToApplyFrameSlicedValuesWithAnimation(*bundle, false)),
                                             raw(generateCodeToAnimateForPlaybackWithAnimation(*bundle))};
        header += ZLCodeTemplateTable::text(dialect(), Op::SlicedMethods, 0, arguments, ZLCodeBuffer::Header);
        implementation += ZLCodeTemplateTable::text(dialect(), Op::SlicedMethods, 0, arguments);
    }
}

// Builds the body of one of two methods. For unchanging properties the values are literals taken
// at time 0; for changing ones they are read from struct members, which is why that variant begins
// with the text that names the struct type and the array.
QString ZLProjectCodeGenerator::generateCodeToApplyFrameSlicedValuesWithAnimation(const ZLAnimationExportBundle& bundle,
                                                                                  bool nonChangingTimelines)
{
    QString code;
    if (!nonChangingTimelines)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedFrameValues, 0,
                                          {Code::type(bundle.structType), id(bundle.structArrayVariableName)});
    const auto& lists = nonChangingTimelines ? bundle.nonChangingTimelinesByElement : bundle.changingTimelinesByElement;
    for (const auto& entry : lists) {
        const ElementPtr element = entry.element.lock();
        if (!element)
            continue;
        // Layers and views are addressed by different code, so the flag goes to each template that
        // touches the object.
        const uint32_t layerFlag = objectIsLayer(element) ? zlcodeflag::isLayer : 0u;
        const Code elementName = Code::literal(dictionaryNameOfElement(element));
        const QString object = ZLCodeTemplateTable::text(dialect(), Op::SlicedElement, layerFlag, {elementName});
        for (const TimelinePtr& timeline : entry.value) {
            const QString value = nonChangingTimelines
                ? generateStructValueForTimeline(timeline, 0)
                : ZLCodeTemplateTable::text(dialect(), Op::SlicedMember, 0, {id(structVariableNameFromTimeline(timeline))});
            switch (timeline->propertyType()) {
            case Type::Opacity:
                code += ZLCodeTemplateTable::text(dialect(), Op::SlicedOpacity, layerFlag, {Code::code(object), Code::code(value)});
                break;
            case Type::ZPosition:
                code += ZLCodeTemplateTable::text(dialect(), Op::SlicedZPosition, layerFlag, {Code::code(object), Code::code(value)});
                break;
            case Type::ImageContents:
                if (const auto image = std::dynamic_pointer_cast<ZLImageElement>(element))
                    code += ZLCodeTemplateTable::text(dialect(), Op::SlicedImage, layerFlag,
                                                      {elementName, Code::literal(image->imageIdentifier())});
                break;
            // A children order has no form in a sliced export: it is reported on the console and
            // no code is written for it.
            case Type::ChildrenZPositions:
            case Type::KeyAll:
                platform::console::print(T::fill("* %@:%@ keyall, childrenZPositions should NOT be used in FrameSliced export",
                                                 {bundle.animation->name(), element->name()}));
                break;
            default:
                break;   // transforms and positions: below
            }
        }
        // Scale, rotation and position come after the loop because several timelines share one
        // statement: both scales and the rotation form one transform, and x and y form one point.
        // Written one by one, each would overwrite the one before.
        applyFrameSlicedTransformAndCenter(code, bundle, element, entry.value, nonChangingTimelines);
    }
    return code;
}

// Writes at most one transform and one centre for an element. A scale or coordinate without a
// timeline in this list is filled in from the element itself, since a transform or a point cannot
// be set by halves.
void ZLProjectCodeGenerator::applyFrameSlicedTransformAndCenter(QString& code, const ZLAnimationExportBundle&,
                                                                const ElementPtr& element,
                                                                const std::vector<TimelinePtr>& timelines, bool nonChanging)
{
    const QString variable = variableNameOfElement(element);
    const uint32_t layerFlag = objectIsLayer(element) ? zlcodeflag::isLayer : 0u;
    const QString object = ZLCodeTemplateTable::text(dialect(), Op::SlicedElement, layerFlag,
                                                     {Code::literal(dictionaryNameOfElement(element))});
    const TimelinePtr xScale = timelineOfType(timelines, Type::XScale);
    const TimelinePtr yScale = timelineOfType(timelines, Type::YScale);
    const TimelinePtr rotation = timelineOfType(timelines, Type::Rotation);
    const TimelinePtr xPosition = timelineOfType(timelines, Type::XPosition);
    const TimelinePtr yPosition = timelineOfType(timelines, Type::YPosition);
    auto member = [&](const char* qualifier) {
        return ZLCodeTemplateTable::text(dialect(), Op::SlicedMember, 0,
                                         {id(variable + QLatin1Char('_') + QString::fromLatin1(qualifier))});
    };

    QString x;
    QString y;
    QString r;
    // With an x scale timeline that starts at 2 and an element whose y scale is 1, the factors are
    // "2.000" and "1.000".
    if (nonChanging) {
        x = T::fill("%0.3f", {xScale ? xScale->floatValueAtTimeInMS(0) : element->scale().x()});
        y = T::fill("%0.3f", {yScale ? yScale->floatValueAtTimeInMS(0) : element->scale().y()});
        r = rotation ? generateStructValueForTimeline(rotation, 0) : T::fill("%0.3f", {element->zRotation()});
    } else {
        x = xScale ? member("ScaleX") : T::fill("%0.3f", {element->scale().x()});
        y = yScale ? member("ScaleY") : T::fill("%0.3f", {element->scale().y()});
        r = member("Rotation");
    }
    const std::vector<Code> transform = {Code::code(object), Code::code(r), Code::code(x), Code::code(y)};
    // One animated scale is enough to write both factors. The template then depends on whether
    // rotation is animated too, and with neither of them the transform is left untouched.
    const bool hasScale = xScale || yScale;
    if (hasScale && rotation)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedTransformScaleRotation, layerFlag, transform);
    else if (hasScale)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedTransformScale, layerFlag, transform);
    else if (rotation)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedTransformRotation, layerFlag, transform);

    // An element whose position is not in this list keeps its centre; writing it anyway could undo
    // a position set elsewhere.
    if (!xPosition && !yPosition)
        return;
    const QPointF position = element->position();
    QString pointX;
    QString pointY;
    // Here the offset is added to the element's position, so 100 and an offset of 20 give
    // "120.000".
    if (nonChanging) {
        pointX = T::fill("%0.3f", {position.x() + (xPosition ? xPosition->floatValueAtTimeInMS(0) : 0.0)});
        pointY = T::fill("%0.3f", {position.y() + (yPosition ? yPosition->floatValueAtTimeInMS(0) : 0.0)});
    } else {
        // The member is used as it is: generateStructValueForTimeline has already added the
        // element's position, and adding it again would count it twice.
        pointX = xPosition ? member("TranslationX") : T::fill("%0.3f", {position.x()});
        pointY = yPosition ? member("TranslationY") : T::fill("%0.3f", {position.y()});
    }
    const QString point = ZLCodeTemplateTable::text(dialect(), Op::SlicedPoint, 0, {Code::code(pointX), Code::code(pointY)});
    code += ZLCodeTemplateTable::text(dialect(), Op::SlicedCenter, layerFlag, {Code::code(object), Code::code(point)});
}

// Builds the playback body in three passes over the same list: an array for each property, a loop
// over the chosen frames that fills the arrays, and an animation for each property that plays its
// array. The list is gathered first so that the passes name the same arrays in the same order.
QString ZLProjectCodeGenerator::generateCodeToAnimateForPlaybackWithAnimation(const ZLAnimationExportBundle& bundle)
{
    // Image contents hold identifiers, not images: they are applied by the frame methods only.
    std::vector<std::pair<ElementPtr, TimelinePtr>> played;
    for (const auto& entry : bundle.changingTimelinesByElement) {
        const ElementPtr element = entry.element.lock();
        if (!element)
            continue;
        for (const TimelinePtr& timeline : entry.value) {
            // A property without a struct member has nothing in the table to be read in the loop,
            // so it is left out here as well.
            if (hasStructMember(*timeline) && timeline->propertyType() != Type::ImageContents)
                played.emplace_back(element, timeline);
        }
    }
    QString code = ZLCodeTemplateTable::text(dialect(), Op::SlicedPlaybackBegin);
    for (const auto& [element, timeline] : played)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedPlaybackArray, 0, {id(structVariableNameFromTimeline(timeline))});
    code += ZLCodeTemplateTable::text(dialect(), Op::SlicedPlaybackLoop, 0,
                                      {bundle.numberOfFrameSlices, Code::type(bundle.structType),
                                       id(bundle.structArrayVariableName)});
    // These lines go inside the generated loop, so they have to stand between its beginning and
    // its end.
    for (const auto& [element, timeline] : played)
        code += ZLCodeTemplateTable::text(dialect(), Op::SlicedPlaybackValue, 0, {id(structVariableNameFromTimeline(timeline))});
    code += ZLCodeTemplateTable::text(dialect(), Op::SlicedPlaybackLoopEnd);
    for (const auto& [element, timeline] : played) {
        const QString member = structVariableNameFromTimeline(timeline);
        // Playback addresses the layer even for a view; the flag tells the template whether the
        // object is a layer already.
        const uint32_t layerFlag = objectIsLayer(element) ? zlcodeflag::isLayer : 0u;
        const QString layer = ZLCodeTemplateTable::text(dialect(), Op::SlicedElementLayer, layerFlag,
                                                        {Code::literal(dictionaryNameOfElement(element))});
        // The member name is passed twice, as the identifier of the filled array and as a string
        // literal. The key path comes from the property table.
        code += ZLCodeTemplateTable::text(
            dialect(), Op::SlicedPlaybackAnimation, 0,
            {id(member), Code::literal(frameSlicedPlaybackAnimationKeyPathForPropertyType(timeline->propertyType())),
             Code::code(layer), Code::literal(member)});
    }
    return code;
}
