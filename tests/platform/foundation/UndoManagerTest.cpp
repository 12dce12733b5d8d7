/*
 * Drives the undo manager through a small document whose setter registers its own inverse, then
 * compares the value, the two stacks and the reported changes. A table of short scripts covers the
 * basic rules, each run on a fresh document; separate tests cover action names, targets, re-entry
 * and the release of dropped steps. Most tests turn grouping by event off, so a registration
 * outside a group is a step at once. The last tests turn it on, and there pumping the event loop
 * is what ends a turn and closes its group.
 */
#include "platform/foundation/UndoManager.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using platform::UndoManager;
using Change = UndoManager::Change;

namespace {

// A value whose setter registers its own inverse, as model setters do: the inverse set
// made while undoing registers the redo step.
struct Document {
    UndoManager undo;
    int value = 0;
    QString changes;   // one letter per callback: D(one), U(ndone), R(edone), C(leared)

    // The callback and the registered actions capture this, so a document must stay at one address
    // while its manager holds them.
    explicit Document(bool groupsByEvent = false)
    {
        undo.setGroupsByEvent(groupsByEvent);
        undo.setChangeCallback([this](Change change) {
            // Indexed by the enumerator's number, so the letters have to stand in the order of
            // Change's values.
            static const char letters[] = {'D', 'U', 'R', 'C'};
            changes += QLatin1Char(letters[int(change)]);
        });
    }

    // From 0, set(1) registers set(0). Undo runs that, which registers set(1) in turn, and this
    // becomes the redo step. A null target stands for the document itself.
    void set(int newValue, const void* target = nullptr)
    {
        const int old = value;
        value = newValue;
        // The action passes on the target as it was given, so the redo step belongs to the same
        // target as the undo step.
        undo.registerUndo(target ? target : this, [this, old, target] { set(old, target); });
    }

    void group(const std::function<void()>& body)
    {
        undo.beginUndoGrouping();
        body();
        undo.endUndoGrouping();
    }
};

struct Scenario {
    const char* name;
    std::function<void(Document&)> script;
    int value;
    bool canUndo;
    bool canRedo;
    // Steps are counted, not registrations: three sets in one group give a single D.
    const char* changes;
};

// Each script starts from value 0 with empty stacks and grouping by event off.
const Scenario scenarios[] = {
    {"nothing to undo or redo is a no-op", [](Document& d) { d.undo.undo(); d.undo.redo(); }, 0, false, false, ""},
    {"single change undone", [](Document& d) { d.set(1); d.undo.undo(); }, 0, false, true, "DU"},
    {"single change undone and redone", [](Document& d) { d.set(1); d.undo.undo(); d.undo.redo(); }, 1, true, false, "DUR"},
    {"steps undo one at a time",
     [](Document& d) { d.set(1); d.set(2); d.set(3); d.undo.undo(); d.undo.undo(); }, 1, true, true, "DDDUU"},
    {"group actions run in reverse order",
     [](Document& d) { d.group([&] { d.set(1); d.set(2); d.set(3); }); d.undo.undo(); }, 0, false, true, "DU"},
    {"undone group is redone as one group in order",
     [](Document& d) { d.group([&] { d.set(1); d.set(2); d.set(3); }); d.undo.undo(); d.undo.redo(); }, 3, true, false, "DUR"},
    {"nested groups form one step",
     [](Document& d) {
         // The inverses registered are set(0), set(1), set(2) and set(3). One undo runs them
         // backwards and ends at 0; closing the inner groups reports nothing.
         d.group([&] { d.set(1); d.group([&] { d.set(2); d.group([&] { d.set(3); }); }); d.set(4); });
         d.undo.undo();
     }, 0, false, true, "DU"},
    {"an empty group leaves no step", [](Document& d) { d.set(1); d.group([] {}); d.undo.undo(); }, 0, false, true, "DU"},
    {"nested empty groups leave no step", [](Document& d) { d.group([&] { d.group([] {}); }); }, 0, false, false, ""},
    {"a new change clears the redo stack",
     [](Document& d) { d.set(1); d.set(2); d.undo.undo(); d.set(5); d.undo.redo(); }, 5, true, false, "DDUD"},
    {"redo registrations keep the rest of the redo stack",
     [](Document& d) { d.set(1); d.set(2); d.undo.undo(); d.undo.undo(); d.undo.redo(); }, 1, true, true, "DDUUR"},
    {"disabled registration is ignored",
     [](Document& d) { d.undo.disableUndoRegistration(); d.set(1); d.undo.enableUndoRegistration(); d.undo.undo(); },
     1, false, false, ""},
    {"disabling is counted",
     [](Document& d) {
         // The first enable leaves one disable in force, so set(2) is not registered either. Only
         // set(3) is, with 2 as its old value, and the undo returns to 2.
         d.undo.disableUndoRegistration();
         d.undo.disableUndoRegistration();
         d.set(1);
         d.undo.enableUndoRegistration();
         d.set(2);
         d.undo.enableUndoRegistration();
         d.set(3);
         d.undo.undo();
     }, 2, false, true, "DU"},
    {"extra enables do not bank registrations",
     [](Document& d) {
         // The count does not go below zero: after two surplus enables a single disable still
         // suppresses set(1).
         d.undo.enableUndoRegistration();
         d.undo.enableUndoRegistration();
         d.undo.disableUndoRegistration();
         d.set(1);
     }, 1, false, false, ""},
    {"undo closes an open outermost group first",
     [](Document& d) { d.undo.beginUndoGrouping(); d.set(1); d.set(2); d.undo.undo(); d.undo.endUndoGrouping(); },
     0, false, true, "DU"},
    {"undo inside nested open groups is refused",
     [](Document& d) {
         // With two groups open the undo does nothing. The value stays 1, and closing both groups
         // leaves one step that can be undone.
         d.undo.beginUndoGrouping();
         d.undo.beginUndoGrouping();
         d.set(1);
         d.undo.undo();
         d.undo.endUndoGrouping();
         d.undo.endUndoGrouping();
     }, 1, true, false, "D"},
    {"unbalanced end is ignored", [](Document& d) { d.undo.endUndoGrouping(); d.set(1); d.undo.undo(); }, 0, false, true, "DU"},
    {"removeAllActions clears both stacks",
     [](Document& d) { d.set(1); d.set(2); d.undo.undo(); d.undo.removeAllActions(); d.undo.undo(); d.undo.redo(); },
     1, false, false, "DDUC"},
    {"removeAllActions re-enables registration",
     [](Document& d) { d.undo.disableUndoRegistration(); d.undo.removeAllActions(); d.set(1); }, 1, true, false, "CD"},
};

// googletest finds this by argument lookup, so it has to be in Scenario's namespace; without it a
// failure would show the parameter as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class UndoScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(UndoScenario, EndsInExpectedState)
{
    const Scenario& scenario = GetParam();
    Document document;
    scenario.script(document);
    EXPECT_EQ(document.value, scenario.value);
    EXPECT_EQ(document.undo.canUndo(), scenario.canUndo);
    EXPECT_EQ(document.undo.canRedo(), scenario.canRedo);
    EXPECT_EQ(document.changes, QString::fromLatin1(scenario.changes));
    // Both flags must have dropped again by the time the script is over.
    EXPECT_FALSE(document.undo.isUndoing());
    EXPECT_FALSE(document.undo.isRedoing());
}

INSTANTIATE_TEST_SUITE_P(UndoManager, UndoScenario, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, and they must be unique: "single change undone" becomes
                             // single_change_undone. Two scenarios that differ only in punctuation
                             // would clash.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(UndoManager, ReportsUndoingAndRedoingWhileActionsRun)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    std::vector<std::pair<bool, bool>> seen;
    // A named std::function, because the action registers itself again. It runs once from undo,
    // leaving a redo step, and once from redo, leaving an undo step, hence the two pairs and
    // canUndo() at the end.
    std::function<void()> record = [&] {
        seen.emplace_back(undo.isUndoing(), undo.isRedoing());
        undo.registerUndo(nullptr, record);
    };
    undo.registerUndo(nullptr, record);
    undo.undo();
    undo.redo();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManager, ActionThatRegistersNothingLeavesNoRedoStep)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    int runs = 0;
    undo.registerUndo(nullptr, [&] { ++runs; });
    undo.undo();
    // Has nothing to run: the undone action registered no inverse, so the count stays 1 and both
    // stacks are empty.
    undo.redo();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

// The redo steps a new change drops may hold the last references to thousands of objects (the
// elements of an undone duplicate): they are let go of in a later turn of the event loop, on the
// main thread, not inside the change; Redo has nothing to take from the change on.
TEST(UndoManager, RedoStepsDroppedByANewChangeGoInALaterTurn)
{
    Document doc;
    std::weak_ptr<int> heldByRedo;
    {
        const auto held = std::make_shared<int>(0);
        heldByRedo = held;
        // Undoing this step registers the inner action as the redo step, and that action holds the
        // object too. The test's own reference ends with the block, so from the undo on the redo
        // step alone keeps the object alive.
        doc.undo.registerUndo(&doc, [&doc, held] { doc.undo.registerUndo(&doc, [held] {}); });
    }
    doc.undo.undo();
    ASSERT_TRUE(doc.undo.canRedo());
    ASSERT_FALSE(heldByRedo.expired());

    doc.set(1);
    EXPECT_FALSE(doc.undo.canRedo());
    EXPECT_FALSE(heldByRedo.expired()) << "let go of inside the change";
    // The turn in which the dropped step is destroyed, and the object with it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(heldByRedo.expired());
    // The new change is still an ordinary step: undoing it brings back 0.
    doc.undo.undo();
    EXPECT_EQ(doc.value, 0);
}

TEST(UndoManager, UndoFromInsideAnActionIsIgnored)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    int runs = 0;
    undo.registerUndo(nullptr, [&] { ++runs; });
    // Registered last, so it runs first. Its nested calls must not reach the step below, which is
    // why the count is 1 and that step can still be undone.
    undo.registerUndo(nullptr, [&] {
        ++runs;
        undo.undo();
        undo.redo();
    });
    undo.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManager, ActionNamesFollowTheirGroupThroughUndoAndRedo)
{
    Document d;
    EXPECT_EQ(d.undo.undoActionName(), QString());

    // Named while the group is open, so the name goes to the group.
    d.group([&] { d.set(1); d.undo.setActionName("Move"); });
    d.set(2);
    d.undo.setActionName("Resize");   // no open group: names the most recent step
    EXPECT_EQ(d.undo.undoActionName(), "Resize");

    // The name moves to the redo side with its step, and the step beneath shows its own name
    // again.
    d.undo.undo();
    EXPECT_EQ(d.undo.undoActionName(), "Move");
    EXPECT_EQ(d.undo.redoActionName(), "Resize");

    d.undo.undo();
    EXPECT_EQ(d.undo.undoActionName(), QString());
    EXPECT_EQ(d.undo.redoActionName(), "Move");

    d.undo.redo();
    EXPECT_EQ(d.undo.undoActionName(), "Move");
    EXPECT_EQ(d.undo.redoActionName(), "Resize");
}

TEST(UndoManager, ActionNameOfAnOpenGroupWithActionsIsTheUndoName)
{
    Document d;
    d.set(1);
    d.undo.setActionName("First");
    d.undo.beginUndoGrouping();
    d.undo.setActionName("Second");
    EXPECT_EQ(d.undo.undoActionName(), "First");   // the open group has nothing yet
    d.set(2);
    EXPECT_EQ(d.undo.undoActionName(), "Second");
    d.undo.endUndoGrouping();
    EXPECT_EQ(d.undo.undoActionName(), "Second");
}

TEST(UndoManager, RemoveAllActionsForTargetKeepsOtherTargetsAndDropsEmptiedSteps)
{
    Document d;
    // The two variables only lend their addresses as targets; their values are not used.
    int a = 0;
    int b = 0;
    d.set(1, &a);
    d.group([&] { d.set(2, &a); d.set(3, &b); });
    d.set(4, &b);
    // Takes the value from 4 back to 3 and leaves b's step for redo, so the removal below has to
    // clean both stacks.
    d.undo.undo();   // redo stack: the b step
    d.undo.removeAllActions(&b);

    EXPECT_FALSE(d.undo.canRedo());
    // The group's set(2) for b is gone, so only set(1) for a runs and the value skips 2.
    d.undo.undo();   // the mixed group now holds only a's action: 3 -> 1
    EXPECT_EQ(d.value, 1);
    d.undo.undo();
    EXPECT_EQ(d.value, 0);
    // The step that held only b's action must not remain as an empty one.
    EXPECT_FALSE(d.undo.canUndo());
}

TEST(UndoManager, GroupingLevelCountsOpenGroups)
{
    UndoManager undo;
    // With grouping by event on, the turn's own group may count as a level as well.
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
}

// ---- grouping by event --------------------------------------------------------------------

TEST(UndoManagerByEvent, RegistrationsOfOneEventLoopTurnFormOneStep)
{
    Document d(true);
    EXPECT_TRUE(d.undo.groupsByEvent());
    d.set(1);
    d.set(2);
    // The first registration opened the turn's group, and the second joined it.
    EXPECT_EQ(d.undo.groupingLevel(), 1);
    EXPECT_TRUE(d.undo.canUndo());
    // The step is reported when its group closes, though it can already be undone while open.
    EXPECT_EQ(d.changes, "");

    testsupport::pumpEvents();
    EXPECT_EQ(d.undo.groupingLevel(), 0);
    EXPECT_EQ(d.changes, "D");

    d.set(3);
    testsupport::pumpEvents();
    // Goes back from 3 to 2, and the next undo takes both sets of the first turn at once, from 2
    // to 0.
    d.undo.undo();
    EXPECT_EQ(d.value, 2);
    d.undo.undo();
    EXPECT_EQ(d.value, 0);
    EXPECT_FALSE(d.undo.canUndo());
    EXPECT_EQ(d.changes, "DDUU");
}

TEST(UndoManagerByEvent, UndoInTheSameTurnClosesTheEventGroup)
{
    Document d(true);
    d.set(1);
    d.set(2);
    // Closes the turn's group first, which accounts for the D before the U.
    d.undo.undo();
    EXPECT_EQ(d.value, 0);
    // The end of the turn finds its group already closed and must add neither a step nor a letter.
    testsupport::pumpEvents();
    d.undo.redo();
    EXPECT_EQ(d.value, 2);
    testsupport::pumpEvents();
    EXPECT_EQ(d.changes, "DUR");
}

TEST(UndoManagerByEvent, ExplicitGroupOpenAcrossTurnsKeepsTheEventGroupOpen)
{
    Document d(true);
    d.set(1);
    d.undo.beginUndoGrouping();
    d.set(2);
    testsupport::pumpEvents();
    // The turn's group and the caller's group inside it; the end of the turn closes neither.
    EXPECT_EQ(d.undo.groupingLevel(), 2);
    d.set(3);
    // One call takes the level from 2 to 0: the turn's group was only waiting for the caller's
    // group, so it closes too. All three sets form one step.
    d.undo.endUndoGrouping();
    EXPECT_EQ(d.undo.groupingLevel(), 0);
    d.undo.undo();
    EXPECT_EQ(d.value, 0);
}

// Closing the turn's group at once makes what was registered so far a step of its own; a
// caller's group open inside it (a gesture) keeps it open.
TEST(UndoManagerByEvent, TheTurnsGroupClosedAtOnceIsAStepOfItsOwn)
{
    Document d(true);
    d.set(1);
    // Without this call set(1) and set(2) would share a step, and the first undo below would give
    // 0 instead of 1.
    d.undo.closeEventGroupNow();
    EXPECT_EQ(d.undo.groupingLevel(), 0);
    d.set(2);
    testsupport::pumpEvents();
    d.undo.undo();
    EXPECT_EQ(d.value, 1);
    d.undo.undo();
    EXPECT_EQ(d.value, 0);

    d.set(3);
    d.undo.beginUndoGrouping();
    d.set(4);
    // Has no effect while the caller's group is open, so set(3) and set(4) stay in one step and a
    // single undo goes from 4 to 0.
    d.undo.closeEventGroupNow();
    EXPECT_EQ(d.undo.groupingLevel(), 2);
    d.undo.endUndoGrouping();
    testsupport::pumpEvents();
    d.undo.undo();
    EXPECT_EQ(d.value, 0);
}

TEST(UndoManagerByEvent, ManagerDestroyedBeforeTheTurnEndsIsSafe)
{
    {
        // Destroyed with the turn's group still open; the loop then runs on without the manager,
        // and the test passes if nothing touches it.
        Document d(true);
        d.set(1);
    }
    testsupport::pumpEvents();
    SUCCEED();
}

} // namespace
