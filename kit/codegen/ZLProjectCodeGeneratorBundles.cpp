// The export bundles of ZLProjectCodeGenerator: base method names, the name grammar of the
// variants ("_ignore_", "sliced", "speed", "pngs") and the pinning of timelines to the
// animation's duration.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// The integer value of a text as C's atoi reads it: leading white space skipped, an optional
// sign, the digits up to the first other character; 0 without digits; clamped to 32 bits.
int32_t integerValueOf(const QString& text)
{
    // Reads in three steps: white space, one optional sign, then digits. "12abc" gives 12, "-7"
    // gives -7, and "x5" gives 0 because the digit loop stops at once.
    qsizetype i = 0;
    while (i < text.size() && platform::strings::isWhitespace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // The cap is one above the 32-bit maximum so that -2147483648 can still be reached after
        // negation. Capping after each digit also keeps the 64-bit product from overflowing on
        // long digit strings: "3000000000" is held at 2147483648 and the final clamp makes it
        // 2147483647.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rotation, opacity, x scale, y scale, x position, y position, image contents, children z order.
std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> timelinesInPinningOrder(const ZLElementTimelines& timelines)
{
    // An entry may be null, so the caller tests each pointer before using it.
    return {timelines.zRotation(), timelines.opacity(),   timelines.xScale(),   timelines.yScale(),
            timelines.xPosition(), timelines.yPosition(), timelines.contents(), timelines.childrenZPositions()};
}

} // namespace

// Gives each animation name a method base name, with its first letter in upper case. Run this
// before the bundles are created: generateCodeBundleForAnimation looks plain animations up in this
// map, and a missing entry would yield an empty name. The map is keyed by name, so of two
// animations with the same name the later one's entry stays.
void ZLProjectCodeGenerator::createAnimationsBaseNameMapForAnimations(const std::vector<AnimationPtr>& animations)
{
    m_baseMethodNameByAnimationName.clear();
    QSet<QString> taken;
    for (const AnimationPtr& animation : animations) {
        const QString identifier = codeFriendlyNameFromName(animation->name(), &taken);
        taken.insert(identifier);
        m_baseMethodNameByAnimationName.insert(animation->name(), zl_stringByUppercasingFirstLetter(identifier));
    }
}

// Rebuilds the export lists from scratch, so it can be run again without doubling bundles. Each
// animation that is not ignored becomes one bundle, gets a base name that does not clash, and is
// then filed by type.
void ZLProjectCodeGenerator::createAnimationExportBundlesForAnimations(const std::vector<AnimationPtr>& animations)
{
    m_singleFrameAnimationExportBundles.clear();
    m_standardAnimationExportBundles.clear();
    m_frameSlicedAnimationExportBundles.clear();
    m_pngGeneratorAnimationExportBundles.clear();
    m_reversedAnimationExportBundles.clear();
    m_animationBaseMethodNamesUsingCompletionBlock.clear();

    // A base name is noted for the completion block only if some element's timelines do not loop,
    // and only once even if several bundles carry it.
    auto fileAsStandard = [this](const BundlePtr& bundle) {
        m_standardAnimationExportBundles.push_back(bundle);
        if (!bundle->hasOnlyLooping && !m_animationBaseMethodNamesUsingCompletionBlock.contains(bundle->baseMethodName))
            m_animationBaseMethodNamesUsingCompletionBlock.append(bundle->baseMethodName);
    };
    QSet<QString> usedBaseNames;
    QSet<QString> usedAnimationNames;
    for (const AnimationPtr& animation : animations) {
        if (animation->name().startsWith(QLatin1String("_ignore_")))
            continue;
        // The bundle comes first because its type and base name decide whether it has to be
        // renamed below.
        const BundlePtr bundle = generateCodeBundleForAnimation(animation);
        // Animations that share a name would share their methods: each gets its own.
        const bool sliced = bundle->type == ZLAnimationExportBundleType::FrameSlicedAnimation;
        // Sliced names need the second test because their base names are not written back to the
        // map: "walk_sliced_10" and "walk_sliced_20" both reduce to the base of "walk", and the
        // later one is numbered until it is free.
        if (usedAnimationNames.contains(animation->name()) || (sliced && usedBaseNames.contains(bundle->baseMethodName)))
            bundle->baseMethodName = ZLCodeDialect::numberedWhile(bundle->baseMethodName, [&usedBaseNames](const QString& name) {
                return usedBaseNames.contains(name);
            });
        usedAnimationNames.insert(animation->name());
        usedBaseNames.insert(bundle->baseMethodName);
        switch (bundle->type) {
        case ZLAnimationExportBundleType::SingleFrameState:
            m_singleFrameAnimationExportBundles.push_back(bundle);
            break;
        case ZLAnimationExportBundleType::StandardAnimation:
            fileAsStandard(bundle);
            break;
        case ZLAnimationExportBundleType::FrameSlicedAnimation:
            m_frameSlicedAnimationExportBundles.push_back(bundle);
            break;
        case ZLAnimationExportBundleType::PngGeneratorAnimation:
            m_pngGeneratorAnimationExportBundles.push_back(bundle);
            break;
        // A reversed animation is filed twice: as a standard one for its forward methods, and here
        // for addReversedAnimations.
        case ZLAnimationExportBundleType::Reversed:
            m_reversedAnimationExportBundles.push_back(bundle);
            fileAsStandard(bundle);
            break;
        }
    }
}

// Collects the timelines and the common duration first, then reads the variant from the
// animation's name and picks type and base name from it.
ZLProjectCodeGenerator::BundlePtr ZLProjectCodeGenerator::generateCodeBundleForAnimation(const AnimationPtr& animation)
{
    auto bundle = std::make_shared<ZLAnimationExportBundle>();
    bundle->animation = animation;
    bundle->hasLooping = false;
    // Starts as true and is cleared by the first element whose timelines do not loop. With no
    // timelines at all it stays true while hasLooping stays false.
    bundle->hasOnlyLooping = true;

    // Elements in tree order (masks after their element); timelines of elements that are no
    // longer in the project are not exported.
    int32_t duration = 0;
    const std::shared_ptr<ZLProject> copy = project();
    const std::vector<ElementPtr> elements =
        copy && copy->canvas() ? copy->canvas()->elementAndAllDescendantsIncludingMasks() : std::vector<ElementPtr>();
    for (const ElementPtr& element : elements) {
        platform::throwIfCancelled();
        const std::shared_ptr<ZLElementTimelines> timelines = animation->timelinesForElementIdentifier(element->identifier());
        if (!timelines)
            continue;
        bundle->timelinesByElement.push_back({element, timelines});
        // The bundle lasts as long as its longest timelines: 400 ms and 1000 ms give 1000.
        duration = std::max(duration, timelines->maxDurationInMS());
        if (timelines->hasLooping())
            bundle->hasLooping = true;
        else
            bundle->hasOnlyLooping = false;
    }
    bundle->durationInMS = duration;
    // Must follow the loop, since it needs both the finished list of timelines and the final
    // duration.
    pinTimelinesToDuration(*bundle);

    // The last two parts are marker and number, and what precedes them is the base:
    // "walk_fast_sliced_12" gives the marker "sliced", the number 12 and the base "walk_fast". At
    // least three parts are required so that a base remains, hence "sliced_12" is a plain name.
    // For "speed" the number is a percentage, so 50 becomes 0.5; for "pngs" it is a time step in
    // milliseconds.
    const QStringList parts = animation->name().split(QLatin1Char('_'));
    if (parts.size() >= 3) {
        const QString& marker = parts.at(parts.size() - 2);
        const int32_t number = integerValueOf(parts.last());
        if (marker == QLatin1String("sliced"))
            bundle->numberOfFrameSlices = number;
        else if (marker == QLatin1String("speed"))
            bundle->timeScalar = float(number) / 100.0f;
        else if (marker == QLatin1String("pngs"))
            bundle->generatePNGsDeltaTimeInMS = float(number);
    }

    // A number that is zero, negative or unreadable fails its own test here, so such a name does
    // not select its variant.
    if (bundle->numberOfFrameSlices > 0) {
        bundle->type = ZLAnimationExportBundleType::FrameSlicedAnimation;
        bundle->baseMethodName = baseMethodNameFromSpecialNameComponents(parts);
    } else if (bundle->timeScalar > 0.0f) {
        bundle->type = ZLAnimationExportBundleType::StandardAnimation;
        bundle->baseMethodName = baseMethodNameFromSpecialNameComponents(parts);
        // The full name's entry is replaced by the reduced one, so later lookups by animation name
        // find the name that is exported, and special names derived afterwards avoid it.
        m_baseMethodNameByAnimationName.insert(animation->name(), bundle->baseMethodName);
    } else if (bundle->generatePNGsDeltaTimeInMS > 0.0f) {
        bundle->type = ZLAnimationExportBundleType::PngGeneratorAnimation;
        bundle->baseMethodName = baseMethodNameFromSpecialNameComponents(parts);
    } else {
        bundle->type = ZLAnimationExportBundleType::StandardAnimation;
        bundle->baseMethodName = m_baseMethodNameByAnimationName.value(animation->name());
    }
    return bundle;
}

// Sets the bundle's duration on the export copy's counterpart of each timeline that has keyframes.
// Without an export copy there is nothing to pin.
void ZLProjectCodeGenerator::pinTimelinesToDuration(const ZLAnimationExportBundle& bundle)
{
    if (!m_exportCopy)
        return;
    for (const auto& entry : bundle.timelinesByElement) {
        platform::throwIfCancelled();
        for (const TimelinePtr& timeline : timelinesInPinningOrder(*entry.value)) {
            if (!timeline || timeline->isEmpty())
                continue;
            try {
                m_exportCopy->timeline(timeline).EXPORT_setDurationInTimeInMS(bundle.durationInMS);
            } catch (const std::invalid_argument&) {
                // Not a timeline of the export copy: it is never written.
            }
        }
    }
}

// Drops marker and number, makes an identifier of the rest and numbers it until no value of the
// base name map equals it. If "walk" already owns "Walk", then "walk_sliced_12" has to take a
// numbered name.
QString ZLProjectCodeGenerator::baseMethodNameFromSpecialNameComponents(const QStringList& components)
{
    const QString joined = components.mid(0, std::max<qsizetype>(components.size() - 2, 0)).join(QLatin1Char('_'));
    const QList<QString> taken = m_baseMethodNameByAnimationName.values();
    QString identifier = codeFriendlyNameFromName(joined, nullptr);
    // The comparison uses the upper-case form because the map stores names that way. Spaces are
    // stripped from each numbered name, as the result has to be an identifier.
    while (taken.contains(zl_stringByUppercasingFirstLetter(identifier)))
        identifier = zl_stringByGettingNextNumberedName(identifier).remove(QLatin1Char(' '));
    return zl_stringByUppercasingFirstLetter(identifier);
}
