// Frame-sliced animations of ZLProjectCodeGenerator (Objective-C only): every changing property
// is sampled at N evenly spaced times into a constant C array of structs, with methods that
// apply one frame, a fraction, the unchanging values, or play chosen frames at chosen times.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Console.h"

#include <stdexcept>

using T = ZLCodeTemplate;
using Type = ZLKeyedPropertyType;

namespace {

// The properties that have a struct member (a qualifier and a sampled value).
bool hasStructMember(const ZLKeyedPropertyTimeline& timeline)
{
    switch (timeline.propertyType()) {
    case Type::ImageContents:
    case Type::Opacity:
    case Type::Rotation:
    case Type::XScale:
    case Type::YScale:
    case Type::XPosition:
    case Type::YPosition:
    case Type::ZPosition:
        return true;
    default:
        return false;
    }
}

std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> timelinesInSlicingOrder(const ZLElementTimelines& timelines)
{
    return {timelines.zRotation(), timelines.opacity(),   timelines.xScale(),   timelines.yScale(),
            timelines.xPosition(), timelines.yPosition(), timelines.contents(), timelines.childrenZPositions()};
}

std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>&
listForElement(ZLAnimationExportBundle::TimelineListsByElement& lists, const std::shared_ptr<ZLElement>& element)
{
    for (auto& entry : lists) {
        if (entry.element.lock() == element)
            return entry.value;
    }
    lists.push_back({element, {}});
    return lists.back().value;
}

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

QString ZLProjectCodeGenerator::structVariableNameFromTimeline(const TimelinePtr& timeline) const
{
    const ElementPtr element = timeline->element();
    return T::fill("%@_%@", {element ? variableNameOfElement(element) : QString(),
                             animationQualifierForPropertyType(timeline->propertyType())});
}

QString ZLProjectCodeGenerator::frameSlicedPlaybackAnimationKeyPathForPropertyType(ZLKeyedPropertyType type)
{
    if (type == Type::XPosition)
        return QStringLiteral("position.x");
    if (type == Type::YPosition)
        return QStringLiteral("position.y");
    return animationKeyPathForPropertyType(type);
}

QString ZLProjectCodeGenerator::generateCodeForAccessingLayerForElement(const ElementPtr& element)
{
    return T::fill("[self.viewsByName[@\"%@\"] layer]", {element->name()});
}

QString ZLProjectCodeGenerator::generateCodeForAccessingViewForElement(const ElementPtr& element)
{
    return T::fill("((UIView *)self.viewsByName[@\"%@\"])", {element->name()});
}

// --- sorting

void ZLProjectCodeGenerator::prepareForSlicedAnimationExport()
{
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        bundle->nonChangingTimelines.clear();
        bundle->changingTimelines.clear();
        bundle->nonChangingTimelinesByElement.clear();
        bundle->changingTimelinesByElement.clear();
        for (const auto& entry : bundle->timelinesByElement) {
            for (const TimelinePtr& timeline : timelinesInSlicingOrder(*entry.value))
                categorizeTimeline(timeline, *bundle);
        }
        bundle->structType = T::fill("%@_%@_Values", {m_languageProvider->generatedClassName(), bundle->baseMethodName});
        bundle->structArrayVariableName = zl_stringByLowercasingFirstLetter(bundle->structType);
    }
}

void ZLProjectCodeGenerator::categorizeTimeline(const TimelinePtr& timeline, ZLAnimationExportBundle& bundle)
{
    // A property without keyframes is not animated.
    if (!timeline || timeline->isEmpty())
        return;
    const ElementPtr element = timeline->element();
    bool nonChanging = false;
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
    if (QString* header = m_languageProvider->headerStringForFrameSlicedAnimations())
        appendStructDefinitionAndValuesArrayForSlicedAnimationsToHeaderCodeStr(*header);
}

void ZLProjectCodeGenerator::appendStructDefinitionAndValuesArrayForSlicedAnimationsToHeaderCodeStr(QString& header)
{
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        header += T::fill("\n\ntypedef struct %@ {", {bundle->structType});
        for (const TimelinePtr& timeline : bundle->changingTimelines)
            appendStructMemberForTimeline(timeline, header);
        header += T::fill("\n} %@;", {bundle->structType});
        header += T::fill("\n\nextern const %@ %@[%d];",
                          {bundle->structType, bundle->structArrayVariableName, bundle->numberOfFrameSlices});
    }
}

void ZLProjectCodeGenerator::appendStructMemberForTimeline(const TimelinePtr& timeline, QString& header)
{
    if (!hasStructMember(*timeline) || !m_exportCopy)
        return;
    QString type;
    try {
        type = m_exportCopy->timeline(timeline).EXPORT_propertyTypeAsString();
    } catch (const std::invalid_argument&) {
        return;
    }
    header += T::fill("\n\t%@ %@;", {type, structVariableNameFromTimeline(timeline)});
}

// --- the value arrays

QString ZLProjectCodeGenerator::generateStructValueForTimeline(const TimelinePtr& timeline, int32_t timeInMS) const
{
    const ElementPtr element = timeline->element();
    switch (timeline->propertyType()) {
    case Type::XPosition:
        return T::fill("%0.3f", {timeline->floatValueAtTimeInMS(timeInMS) + (element ? element->position().x() : 0.0)});
    case Type::YPosition:
        return T::fill("%0.3f", {timeline->floatValueAtTimeInMS(timeInMS) + (element ? element->position().y() : 0.0)});
    case Type::ImageContents:
        // A member of type NSString *: the identifier as a string literal.
        return T::fill("@\"%@\"", {timeline->stringValueAtTimeInMS(timeInMS)});
    case Type::Opacity:
    case Type::Rotation:
    case Type::XScale:
    case Type::YScale:
    case Type::ZPosition:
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
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        const int32_t frames = bundle->numberOfFrameSlices;
        implementation += T::fill("\n\nconst %@ %@[%d] = {", {bundle->structType, bundle->structArrayVariableName, frames});
        if (frames > 0) {
            const float step = float(bundle->durationInMS) / float(frames);
            for (int32_t frame = 0; frame < frames; ++frame) {
                const int32_t time = int32_t(double(float(frame) * step) + 0.5);
                QStringList row;
                for (const TimelinePtr& timeline : bundle->changingTimelines) {
                    if (hasStructMember(*timeline))
                        row.append(generateStructValueForTimeline(timeline, time));
                }
                implementation += QStringLiteral("\n\t{") + row.join(QStringLiteral(", "))
                    + (frame + 1 < frames ? QStringLiteral("},") : QStringLiteral("}"));
            }
        }
        implementation += QStringLiteral("\n};");
    }
}

// --- the methods

void ZLProjectCodeGenerator::appendSlicedApplyFrameMethodsForSlicedAnimations()
{
    QString* header = m_languageProvider->headerStringForFrameSlicedAnimations();
    QString* implementation = m_languageProvider->implementationStringForFrameSlicedAnimations();
    if (header && implementation)
        appendSlicedApplyFrameMethodsForSlicedAnimationToHeaderCodeStr(*header, *implementation);
}

void ZLProjectCodeGenerator::appendSlicedApplyFrameMethodsForSlicedAnimationToHeaderCodeStr(QString& header,
                                                                                           QString& implementation)
{
    if (m_frameSlicedAnimationExportBundles.empty())
        return;
    header += QStringLiteral("\n\n// Frame-sliced animations");
    implementation += QStringLiteral("\n\n#pragma mark - FrameSlicedAnimations");
    for (const BundlePtr& bundle : m_frameSlicedAnimationExportBundles) {
        const QString& base = bundle->baseMethodName;
        const int32_t frames = bundle->numberOfFrameSlices;

        header += T::fill("\n\n// %@", {base});
        header += T::fill("\n- (void)apply%@State;", {base});
        implementation += T::fill("\n\n- (void)apply%@State\n{", {base});
        implementation += generateCodeToApplyFrameSlicedValuesWithAnimation(*bundle, true);
        implementation += QStringLiteral("\n}");

        header += T::fill("\n- (void)apply%@Percent:(float)percent;  // 0 to 1", {base});
        implementation += T::fill("\n\n- (void)apply%@Percent:(float)percent \n{", {base});
        implementation += T::fill("\n\tint frame = (int)((percent * %d) + 0.5) %% %d;", {frames, frames});
        implementation += T::fill("\n\t[self apply%@Frame:frame];", {base});
        implementation += QStringLiteral("\n}");

        header += T::fill("\n- (void)apply%@Frame:(int)frame;  // 0 to %d", {base, frames - 1});
        implementation += T::fill("\n\n- (void)apply%@Frame:(int)frame \n{", {base});
        implementation += generateCodeToApplyFrameSlicedValuesWithAnimation(*bundle, false);
        implementation += QStringLiteral("\n}");

        header += T::fill("\n- (void)animate%@ForPlaybackFromPercentValues:(NSArray *)percentValues andTimes:(NSArray *)percentTimes;",
                          {base});
        implementation += T::fill("\n- (void)animate%@ForPlaybackFromPercentValues:(NSArray *)percentValues andTimes:(NSArray *)percentTimes \n{",
                                  {base});
        implementation += generateCodeToAnimateForPlaybackWithAnimation(*bundle);
        implementation += QStringLiteral("\n}");
    }
}

QString ZLProjectCodeGenerator::generateCodeToApplyFrameSlicedValuesWithAnimation(const ZLAnimationExportBundle& bundle,
                                                                                  bool nonChangingTimelines)
{
    QString code;
    if (!nonChangingTimelines)
        code += T::fill("\n\t%@ frameValues = %@[frame];", {bundle.structType, bundle.structArrayVariableName});
    const auto& lists = nonChangingTimelines ? bundle.nonChangingTimelinesByElement : bundle.changingTimelinesByElement;
    for (const auto& entry : lists) {
        const ElementPtr element = entry.element.lock();
        if (!element)
            continue;
        for (const TimelinePtr& timeline : entry.value) {
            const QString value = nonChangingTimelines ? generateStructValueForTimeline(timeline, 0)
                                                       : T::fill("frameValues.%@", {structVariableNameFromTimeline(timeline)});
            switch (timeline->propertyType()) {
            case Type::Opacity:
                code += T::fill("\n\t%@.alpha = %@;", {generateCodeForAccessingViewForElement(element), value});
                break;
            case Type::ZPosition:
                code += T::fill("\n\t%@.zPosition = %@;", {generateCodeForAccessingLayerForElement(element), value});
                break;
            case Type::ImageContents:
                if (const auto image = std::dynamic_pointer_cast<ZLImageElement>(element))
                    code += T::fill("\n\t((UIImageView *)(self.viewsByName[@\"%@\"])).image = [UIImage imageNamed:@\"%@\"];",
                                    {element->name(), image->imageIdentifier()});
                break;
            case Type::ChildrenZPositions:
            case Type::KeyAll:
                platform::console::print(T::fill("* %@:%@ keyall, childrenZPositions should NOT be used in FrameSliced export",
                                                 {bundle.animation->name(), element->name()}));
                break;
            default:
                break;   // transforms and positions: below
            }
        }
        applyFrameSlicedTransformAndCenter(code, bundle, element, entry.value, nonChangingTimelines);
    }
    return code;
}

void ZLProjectCodeGenerator::applyFrameSlicedTransformAndCenter(QString& code, const ZLAnimationExportBundle&,
                                                                const ElementPtr& element,
                                                                const std::vector<TimelinePtr>& timelines, bool nonChanging)
{
    const QString variable = variableNameOfElement(element);
    const QString view = generateCodeForAccessingViewForElement(element);
    const TimelinePtr xScale = timelineOfType(timelines, Type::XScale);
    const TimelinePtr yScale = timelineOfType(timelines, Type::YScale);
    const TimelinePtr rotation = timelineOfType(timelines, Type::Rotation);
    const TimelinePtr xPosition = timelineOfType(timelines, Type::XPosition);
    const TimelinePtr yPosition = timelineOfType(timelines, Type::YPosition);

    QString x;
    QString y;
    QString r;
    if (nonChanging) {
        x = T::fill("%0.3f", {xScale ? xScale->floatValueAtTimeInMS(0) : element->scale().x()});
        y = T::fill("%0.3f", {yScale ? yScale->floatValueAtTimeInMS(0) : element->scale().y()});
        r = rotation ? generateStructValueForTimeline(rotation, 0) : T::fill("%0.3f", {element->zRotation()});
    } else {
        x = xScale ? T::fill("frameValues.%@_%@", {variable, "ScaleX"}) : T::fill("%0.3f", {element->scale().x()});
        y = yScale ? T::fill("frameValues.%@_%@", {variable, "ScaleY"}) : T::fill("%0.3f", {element->scale().y()});
        r = T::fill("frameValues.%@_%@", {variable, "Rotation"});
    }
    const bool hasScale = xScale || yScale;
    if (hasScale && rotation)
        code += T::fill("\n\t%@.transform = CGAffineTransformScale(CGAffineTransformMakeRotation(%@), %@, %@);", {view, r, x, y});
    else if (hasScale)
        code += T::fill("\n\t%@.transform = CGAffineTransformMakeScale(%@, %@);", {view, x, y});
    else if (rotation)
        code += T::fill("\n\t%@.transform = CGAffineTransformMakeRotation(%@);", {view, r});

    if (!xPosition && !yPosition)
        return;
    const QPointF position = element->position();
    QString point;
    if (nonChanging) {
        point = T::fill("CGPointMake(%0.3f,%0.3f)",
                        {position.x() + (xPosition ? xPosition->floatValueAtTimeInMS(0) : 0.0),
                         position.y() + (yPosition ? yPosition->floatValueAtTimeInMS(0) : 0.0)});
    } else {
        point = T::fill("CGPointMake(%@,%@)",
                        {xPosition ? T::fill("frameValues.%@_%@", {variable, "TranslationX"}) : T::fill("%0.3f", {position.x()}),
                         yPosition ? T::fill("frameValues.%@_%@", {variable, "TranslationY"}) : T::fill("%0.3f", {position.y()})});
    }
    code += T::fill("\n\t%@.center = %@;", {view, point});
}

QString ZLProjectCodeGenerator::generateCodeToAnimateForPlaybackWithAnimation(const ZLAnimationExportBundle& bundle)
{
    // Image contents hold identifiers, not images: they are applied by the frame methods only.
    std::vector<std::pair<ElementPtr, TimelinePtr>> played;
    for (const auto& entry : bundle.changingTimelinesByElement) {
        const ElementPtr element = entry.element.lock();
        if (!element)
            continue;
        for (const TimelinePtr& timeline : entry.value) {
            if (hasStructMember(*timeline) && timeline->propertyType() != Type::ImageContents)
                played.emplace_back(element, timeline);
        }
    }
    const int32_t frames = bundle.numberOfFrameSlices;
    QString code = QStringLiteral("\n\tfloat duration = [[percentTimes lastObject] floatValue];");
    for (const auto& [element, timeline] : played)
        code += T::fill("\n\tNSMutableArray *%@_Values = [NSMutableArray array];", {structVariableNameFromTimeline(timeline)});
    code += QStringLiteral("\n\tNSMutableArray *keyTimes = [NSMutableArray array];");
    code += QStringLiteral("\n\n\tfor (int i = 0; i < percentValues.count; i++)\n{");
    code += QStringLiteral("\n\t\tfloat percent = [percentValues[i] floatValue];");
    code += T::fill("\n\t\tint frame = (int)((percent * %d) + 0.5) %% %d;", {frames, frames});
    code += T::fill("\n\t\t%@ frameValues = %@[frame];", {bundle.structType, bundle.structArrayVariableName});
    for (const auto& [element, timeline] : played) {
        const QString member = structVariableNameFromTimeline(timeline);
        code += T::fill("\n\t\t[%@ addObject:%@];", {member + QStringLiteral("_Values"), T::fill("@(frameValues.%@)", {member})});
    }
    code += QStringLiteral("\n\t\t[keyTimes addObject:@([percentTimes[i] floatValue] / duration)];");
    code += QStringLiteral("\n\t}");
    for (const auto& [element, timeline] : played) {
        const QString member = structVariableNameFromTimeline(timeline);
        const QString animation = member + QStringLiteral("_Animation");
        code += T::fill("\n\n\tCAKeyframeAnimation *%@ = [CAKeyframeAnimation animationWithKeyPath:@\"%@\"];",
                        {animation, frameSlicedPlaybackAnimationKeyPathForPropertyType(timeline->propertyType())});
        code += T::fill("\n\t%@.duration = duration;", {animation});
        code += T::fill("\n\t%@.values = %@;", {animation, member + QStringLiteral("_Values")});
        code += T::fill("\n\t%@.keyTimes = keyTimes;", {animation});
        code += T::fill("\n\t%@.beginTime = AVCoreAnimationBeginTimeAtZero;", {animation});
        code += T::fill("\n\t%@.fillMode = kCAFillModeBoth;", {animation});
        code += T::fill("\n\t%@.removedOnCompletion = NO;", {animation});
        code += T::fill("\n\t[%@ addAnimation:%@ forKey:@\"%@\"];", {generateCodeForAccessingLayerForElement(element), animation, member});
    }
    return code;
}
