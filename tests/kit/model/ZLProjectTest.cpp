/*
 * Checks how a project ties its element tree, managers, preferences and file package together.
 * Each test builds its own fixture, changes the project through the tree, the animations manager
 * or a direct call, and then reads the effect back from the project or from the fixture's
 * document, which counts save marks and records keyframe manager calls. Selecting an animation is
 * what moves a project out of setup mode, so tests add an animation before they select it. The
 * identifier table and the package are shared state that several operations update, and the tests
 * pin which entries stay behind.
 */
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

TEST(ZLProjectTest, NewProjectHasTheCanvasAndEveryManagerInSetupMode)
{
    ProjectFixture fx;
    ZLProject& project = *fx.project;
    ASSERT_TRUE(project.canvas());
    EXPECT_EQ(project.canvas()->name(), QStringLiteral("Canvas"));
    // The canvas leads back to its project and the project leads to its document. These links must
    // not keep their targets alive, or the lifetime test at the end of the file would fail.
    EXPECT_EQ(project.canvas()->project(), fx.project);
    EXPECT_EQ(project.document(), fx.document);
    EXPECT_TRUE(project.preferences());
    EXPECT_TRUE(project.imageSetManager());
    EXPECT_TRUE(project.videoManager());
    EXPECT_TRUE(project.animationsManager());
    ASSERT_TRUE(project.fileWrapper());
    EXPECT_TRUE(project.fileWrapper()->isDirectory());
    EXPECT_TRUE(project.fileWrapper()->fileWrappers().empty());
    // The canvas counts as an element, so an empty project already has one entry, and it can be
    // looked up by identifier like the others.
    EXPECT_EQ(project.allElements().size(), 1u);
    EXPECT_EQ(project.elementForIdentifier(project.canvas()->identifier()), project.canvas());
    EXPECT_TRUE(project.isSetupMode());
    EXPECT_FALSE(project.undoManager()->canUndo()) << "making the project registers nothing";
    EXPECT_EQ(project.videoManager()->delegate(), fx.project);
    EXPECT_EQ(project.imageSetManager()->delegate(), fx.project);
}

TEST(ZLProjectTest, ProfessionalModeIsAlwaysOn)
{
    ProjectFixture fx;
    // Passing false has no effect: the getter still answers true.
    fx.project->setProfessionalMode(false);
    EXPECT_TRUE(fx.project->professionalMode());
}

TEST(ZLProjectTest, SetupModeFollowsTheSelectedAnimation)
{
    ProjectFixture fx;
    // Entering setup mode when already in it is allowed and changes nothing.
    fx.project->enterSetupMode();
    EXPECT_TRUE(fx.project->isSetupMode());

    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);
    fx.project->animationsManager()->setSelectedAnimation(animation);
    EXPECT_FALSE(fx.project->isSetupMode());
    fx.project->enterSetupMode();
    EXPECT_TRUE(fx.project->isSetupMode());
}

TEST(ZLProjectTest, SelectingAnAnimationClearsKeyframeSelectionAndRemembersTheIdentifier)
{
    ProjectFixture fx;
    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);

    fx.project->animationsManager()->setSelectedAnimation(animation);
    // The list compares order as well as content: keyframes are deselected before tweens.
    EXPECT_EQ(fx.document->m_keyframeManager->calls,
              (QStringList{QStringLiteral("deselectAllKeyframes"), QStringLiteral("deselectAllTweens")}));
    EXPECT_EQ(fx.project->preferences()->selectedAnimationIdentifier(), animation->identifier());

    fx.project->enterSetupMode();
    // Leaving the animation stores no identifier at all, which is different from storing an empty
    // one. It also runs the same two deselect calls again, so the recorded total goes from 2 to 4.
    EXPECT_EQ(fx.project->preferences()->selectedAnimationIdentifier(), std::nullopt);
    EXPECT_EQ(fx.document->m_keyframeManager->calls.size(), 4);
}

TEST(ZLProjectTest, IdentifierTableFollowsTheTreeAndKeepsMasks)
{
    ProjectFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    auto child = fx.add(ZLElement::create(), QStringLiteral("Child"), group);
    child->setSize(QSizeF(100, 100));
    auto image = std::make_shared<ImageSet>(QImage(10, 10, QImage::Format_ARGB32), ImageSet::Scale::x1, ImageSet::Format::png);
    child->setMaskImage(image);
    const auto mask = child->mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(fx.project->elementForIdentifier(group->identifier()), group);
    EXPECT_EQ(fx.project->elementForIdentifier(child->identifier()), child);
    EXPECT_EQ(fx.project->elementForIdentifier(mask->identifier()), mask);
    // The four entries are the canvas, the group, the child and the child's mask.
    EXPECT_EQ(fx.project->allElements().size(), 4u);

    // Removing the subtree leaves its mask in the table.
    group->removeFromParentElement();
    EXPECT_EQ(fx.project->elementForIdentifier(group->identifier()), nullptr);
    EXPECT_EQ(fx.project->elementForIdentifier(child->identifier()), nullptr);
    EXPECT_EQ(fx.project->elementForIdentifier(mask->identifier()), mask);

    // A changed identifier is not re-keyed; an unknown identifier answers nothing.
    fx.undo().undo();
    // The undo has put the group back under its identifier. The old key is saved before the change
    // because the table keeps using it: after the rename the old key still finds the group and
    // "NEW" finds nothing.
    const QString oldIdentifier = group->identifier();
    group->setIdentifier(QStringLiteral("NEW"));
    EXPECT_EQ(fx.project->elementForIdentifier(oldIdentifier), group);
    EXPECT_EQ(fx.project->elementForIdentifier(QStringLiteral("NEW")), nullptr);
}

TEST(ZLProjectTest, ClearingTheCanvasEntriesMarksTheDocumentEvenWithoutEntries)
{
    ProjectFixture fx;
    fx.fillPackage();
    // An entry that does not belong to the canvas output. It must survive the clearing.
    fx.project->fileWrapper()->addRegularFile(QByteArray("{}"), QStringLiteral("user.json"));
    platform::console::Capture capture;
    fx.project->clearCanvasFileWrapper();
    EXPECT_FALSE(fx.packageHas(QStringLiteral("canvas.json")));
    EXPECT_FALSE(fx.packageHas(QStringLiteral("QuickLook")));
    EXPECT_TRUE(fx.packageHas(QStringLiteral("user.json")));
    EXPECT_EQ(fx.document->m_needsSaveCount, 1);

    // Nothing is left to remove on this second call, but the save count still rises to 2. The
    // capture was installed before the first call, so it holds the console lines of both.
    fx.project->clearCanvasFileWrapper();
    EXPECT_EQ(fx.document->m_needsSaveCount, 2);
    EXPECT_EQ(capture.lines().size(), 2);
}

TEST(ZLProjectTest, RenamingOrDeletingAnAnimationDropsItsFileAndEnsuresTheDirectory)
{
    ProjectFixture fx;
    auto animation = std::make_shared<ZLAnimation>();
    auto& manager = *fx.project->animationsManager();

    // Without an "animations" directory the rename adds an empty one.
    fx.project->animationManagerDidRenameAnimation(manager, animation);
    const auto directory = fx.project->fileWrapper()->child(QStringLiteral("animations"));
    ASSERT_TRUE(directory);
    EXPECT_TRUE(directory->isDirectory());
    EXPECT_TRUE(directory->fileWrappers().empty());

    // An animation's file is named after its identifier plus ".json". The second file shows that
    // deleting matches that exact name and leaves its neighbours alone.
    directory->addRegularFile(QByteArray("{}"), animation->identifier() + QStringLiteral(".json"));
    directory->addRegularFile(QByteArray("{}"), QStringLiteral("other.json"));
    fx.project->animationManagerDidDeleteAnimation(manager, animation);
    // The directory fetched earlier is inspected again, so the entry has to be removed in place
    // and not by swapping in a new directory.
    EXPECT_EQ(directory->fileWrappers().size(), 1u);
    EXPECT_TRUE(directory->child(QStringLiteral("other.json")));
    EXPECT_EQ(fx.document->m_needsSaveCount, 0) << "animation entries do not mark the document";
}

TEST(ZLProjectTest, ClearingAnAnimationFileNeedsTheDirectory)
{
    ProjectFixture fx;
    auto animation = std::make_shared<ZLAnimation>();
    // Unlike the rename callback, clearing does not create a missing directory.
    fx.project->clearFileWrapperFor(animation);
    EXPECT_FALSE(fx.packageHas(QStringLiteral("animations")));
    // A null animation is accepted; the test passes if the call simply returns.
    fx.project->clearFileWrapperFor(nullptr);
}

TEST(ZLProjectTest, UniqueNamesCompareTrimmedNamesAndCountFromTwo)
{
    ProjectFixture fx;
    auto a = fx.add(ZLElement::create(), QStringLiteral("Box"));
    fx.add(ZLElement::create(), QStringLiteral("Box 2"));
    // The mask's name is set before it is attached, so "Hidden" is present in the project when the
    // cases run.
    auto mask = ZLImageElement::create();
    mask->setName(QStringLiteral("Hidden"));
    a->setMask(mask);

    struct Case {
        QString base;
        // The element whose own name does not count as taken, so that it can keep its name; null
        // means none is ignored.
        const ZLElement* ignored;
        QString expected;
    };
    // "Box" and "Box 2" are taken, so "Box" moves on to "Box 3". "Box " is trimmed for the
    // comparison and clashes with "Box", but the candidate is built from the raw text: "Box " plus
    // " 2" has two spaces, differs from "Box 2" and is accepted at once.
    const std::vector<Case> cases = {
        {QStringLiteral("Free"), nullptr, QStringLiteral("Free")},
        {QStringLiteral("  Free \n"), nullptr, QStringLiteral("Free")},
        {QStringLiteral("Box"), nullptr, QStringLiteral("Box 3")},
        {QStringLiteral("Box "), nullptr, QStringLiteral("Box  2")}, // candidates keep the untrimmed base
        {QStringLiteral("Box"), a.get(), QStringLiteral("Box")},
        {QStringLiteral("Canvas"), nullptr, QStringLiteral("Canvas 2")},
        {QStringLiteral("Hidden"), nullptr, QStringLiteral("Hidden")}, // masks take no names
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx.project->uniqueElementNameWithBase(c.base, c.ignored), c.expected) << c.base.toStdString();
    }
}

TEST(ZLProjectTest, ChildrenZPositionKeyframesFollowTheChildren)
{
    ProjectFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), group);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), group);
    auto c = fx.add(ZLElement::create(), QStringLiteral("C"), group);
    EXPECT_EQ(fx.project->sortedSubelementIdentifiers(group), (QStringList{a->identifier(), b->identifier(), c->identifier()}));

    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);
    // The animation is added but not selected, so the timelines are built by hand and attached to
    // the group.
    auto bundle = ZLElementTimelines::create();
    bundle->setChildrenZPositions(ZLKeyedPropertyTimeline::create(group, ZLKeyedPropertyType::ChildrenZPositions, animation));
    group->setTimelines(bundle);
    const auto timeline = bundle->childrenZPositions();
    // A keyframe that lacks B and still names a removed element "X", in its own order.
    timeline->setArrayPropertyValueAtTimeInMS(QStringList{c->identifier(), QStringLiteral("X"), a->identifier()}, 0);
    // This keyframe lacks two children, so B and C both have to be inserted.
    timeline->setArrayPropertyValueAtTimeInMS(QStringList{a->identifier()}, 500);

    fx.project->updateChildrenZPositionsForElement(group);

    const auto keyframes = timeline->keyframesSortedByTime();
    ASSERT_EQ(keyframes.size(), 2u);
    // B goes in at its own index; X goes; C and A keep their order.
    EXPECT_EQ(keyframes[0]->arrayPropertyValue(), (QStringList{c->identifier(), b->identifier(), a->identifier()}));
    // Starting from A alone, B goes in at index 1 and then C at index 2. Inserting in child order
    // keeps each index within the list.
    EXPECT_EQ(keyframes[1]->arrayPropertyValue(), (QStringList{a->identifier(), b->identifier(), c->identifier()}));

    // In setup mode an element has no timelines and nothing happens.
    group->setTimelines(nullptr);
    fx.project->updateChildrenZPositionsForElement(group);
    fx.project->updateZIndexAnimation();
}

TEST(ZLProjectTest, ProjectAndTreeAreFreedWithTheDocument)
{
    // Weak pointers declared outside the block can observe the objects without extending their
    // lives.
    std::weak_ptr<ZLProject> project;
    std::weak_ptr<ZLElement> element;
    {
        ProjectFixture fx;
        auto e = fx.add(ZLElement::create(), QStringLiteral("E"));
        e->setPosition(QPointF(3, 4));
        // The removed element is now reachable through the undo history, so it is freed only if
        // that history goes away with the document and no ownership cycle remains.
        e->removeFromParentElement(); // the undo record now holds the element
        project = fx.project;
        element = e;
    }
    EXPECT_TRUE(project.expired());
    EXPECT_TRUE(element.expired());
}

} // namespace
