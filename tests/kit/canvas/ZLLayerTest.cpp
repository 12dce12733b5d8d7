// The live layer of an element: its four layers, the setup and animated values it shows, where
// the layer tree puts the element compared with the model's own conversion to the canvas, masks,
// hidden elements, the selection border it owns, the animations it carries, and hit testing.
#include "kit/canvas/NullActions.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"
#include "tests/support/HeapAllocations.h"

#include <QPainter>
#include <QtMath>

#include <functional>

namespace {

using layertest::LayerFixture;
using layertest::drawnOnCanvas;

// The four layers of a live layer, root first.
std::vector<const platform::Layer*> partsOf(const ZLLayer& layer)
{
    // The live layer is itself the root of its chain, so its own address goes first. The pointers
    // are borrowed from the shared pointers the layer holds, so the list must not outlive the
    // layer or a replacement of one of its parts.
    return {&layer, layer.xScaleLayer().get(), layer.yScaleLayer().get(), layer.contentsLayer().get()};
}

// The two points compared come from different chains of matrix products, so they may differ in the
// last bits; 1e-9 allows for that rounding and nothing more. The text names the case in a failure,
// as one helper serves many loops.
void expectNear(const QPointF& actual, const QPointF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

// The kind of contents layer follows from the element's type, and of the five kinds only text gets
// its own; the other four share the image contents layer.
TEST(ZLLayerTest, BuildsFourNestedLayersWithTheContentsKindOfTheElement)
{
    struct Case {
        const char* kind;
        std::function<std::shared_ptr<ZLElement>()> make;
        QString contentsClass;
    };
    const std::vector<Case> cases{
        {"text", [] { return ZLTextElement::create(); }, QStringLiteral("ZLTextContentsLayer")},
        {"image", [] { return ZLImageElement::create(); }, QStringLiteral("ZLImageContentsLayer")},
        {"group", [] { return ZLGroupElement::create(); }, QStringLiteral("ZLImageContentsLayer")},
        {"canvas", [] { return ZLCanvasElement::create(); }, QStringLiteral("ZLImageContentsLayer")},
        {"plain", [] { return ZLElement::create(); }, QStringLiteral("ZLImageContentsLayer")},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<ZLElement> element = c.make();
        const std::shared_ptr<ZLLayer>& layer = element->viewLayer();
        // A fatal check, as the lines after it dereference the pointer and would crash instead of
        // naming the kind that failed.
        ASSERT_TRUE(layer) << c.kind;
        EXPECT_EQ(layer->element(), element) << c.kind;
        EXPECT_EQ(layer->contentsLayer()->className(), c.contentsClass) << c.kind;
        // On the live layer, contents() answers its contents layer with access to the back
        // reference; on a plain layer the same name answers the image shown. The check is fatal
        // because the next line follows the pointer.
        ASSERT_NE(layer->contents(), nullptr) << c.kind;
        EXPECT_EQ(layer->contents()->zllayer(), layer.get()) << c.kind;
        // Comparing whole lists proves both the nesting and that nothing else hangs at that level:
        // root, then x scale, then y scale, then contents. In the setup mode of a new element
        // there is no border or child that could add to them.
        EXPECT_EQ(layer->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layer->xScaleLayer()}) << c.kind;
        EXPECT_EQ(layer->xScaleLayer()->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layer->yScaleLayer()}) << c.kind;
        EXPECT_EQ(layer->yScaleLayer()->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layer->contentsLayer()}) << c.kind;
        for (const platform::Layer* part : partsOf(*layer)) {
            // All four parts must have the same action table, not only the root, since values are
            // written to each of them: placement to the root, one scale to each middle layer, size
            // and image to the contents.
            EXPECT_EQ(part->actions(), nullLayerActions()) << c.kind << " " << part->className().toStdString();
            EXPECT_EQ(part->contentsGravity(), platform::ContentsGravity::Center) << c.kind;
        }
        EXPECT_FALSE(layer->selected());
        EXPECT_EQ(layer->borderLayer(), nullptr);
    }
}

// Position, opacity and rotation belong to the root, each scale factor to a layer of its own, and
// size and anchor to the contents. Each value here differs from its default, so one that lands on
// the wrong layer shows.
TEST(ZLLayerTest, SetupValuesLandOnTheirLayers)
{
    LayerFixture fx;
    auto element = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(100, 50), QSizeF(40, 20));
    element->setAnchorPoint(QPointF(0.25, 0.5));
    // Given again after the anchor, so that the position expected below holds whatever changing
    // the anchor does to it.
    element->setPosition(QPointF(100, 50));
    element->setScale(QPointF(2, 3));
    element->setZRotation(M_PI / 2);
    element->setOpacity(0.3);
    ZLLayer& layer = *element->viewLayer();
    layer.syncWithModel();

    EXPECT_EQ(layer.contentsLayer()->bounds(), QRectF(0, 0, 40, 20));
    EXPECT_EQ(layer.contentsLayer()->anchorPoint(), QPointF(0.25, 0.5));
    // The contents layer's anchor lies on the origin of the layers around it, so scaling and
    // rotation turn about the anchor. Here the anchor (0.25, 0.5) of a 40 by 20 element is its
    // point (10, 10), and that point ends up at the root's position (100, 50).
    EXPECT_EQ(layer.contentsLayer()->position(), QPointF(0, 0));
    EXPECT_EQ(layer.position(), QPointF(100, 50));
    // Layers hold opacity as a float. Comparing with the double 0.3 would fail, because 0.3 rounds
    // differently in the two types.
    EXPECT_EQ(layer.opacity(), float(0.3));
    // The root has no size of its own; the extent of the element is known to the contents layer
    // only.
    EXPECT_EQ(layer.bounds(), QRectF());
    EXPECT_EQ(layer.xScaleLayer()->transform(), QTransform::fromScale(2, 1));
    EXPECT_EQ(layer.yScaleLayer()->transform(), QTransform::fromScale(1, 3));
    // The angle is read back through a key path and not from a stored number, so it is compared
    // with a small tolerance, unlike the values above that must come through exactly.
    EXPECT_NEAR(layer.numberForKeyPath(QStringLiteral("transform.rotation.z")).value(), M_PI / 2, 1e-12);
    EXPECT_FALSE(layer.isHidden());
}

// The layer tree must draw every point of an element where the model's conversion puts it.
TEST(ZLLayerTest, TheTreePlacesElementsWhereTheModelConvertsThem)
{
    // The braces in the cases below fill these fields by position, so their order matters. The
    // anchor is a fraction of the size, and the rotation is in radians.
    struct Placement {
        QPointF position;
        QSizeF size;
        QPointF anchor;
        QPointF scale;
        double rotation;
    };
    struct Case {
        const char* name;
        Placement group;
        Placement child;
    };
    // In "scaled child" the anchor of the 40 by 20 child is its point (20, 10). Its corner (0, 0)
    // lies (-20, -10) from there, scaled by (2, 0.5) that is (-40, -5), and from the position
    // (100, 50) it lands at (60, 45). The nested case uses different factors on each axis, one of
    // them negative, so swapping axes or the order of scale and rotation moves the points.
    const std::vector<Case> cases{
        {"plain", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {{100, 50}, {40, 20}, {0.5, 0.5}, {1, 1}, 0}},
        {"scaled child", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {{100, 50}, {40, 20}, {0.5, 0.5}, {2, 0.5}, 0}},
        {"rotated child off-centre anchor", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {{10, 20}, {40, 20}, {0, 1}, {1, 1}, 0.7}},
        {"everything nested", {{300, 200}, {200, 100}, {0.25, 0.75}, {1.5, -2}, 2.0}, {{30, 40}, {60, 10}, {0.9, 0.1}, {0.5, 3}, -1.2}},
        {"zero-size child", {{50, 60}, {80, 80}, {0.5, 0.5}, {2, 2}, 0.3}, {{5, 5}, {0, 0}, {0.5, 0.5}, {1, 1}, 1.0}},
    };
    for (const Case& c : cases) {
        LayerFixture fx;
        // Position is set after size and anchor, so it ends as the case gives it even if those
        // setters move the element. The setters are reached through the base class, so group and
        // child take the same path.
        auto apply = [](ZLElement& e, const Placement& p) {
            e.setSize(p.size);
            e.setAnchorPoint(p.anchor);
            e.setPosition(p.position);
            e.setScale(p.scale);
            e.setZRotation(p.rotation);
        };
        auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
        auto child = fx.add(ZLElement::create(), QStringLiteral("C"), group);
        apply(*group, c.group);
        apply(*child, c.child);
        // Parent and child are synced one by one, so the result does not rest on a group's sync
        // reaching the elements inside it.
        group->viewLayer()->syncWithModel();
        child->viewLayer()->syncWithModel();
        const QSizeF s = child->size();
        // Four corners, the anchor, and one point outside the element, as the conversion must hold
        // beyond the bounds too. For the zero-size child the corners all fall on (0, 0), so (7,
        // -3) is the point that still tests its rotation and its parent's scale.
        for (const QPointF& p : {QPointF(0, 0), QPointF(s.width(), 0), QPointF(0, s.height()), QPointF(s.width(), s.height()),
                                 child->anchorPointInPts(), QPointF(7, -3)}) {
            expectNear(drawnOnCanvas(*child, *fx.canvas(), p), child->convertToCanvas(p), c.name);
        }
    }
}

// The z position of a child is its index in the parent's list. A sync of any child writes the
// numbers of all its siblings, so they cannot disagree after only one was synced.
TEST(ZLLayerTest, SyncingOneChildRenumbersAllSiblings)
{
    LayerFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"));
    // No order of three children gives 42, so finding 0 and 2 on the outer two proves that they
    // were written although only the middle one is synced.
    for (const auto& e : {a, b, c})
        e->viewLayer()->setZPosition(42);
    b->viewLayer()->syncWithModel();
    EXPECT_EQ(a->viewLayer()->zPosition(), 0.0);
    EXPECT_EQ(b->viewLayer()->zPosition(), 1.0);
    EXPECT_EQ(c->viewLayer()->zPosition(), 2.0);
}

// Synced at a time of the shown animation, a child sets its siblings' order: the keyed one where a
// keyframe of the parent holds, the setup one before it, again after the children changed.
TEST(ZLLayerTest, SyncingAtATimeShowsTheKeyedOrderOrTheSetupOrder)
{
    LayerFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"));
    fx.selectAnimation();
    // Fatal, because without this keyframe the setup order would be right at every time and the
    // steps below would say nothing. The list runs from back to front: C gets 0, A gets 1 and B
    // gets 2.
    ASSERT_TRUE(ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*fx.canvas(), {c->identifier(), a->identifier(), b->identifier()}, 1000));
    // Read as A, B, C whatever the order shown, so the keyed order C, A, B appears below as {1, 2,
    // 0}.
    const auto order = [&] {
        return std::vector<double>{a->viewLayer()->zPosition(), b->viewLayer()->zPosition(), c->viewLayer()->zPosition()};
    };
    struct Step {
        int32_t timeInMS;
        std::vector<double> expected;
    };
    // The times jump back and forth on purpose: each sync must answer for its own time and not for
    // the one before. The keyframe counts from exactly 1000 ms and goes on holding at 1500 ms,
    // while 500 ms still lies before it.
    const Step steps[] = {{0, {0, 1, 2}}, {1500, {1, 2, 0}}, {500, {0, 1, 2}}, {1000, {1, 2, 0}}};
    for (const Step& step : steps) {
        b->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(step.timeInMS);
        EXPECT_EQ(order(), step.expected) << step.timeInMS << " ms";
    }
    // A child moved to the front: the setup order before the keyframe follows the new list.
    fx.canvas()->removeSubelementAtIndex(0);
    // The list has two children left, so index 2 appends. The local shared pointer keeps the
    // element alive while it has no parent.
    fx.canvas()->insertSubelement(a, 2);
    b->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(0);
    // The list is now B, C, A, so B is 0, C is 1 and A is 2, read in the order A, B, C.
    EXPECT_EQ(order(), (std::vector<double>{2, 0, 1}));
}

// Hiding works through opacity and neither through the layer's hidden flag nor by taking the layer
// out of the tree. The model keeps its own 0.6 meanwhile, which is why showing the element again
// needs only a sync.
TEST(ZLLayerTest, AHiddenElementKeepsItsPlaceWithOpacityZero)
{
    LayerFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    a->setOpacity(0.6);
    a->setHidden(true);
    a->viewLayer()->syncWithModel();
    EXPECT_EQ(a->viewLayer()->opacity(), 0.0f);
    EXPECT_FALSE(a->viewLayer()->isHidden());
    // Child elements hang in the contents layer of their parent, the innermost of its four, so the
    // parent's position, rotation and both scales apply to them.
    EXPECT_EQ(a->viewLayer()->superlayer(), fx.canvas()->viewLayer()->contentsLayer());
    a->setHidden(false);
    a->viewLayer()->syncWithModel();
    EXPECT_EQ(a->viewLayer()->opacity(), float(0.6));
}

// A group of three coloured images on the canvas: what the layer tree draws of each after the
// dirty layers synced, as the layer controller syncs them.
struct HiddenGroupFixture : LayerFixture {
    std::shared_ptr<ZLGroupElement> group = add(ZLGroupElement::create(), QStringLiteral("G"));
    std::vector<std::shared_ptr<ZLImageElement>> images;
    // One colour for each image, in the order of the images. White must stay out of this list,
    // because drawn() takes a white pixel to mean that nothing was drawn.
    const std::vector<QColor> colours = {Qt::red, Qt::blue, Qt::green};

    // Ends with every listed layer synced and clean, so what a test finds dirty later comes from
    // its own steps and not from the building.
    HiddenGroupFixture()
    {
        for (int i = 0; i < 3; ++i) {
            // The images are 40 apart and 20 wide, so they do not overlap and a pixel sampled in
            // one cannot show another.
            auto image = addPlaced(ZLImageElement::create(), QStringLiteral("I%1").arg(i), QPointF(40 + 40 * i, 40), QSizeF(20, 20), group);
            image->setImageIdentifier(addImageSet(colours[i], QSize(20, 20))->identifier());
            images.push_back(image);
        }
        syncDirtyLayers();
    }

    // The group comes first even when it no longer lies directly on the canvas, and the images
    // come last. An image moved out onto the canvas is listed twice, which does no harm in
    // syncDirtyLayers(), where its layer is already clean at the second visit. The canvas itself
    // is not listed.
    std::vector<std::shared_ptr<ZLElement>> everyElement() const
    {
        std::vector<std::shared_ptr<ZLElement>> all{group};
        for (const auto& element : canvas()->subelements())
            if (element != group)
                all.push_back(element);
        all.insert(all.end(), images.begin(), images.end());
        return all;
    }

    // The elements whose layers were dirty, synced and made clean.
    std::vector<std::shared_ptr<ZLElement>> syncDirtyLayers()
    {
        // The answer keeps the order of everyElement(), so tests can compare it with a list that
        // has the group before its images.
        std::vector<std::shared_ptr<ZLElement>> synced;
        for (const std::shared_ptr<ZLElement>& element : everyElement()) {
            if (!element->viewLayer()->dirty())
                continue;
            element->viewLayer()->syncWithModel();
            // Cleared after the sync, so a mark that the sync itself puts on this layer goes too.
            // A layer earlier in the list that is marked by a later sync stays dirty until the
            // next call.
            element->viewLayer()->setDirty(false);
            synced.push_back(element);
        }
        return synced;
    }

    // Which of the three images the canvas's layer tree draws, at any opacity.
    std::vector<bool> drawn(platform::LayerTime when = platform::LayerTime::model()) const
    {
        QImage picture(240, 120, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            // The inner scope ends the painter before the picture's pixels are read.
            QPainter painter(&picture);
            canvas()->viewLayer()->render(painter, when);
        }
        std::vector<bool> shown;
        for (std::size_t i = 0; i < images.size(); ++i) {
            // The middle of a 20 by 20 image, followed through the current layer tree, so it is
            // found after a change of parent as well. The place is taken from the model values
            // even when another time is drawn, which suits steps that animate opacity and leave
            // the placement alone.
            const QPoint at = drawnOnCanvas(*images[i], *canvas(), QPointF(10, 10)).toPoint();
            // A point off the picture counts as not drawn, and checking that first keeps pixel()
            // from being asked for it. Faint images still count, as any colour other than pure
            // white will do.
            shown.push_back(picture.valid(at) && QColor(picture.pixel(at)) != QColor(Qt::white));
        }
        return shown;
    }
};

// Hiding or showing a group changes what its layer shows only: the images inside stay as they are,
// hidden by the group's layer, and what is drawn follows every step, undo and redo included.
TEST(ZLLayerTest, ElementsOfAHiddenGroupAreHiddenByTheGroupsLayer)
{
    struct Case {
        const char* name;
        std::function<void(HiddenGroupFixture&)> steps;
        std::vector<bool> drawn;
    };
    // Both go through the project's undo manager, so each call takes back or repeats one recorded
    // step, not a whole case.
    const auto undo = [](HiddenGroupFixture& fx) { fx.project->undoManager()->undo(); };
    const auto redo = [](HiddenGroupFixture& fx) { fx.project->undoManager()->redo(); };
    const std::vector<Case> cases = {
        {"group hidden", [](HiddenGroupFixture& fx) { fx.group->setHidden(true); }, {false, false, false}},
        {"its undo", [&](HiddenGroupFixture& fx) { fx.group->setHidden(true); undo(fx); }, {true, true, true}},
        {"its redo", [&](HiddenGroupFixture& fx) { fx.group->setHidden(true); undo(fx); redo(fx); }, {false, false, false}},
        {"hidden, then shown", [](HiddenGroupFixture& fx) { fx.group->setHidden(true); fx.group->setHidden(false); }, {true, true, true}},
        {"an image hidden, then the group",
         [](HiddenGroupFixture& fx) {
             fx.images[1]->setHidden(true);
             fx.group->setHidden(true);
         },
         {false, false, false}},
        {"an image hidden, then the group, then undone",
         [&](HiddenGroupFixture& fx) {
             // Two steps are recorded here and one is undone: the group shows again, while the
             // middle image keeps its own hiding, hence {true, false, true}.
             fx.images[1]->setHidden(true);
             fx.group->setHidden(true);
             undo(fx);
         },
         {true, false, true}},
        {"the group hidden, then an image shown (which shows the group)",
         [](HiddenGroupFixture& fx) {
             // The image was never hidden by itself. Asking for it to be shown must reach up and
             // show its group, and with the group its two neighbours.
             fx.group->setHidden(true);
             fx.images[2]->setHidden(false);
         },
         {true, true, true}},
        {"the group hidden, then an image moved out of it",
         [](HiddenGroupFixture& fx) {
             // Outside the group its layer no longer covers the image, so the image must now be
             // hidden by its own layer. Removing index 0 takes out the first image, and the count
             // of the canvas's children is the index that appends.
             fx.group->setHidden(true);
             fx.group->removeSubelementAtIndex(0);
             fx.canvas()->insertSubelement(fx.images[0], fx.canvas()->subelementCount());
         },
         {false, false, false}},
        {"the group hidden, then the hidden group put into a shown one",
         [](HiddenGroupFixture& fx) {
             // The outer group is visible and must not make its new child visible. The order
             // matters: the group leaves its old parent before it is inserted into the new one.
             fx.group->setHidden(true);
             auto outer = fx.add(ZLGroupElement::create(), QStringLiteral("Outer"));
             fx.group->removeFromParentElement();
             outer->insertSubelement(fx.group, 0);
         },
         {false, false, false}},
    };
    for (const Case& c : cases) {
        // A new project for every case, so that neither hidden states nor undo steps pass from one
        // case to the next.
        HiddenGroupFixture fx;
        c.steps(fx);
        fx.syncDirtyLayers();
        EXPECT_EQ(fx.drawn(), c.drawn) << c.name;
        for (const auto& image : fx.images) {
            // An image's own layer goes to opacity zero only when the image is hidden by itself.
            // One hidden through its group keeps its opacity, and the group's layer does the
            // hiding; the two causes must not be mixed up, or showing the group would leave images
            // invisible.
            EXPECT_EQ(image->viewLayer()->opacity() == 0.0f, image->hidden() && !image->isHiddenByParent()) << c.name;
        }
    }

    // Only the group's layer and that of an image hidden before take the change, both ways.
    HiddenGroupFixture fx;
    fx.images[1]->setHidden(true);
    // Takes up the image's own change first, so that the lists below hold only what the group's
    // steps made dirty.
    fx.syncDirtyLayers();
    using Elements = std::vector<std::shared_ptr<ZLElement>>;
    fx.group->setHidden(true);
    EXPECT_EQ(fx.syncDirtyLayers(), (Elements{fx.group, fx.images[1]}));
    undo(fx);
    EXPECT_EQ(fx.syncDirtyLayers(), (Elements{fx.group, fx.images[1]}));
    redo(fx);
    EXPECT_EQ(fx.syncDirtyLayers(), (Elements{fx.group, fx.images[1]}));
    // Shown by a new step here and not by undo. Undoing also marks the image that was hidden
    // before, as checked above; this step marks the group alone.
    fx.group->setHidden(false);
    EXPECT_EQ(fx.syncDirtyLayers(), (Elements{fx.group}));
}

// A hidden group whose opacity is keyed may be played with that opacity: its images then hide
// with layers of their own, whether it was keyed before or after it was hidden; once its keys are
// gone and it is shown, they show again. Only the group's layer is told of the keys, as the window
// does after a key; whatever that makes dirty is synced.
TEST(ZLLayerTest, ElementsOfAHiddenGroupWithKeyedOpacityStayHiddenWhilePlayed)
{
    enum class Steps { keyedThenHidden, hiddenThenKeyed, keysGoneThenShown };
    for (const Steps steps : {Steps::keyedThenHidden, Steps::hiddenThenKeyed, Steps::keysGoneThenShown}) {
        // A scoped enum has no text of its own for the trace, so it is shown as its number: 0, 1
        // or 2 in the order declared.
        SCOPED_TRACE(int(steps));
        HiddenGroupFixture fx;
        fx.selectAnimation();
        // The order matters: the keyframe must exist before the group's layer takes the animation,
        // and taking it is what marks further layers, which the last call then syncs.
        const auto key = [&fx] {
            ZLElementKeyframes::setOpacityAtTimeInMS(*fx.group, 0.8, 1000, false);
            fx.group->viewLayer()->applySelectedZLAnimation();
            fx.syncDirtyLayers();
        };
        if (steps == Steps::keyedThenHidden)
            key();
        // Hiding comes after the first key in one order and before it in the other two, so both
        // ways into the same state are tried.
        fx.group->setHidden(true);
        fx.syncDirtyLayers();
        if (steps != Steps::keyedThenHidden)
            key();
        // Layer times are in seconds, so this is 500 ms, on the way to the key of 0.8 at 1000 ms.
        // A played opacity overrides the zero the group's layer was given, so the group's layer
        // alone could not keep the images out of the picture.
        EXPECT_EQ(fx.drawn(platform::LayerTime::at(0.5)), (std::vector<bool>{false, false, false}));
        if (steps != Steps::keysGoneThenShown)
            continue;
        // Removing the timelines changes the model only. The layer must take the selected
        // animation again to drop what it was playing, and the sync must run before the group is
        // shown, so that each state is settled before the next.
        ZLElementKeyframes::removeAllTimelines(*fx.group);
        fx.group->viewLayer()->applySelectedZLAnimation();
        fx.syncDirtyLayers();
        fx.group->setHidden(false);
        fx.syncDirtyLayers();
        EXPECT_EQ(fx.drawn(), (std::vector<bool>{true, true, true}));
    }
}

// A mask decides where its owner shows, so one at opacity zero would blank the owner instead of
// having no effect. This is why a hidden mask is taken off, unlike other hidden elements, which
// stay in the tree.
TEST(ZLLayerTest, AHiddenMaskIsDetachedAndAVisibleOneAttachedOnEitherSync)
{
    LayerFixture fx;
    auto owner = fx.addPlaced(ZLImageElement::create(), QStringLiteral("Owner"), QPointF(50, 50), QSizeF(20, 20));
    owner->setMaskImage(fx.addImageSet(Qt::black, QSize(20, 20)));
    const std::shared_ptr<ZLImageElement> mask = owner->mask();
    ASSERT_TRUE(mask);
    // The mask belongs on the owner's contents layer, not on its root, so it shares the
    // coordinates of the image it cuts.
    const std::shared_ptr<platform::Layer> ownerContents = owner->viewLayer()->contentsLayer();

    owner->viewLayer()->syncWithModel();
    // What is attached is the root of the mask's own four layers, so the mask can be placed,
    // scaled and rotated like any element.
    EXPECT_EQ(ownerContents->mask(), mask->viewLayer()) << "the owner's sync attaches its visible mask";

    mask->setHidden(true);
    mask->viewLayer()->syncWithModel();
    EXPECT_EQ(ownerContents->mask(), nullptr) << "a hidden mask takes itself off";
    owner->viewLayer()->syncWithModel();
    // Both sides can attach the mask, so both must look at its hidden state. Otherwise the next
    // sync of the owner would undo what the mask's sync did.
    EXPECT_EQ(ownerContents->mask(), nullptr) << "and the owner does not put it back";

    mask->setHidden(false);
    mask->viewLayer()->syncWithModel();
    EXPECT_EQ(ownerContents->mask(), mask->viewLayer()) << "the mask's own sync attaches it again";
}

TEST(ZLLayerTest, SelectionMakesReplacesAndRemovesTheBorderOnTheCanvas)
{
    LayerFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    // Gives the element an extent, so the border's outline has something to go around.
    element->setSize(QSizeF(30, 20));
    ZLLayer& layer = *element->viewLayer();
    const std::shared_ptr<ZLLayer> host = fx.canvas()->viewLayer();

    // Cleared before each change of the selection, so the checks of the flag see only what that
    // change does.
    layer.setDirty(false);
    layer.setSelected(true);
    const std::shared_ptr<SelectionBorderLayer> first = layer.borderLayer();
    ASSERT_TRUE(first);
    EXPECT_FALSE(layer.dirty()) << "in setup mode the layer shows the same selected or not";
    EXPECT_FALSE(first->outline().isEmpty()) << "the border is placed at once";
    EXPECT_EQ(first->strokeColor(), SelectionBorderLayer::strokeColorForMode(SelectionBorderLayer::BorderMode::setup));
    EXPECT_EQ(first->superlayer(), host) << "a direct sublayer of the canvas's live layer, above the element tree";
    EXPECT_EQ(first->dataSource()->selected(), true);
    EXPECT_TRUE(first->lineDashPattern().empty()) << "solid for an element that is no mask";
    EXPECT_EQ(first->borderMode(), SelectionBorderLayer::BorderMode::setup);

    fx.selectAnimation();
    // Selecting a layer that is already selected is not a no-op: the border keeps the mode it was
    // made in, so another call is what brings the animate mode to it.
    layer.setSelected(true);
    const std::shared_ptr<SelectionBorderLayer> second = layer.borderLayer();
    ASSERT_TRUE(second);
    // The first border is still held by the test, so its address cannot be reused and unequal
    // pointers do mean a new object.
    EXPECT_NE(second, first) << "selecting again replaces the border";
    EXPECT_TRUE(layer.dirty()) << "in animate mode a selected layer is shown still at the visual time";
    // The old border must leave the canvas as well as the layer's reference; otherwise two borders
    // would be drawn around one element.
    EXPECT_EQ(first->superlayer(), nullptr);
    EXPECT_EQ(second->borderMode(), SelectionBorderLayer::BorderMode::animate);

    layer.setDirty(false);
    layer.setSelected(false);
    EXPECT_EQ(layer.borderLayer(), nullptr);
    EXPECT_EQ(second->superlayer(), nullptr);
    EXPECT_TRUE(layer.dirty());
}

TEST(ZLLayerTest, AMaskGetsADashedBorderAndAnElementOutsideAProjectNone)
{
    LayerFixture fx;
    auto owner = fx.add(ZLImageElement::create(), QStringLiteral("Owner"));
    owner->setMaskImage(fx.addImageSet(Qt::black, QSize(4, 4)));
    owner->mask()->viewLayer()->setSelected(true);
    ASSERT_TRUE(owner->mask()->viewLayer()->borderLayer());
    // Ten drawn, five left out, repeated along the outline.
    EXPECT_EQ(owner->mask()->viewLayer()->borderLayer()->lineDashPattern(), (std::vector<double>{10, 5}));

    // This element has no canvas to carry a border. The selection is still taken in and still
    // marks the layer dirty, so the flag does not depend on a border having been made.
    auto loose = ZLElement::create();
    loose->viewLayer()->setDirty(false);
    loose->viewLayer()->setSelected(true);
    EXPECT_EQ(loose->viewLayer()->borderLayer(), nullptr);
    EXPECT_TRUE(loose->viewLayer()->dirty());
}

TEST(ZLLayerTest, RemovingASelectedElementTakesItsBorderOffTheCanvas)
{
    LayerFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    element->viewLayer()->setSelected(true);
    const std::shared_ptr<SelectionBorderLayer> border = element->viewLayer()->borderLayer();
    ASSERT_TRUE(border);
    // Removal detaches the border too, since it hangs on the canvas's live layer and not below the
    // element's own, and would otherwise stay behind.
    fx.canvas()->removeSubelementAtIndex(0);
    EXPECT_EQ(element->viewLayer()->superlayer(), nullptr);
    EXPECT_EQ(border->superlayer(), nullptr);
    EXPECT_EQ(element->viewLayer()->borderLayer(), border) << "the border stays referenced";
}

// An element with keyframes on every float property and on its image, in the animation "Walk".
struct AnimatedFixture : LayerFixture {
    std::shared_ptr<ZLImageElement> element;
    // Both image sets are made by member initialisers, before the constructor's body uses their
    // identifiers.
    std::shared_ptr<ImageSet> red = addImageSet(Qt::red, QSize(10, 10));
    std::shared_ptr<ImageSet> blue = addImageSet(Qt::blue, QSize(10, 10));

    AnimatedFixture()
    {
        element = addPlaced(ZLImageElement::create(), QStringLiteral("E"), QPointF(200, 100), QSizeF(10, 10));
        element->setImageIdentifier(red->identifier());
        selectAnimation();
        // The float keys all lie at 1000 ms and the image key at 500 ms, so there are times when
        // the image has changed but the values are still moving. The values differ from one
        // another, so an animation put on the wrong property gives a wrong number.
        ZLElementKeyframes::setXScaleAtTimeInMS(*element, 3.0, 1000, false);
        ZLElementKeyframes::setYScaleAtTimeInMS(*element, 0.5, 1000, false);
        ZLElementKeyframes::setZRotationAtTimeInMS(*element, 1.0, 1000, false);
        ZLElementKeyframes::setOpacityAtTimeInMS(*element, 0.2, 1000, false);
        // Translations are offsets from the setup position: (200, 100) with (40, -30) added gives
        // (240, 70) at 1000 ms.
        ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 40, 1000, false);
        ZLElementKeyframes::setYTranslationAtTimeInMS(*element, -30, 1000, false);
        ZLElementKeyframes::setImageContentsAtTimeInMS(*element, blue->identifier(), 500);
    }
};

TEST(ZLLayerTest, EachTimelineAnimationGoesToTheLayerOfItsProperty)
{
    AnimatedFixture fx;
    ZLLayer& layer = *fx.element->viewLayer();
    // Starts from bare layers, so the keys listed below come from the one call that follows.
    layer.removeAllAnimations();
    layer.applySelectedZLAnimation();
    EXPECT_TRUE(layer.dirty());
    // The name of the animation and that of the property make up the key. The comparison covers
    // the order as well, so the root must take translation, rotation and opacity in this sequence.
    EXPECT_EQ(layer.animationKeys(), (QStringList{QStringLiteral("Walk_Translation.X"), QStringLiteral("Walk_Translation.Y"),
                                                  QStringLiteral("Walk_Rotation"), QStringLiteral("Walk_Opacity")}));
    EXPECT_EQ(layer.xScaleLayer()->animationKeys(), QStringList{QStringLiteral("Walk_Scale.X")});
    EXPECT_EQ(layer.yScaleLayer()->animationKeys(), QStringList{QStringLiteral("Walk_Scale.Y")});
    EXPECT_EQ(layer.contentsLayer()->animationKeys(), QStringList{QStringLiteral("Walk_ImageContents")});

    // Takes away exactly those animations whose values can be set for a given time by hand, on all
    // the layers that carry them. The image is not among those values, so its animation has to
    // stay.
    layer.removeManuallySyncedAnimations();
    EXPECT_TRUE(layer.animationKeys().isEmpty());
    EXPECT_TRUE(layer.xScaleLayer()->animationKeys().isEmpty());
    EXPECT_TRUE(layer.yScaleLayer()->animationKeys().isEmpty());
    EXPECT_EQ(layer.contentsLayer()->animationKeys(), QStringList{QStringLiteral("Walk_ImageContents")})
        << "the image keeps animating";

    layer.removeImageContentsAnimation();
    EXPECT_TRUE(layer.contentsLayer()->animationKeys().isEmpty());

    // Filled again first, since the two calls before have emptied every layer and removing
    // everything would otherwise prove nothing.
    layer.applySelectedZLAnimation();
    layer.removeAllAnimations();
    for (const platform::Layer* part : partsOf(layer)) {
        EXPECT_TRUE(part->animationKeys().isEmpty()) << part->className().toStdString();
    }

    // Used on its own, this puts back the image animation and leaves the other three layers
    // without any, the same state that removing the manually synced ones leaves.
    layer.applyImageContentsFromSelectedZLAnimation();
    EXPECT_TRUE(layer.animationKeys().isEmpty());
    EXPECT_EQ(layer.contentsLayer()->animationKeys(), QStringList{QStringLiteral("Walk_ImageContents")});
}

// Played on the animation clock, the four layers must show the element where the model says it
// is at that time.
TEST(ZLLayerTest, PlayedAnimationsMatchTheModelValuesAtEachTime)
{
    AnimatedFixture fx;
    ZLLayer& layer = *fx.element->viewLayer();
    layer.removeAllAnimations();
    layer.applySelectedZLAnimation();
    // Times before, on and after the image key at 500 ms, just before and on the float keys at
    // 1000 ms, and 500 ms past the last key, where the final values must hold.
    for (const int32_t ms : {0, 250, 500, 999, 1000, 1500}) {
        // The model counts in whole milliseconds and the layers in seconds. Dividing by 1000.0
        // keeps the fraction, where integer division would turn 250 into 0.
        const platform::LayerTime when = platform::LayerTime::at(ms / 1000.0);
        for (const QPointF& p : {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10), QPointF(10, 10)}) {
            const QPointF drawn = drawnOnCanvas(*fx.element, *fx.canvas(), p, when);
            const QPointF model = fx.element->convertToCanvas(p, ms);
            // The played curves are solved numerically; the model's are exact.
            EXPECT_NEAR(drawn.x(), model.x(), 1e-4) << ms << " ms";
            EXPECT_NEAR(drawn.y(), model.y(), 1e-4) << ms << " ms";
        }
        EXPECT_NEAR(layer.presentationValues(when).opacity, ZLElementKeyframes::opacityAtTimeInMS(*fx.element, ms), 1e-6) << ms;
        const QImage shown = layer.contentsLayer()->presentationValues(when).contents;
        // Fatal, since a pixel is read from the image next.
        ASSERT_FALSE(shown.isNull()) << ms;
        // The image changes at once and is not blended, so each time has exactly one right colour,
        // and as the images are of one colour any pixel will do.
        const bool blue = ZLElementKeyframes::imageContentsAtTimeInMS(*fx.element, ms) == fx.blue->identifier();
        EXPECT_EQ(QColor(shown.pixel(0, 0)), blue ? QColor(Qt::blue) : QColor(Qt::red)) << ms << " ms";
    }
}

TEST(ZLLayerTest, ValuesAtATimeAreSetByHandExceptTheImage)
{
    AnimatedFixture fx;
    ZLLayer& layer = *fx.element->viewLayer();
    layer.removeAllAnimations();
    // Puts the red setup image in place first; the call for a time leaves the image alone, so
    // without this there might be nothing to check.
    layer.syncWithModel();
    // At 1000 ms the model's image has been blue since 500 ms, so the red one found below shows
    // that the image was left out and not just unchanged at this time.
    layer.syncAllExceptImageContentsWithElementAtTimeInMS(1000);
    // The setup position (200, 100) plus the keyed translation (40, -30).
    EXPECT_EQ(layer.position(), QPointF(240, 70));
    EXPECT_EQ(layer.opacity(), float(ZLElementKeyframes::opacityAtTimeInMS(*fx.element, 1000)));
    // The factors are read back from the layers' transforms through key paths, hence a tolerance
    // and not equality.
    EXPECT_NEAR(layer.xScaleLayer()->numberForKeyPath(QStringLiteral("transform.scale.x")).value(), 3.0, 1e-6);
    EXPECT_NEAR(layer.yScaleLayer()->numberForKeyPath(QStringLiteral("transform.scale.y")).value(), 0.5, 1e-6);
    EXPECT_NEAR(layer.numberForKeyPath(QStringLiteral("transform.rotation.z")).value(), 1.0, 1e-6);
    EXPECT_EQ(QColor(layer.contentsLayer()->contents().pixel(0, 0)), QColor(Qt::red)) << "the setup image stays";
    for (const QPointF& p : {QPointF(0, 0), QPointF(10, 10)})
        expectNear(drawnOnCanvas(*fx.element, *fx.canvas(), p), fx.element->convertToCanvas(p, 1000), "at 1000 ms");
}

TEST(ZLLayerTest, AnimatedZOrderFollowsTheParentsKeyframesAndKeepsMissingSiblings)
{
    LayerFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"));
    fx.selectAnimation();
    // B is left out of the keyed order, and the others are numbered by their index in this shorter
    // list: C is 0 and A is 1.
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*fx.canvas(), QStringList{c->identifier(), a->identifier()}, 1000);
    // Seven is not an index among three children, so finding it later proves that B was not
    // written.
    b->viewLayer()->setZPosition(7);
    a->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(1000);
    EXPECT_EQ(c->viewLayer()->zPosition(), 0.0);
    EXPECT_EQ(a->viewLayer()->zPosition(), 1.0);
    EXPECT_EQ(b->viewLayer()->zPosition(), 7.0) << "a sibling missing from the order keeps its place";
}

TEST(ZLLayerTest, SetupZOrderReturnsAfterAnAnimatedOneAndFollowsInsertions)
{
    LayerFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"));
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"));
    fx.selectAnimation();
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*fx.canvas(), QStringList{c->identifier(), b->identifier(), a->identifier()}, 0);
    a->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(0);
    // A second sibling synced at the same time must leave the order as it is. The numbers below
    // are the reverse of the setup order, so they could not be left over from it.
    b->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(0);
    EXPECT_EQ(a->viewLayer()->zPosition(), 2.0);
    EXPECT_EQ(c->viewLayer()->zPosition(), 0.0);

    // Now the sync of one child brings back the setup order for all of them.
    b->viewLayer()->syncWithModel();
    EXPECT_EQ(a->viewLayer()->zPosition(), 0.0);
    EXPECT_EQ(c->viewLayer()->zPosition(), 2.0);
    // The keyed order is the same as the one applied before, but the setup order has been written
    // in between. Comparing only with the last keyed order and skipping the work would leave the
    // wrong numbers.
    c->viewLayer()->syncAllExceptImageContentsWithElementAtTimeInMS(0);
    EXPECT_EQ(a->viewLayer()->zPosition(), 2.0) << "the animated order again after the setup one";

    a->viewLayer()->syncWithModel();
    auto d = ZLElement::create();
    // Inserting in front shifts the others, so the list is D, A, B, C and the numbers run from 0
    // to 3. Only the new element is synced, and that has to renumber the ones that were there
    // before.
    fx.canvas()->insertSubelement(d, 0);
    d->viewLayer()->syncWithModel();
    for (const auto& [element, z] : {std::pair{d, 0.0}, {a, 1.0}, {b, 2.0}, {c, 3.0}}) {
        EXPECT_EQ(element->viewLayer()->zPosition(), z) << element->name().toStdString();
    }
}

// The canvas is the fixed frame of the drawing: it takes no position, opacity or animation from
// its model, and the calls made for every element must pass over it without effect.
TEST(ZLLayerTest, TheCanvasLayerOnlyTakesTheBackgroundColour)
{
    LayerFixture fx;
    auto canvas = fx.canvas();
    canvas->setBackgroundColor(platform::Color{0.1, 0.2, 0.3, 1.0});
    ZLLayer& layer = *canvas->viewLayer();
    layer.syncWithModel();
    EXPECT_EQ(layer.backgroundColor(), platform::Fill(platform::Color{0.1, 0.2, 0.3, 1.0}));
    // The colour goes on the canvas's root layer only, so it is not painted a second time above
    // it.
    EXPECT_FALSE(layer.contentsLayer()->backgroundColor().isVisible());

    fx.selectAnimation();
    // Gives the canvas a timeline in the selected animation, so the calls below have something
    // they could wrongly apply.
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*canvas, QStringList{}, 1000);
    // A position the model knows nothing of: any of the following calls that wrote a placement
    // would overwrite it.
    layer.setPosition(QPointF(3, 4));
    layer.applySelectedZLAnimation();
    layer.applyImageContentsFromSelectedZLAnimation();
    layer.syncAllExceptImageContentsWithElementAtTimeInMS(500);
    layer.removeManuallySyncedAnimations();
    EXPECT_EQ(layer.position(), QPointF(3, 4));
    for (const platform::Layer* part : partsOf(layer)) {
        EXPECT_TRUE(part->animationKeys().isEmpty());
    }
}

TEST(ZLLayerTest, AHitOnAnElementsContentsAnswersItsLiveLayer)
{
    // Declared before the fixture, so it is in place while the project is built and goes away only
    // after it.
    layertest::TemporarySettings settings;
    LayerFixture fx;
    auto back = fx.addPlaced(ZLImageElement::create(), QStringLiteral("Back"), QPointF(50, 50), QSizeF(40, 40));
    auto group = fx.addPlaced(ZLGroupElement::create(), QStringLiteral("Group"), QPointF(200, 200), QSizeF(100, 100));
    auto inner = fx.addPlaced(ZLImageElement::create(), QStringLiteral("Inner"), QPointF(50, 50), QSizeF(20, 20), group);
    const auto opaque = fx.addImageSet(Qt::green, QSize(40, 40));
    const auto small = fx.addImageSet(Qt::green, QSize(20, 20));
    back->setImageIdentifier(opaque->identifier());
    inner->setImageIdentifier(small->identifier());
    for (const auto& e : fx.project->allElements())
        e->viewLayer()->syncWithModel();
    // Set after the syncs, without another one, so the canvas's frame must follow from setting the
    // size itself. The points near the far corner depend on it.
    fx.canvas()->setSize(QSizeF(1000, 800)); // as the composition manager sizes it: the canvas's own layer gets the frame

    // Hits are looked for in a presentation copy, and each layer found there leads back to its
    // live layer through modelLayer(). The copy is made last, as it shows the state of that
    // moment.
    const std::shared_ptr<platform::Layer> copy = fx.canvas()->viewLayer()->presentation(platform::LayerTime::now());
    struct Case {
        QPointF point;
        std::shared_ptr<ZLLayer> expected;
    };
    // The group spans 150 to 250 on both axes and its child, centred at (50, 50) inside it, spans
    // 190 to 210. So (200, 200) meets the child, and (165, 165) meets only the group, which has no
    // image there and lets the hit through to the canvas.
    const std::vector<Case> cases{
        {{50, 50}, back->viewLayer()},
        {{200, 200}, inner->viewLayer()},
        {{165, 165}, fx.canvas()->viewLayer()}, // inside the group, outside its child: the canvas
        {{999, 799}, fx.canvas()->viewLayer()},
    };
    // The far edges do not belong to the canvas: x = 1000 misses a canvas 1000 wide, while (999,
    // 799) below is still inside.
    EXPECT_EQ(copy->hitTest(QPointF(1000, 100)), nullptr) << "outside the canvas";
    for (const Case& c : cases) {
        const std::shared_ptr<platform::Layer> hit = copy->hitTest(c.point);
        ASSERT_TRUE(hit) << c.point.x();
        EXPECT_TRUE(hit->isPresentationCopy());
        // The answer is the root of the element's four layers, not the contents layer under the
        // point, so a caller gets from a hit to its element without climbing the tree.
        EXPECT_TRUE(std::dynamic_pointer_cast<ZLLayer>(hit)) << hit->className().toStdString();
        EXPECT_EQ(hit->modelLayer(), c.expected) << c.point.x() << "," << c.point.y();
    }
    // Asked of the canvas's contents layer, in which the element's layer lies directly, and
    // without any copy in between.
    EXPECT_EQ(back->viewLayer()->superlayer()->hitTest(QPointF(50, 50)), back->viewLayer()) << "model layers too";
}

TEST(ZLLayerTest, APresentationCopyShowsTheSameElementWithoutBorderOrFlags)
{
    LayerFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("Named"));
    // Selected before copying, so the live layer has a border and flags that the copy could
    // wrongly take over.
    element->viewLayer()->setSelected(true);
    const auto copy = std::dynamic_pointer_cast<ZLLayer>(element->viewLayer()->presentation(platform::LayerTime::now()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->element(), element);
    EXPECT_FALSE(copy->selected());
    EXPECT_FALSE(copy->dirty());
    EXPECT_EQ(copy->borderLayer(), nullptr);
    // The copy has parts of its own. Sharing them would let a change to the copy show on the live
    // element.
    EXPECT_NE(copy->contentsLayer(), element->viewLayer()->contentsLayer());
    copy->setSelected(true);
    EXPECT_EQ(copy->borderLayer(), nullptr) << "a copy never puts a border on the canvas";
    // The description ends with the element's name and begins with the class and an address; the
    // address differs from run to run, so only the text around it is compared.
    EXPECT_TRUE(element->viewLayer()->debugDescription().endsWith(QStringLiteral(".Named")));
    EXPECT_TRUE(element->viewLayer()->debugDescription().startsWith(QStringLiteral("<ZLLayer: 0x")));
}

// The canvas preview copies every element's four layers, by the ten thousand after a paste: the
// copies come from the block pools, and a copy takes from the heap only the lists of sublayers
// (one for each layer that holds any) and a few for the walk itself, whichever way it is made.
TEST(ZLLayerTest, ACopyOfTheElementsLayersTakesFromTheHeapOnlyTheirSublayerLists)
{
    if (!testsupport::HeapAllocations::counting())
        GTEST_SKIP() << "heap allocations are counted in sanitizer builds only";
    LayerFixture fx;
    const auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    // The even images lie on the canvas and the odd ones in the group, twenty each, so the copy
    // has to go down into nested lists as well.
    for (int i = 0; i < 40; ++i)
        fx.add(ZLImageElement::create(), QStringLiteral("Image %1").arg(i), i % 2 ? group : nullptr);
    fx.add(ZLTextElement::create(), QStringLiteral("Text"), group);
    const std::shared_ptr<platform::Layer> canvasLayer = fx.canvas()->viewLayer();
    struct Way {
        const char* name;
        std::function<std::shared_ptr<platform::Layer>()> copy;
    };
    const std::vector<Way> ways{
        {"presentation", [&] { return canvasLayer->presentation(platform::LayerTime::model()); }},
        {"refresh from nothing", [&] { return canvasLayer->refreshPresentation(nullptr, platform::LayerTime::model(), nullptr); }},
    };
    for (const Way& way : ways) {
        // The first copy makes the pools fetch their blocks and is dropped at once. The counted
        // copy can then reuse them, so the pools' own growth is not charged to it.
        way.copy(); // the pools' first blocks
        // Declared outside the counted scope, so the copy outlives the counter and can be walked
        // below.
        std::shared_ptr<platform::Layer> copy;
        std::size_t allocations = 0;
        {
            const testsupport::HeapAllocations counted;
            copy = way.copy();
            allocations = counted.count();
        }
        std::size_t layers = 0;
        std::size_t holders = 0;
        // An open list instead of recursion. It visits each layer of the copy once, counting all
        // of them and those with at least one sublayer.
        std::vector<const platform::Layer*> open{copy.get()};
        while (!open.empty()) {
            const platform::Layer* layer = open.back();
            open.pop_back();
            ++layers;
            holders += layer->sublayerCount() > 0 ? 1 : 0;
            for (std::size_t i = 0; i < layer->sublayerCount(); ++i)
                open.push_back(layer->sublayerAt(i).get());
        }
        // Canvas, group, forty images and the text make 43 elements with four layers each, at
        // least 172. This guards against a copy that takes little from the heap because it copied
        // little.
        EXPECT_GE(layers, 4 * 43u) << way.name;
        // Each element has three layers that hold the next one, and the contents of the canvas and
        // of the group hold children: 3 * 43 + 2 = 131 lists for these elements. The extra 8 is a
        // fixed allowance that must not grow with the number of elements.
        EXPECT_LE(allocations, holders + 8) << way.name << ": " << layers << " layers, " << holders << " holding sublayers";
    }
}

// The four layers of every element lay nothing out: made, placed and resized by the ten
// thousand, none is marked for layout, so that laying the canvas out before a frame does not walk
// them.
TEST(ZLLayerTest, NoLayerOfAnElementIsMarkedForLayout)
{
    LayerFixture fx;
    const auto group = fx.addPlaced(ZLGroupElement::create(), QStringLiteral("Group"), QPointF(50, 50), QSizeF(80, 80));
    for (int i = 0; i < 6; ++i)
        fx.addPlaced(ZLImageElement::create(), QStringLiteral("Image %1").arg(i), QPointF(10 * i, 5), QSizeF(10 + i, 10), i % 2 ? group : nullptr);
    fx.addPlaced(ZLTextElement::create(), QStringLiteral("Text"), QPointF(5, 5), QSizeF(40, 20), group);
    // Synced after placing, because writing bounds to the layers is the step most likely to mark
    // them for layout.
    for (const std::shared_ptr<ZLElement>& element : fx.canvas()->elementAndAllDescendants())
        element->viewLayer()->syncWithModel();
    std::size_t layers = 0;
    std::size_t marked = 0;
    for (const std::shared_ptr<ZLElement>& element : fx.canvas()->elementAndAllDescendants()) {
        // The list starts from the canvas itself, and the claim is about the elements on it, so
        // its layers are passed over.
        if (element == fx.canvas())
            continue;
        for (const platform::Layer* part : partsOf(*element->viewLayer())) {
            ++layers;
            marked += part->needsLayout() ? 1 : 0;
        }
    }
    // Group, six images and text are eight elements of four layers each, 32 in all. Without this
    // count the next check would also pass on an empty walk.
    EXPECT_EQ(layers, 4 * 8u);
    EXPECT_EQ(marked, 0u);
}

TEST(ZLLayerTest, TheContentsBackReferenceEndsWithTheLiveLayer)
{
    // Held outside the inner scope, so the contents layer outlives both the element and its live
    // layer.
    std::shared_ptr<platform::Layer> contents;
    {
        auto element = ZLElement::create();
        contents = element->viewLayer()->contentsLayer();
        // Shows that the reference is set while the element lives; otherwise finding it null
        // afterwards would prove nothing.
        ASSERT_NE(dynamic_cast<ZLContentsLayer*>(contents.get())->zllayer(), nullptr);
    }
    // The inner scope held the only reference to the element, so its live layer is gone. The back
    // reference does not own that layer and must read null instead of pointing at freed memory.
    EXPECT_EQ(dynamic_cast<ZLContentsLayer*>(contents.get())->zllayer(), nullptr);
    // The question of a hit must cope with the missing live layer and answer no, as code elsewhere
    // may still hold a contents layer on its own.
    EXPECT_FALSE(contents->contains(QPointF(0, 0)));
}

} // namespace
