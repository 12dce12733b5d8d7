// The layer controller: what a tick does to dirty live layers and their borders in each mode, what
// it leaves alone, that it visits only the layers queued as dirty yet leaves the canvas as a walk
// over every element would, the keyframe callbacks that mark layers dirty, and its display link.
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/model/ZLElementArchive.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

#include <QPainter>

#include <algorithm>
#include <map>
#include <numeric>

namespace {

using layertest::LayerFixture;

// Borders are compared with these colours by exact equality, so both must match, component for
// component, what the controller sets: this one in setup mode, the red one below in animate mode.
const platform::Color kBlueFill{0.0, 0.6, 0.96, 1.0};
const platform::Color kRedFill{0.84, 0.08, 0.08, 1.0};

// The base LayerFixture is built before this member, so `document` already exists when the
// controller is created from it. The controller holds the document weakly; the fixture's own
// pointer is what keeps it alive for the ticks.
struct ControllerFixture : LayerFixture {
    std::shared_ptr<ZaltroLayerController> controller = ZaltroLayerController::create(document);

    // Drops the dirty flags without syncing anything, so a layer may still show old values
    // afterwards. Use it to find out which layers a later change marks, not to bring the canvas up
    // to date.
    void cleanAll()
    {
        for (const auto& e : project->allElements())
            e->viewLayer()->setDirty(false);
    }
    // Walks the project's elements and reads their flags instead of asking the controller for its
    // queue. A layer that is dirty but was not queued therefore still turns up here after a tick.
    // Elements outside the project are not looked at.
    std::vector<std::shared_ptr<ZLElement>> dirtyElements() const
    {
        std::vector<std::shared_ptr<ZLElement>> dirty;
        for (const auto& e : project->allElements()) {
            if (e->viewLayer()->dirty())
                dirty.push_back(e);
        }
        return dirty;
    }
};

// Checks one tick in setup mode first, then the rule that the dirty flag alone decides whether a
// layer is synced, by making model and layer disagree on purpose.
TEST(ZaltroLayerControllerTest, SetupModeSyncsDirtyLayersAndPaintsBordersBlue)
{
    ControllerFixture fx;
    auto element = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(100, 50), QSizeF(40, 20));
    // Selected before the first tick, because the border checked below belongs to a selected
    // element.
    fx.document->m_selection->selectElements({element});
    fx.setZoom(2.0);
    fx.controller->displayLinkCall();

    ZLLayer& layer = *element->viewLayer();
    EXPECT_FALSE(layer.dirty());
    EXPECT_EQ(layer.position(), QPointF(100, 50));
    const auto border = layer.borderLayer();
    ASSERT_TRUE(border);
    EXPECT_EQ(border->borderMode(), SelectionBorderLayer::BorderMode::setup);
    EXPECT_EQ(border->strokeColor(), kBlueFill);
    EXPECT_EQ(border->outlineWidth(), 1.0) << "synced for the zoom";
    // The position is the element's centre: half of 40 by 20 taken from (100, 50) gives the first
    // handle at (80, 40).
    EXPECT_EQ(border->handleCentres()[0], QPointF(80, 40));

    // A layer that is not dirty is left as it is.
    layer.setPosition(QPointF(1, 1));
    // Layer at (1, 1) and model at (7, 7) now differ, so a sync could not go unnoticed.
    element->setPosition(QPointF(7, 7));
    // Clears whatever mark the move left. Without this line the tick could sync the layer to (7,
    // 7) and the next expectation would fail.
    layer.setDirty(false);
    fx.controller->displayLinkCall();
    EXPECT_EQ(layer.position(), QPointF(1, 1));
    // Marking a layer dirty again after its flag was cleared by hand must be enough for the next
    // tick to find it.
    layer.setDirty(true);
    fx.controller->displayLinkCall();
    EXPECT_EQ(layer.position(), QPointF(7, 7));
}

// Gives two elements the same keyframe, so that the difference between their layers comes from the
// selection alone, then swaps the selection to see both treatments change places.
TEST(ZaltroLayerControllerTest, AnimateModeShowsSelectedElementsStillAndPlaysTheOthers)
{
    ControllerFixture fx;
    auto selected = fx.addPlaced(ZLElement::create(), QStringLiteral("S"), QPointF(100, 100), QSizeF(10, 10));
    auto other = fx.addPlaced(ZLElement::create(), QStringLiteral("O"), QPointF(300, 100), QSizeF(10, 10));
    fx.selectAnimation();
    // Both get an x translation of 50 at 1000 ms. With the visual time at 1000 the selected one
    // stands at 100 + 50 = 150, while the other keeps its setup x of 300 and carries an animation
    // instead.
    for (const auto& e : {selected, other})
        ZLElementKeyframes::setXTranslationAtTimeInMS(*e, 50, 1000, false);
    fx.document->m_selection->selectElements({selected});
    fx.document->m_visualTime = 1000;
    fx.controller->displayLinkCall();

    EXPECT_TRUE(fx.dirtyElements().empty());
    EXPECT_TRUE(selected->viewLayer()->animationKeys().isEmpty());
    EXPECT_EQ(selected->viewLayer()->position(), QPointF(150, 100)) << "set by hand at the visual time";
    ASSERT_TRUE(selected->viewLayer()->borderLayer());
    EXPECT_EQ(selected->viewLayer()->borderLayer()->borderMode(), SelectionBorderLayer::BorderMode::animate);
    EXPECT_EQ(selected->viewLayer()->borderLayer()->strokeColor(), kRedFill);
    // Half of 10 by 10 taken from the still position (150, 100) gives (145, 95). A border synced
    // from the setup position would give (95, 95).
    EXPECT_EQ(selected->viewLayer()->borderLayer()->handleCentres()[0], QPointF(145, 95)) << "the border follows";

    EXPECT_EQ(other->viewLayer()->position(), QPointF(300, 100)) << "setup position, moved by its animation";
    EXPECT_EQ(other->viewLayer()->animationKeys(), QStringList{QStringLiteral("Walk_Translation.X")});

    // Swapping the selection swaps the treatments on the next tick.
    fx.document->m_selection->selectElements({other});
    // Both directions are checked after a single tick: the deselected layer must return to its
    // setup position and get its animation back, and the newly selected one must lose its
    // animation and stand at 300 + 50 = 350.
    fx.controller->displayLinkCall();
    EXPECT_EQ(selected->viewLayer()->animationKeys(), QStringList{QStringLiteral("Walk_Translation.X")});
    EXPECT_EQ(selected->viewLayer()->position(), QPointF(100, 100));
    EXPECT_TRUE(other->viewLayer()->animationKeys().isEmpty());
    EXPECT_EQ(other->viewLayer()->position(), QPointF(350, 100));

    // The skim position moves: the application marks the selected element dirty.
    fx.document->m_visualTime = 500;
    // The visual time is assigned as a plain member of the document, so the test sets the flag
    // itself, as the application would, before it ticks.
    other->viewLayer()->setDirty(true);
    fx.controller->displayLinkCall();
    // The expected value comes from the model's own evaluation at 500 ms, so this checks that
    // layer and model agree, without fixing how the value between keyframes is worked out.
    EXPECT_EQ(other->viewLayer()->position(), ZLElementKeyframes::positionAtTimeInMS(*other, 500));
}

// A project that opens in animate mode has never been synced in setup mode: the canvas still
// shows its background colour (the canvas takes no animation).
TEST(ZaltroLayerControllerTest, AnimateModeShowsTheCanvasBackgroundColour)
{
    ControllerFixture fx;
    const platform::Color colour{0.2, 0.4, 0.6, 1.0};
    fx.canvas()->setBackgroundColor(colour);
    // Animate mode is chosen before the first tick, so no setup mode sync has filled in the colour
    // beforehand.
    fx.selectAnimation();
    // Empties the layer's fill, in case setting the model's colour already reached the layer. The
    // colour read back after the tick can then come from the tick alone.
    fx.canvas()->viewLayer()->setBackgroundColor(platform::Fill());
    fx.canvas()->viewLayer()->setDirty(true);
    fx.controller->displayLinkCall();
    EXPECT_EQ(fx.canvas()->viewLayer()->backgroundColor().color(), colour);
    EXPECT_TRUE(fx.canvas()->viewLayer()->animationKeys().isEmpty());
    EXPECT_FALSE(fx.canvas()->viewLayer()->dirty());
}

// Runs a table of keyframe edits on one group and compares the names of the dirty elements after
// each. No tick runs in between: the flags come straight from the edits.
TEST(ZaltroLayerControllerTest, KeyframeCallbacksMarkTheTimelinesElementAndForZOrderItsChildren)
{
    ControllerFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), group);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), group);
    auto bystander = fx.add(ZLElement::create(), QStringLiteral("X"));
    fx.selectAnimation();
    // Sorted, so the comparison does not depend on the order in which the project lists its
    // elements.
    const auto names = [&] {
        QStringList list;
        for (const auto& e : fx.dirtyElements())
            list.append(e->name());
        list.sort();
        return list;
    };

    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList dirty;
    };
    // The order of the rows matters. The second z order edit hits the keyframe the first one added
    // at 500 ms, and the last row deletes the opacity keyframe that the third row added. A z order
    // edit is expected to mark the group and both children, an opacity edit just its own element,
    // and X appears in no row.
    const std::vector<Case> cases{
        {"added z order", [&] { ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*group, {b->identifier(), a->identifier()}, 500); },
         {"A", "B", "G"}},
        {"changed z order", [&] { ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*group, {a->identifier(), b->identifier()}, 500); },
         {"A", "B", "G"}},
        {"added opacity", [&] { ZLElementKeyframes::setOpacityAtTimeInMS(*a, 0.5, 500, false); }, {"A"}},
        {"repeat behaviour", [&] { a->timelines()->opacity()->setRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior(1)); }, {"A"}},
        {"deleted opacity", [&] { a->timelines()->opacity()->deleteKeyframe(a->timelines()->opacity()->keyframesSortedByTime().front()); },
         {"A"}},
    };
    for (const Case& c : cases) {
        // Without this, marks left by setting up the scene or by an earlier row would be counted
        // for the current one.
        fx.cleanAll();
        c.change();
        EXPECT_EQ(names(), c.dirty) << c.name;
    }
    (void)bystander;
}

// What a live layer shows, as far as the model decides it.
struct ShownLayer {
    // The first nine fields are filled by position in shownLayer, so a field added or moved among
    // them must be matched there. The later ones have defaults and are assigned by name.
    QPointF position;
    double zPosition = 0.0;
    float opacity = 0.0f;
    // Rotation and the two scales are kept apart because they sit on three different layers: the
    // live layer itself, its x scale layer and its y scale layer.
    QTransform rotation, xScale, yScale;
    QRectF contentsBounds;
    QPointF contentsAnchor;
    QStringList animationKeys;
    QImage contents = QImage();
    // Compared by address: two snapshots are equal only if they hold the very same mask object.
    // Contents, by contrast, are compared as images.
    const platform::Layer* mask = nullptr;
    bool bordered = false;
    bool animateBorder = false;
    bool dirty = false;

    // Compares member by member, so a new field takes part in the comparisons below without
    // further work. A field that may rightly differ between two layers has to be levelled by the
    // test first, as is done with zPosition.
    bool operator==(const ShownLayer&) const = default;
};

ShownLayer shownLayer(const ZLLayer& layer)
{
    // The trailing {} leaves the animation keys empty; they are gathered from four layers just
    // below.
    ShownLayer shown{layer.position(), layer.zPosition(), layer.opacity(), layer.transform(), layer.xScaleLayer()->transform(),
                     layer.yScaleLayer()->transform(), layer.contentsLayer()->bounds(), layer.contentsLayer()->anchorPoint(), {}};
    // Animations may sit on the live layer or on one of its inner layers, so the keys of the four
    // are joined. A key missing from one of them then shows up in the comparison.
    for (const platform::Layer* part : std::initializer_list<const platform::Layer*>{&layer, layer.xScaleLayer().get(), layer.yScaleLayer().get(),
                                                                                    layer.contentsLayer().get()})
        shown.animationKeys += part->animationKeys();
    // Makes the order in which animations were added irrelevant to equality.
    shown.animationKeys.sort();
    shown.contents = layer.contentsLayer()->contents();
    shown.mask = layer.contentsLayer()->mask().get();
    shown.bordered = bool(layer.borderLayer());
    // The check for a border comes first, so the mode is not read through a null pointer when the
    // layer has none.
    shown.animateBorder = shown.bordered && layer.borderLayer()->borderMode() == SelectionBorderLayer::BorderMode::animate;
    shown.dirty = layer.dirty();
    return shown;
}

// Selecting everything in animate mode reads every element's values at the visual time: a
// timeline not made yet answers as the empty timeline it stands for (the setup value, in single
// precision) and is not made for the asking. The layer shows what it shows with the timelines made.
TEST(ZaltroLayerControllerTest, SelectingInAnimateModeShowsTheStillValuesWithoutMakingTimelines)
{
    ControllerFixture fx;
    // Builds two elements with equal values. Values such as 100.1, 0.7 and 0.9 have no exact
    // binary form, so single and double precision give different numbers and a mix of the two can
    // be noticed.
    const auto placed = [&](const char* name) {
        auto element = fx.addPlaced(ZLElement::create(), QString::fromLatin1(name), QPointF(100.1, 50.3), QSizeF(12.5, 7.25));
        element->setScale(QPointF(1.3, 0.7));
        element->setZRotation(0.3);
        element->setOpacity(0.9);
        return element;
    };
    auto unread = placed("Unread");
    auto made = placed("Made");
    fx.selectAnimation();
    using Type = ZLKeyedPropertyType;
    const Type floats[] = {Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation, Type::Opacity};
    // A precondition of the test: selecting the animation must not have made the timelines.
    // madeTimeline asks without making one, unlike the accessors used on `made` just below.
    for (const Type type : floats)
        ASSERT_FALSE(unread->timelines()->madeTimeline(type)) << int(type);
    const auto timelines = made->timelines();
    // Calling the accessors is what makes the timelines of `made`. The loop holds addresses of the
    // returned pointers, hence the dereference, and stops the test if one of them is null.
    for (const auto* timeline : {&timelines->xPosition(), &timelines->yPosition(), &timelines->xScale(), &timelines->yScale(),
                                 &timelines->zRotation(), &timelines->opacity()})
        ASSERT_TRUE(*timeline);
    // Ticks with nothing selected, so that the sync of new layers is over before the selection is
    // made.
    fx.controller->displayLinkCall();

    // Set before selecting, because the selection itself already syncs the layers at the visual
    // time.
    fx.document->m_visualTime = 700;
    fx.document->m_selection->selectElements({unread, made});
    fx.controller->displayLinkCall();
    // Checked after both the selection and the tick, since either could have made a timeline while
    // reading values.
    for (const Type type : floats)
        EXPECT_FALSE(unread->timelines()->madeTimeline(type)) << int(type);
    ShownLayer expected = shownLayer(*made->viewLayer());
    expected.zPosition = 0.0; // the one place that differs: each keeps its own in the canvas
    ShownLayer shown = shownLayer(*unread->viewLayer());
    shown.zPosition = 0.0;
    EXPECT_TRUE(shown == expected);
    EXPECT_EQ(unread->viewLayer()->position(), ZLElementKeyframes::positionAtTimeInMS(*made, 700));
    EXPECT_EQ(ZLElementKeyframes::scaleAtTimeInMS(*unread, 700), ZLElementKeyframes::scaleAtTimeInMS(*made, 700));
    EXPECT_EQ(ZLElementKeyframes::zRotationAtTimeInMS(*unread, 700), ZLElementKeyframes::zRotationAtTimeInMS(*made, 700));
    EXPECT_EQ(ZLElementKeyframes::opacityAtTimeInMS(*unread, 700), ZLElementKeyframes::opacityAtTimeInMS(*made, 700));
    // The setup opacity is the double 0.9, while a float holds about 0.89999998. The inequality
    // shows that the value went through single precision although no timeline was made.
    EXPECT_NE(ZLElementKeyframes::opacityAtTimeInMS(*unread, 700), 0.9) << "as a timeline keeps it, in single precision";
}

// A selection or deselection in animate mode syncs the layer itself, and the next tick takes that
// as done unless something changed in between. Whatever comes between, one tick leaves every layer
// as syncing every layer of the project again leaves it.
TEST(ZaltroLayerControllerTest, ATickAfterASelectionChangeInAnimateModeShowsWhatSyncingEveryLayerShows)
{
    // The fixture is passed in and not captured, because each case runs on a fresh one and the
    // table is built before the first exists.
    struct Case {
        const char* name;
        std::function<void(ControllerFixture&, const std::vector<std::shared_ptr<ZLImageElement>>&)> run;
    };
    using Elements = std::vector<std::shared_ptr<ZLImageElement>>;
    // Copies the pointers into a vector of the base type, since a vector of image element pointers
    // does not convert to one.
    const auto selectAll = [](ControllerFixture& fx, const Elements& elements) {
        fx.document->m_selection->selectElements(std::vector<std::shared_ptr<ZLElement>>(elements.begin(), elements.end()));
    };
    const auto ticked = [](ControllerFixture& fx) { fx.controller->displayLinkCall(); };
    const std::vector<Case> cases{
        {"select all", [&](ControllerFixture& fx, const Elements& e) { selectAll(fx, e); }},
        {"select all, then the visual time moves", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             // The selection has synced the layers for 600 ms. If the tick took that as done, they
             // would go on showing 600 instead of 250.
             fx.document->m_visualTime = 250;
         }},
        {"select all, then a keyframe of one changes", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             // Hits the keyframe at 1000 ms that the common setup gave E0, turning its translation
             // from 60 to -40 after the selection has read the old value.
             ZLElementKeyframes::setXTranslationAtTimeInMS(*e[0], -40, 1000, false);
         }},
        {"select all, then one moves", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             e[1]->setPosition(QPointF(5, 5));
         }},
        {"an image keyframe added, then select all before a tick", [&](ControllerFixture& fx, const Elements& e) {
             // Here the change comes first, so E1 already has a sync outstanding when the
             // selection syncs it.
             ZLElementKeyframes::setImageContentsAtTimeInMS(*e[1], fx.addImageSet(Qt::blue, QSize(6, 6))->identifier(), 300);
             selectAll(fx, e);
         }},
        {"select all, then another animation is shown", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             // The new animation has no keyframes, so the translation of E0 and the image keyframe
             // of E2 must disappear from the layers.
             auto other = ZLAnimation::create();
             other->setName(QStringLiteral("Run"));
             fx.project->animationsManager()->addAnimation(other);
             fx.project->animationsManager()->setSelectedAnimation(other);
         }},
        {"select all and tick, then deselect all", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             ticked(fx);
             fx.document->m_selection->deselectAllElements();
         }},
        {"select all and tick, deselect all, then a keyframe of one changes", [&](ControllerFixture& fx, const Elements& e) {
             selectAll(fx, e);
             ticked(fx);
             fx.document->m_selection->deselectAllElements();
             ZLElementKeyframes::setOpacityAtTimeInMS(*e[2], 0.25, 1000, false);
         }},
        {"select all, deselect one, select it again", [&](ControllerFixture& fx, const Elements& e) {
             // Selected, deselected and selected again with no tick between, so the tick must go
             // by the final state and not by a sync from an earlier one.
             selectAll(fx, e);
             fx.document->m_selection->deselectElement(e[0]);
             fx.document->m_selection->selectElement(e[0]);
         }},
    };
    for (const Case& c : cases) {
        // A new fixture for every case keeps keyframes, selection and visual time from leaking
        // into the next.
        ControllerFixture fx;
        const auto red = fx.addImageSet(Qt::red, QSize(6, 6));
        Elements elements;
        for (int i = 0; i < 3; ++i) {
            auto element = fx.addPlaced(ZLImageElement::create(), QStringLiteral("E%1").arg(i), QPointF(40.0 * i, 20), QSizeF(10, 10));
            element->setImageIdentifier(red->identifier());
            elements.push_back(element);
        }
        fx.selectAnimation();
        // The three elements differ on purpose: E0 has a moving translation, E2 an image keyframe,
        // and E1 nothing until a case changes it.
        ZLElementKeyframes::setXTranslationAtTimeInMS(*elements[0], 60, 1000, false);
        ZLElementKeyframes::setImageContentsAtTimeInMS(*elements[2], fx.addImageSet(Qt::green, QSize(6, 6))->identifier(), 500);
        // 600 ms lies after the image keyframe at 500 and before the translation keyframe at 1000,
        // so the one is already reached while the other is still on its way.
        fx.document->m_visualTime = 600;
        // Leaves the layers synced in animate mode, so what the next tick has to do comes from the
        // case alone.
        ticked(fx);

        c.run(fx, elements);
        ticked(fx);
        std::vector<ShownLayer> afterTick;
        for (const auto& element : elements)
            afterTick.push_back(shownLayer(*element->viewLayer()));
        // Marks the layers by hand so the second tick cannot skip one. Its result is the reference
        // against which the first tick is held.
        for (const auto& element : elements)
            element->viewLayer()->setDirty(true);
        ticked(fx);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // The flag is taken from the snapshot made after the first tick; by now the second
            // tick has run and the live flag would tell nothing about the first.
            EXPECT_FALSE(afterTick[i].dirty) << c.name << ": E" << i;
            EXPECT_TRUE(afterTick[i] == shownLayer(*elements[i]->viewLayer())) << c.name << ": E" << i;
        }
    }
}

// A tick visits only the layers queued as dirty. After each edit, undo, selection and mode switch
// of the table, one tick must leave no layer of the project dirty, and every layer as syncing the
// layers a walk over every element finds dirty leaves it.
TEST(ZaltroLayerControllerTest, ATickOverTheDirtyLayersLeavesTheCanvasAsAWalkOverEveryElement)
{
    ControllerFixture fx;
    // Keeps the undo manager from gathering the changes of one event into a single group. The
    // steps rely on that, for instance where one undo takes back an opacity change and the next a
    // removal.
    fx.project->undoManager()->setGroupsByEvent(false);
    // Holds the elements by shared pointer, so they stay alive and can be reached by name while a
    // step has them out of the project.
    std::map<QString, std::shared_ptr<ZLElement>> byName;
    const auto text = [&](const char* name, const QPointF& position, const std::shared_ptr<ZLElement>& parent = nullptr) {
        auto element = fx.addPlaced(ZLTextElement::create(), QString::fromLatin1(name), position, QSizeF(30, 10), parent);
        byName[element->name()] = element;
        return element;
    };
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    byName[QStringLiteral("G")] = group;
    text("A", QPointF(10, 10), group);
    text("B", QPointF(20, 10), group);
    text("C", QPointF(30, 40));
    fx.selectAnimation();
    // A and C get keyframes while the animation is selected, then the scene returns to setup mode.
    // The later switches to animate mode thus have something to show that setup mode does not.
    for (const char* name : {"A", "C"})
        ZLElementKeyframes::setXTranslationAtTimeInMS(*byName[QString::fromLatin1(name)], 25, 800, false);
    fx.selectSetupMode();
    const auto named = [&](const char* name) { return byName.at(QString::fromLatin1(name)); };
    auto& undo = *fx.project->undoManager();

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps run in order on one fixture and build on each other: L is made in one and moved in
    // the next, and the undo steps take back what earlier steps did. Moving, adding or removing a
    // step changes what the later ones start from.
    const std::vector<Step> steps{
        {"insert", [&] { text("D", QPointF(50, 50)); }},
        {"move one by hand", [&] { named("B")->setPosition(QPointF(60, 5)); }},
        {"select two", [&] { fx.document->m_selection->selectElements({named("A"), named("C")}); }},
        {"switch to animate", [&] { fx.selectAnimation(); }},
        {"deselect one", [&] { fx.document->m_selection->deselectElement(named("C")); }},
        {"back to setup", [&] { fx.selectSetupMode(); }},
        {"remove the group", [&] { named("G")->removeFromParentElement(); }},
        {"move a child of the removed group", [&] { named("A")->setPosition(QPointF(70, 70)); }},
        {"put the group back by hand", [&] { fx.canvas()->insertSubelement(named("G"), 0); }},
        {"remove, change inside, undo the change, undo the removal", [&] {
             // B changes while its group is outside the project. The first undo takes back the
             // opacity and the second the removal, so the group returns with layers that were
             // touched while they were away.
             named("G")->removeFromParentElement();
             named("B")->setOpacity(0.25);
             undo.undo();
             undo.undo();
         }},
        {"a loose group with a changed child comes in", [&] {
             // The child is moved before its group has a project, so its layer must be found by
             // the tick although it could not have been marked through the project at the time.
             // Registering it as L lets the next step use it.
             auto loose = ZLGroupElement::create();
             auto child = ZLTextElement::create();
             child->setName(QStringLiteral("L"));
             loose->insertSubelement(child, 0);
             child->setPosition(QPointF(5, 90));
             fx.canvas()->insertSubelement(loose, 1);
             byName[QStringLiteral("L")] = child;
         }},
        {"an element changes while the canvas is out of the project", [&] {
             // Takes the whole tree out at once, changes an element deep inside, and puts the tree
             // back. The tick must then find that one layer.
             fx.canvas()->setProject(nullptr);
             named("L")->setPosition(QPointF(15, 95));
             fx.canvas()->setProject(fx.project);
         }},
        {"group two", [&] { fx.project->groupElements({named("C"), named("D")}); }},
        {"ungroup the first group", [&] { fx.project->ungroupElements({named("G")}); }},
        {"undo the ungroup", [&] { undo.undo(); }},
        {"select in animate mode", [&] {
             fx.selectAnimation();
             fx.document->m_selection->selectElements({named("A")});
         }},
        {"undo the grouping in animate mode", [&] { undo.undo(); }},
        {"a layer cleaned by hand, then dirtied again", [&] {
             // Goes through dirty, clean and dirty again within one step. Whatever the queue keeps
             // of the first mark, the layer has to be synced by the next tick.
             named("C")->setPosition(QPointF(1, 2));
             named("C")->viewLayer()->setDirty(false);
             named("C")->viewLayer()->setDirty(true);
         }},
        {"redo everything in setup mode", [&] {
             fx.selectSetupMode();
             while (undo.canRedo())
                 undo.redo();
         }},
        {"undo everything", [&] {
             // Unwinds the whole history with no tick between, so a single tick faces the sum of
             // many changes, including elements that have left the project.
             while (undo.canUndo())
                 undo.undo();
         }},
    };
    // Keyed by identifier, so the snapshots before and after the second tick can be matched
    // without relying on the order of the elements.
    const auto everyLayer = [&] {
        std::map<QString, ShownLayer> shown;
        for (const auto& element : fx.project->allElements())
            shown[element->identifier()] = shownLayer(*element->viewLayer());
        return shown;
    };
    for (const Step& step : steps) {
        step.run();
        // Has to be taken before the tick, which clears the flags. It is the answer of a full walk
        // and does not use the controller's queue, so it can serve as the reference.
        std::vector<std::shared_ptr<ZLElement>> dirtyBefore = fx.dirtyElements();
        fx.controller->displayLinkCall();
        const std::map<QString, ShownLayer> afterTick = everyLayer();
        // What a walk over every element would have synced, synced again.
        for (const auto& element : dirtyBefore)
            element->viewLayer()->setDirty(true);
        fx.controller->displayLinkCall();
        // The second snapshot leads the loop, and at() throws if an identifier is absent from the
        // first, so an element that appeared between the two ticks would not pass unseen.
        for (const auto& [identifier, shown] : everyLayer()) {
            const std::shared_ptr<ZLElement> element = fx.project->elementForIdentifier(identifier);
            EXPECT_FALSE(afterTick.at(identifier).dirty) << step.name << ": " << element->name().toStdString();
            // If the first tick missed a layer or synced it wrongly, the forced second sync
            // changes what it shows and the snapshots differ. The check above also catches a layer
            // that was dirty but not queued.
            EXPECT_TRUE(afterTick.at(identifier) == shown) << step.name << ": " << element->name().toStdString();
        }
    }
}

// Children moved in one change (front and back, steps of all, a group made and undone): a
// child that stays in its parent keeps its layer as it was, and one synced child puts its
// siblings' layers in their new order. After one tick every layer shows what syncing every
// layer of the project shows, each parent's layers lie in its children's order, and a reorder
// left two layers dirty at most (one child and the parent).
TEST(ZaltroLayerControllerTest, MovesInOneChangeLeaveTheLayersAsSyncingEveryLayer)
{
    ControllerFixture fx;
    fx.project->undoManager()->setGroupsByEvent(false);
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (int i = 0; i < 6; ++i)
        elements.push_back(fx.addPlaced(ZLTextElement::create(), QStringLiteral("T%1").arg(i), QPointF(10 * i, 5 * i), QSizeF(30, 10)));
    fx.controller->displayLinkCall();
    // The numbers are places in `elements`, that is, the order of creation, not the current order
    // in the canvas. 1 means T1 wherever earlier steps have put it.
    const auto pick = [&](std::initializer_list<int> indexes) {
        std::vector<std::shared_ptr<ZLElement>> picked;
        for (const int i : indexes)
            picked.push_back(elements[std::size_t(i)]);
        return picked;
    };
    auto& undo = *fx.project->undoManager();
    struct Step {
        const char* name;
        std::function<void()> run;
        // True for steps that change the order within one parent; the limit on dirty layers is
        // checked for these. Grouping and ungrouping give elements another parent, so they are
        // exempt.
        bool reorder;
    };
    // Each step starts from the order the previous one left. The last finds its group through T1's
    // parent when it runs, because that group is made by an earlier step and no pointer to it is
    // kept.
    const Step steps[] = {
        {"all to the front, their order kept", [&] { fx.project->moveElementsToFront(fx.canvas()->subelements()); }, true},
        {"undo it", [&] { undo.undo(); }, true},
        {"to front", [&] { fx.project->moveElementsToFront(pick({1, 3})); }, true},
        {"forward all", [&] { fx.project->moveElementsForward(elements); }, true},
        {"backward two", [&] { fx.project->moveElementsBackward(pick({0, 4})); }, true},
        {"undo the step backward", [&] { undo.undo(); }, true},
        {"to back", [&] { fx.project->moveElementsToBack(pick({5, 2})); }, true},
        {"group three", [&] { fx.project->groupElements(pick({1, 2, 4})); }, false},
        {"undo the group", [&] { undo.undo(); }, false},
        {"redo the group", [&] { undo.redo(); }, false},
        {"ungroup", [&] { fx.project->ungroupElements({elements[1]->parentElement()}); }, false},
    };
    const auto everyLayer = [&] {
        std::map<QString, ShownLayer> shown;
        for (const auto& element : fx.project->allElements())
            shown[element->identifier()] = shownLayer(*element->viewLayer());
        return shown;
    };
    for (const Step& step : steps) {
        step.run();
        // Counted before the tick, which would clear the flags. With six children, marking every
        // sibling would give at least six dirty layers instead of two.
        if (step.reorder) {
            EXPECT_LE(fx.dirtyElements().size(), 2u) << step.name;
        }
        fx.controller->displayLinkCall();
        const std::map<QString, ShownLayer> afterTick = everyLayer();
        for (const auto& element : fx.project->allElements())
            element->viewLayer()->setDirty(true);
        fx.controller->displayLinkCall();
        // Compares the two maps as a whole, so an element missing from one side fails the step
        // just as a differing layer does.
        EXPECT_TRUE(afterTick == everyLayer()) << step.name;
        for (const auto& parent : fx.project->allElements()) {
            std::vector<std::shared_ptr<platform::Layer>> order;
            for (const auto& child : parent->subelements())
                order.push_back(child->viewLayer());
            // The sublayers must be the children's own layers, the same objects in the same order
            // with nothing between them. For an element without children both lists are empty.
            EXPECT_EQ(parent->viewLayer()->contentsLayer()->sublayers(), order) << step.name << ": " << parent->name().toStdString();
        }
    }
}

// A tick syncs thousands of new or moved layers at once; their shared ancestors are stamped once
// for all of them, and a sync leaves alone what shows already. After each change of the table,
// one tick must leave every layer as a layer made afresh from its element shows it, and a copy of
// the canvas made before the change, brought up to date after the tick, must draw what the canvas
// draws. The ancestors are stamped a few times per layer synced, not once per property changed
// and layer above it.
TEST(ZaltroLayerControllerTest, ATickOfNewAndMovedLayersShowsWhatAFreshSyncShowsAndStampsTheirAncestorsOnce)
{
    struct Built {
        std::shared_ptr<ImageSet> red, blue;
        std::shared_ptr<ZLGroupElement> front, back;
    };
    const auto image = [](ControllerFixture& fx, const std::shared_ptr<ImageSet>& set, const QString& name, const QPointF& position,
                          const std::shared_ptr<ZLElement>& parent) {
        auto element = fx.addPlaced(ZLImageElement::create(), name, position, QSizeF(12, 8), parent);
        element->setImageIdentifier(set->identifier());
        return element;
    };
    const auto build = [&](ControllerFixture& fx) {
        // The groups start as null and are filled in just below, once the image sets exist. The
        // aggregate is filled by position, so its order follows the struct.
        Built b{fx.addImageSet(Qt::red, QSize(12, 8)), fx.addImageSet(Qt::blue, QSize(12, 8)), nullptr, nullptr};
        b.back = fx.add(ZLGroupElement::create(), QStringLiteral("Back"));
        b.front = fx.add(ZLGroupElement::create(), QStringLiteral("Front"));
        for (int i = 0; i < 6; ++i) {
            image(fx, i % 2 ? b.red : b.blue, QStringLiteral("B%1").arg(i), QPointF(20 + 14 * i, 30), b.back);
            image(fx, i % 2 ? b.blue : b.red, QStringLiteral("F%1").arg(i), QPointF(24 + 14 * i, 34 + i), b.front);
        }
        b.front->setPosition(QPointF(5, 5));
        return b;
    };
    // How many elements the subtrees of `roots` hold.
    const std::function<std::size_t(const std::vector<std::shared_ptr<ZLElement>>&)> elementsIn = [&](const auto& roots) {
        // Counts the roots and then, recursively, what lies beneath them: two groups of six
        // children give 2 + 12 = 14. It is a std::function so that the lambda can call itself by
        // name.
        std::size_t count = roots.size();
        for (const auto& root : roots)
            count += elementsIn(root->subelements());
        return count;
    };
    // A new element of each kind in a group, and a record read back: not yet in any project.
    const auto newElements = [&](ControllerFixture& fx, const Built& b) {
        // Each element travels with a number for insertSubelements. They are handed over out of
        // order, 1, 3, 5 and then 0, so the call is tried with a list that is not sorted.
        std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>> made;
        auto picture = ZLImageElement::create();
        picture->setImageIdentifier(b.red->identifier());
        picture->setSize(QSizeF(10, 10));
        picture->setPosition(QPointF(40, 60));
        picture->setScale(QPointF(1.5, 0.5));
        made.emplace_back(picture, 1);
        auto text = ZLTextElement::create();
        text->setString(QStringLiteral("Zz"));
        text->setSize(QSizeF(30, 12));
        text->setPosition(QPointF(70, 70));
        made.emplace_back(text, 3);
        auto group = ZLGroupElement::create();
        auto inner = ZLImageElement::create();
        inner->setImageIdentifier(b.blue->identifier());
        inner->setSize(QSizeF(6, 6));
        inner->setPosition(QPointF(3, 3));
        group->insertSubelement(inner, 0);
        group->setPosition(QPointF(90, 20));
        group->setZRotation(0.4);
        group->setOpacity(0.5);
        made.emplace_back(group, 5);
        auto loose = ZLImageElement::create();
        loose->setImageIdentifier(b.blue->identifier());
        loose->setSize(QSizeF(9, 9));
        loose->setPosition(QPointF(15, 80));
        // What goes into the project is the element read back from the record, not `loose` itself.
        // Its layer must therefore show values that came from the archive and not from setters.
        made.emplace_back(ZLElementArchive::elementFromArchivedData(ZLElementArchive::archivedData(loose)), 0);
        b.front->insertSubelements(made);
        // Four elements are inserted and one of them, the group, holds `inner`, which needs a
        // layer too: 4 + 1 = 5.
        return made.size() + 1;
    };
    // Like the earlier tables, each case gets its own fixture. The count returned by `change` sets
    // the limit for the stamps, so it must not be larger than the number of layers really synced,
    // or the limit becomes too loose.
    struct Case {
        const char* name;
        // Makes the change; answers how many layers the tick syncs at least (0: not counted).
        std::function<std::size_t(ControllerFixture&, const Built&)> change;
    };
    const std::vector<Case> cases{
        {"new elements of each kind and a record read back", newElements},
        {"copies of every child of a group", [&](ControllerFixture& fx, const Built& b) {
             return elementsIn(fx.project->duplicateItems(b.front->subelements(), 10.0f));
         }},
        {"copies of both groups", [&](ControllerFixture& fx, const Built& b) {
             return elementsIn(fx.project->duplicateItems({b.back, b.front}, 10.0f));
         }},
        {"a group moved to the back", [](ControllerFixture& fx, const Built& b) {
             fx.project->moveElementsToBack({b.front});
             return std::size_t(0);
         }},
        {"a group's children ungrouped", [](ControllerFixture& fx, const Built& b) {
             fx.project->ungroupElements({b.back});
             return std::size_t(0);
         }},
        {"new elements, synced, then scaled, turned and moved", [&](ControllerFixture& fx, const Built& b) {
             newElements(fx, b);
             // The tick in the middle makes the new layers ordinary, synced ones. The final tick
             // then has to update existing layers, which is a different path from filling fresh
             // ones.
             fx.controller->displayLinkCall();
             for (const auto& child : b.front->subelements()) {
                 child->setScale(QPointF(0.5, 2.0));
                 child->setZRotation(-0.3);
                 child->setPosition(child->position() + QPointF(3, 1));
             }
             return std::size_t(0);
         }},
        {"scaled, synced, then unscaled", [](ControllerFixture& fx, const Built& b) {
             for (const auto& child : b.back->subelements())
                 child->setScale(QPointF(2.0, 3.0));
             fx.controller->displayLinkCall();
             // Going back to a scale of 1 has to be written to the layers. A sync that skipped it
             // as the default would leave the 2 by 3 from the tick before.
             for (const auto& child : b.back->subelements())
                 child->setScale(QPointF(1.0, 1.0));
             return std::size_t(0);
         }},
        {"copies undone and done again", [](ControllerFixture& fx, const Built& b) {
             fx.project->duplicateItems(b.back->subelements(), 10.0f);
             // Ticks after the copying and after the undo, so the copies' layers are shown, taken
             // away, and then brought back by the redo for the final tick.
             fx.controller->displayLinkCall();
             fx.project->undoManager()->undo();
             fx.controller->displayLinkCall();
             fx.project->undoManager()->redo();
             return std::size_t(0);
         }},
        {"children put in another order at a time of the shown animation", [](ControllerFixture& fx, const Built& b) {
             fx.selectAnimation();
             QStringList order;
             // Prepending reverses the order: children c0 to c5 are listed as c5 to c0. The z
             // positions expected further down rely on exactly this reversal.
             for (const auto& child : b.front->subelements())
                 order.prepend(child->identifier());
             ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*b.front, order, 0);
             fx.document->m_visualTime = 0;
             // The children are selected at the time of the keyframe, so their layers show the
             // still values at 0 ms.
             fx.document->m_selection->selectElements(b.front->subelements());
             return std::size_t(0);
         }},
    };
    // What the tree draws, around the canvas's origin.
    const auto drawn = [](const platform::Layer& layer) {
        // A new QImage holds undefined pixels, so it is filled before drawing; otherwise two equal
        // drawings could differ in places the layers do not cover.
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Moves the origin inwards, so that parts lying up to 40 to the left of it or above it
        // still fall inside the image and take part in the comparison.
        painter.translate(40, 40);
        layer.render(painter, platform::LayerTime::model());
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture fx;
        const Built built = build(fx);
        // Syncs the starting scene, so the later tick has only the case's change to deal with.
        fx.controller->displayLinkCall();
        const std::shared_ptr<ZLLayer> canvasLayer = fx.canvas()->viewLayer();
        // Taken before the change and brought up to date after it. A part that changed without its
        // ancestors being stamped could be passed over by the refresh, and the stale copy would
        // then draw something else.
        std::shared_ptr<platform::Layer> copy = canvasLayer->presentation(platform::LayerTime::model());

        const std::size_t synced = c.change(fx, built);
        // Read after the change has been made, so stamps caused by the model edits, or by ticks
        // inside a case, are not counted. The counter is a running total, which is why a
        // difference is taken.
        const std::uint64_t stampsBefore = platform::Layer::holderStampCount();
        fx.controller->displayLinkCall();
        const std::uint64_t stamps = platform::Layer::holderStampCount() - stampsBefore;

        EXPECT_TRUE(fx.dirtyElements().empty());
        // The refresh returns the layer to go on with, so the result replaces the old pointer.
        copy = canvasLayer->refreshPresentation(copy, platform::LayerTime::model(), nullptr);
        const QImage after = drawn(*canvasLayer);
        EXPECT_EQ(drawn(*copy), after) << "the copy brought up to date draws what the canvas draws";
        for (const auto& parent : fx.project->allElements()) {
            std::vector<double> z;
            for (const auto& child : parent->subelements())
                z.push_back(child->viewLayer()->zPosition());
            // In setup mode the z positions run 0, 1, 2 and so on in the children's order. In the
            // animate case the children of `front` were reversed, so there the numbers are filled
            // in from the back: six children give 5, 4, 3, 2, 1, 0.
            std::vector<double> expected(z.size());
            if (fx.project->isSetupMode() || parent != built.front)
                std::iota(expected.begin(), expected.end(), 0.0);
            else
                std::iota(expected.rbegin(), expected.rend(), 0.0);
            EXPECT_EQ(z, expected) << parent->name().toStdString();
        }
        for (const auto& element : fx.project->allElements()) {
            if (element->isCanvas())
                continue;
            // A layer made afresh syncs every value into new layers (and sets its siblings' z
            // positions again, checked above); the z position, mask, border and animations it
            // cannot have (they come from the parent, the canvas and the tick).
            ShownLayer expected = shownLayer(*std::make_shared<ZLLayer>(element));
            ShownLayer shown = shownLayer(*element->viewLayer());
            // The dirty flag is checked here, before it is levelled below together with the other
            // fields that a fresh layer cannot share.
            EXPECT_FALSE(shown.dirty) << element->name().toStdString();
            for (ShownLayer* layer : {&expected, &shown}) {
                layer->zPosition = 0.0;
                layer->mask = nullptr;
                layer->bordered = layer->animateBorder = layer->dirty = false;
                layer->animationKeys.clear();
            }
            EXPECT_TRUE(shown == expected) << element->name().toStdString();
        }
        if (synced > 0) {
            // A new layer and its contents layer change a few properties each, and the siblings
            // after it their z positions. One change after the other, each stamps every layer
            // above it, up through the groups (some 35 holders per layer synced here); sharing,
            // a few per layer.
            EXPECT_LE(stamps, 10 * synced + 16) << synced << " layers synced";
        }
    }
}

TEST(ZaltroLayerControllerTest, ATickShowsEachImageElementItsOwnImageInAnyOrder)
{
    ControllerFixture fx;
    const std::shared_ptr<ImageSet> red = fx.addImageSet(Qt::red, QSize(4, 4));
    const std::shared_ptr<ImageSet> blue = fx.addImageSet(Qt::blue, QSize(4, 4));
    // Builds the string anew from its characters, so it is equal to the blue identifier without
    // sharing its buffer. A lookup that compared buffers instead of text would miss it.
    const QString blueCopied(blue->identifier().constData(), blue->identifier().size()); // equal, not shared
    struct Shown {
        QString identifier;
        QColor colour; // invalid: no image
    };
    // Equal identifiers stand both side by side and apart, with an unknown one in between. If a
    // tick carried one element's image over to the next, a wrong colour or an image under "gone"
    // would show up.
    const std::vector<Shown> shown{{red->identifier(), Qt::red}, {red->identifier(), Qt::red},   {blue->identifier(), Qt::blue},
                                   {red->identifier(), Qt::red}, {QStringLiteral("gone"), {}},   {blueCopied, Qt::blue},
                                   {blue->identifier(), Qt::blue}};
    std::vector<std::shared_ptr<ZLImageElement>> images;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto image = fx.addPlaced(ZLImageElement::create(), QStringLiteral("I%1").arg(i), QPointF(10.0 * double(i), 0), QSizeF(4, 4));
        image->setImageIdentifier(shown[i].identifier);
        images.push_back(image);
    }
    const auto colourOf = [](const ZLImageElement& image) {
        const QImage contents = image.viewLayer()->contentsLayer()->contents();
        // An element whose set is not found has null contents. That is turned into an invalid
        // colour, which equals the empty colour in the table.
        return contents.isNull() ? QColor() : QColor(contents.pixel(0, 0));
    };
    fx.controller->displayLinkCall();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(colourOf(*images[i]), shown[i].colour) << i;
    }

    // The library changed between ticks: the next tick shows the set it holds now.
    fx.project->imageSetManager()->removeImageSet(red->identifier());
    QImage green(4, 4, QImage::Format_ARGB32);
    green.fill(Qt::green);
    // The green image goes in under the identifier the red one had. The elements keep their
    // identifiers, so nothing but a new lookup in the library can lead to the new colour.
    fx.project->imageSetManager()->addImageSet(std::make_shared<ImageSet>(red->identifier(), green, ImageSet::Scale::x1, ImageSet::Format::png));
    // The elements themselves have not changed, so the test marks their layers to have the tick
    // visit them.
    for (const auto& image : images)
        image->viewLayer()->setDirty(true);
    fx.controller->displayLinkCall();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Entries that were red must now be green and the others stay as they were. An image kept
        // from the previous tick would still be red.
        EXPECT_EQ(colourOf(*images[i]), shown[i].colour == QColor(Qt::red) ? QColor(Qt::green) : shown[i].colour) << i;
    }
}

// The first two ticks pass simply by returning. The third has a dirty layer waiting, so that doing
// nothing can be observed.
TEST(ZaltroLayerControllerTest, ATickWithoutDocumentOrProjectDoesNothing)
{
    auto document = std::make_shared<layertest::LayerTestDocument>();
    auto controller = ZaltroLayerController::create(document);
    controller->displayLinkCall(); // no project
    auto orphan = ZaltroLayerController::create(nullptr);
    orphan->displayLinkCall();

    ControllerFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    element->viewLayer()->setDirty(true);
    // The fixture's pointer has to be the last strong one for the document to go away here. The
    // element and the project outlive it, so the flag can still be read afterwards.
    fx.document.reset();
    fx.controller->displayLinkCall();
    EXPECT_TRUE(element->viewLayer()->dirty()) << "the document is held weakly; without it a tick does nothing";
}

// Follows one link through its states: repeated calls answer the same object, it begins paused,
// and starting and stopping the controller's link show on the pointer obtained at first.
TEST(ZaltroLayerControllerTest, TheDisplayLinkIsMadeOnFirstUseAndDrivesTheTick)
{
    ControllerFixture fx;
    const auto link = fx.controller->displayLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(fx.controller->displayLink(), link);
    EXPECT_TRUE(link->isPaused());
    fx.controller->startDisplayLink();
    EXPECT_FALSE(link->isPaused());
    fx.controller->stopDisplayLink();
    EXPECT_TRUE(link->isPaused());
    fx.controller->invalidateDisplayLink();

    // A second controller on the same document, whose link has not been asked for yet, so that
    // invalidating is the first thing to touch it.
    auto other = ZaltroLayerController::create(fx.document);
    other->invalidateDisplayLink();
    EXPECT_TRUE(other->displayLink()) << "invalidating makes the link first";
}

} // namespace
