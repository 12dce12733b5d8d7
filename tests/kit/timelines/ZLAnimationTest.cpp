// The animation: bundles per element, the Key All timeline, durations, showing itself on the
// canvas and following element insertions while it is selected.
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QProcess>
#include <algorithm>
#include <functional>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using modeltest::ProjectFixture;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

// The animation starts outside the project, so a test can look at it both before and after it is
// attached. Elements go in through the fixture's add(), either before select() to be found by the
// showing, or after it to be met as insertions.
struct AnimationFixture : ProjectFixture {
    std::shared_ptr<ZLAnimation> animation = ZLAnimation::create();
    ZLAnimationsManager& manager() { return *project->animationsManager(); }
    // Selecting is what makes the animation show itself on the canvas: bundles appear for the
    // elements already there, and later insertions are followed. Tests that key an element through
    // ZLElementKeyframes call this first, so that the keyframes land in this animation's bundles.
    void select()
    {
        manager().addAnimation(animation);
        manager().setSelectedAnimation(animation);
    }
    std::shared_ptr<ZLElement> element(const QString& name) { return add(ZLElement::create(), name); }
};

TEST(ZLAnimationTest, NewAnimationIsEmptyAndLastsZeroOnceInAProject)
{
    AnimationFixture fx;
    const auto& animation = fx.animation;
    EXPECT_EQ(animation->name(), QStringLiteral("Untitled Animation"));
    EXPECT_TRUE(platform::isCanonicalUuidString(animation->identifier()));
    EXPECT_EQ(animation->description(), QStringLiteral("Animation: Untitled Animation"));
    ASSERT_TRUE(animation->masterKeyframesTimeline());
    EXPECT_EQ(animation->masterKeyframesTimeline()->propertyType(), ZLKeyedPropertyType::KeyAll);
    EXPECT_TRUE(animation->masterKeyframesTimeline()->isEmpty());
    EXPECT_EQ(animation->masterKeyframesTimeline()->zlanimation(), animation);
    EXPECT_TRUE(animation->allElementTimelines().empty());
    EXPECT_FALSE(animation->hasKeyframes());
    EXPECT_FALSE(animation->loops());
    // Without a project the duration is -1, which is distinct from the 0 of an animation that is
    // in a project but has nothing to play.
    EXPECT_EQ(animation->durationInMS(), -1);
    EXPECT_EQ(animation->exportDurationInMS(), -1);

    // Being added is enough to turn -1 into 0; the animation is not selected here.
    fx.manager().addAnimation(animation);
    EXPECT_EQ(animation->project(), fx.project);
    EXPECT_EQ(animation->durationInMS(), 0);
    EXPECT_DOUBLE_EQ(animation->durationInSeconds(), 0.0);
}

TEST(ZLAnimationTest, DurationsFollowTheLongestBundleAndAutoreverseDoublesTheExport)
{
    AnimationFixture fx;
    const auto a = fx.element(QStringLiteral("A"));
    const auto b = fx.element(QStringLiteral("B"));
    fx.select();
    // The two elements end at 1500 and 900, so the duration is the larger, 1500, and not the sum
    // or the last one set.
    ZLElementKeyframes::setOpacityAtTimeInMS(*a, 0.5, 1500, false);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*b, 10, 900, false);
    // Only one timeline of one element repeats, and that is enough for loops() to be true. Playing
    // forward and back doubles the export, 2 x 1500 = 3000 ms, while durationInMS() stays at the
    // single pass of 1500.
    a->timelines()->opacity()->setRepeatBehavior(Repeat::ForeverAutoreverse);

    EXPECT_EQ(fx.animation->durationInMS(), 1500);
    EXPECT_EQ(fx.animation->exportDurationInMS(), 3000);
    EXPECT_DOUBLE_EQ(fx.animation->exportDurationInSeconds(), 3.0);
    EXPECT_TRUE(fx.animation->hasKeyframes());
    EXPECT_TRUE(fx.animation->loops());
}

// The duration, once asked, follows every later change of the keyframes and of the bundles: after
// each edit it equals the longest bundle worked out anew.
TEST(ZLAnimationTest, TheDurationFollowsEveryChangeAfterItWasAsked)
{
    AnimationFixture fx;
    const auto a = fx.element(QStringLiteral("A"));
    const auto b = fx.element(QStringLiteral("B"));
    fx.select();
    // Works the answer out from the bundles on every call, as a check on what the animation
    // returns. The final clamp turns the -1 of an empty list into 0, the duration of an animation
    // in a project with no bundles.
    const auto longestBundle = [&] {
        int32_t duration = -1;
        for (const auto& bundle : fx.animation->allElementTimelines())
            duration = std::max(duration, bundle->maxDurationInMS());
        return std::max(duration, 0);
    };
    const auto undo = fx.project->undoManager();
    // Filled by the second edit and moved by the third, so it has to outlive both lambdas, which
    // capture it by reference.
    std::shared_ptr<ZLPropertyKeyframe> last;
    struct Edit {
        const char* name;
        std::function<void()> apply;
        int32_t duration;
    };
    // The edits run in order on the same project, and each relies on what the earlier ones left.
    // Element A keeps its keyframe at 1000 throughout the first part, so the duration falls back
    // to 1000 whenever B's later keyframe goes away, and the undo brings back 2500 because B's
    // keyframe had been moved there before it was deleted. Adding or reordering an edit means
    // working out the expected numbers after it again.
    const std::vector<Edit> edits = {
        {"a first keyframe", [&] { ZLElementKeyframes::setOpacityAtTimeInMS(*a, 0.5, 1000, false); }, 1000},
        {"a later one on another element", [&] { last = ZLElementKeyframes::setXTranslationAtTimeInMS(*b, 10, 3000, false); }, 3000},
        {"the last one moved earlier", [&] { last->setTimeInMS(2000); }, 2000},
        {"the last one moved by its timeline", [&] { b->timelines()->xPosition()->moveKeyframeAtTimeInMS(2000, 2500); }, 2500},
        {"the last one deleted", [&] { b->timelines()->xPosition()->deleteKeyframe(b->timelines()->xPosition()->existingKeyframeAtTimeInMS(2500)); }, 1000},
        {"that deletion undone", [&] { undo->undo(); }, 2500},
        {"a timeline emptied", [&] { b->timelines()->xPosition()->removeAllKeyframes(); }, 1000},
        {"a timeline put in place of another", [&] {
             // The keyframe at 4000 is set while the timeline is still outside A's bundle, so the
             // longer duration can only come from the replacement itself being noticed.
             const auto longer = ZLKeyedPropertyTimeline::create(a, ZLKeyedPropertyType::Rotation, fx.animation);
             longer->setFloatPropertyValueAtTimeInMS(1.0, 4000);
             a->timelines()->setZRotation(longer);
         }, 4000},
        {"the bundles cleared", [&] { fx.animation->clearTimelineGroups(); }, 0},
        {"a bundle added", [&] {
             // Here too the bundle is filled before it is added. The animation has no bundles left
             // after the clearing, so 700 comes from this one alone.
             const auto bundle = ZLElementTimelines::create();
             bundle->applyToElement(b);
             bundle->opacity()->setFloatPropertyValueAtTimeInMS(0.25, 700);
             fx.animation->addTimelineGroup(bundle, b->identifier());
         }, 700},
    };
    for (const Edit& edit : edits) {
        (void)fx.animation->durationInMS(); // asked before the edit
        edit.apply();
        // The fixed number and the recomputed one are both checked: the first pins the expected
        // result of the edit, the second shows that the answer given before the edit is not
        // returned again.
        EXPECT_EQ(fx.animation->durationInMS(), edit.duration) << edit.name;
        EXPECT_EQ(fx.animation->durationInMS(), longestBundle()) << edit.name;
    }
}

TEST(ZLAnimationTest, TheCanvasVideoIsTheLowerBoundOfTheDuration)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("tone.wav"));
    QProcess ffmpeg;
    // Makes a mono-purpose 2.5 second tone as 16-bit PCM in the temporary directory, so the test
    // needs an ffmpeg with the lavfi input on the path. The -nostdin option keeps it from waiting
    // on the terminal.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                            "sine=d=2.5:sample_rate=8000", "-c:a", "pcm_s16le", path});
    // waitForFinished() is also false when the program could not be started, so a missing ffmpeg
    // stops the test here instead of failing later on a wrong duration.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << "ffmpeg could not make the tone";

    AnimationFixture fx;
    // A file with sound only is enough, since the test uses nothing but its length. It is in place
    // before the duration is first asked.
    fx.document->m_compositionManager->video = platform::MediaAsset::open(path);
    const auto a = fx.element(QStringLiteral("A"));
    fx.select();
    ZLElementKeyframes::setOpacityAtTimeInMS(*a, 0.5, 1000, false);
    EXPECT_EQ(fx.animation->durationInMS(), 2500) << "the video outlasts the keyframes";
    // The keyframe at 1000 stays, and the new one at 4000 passes the 2500 of the media, so the
    // result is the larger of the two and not a fixed length taken from the media.
    ZLElementKeyframes::setOpacityAtTimeInMS(*a, 0.2, 4000, false);
    EXPECT_EQ(fx.animation->durationInMS(), 4000) << "the keyframes outlast the video";
}

TEST(ZLAnimationTest, KeyAllKeyframesDoNotCountAsKeyframes)
{
    AnimationFixture fx;
    fx.element(QStringLiteral("A"));
    fx.select();
    // The keyframe goes to the master timeline and none to the element, although A has a bundle by
    // now.
    fx.animation->addKeyAll(1000);
    EXPECT_FALSE(fx.animation->hasKeyframes());
}

TEST(ZLAnimationTest, AddKeyAllTwiceKeepsOneKeyframeAndTheSecondIsAChange)
{
    AnimationFixture fx;
    fx.select();
    // Selecting may leave events and undo actions behind; both are emptied so that what follows
    // belongs to the two addKeyAll() calls only.
    fx.listener->events.clear();
    fx.undo().removeAllActions();

    fx.animation->addKeyAll(1000);
    fx.animation->addKeyAll(1000);

    const auto master = fx.animation->masterKeyframesTimeline();
    ASSERT_EQ(master->keyframesCount(), 1);
    EXPECT_EQ(master->keyframesSortedByTime().front()->timeInMS(), 1000);
    // The second call at the same time reports a change, not another addition, which matches the
    // single keyframe counted above.
    EXPECT_EQ(fx.listener->events, (QStringList { QStringLiteral("addedKeyframe timeline"), QStringLiteral("changedKeyframe timeline") }));
    // One undo for each call, after which the timeline is empty again.
    fx.undo().undo();
    fx.undo().undo();
    EXPECT_TRUE(master->isEmpty());
}

TEST(ZLAnimationTest, ShowingMakesBundlesForEveryElementAndMaskOnce)
{
    AnimationFixture fx;
    const auto group = fx.add(ZLElement::create(), QStringLiteral("Group"));
    const auto image = ZLImageElement::create();
    const auto mask = ZLImageElement::create();
    image->setMask(mask);
    fx.add(image, QStringLiteral("Image"), group);
    // The whole tree is built before selecting, so these bundles come from the showing and not
    // from following insertions.
    fx.select();

    // The canvas itself counts as an element, and the mask gets a bundle although it is attached
    // by setMask() and not added as a child. That makes the four bundles expected below.
    for (const auto& element : std::vector<std::shared_ptr<ZLElement>> { fx.canvas(), group, image, mask }) {
        const auto bundle = fx.animation->timelinesForElementIdentifier(element->identifier());
        ASSERT_TRUE(bundle) << element->name().toStdString();
        EXPECT_EQ(element->timelines(), bundle);
        EXPECT_EQ(bundle->opacity()->element(), element);
        EXPECT_EQ(bundle->opacity()->zlanimation(), fx.animation);
    }
    EXPECT_EQ(fx.animation->allElementTimelines().size(), 4u);
    EXPECT_EQ(fx.animation->masterKeyframesTimeline()->project(), fx.project);

    // Showing again must keep the same bundle object, since a fresh one would lose the keyframes
    // held by the old.
    const auto before = fx.animation->timelinesForElementIdentifier(image->identifier());
    fx.animation->applyAnimationWithRootElement(fx.canvas());
    EXPECT_EQ(fx.animation->allElementTimelines().size(), 4u);
    EXPECT_EQ(fx.animation->timelinesForElementIdentifier(image->identifier()), before);
}

// Showing the animation again leaves to the layer controller's next tick only the layers it
// changes: those with keyframes of their own, those playing their place in a parent's keyed
// stacking order, and those with an animation on them still; a layer that plays nothing and gets
// nothing to play shows its setup values already.
TEST(ZLAnimationTest, ShowingSyncsAgainOnlyTheLayersItChanges)
{
    AnimationFixture fx;
    const auto group = fx.add(ZLElement::create(), QStringLiteral("Group"));
    const auto keyed = fx.add(ZLElement::create(), QStringLiteral("Keyed"), group);
    const auto ordered = fx.add(ZLElement::create(), QStringLiteral("Ordered"), group);
    const auto still = fx.element(QStringLiteral("Still"));
    const auto playing = fx.element(QStringLiteral("Playing"));
    fx.select();
    ZLElementKeyframes::setOpacityAtTimeInMS(*keyed, 0.5, 1000, false);
    // The keyed order belongs to the group, so the element named Ordered has no keyframes of its
    // own and is expected to be dirty only through its parent.
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*group, {ordered->identifier(), keyed->identifier()}, 500);
    // Put straight on the layer, with no keyframe behind it, to stand for an animation still left
    // on a layer.
    playing->viewLayer()->addAnimation(platform::KeyframeAnimation(QStringLiteral("opacity")), QStringLiteral("left"));

    // The setup above may have marked layers itself; clearing every flag leaves only the marks
    // made by the next call.
    for (const auto& element : fx.canvas()->elementAndAllDescendants())
        element->viewLayer()->setDirty(false);
    fx.animation->applyAnimationWithRootElement(fx.canvas());
    const struct {
        std::shared_ptr<ZLElement> element;
        bool dirty;
    } expected[] = {{group, true}, {keyed, true}, {ordered, true}, {still, false}, {playing, true}};
    for (const auto& row : expected) {
        EXPECT_EQ(row.element->viewLayer()->dirty(), row.dirty) << row.element->name().toStdString();
    }
}

TEST(ZLAnimationTest, ShowingWithoutAProjectDoesNothing)
{
    AnimationFixture fx;
    fx.element(QStringLiteral("A"));
    // Called directly, because select() would put the animation in the project first. The element
    // is there to be found, yet no bundle is made.
    fx.animation->applyAnimationWithRootElement(fx.canvas());
    EXPECT_TRUE(fx.animation->allElementTimelines().empty());
}

TEST(ZLAnimationTest, InsertedElementGetsABundleOnlyFromTheSelectedAnimation)
{
    AnimationFixture fx;
    const auto other = ZLAnimation::create();
    fx.manager().addAnimation(other);
    fx.select();

    // Added after selecting, so the bundle can come only from the insertion being followed. The
    // other animation is in the same project but not selected, and gets none.
    const auto inserted = fx.element(QStringLiteral("New"));
    const auto bundle = fx.animation->timelinesForElementIdentifier(inserted->identifier());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(inserted->timelines(), bundle);
    // The new element's layer is left marked, to be synced with its bundle.
    EXPECT_TRUE(inserted->viewLayer()->dirty());
    EXPECT_FALSE(other->timelinesForElementIdentifier(inserted->identifier()));

    // Deselected animations stop listening.
    fx.manager().setSelectedAnimation(nullptr);
    const auto later = fx.element(QStringLiteral("Later"));
    EXPECT_FALSE(fx.animation->timelinesForElementIdentifier(later->identifier()));
}

TEST(ZLAnimationTest, InsertedElementWithChildrenGetsOnlyItsOwnBundle)
{
    AnimationFixture fx;
    fx.select();
    const auto group = ZLElement::create();
    const auto child = ZLElement::create();
    // The child is already inside the group when the group enters the canvas, so a single add
    // brings in both, and only the element added gets a bundle.
    group->insertSubelement(child, 0);
    fx.add(group, QStringLiteral("Group"));
    EXPECT_TRUE(fx.animation->timelinesForElementIdentifier(group->identifier()));
    EXPECT_FALSE(fx.animation->timelinesForElementIdentifier(child->identifier()));
}

TEST(ZLAnimationTest, ClearingAndReplacingTimelineGroups)
{
    AnimationFixture fx;
    const auto first = ZLElementTimelines::create();
    const auto second = ZLElementTimelines::create();
    // No element or project is needed: the identifier serves as a plain key. Adding under a key in
    // use replaces the bundle, so X is listed once.
    fx.animation->addTimelineGroup(first, QStringLiteral("X"));
    fx.animation->addTimelineGroup(second, QStringLiteral("X"));
    EXPECT_EQ(fx.animation->timelinesForElementIdentifier(QStringLiteral("X")), second);
    EXPECT_EQ(fx.animation->identifiersForElementsWithTimelines(), std::vector<QString> { QStringLiteral("X") });
    fx.animation->clearTimelineGroups();
    EXPECT_TRUE(fx.animation->allElementTimelines().empty());
}

} // namespace
