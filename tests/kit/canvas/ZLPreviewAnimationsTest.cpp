// Animations played on preview packages: which layer each timeline lands on and under which key,
// and what the package then draws at chosen times compared with the model's values at those times.
#include "ZLPreviewPackageTestSupport.h"

#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/layers/KeyframeAnimation.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

using namespace previewtest;
using EK = ZLElementKeyframes;

// A canvas with a group holding two boxes and an image element, and a box beside the group.
struct ZLPreviewAnimationsTest : ::testing::Test, CanvasFixture {
    // A 100 by 100 group placed at (70, 70) by its centre, so its own origin lies at (20, 20) on
    // the canvas and a child at (25, 25) sits at canvas (45, 45).
    std::shared_ptr<ZLGroupElement> group;
    std::shared_ptr<ZLElement> boxA;
    std::shared_ptr<ZLElement> boxB;
    std::shared_ptr<ZLImageElement> picture;
    std::shared_ptr<ZLElement> beside;
    // The animation that the setters of EK write to while it is the selected one. A test that
    // shows another animation redirects later writes to that one.
    std::shared_ptr<ZLAnimation> walk;
    // Identifiers, not image sets. The picture starts on redSet, and greenSet is what the image
    // keyframes switch to.
    QString redSet;
    QString greenSet;

    void SetUp() override
    {
        // Set before the first keyframe is written, so that values between keyframes follow a
        // straight line unless a test changes the mode.
        project->preferences()->setDefaultEasingMode(ZLPropertyKeyframeEasingMode::Linear);
        group = add(ZLGroupElement::create(), QStringLiteral("Group"));
        group->setSize(QSizeF(100, 100));
        group->setPosition(QPointF(70, 70));
        boxA = box(QStringLiteral("A"), QSizeF(20, 20), QPointF(25, 25), previewtest::kRed, group);
        boxB = box(QStringLiteral("B"), QSizeF(20, 20), QPointF(80, 80), previewtest::kGreen, group);
        redSet = imageSet(QSize(24, 24), previewtest::kRed);
        greenSet = imageSet(QSize(24, 24), previewtest::kGreen);
        picture = image(QStringLiteral("Picture"), redSet, QPointF(30, 165));
        beside = box(QStringLiteral("Beside"), QSizeF(20, 20), QPointF(170, 40), previewtest::kBlue);
        // Comes after the five elements exist, so that selecting the animation gives them their
        // timelines and a test can write keyframes at once.
        walk = showNewAnimation(QStringLiteral("Walk"));
    }

    // Adds an animation and selects it, so that every element gets its timelines in it.
    std::shared_ptr<ZLAnimation> showNewAnimation(const QString& name)
    {
        auto animation = ZLAnimation::create();
        animation->setName(name);
        // The animation joins the project before it is selected. Names are not made unique here:
        // calling this twice with "Walk" gives two separate animations whose keys on a layer would
        // be the same.
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        return animation;
    }

    // Every (identifier, layer role, key) that carries an animation in the package.
    static std::map<std::pair<QString, QString>, QStringList> animationKeys(const ZLPreviewPackage& package)
    {
        // A sorted map makes the comparison independent of the order of the package's entries. The
        // key lists keep the layer's own order, so a test with two keys on one layer also checks
        // the order in which they were added.
        std::map<std::pair<QString, QString>, QStringList> keys;
        for (auto it = package.previewLayersByIdentifier.cbegin(); it != package.previewLayersByIdentifier.cend(); ++it) {
            const ZLPreviewLayers& l = it.value();
            // Pairs the four layers of an entry with the names the tests use for them. All four
            // must be present, since the loop below asks each for its keys without a null check.
            const std::pair<QString, std::shared_ptr<platform::Layer>> roles[] = {
                {QStringLiteral("root"), l.root}, {QStringLiteral("xscale"), l.xscale},
                {QStringLiteral("yscale"), l.yscale}, {QStringLiteral("contents"), l.contents}};
            for (const auto& [role, layer] : roles) {
                // Layers without animations are left out, so comparing the whole map with an
                // expected one also proves that no other layer received anything.
                if (!layer->animationKeys().isEmpty())
                    keys[{it.key(), role}] = layer->animationKeys();
            }
        }
        return keys;
    }

    using Keys = std::map<std::pair<QString, QString>, QStringList>;
};

// One keyframe on one property of boxA must give exactly one key in the whole package, although
// the walk animation covers the other elements and properties too. Their timelines hold no
// keyframes and so leave no trace.
TEST_F(ZLPreviewAnimationsTest, OnlyTheTimelineWithKeyframesAddsAnAnimation)
{
    ASSERT_TRUE(EK::setXTranslationAtTimeInMS(*boxA, 40, 1000, false));
    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    // No begin time is passed, because this test looks at keys alone and not at a moment in time.
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package);
    const Keys expected {{{boxA->identifier(), QStringLiteral("root")}, {QStringLiteral("Walk_Translation.X")}}};
    EXPECT_EQ(animationKeys(package), expected);
}

// Runs one property at a time through a write, an apply and a remove. The key is the animation's
// name, an underscore and the property, so rotation in "Walk" becomes Walk_Rotation. The two
// scales go to their own layers, the other four properties to the root.
TEST_F(ZLPreviewAnimationsTest, EachPropertyLandsOnItsLayerUnderItsKey)
{
    using Write = std::function<bool(ZLPreviewAnimationsTest&)>;
    // Each row writes one keyframe at 500 ms on boxA. The lambdas take the fixture as an argument
    // instead of capturing it, and bool(...) turns the setter's result into the bool that Write
    // returns.
    const struct {
        const char* what;
        Write write;
        QString role;
        QString key;
    } cases[] = {
        {"rotation", [](auto& t) { return bool(EK::setZRotationAtTimeInMS(*t.boxA, 1.0, 500, false)); }, "root", "Walk_Rotation"},
        {"opacity", [](auto& t) { return bool(EK::setOpacityAtTimeInMS(*t.boxA, 0.3, 500, false)); }, "root", "Walk_Opacity"},
        {"x position", [](auto& t) { return bool(EK::setXTranslationAtTimeInMS(*t.boxA, 9, 500, false)); }, "root", "Walk_Translation.X"},
        {"y position", [](auto& t) { return bool(EK::setYTranslationAtTimeInMS(*t.boxA, 9, 500, false)); }, "root", "Walk_Translation.Y"},
        {"x scale", [](auto& t) { return bool(EK::setXScaleAtTimeInMS(*t.boxA, 2, 500, false)); }, "xscale", "Walk_Scale.X"},
        {"y scale", [](auto& t) { return bool(EK::setYScaleAtTimeInMS(*t.boxA, 2, 500, false)); }, "yscale", "Walk_Scale.Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh animation for each row keeps the keyframes of earlier rows out of the expected
        // map. With a shared one, the opacity row would also find Walk_Rotation.
        walk = showNewAnimation(QStringLiteral("Walk"));
        ASSERT_TRUE(c.write(*this));
        const ZLPreviewPackage package = createPreviewPackage(*canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*walk, package);
        const Keys expected {{{boxA->identifier(), c.role}, {c.key}}};
        EXPECT_EQ(animationKeys(package), expected);
        // Removal gets the same animation under the same name, so it finds the key just added. An
        // empty map shows that it leaves nothing behind on any of the package's layers.
        ZLPreviewAnimations::removeFromPreviewPackage(*walk, package);
        EXPECT_TRUE(animationKeys(package).empty());
    }
}

// Image keyframes belong to the picture and land on its contents layer. The stacking order is
// written on the group but has to act on the roots of its children, because those are the sibling
// layers that are ordered against each other. The group itself therefore gets no key.
TEST_F(ZLPreviewAnimationsTest, ImageContentsLandOnContentsAndStackingOrderOnEachChildsRoot)
{
    ASSERT_TRUE(EK::setImageContentsAtTimeInMS(*picture, greenSet, 500));
    ASSERT_TRUE(EK::setChildrenZPositionsAtTimeInMS(*group, {boxB->identifier(), boxA->identifier()}, 500));
    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package);
    const Keys expected {
        {{picture->identifier(), QStringLiteral("contents")}, {QStringLiteral("Walk_ImageContents")}},
        {{boxA->identifier(), QStringLiteral("root")}, {QStringLiteral("Walk_ZPosition")}},
        {{boxB->identifier(), QStringLiteral("root")}, {QStringLiteral("Walk_ZPosition")}},
    };
    EXPECT_EQ(animationKeys(package), expected);

    // The stacking order swaps at 500 ms: B, which is behind A in the tree, comes in front.
    const ZLPreviewPackage overlap = [&] {
        // Moves B to canvas (50, 50), where it covers 40 to 60 both ways. A covers 35 to 55, so
        // the two now overlap. The new package is made after the move because a package keeps the
        // positions it was made with.
        boxB->setPosition(QPointF(30, 30));
        const ZLPreviewPackage p = createPreviewPackage(*canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*walk, p, platform::KeyframeAnimation::kBeginTimeAtZero);
        return p;
    }();
    // Both boxes cover (48, 48) on the canvas.
    EXPECT_TRUE(near(pixelAt(drawn(overlap, platform::LayerTime::at(0.2)), QPointF(48, 48)), premultiplied(previewtest::kGreen, 1.0)));
    // At 200 ms the green of B is on top, as it is the later child. At 800 ms the red of A is. The
    // list {B, A} given at 500 ms thus runs from back to front.
    EXPECT_TRUE(near(pixelAt(drawn(overlap, platform::LayerTime::at(0.8)), QPointF(48, 48)), premultiplied(previewtest::kRed, 1.0)));
}

// Keyframes on the canvas element itself are not carried into a package, even though the canvas
// has an entry there as its root. The other elements have timelines without keyframes, so the
// package ends up with no animation at all.
TEST_F(ZLPreviewAnimationsTest, CanvasTimelinesAndEmptyTimelinesAddNothing)
{
    EK::setXTranslationAtTimeInMS(*canvas(), 30, 400, false);
    EK::setOpacityAtTimeInMS(*canvas(), 0.5, 400, false);
    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package, platform::KeyframeAnimation::kBeginTimeAtZero);
    EXPECT_TRUE(animationKeys(package).empty());
    const QImage before = drawn(package);
    // 400 ms is the time of both canvas keyframes, where a shift of 30 or an opacity of 0.5 would
    // show if it had been applied. The frame must match the one drawn without a given time.
    EXPECT_EQ(drawn(package, platform::LayerTime::at(0.4)), before);
}

// A second apply must not stack animations. Since both calls build the same keys, the later one
// takes the place of the earlier on both the root and the xscale layer.
TEST_F(ZLPreviewAnimationsTest, ApplyingAgainReplacesKeyByKeyWithTheNewBeginTime)
{
    EK::setOpacityAtTimeInMS(*boxA, 0.2, 500, false);
    EK::setXScaleAtTimeInMS(*boxA, 3, 500, false);
    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package, 2.0);
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package, 5.0);
    const ZLPreviewLayers layers = package.previewLayersByIdentifier[boxA->identifier()];
    EXPECT_EQ(layers.root->animationKeys(), QStringList {QStringLiteral("Walk_Opacity")});
    EXPECT_EQ(layers.xscale->animationKeys(), QStringList {QStringLiteral("Walk_Scale.X")});
    // 5.0 is the begin time of the second call. Finding 2.0 here would mean that the old animation
    // had been kept under the key.
    EXPECT_EQ(layers.root->animationForKey(QStringLiteral("Walk_Opacity"))->beginTime(), 5.0);
    EXPECT_EQ(layers.xscale->animationForKey(QStringLiteral("Walk_Scale.X"))->beginTime(), 5.0);
}

// Keys are built from the animation's name at the moment of the call, for removal as well as for
// applying. Two animations can share a layer as long as their names differ, and one renamed after
// it was applied must get its old name back before it can be removed.
TEST_F(ZLPreviewAnimationsTest, AnimationsOfDifferentNamesLiveSideBySideAndRemoveByTheCurrentName)
{
    EK::setOpacityAtTimeInMS(*boxA, 0.2, 500, false);
    const auto run = showNewAnimation(QStringLiteral("Run"));
    // Goes to Run, which is now the selected animation, while the 0.2 written above stays in Walk.
    EK::setOpacityAtTimeInMS(*boxA, 0.7, 300, false);
    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    const auto root = package.previewLayersByIdentifier[boxA->identifier()].root;

    ZLPreviewAnimations::applyToPreviewPackage(*walk, package, 1.0);
    ZLPreviewAnimations::applyToPreviewPackage(*run, package, 1.0);
    EXPECT_EQ(root->animationKeys(), (QStringList {QStringLiteral("Walk_Opacity"), QStringLiteral("Run_Opacity")}));

    // Renamed in between: its keys no longer match, so nothing is removed.
    walk->setName(QStringLiteral("Stroll"));
    ZLPreviewAnimations::removeFromPreviewPackage(*walk, package);
    EXPECT_EQ(root->animationKeys(), (QStringList {QStringLiteral("Walk_Opacity"), QStringLiteral("Run_Opacity")}));
    // With the old name back, the key built is Walk_Opacity again and the removal takes effect,
    // leaving Run's key alone.
    walk->setName(QStringLiteral("Walk"));
    ZLPreviewAnimations::removeFromPreviewPackage(*walk, package);
    EXPECT_EQ(root->animationKeys(), QStringList {QStringLiteral("Run_Opacity")});

    // Removing an animation that was never applied changes nothing.
    const auto idle = showNewAnimation(QStringLiteral("Idle"));
    // Gives Idle a real keyframe, so that removal has a timeline to go through and looks for
    // Idle_Opacity, which the layer does not hold.
    EK::setOpacityAtTimeInMS(*boxA, 0.9, 300, false);
    ZLPreviewAnimations::removeFromPreviewPackage(*idle, package);
    EXPECT_EQ(root->animationKeys(), QStringList {QStringLiteral("Run_Opacity")});
    // Nor does applying to an empty package.
    ZLPreviewAnimations::applyToPreviewPackage(*idle, ZLPreviewPackage {}, 1.0);
}

// The animation has keyframes for three elements, but the package holds the group and what is
// inside it. The timeline of the box beside the group finds no entry under its identifier and is
// passed over without an error.
TEST_F(ZLPreviewAnimationsTest, PackageOfASubtreeIgnoresTimelinesOutsideIt)
{
    EK::setOpacityAtTimeInMS(*boxA, 0.2, 500, false);
    EK::setOpacityAtTimeInMS(*beside, 0.2, 500, false);
    EK::setOpacityAtTimeInMS(*group, 0.2, 500, false);
    // The group is the root of this package and still receives its animation, unlike the canvas
    // when that is the root.
    const ZLPreviewPackage package = createPreviewPackage(*group);
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package);
    const Keys expected {
        {{group->identifier(), QStringLiteral("root")}, {QStringLiteral("Walk_Opacity")}},
        {{boxA->identifier(), QStringLiteral("root")}, {QStringLiteral("Walk_Opacity")}},
    };
    EXPECT_EQ(animationKeys(package), expected);
}

// Played from time zero of the clock, the package draws each element where the model puts it at
// each time, with the model's opacity, through a group that itself rotates, scales and moves, and
// shows the image the model shows at that time.
TEST_F(ZLPreviewAnimationsTest, DrawsWhatTheModelShowsAtEachTime)
{
    EK::setZRotationAtTimeInMS(*group, 0.5, 1000, false);
    EK::setXScaleAtTimeInMS(*group, 0.7, 600, false);
    EK::setYTranslationAtTimeInMS(*group, 20, 800, false);
    EK::setXTranslationAtTimeInMS(*boxA, 30, 400, false);
    // With the keyframe of 30 at 400 ms this makes boxA turn back. At 520 ms, 120 of the 600 ms
    // between them have passed, so its x translation is 30 - 40 * 0.2 = 22.
    EK::setXTranslationAtTimeInMS(*boxA, -10, 1000, false);
    EK::setYScaleAtTimeInMS(*boxA, 1.8, 700, false);
    EK::setOpacityAtTimeInMS(*boxA, 0.4, 1000, false);
    EK::setZRotationAtTimeInMS(*boxB, -1.2, 900, false);
    EK::setXScaleAtTimeInMS(*boxB, 0.6, 300, false);
    EK::setYTranslationAtTimeInMS(*picture, -30, 1000, false);
    EK::setImageContentsAtTimeInMS(*picture, greenSet, 500);
    // The picture's rotation below is written with an eased curve as default, while the keyframes
    // above were written with the linear one, so one run compares both kinds of interpolation.
    project->preferences()->setDefaultEasingMode(ZLPropertyKeyframeEasingMode::EaseInOut);
    EK::setZRotationAtTimeInMS(*picture, 0.8, 1000, false);

    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    // Starting at zero of the clock makes LayerTime::at(0.52) the same moment as 520 ms in the
    // model. Another begin time would shift the two against each other.
    ZLPreviewAnimations::applyToPreviewPackage(*walk, package, platform::KeyframeAnimation::kBeginTimeAtZero);

    const std::map<QString, QColor> imageColors {{redSet, previewtest::kRed}, {greenSet, previewtest::kGreen}};
    // The times include the start, moments on both sides of the image change at 500 ms, and 1400
    // ms, which lies after the last keyframe and checks that the end values hold.
    for (const int32_t ms : {0, 130, 333, 520, 777, 950, 1400}) {
        SCOPED_TRACE(ms);
        const QImage frame = drawn(package, platform::LayerTime::at(ms / 1000.0));
        // When the timeline yields no image for this time, the picture shows the set it was made
        // with.
        const QColor pictureColor = imageColors.at(EK::imageContentsAtTimeInMS(*picture, ms).value_or(redSet));
        const double groupOpacity = EK::opacityAtTimeInMS(*group, ms);
        const struct {
            std::shared_ptr<ZLElement> element;
            QColor color;
            double opacity;
        } cases[] = {
            {boxA, previewtest::kRed, groupOpacity * EK::opacityAtTimeInMS(*boxA, ms)},
            {boxB, previewtest::kGreen, groupOpacity * EK::opacityAtTimeInMS(*boxB, ms)},
            {picture, pictureColor, EK::opacityAtTimeInMS(*picture, ms)},
            {beside, previewtest::kBlue, 1.0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.element->name().toStdString());
            // The opacities of boxA and boxB already include the group's factor, as opacity
            // multiplies down the layer tree.
            const QRgb expected = premultiplied(c.color, c.opacity);
            for (const QPointF& local : gridInside(c.element->size())) {
                // The model computes where the point lies at this time, through the group's own
                // movement, and the pixel is read there. An error in any layer's transform puts
                // the colour somewhere else.
                const QPointF p = c.element->convertToCanvas(local, ms);
                EXPECT_TRUE(near(pixelAt(frame, p), expected)) << p.x() << "," << p.y();
            }
            for (const QPointF& local : ringOutside(c.element->size())) {
                // Must be fully clear, so nothing else may reach the ring around an element at
                // these times. Keep the elements apart when changing positions or keyframes.
                EXPECT_EQ(pixelAt(frame, c.element->convertToCanvas(local, ms)), 0u);
            }
        }
    }

    // The layers' presented values are the model's values at that time.
    const ZLPreviewLayers a = package.previewLayersByIdentifier[boxA->identifier()];
    // Reads the layers directly, at times that lie between keyframes, so that interpolated values
    // are compared and not just the written ones.
    for (const int32_t ms : {90, 450, 888}) {
        const auto when = platform::LayerTime::at(ms / 1000.0);
        const auto root = a.root->presentation(when);
        const QPointF translation = EK::translationAtTimeInMS(*boxA, ms);
        // Each value is read from the layer that carries its animation: translation and opacity
        // from the root here, the y scale from yscale below.
        EXPECT_NEAR(*root->numberForKeyPath(QStringLiteral("transform.translation.x")), translation.x(), 1e-3) << ms;
        EXPECT_NEAR(root->opacity(), EK::opacityAtTimeInMS(*boxA, ms), 1e-3) << ms;
        EXPECT_NEAR(*a.yscale->presentation(when)->numberForKeyPath(QStringLiteral("transform.scale.y")),
                    EK::scaleAtTimeInMS(*boxA, ms).y(), 1e-3) << ms;
    }
}

} // namespace
