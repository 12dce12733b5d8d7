// The standard animation code of ZLProjectCodeGenerator: one keyframe animation per animated
// property of every element, with absolute values, key times and timing functions, plus the
// representative animation that carries a completion block.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/codegen/ZLCodePropertyTable.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Cancellation.h"

using Type = ZLKeyedPropertyType;
using Easing = ZLPropertyKeyframeEasingMode;

// --- names

QString ZLProjectCodeGenerator::animationQualifierForPropertyType(ZLKeyedPropertyType type)
{
    const ZLCodeProperty& property = zlCodeProperty(type);
    // The first character is read straight away, so a table entry has to point at a string, if
    // only an empty one. An empty entry comes back as a null QString, which adds nothing to the
    // names and keys built from it.
    return *property.qualifier ? property.qualifierText() : QString();
}

QString ZLProjectCodeGenerator::animationKeyPathForPropertyType(ZLKeyedPropertyType type)
{
    const ZLCodeProperty& property = zlCodeProperty(type);
    // Null when the property has no key path of its own in the table.
    return *property.keyPath ? property.keyPathText() : QString();
}

QString ZLProjectCodeGenerator::animationVariableNameForTimeline(const TimelinePtr& timeline,
                                                                 const QString& layerVariableName) const
{
    // The qualifier keeps the animations of one element apart: two timelines on the same layer
    // variable get different variable names as long as their property types have different
    // qualifiers.
    return ZLCodeTemplate::fill("%@%@Animation",
                                {layerVariableName, animationQualifierForPropertyType(timeline->propertyType())});
}

QString ZLProjectCodeGenerator::animationKeyForTimeline(const TimelinePtr& timeline, const AnimationPtr& animation) const
{
    // The same key has to be used for adding and for removing an animation, so both sides take it
    // from here. Without an animation the name part is empty and the key starts with the
    // underscore.
    return ZLCodeTemplate::fill("%@_%@", {animation ? animation->name() : QString(),
                                          animationQualifierForPropertyType(timeline->propertyType())});
}

QString ZLProjectCodeGenerator::timingFunctionVariableNameForEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    // These names are written in two places, in the list of timing functions of a keyframe
    // animation and in the definitions ahead of it. A mode without a case gives a null string.
    switch (mode) {
    case Easing::Instant:
        return QStringLiteral("instantTiming");
    case Easing::Linear:
        return QStringLiteral("linearTiming");
    case Easing::EaseIn:
        return QStringLiteral("easeInTiming");
    case Easing::EaseOut:
        return QStringLiteral("easeOutTiming");
    case Easing::EaseInOut:
        return QStringLiteral("easeInOutTiming");
    case Easing::Anticipate:
        return QStringLiteral("anticipateTiming");
    case Easing::Overshoot:
        return QStringLiteral("overshootTiming");
    case Easing::AnticOver:
        return QStringLiteral("anticOverTiming");
    }
    return QString();
}

QString ZLProjectCodeGenerator::timingFunctionBuiltInNameForEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    switch (mode) {
    case Easing::Instant:
        // The curve does not make the jump of an instant keyframe. populateValues does that by
        // repeating the old value just before it, so an ordinary built-in function is enough here.
        return QStringLiteral("kCAMediaTimingFunctionDefault");
    case Easing::Linear:
        return QStringLiteral("kCAMediaTimingFunctionLinear");
    case Easing::EaseIn:
        return QStringLiteral("kCAMediaTimingFunctionEaseIn");
    case Easing::EaseOut:
        return QStringLiteral("kCAMediaTimingFunctionEaseOut");
    case Easing::EaseInOut:
        return QStringLiteral("kCAMediaTimingFunctionEaseInEaseOut");
    default:
        // Callers test for null to tell that a mode has no built-in function.
        return QString();
    }
}

namespace {

// The two inner control points of a cubic timing curve whose ends are fixed at (0, 0) and (1, 1).
struct ControlPoints {
    QPointF first;
    QPointF second;
};

std::optional<ControlPoints> controlPointsForEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    switch (mode) {
    case Easing::Anticipate:
        // A negative y pulls the value back behind its start before it moves on, while the end
        // runs in without passing the target.
        return ControlPoints{{0.42, -0.3}, {1.0, 1.0}};
    case Easing::Overshoot:
        // A y above 1 carries the value past its target before it settles there.
        return ControlPoints{{0.0, 0.0}, {0.58, 1.3}};
    case Easing::AnticOver:
        // Joins the first point of Anticipate with the second point of Overshoot, so a change to
        // either of those curves probably belongs here as well.
        return ControlPoints{{0.42, -0.3}, {0.58, 1.3}};
    default:
        return std::nullopt;
    }
}

} // namespace

void ZLProjectCodeGenerator::addDefinitionCodeForTimingFunctionsWithEasingModes(const std::set<ZLPropertyKeyframeEasingMode>& modes)
{
    // The set holds each mode once and in enum order, so no variable is defined twice and the
    // output stays the same from run to run.
    for (const ZLPropertyKeyframeEasingMode mode : modes) {
        const QString variable = timingFunctionVariableNameForEasingMode(mode);
        // Control points are tried first. A mode with neither control points nor a built-in name
        // gets no definition at all.
        if (const std::optional<ControlPoints> points = controlPointsForEasingMode(mode))
            m_languageProvider->addTimingFunctionDefinitionWithVariableName(variable, points->first, points->second);
        else if (const QString builtIn = timingFunctionBuiltInNameForEasingMode(mode); !builtIn.isNull())
            m_languageProvider->addTimingFunctionDefinitionWithVariableName(variable, builtIn);
    }
}

// Makes the same choice per mode as addDefinitionCodeForTimingFunctionsWithEasingModes, but
// returns the text instead of adding it to the provider's output. A new kind of timing function
// has to be handled in both.
QString ZLProjectCodeGenerator::codeForDefinitionCodeForTimingFunctionsWithEasingModes(
    const std::set<ZLPropertyKeyframeEasingMode>& modes)
{
    QString code;
    for (const ZLPropertyKeyframeEasingMode mode : modes) {
        const QString variable = timingFunctionVariableNameForEasingMode(mode);
        if (const std::optional<ControlPoints> points = controlPointsForEasingMode(mode))
            code += m_languageProvider->codeForTimingFunctionDefinitionWithVariableName(variable, points->first, points->second);
        else if (const QString builtIn = timingFunctionBuiltInNameForEasingMode(mode); !builtIn.isNull())
            code += m_languageProvider->codeForTimingFunctionDefinitionWithVariableName(variable, builtIn);
    }
    return code;
}

// --- all standard animations

void ZLProjectCodeGenerator::addStandardAnimations()
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    for (const BundlePtr& bundle : m_standardAnimationExportBundles) {
        // The ending is added only where it is missing: "bounce" becomes "bounceAnimation", while
        // "bounceAnimation" stays as it is.
        QString methodBase = bundle->baseMethodName;
        if (!methodBase.endsWith(QLatin1String("Animation")))
            methodBase += QStringLiteral("Animation");
        platform::console::print(ZLCodeTemplate::fill("EXPORTING: %@", {methodBase}));
        // An animation that only loops never ends, so it gets no completion handling and no
        // representative animation.
        const bool completion = !bundle->hasOnlyLooping;
        provider.beginStandardAnimationWithBaseName(methodBase, bundle->animation->name(), completion, m_addAnimationSuffix);
        // The set is filled again while this bundle's keyframes are written. Without the reset, a
        // method would also define the timing functions used by the animations before it.
        m_easingModesNeeded.clear();
        generateImplmentationCodeForStandardAnimation(bundle);
        platform::throwIfCancelled();
        // Has to come after the generation, which finds out which modes are used, and before the
        // add code goes to the provider, because that code refers to these variables.
        addDefinitionCodeForTimingFunctionsWithEasingModes(m_easingModesNeeded);
        platform::throwIfCancelled();
        provider.addStandardAnimationWithBaseName(methodBase, bundle->generatedAddCode, bundle->generatedRemoveCode, completion);
        platform::throwIfCancelled();
    }
    // One shared stop method serves all the animations with a completion block, so it is added
    // once, after the loop.
    if (!m_animationBaseMethodNamesUsingCompletionBlock.isEmpty())
        provider.addAnimationDidStopMethod();
    if (!m_standardAnimationExportBundles.empty())
        provider.addRemoveAllAnimationsMethodWithBaseMethodNames(m_animationBaseMethodNamesUsingCompletionBlock,
                                                                 project()->canvas()->videoSet());
}

void ZLProjectCodeGenerator::generateImplmentationCodeForStandardAnimation(const BundlePtr& bundle)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    QString addCode;
    QString removeCode;
    // Video code goes in ahead of everything else, both in the add and in the remove code.
    if (project()->canvas()->videoSet()) {
        addCode += provider.codeForStartingVideo();
        removeCode += provider.codeForStoppingVideo();
    }
    // Zero or less means that the animation has no time scale. The variable must be declared
    // before the keyframe animations, whose durations are written as "... / timeScalar".
    if (bundle->timeScalar > 0.0f)
        addCode += provider.codeForFloatWithName(QStringLiteral("timeScalar"), bundle->timeScalar);
    if (!bundle->hasOnlyLooping) {
        // The scaled duration is worked out here as a number: 2000 ms with a scalar of 2 gives 1.0
        // s. The keyframe animations carry the division in the generated code instead, as "2.000 /
        // timeScalar", and both must come to the same length.
        float duration = float(bundle->durationInMS / 1000.0);
        if (bundle->timeScalar > 0.0f)
            duration /= bundle->timeScalar;
        addCode += provider.codeForAddingRepresentativeAnimationWithBaseName(bundle->baseMethodName, duration);
        removeCode += provider.codeForRemovingRepresentativeAnimationWithBaseName(bundle->baseMethodName);
    }
    // Also appends to removeCode, one removal for each animation it adds.
    addCode += codeForStandardAnimationTimelines(*bundle, bundle, removeCode);
    // The results are left on the bundle, where addStandardAnimations picks them up once the
    // timing functions have been defined.
    bundle->generatedAddCode = addCode;
    bundle->generatedRemoveCode = removeCode;
}

QString ZLProjectCodeGenerator::codeForStandardAnimationTimelines(const ZLAnimationExportBundle& bundle,
                                                                  const BundlePtr& bundlePtr, QString& removeCode)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    QString addCode;
    for (const auto& entry : bundle.timelinesByElement) {
        platform::throwIfCancelled();
        // The bundle does not keep its elements alive. An entry whose element is gone is left out
        // of both the add and the remove code.
        const ElementPtr element = entry.element.lock();
        if (!element)
            continue;
        for (const TimelinePtr& timeline : entry.value->allNonNilTimelines()) {
            if (timeline->isEmpty())
                continue;
            // A change of child order is not written as one animation of the parent. It becomes
            // one z-position animation for each child, all derived from the same timeline.
            if (timeline->propertyType() == Type::ChildrenZPositions) {
                // Worked out once for the timeline and shared by all the children, which saves
                // searching every keyframe's order again for each child.
                const ChildStackingIndexes stacking = childStackingIndexes(*timeline);
                // Walks the element's own children, not the ones named in the keyframes, so a
                // child that some keyframe leaves out still gets an animation.
                for (const ElementPtr& child : element->subelements()) {
                    platform::throwIfCancelled();
                    const TimelinePtr zTimeline = zPositionTimelineForChildElement(child, timeline, stacking, bundle.animation);
                    const QString variable = animationVariableNameForTimeline(zTimeline, variableNameOfElement(child));
                    // Taken from the derived timeline, so the key carries the z-position qualifier
                    // and matches the removal below.
                    const QString key = animationKeyForTimeline(zTimeline, bundle.animation);
                    addCode += generateCodeForAnimatingTimeline(zTimeline, bundlePtr, variable, child, key, false);
                    removeCode += provider.codeForRemovingAnimationWithKey(
                        key, dictionaryKeyForElement(child, Type::ZPosition), elementTypeIsLayer(child));
                }
                // The order timeline itself must not reach the general code below, which would
                // write it as a property of the parent.
                continue;
            }
            const QString variable = animationVariableNameForTimeline(timeline, variableNameOfElement(element));
            const QString key = animationKeyForTimeline(timeline, bundle.animation);
            addCode += generateCodeForAnimatingTimeline(timeline, bundlePtr, variable, element, key, false);
            removeCode += provider.codeForRemovingAnimationWithKey(
                key, dictionaryKeyForElement(element, timeline->propertyType()), elementTypeIsLayer(element));
        }
    }
    return addCode;
}

// --- one keyframe animation

QString ZLProjectCodeGenerator::generateCodeForAnimatingTimeline(const TimelinePtr& timeline, const BundlePtr& bundle,
                                                                 const QString& animationVariableName,
                                                                 const ElementPtr& element, const QString& animationKey,
                                                                 bool isSingleElement)
{
    const QString keyPath = animationKeyPathForPropertyType(timeline->propertyType());
    // Milliseconds become seconds with three decimals, so 1250 ms is written as "1.250" and no
    // millisecond is lost.
    QString duration = ZLCodeTemplate::fill("%0.3f", {timeline->durationInMS() / 1000.0});
    // The bundle may be null, in which case the duration stays a plain number and needs no
    // timeScalar variable.
    if (bundle && bundle->timeScalar > 0.0f)
        duration += QStringLiteral(" / timeScalar");
    bool repeatForever = false;
    // Stays unset unless the timeline reverses, so the provider can tell "not given" from a value.
    std::optional<bool> autoreverses;
    switch (timeline->repeatBehavior()) {
    case ZLKeyedPropertyTimelineRepeatBehavior::Forever:
        repeatForever = true;
        break;
    case ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse:
        repeatForever = true;
        autoreverses = true;
        break;
    case ZLKeyedPropertyTimelineRepeatBehavior::Never:
        break;
    }
    const QString suffix = m_addAnimationSuffix ? QStringLiteral("animationKeySuffix") : QString();
    QString values;
    QString times;
    QString timingFunctions;
    // Besides filling the three lists, this records the easing modes in m_easingModesNeeded.
    // Whoever uses the returned code has to define those timing functions ahead of it.
    populateValues(values, times, timingFunctions, timeline);
    return m_languageProvider->codeForAnimationWithVariableName(
        animationVariableName, keyPath, duration, values, times, timingFunctions, autoreverses, repeatForever, animationKey,
        suffix, dictionaryKeyForElement(element, timeline->propertyType()), isSingleElement, elementTypeIsLayer(element));
}

void ZLProjectCodeGenerator::populateValues(QString& values, QString& times, QString& timingFunctions,
                                            const TimelinePtr& timeline)
{
    // Builds three parallel lists in which times are fractions of the duration and each timing
    // function belongs to the step between two values. With keyframes at 500 ms (linear) and 1000
    // ms (ease in) in a 1000 ms timeline, the times are 0, 0.5 and 1, and the functions are
    // linearTiming and easeInTiming.
    const std::vector<std::shared_ptr<ZLPropertyKeyframe>> keyframes = timeline->keyframesSortedByTime();
    // All three lists stay as they were passed in.
    if (keyframes.empty())
        return;
    const int32_t duration = timeline->durationInMS();
    const Type type = timeline->propertyType();
    bool appendedAny = false;

    const int32_t firstTime = keyframes.front()->timeInMS();
    // The list has to begin at fraction 0, so a timeline whose first keyframe comes later gets an
    // extra entry with the value it has at time 0.
    if (firstTime > 0) {
        const QVariant startValue = timeline->valueAtTimeInMS(0);
        // The easing passed here is not written out, because the first value has no step leading
        // to it.
        appendKeyframe(values, times, timingFunctions, startValue, type, 0.0f, Easing::Linear, true, false);
        // An instant first keyframe must not be approached gradually. The start value is held
        // until half a millisecond before it: for 200 ms of 1000 that is fraction 0.1995, followed
        // by the jump at 0.2.
        if (keyframes.front()->easingMode() == Easing::Instant)
            appendKeyframe(values, times, timingFunctions, startValue, type, float((firstTime - 0.5) / duration),
                           Easing::Instant, false, false);
        appendedAny = true;
    }
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const ZLPropertyKeyframe& keyframe = *keyframes[i];
        const int32_t time = keyframe.timeInMS();
        // A timeline of zero length would divide by zero here, so its keyframes all sit at
        // fraction 0.
        const float fraction = duration == 0 ? 0.0f : float(time) / float(duration);
        const bool last = i + 1 == keyframes.size();
        // The same hold for later keyframes, with the value of the one before: an instant keyframe
        // at 600 ms of 1000 first repeats the old value at 0.5995. The first keyframe has nothing
        // before it in the list and is dealt with above.
        if (i > 0 && keyframe.easingMode() == Easing::Instant) {
            appendKeyframe(values, times, timingFunctions, timeline->valueOfKeyframe(*keyframes[i - 1]), type,
                           float((time - 0.5) / duration), Easing::Instant, false, false);
        }
        // If a start entry was added, the first keyframe is no longer the first value and so gets
        // its timing function. A single keyframe at time 0 is both first and last: one value, one
        // time, no function and no separators.
        appendKeyframe(values, times, timingFunctions, timeline->valueOfKeyframe(keyframe), type, fraction,
                       keyframe.easingMode(), !appendedAny, last);
        appendedAny = true;
    }
}

void ZLProjectCodeGenerator::appendKeyframe(QString& values, QString& times, QString& timingFunctions, const QVariant& value,
                                            ZLKeyedPropertyType type, float fractionalTime,
                                            ZLPropertyKeyframeEasingMode easing, bool isFirstValue, bool isLastValue)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    switch (zlCodeProperty(type).value) {
    case ZLCodeProperty::Value::Image:
        // The keyframe holds an image identifier, which is translated to the file name gathered
        // for it. An identifier that is not in the map gives an empty name.
        values += provider.codeForImageRefWithName(m_imageFileNameByIdentifier.value(value.toString()));
        break;
    case ZLCodeProperty::Value::ChildOrder:
        values += ZLPropertyKeyframe::describeArrayValue(value.toStringList());
        break;
    case ZLCodeProperty::Value::Number:
        values += provider.codeForBoxedNumber(zlcode::floatInRange(value.toDouble()));
        break;
    case ZLCodeProperty::Value::None:
        break;
    }
    times += provider.codeForBoxedNumber(fractionalTime);
    // Separators follow each entry but the last, so exactly one call per timeline, the final one,
    // may pass isLastValue.
    if (!isLastValue) {
        values += QStringLiteral(", ");
        times += QStringLiteral(", ");
    }
    // An easing mode describes the way into its keyframe. The first value therefore has none, and
    // n values go with n - 1 timing functions, the count a Core Animation keyframe animation
    // expects.
    if (!isFirstValue) {
        timingFunctions += timingFunctionVariableNameForEasingMode(easing);
        if (!isLastValue)
            timingFunctions += QStringLiteral(", ");
        // Recorded only for functions that are really written, so no unused definitions are
        // produced.
        m_easingModesNeeded.insert(easing);
    }
}

ZLProjectCodeGenerator::ChildStackingIndexes ZLProjectCodeGenerator::childStackingIndexes(const ZLKeyedPropertyTimeline& parentTimeline)
{
    // Entry i belongs to keyframe i in time order, and zPositionTimelineForChildElement relies on
    // that pairing. An order of a, b, c gives a 0, b 1 and c 2.
    ChildStackingIndexes indexes;
    for (const auto& parentKeyframe : parentTimeline.keyframesSortedByTime()) {
        // The reference is good only until the next entry is added, since the vector may move its
        // contents then.
        QHash<QString, qsizetype>& positions = indexes.emplace_back();
        const QStringList& order = parentKeyframe->arrayPropertyValue();
        positions.reserve(order.size());
        // From the back: a child listed twice stands at its first place.
        for (qsizetype i = order.size() - 1; i >= 0; --i)
            positions.insert(order.at(i), i);
    }
    return indexes;
}

ZLProjectCodeGenerator::TimelinePtr ZLProjectCodeGenerator::zPositionTimelineForChildElement(const ElementPtr& child,
                                                                                             const TimelinePtr& parentTimeline,
                                                                                             const ChildStackingIndexes& stacking,
                                                                                             const AnimationPtr& animation)
{
    // A timeline made just for the export: the caller turns it into code, and nothing here adds it
    // to the child's own timelines.
    const TimelinePtr timeline = ZLKeyedPropertyTimeline::create(child, Type::ZPosition, animation);
    timeline->setRepeatBehavior(parentTimeline->repeatBehavior());
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> keyframes;
    const auto parentKeyframes = parentTimeline->keyframesSortedByTime();
    keyframes.reserve(parentKeyframes.size());
    for (size_t i = 0; i < parentKeyframes.size(); ++i) {
        const ZLPropertyKeyframe& parentKeyframe = *parentKeyframes[i];
        auto keyframe = std::make_shared<ZLPropertyKeyframe>();
        keyframe->setValueType(ZLValueType::Float);
        keyframe->setTimeInMS(parentKeyframe.timeInMS());
        // Time and easing are copied unchanged, so all the children of one parent change places at
        // the same moments.
        keyframe->setEasingMode(parentKeyframe.easingMode());
        // Looked up by keyframe position, so stacking must come from this same parent timeline;
        // at() throws if it has fewer entries. The -1 marks a child that this keyframe does not
        // list.
        const qsizetype index = stacking.at(i).value(child->identifier(), -1);
        // The place in the order is used directly as the z position: the first child gets 0 and
        // lies furthest back, and later ones lie in front of it. An unlisted child gets the
        // NotFound value instead of a place.
        keyframe->setFloatPropertyValue(index < 0 ? double(ZLKeyedPropertyTimeline::NotFound) : double(index));
        keyframes.push_back(keyframe);
    }
    timeline->setKeyframes(keyframes);
    return timeline;
}
