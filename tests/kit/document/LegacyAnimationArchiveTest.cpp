/*
 * Decodes archived timelines and animation directories into plain records and converts those into
 * model objects with zltimeline, zlkeyframe and zlanimation. The records keep what the archive
 * held, in its order, while sorting by time and filling in an absent master timeline belong to the
 * model side. A timeline that cannot be decoded is a null pointer on its own but an empty slot
 * inside an element's bundle. An animation directory without a readable name is given up as a
 * whole and yields a default animation.
 */
#include "kit/document/legacy/MockAnimation.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/MigrationTestSupport.h"

#include <gtest/gtest.h>

using namespace migrationtest;

namespace {

const QString kAnimationId = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString kElementId = QStringLiteral("10000000-0000-4000-8000-000000000002");

// The result is null when the fixture does not decode, so callers have to test it before they use
// the record.
std::shared_ptr<MockTimeline> timelineFixture(const char* name)
{
    return MockTimeline::fromArchivedData(fixtureBytes(QLatin1String(name)));
}

TEST(LegacyTimelineArchiveTest, TimelinesKeepTheirTypeRepeatAndKeyframes)
{
    const auto record = timelineFixture("timeline_opacity.plist");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->propertyType, ZLKeyedPropertyType::Opacity);
    EXPECT_EQ(record->repeatBehavior, ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse);
    ASSERT_EQ(record->keyframes.size(), 2u);
    EXPECT_EQ(record->keyframes[0]->timeInMS, 500) << "archived order";

    const auto timeline = record->zltimeline();
    EXPECT_EQ(timeline->propertyType(), ZLKeyedPropertyType::Opacity);
    EXPECT_EQ(timeline->repeatBehavior(), ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse);
    // Sorting swaps the two: the record lists the keyframe at 500 ms first, the timeline puts
    // K-EARLY ahead of it.
    const auto keyframes = timeline->keyframesSortedByTime();
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_EQ(keyframes[0]->identifier(), QStringLiteral("K-EARLY"));
    EXPECT_EQ(keyframes[0]->easingMode(), ZLPropertyKeyframeEasingMode::EaseIn);
    EXPECT_EQ(keyframes[0]->floatPropertyValue(), 1.0);
    EXPECT_EQ(keyframes[1]->timeInMS(), 500);
    EXPECT_EQ(keyframes[1]->floatPropertyValue(), 0.25);
    EXPECT_EQ(keyframes[1]->easingMode(), ZLPropertyKeyframeEasingMode::EaseOut);
}

TEST(LegacyTimelineArchiveTest, RecordsWithoutAKnownRepeatOrTypeDecodeToNothing)
{
    struct Case {
        const char* fixture;
        QStringList console;
    };
    // An unusable repeat behavior is refused silently, whereas the unknown property type also
    // leaves one line on the console.
    const Case cases[] = {
        {"timeline_repeat_case.plist", {}},
        {"timeline_no_repeat.plist", {}},
        {"timeline_zpos.plist", {QStringLiteral("ATTENTION****************FOUND BUG IN LOADED propertyType: zPos")}},
    };
    for (const Case& c : cases) {
        // Has to exist before the fixture is decoded to catch what decoding prints, and is renewed
        // for each case so that lines do not carry over.
        platform::console::Capture console;
        EXPECT_FALSE(timelineFixture(c.fixture)) << c.fixture;
        EXPECT_EQ(console.lines(), c.console) << c.fixture;
    }
    EXPECT_FALSE(MockTimeline::fromArchivedData("not an archive"));
    EXPECT_FALSE(MockTimeline::fromArchivedData(fixtureBytes(QStringLiteral("element_walk.plist")))) << "another class";
}

TEST(LegacyTimelineArchiveTest, KeyframeValuesFlagsAndEasings)
{
    const auto record = timelineFixture("timeline_keyframe_values.plist");
    ASSERT_TRUE(record);
    // One bad keyframe costs only itself, not the timeline. The loop below indexes the record by
    // table row, so the count must be right before it runs.
    ASSERT_EQ(record->keyframes.size(), 5u) << "the keyframe holding a number as image name is dropped";
    struct Case {
        ZLValueType type;
        ZLPropertyKeyframeEasingMode easing;
        int32_t time;
    };
    using Mode = ZLPropertyKeyframeEasingMode;
    const Case cases[] = {
        {ZLValueType::Float, Mode::Instant, 0},            // float wins over the image name; no easing: instant
        {ZLValueType::String, Mode::Linear, 200},          // easeOut, recorded: linear
        {ZLValueType::String, Mode::Instant, 300},         // easeIn, recorded end: instant
        {ZLValueType::Float, Mode::Instant, 400},          // unknown easing name: instant
        {ZLValueType::Float, Mode::Instant, INT32_MAX},    // a time beyond 32 bits is clamped
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto keyframe = record->keyframes[i]->zlkeyframe();
        EXPECT_EQ(keyframe->valueType(), cases[i].type) << i;
        EXPECT_EQ(keyframe->easingMode(), cases[i].easing) << i;
        EXPECT_EQ(keyframe->timeInMS(), cases[i].time) << i;
    }
    EXPECT_EQ(record->keyframes[0]->floatPropertyValue, 0.5);
    EXPECT_EQ(record->keyframes[1]->stringPropertyValue, QStringLiteral("rocket"));
    EXPECT_TRUE(platform::isCanonicalUuidString(record->keyframes[0]->identifier)) << "a missing identifier is new";
    // K-KEEP is no UUID and still stays: unlike an animation's directory name, a keyframe
    // identifier is taken as it is.
    EXPECT_EQ(record->keyframes[3]->identifier, QStringLiteral("K-KEEP"));
}

TEST(LegacyTimelineArchiveTest, ArrayKeyframesHoldTheirStrings)
{
    const auto record = timelineFixture("timeline_arrays.plist");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->propertyType, ZLKeyedPropertyType::ChildrenZPositions);
    ASSERT_EQ(record->keyframes.size(), 3u);
    EXPECT_EQ(record->keyframes[0]->arrayPropertyValue,
              (QStringList{"10000000-0000-4000-8000-000000000005", "10000000-0000-4000-8000-000000000004"}));
    // The keyframe stays with an empty list, in contrast to a number as image name, which removes
    // the keyframe.
    EXPECT_TRUE(record->keyframes[1]->arrayPropertyValue.isEmpty()) << "not an array of strings";
    EXPECT_EQ(record->keyframes[2]->arrayPropertyValue, QStringList{"10000000-0000-4000-8000-000000000004"});
    const auto keyframe = record->keyframes[2]->zlkeyframe();
    EXPECT_EQ(keyframe->valueType(), ZLValueType::Array);
    EXPECT_EQ(keyframe->arrayPropertyValue(), QStringList{"10000000-0000-4000-8000-000000000004"});
}

TEST(LegacyAnimationArchiveTest, DirectoriesWithoutAReadableNameGiveTheDefaultAnimation)
{
    const QByteArray opacity = fixtureBytes(QStringLiteral("timeline_opacity.plist"));
    const QByteArray keyAll = fixtureBytes(QStringLiteral("timeline_keyall.plist"));
    // The name is absent, not valid text, a folder, or lacking together with everything else. The
    // first three directories hold a good opacity timeline, which shows that an unreadable name
    // discards the timelines as well.
    const std::map<QString, QByteArray> cases[] = {
        {{"keyall.data", keyAll}, {kElementId + "/opacity.data", opacity}},
        {{"name.data", "\xff\xfe bad"}, {kElementId + "/opacity.data", opacity}},
        {{"name.data", QByteArray()}, {kElementId + "/opacity.data", opacity}},   // a folder
        {},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto directory = packageWith(cases[i], kAnimationId);
        const MockAnimation record(*directory);
        EXPECT_EQ(record.name, QStringLiteral("Untitled Animation")) << i;
        // The directory's own name is a valid identifier here, yet the default animation does not
        // take it over.
        EXPECT_NE(record.identifier, kAnimationId) << i;
        EXPECT_TRUE(platform::isCanonicalUuidString(record.identifier)) << i;
        EXPECT_FALSE(record.keyAllTimeline) << i;
        EXPECT_TRUE(record.timelinesByElementIdentifier.empty()) << i;
        const auto animation = record.zlanimation();
        // The record has no key-all timeline, so the conversion supplies an empty one; the model's
        // master timeline can be used without a null check.
        EXPECT_EQ(animation->masterKeyframesTimeline()->propertyType(), ZLKeyedPropertyType::KeyAll) << i;
        EXPECT_TRUE(animation->masterKeyframesTimeline()->isEmpty()) << i;
    }
    // A regular file in place of the directory also ends in the defaults rather than in an
    // exception.
    const MockAnimation file(*platform::FileWrapper::makeRegularFile("x", QStringLiteral("file")));
    EXPECT_EQ(file.name, QStringLiteral("Untitled Animation"));
}

TEST(LegacyAnimationArchiveTest, ElementDirectoriesFillTheirSlotsByFileName)
{
    // The file name picks the slot, with xTranslation.data going to xPosition. The yScale and
    // zRotation files do not decode, the second element directory is empty, and loose.data lies
    // outside any element directory. QByteArray("") makes name.data an empty file, where a null
    // QByteArray would make it a folder.
    const auto directory = packageWith({
        {"name.data", QByteArray("")},
        {"keyall.data", fixtureBytes(QStringLiteral("timeline_keyall.plist"))},
        {kElementId + "/opacity.data", fixtureBytes(QStringLiteral("timeline_opacity.plist"))},
        {kElementId + "/xTranslation.data", fixtureBytes(QStringLiteral("timeline_opacity.plist"))},
        {kElementId + "/yScale.data", "not an archive"},
        {kElementId + "/zRotation.data", fixtureBytes(QStringLiteral("timeline_repeat_case.plist"))},
        {"20000000-0000-4000-8000-000000000001", QByteArray()},
        {"loose.data", "ignored"},
    }, kAnimationId);
    const MockAnimation record(*directory);
    EXPECT_EQ(record.identifier, kAnimationId);
    EXPECT_EQ(record.name, QString()) << "an empty name file gives an empty name";
    ASSERT_TRUE(record.keyAllTimeline);
    // Two bundles: the empty element directory counts, loose.data does not.
    ASSERT_EQ(record.timelinesByElementIdentifier.size(), 2u);

    const auto& bundle = *record.timelinesByElementIdentifier.at(kElementId);
    EXPECT_EQ(bundle.opacity()->keyframesCount(), 2);
    EXPECT_EQ(bundle.xPosition()->keyframesCount(), 2);
    // The opacity archive was stored under xTranslation.data on purpose: the slot comes from the
    // file name, the type from the archive.
    EXPECT_EQ(bundle.xPosition()->propertyType(), ZLKeyedPropertyType::Opacity) << "the record's own type stays";
    // The six slots besides opacity and xPosition had no file or an undecodable one. They hold
    // empty timelines instead of null, which makes up the 8 timelines a bundle always reports, as
    // the empty element below confirms.
    for (const auto& slot : {bundle.xScale(), bundle.yScale(), bundle.yPosition(), bundle.zRotation(),
                             bundle.childrenZPositions(), bundle.contents()}) {
        ASSERT_TRUE(slot);
        EXPECT_TRUE(slot->isEmpty());
    }
    const auto& empty = *record.timelinesByElementIdentifier.at(QStringLiteral("20000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(empty.allTimelines().size(), 8u);

    const auto animation = record.zlanimation();
    EXPECT_EQ(animation->identifier(), kAnimationId);
    EXPECT_EQ(animation->masterKeyframesTimeline()->keyframesCount(), 1);
    // Because of the sharing, a change to a bundle made through the animation also shows in the
    // record.
    EXPECT_EQ(animation->timelinesForElementIdentifier(kElementId), record.timelinesByElementIdentifier.at(kElementId))
        << "the bundles are shared, not copied";
}

TEST(LegacyAnimationArchiveTest, ADirectoryNameThatCannotNameAFileGetsAFreshIdentifier)
{
    // The first name differs from kAnimationId only in its lower-case letter. Unlike an unreadable
    // name.data, a bad directory name costs only the identifier: the name "Fly" is still read.
    for (const char* name : {"a0000000-0000-4000-8000-000000000001", "Fly", ".."}) {
        auto directory = packageWith({{"name.data", "Fly"}}, QStringLiteral("placeholder"));
        const MockAnimation record(*directory, QLatin1String(name));
        EXPECT_EQ(record.name, QStringLiteral("Fly"));
        EXPECT_TRUE(platform::isCanonicalUuidString(record.identifier)) << name;
    }
}

} // namespace
