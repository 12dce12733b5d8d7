/*
 * Implements one keyframe of a property timeline: its time, value, easing and the marks of a
 * live-recorded run. The keyframe holds its timeline weakly and goes through it to find
 * neighbours, check for occupied times, register undo and announce changes; without a timeline,
 * setters just store and neighbour lookups give null. Marking a keyframe as recorded also sets its
 * easing, so the order of those calls matters. The static functions translate easing modes and
 * property types to names, curves and layer key paths.
 */
#include "kit/timelines/ZLPropertyKeyframe.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLTimeDifference.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Uuid.h"

#include <limits>

namespace {

using Mode = ZLPropertyKeyframeEasingMode;
using Type = ZLKeyedPropertyType;

// One row per easing mode, shared by the conversions to and from text and by the inverse lookup.
struct EasingModeInfo {
    Mode mode;
    const char* name;
    Mode inverse;
};

// Row order must follow the enum values, which start at -1, because infoFor indexes by value plus
// one. Inverses come in pairs, so inverting twice gives the first mode back.
const EasingModeInfo g_easingModes[] = {
    { Mode::Instant, "instant", Mode::Instant },
    { Mode::Linear, "linear", Mode::Linear },
    { Mode::EaseIn, "easeIn", Mode::EaseOut },
    { Mode::EaseOut, "easeOut", Mode::EaseIn },
    { Mode::EaseInOut, "easeInOut", Mode::EaseInOut },
    { Mode::Anticipate, "anticipate", Mode::Overshoot },
    { Mode::Overshoot, "overshoot", Mode::Anticipate },
    { Mode::AnticOver, "anticOver", Mode::AnticOver },
};

const EasingModeInfo* infoFor(Mode mode)
{
    // Keeps an unknown value from indexing outside the table; callers have to handle the null.
    if (!zlEasingModeIsKnown(mode))
        return nullptr;
    return &g_easingModes[int64_t(mode) + 1];
}

// The float properties whose stored values are compared directly.
bool comparesStoredFloats(Type type)
{
    return ZLKeyedPropertyTimeline::propertyTypeIsFloat(type);
}

// Strings print bare when they hold only these characters, quoted otherwise.
bool printsBare(const QString& text)
{
    // An empty string is quoted, since printed bare it would leave nothing to see in the list.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '$' || u == '+' || u == '/' || u == ':' || u == '.' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}

QString quotedIfNeeded(const QString& text)
{
    if (printsBare(text))
        return text;
    QString escaped = text;
    // Backslashes are doubled first. Done later, this would also double the ones that the next two
    // steps add.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

ZLPropertyKeyframe::ZLPropertyKeyframe() = default;

// The value type is copied from the timeline once and decides which value field counts; a keyframe
// without a timeline counts as Float.
ZLPropertyKeyframe::ZLPropertyKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
    : m_timeline(timeline)
    , m_valueType(timeline ? timeline->valueType() : ZLValueType::Float)
    , m_identifier(platform::newUuidString())
{
}

std::shared_ptr<ZLPropertyKeyframe> ZLPropertyKeyframe::create(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    // Undo and change notices need a shared owner, found through weak_from_this. A keyframe built
    // outside a shared pointer skips both.
    return std::make_shared<ZLPropertyKeyframe>(timeline);
}

bool ZLPropertyKeyframe::setTimeInMS(int32_t timeInMS)
{
    const auto timeline = m_timeline.lock();
    // Times within a timeline are distinct: a time another keyframe holds is refused.
    if (timeline && m_listed && timeInMS != m_timeInMS) {
        const auto occupant = timeline->existingKeyframeAtTimeInMS(timeInMS);
        if (occupant && occupant.get() != this)
            return false;
    }
    const int32_t oldTimeInMS = m_timeInMS;
    m_timeInMS = timeInMS;
    if (timeline && m_listed)
        timeline->keyframeTimeDidChange(*this, oldTimeInMS);
    const auto self = weak_from_this().lock();
    if (timeline && self)
        timeline->postChanged(self);
    return true;
}

void ZLPropertyKeyframe::setEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    // Without a timeline, or for a keyframe not held by a shared pointer, only the store happens.
    const auto timeline = m_timeline.lock();
    const auto self = weak_from_this().lock();
    if (timeline && self) {
        const Mode oldMode = m_easingMode;
        // The undo step calls this same setter, which registers the opposite change in turn, so
        // the change can be redone. It captures a strong pointer, so the keyframe lives as long as
        // the step does.
        timeline->registerUndo(this, [self, oldMode] { self->setEasingMode(oldMode); });
    }
    m_easingMode = mode;
    if (timeline && self)
        timeline->postChanged(self);
}

void ZLPropertyKeyframe::setLiveRecorded(bool liveRecorded)
{
    m_liveRecorded = liveRecorded;
    // Clearing the mark leaves the easing as it is.
    if (!liveRecorded)
        return;
    setEasingMode(Mode::Linear);
    const auto previous = prevKeyframe();
    // A gap of 250 ms or more to the previous recorded keyframe makes this one Instant; at 249 ms
    // it stays Linear. The time must be set and the timeline must be able to find the neighbour
    // before this runs.
    if (previous && previous->liveRecorded() && timeDifference(m_timeInMS, previous->timeInMS()) >= 250)
        setEasingMode(Mode::Instant);
}

// Call this, and setLiveRecordedEnd, after setLiveRecorded(true), which would otherwise replace
// the Instant easing set here with its own choice.
void ZLPropertyKeyframe::setLiveRecordedStart(bool start)
{
    m_liveRecordedStart = start;
    if (start)
        setEasingMode(Mode::Instant);
}

void ZLPropertyKeyframe::setLiveRecordedEnd(bool end)
{
    m_liveRecordedEnd = end;
    if (end)
        setEasingMode(Mode::Instant);
}

// Both run walks are loops rather than recursion: a recorded run can hold many thousands of
// keyframes.
std::shared_ptr<ZLPropertyKeyframe> ZLPropertyKeyframe::liveRecordedFirstKF() const
{
    auto keyframe = std::const_pointer_cast<ZLPropertyKeyframe>(weak_from_this().lock());
    // The walk begins at this keyframe, so a start keyframe returns itself. Reaching an unrecorded
    // keyframe or the front of the timeline before a start gives null.
    while (keyframe && keyframe->liveRecorded()) {
        if (keyframe->liveRecordedStart())
            return keyframe;
        keyframe = keyframe->prevKeyframe();
    }
    return nullptr;
}

std::shared_ptr<ZLPropertyKeyframe> ZLPropertyKeyframe::liveRecordedLastKF() const
{
    auto keyframe = std::const_pointer_cast<ZLPropertyKeyframe>(weak_from_this().lock());
    if (!m_liveRecorded || !keyframe)
        return nullptr;
    while (!keyframe->liveRecordedEnd()) {
        keyframe = keyframe->nextKeyframe();
        // Tested after the step, so the start mark of the keyframe asked does not end the walk.
        // Another start, an unrecorded keyframe or the end of the timeline means the run has no
        // closing keyframe and gives null.
        if (!keyframe || !keyframe->liveRecorded() || keyframe->liveRecordedStart())
            return nullptr;
    }
    return keyframe;
}

int64_t ZLPropertyKeyframe::index() const
{
    const auto timeline = m_timeline.lock();
    return timeline ? timeline->indexOfKeyframe(*this) : ZLKeyedPropertyTimeline::NotFound;
}

std::shared_ptr<ZLPropertyKeyframe> ZLPropertyKeyframe::nextKeyframe() const
{
    const auto timeline = m_timeline.lock();
    // Adding 1 to the largest time would overflow; nothing can follow it anyway.
    if (!timeline || m_timeInMS == std::numeric_limits<int32_t>::max())
        return nullptr;
    // Times are distinct whole milliseconds, so the neighbour of a keyframe at 500 is the first
    // one at 501 or later. This works from the time alone, without the keyframe's index.
    return timeline->keyframeAtOrAfterTimeInMS(m_timeInMS + 1);
}

std::shared_ptr<ZLPropertyKeyframe> ZLPropertyKeyframe::prevKeyframe() const
{
    const auto timeline = m_timeline.lock();
    if (!timeline || m_timeInMS == std::numeric_limits<int32_t>::min())
        return nullptr;
    return timeline->keyframeAtOrBeforeTimeInMS(m_timeInMS - 1);
}

QVariant ZLPropertyKeyframe::propertyValue() const
{
    switch (m_valueType) {
    case ZLValueType::Float:
        return QVariant(m_floatValue);
    case ZLValueType::String:
        return QVariant(m_stringValue);
    case ZLValueType::Array:
        return QVariant(m_arrayValue);
    }
    return QVariant();
}

bool ZLPropertyKeyframe::valueIsEqualToKeyframeValue(const ZLPropertyKeyframe& other) const
{
    const auto timeline = m_timeline.lock();
    const auto otherTimeline = other.m_timeline.lock();
    // Values of different property types never count as equal, even when the numbers match. A
    // keyframe whose timeline is gone equals nothing, itself included.
    if (!timeline || !otherTimeline || timeline->propertyType() != otherTimeline->propertyType())
        return false;
    const Type type = timeline->propertyType();
    if (type == Type::ImageContents)
        return m_stringValue == other.m_stringValue;
    if (type == Type::ChildrenZPositions)
        return m_arrayValue == other.m_arrayValue;
    if (comparesStoredFloats(type))
        return m_floatValue == other.m_floatValue;
    return false;
}

bool ZLPropertyKeyframe::isEqualToSetupValue() const
{
    const auto timeline = m_timeline.lock();
    if (!timeline)
        return false;
    const Type type = timeline->propertyType();
    const QVariant setup = timeline->setupValue();
    if (type == Type::ImageContents)
        return m_stringValue == setup.toString();
    if (type == Type::ChildrenZPositions)
        return m_arrayValue == setup.toStringList();
    if (comparesStoredFloats(type))
        return timeline->valueOfKeyframe(*this).toFloat() == float(setup.toDouble());
    return false;
}

QString ZLPropertyKeyframe::debugDescription() const
{
    QString prefix;
    // The test for both marks comes first, since either single test would also match such a
    // keyframe and hide the other mark.
    if (m_liveRecordedStart && m_liveRecordedEnd)
        prefix = QStringLiteral("LIVE[SE]_");
    else if (m_liveRecordedStart)
        prefix = QStringLiteral("LIVE[S]_");
    else if (m_liveRecordedEnd)
        prefix = QStringLiteral("LIVE[E]_");
    else if (m_liveRecorded)
        prefix = QStringLiteral("LIVE_");
    // Linear is left out to keep the text short. A start keyframe at 1001 ms with Instant easing
    // prints LIVE[S]_1001(instant) before its value.
    const QString easing = m_easingMode == Mode::Linear
        ? QString()
        : QStringLiteral("(%1)").arg(stringFromEasingMode(m_easingMode));
    QString value;
    switch (m_valueType) {
    case ZLValueType::Float:
        value = platform::strings::describeNumber(m_floatValue);
        break;
    case ZLValueType::String:
        value = m_stringValue;
        break;
    case ZLValueType::Array:
        value = describeArrayValue(m_arrayValue);
        break;
    }
    // All four parts go into a single arg call, so a percent sign with a digit inside a string
    // value is not taken for a place marker.
    return QStringLiteral("<%1%2%3|%4>").arg(prefix, QString::number(m_timeInMS), easing, value);
}

const ZLAnimationTimingFunction* ZLPropertyKeyframe::timingFunctionForEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    switch (mode) {
    // Instant shares the linear curve, so the curve alone does not tell the two apart; code that
    // needs the jump must look at the mode. A value outside the enum gives null.
    case Mode::Instant:
    case Mode::Linear:
        return kZLAnimationTimingFunctionLinear;
    case Mode::EaseIn:
        return kZLAnimationTimingFunctionEaseIn;
    case Mode::EaseOut:
        return kZLAnimationTimingFunctionEaseOut;
    case Mode::EaseInOut:
        return kZLAnimationTimingFunctionEaseInOut;
    case Mode::Anticipate:
        return kZLAnimationTimingFunctionAnticipate;
    case Mode::Overshoot:
        return kZLAnimationTimingFunctionOvershoot;
    case Mode::AnticOver:
        return kZLAnimationTimingFunctionAnticOver;
    }
    return nullptr;
}

QString ZLPropertyKeyframe::stringFromEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    const EasingModeInfo* info = infoFor(mode);
    // An unknown mode is written as linear, matching easingModeFromString, which reads an unknown
    // name as Linear.
    return QString::fromLatin1(info ? info->name : "linear");
}

ZLPropertyKeyframeEasingMode ZLPropertyKeyframe::easingModeFromString(const QString& name)
{
    for (const EasingModeInfo& info : g_easingModes) {
        // The match is exact and case-sensitive: easeIn is found, while EaseIn falls through to
        // Linear.
        if (name == QLatin1String(info.name))
            return info.mode;
    }
    return Mode::Linear;
}

ZLPropertyKeyframeEasingMode ZLPropertyKeyframe::inverseOfEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    const EasingModeInfo* info = infoFor(mode);
    // An unknown mode comes back unchanged.
    return info ? info->inverse : mode;
}

QString ZLPropertyKeyframe::keyPathForPropertyType(ZLKeyedPropertyType type)
{
    switch (type) {
    case Type::ImageContents:
        return QStringLiteral("contents");
    case Type::Opacity:
        return QStringLiteral("opacity");
    case Type::Rotation:
        return QStringLiteral("transform.rotation.z");
    // Both types drive the same layer property, so a key path cannot be turned back into one
    // property type.
    case Type::ChildrenZPositions:
    case Type::ZPosition:
        return QStringLiteral("zPosition");
    case Type::XScale:
        return QStringLiteral("transform.scale.x");
    case Type::YScale:
        return QStringLiteral("transform.scale.y");
    case Type::XPosition:
        return QStringLiteral("transform.translation.x");
    case Type::YPosition:
        return QStringLiteral("transform.translation.y");
    // KeyAll names no single layer property and yields a null string, as does a value outside the
    // enum.
    case Type::KeyAll:
        break;
    }
    return QString();
}

QString ZLPropertyKeyframe::describeArrayValue(const QStringList& values)
{
    // Handled apart because joining no lines would leave a blank indented line between the
    // parentheses.
    if (values.isEmpty())
        return QStringLiteral("(\n)");
    QStringList lines;
    lines.reserve(values.size());
    for (const QString& value : values)
        lines.append(quotedIfNeeded(value));
    // Each value gets its own line with four spaces of indent, with commas between values and none
    // after the last.
    return QStringLiteral("(\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}
