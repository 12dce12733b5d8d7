// The animations manager: name order, adding, duplicating, renaming, deleting and selecting,
// each one undo step, and the switch between setup and animate mode.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using AnimationPtr = std::shared_ptr<ZLAnimation>;

// Writes down each callback with the name the animation has at that moment, so "rename Walk 3"
// also shows that the new name is in place before listeners are told.
class RecordingManagerListener : public ZLAnimationsManagerChangeListener {
public:
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr& a) override { record("select", a); }
    void animationManagerDidDeleteAnimation(ZLAnimationsManager&, const AnimationPtr& a) override { record("delete", a); }
    void animationManagerDidRenameAnimation(ZLAnimationsManager&, const AnimationPtr& a) override { record("rename", a); }
    void animationManagerDidAddAnimation(ZLAnimationsManager&, const AnimationPtr& a) override { record("add", a); }
    void record(const char* what, const AnimationPtr& a)
    {
        // A null animation reads as "-", which is how a return to setup mode shows up: "select -".
        events.append(QString::fromLatin1(what) + QLatin1Char(' ') + (a ? a->name() : QStringLiteral("-")));
    }
    QStringList events;
};

// A project with one element on its canvas and a listener on its animations manager. Unlike
// ProjectFixture it groups undo by event-loop turn, so an action meant to be a step of its own has
// to go through act().
struct ManagerFixture {
    std::shared_ptr<modeltest::DocumentWithTimeManager> document = std::make_shared<modeltest::DocumentWithTimeManager>();
    // Members are initialised in the order they are declared, so document has to stay above
    // project, which is made from it.
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(document);
    std::shared_ptr<RecordingManagerListener> listener = std::make_shared<RecordingManagerListener>();
    std::shared_ptr<ZLElement> element = ZLElement::create();

    ManagerFixture()
    {
        document->m_project = project;
        project->canvas()->insertSubelement(element, 0);
        manager().addChangeListener(listener);
        // As in the application: everything done in one event-loop turn is one undo step.
        undo().setGroupsByEvent(true);
    }

    ZLAnimationsManager& manager() { return *project->animationsManager(); }
    platform::UndoManager& undo() { return *project->undoManager(); }

    // One user action: the event-loop turn ends after it.
    template <class Action>
    auto act(Action&& action)
    {
        // A void result cannot be stored, so such actions get a branch of their own; the other
        // branch keeps the result while events are pumped and then returns it. The call inside
        // decltype is only typed, not run, so the action happens once.
        if constexpr (std::is_void_v<decltype(action())>) {
            action();
            testsupport::pumpEvents();
        } else {
            auto result = action();
            testsupport::pumpEvents();
            return result;
        }
    }
    // Creates, names and adds within one turn, so the manager gets the animation with its final
    // name and one undo takes it away again.
    AnimationPtr added(const QString& name)
    {
        return act([&] {
            auto animation = ZLAnimation::create();
            animation->setName(name);
            manager().addAnimation(animation);
            return animation;
        });
    }
    // Keeps the manager's own order, so comparing this list checks the sorting as well as the
    // contents.
    QStringList names() const
    {
        QStringList list;
        for (const auto& animation : project->animationsManager()->allAnimations())
            list.append(animation->name());
        return list;
    }
    void undoStep()
    {
        // Undo and redo end their turn as act() does, so the next action starts a step of its own.
        undo().undo();
        testsupport::pumpEvents();
    }
    void redoStep()
    {
        undo().redo();
        testsupport::pumpEvents();
    }
};

TEST(ZLAnimationsManagerTest, AnimationsAreKeptInCaseInsensitiveNameOrder)
{
    ManagerFixture fx;
    fx.act([&] {
        // Added out of order and in one turn, so the sorting cannot come from the order of adding.
        for (const char* name : { "Walk 2", "walk", "Walk 10", "Run", "Walk" }) {
            auto animation = ZLAnimation::create();
            animation->setName(QString::fromLatin1(name));
            fx.manager().addAnimation(animation);
        }
    });
    // "walk" and "Walk" are equal when case is ignored, so their order between themselves is left
    // open: only index 0 and the tail from index 3 are compared. Digits sort as characters, which
    // puts "Walk 10" ahead of "Walk 2".
    const QStringList names = fx.names();
    EXPECT_EQ(names.mid(0, 1), QStringList { QStringLiteral("Run") });
    EXPECT_EQ(names.mid(3), (QStringList { QStringLiteral("Walk 10"), QStringLiteral("Walk 2") }));
    // Looking up a name minds case although sorting does not: "WALK" is not found while "walk" and
    // "Walk" both are.
    EXPECT_TRUE(fx.manager().animationExistsWithName(QStringLiteral("walk")));
    EXPECT_TRUE(fx.manager().animationExistsWithName(QStringLiteral("Walk")));
    EXPECT_FALSE(fx.manager().animationExistsWithName(QStringLiteral("WALK")));
    const auto first = fx.manager().allAnimations().front();
    EXPECT_EQ(fx.manager().animationForIdentifier(first->identifier()), first);
    // An identifier that belongs to no animation gives null.
    EXPECT_FALSE(fx.manager().animationForIdentifier(platform::newUuidString()));
    // The header carries the count, and the last name before the footer is the last in sort order.
    EXPECT_EQ(fx.manager().debugDescription().split(QLatin1Char('\n')).first(), QStringLiteral("<ZLProjectAnimationsManager (count:5)"));
    EXPECT_TRUE(fx.manager().debugDescription().endsWith(QStringLiteral("\nWalk 2\n/ZLProjectAnimationsManager>")));
}

TEST(ZLAnimationsManagerTest, AddingIsOneUndoStepAndKeepsTakenNames)
{
    ManagerFixture fx;
    const auto first = fx.added(QStringLiteral("Walk"));
    auto taken = ZLAnimation::create();
    taken->setName(QStringLiteral("Walk"));
    // addAnimation() keeps a name that is already in use, unlike addNewEmptyAnimation(),
    // duplicateAnimation() and renameAnimation(), which move on to a free one.
    fx.act([&] { fx.manager().addAnimation(taken); });
    EXPECT_EQ(fx.names(), (QStringList { QStringLiteral("Walk"), QStringLiteral("Walk") }));
    EXPECT_EQ(taken->animationsManager().get(), &fx.manager());
    EXPECT_EQ(taken->project(), fx.project);

    fx.undoStep();
    // Compared by pointer, because both animations have the same name: undo has to take away the
    // second and leave the first.
    EXPECT_EQ(fx.manager().allAnimations(), std::vector<AnimationPtr> { first });
    fx.redoStep();
    EXPECT_EQ(fx.manager().allAnimations().size(), 2u);
    // Undo and redo are heard like direct changes: the undone add arrives as "delete" and the
    // redone one as "add" again.
    EXPECT_EQ(fx.listener->events, (QStringList { QStringLiteral("add Walk"), QStringLiteral("add Walk"),
                                                  QStringLiteral("delete Walk"), QStringLiteral("add Walk") }));
}

// A new empty animation never takes a name in use: it gets the next free one, in the same
// single undo step as the adding.
TEST(ZLAnimationsManagerTest, NewEmptyAnimationsTakeTheNextFreeName)
{
    // Numbering starts at 2 and goes on until a name is free. The last two rows show that a
    // numbered name does not block the plain one, and that a name differing only in case does not
    // count as taken.
    const struct {
        const char* what;
        QStringList existing;
        const char* expected;
    } cases[] = {
        { "no animation yet", {}, "Untitled Animation" },
        { "the default name taken", { "Untitled Animation" }, "Untitled Animation 2" },
        { "the next one taken too", { "Untitled Animation", "Untitled Animation 2" }, "Untitled Animation 3" },
        { "only a numbered one taken", { "Untitled Animation 2" }, "Untitled Animation" },
        { "another case only", { "untitled animation" }, "Untitled Animation" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row, so the names of one row are not taken in the next.
        ManagerFixture fx;
        for (const QString& name : c.existing)
            fx.added(name);
        // Counted after the existing names are in, since each of those adds is a step too.
        // Choosing the name and adding the animation may then raise the count by just one.
        const std::size_t undoSteps = fx.undo().undoStackSummary().size();
        const auto added = fx.act([&] { return fx.manager().addNewEmptyAnimation(); });
        EXPECT_EQ(added->name(), QString::fromUtf8(c.expected));
        EXPECT_EQ(fx.listener->events.last(), QStringLiteral("add ") + QString::fromUtf8(c.expected));
        EXPECT_EQ(fx.undo().undoStackSummary().size(), undoSteps + 1);
        fx.undoStep();
        EXPECT_EQ(fx.names().size(), c.existing.size());
    }
}

TEST(ZLAnimationsManagerTest, DuplicatesTakeTheNextFreeNameAndCopyTheKeyframes)
{
    ManagerFixture fx;
    const auto walk = fx.added(QStringLiteral("Walk"));
    fx.act([&] { fx.manager().setSelectedAnimation(walk); });
    // The keyframe goes into the selected animation, so walk has to be selected first; in setup
    // mode the same call returns null and the assertion below would stop the test.
    const auto keyframe = fx.act([&] { return ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 0.5, 800, false); });
    ASSERT_TRUE(keyframe);

    const auto copy = fx.act([&] { return fx.manager().duplicateAnimation(walk); });
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Walk 2"));
    EXPECT_NE(copy->identifier(), walk->identifier());
    EXPECT_TRUE(platform::isCanonicalUuidString(copy->identifier()));
    const auto copied = copy->timelinesForElementIdentifier(fx.element->identifier());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->opacity()->keyframesCount(), 1);
    // Copied keyframes keep their identifiers, while the animation gets a new one and the timeline
    // that holds the keyframes is a separate object.
    EXPECT_EQ(copied->opacity()->keyframesSortedByTime().front()->identifier(), keyframe->identifier());
    EXPECT_NE(copied->opacity(), walk->timelinesForElementIdentifier(fx.element->identifier())->opacity());
    // The canvas keeps showing the selected animation.
    EXPECT_EQ(fx.manager().selectedAnimation(), walk);
    EXPECT_EQ(fx.element->timelines(), walk->timelinesForElementIdentifier(fx.element->identifier()));

    // "Walk 2" went to the first copy, so the second one gets "Walk 3".
    EXPECT_EQ(fx.act([&] { return fx.manager().duplicateAnimation(walk); })->name(), QStringLiteral("Walk 3"));
    const auto nine = fx.added(QStringLiteral("Walk 9"));
    // A number at the end is counted up, not added to: "Walk 9" gives "Walk 10", not "Walk 9 2".
    EXPECT_EQ(fx.act([&] { return fx.manager().duplicateAnimation(nine); })->name(), QStringLiteral("Walk 10"));
    const auto zero = fx.added(QStringLiteral("Walk 0"));
    // A final 0 is not counted up: "Walk 0" is treated as a whole name and gets " 2" after it.
    EXPECT_EQ(fx.act([&] { return fx.manager().duplicateAnimation(zero); })->name(), QStringLiteral("Walk 0 2"));

    const std::size_t count = fx.manager().allAnimations().size();
    // The latest step is the copy of "Walk 0", so a single undo removes that one and leaves the
    // earlier copies.
    fx.undoStep();
    EXPECT_EQ(fx.manager().allAnimations().size(), count - 1);
    EXPECT_FALSE(fx.manager().animationExistsWithName(QStringLiteral("Walk 0 2")));
}

TEST(ZLAnimationsManagerTest, RenamingMakesTheNameUniqueResortsAndUndoes)
{
    ManagerFixture fx;
    const auto walk = fx.added(QStringLiteral("Walk"));
    const auto walk2 = fx.added(QStringLiteral("Walk 2"));
    const auto run = fx.added(QStringLiteral("Run"));
    fx.listener->events.clear();
    // Drops the events and steps of the three adds; otherwise canUndo() would be true below
    // whatever the rename did.
    fx.undo().removeAllActions();

    // An animation's own name does not count as taken when it is kept. If it did, "Walk 2" would
    // become "Walk 3" here; instead there is neither a step nor an event.
    fx.act([&] { fx.manager().renameAnimation(walk2, QStringLiteral("Walk 2")); });
    EXPECT_FALSE(fx.undo().canUndo());
    EXPECT_TRUE(fx.listener->events.isEmpty());

    // "Walk" belongs to another animation, and the search for a free name does not fall back on
    // the one walk2 already has, so it moves from "Walk 2" to "Walk 3".
    EXPECT_EQ(fx.act([&] { return fx.manager().renameAnimation(walk2, QStringLiteral("Walk")); }), walk2);
    EXPECT_EQ(walk2->name(), QStringLiteral("Walk 3"));
    fx.act([&] { fx.manager().renameAnimation(run, QStringLiteral("zoom")); });
    // The renamed animation moves from the front to the end, so a rename has to sort the list
    // again.
    EXPECT_EQ(fx.names(), (QStringList { QStringLiteral("Walk"), QStringLiteral("Walk 3"), QStringLiteral("zoom") }));
    EXPECT_EQ(fx.listener->events, (QStringList { QStringLiteral("rename Walk 3"), QStringLiteral("rename zoom") }));

    fx.undoStep();
    // Undoing the rename puts back the order along with the name; walk2 keeps "Walk 3" until the
    // next undo.
    EXPECT_EQ(fx.names(), (QStringList { QStringLiteral("Run"), QStringLiteral("Walk"), QStringLiteral("Walk 3") }));
    fx.undoStep();
    EXPECT_EQ(walk2->name(), QStringLiteral("Walk 2"));
    fx.redoStep();
    EXPECT_EQ(walk2->name(), QStringLiteral("Walk 3"));
    (void)walk;
}

TEST(ZLAnimationsManagerTest, DeletingTheSelectedAnimationMovesTheSelectionInOneUndoStep)
{
    ManagerFixture fx;
    const auto a = fx.added(QStringLiteral("A"));
    const auto b = fx.added(QStringLiteral("B"));
    const auto c = fx.added(QStringLiteral("C"));

    struct Case {
        AnimationPtr deleted;
        AnimationPtr expectedSelection;
    };
    // With A, B and C in order, deleting B selects C, the one after it. Deleting C leaves none
    // after it, and the selection goes to A at the front, not to its neighbour B.
    for (const Case& kase : { Case { b, c }, Case { c, a } }) {
        fx.act([&] { fx.manager().setSelectedAnimation(kase.deleted); });
        // Selecting and deleting are separate turns, so the one undo below takes back the deletion
        // and the selection change it caused, but not the selecting before it.
        fx.act([&] { fx.manager().deleteAnimation(kase.deleted); });
        EXPECT_EQ(fx.manager().selectedAnimation(), kase.expectedSelection) << kase.deleted->name().toStdString();
        EXPECT_FALSE(fx.manager().animationForIdentifier(kase.deleted->identifier()));
        fx.undoStep();
        EXPECT_EQ(fx.manager().selectedAnimation(), kase.deleted);
        // The same object comes back, not a copy, and the list is whole again for the next case.
        EXPECT_EQ(fx.manager().animationForIdentifier(kase.deleted->identifier()), kase.deleted);
    }
}

TEST(ZLAnimationsManagerTest, DeletingTheOnlyAnimationReturnsToSetupModeAndStopsPlayback)
{
    ManagerFixture fx;
    const auto only = fx.added(QStringLiteral("Only"));
    fx.act([&] { fx.manager().setSelectedAnimation(only); });
    // Playback has to be running beforehand, or the check that deleting stops it would prove
    // nothing.
    fx.document->m_timeManager->setPlayback(true);
    ASSERT_TRUE(fx.document->m_timeManager->isPlayingBack());
    fx.listener->events.clear();

    fx.act([&] { fx.manager().deleteAnimation(only); });
    EXPECT_TRUE(fx.project->isSetupMode());
    EXPECT_FALSE(fx.document->m_timeManager->isPlayingBack());
    // With no animation selected the element has no timelines, just as before the first selection.
    EXPECT_FALSE(fx.element->timelines());
    // The order is part of the check: listeners hear that nothing is selected before they hear
    // that the animation is gone.
    EXPECT_EQ(fx.listener->events, (QStringList { QStringLiteral("select -"), QStringLiteral("delete Only") }));
}

TEST(ZLAnimationsManagerTest, SelectingSwitchesBetweenSetupAndAnimateMode)
{
    ManagerFixture fx;
    // Created as a document is read: nothing to undo yet.
    auto walk = ZLAnimation::create();
    // Registration is off just for the add and has to come back on, or the later selections could
    // not be undone.
    fx.undo().disableUndoRegistration();
    fx.manager().addAnimation(walk);
    fx.undo().enableUndoRegistration();
    // Clears what the fixture's own set-up may have registered, so canUndo() below answers for the
    // selection alone.
    fx.undo().removeAllActions();
    ASSERT_FALSE(fx.undo().canUndo());

    fx.act([&] { fx.manager().setSelectedAnimation(walk); });
    EXPECT_FALSE(fx.project->isSetupMode());
    EXPECT_FALSE(fx.undo().canUndo()) << "the first selection in a fresh document is not undoable";
    ASSERT_TRUE(fx.element->timelines());
    EXPECT_EQ(fx.element->timelines(), walk->timelinesForElementIdentifier(fx.element->identifier()));
    // The canvas takes its timelines from the selected animation too, under its own identifier.
    EXPECT_EQ(fx.project->canvas()->timelines(), walk->timelinesForElementIdentifier(fx.project->canvas()->identifier()));

    const auto run = fx.added(QStringLiteral("Run"));
    fx.act([&] { fx.manager().setSelectedAnimation(run); });
    EXPECT_EQ(fx.element->timelines(), run->timelinesForElementIdentifier(fx.element->identifier()));
    // The step on top is the selection, not the adding of "Run" before it: with an animation
    // already selected, choosing another can be undone.
    EXPECT_EQ(fx.undo().undoActionName(), QStringLiteral("Select Animation"));

    fx.act([&] { fx.project->enterSetupMode(); });
    EXPECT_TRUE(fx.project->isSetupMode());
    EXPECT_FALSE(fx.element->timelines());
    // In setup mode there are no timelines to write to, so no keyframe is made and the result is
    // null.
    EXPECT_FALSE(ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 0.2, 100, false));

    // The first undo takes back entering setup mode and returns to run; the second takes back the
    // selecting of run and lands on walk.
    fx.undoStep();
    EXPECT_EQ(fx.manager().selectedAnimation(), run);
    fx.undoStep();
    EXPECT_EQ(fx.manager().selectedAnimation(), walk);
    EXPECT_EQ(fx.element->timelines(), walk->timelinesForElementIdentifier(fx.element->identifier()));
    fx.act([&] { fx.manager().setSelectedAnimation(walk); });
    // The five are walk, run, setup mode and the two undos. Selecting walk again while it is
    // already selected adds none.
    EXPECT_EQ(fx.listener->events.filter(QStringLiteral("select")).size(), 5);
}

TEST(ZLAnimationsManagerTest, ListenersAreSkippedWhileNotificationsAreOffAndHeldWeakly)
{
    ManagerFixture fx;
    // The fixture has registered this listener already. A second registration must not make it
    // hear things twice, which the single "add Loud" below confirms.
    fx.manager().addChangeListener(fx.listener);
    fx.manager().setNotificationsEnabled(false);
    // Switching notifications off silences the listener but not the manager: the add, rename,
    // selection and deletion are still carried out, and the project ends in setup mode.
    const auto quiet = fx.added(QStringLiteral("Quiet"));
    fx.act([&] { fx.manager().renameAnimation(quiet, QStringLiteral("Still quiet")); });
    fx.act([&] { fx.manager().setSelectedAnimation(quiet); });
    fx.act([&] { fx.manager().deleteAnimation(quiet); });
    EXPECT_TRUE(fx.listener->events.isEmpty());
    EXPECT_TRUE(fx.project->isSetupMode());
    fx.manager().setNotificationsEnabled(true);
    // Nothing is saved up: changes made while notifications were off are not reported once they
    // are on again.
    EXPECT_TRUE(fx.listener->events.isEmpty());

    fx.added(QStringLiteral("Loud"));
    EXPECT_EQ(fx.listener->events, QStringList { QStringLiteral("add Loud") });

    auto released = std::make_shared<RecordingManagerListener>();
    fx.manager().addChangeListener(released);
    // Lets go of the only strong reference after registering, so the next add meets a listener
    // that no longer exists and has to pass over it.
    released.reset();
    fx.added(QStringLiteral("After release"));
    // "add Loud" and "add After release": the remaining listener is still told after the other has
    // gone.
    EXPECT_EQ(fx.listener->events.size(), 2);
}

// A listener that removes itself and adds another while being told: the change goes to the
// listeners registered when it happened.
class SelfRemovingListener : public ZLAnimationsManagerChangeListener {
public:
    void animationManagerDidAddAnimation(ZLAnimationsManager& manager, const AnimationPtr&) override
    {
        ++calls;
        // Changes the manager's list while the manager is telling its listeners, which is only
        // sound if it goes through a copy of that list.
        manager.removeChangeListener(this);
        manager.addChangeListener(newcomer);
    }
    int calls = 0;
    // The manager holds listeners weakly, so the newcomer is kept alive here.
    std::shared_ptr<RecordingManagerListener> newcomer = std::make_shared<RecordingManagerListener>();
};

TEST(ZLAnimationsManagerTest, ListenersAreToldFromASnapshot)
{
    ManagerFixture fx;
    auto remover = std::make_shared<SelfRemovingListener>();
    fx.manager().addChangeListener(remover);
    // "One" reaches the remover but not the newcomer, which was registered during that very
    // notice. "Two" then reaches the newcomer, while the remover stays at one call. The fixture's
    // listener hears both, so a change of the list in mid-notice costs it nothing.
    fx.added(QStringLiteral("One"));
    fx.added(QStringLiteral("Two"));
    EXPECT_EQ(remover->calls, 1);
    EXPECT_EQ(remover->newcomer->events, QStringList { QStringLiteral("add Two") });
    EXPECT_EQ(fx.listener->events.size(), 2);
}

} // namespace
