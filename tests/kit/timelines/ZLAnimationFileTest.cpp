// Animation files: round trips through the JSON text, files written by other versions
// (fixtures), the reader's errors, and writing package entries.
#include "kit/document/SerializationError.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

using modeltest::ProjectFixture;
using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

// Shared with the fixture files: their timelines are filed under this identifier, and they are
// only read if the project has an element that carries it.
const QString kElementIdentifier = QStringLiteral("E0000000-0000-4000-8000-000000000001");

// A fixture that cannot be opened gives empty bytes and no failure here; the test notices when the
// content it expects is absent.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/animations/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Text whose top level is not an object gives an empty object, so callers need no null check. The
// object is copied out because the parsed value ends with this function.
JsonObject fixtureObject(const QString& name)
{
    JsonValue value = platform::JsonReader::parse(fixtureBytes(name));
    return value.isObject() ? *value.object() : JsonObject();
}

// Everything of a keyframe that the file carries.
struct KeyframeRecord {
    int32_t time;
    Mode easing;
    QString identifier;
    bool recorded, start, end;
    ZLValueType valueType;
    // Compared with plain equality and no tolerance, so a round trip has to bring back exactly the
    // same number.
    double value;
    QString string;
    QStringList array;
    bool operator==(const KeyframeRecord&) const = default;
};

struct TimelineRecord {
    ZLKeyedPropertyType type;
    Repeat repeat;
    std::vector<KeyframeRecord> keyframes;
    bool operator==(const TimelineRecord&) const = default;
};

// Flattens a live timeline into values, in time order, so that timelines belonging to two
// different animations can be compared even though they share no objects.
TimelineRecord record(const ZLKeyedPropertyTimeline& timeline)
{
    TimelineRecord result { timeline.propertyType(), timeline.repeatBehavior(), {} };
    for (const auto& k : timeline.keyframesSortedByTime())
        result.keyframes.push_back({ k->timeInMS(), k->easingMode(), k->identifier(), k->liveRecorded(), k->liveRecordedStart(),
                                     k->liveRecordedEnd(), k->valueType(), k->floatPropertyValue(), k->stringPropertyValue(),
                                     k->arrayPropertyValue() });
    return result;
}

// The timelines with keyframes, by element identifier and slot.
std::map<QString, std::vector<TimelineRecord>> recordBundles(const ZLAnimation& animation)
{
    // Keyed by identifier, so the order in which an animation lists its elements has no effect on
    // the comparison. Within one element the order of the timelines does count.
    std::map<QString, std::vector<TimelineRecord>> result;
    for (const QString& identifier : animation.identifiersForElementsWithTimelines()) {
        for (const auto& timeline : animation.timelinesForElementIdentifier(identifier)->allTimelines()) {
            // Skipping empty timelines also leaves out an element that has nothing but empty ones,
            // because its map entry is created by the first push.
            if (!timeline->isEmpty())
                result[identifier].push_back(record(*timeline));
        }
    }
    return result;
}

// Tests write keyframes through the element's own timelines and then serialize the animation. The
// two are connected because the animation is selected in the constructor.
struct FileFixture : ProjectFixture {
    std::shared_ptr<ZLElement> element;
    std::shared_ptr<ZLAnimation> animation = ZLAnimation::create();

    FileFixture()
    {
        element = ZLElement::create();
        // Set before the element joins the project, so it is never known there under a generated
        // identifier.
        element->setIdentifier(kElementIdentifier);
        add(element, QStringLiteral("Box"));
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
    }

    // Written as text, parsed and read back against the same project.
    std::shared_ptr<ZLAnimation> readBack(const ZLAnimation& source)
    {
        const QByteArray text = source.jsonData();
        // Writing gives empty bytes on failure, and this reports it before the parse below runs on
        // nothing.
        EXPECT_FALSE(text.isEmpty());
        JsonValue parsed = platform::JsonReader::parse(text);
        return ZLAnimation::deserialize(*parsed.object(), project);
    }

    // The slot function picks one timeline out of the bundle. The result is null when the
    // animation has no bundle for the element, so callers assert on it before use.
    std::shared_ptr<ZLKeyedPropertyTimeline> timelineOf(const ZLAnimation& read, const std::shared_ptr<ZLElement>& e,
                                                        std::shared_ptr<ZLKeyedPropertyTimeline> (*slot)(const ZLElementTimelines&))
    {
        const auto bundle = read.timelinesForElementIdentifier(e->identifier());
        return bundle ? slot(*bundle) : nullptr;
    }
};

// Free functions with one common signature, so that any of them can be passed as the plain
// function pointer that timelineOf takes.
std::shared_ptr<ZLKeyedPropertyTimeline> xPositionSlot(const ZLElementTimelines& b) { return b.xPosition(); }
std::shared_ptr<ZLKeyedPropertyTimeline> opacitySlot(const ZLElementTimelines& b) { return b.opacity(); }
std::shared_ptr<ZLKeyedPropertyTimeline> rotationSlot(const ZLElementTimelines& b) { return b.zRotation(); }

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(ZLAnimationFileTest, EmptyAnimationIsWrittenWithNullKeyAllAndNoElements)
{
    FileFixture fx;
    const JsonObject json = fx.animation->serialize();
    EXPECT_EQ(json.string("identifier"), fx.animation->identifier());
    EXPECT_EQ(json.string("name"), QStringLiteral("Untitled Animation"));
    // The key is present with a null value and not left out; the reader treats an absent key as an
    // error.
    EXPECT_TRUE(json.value("keyall_timeline").isNull());
    ASSERT_TRUE(json.object("element_timelines"));
    EXPECT_TRUE(json.object("element_timelines")->empty());

    const auto read = fx.readBack(*fx.animation);
    EXPECT_EQ(read->identifier(), fx.animation->identifier());
    EXPECT_TRUE(read->masterKeyframesTimeline()->isEmpty());
    // Although the file held null, reading still makes an empty Key All timeline and links it to
    // the new animation.
    EXPECT_EQ(read->masterKeyframesTimeline()->zlanimation(), read);
    EXPECT_TRUE(read->allElementTimelines().empty());
    EXPECT_EQ(read->project(), fx.project);
    // Reading ties the animation to its project but adds it to no manager; that is left to the
    // caller.
    EXPECT_FALSE(read->animationsManager());
}

TEST(ZLAnimationFileTest, EveryEasingRepeatKeyAllImageAndZOrderValueSurvivesWritingAndReading)
{
    FileFixture fx;
    const auto group = fx.add(ZLElement::create(), QStringLiteral("Group"));
    const auto back = fx.add(ZLElement::create(), QStringLiteral("Back"), group);
    const auto front = fx.add(ZLElement::create(), QStringLiteral("Front"), group);
    const auto bundle = fx.element->timelines();
    ASSERT_TRUE(bundle);

    // One keyframe per easing mode, with values that need every digit.
    const Mode modes[] = { Mode::Instant, Mode::Linear, Mode::EaseIn, Mode::EaseOut,
                           Mode::EaseInOut, Mode::Anticipate, Mode::Overshoot, Mode::AnticOver };
    int32_t time = 0;
    // Eight keyframes 333 ms apart. The value grows by 111 each time, from -12.5 at 0 ms through
    // 98.5 at 333 ms to 764.5 at 2331 ms, so each easing sits on a keyframe with its own time and
    // value.
    for (const Mode mode : modes) {
        const auto keyframe = bundle->xPosition()->setFloatPropertyValueAtTimeInMS(-12.5 + time / 3.0, time);
        ASSERT_TRUE(keyframe);
        keyframe->setEasingMode(mode);
        time += 333;
    }
    // Live-recorded keyframes keep the easing they were given afterwards.
    const auto recorded = bundle->zRotation()->setFloatPropertyValueAtTimeInMS(0.7, 100);
    // The flags come first and the easing last, so what is tested is an easing chosen on a
    // keyframe that already counts as recorded.
    recorded->setLiveRecorded(true);
    recorded->setLiveRecordedStart(true);
    recorded->setEasingMode(Mode::Overshoot);
    const auto recordedEnd = bundle->zRotation()->setFloatPropertyValueAtTimeInMS(1.1, 400);
    recordedEnd->setLiveRecorded(true);
    recordedEnd->setLiveRecordedEnd(true);
    recordedEnd->setEasingMode(Mode::EaseInOut);

    const Repeat repeats[] = { Repeat::Never, Repeat::Forever, Repeat::ForeverAutoreverse };
    // Paired by index with the repeats above: opacity never repeats, x scale repeats forever and y
    // scale reverses. Each gets one keyframe at 600 ms, with 0.25, 0.5 and 0.75.
    const std::shared_ptr<ZLKeyedPropertyTimeline> repeating[] = { bundle->opacity(), bundle->xScale(), bundle->yScale() };
    for (int i = 0; i < 3; ++i) {
        repeating[i]->setFloatPropertyValueAtTimeInMS(0.25 * (i + 1), 600);
        repeating[i]->setRepeatBehavior(repeats[i]);
    }
    bundle->contents()->setStringPropertyValueAtTimeInMS(QStringLiteral("I0000000-0000-4000-8000-00000000000A"), 0);
    // A keyframe without an image is still a keyframe and must not vanish from the file.
    bundle->contents()->setStringPropertyValueAtTimeInMS(QString(), 900);
    // Front comes before back, the reverse of the order they were added in, so the stored order
    // cannot be mistaken for the default one.
    group->timelines()->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ front->identifier(), back->identifier() }, 700);
    // An empty order has to survive as an empty array, distinct from an absent value.
    group->timelines()->childrenZPositions()->setArrayPropertyValueAtTimeInMS({}, 800);
    // Key All keyframes last, so that they pin nothing in the timelines above.
    fx.animation->addKeyAll(250);
    fx.animation->addKeyAll(5000);

    const auto read = fx.readBack(*fx.animation);
    EXPECT_EQ(read->identifier(), fx.animation->identifier());
    EXPECT_EQ(read->name(), fx.animation->name());
    EXPECT_EQ(record(*read->masterKeyframesTimeline()), record(*fx.animation->masterKeyframesTimeline()));
    // The comparison above would also pass if both sides were empty, so the count is pinned on its
    // own.
    EXPECT_EQ(read->masterKeyframesTimeline()->keyframesCount(), 2);
    EXPECT_EQ(recordBundles(*read), recordBundles(*fx.animation));
    // Written again, the copy gives the same text.
    EXPECT_EQ(read->jsonData(), fx.animation->jsonData());

    // From here on the copy is checked against literal values. Comparing copy and source alone
    // would miss an easing that the setter had ignored, because both would then be wrong in the
    // same way.
    const auto easings = read->timelinesForElementIdentifier(kElementIdentifier)->xPosition()->keyframesSortedByTime();
    // The loop indexes both lists together, so their lengths must agree before it starts.
    ASSERT_EQ(easings.size(), std::size(modes));
    for (std::size_t i = 0; i < easings.size(); ++i) {
        EXPECT_EQ(easings[i]->easingMode(), modes[i]);
    }
    const auto readRotation = read->timelinesForElementIdentifier(kElementIdentifier)->zRotation()->keyframesSortedByTime();
    ASSERT_EQ(readRotation.size(), 2u);
    EXPECT_EQ(readRotation[0]->easingMode(), Mode::Overshoot);
    EXPECT_TRUE(readRotation[0]->liveRecordedStart());
    EXPECT_EQ(readRotation[1]->easingMode(), Mode::EaseInOut);
    EXPECT_TRUE(readRotation[1]->liveRecordedEnd());
}

TEST(ZLAnimationFileTest, NamesInTheFileAreTheFilesOwn)
{
    // The last row casts a number that is no enumerator: writing falls back to "instant", so the
    // file never receives a name the reader would refuse.
    const std::pair<Mode, const char*> easings[] = {
        { Mode::Instant, "instant" },   { Mode::Linear, "linear" },          { Mode::EaseIn, "ease_in" },
        { Mode::EaseOut, "ease_out" },  { Mode::EaseInOut, "ease_in_out" },  { Mode::Anticipate, "anticipate" },
        { Mode::Overshoot, "overshoot" }, { Mode::AnticOver, "antic_over" }, { Mode(42), "instant" },
    };
    for (const auto& [mode, name] : easings) {
        EXPECT_EQ(ZLAnimationFile::stringFromEasingMode(mode), QString::fromLatin1(name));
    }
    // Only the file's own spelling is accepted, and an unknown name gives an empty result instead
    // of a default. The fallback exists on the writing side only.
    EXPECT_FALSE(ZLAnimationFile::easingModeFromString(QStringLiteral("easeIn")));
    EXPECT_EQ(ZLAnimationFile::stringFromRepeatBehavior(Repeat::ForeverAutoreverse), QStringLiteral("autoreverse"));
    EXPECT_EQ(ZLAnimationFile::stringFromRepeatBehavior(Repeat(7)), QStringLiteral("never"));
    // Two property types share this name. ZPosition is written as "z_positions", but that text is
    // always read as ChildrenZPositions, so the mapping cannot be inverted for ZPosition.
    EXPECT_EQ(ZLAnimationFile::stringFromPropertyType(ZLKeyedPropertyType::ZPosition), QStringLiteral("z_positions"));
    EXPECT_EQ(ZLAnimationFile::propertyTypeFromString(QStringLiteral("z_positions")), ZLKeyedPropertyType::ChildrenZPositions);
    EXPECT_EQ(ZLAnimationFile::stringFromPropertyType(ZLKeyedPropertyType::KeyAll), QStringLiteral("keyall"));
}

TEST(ZLAnimationFileTest, EntriesOfMissingElementsAndUnknownKeysAreDropped)
{
    FileFixture fx;
    fx.element->timelines()->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 100);
    JsonObject json = fx.animation->serialize();
    // A reference into the document, so the inserts below change the JSON that is read afterwards.
    JsonObject& entries = *json["element_timelines"].object();
    // Copied before anything is inserted, because inserting into the object may move the entry it
    // was taken from.
    JsonObject ghost = *entries.object(kElementIdentifier);
    entries.insert(QStringLiteral("E0000000-0000-4000-8000-0000000000FF"), ghost);
    // The value is a well-formed timeline and only its key is unknown within an element's entry,
    // so a drop here is due to the key alone.
    entries[kElementIdentifier].object()->insert(QStringLiteral("keyall"), *ghost.object("opacity"));
    // A value of the wrong type counts as no Key All timeline, like null. Removing the key
    // altogether would be an error instead.
    json.insert(QStringLiteral("keyall_timeline"), QStringLiteral("not a timeline"));

    const auto read = ZLAnimation::deserialize(json, fx.project);
    EXPECT_EQ(read->identifiersForElementsWithTimelines(), std::vector<QString> { kElementIdentifier });
    const auto bundle = read->timelinesForElementIdentifier(kElementIdentifier);
    EXPECT_EQ(bundle->opacity()->keyframesCount(), 1);
    // Binding happens while reading: a timeline found in the file is linked to the project's
    // element, while one without an entry, such as x position here, exists but has no element.
    EXPECT_EQ(bundle->opacity()->element(), fx.element);
    EXPECT_TRUE(bundle->xPosition()->isEmpty());
    EXPECT_FALSE(bundle->xPosition()->element());
    EXPECT_TRUE(read->masterKeyframesTimeline()->isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Files of other writers

TEST(ZLAnimationFileTest, UnsortedKeyframesAreReadInTimeOrder)
{
    FileFixture fx;
    const auto read = ZLAnimation::deserialize(fixtureObject(QStringLiteral("unsorted_keyframes.json")), fx.project);
    const auto timeline = fx.timelineOf(*read, fx.element, xPositionSlot);
    ASSERT_TRUE(timeline);
    // Lookups by time and by index depend on this order, so it is checked on the timeline itself
    // as well as on the values copied out below.
    EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    std::vector<std::pair<int32_t, double>> keyframes;
    for (const auto& k : timeline->keyframesSortedByTime())
        keyframes.emplace_back(k->timeInMS(), k->floatPropertyValue());
    EXPECT_EQ(keyframes, (std::vector<std::pair<int32_t, double>> { { 500, 10.0 }, { 1000, 20.0 }, { 2000, 30.0 } }));
    // Index 1 counts in time order, so it is the keyframe at 1000 ms wherever it stood in the
    // file. Its identifier shows that whole keyframes were reordered, not just their times.
    EXPECT_EQ(timeline->existingKeyframeAtKeyframeIndex(1)->identifier(), QStringLiteral("K0000000-0000-4000-8000-000000000002"));
}

TEST(ZLAnimationFileTest, OfKeyframesAtOneTimeTheFirstInTheFileIsKept)
{
    FileFixture fx;
    // Has to exist before the read, because the warning is printed during it.
    platform::console::Capture console;
    const auto read = ZLAnimation::deserialize(fixtureObject(QStringLiteral("equal_times.json")), fx.project);
    const auto timeline = fx.timelineOf(*read, fx.element, opacitySlot);
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->keyframesCount(), 2);
    // Both keyframes at 1000 ms would answer to this time, so the identifier and the value are
    // what tell which one was kept.
    const auto kept = timeline->existingKeyframeAtTimeInMS(1000);
    EXPECT_EQ(kept->identifier(), QStringLiteral("K0000000-0000-4000-8000-000000000011"));
    EXPECT_DOUBLE_EQ(kept->floatPropertyValue(), 0.5);
    // One dropped keyframe gives exactly one warning, and the read itself still succeeds.
    EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: ")).size(), 1);
}

TEST(ZLAnimationFileTest, LiveRecordFlagsKeepTheStoredEasing)
{
    FileFixture fx;
    const auto read = ZLAnimation::deserialize(fixtureObject(QStringLiteral("flags_with_easing.json")), fx.project);
    const auto timeline = fx.timelineOf(*read, fx.element, rotationSlot);
    ASSERT_TRUE(timeline);
    const auto keyframes = timeline->keyframesSortedByTime();
    ASSERT_EQ(keyframes.size(), 4u);
    // Four different modes in time order, so a single easing forced on recorded keyframes could
    // not pass.
    const Mode expected[] = { Mode::EaseIn, Mode::Overshoot, Mode::AnticOver, Mode::EaseOut };
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        EXPECT_EQ(keyframes[i]->easingMode(), expected[i]) << i;
        EXPECT_TRUE(keyframes[i]->liveRecorded());
    }
    EXPECT_TRUE(keyframes[0]->liveRecordedStart());
    EXPECT_TRUE(keyframes[2]->liveRecordedEnd());
    // And the next save and reopen keeps them again.
    const auto again = fx.readBack(*read);
    // Catches an easing that is read correctly but lost when it is written again.
    EXPECT_EQ(recordBundles(*again), recordBundles(*read));
}

TEST(ZLAnimationFileTest, IdentifiersThatAreNotCanonicalUuidsAreReadErrors)
{
    FileFixture fx;
    // The lowercase case matters because canonical means one exact spelling: an identifier is not
    // converted to upper case but refused.
    for (const char* name : { "non_uuid_identifier.json", "parent_directory_identifier.json", "lowercase_identifier.json" }) {
        const JsonObject json = fixtureObject(QString::fromLatin1(name));
        try {
            ZLAnimation::deserialize(json, fx.project);
            // Reached only if nothing was thrown. It does not stop the loop, so the remaining
            // files are still tried.
            ADD_FAILURE() << name << " was read";
        } catch (const SerializationError& error) {
            // The identifier is present, so the kind is invalid and not missing, and the error
            // carries the refused value for the message.
            EXPECT_EQ(error.kind(), SerializationError::Kind::invalid) << name;
            EXPECT_EQ(error.value(), json.value("identifier")) << name;
        }
    }
}

std::shared_ptr<platform::FileWrapper> directoryOf(const std::vector<std::pair<QString, QString>>& filesByFixture)
{
    // Each pair is the name in the directory followed by the fixture that supplies the bytes.
    // Keeping them apart lets a test store a file under a name that does not match its identifier.
    auto directory = platform::FileWrapper::makeDirectory();
    for (const auto& [fileName, fixture] : filesByFixture)
        directory->addRegularFile(fixtureBytes(fixture), fileName);
    return directory;
}

// Of two animations with one identifier, the one stored under its own name keeps it, whether
// the stray copy's file name sorts before or after it.
TEST(ZLAnimationFileTest, ReadingADirectoryReidentifiesTheStrayCopyOfTwoAnimationsWithOneIdentifier)
{
    const QString shared = QStringLiteral("A0000000-0000-4000-8000-000000000004");
    // In character order '0' comes before 'A' and 'c' after it, so the stray file is met first in
    // one pass and last in the other.
    for (const QString& strayName : { QStringLiteral("copy of walk.json"), QStringLiteral("0 copy of walk.json") }) {
        SCOPED_TRACE(strayName.toStdString());
        // A new project for each pass, so identifiers given out in the first cannot affect the
        // second.
        FileFixture fx;
        const auto directory = directoryOf({
            { shared + QStringLiteral(".json"), QStringLiteral("duplicate_identifier_first.json") },
            { strayName, QStringLiteral("duplicate_identifier_second.json") },
            { QStringLiteral("broken.json"), QStringLiteral("parent_directory_identifier.json") },
        });

        const auto animations = ZLAnimationFile::readAnimationsDirectory(*directory, fx.project);
        // Three files but two animations: the unreadable one is skipped and does not end the
        // reading of the directory.
        ASSERT_EQ(animations.size(), 2u);
        // The order of the result is not part of the contract, so the animations are told apart by
        // name. If neither were "Walk", the name check below would fail.
        const auto walk = animations[0]->name() == QStringLiteral("Walk") ? animations[0] : animations[1];
        const auto run = animations[0] == walk ? animations[1] : animations[0];
        EXPECT_EQ(walk->name(), QStringLiteral("Walk"));
        EXPECT_EQ(walk->identifier(), shared);
        EXPECT_EQ(run->name(), QStringLiteral("Run"));
        EXPECT_NE(run->identifier(), shared);
        EXPECT_TRUE(platform::isCanonicalUuidString(run->identifier()));
        // The re-identified animation is written under its new name on saving; the unreadable
        // file and the first animation's file stay.
        EXPECT_FALSE(directory->child(strayName));
        // Only the file of the re-identified animation is removed. Had it stayed, it would be read
        // again as a second copy the next time.
        EXPECT_TRUE(directory->child(shared + QStringLiteral(".json")));
        EXPECT_TRUE(directory->child(QStringLiteral("broken.json")));
        // The removed entry leaves a gap that the caller fills by saving; reading alone does not
        // write the new file.
        EXPECT_TRUE(ZLAnimationFile::addFileForAnimation(*directory, *run));
        EXPECT_TRUE(directory->child(ZLAnimationFile::fileNameForAnimation(*run)));
        // Compared byte by byte, so the animation that kept its identifier was not even rewritten.
        EXPECT_EQ(directory->child(shared + QStringLiteral(".json"))->regularFileContents(),
                  fixtureBytes(QStringLiteral("duplicate_identifier_first.json")));
    }
}

TEST(ZLAnimationFileTest, ReadingADirectoryReidentifiesAnimationsWhoseIdentifierIsTaken)
{
    FileFixture fx;
    const QString shared = QStringLiteral("A0000000-0000-4000-8000-000000000004");
    const auto directory = directoryOf({ { shared + QStringLiteral(".json"), QStringLiteral("duplicate_identifier_first.json") } });
    // The third argument lists identifiers already in use elsewhere. They outrank the rule about a
    // file's own name, so even this correctly named file gets a new identifier and its old entry
    // is removed.
    const auto animations = ZLAnimationFile::readAnimationsDirectory(*directory, fx.project, { shared });
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_NE(animations[0]->identifier(), shared);
    EXPECT_FALSE(directory->child(shared + QStringLiteral(".json")));
}

// ---------------------------------------------------------------------------------------------
// Reader errors

JsonObject& keyframeIn(JsonObject& animation)
{
    // Returns a reference into the given document, to its first opacity keyframe, so changes take
    // effect in place. No step is checked for null; the document must still have the shape that
    // the valid one has.
    JsonObject& entry = *animation["element_timelines"].object()->operator[](kElementIdentifier).object();
    return *(*entry["opacity"].object())["keyframes"].array()->front().object();
}

// The same path, stopping at the opacity timeline, for changes to its own keys.
JsonObject& timelineIn(JsonObject& animation)
{
    return *(*animation["element_timelines"].object()->operator[](kElementIdentifier).object())["opacity"].object();
}

TEST(ZLAnimationFileTest, TheFirstErrorEndsTheRead)
{
    // One change to a valid document and the error it must cause. The last field is compared with
    // the key for a missing value and with the message for an invalid one; null leaves it
    // unchecked.
    struct Case {
        const char* what;
        std::function<void(JsonObject&)> mutate;
        SerializationError::Kind kind;
        const char* keyOrMessage;
    };
    using K = SerializationError::Kind;
    // A value of the wrong type is reported as missing, just like an absent key, while a value of
    // the right type that is not acceptable is invalid. So 1.5 and 3000000000, which exceeds the
    // 32-bit limit of 2147483647, are missing times, but 1e39 is a number beyond the
    // single-precision limit of about 3.4e38 and therefore invalid. The entry of a missing element
    // would be dropped, yet it is still checked first.
    const Case cases[] = {
        { "no identifier", [](JsonObject& j) { j.remove("identifier"); }, K::missing, "identifier" },
        { "numeric identifier", [](JsonObject& j) { j.insert("identifier", 5); }, K::missing, "identifier" },
        { "no name", [](JsonObject& j) { j.remove("name"); }, K::missing, "name" },
        { "no keyall_timeline", [](JsonObject& j) { j.remove("keyall_timeline"); }, K::missing, "keyall_timeline" },
        { "element_timelines array", [](JsonObject& j) { j.insert("element_timelines", JsonArray()); }, K::missing, "element_timelines" },
        { "element entry a number", [](JsonObject& j) { j["element_timelines"].object()->insert(kElementIdentifier, 3); },
          K::missing, "element_timelines" },
        { "timeline a number", [](JsonObject& j) { j["element_timelines"].object()->operator[](kElementIdentifier).object()->insert("opacity", 3); },
          K::invalid, "Timeline Groups JSON is malformed" },
        { "malformed entry of a missing element",
          [](JsonObject& j) { j["element_timelines"].object()->insert("E0000000-0000-4000-8000-0000000000FF", JsonObject { { "opacity", 3 } }); },
          K::invalid, "Timeline Groups JSON is malformed" },
        { "no repeat_behavior", [](JsonObject& j) { timelineIn(j).remove("repeat_behavior"); }, K::missing, "repeat_behavior" },
        { "unknown repeat_behavior", [](JsonObject& j) { timelineIn(j).insert("repeat_behavior", "sometimes"); }, K::invalid, nullptr },
        { "unknown property_type", [](JsonObject& j) { timelineIn(j).insert("property_type", "size"); },
          K::invalid, "Invalid property_type found in json: " },
        { "keyframes an object", [](JsonObject& j) { timelineIn(j).insert("keyframes", JsonObject()); }, K::missing, "keyframes" },
        { "keyframe a number", [](JsonObject& j) { timelineIn(j).insert("keyframes", JsonArray { JsonValue(1) }); }, K::missing, "keyframes" },
        { "fractional time", [](JsonObject& j) { keyframeIn(j).insert("time_in_ms", 1.5); }, K::missing, "time_in_ms" },
        { "time beyond 32 bits", [](JsonObject& j) { keyframeIn(j).insert("time_in_ms", int64_t(3000000000)); }, K::missing, "time_in_ms" },
        { "display easing name", [](JsonObject& j) { keyframeIn(j).insert("easing_mode", "easeIn"); },
          K::invalid, "Invalid easing_mode found in json: " },
        { "no keyframe identifier", [](JsonObject& j) { keyframeIn(j).remove("identifier"); }, K::missing, "identifier" },
        { "string flag", [](JsonObject& j) { keyframeIn(j).insert("recorded_end", "yes"); }, K::missing, "recorded_end" },
        { "unknown value_type", [](JsonObject& j) { keyframeIn(j).insert("value_type", "color"); },
          K::invalid, "Invalid type found in json: " },
        { "no float_value", [](JsonObject& j) { keyframeIn(j).remove("float_value"); }, K::missing, "float_value" },
        { "float_value beyond single precision", [](JsonObject& j) { keyframeIn(j).insert("float_value", 1e39); },
          K::invalid, "Invalid float_value found in json: " },
        { "string without string_value", [](JsonObject& j) { keyframeIn(j).insert("value_type", "string"); }, K::missing, "string_value" },
        { "array of numbers", [](JsonObject& j) {
              // The type has to change too, since the array is only looked at for keyframes of
              // type "array". One element that is not a string makes the whole array count as
              // missing.
              keyframeIn(j).insert("value_type", "array");
              keyframeIn(j).insert("array_value", JsonArray { JsonValue(1) });
          }, K::missing, "array_value" },
    };
    FileFixture fx;
    // Creates the opacity keyframe that keyframeIn and timelineIn reach for; without it they would
    // follow null pointers.
    fx.element->timelines()->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 100);
    const JsonObject valid = fx.animation->serialize();
    // Shows that the unchanged document can be read, so each failure below comes from the change
    // made to it.
    ASSERT_NO_THROW(ZLAnimation::deserialize(valid, fx.project));
    for (const Case& c : cases) {
        // A fresh copy for each case, so changes do not add up and exactly one thing is wrong.
        JsonObject json = valid;
        c.mutate(json);
        try {
            ZLAnimation::deserialize(json, fx.project);
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const SerializationError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
            if (c.keyOrMessage) {
                const QString expected = QString::fromLatin1(c.keyOrMessage);
                // Only the key or the message is compared, chosen by kind, because the other one
                // is not what the table states.
                EXPECT_EQ(c.kind == K::missing ? error.key() : error.message(), expected) << c.what;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Package entries

TEST(ZLAnimationFileTest, AnEntryThatCannotBeWrittenFailsAndLeavesTheOldEntry)
{
    FileFixture fx;
    const auto keyframe = fx.element->timelines()->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 100);
    auto directory = platform::FileWrapper::makeDirectory();
    // A good entry has to be in place first, since the point is what becomes of it when the next
    // write fails.
    ASSERT_TRUE(ZLAnimationFile::addFileForAnimation(*directory, *fx.animation));
    const QString name = ZLAnimationFile::fileNameForAnimation(*fx.animation);
    const QByteArray saved = directory->child(name)->regularFileContents();

    // JSON has no notation for NaN, so this one value makes the whole animation impossible to
    // write.
    keyframe->setFloatPropertyValue(std::numeric_limits<double>::quiet_NaN());
    platform::console::Capture console;
    EXPECT_TRUE(fx.animation->jsonData().isEmpty());
    // The failure is returned, not thrown, and the count and the bytes below show that the old
    // entry was neither removed nor emptied.
    EXPECT_FALSE(ZLAnimationFile::addFileForAnimation(*directory, *fx.animation));
    EXPECT_EQ(directory->fileWrappers().size(), 1u);
    EXPECT_EQ(directory->child(name)->regularFileContents(), saved);
    EXPECT_FALSE(console.lines().filter(QStringLiteral("Got an error: ")).isEmpty());

    // A written entry replaces the old one.
    keyframe->setFloatPropertyValue(0.75);
    EXPECT_TRUE(ZLAnimationFile::addFileForAnimation(*directory, *fx.animation));
    // Still one entry: the file name comes from the identifier, which has not changed, so the new
    // content takes the old one's place instead of being added beside it.
    EXPECT_EQ(directory->fileWrappers().size(), 1u);
    EXPECT_NE(directory->child(name)->regularFileContents(), saved);
}

TEST(ZLAnimationFileTest, AnIdentifierThatCannotNameAFileIsNeverWritten)
{
    FileFixture fx;
    auto directory = platform::FileWrapper::makeDirectory();
    // A path that leaves the directory, a plain word and an empty string. The file name is built
    // from the identifier, so each must be refused before an entry is made.
    for (const char* identifier : { "../x", "walk", "" }) {
        fx.animation->setIdentifier(QString::fromLatin1(identifier));
        EXPECT_FALSE(ZLAnimationFile::addFileForAnimation(*directory, *fx.animation)) << identifier;
    }
    // The return value alone would not show an entry left behind by a failed attempt.
    EXPECT_TRUE(directory->fileWrappers().empty());
}

} // namespace
