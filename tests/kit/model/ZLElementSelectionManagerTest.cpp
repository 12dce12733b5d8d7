// The element selection: the lock, canvas and mask rules, selection order, the callbacks and
// element hooks of every join and leave, and the emptying of the selection on tree changes.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <functional>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// Turns each join and leave into a line such as "select A" or "deselect A". The tests compare the
// whole list, so the order of the calls, and a call made twice, count as much as which elements
// were told of.
class RecordingSelectionListener : public ZLElementSelectionManagerListener {
public:
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr& element) override
    {
        events.append(QStringLiteral("select ") + element->name());
    }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr& element) override
    {
        events.append(QStringLiteral("deselect ") + element->name());
    }
    // Grows with each call and is not emptied by the class; whoever wants to see one action alone
    // clears it first, as preselect does.
    QStringList events;
};


// Canvas holding A, B, the locked C, the group G with D, and the image I whose mask is M; X
// belongs to no project.
struct SelectionFixture : ProjectFixture {
    // Members are initialised in the order they are declared, after the base: the project exists
    // before the first add, and G before D, which goes into it. Keep that order when adding
    // elements.
    ElementPtr a = add(ZLElement::create(), QStringLiteral("A"));
    ElementPtr b = add(ZLElement::create(), QStringLiteral("B"));
    ElementPtr c = add(ZLElement::create(), QStringLiteral("C"));
    std::shared_ptr<ZLGroupElement> g = add(ZLGroupElement::create(), QStringLiteral("G"));
    ElementPtr d = add(ZLElement::create(), QStringLiteral("D"), g);
    std::shared_ptr<ZLImageElement> i = add(ZLImageElement::create(), QStringLiteral("I"));
    // The mask is not put into the tree with add. It gets there through setMask in the
    // constructor, so its name has to be set by hand as well.
    std::shared_ptr<ZLImageElement> m = ZLImageElement::create();
    // Created but never added, so its project() is null. SelectionRules relies on this when it
    // decides whose looks may change in setup mode.
    ElementPtr x = ZLElement::create();
    // Created after the elements are in the tree, and it needs the project from the base, so it
    // has to stay below the adds.
    std::shared_ptr<ZLElementSelectionManager> manager = ZLElementSelectionManager::create(project);
    std::shared_ptr<RecordingSelectionListener> selectionListener = std::make_shared<RecordingSelectionListener>();

    SelectionFixture()
    {
        // From here on selectElement refuses C, so naming it in preselect would select nothing.
        c->setLocked(true);
        m->setName(QStringLiteral("M"));
        i->setMask(m);
        x->setName(QStringLiteral("X"));
        // The fixture keeps its own pointer to the listener beside the one the manager holds, so
        // tests can read the events directly.
        manager->addSelectionListener(selectionListener);
    }

    // Animate mode: a new animation shown.
    void showAnAnimation()
    {
        // The animation has to be in the manager's list before it is chosen as the selected one;
        // choosing it is what ends setup mode.
        auto animation = ZLAnimation::create();
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
    }
    // The order decides which element byName finds first and the order of the lines in
    // selectionOutcome. Elements a test adds by itself, such as "E" or "N", are not in it and
    // cannot be found by name.
    std::vector<ElementPtr> everyElement() const { return { canvas(), a, b, c, g, d, i, m, x }; }
    std::shared_ptr<ZLCanvasElement> canvas() const { return project->canvas(); }

    // Selects by name, one selectElement call each; clears the records afterwards.
    void preselect(const QStringList& names)
    {
        // This goes through the same rules as the calls under test: { "A", "B", "A" } lists A
        // twice, and a mask throws out whatever came before it. An unknown name yields null, which
        // selectElement ignores.
        for (const QString& name : names)
            manager->selectElement(byName(name));
        // Both the events and the dirty marks are wiped after the selecting, so that what a test
        // finds later comes from its own action. The selection itself and the borders stay.
        selectionListener->events.clear();
        for (const ElementPtr& element : everyElement())
            element->viewLayer()->setDirty(false);
    }
    // Returns the first match, or null when the fixture has no element of that name.
    ElementPtr byName(const QString& name) const
    {
        for (const ElementPtr& element : everyElement()) {
            if (element->name() == name)
                return element;
        }
        return nullptr;
    }
};

// Runs each row twice, in setup and in animate mode. The selection and the events must be the same
// in both; the dirty marks and the colour of the borders differ.
TEST(ZLElementSelectionManagerTest, SelectionRules)
{
    using Action = std::function<void(SelectionFixture&)>;
    // The names in selection and events are compared in order and with repeats, while dirtied is
    // only asked whether it contains a name.
    struct Case {
        const char* what;
        QStringList before;
        Action action;
        QStringList selection;
        QStringList events;
        QStringList dirtied; // layers marked dirty by the action in animate mode (none in setup mode)
    };
    // Two rows traced. The list A, M, B from nothing: A joins, M pushes A out because a mask
    // stands alone, then B pushes M out, leaving B. The list B, C, D with A and B selected: B is
    // kept, C is refused as locked, D joins, and only then does A leave, so the selection is never
    // empty in between.
    const Case cases[] = {
        { "a locked element is refused", { "A" }, [](SelectionFixture& f) { f.manager->selectElement(f.c); },
          { "A" }, {}, {} },
        { "elements join in selection order", { "B" }, [](SelectionFixture& f) { f.manager->selectElement(f.a); },
          { "B", "A" }, { "select A" }, { "A" } },
        { "a mask is selected alone", { "A", "B" }, [](SelectionFixture& f) { f.manager->selectElement(f.m); },
          { "M" }, { "deselect A", "deselect B", "select M" }, { "A", "B", "M" } },
        { "anything after a lone mask replaces it", { "M" }, [](SelectionFixture& f) { f.manager->selectElement(f.d); },
          { "D" }, { "deselect M", "select D" }, { "M", "D" } },
        { "a list never selects the canvas", {}, [](SelectionFixture& f) { f.manager->selectElements({ f.canvas(), f.a, f.b }); },
          { "A", "B" }, { "select A", "select B" }, { "A", "B" } },
        { "a list from nothing selects each listed element once", {},
          [](SelectionFixture& f) { f.manager->selectElements({ f.b, f.a, f.b }); },
          { "B", "A" }, { "select B", "select A" }, { "B", "A" } },
        { "a list from nothing with a mask in it keeps only what came last", {},
          [](SelectionFixture& f) { f.manager->selectElements({ f.a, f.m, f.b }); },
          { "B" }, { "select A", "deselect A", "select M", "deselect M", "select B" }, { "A", "M", "B" } },
        { "a list adds only what is missing", { "A" }, [](SelectionFixture& f) { f.manager->selectElements({ f.a, f.b }); },
          { "A", "B" }, { "select B" }, { "B" } },
        { "a list selects first, then deselects what it lacks", { "A", "B" },
          [](SelectionFixture& f) { f.manager->selectElements({ f.b, f.c, f.d }); },
          { "B", "D" }, { "select D", "deselect A" }, { "D", "A" } },
        { "an empty list deselects everything", { "A", "B" }, [](SelectionFixture& f) { f.manager->selectElements({}); },
          {}, { "deselect A", "deselect B" }, { "A", "B" } },
        { "deselecting an unselected element still runs its hook", { "A" }, [](SelectionFixture& f) { f.manager->deselectElement(f.b); },
          { "A" }, { "deselect B" }, { "B" } },
        { "selecting twice lists the element twice", { "A" }, [](SelectionFixture& f) { f.manager->selectElement(f.a); },
          { "A", "A" }, { "select A" }, { "A" } },
        { "one deselect removes every entry", { "A", "B", "A" }, [](SelectionFixture& f) { f.manager->deselectElement(f.a); },
          { "B" }, { "deselect A" }, { "A" } },
        { "deselecting all goes in selection order", { "D", "A" }, [](SelectionFixture& f) { f.manager->deselectAllElements(); },
          {}, { "deselect D", "deselect A" }, { "D", "A" } },
        { "deselecting all with an element of no project among them", { "A", "X", "B" },
          [](SelectionFixture& f) { f.manager->deselectAllElements(); },
          {}, { "deselect A", "deselect X", "deselect B" }, { "A", "X", "B" } },
        { "deselecting a list with an element of no project first", { "A", "X", "B" },
          [](SelectionFixture& f) { f.manager->deselectElements({ f.x, f.b }); },
          { "A" }, { "deselect X", "deselect B" }, { "X", "B" } },
        { "null is ignored", { "A" }, [](SelectionFixture& f) {
              // Neither call may reach the listener or touch the selection that is already there.
              f.manager->selectElement(nullptr);
              f.manager->deselectElement(nullptr);
          },
          { "A" }, {}, {} },
    };
    for (const Case& c : cases) {
        // The project is in setup mode until an animation is shown, so the first pass needs no
        // preparation.
        for (const bool animate : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (animate ? ", animate mode" : ", setup mode"));
            SelectionFixture f;
            // A, B and D get an area, since the outline of a border placed in setup mode must not
            // be empty further down.
            for (const ElementPtr& element : {f.a, f.b, f.d})
                element->setSize(QSizeF(30, 20));
            // The switch comes before preselect, which wipes whatever marks it leaves on the
            // layers; the other way round they would be taken for the action's.
            if (animate)
                f.showAnAnimation();
            f.preselect(c.before);
            c.action(f);

            // The comparison includes order and repeats: selecting A twice must give A, A.
            EXPECT_EQ(namesOf(f.manager->selectedElements()), c.selection);
            // Counts entries, not distinct elements, so the same A, A counts as 2.
            EXPECT_EQ(f.manager->selectedElementsCount(), uint64_t(c.selection.size()));
            EXPECT_EQ(f.selectionListener->events, c.events);
            EXPECT_EQ(f.manager->selectionContainsMask(), c.selection.contains(QStringLiteral("M")));
            // Counts the borders reached through the elements, to be set against those found on
            // the canvas layer.
            int bordered = 0;
            for (const ElementPtr& element : f.everyElement()) {
                // The manager's answer and the flag on the layer are kept apart and must agree for
                // each element, the canvas and X included.
                const bool selected = c.selection.contains(element->name());
                EXPECT_EQ(f.manager->elementIsSelected(element), selected) << element->name().toStdString();
                EXPECT_EQ(element->viewLayer()->selected(), selected) << element->name().toStdString();
                // In setup mode a layer in a project shows the same selected or not: only its
                // border is placed.
                const bool looksChange = animate || !element->project();
                // X shows the difference: when all of A, X and B are deselected in setup mode, X's
                // layer has to be dirty while those of A and B must not be.
                EXPECT_EQ(element->viewLayer()->dirty(), looksChange && c.dirtied.contains(element->name()))
                    << element->name().toStdString();
                // This holds one way only: a border on an element that is not selected fails,
                // while a selected element without a border passes.
                if (const auto& border = element->viewLayer()->borderLayer()) {
                    EXPECT_TRUE(selected) << element->name().toStdString();
                    // The border takes its colour from the mode the project is in, so an animation
                    // shown before the selecting must already have its effect here.
                    EXPECT_EQ(border->strokeColor(), SelectionBorderLayer::strokeColorForMode(animate ? SelectionBorderLayer::BorderMode::animate
                                                                                                      : SelectionBorderLayer::BorderMode::setup));
                    if (!animate) {
                        // Asked in setup mode only; in animate mode nothing is said about when the
                        // outline arrives.
                        EXPECT_FALSE(border->outline().isEmpty()) << element->name().toStdString() << ": placed at once";
                    }
                    ++bordered;
                }
            }
            // The canvas layer holds the borders of the selected elements, none left behind.
            int borders = 0;
            // The canvas layer has other sublayers as well, so the borders are picked out by their
            // type.
            for (const auto& sublayer : f.project->canvas()->viewLayer()->sublayers())
                borders += dynamic_cast<const SelectionBorderLayer*>(sublayer.get()) ? 1 : 0;
            // The two counts part when a border stays on the canvas after its element dropped it,
            // or when an element holds one that never got there.
            EXPECT_EQ(borders, bordered);
        }
    }
}

// Starts each row with A and B selected and makes one edit, which may touch neither of them. The
// selection is emptied whatever the edit was about, so code that changes the tree cannot count on
// keeping it.
TEST(ZLElementSelectionManagerTest, TreeChangesAnywhereEmptyTheSelection)
{
    using Edit = std::function<void(SelectionFixture&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        { "an insertion into a group", [](SelectionFixture& f) { f.add(ZLElement::create(), QStringLiteral("E"), f.g); } },
        { "removing an unselected element", [](SelectionFixture& f) { f.i->removeFromParentElement(); } },
        { "removing a selected element", [](SelectionFixture& f) { f.a->removeFromParentElement(); } },
        { "moving an element to another parent", [](SelectionFixture& f) {
              // A move is two tree changes, a removal and an insertion. The removal already
              // empties the selection, and the insertion then finds none.
              f.b->removeFromParentElement();
              f.g->insertSubelement(f.b, 0);
          } },
        { "undoing a removal", [](SelectionFixture& f) {
              // The removal itself empties the selection, so A and B are selected again, with
              // fresh records, before the undo. What is checked is then the work of the undo
              // alone, which puts D back into G.
              f.d->removeFromParentElement();
              f.preselect({ "A", "B" });
              f.undo().undo();
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionFixture f;
        f.preselect({ "A", "B" });
        c.edit(f);
        EXPECT_TRUE(f.manager->selectedElements().empty());
        // Further tree callbacks of the same edit find nothing left to deselect.
        ASSERT_GE(f.selectionListener->events.size(), 2);
        EXPECT_EQ(f.selectionListener->events.mid(0, 2), QStringList({ "deselect A", "deselect B" }));
        // The elements' own layers must have heard of it too, not just the manager's list.
        EXPECT_FALSE(f.a->viewLayer()->selected());
        EXPECT_FALSE(f.b->viewLayer()->selected());
    }
}

// While a command keeps the selection through its moves, an element holding no child and no mask
// taken out of the tree (a group the moves left empty) takes nothing else with it: it alone
// leaves the selection, and the rest stays selected without a word to the listeners. Anything
// else taken out still empties the selection.
TEST(ZLElementSelectionManagerTest, AnElementHoldingNothingLeavesAKeptSelectionAlone)
{
    using Edit = std::function<void(SelectionFixture&)>;
    // The names in selected go through preselect; the edit then runs while the selection is kept.
    struct Case {
        const char* what;
        QStringList selected;
        Edit edit;
        QStringList expectedSelection;
        QStringList expectedEvents;
    };
    const Case cases[] = {
        {"an unselected leaf and the group it leaves empty", {"A", "B"}, [](SelectionFixture& f) { f.d->removeFromParentElement(); }, {"A", "B"}, {}},
        {"a selected group left empty", {"A", "G", "B"}, [](SelectionFixture& f) { f.d->removeFromParentElement(); }, {"A", "B"}, {"deselect G"}},
        {"selected leaves in one pass", {"A", "G", "B"}, [](SelectionFixture& f) { f.project->removeElements({f.a, f.b}); }, {"G"}, {"deselect A", "deselect B"}},
        {"a group holding a selected child", {"A", "D"}, [](SelectionFixture& f) { f.g->removeFromParentElement(); }, {}, {"deselect A", "deselect D"}},
        {"an element holding a mask", {"A", "B"}, [](SelectionFixture& f) { f.i->removeFromParentElement(); }, {}, {"deselect A", "deselect B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionFixture f;
        f.preselect(c.selected);
        {
            // The selection is kept for as long as this object lives. The inner braces end it
            // before the checks, so anything done at its end is covered by them as well.
            const ZLElementSelectionManager::KeptThroughMoves kept(*f.manager);
            c.edit(f);
        }
        QStringList selection;
        for (const ElementPtr& element : f.manager->selectedElements())
            selection.append(element->name());
        EXPECT_EQ(selection.join(QStringLiteral(", ")).toStdString(), c.expectedSelection.join(QStringLiteral(", ")).toStdString());
        EXPECT_EQ(f.selectionListener->events.join(QStringLiteral(", ")).toStdString(), c.expectedEvents.join(QStringLiteral(", ")).toStdString());
        // The elements that stayed must still be marked on their layers, not merely listed.
        for (const QString& name : c.expectedSelection)
            EXPECT_TRUE(f.byName(name)->viewLayer()->selected()) << name.toStdString();
    }
}

// A selected mask taken off its element (an undo of its import, say) is out of the tree: it leaves
// the selection, which a command would otherwise act on. A mask change elsewhere keeps the selection.
TEST(ZLElementSelectionManagerTest, AMaskTakenOffItsElementLeavesTheSelection)
{
    using Edit = std::function<void(SelectionFixture&, const std::shared_ptr<ZLImageElement>& other)>;
    // The edit also gets a second image named N, which belongs to no project until a row makes it
    // a mask.
    struct Case {
        const char* what;
        QStringList before;
        Edit edit;
        QStringList selection;
        QStringList events;
    };
    const Case cases[] = {
        { "the mask removed", { "M" }, [](SelectionFixture& f, const auto&) { f.i->removeMask(); }, {}, { "deselect M" } },
        { "the mask replaced", { "M" }, [](SelectionFixture& f, const auto& other) { f.i->setMask(other); }, {}, { "deselect M" } },
        { "the mask's addition undone", {}, [](SelectionFixture& f, const auto& other) {
              // N becomes A's mask first and is selected after that. The undo then takes back the
              // setMask, which was the last recorded change, and N leaves the tree and the
              // selection together.
              f.a->setMask(other);
              f.manager->selectElement(other);
              // Drops the "select N", as preselect had already cleared the records before this
              // edit ran.
              f.selectionListener->events.clear();
              f.undo().undo();
          },
          {}, { "deselect N" } },
        { "another element given a mask", { "M" }, [](SelectionFixture& f, const auto& other) { f.a->setMask(other); },
          { "M" }, {} },
        { "a selected element's mask removed", { "I", "A" }, [](SelectionFixture& f, const auto&) { f.i->removeMask(); },
          { "I", "A" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionFixture f;
        const std::shared_ptr<ZLImageElement> other = ZLImageElement::create();
        other->setName(QStringLiteral("N"));
        f.preselect(c.before);
        c.edit(f, other);
        EXPECT_EQ(namesOf(f.manager->selectedElements()), c.selection);
        EXPECT_EQ(f.selectionListener->events, c.events);
        // Read it as an implication: whatever is still selected here must still be a mask. An
        // element that is neither passes.
        EXPECT_FALSE(f.manager->elementIsSelected(f.m) && !f.m->isMask());
        EXPECT_FALSE(f.manager->elementIsSelected(other) && !other->isMask());
        // The layer's own flag has to follow the list, for the mask taken off as well as for one
        // that stays.
        EXPECT_EQ(f.m->viewLayer()->selected(), c.selection.contains(QStringLiteral("M")));
        EXPECT_EQ(other->viewLayer()->selected(), c.selection.contains(QStringLiteral("N")));
    }
}

// A selection of a whole canvas, emptied by a change of the tree, takes every border off the
// canvas at once and frees each (a large one apart from the main thread): none is left behind.
TEST(ZLElementSelectionManagerTest, AnEmptiedSelectionLetsGoOfEveryBorder)
{
    // A small selection and one of 1500 are let go of in different ways, so both sizes are needed.
    for (const int count : {3, 1500}) {
        SCOPED_TRACE(count);
        ProjectFixture f;
        ASSERT_TRUE(f.project->isSetupMode()) << "a selection shows in the borders alone";
        const auto manager = ZLElementSelectionManager::create(f.project);
        std::vector<ElementPtr> all;
        for (int i = 0; i < count; ++i) {
            // The manager exists already, but nothing is selected yet, so these insertions have
            // nothing to empty.
            all.push_back(f.add(ZLElement::create(), QStringLiteral("E%1").arg(i)));
            all.back()->setSize(QSizeF(30, 20));
        }
        manager->selectElements(all);
        // Weak pointers, so the test does not keep a border alive itself; an expired one proves
        // that nobody else does either.
        std::vector<std::weak_ptr<SelectionBorderLayer>> borders;
        for (const ElementPtr& element : all)
            borders.push_back(element->viewLayer()->borderLayer());
        const auto bordersOnCanvas = [&f] {
            int found = 0;
            for (const auto& sublayer : f.project->canvas()->viewLayer()->sublayers())
                found += dynamic_cast<const SelectionBorderLayer*>(sublayer.get()) ? 1 : 0;
            return found;
        };
        // Makes sure that each element has its border on the canvas to begin with; without this
        // the zero below would prove nothing.
        ASSERT_EQ(bordersOnCanvas(), count);

        // An insertion that has nothing to do with the selected elements is enough to empty the
        // selection.
        f.add(ZLElement::create(), QStringLiteral("New"));
        EXPECT_TRUE(manager->selectedElements().empty());
        EXPECT_EQ(bordersOnCanvas(), 0);
        // The borders are off the canvas at once, but freeing them may still be under way in a
        // job. Without the wait the check for expired pointers could run too early.
        ASSERT_TRUE(platform::dispatch::waitForJobs(10000));
        EXPECT_TRUE(std::all_of(borders.begin(), borders.end(), [](const auto& border) { return border.expired(); }));
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const ElementPtr& e) { return e->viewLayer()->borderLayer(); }));
    }
}

// The listener is owned by the manager from adding to removal, while the project is not owned by
// it at all. A listener therefore lives on if it is not removed, and the manager may outlive its
// project.
TEST(ZLElementSelectionManagerTest, ListenersAreHeldUntilRemovedAndTheProjectIsNot)
{
    SelectionFixture f;
    auto extra = std::make_shared<RecordingSelectionListener>();
    const std::weak_ptr<RecordingSelectionListener> weakExtra = extra;
    f.manager->addSelectionListener(extra);
    f.manager->addSelectionListener(extra);
    // Gives up the test's own reference, leaving the manager as the only owner.
    extra.reset();
    ASSERT_FALSE(weakExtra.expired()) << "the manager holds its listeners";

    f.manager->selectElement(f.a);
    EXPECT_EQ(weakExtra.lock()->events, QStringList({ "select A" })) << "added twice, told once";

    // The temporary from lock() lives to the end of the statement, so the raw pointer is good for
    // the whole call. A single removal undoes both adds, and with it the last reference goes.
    f.manager->removeSelectionListener(weakExtra.lock().get());
    EXPECT_TRUE(weakExtra.expired());
    f.manager->deselectElement(f.a);
    // The fixture's listener, still registered, heard the deselect that the removed one missed.
    EXPECT_EQ(f.selectionListener->events, QStringList({ "select A", "deselect A" }));

    const std::weak_ptr<ZLProject> weakProject = f.project;
    const auto manager = f.manager;
    // The document and the fixture each hold the project, so both have to let go before the weak
    // pointer can expire.
    f.document->m_project.reset();
    f.project.reset();
    EXPECT_TRUE(weakProject.expired()) << "the manager holds its project weakly";
    // A manager without its project answers null, so its callers must be ready for that.
    EXPECT_EQ(manager->project(), nullptr);
}

} // namespace

namespace {

// Single changes as the recording listener has them; a batch as one line listing its changes
// ("batch +A -B"), with the selection the listener saw then.
class BatchRecordingListener : public RecordingSelectionListener {
public:
    // A listener that does not override this gets the changes of a batch one at a time, as
    // SelectionRules sees with selectElements. Overriding it replaces those single calls with this
    // one.
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager& manager,
                                                   const std::vector<ZLElementSelectionChange>& changes) override
    {
        QStringList batch;
        for (const ZLElementSelectionChange& change : changes)
            batch.append((change.selected ? QStringLiteral("+") : QStringLiteral("-")) + change.element->name());
        events.append(QStringLiteral("batch ") + batch.join(QLatin1Char(' ')));
        // Taken inside the call, as a listener would read it, to show that the selection is
        // already final at that moment.
        selectionSeen = namesOf(manager.selectedElements());
    }
    // Holds the selection of the latest batch and stays empty if none came.
    QStringList selectionSeen;
};

} // namespace

// Changes made as one step reach a listener in one call, in the order they were made, with the
// selection already final; single changes outside a step still arrive one by one.
TEST(ZLElementSelectionManagerTest, StepsArriveAsOneBatch)
{
    using Action = std::function<void(SelectionFixture&)>;
    // calls holds what the listener was told, one entry for each call however many changes it
    // lists.
    struct Case {
        const char* what;
        QStringList before;
        Action action;
        QStringList calls;
        QStringList selection;
    };
    // With A selected, the list B, D gives one call, "+B +D -A": the joins come first, then the
    // leave. The list A changes nothing, so no call is made at all.
    const Case cases[] = {
        { "a list", { "A" }, [](SelectionFixture& f) { f.manager->selectElements({ f.b, f.d }); },
          { "batch +B +D -A" }, { "B", "D" } },
        { "deselecting all", { "A", "B" }, [](SelectionFixture& f) { f.manager->deselectAllElements(); },
          { "batch -A -B" }, {} },
        { "deselecting a list", { "A", "B", "D" }, [](SelectionFixture& f) { f.manager->deselectElements({ f.d, f.a }); },
          { "batch -D -A" }, { "B" } },
        { "a caller's batch, nested", { "A" }, [](SelectionFixture& f) {
              // Lives to the end of the lambda, and only its end sends the call.
              const ZLElementSelectionManager::Batch outer(*f.manager);
              f.manager->selectElement(f.b);
              {
                  // Closing the inner batch tells nothing, because the outer one is still open.
                  // Its "-A" waits and lands between the "+B" before it and the "+D" after it.
                  const ZLElementSelectionManager::Batch inner(*f.manager);
                  f.manager->deselectElement(f.a);
              }
              f.manager->selectElement(f.d);
          },
          { "batch +B -A +D" }, { "B", "D" } },
        { "a batch with no change says nothing", { "A" }, [](SelectionFixture& f) { f.manager->selectElements({ f.a }); },
          {}, { "A" } },
        { "single changes", {}, [](SelectionFixture& f) {
              f.manager->selectElement(f.a);
              f.manager->deselectElement(f.a);
          },
          { "select A", "deselect A" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionFixture f;
        f.preselect(c.before);
        // Added after preselect, so the selecting done there is not in its records.
        auto listener = std::make_shared<BatchRecordingListener>();
        f.manager->addSelectionListener(listener);
        c.action(f);
        EXPECT_EQ(listener->events, c.calls);
        EXPECT_EQ(namesOf(f.manager->selectedElements()), c.selection);
        // Without a batch selectionSeen is still empty, and the row that keeps A without a call
        // would fail if it were compared.
        if (!c.calls.isEmpty() && c.calls.front().startsWith(QStringLiteral("batch"))) {
            EXPECT_EQ(listener->selectionSeen, c.selection);
        }
        for (const ElementPtr& element : f.everyElement()) {
            EXPECT_EQ(f.manager->elementIsSelected(element), c.selection.contains(element->name())) << element->name().toStdString();
        }
    }
}

namespace {

// Seventeen significant digits tell any two different doubles apart, so equal text means equal
// values, not merely close ones.
QString number(double value) { return QString::number(value, 'g', 17); }
QString pointText(const QPointF& point) { return number(point.x()) + QLatin1Char(',') + number(point.y()); }

// Everything a selection leaves behind that a listener, the canvas or the next tick sees: the
// selection in order, the listener's calls, each element's layer and border, and the order of
// the borders among the canvas layer's sublayers.
QStringList selectionOutcome(const SelectionFixture& f, const BatchRecordingListener& listener)
{
    QStringList outcome{QStringLiteral("selection ") + namesOf(f.manager->selectedElements()).join(QLatin1Char(' '))};
    outcome += listener.events;
    for (const ElementPtr& element : f.everyElement()) {
        const ZLLayer& layer = *element->viewLayer();
        // The two digits after "selected" are the manager's answer and the layer's flag, so "10"
        // would show the two at odds.
        QString line = element->name() + QStringLiteral(": selected ") + QString::number(f.manager->elementIsSelected(element))
            + QString::number(layer.selected()) + QStringLiteral(" dirty ") + QString::number(layer.dirty())
            + QStringLiteral(" playing ") + QString::number(layer.showsPlaying()) + QStringLiteral(" still ")
            + QString::number(layer.showsStillAtTimeInMS(0));
        // An element without a border gets a shorter line, so a border present on one side only
        // shows up as a difference as well.
        if (const auto& border = layer.borderLayer()) {
            line += QStringLiteral(" border mode ") + QString::number(int(border->borderMode())) + QStringLiteral(" stroke ")
                + (border->strokeColor() ? border->strokeColor()->toQColor().name(QColor::HexArgb) : QStringLiteral("none"))
                + QStringLiteral(" dashes ") + QString::number(border->lineDashPattern().size()) + QStringLiteral(" width ")
                + number(border->outlineWidth()) + QStringLiteral(" handles ") + QString::number(border->showsTransformHandles())
                + QStringLiteral(" on canvas ") + QString::number(border->superlayer() == f.project->canvas()->viewLayer());
            for (const QPointF& centre : border->handleCentres())
                line += QLatin1Char(' ') + pointText(centre);
            line += QStringLiteral(" anchor ") + pointText(border->anchorHandleCentre());
            const QRectF frame = border->handleFrame(0);
            line += QStringLiteral(" frame ") + pointText(frame.topLeft()) + QLatin1Char(' ') + pointText(frame.bottomRight());
            // The points of the path are written out one by one, so the outline has to match in
            // place and in order, not just in its bounds.
            const QPainterPath outline = border->outline();
            for (int i = 0; i < outline.elementCount(); ++i)
                line += QLatin1Char(' ') + pointText(outline.elementAt(i));
        }
        outcome.append(line);
    }
    // Each border by its element's name; one no element holds any more as "stray".
    QStringList borders;
    for (const auto& sublayer : f.project->canvas()->viewLayer()->sublayers()) {
        if (!dynamic_cast<const SelectionBorderLayer*>(sublayer.get()))
            continue;
        // Stays "stray" unless an element holds this very layer; the comparison is by identity,
        // not by looks.
        QString owner = QStringLiteral("stray");
        for (const ElementPtr& element : f.everyElement()) {
            if (element->viewLayer()->borderLayer() == sublayer)
                owner = element->name();
        }
        borders.append(owner);
    }
    outcome.append(QStringLiteral("borders on canvas ") + borders.join(QLatin1Char(' ')));
    return outcome;
}

} // namespace

// A list selected at once leaves what selecting its elements one by one in one batch leaves:
// the same selection and order, the same calls to the listeners, the same layers marked, the
// same borders placed in the same places and order on the canvas (elements in transformed
// groups, at a zoom other than 1, in setup and animate mode).
TEST(ZLElementSelectionManagerTest, AListSelectedAtOnceEndsAsSelectedOneByOne)
{
    using List = std::function<std::vector<ElementPtr>(SelectionFixture&)>;
    struct Case {
        const char* what;
        QStringList before;
        List list;
    };
    // The longest row, with B selected beforehand: the canvas and null are passed over, X and A
    // join, C is refused as locked, B is there already and so is the second A. That leaves B, X,
    // A.
    const Case cases[] = {
        {"plain elements from nothing", {}, [](SelectionFixture& f) { return std::vector<ElementPtr>{f.a, f.b, f.d, f.i}; }},
        {"some already selected", {"A"}, [](SelectionFixture& f) { return std::vector<ElementPtr>{f.b, f.a, f.d}; }},
        {"the canvas, null, locked, of no project and twice", {"B"},
         [](SelectionFixture& f) { return std::vector<ElementPtr>{f.canvas(), f.x, f.a, nullptr, f.c, f.b, f.a}; }},
        {"a mask in the middle", {"A"}, [](SelectionFixture& f) { return std::vector<ElementPtr>{f.b, f.m, f.d, f.i}; }},
        {"after a lone mask", {"M"}, [](SelectionFixture& f) { return std::vector<ElementPtr>{f.a, f.b}; }},
        {"a group and its child", {}, [](SelectionFixture& f) { return std::vector<ElementPtr>{f.g, f.d, f.i}; }},
    };
    for (const Case& c : cases) {
        for (const bool animate : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (animate ? ", animate mode" : ", setup mode"));
            // Index 0 is the list selected at once, index 1 the same list selected one by one.
            QStringList outcomes[2];
            for (const bool atOnce : {true, false}) {
                SelectionFixture f;
                f.project->preferences()->setCanvasZoomLevel(2.5);
                // D lies inside G, so this shift, turn and uneven scale show in the place of D's
                // border, and a shortcut that forgets the parent's transform would be noticed.
                f.g->setPosition(QPointF(40, 30));
                f.g->setZRotation(0.3);
                f.g->setScale(QPointF(1.5, 0.75));
                for (const ElementPtr& element : std::vector<ElementPtr>{f.a, f.b, f.d, f.i, f.m}) {
                    element->setSize(QSizeF(30, 20));
                    element->setPosition(QPointF(11.5, 7.25));
                }
                if (animate)
                    f.showAnAnimation();
                f.preselect(c.before);
                auto listener = std::make_shared<BatchRecordingListener>();
                f.manager->addSelectionListener(listener);
                // Built anew for each fixture, because the pointers belong to that fixture's
                // elements.
                const std::vector<ElementPtr> list = c.list(f);
                if (atOnce) {
                    f.manager->selectElementsNotSelected(list);
                } else {
                    // Gathers the single selections into one listener call; without it the records
                    // would differ even where the selections agree.
                    const ZLElementSelectionManager::Batch batch(*f.manager);
                    for (const ElementPtr& element : list) {
                        // Null has to be tested first, as the next two tests use the element.
                        // Whether it is selected is asked afresh at each step, so the second A of
                        // a list is skipped; a locked element is left for selectElement to refuse.
                        if (element && !element->isCanvas() && !f.manager->elementIsSelected(element))
                            f.manager->selectElement(element);
                    }
                }
                outcomes[atOnce ? 0 : 1] = selectionOutcome(f, *listener);
            }
            EXPECT_EQ(outcomes[0], outcomes[1]);
        }
    }
}

// Selecting many elements in setup mode puts their borders on the canvas layer in one change of
// its sublayers: what n elements selected together count beyond their own borders is one change,
// not one per border.
TEST(ZLElementSelectionManagerTest, BordersOfAListJoinTheCanvasAsOneChange)
{
    // Each count gets a project of its own, so no earlier selection adds to the number.
    const auto changesSelecting = [](int count) {
        ProjectFixture f;
        const auto manager = ZLElementSelectionManager::create(f.project);
        std::vector<ElementPtr> elements;
        for (int i = 0; i < count; ++i) {
            elements.push_back(f.add(ZLElement::create(), QStringLiteral("E%1").arg(i)));
            elements.back()->setSize(QSizeF(30, 20));
        }
        // The counter is shared by all layers, so only a difference means anything. It is read
        // after the elements are added and sized, which keeps their own changes out.
        const std::uint64_t before = platform::Layer::changeCount();
        manager->selectElements(elements);
        EXPECT_EQ(manager->selectedElementsCount(), uint64_t(count));
        return platform::Layer::changeCount() - before;
    };
    const std::uint64_t one = changesSelecting(1);
    // Keeps the subtraction below from giving 0, which would make the expected count 1 whatever
    // the number of borders.
    ASSERT_GT(one, 1u);
    // One border's own changes (one selected alone counts them and the one insertion).
    const std::uint64_t perBorder = one - 1;
    for (const int count : {2, 500}) {
        SCOPED_TRACE(count);
        // If one element alone counted 6, a border's own share would be 5, so 2 elements must give
        // 11 and 500 must give 2501. One insertion for each border would give 12 and 3000.
        EXPECT_EQ(changesSelecting(count), count * perBorder + 1);
    }
}
