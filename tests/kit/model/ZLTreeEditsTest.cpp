// The project's tree edits: moves that keep canvas geometry, refused moves, empty-group
// cleanup, z-order steps, grouping, ungrouping, duplication and their undo steps.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/model/ZLElementConvenience.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// "Name[child, child]" from the back-most child to the front-most.
QString structure(const ElementPtr& element)
{
    QString text = element->name();
    const auto children = element->subelements();
    // A childless element is written without brackets, so an emptied group reads like a plain
    // element. The tests therefore look for an emptied group's name being gone from the text.
    if (!children.empty()) {
        QStringList parts;
        for (const auto& child : children)
            parts.append(structure(child));
        text += QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return text;
}

double angleDifference(double a, double b)
{
    const double d = std::remainder(a - b, 2.0 * std::numbers::pi);
    return std::abs(d);
}

// A snapshot by value in canvas coordinates. It stays comparable after the element changes
// parents, when its own position, rotation and scale are rewritten for the new parent.
struct CanvasGeometry {
    QPointF position;
    double rotation;
    QPointF scale;
};

CanvasGeometry canvasGeometryOf(const ZLElement& element)
{
    return {element.canvasPosition(), element.canvasRotation(), element.scaleOnCanvas()};
}

// Takes the earlier snapshot and reads the element now. Passing through one parent's transform and
// back out of another rounds, hence the tolerance of 1e-9, and the new rotation may differ by a
// full turn, hence angleDifference().
void expectSameGeometry(const CanvasGeometry& before, const ZLElement& element, const char* what)
{
    const CanvasGeometry after = canvasGeometryOf(element);
    EXPECT_NEAR(after.position.x(), before.position.x(), 1e-9) << what;
    EXPECT_NEAR(after.position.y(), before.position.y(), 1e-9) << what;
    EXPECT_LT(angleDifference(after.rotation, before.rotation), 1e-9) << what;
    EXPECT_NEAR(after.scale.x(), before.scale.x(), 1e-9) << what;
    EXPECT_NEAR(after.scale.y(), before.scale.y(), 1e-9) << what;
}

// Canvas with A (back), G1 (holding B and C), G2 (holding D), E (front). The groups are
// transformed: G1 scaled by 2 and rotated 0.5 rad, G2 scaled by 0.5 and rotated -1.2 rad.
struct TreeFixture : ProjectFixture {
    // The elements stay reachable here after an edit takes them out of the tree, which lets tests
    // read a removed group's flags or parent.
    ElementPtr a, g1, b, c, g2, d, e;

    // Elements are appended, so the order of these calls is the order from back to front, and a
    // group has to be added before its children.
    TreeFixture()
    {
        a = add(ZLElement::create(), QStringLiteral("A"));
        g1 = add(ZLGroupElement::create(), QStringLiteral("G1"));
        b = add(ZLElement::create(), QStringLiteral("B"), g1);
        c = add(ZLElement::create(), QStringLiteral("C"), g1);
        g2 = add(ZLGroupElement::create(), QStringLiteral("G2"));
        d = add(ZLElement::create(), QStringLiteral("D"), g2);
        e = add(ZLElement::create(), QStringLiteral("E"));
        // Positions, rotations and scales are relative to the parent. B at (10, 15) is a place
        // inside G1, which is itself turned and doubled, so B's canvas position is quite
        // different.
        place(a, {40, 30}, 0.3, {1.5, 1.5}, {20, 10});
        place(g1, {200, 120}, 0.5, {2, 2}, {100, 80});
        place(b, {10, 15}, 0.2, {1, 1}, {30, 20});
        place(c, {60, 40}, -0.4, {0.5, 0.5}, {10, 10});
        place(g2, {320, 260}, -1.2, {0.5, 0.5}, {60, 60});
        place(d, {25, 35}, 1.0, {3, 3}, {12, 8});
        place(e, {500, 400}, 2.0, {1, 1}, {50, 50});
        // An empty undo stack at the start is what gives later checks their meaning: if canUndo()
        // is false after one undo, the edit was exactly one step.
        undo().removeAllActions();
        listener->events.clear();
    }

    static void place(const ElementPtr& element, QPointF position, double rotation, QPointF scale, QSizeF size)
    {
        element->setSize(size);
        element->setPosition(position);
        element->setZRotation(rotation);
        element->setScale(scale);
    }

    // A std::string compares directly with the literals in the tables and prints readably when a
    // check fails.
    std::string tree() { return structure(canvas()).toStdString(); }
    ElementPtr root() { return canvas(); }
};

// ---------------------------------------------------------------------------------------------
// Moving

TEST(ZLTreeEditsTest, MovesKeepCanvasGeometryUnderRotationAndScale)
{
    // The rows name their elements by pointer to member, because the fixture that owns the
    // elements is built anew for each row and doesn't exist yet when the table is written.
    struct Row {
        const char* what;
        ElementPtr TreeFixture::*item;
        ElementPtr TreeFixture::*target;
        std::string expectedTree;
    };
    // The target's index is -1, which means the front: A joins G1 as G1[B, C, A]. Where D leaves
    // G2, the group is left empty and is gone from the expected tree.
    const Row rows[] = {
        {"canvas into rotated, scaled group", &TreeFixture::a, &TreeFixture::g1,
         "Canvas[G1[B, C, A], G2[D], E]"},
        {"group into top-level element", &TreeFixture::c, &TreeFixture::e, "Canvas[A, G1[B], G2[D], E[C]]"},
        {"group into other group", &TreeFixture::b, &TreeFixture::g2, "Canvas[A, G1[C], G2[D, B], E]"},
        {"group into nested group", &TreeFixture::d, &TreeFixture::g1, "Canvas[A, G1[B, C, D], E]"},
        {"whole group into group", &TreeFixture::g2, &TreeFixture::g1, "Canvas[A, G1[B, C, G2[D]], E]"},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        const ElementPtr item = fx.*row.item;
        const ElementPtr target = fx.*row.target;
        std::vector<CanvasGeometry> before;
        // Taken before the move, and including the item itself. When G2 moves into G1, this also
        // checks D, whose canvas place depends on every transform above it.
        const auto subtree = item->elementAndAllDescendants();
        for (const auto& element : subtree)
            before.push_back(canvasGeometryOf(*element));

        EXPECT_TRUE(fx.project->moveItems({item}, target, -1)) << row.what;
        for (std::size_t i = 0; i < subtree.size(); ++i)
            expectSameGeometry(before[i], *subtree[i], row.what);
        EXPECT_EQ(fx.tree(), row.expectedTree) << row.what;
    }
}

TEST(ZLTreeEditsTest, MovingOntoTheCanvasTakesOverCanvasRotationAndScale)
{
    TreeFixture fx;
    const CanvasGeometry before = canvasGeometryOf(*fx.b);
    // The index 5 is passed on purpose: with no parent given, it has no effect and the item lands
    // at the very back.
    ASSERT_TRUE(fx.project->moveItems({fx.b}, nullptr, 5));
    EXPECT_EQ(fx.b->parentElement(), fx.root());
    EXPECT_EQ(fx.b->index(), 0) << "a nil parent means the canvas at index 0";
    // The canvas adds no transform of its own, so B's stored rotation, scale and position must now
    // equal what its canvas values were inside G1.
    EXPECT_LT(angleDifference(fx.b->zRotation(), before.rotation), 1e-9);
    EXPECT_NEAR(fx.b->scale().x(), before.scale.x(), 1e-9);
    EXPECT_NEAR(fx.b->scale().y(), before.scale.y(), 1e-9);
    EXPECT_NEAR(fx.b->position().x(), before.position.x(), 1e-9);
    EXPECT_NEAR(fx.b->position().y(), before.position.y(), 1e-9);
}

// Items of one parent end up with the first listed item front-most.
TEST(ZLTreeEditsTest, IndexesAreClampedAndItemsKeepTheirOrder)
{
    struct Row {
        const char* what;
        int32_t index;
        std::string expected;
    };
    // The index refers to the children as they stood before the move. Index 2 is the old place of
    // G2 in A, G1, G2, E, so the moved pair lands just behind G2: G1, E, A, G2. A, listed first,
    // is in front of E in all the rows.
    const Row rows[] = {
        {"front", 3, "Canvas[G1[B, C], G2[D], E, A]"},
        {"past the end", 99, "Canvas[G1[B, C], G2[D], E, A]"},
        {"negative", -1, "Canvas[G1[B, C], G2[D], E, A]"},
        {"back", 0, "Canvas[E, A, G1[B, C], G2[D]]"},
        {"middle, moving up", 2, "Canvas[G1[B, C], E, A, G2[D]]"},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        ASSERT_TRUE(fx.project->moveItems({fx.a, fx.e}, fx.root(), row.index)) << row.what;
        EXPECT_EQ(fx.tree(), row.expected) << row.what;
    }
}

TEST(ZLTreeEditsTest, RefusedMovesRemoveNothing)
{
    // The function both prepares the fixture and returns the items with their target, since some
    // rows need a mask or a Button that the plain tree lacks.
    struct Row {
        const char* what;
        std::function<std::pair<std::vector<ElementPtr>, ElementPtr>(TreeFixture&)> arguments;
    };
    // Several rows list A, which could move, before the item that can't. A move that checked items
    // one by one while moving them would already have taken A away, so the whole list has to be
    // checked first.
    const Row rows[] = {
        {"target is a Button",
         [](TreeFixture& fx) {
             fx.e->setClassType(ZLElementClassTypeButton);
             return std::make_pair(std::vector<ElementPtr>{fx.a}, fx.e);
         }},
        {"target is a mask",
         [](TreeFixture& fx) {
             // A mask hangs on its element without being one of its children, so it can neither
             // receive items nor be moved as one.
             auto mask = ZLImageElement::create();
             fx.e->setMask(mask);
             return std::make_pair(std::vector<ElementPtr>{fx.a}, ElementPtr(mask));
         }},
        {"target is the item", [](TreeFixture& fx) { return std::make_pair(std::vector<ElementPtr>{fx.g1}, fx.g1); }},
        {"target inside the item", [](TreeFixture& fx) { return std::make_pair(std::vector<ElementPtr>{fx.a, fx.g1}, fx.b); }},
        {"item is a mask",
         [](TreeFixture& fx) {
             auto mask = ZLImageElement::create();
             fx.e->setMask(mask);
             return std::make_pair(std::vector<ElementPtr>{fx.a, ElementPtr(mask)}, fx.g2);
         }},
        {"item is the canvas", [](TreeFixture& fx) { return std::make_pair(std::vector<ElementPtr>{fx.root()}, fx.g2); }},
        {"item is null", [](TreeFixture& fx) { return std::make_pair(std::vector<ElementPtr>{fx.a, nullptr}, fx.g2); }},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        const auto [items, target] = row.arguments(fx);
        // This has to come after the row's preparation, which may itself post events and register
        // undo steps by setting a mask or a class.
        fx.undo().removeAllActions();
        fx.listener->events.clear();
        // The full description is compared instead of the short tree text, so a change to an
        // element that stays in place would show too.
        const QString before = fx.root()->debugDescription();

        EXPECT_FALSE(fx.project->moveItems(items, target, 0)) << row.what;
        EXPECT_EQ(fx.root()->debugDescription(), before) << row.what;
        EXPECT_TRUE(fx.listener->events.isEmpty()) << row.what << ": " << fx.listener->events.join(", ").toStdString();
        EXPECT_FALSE(fx.undo().canUndo()) << row.what;
    }
}

TEST(ZLTreeEditsTest, MovesRemoveEveryEmptyGroup)
{
    TreeFixture fx;
    // An untouched group holding only an empty group disappears with the next move.
    auto outer = fx.add(ZLGroupElement::create(), QStringLiteral("Outer"));
    // Outer counts as empty only once Inner is gone, so the clean-up has to work upward from the
    // innermost group; a single look at each group's child count would leave Outer behind.
    fx.add(ZLGroupElement::create(), QStringLiteral("Inner"), outer);
    ASSERT_TRUE(fx.project->moveItems({fx.d}, fx.root(), 0));
    EXPECT_EQ(fx.tree(), "Canvas[D, A, G1[B, C], E]") << "G2 lost its only child; Outer held only empty groups";
    // The identifier table has to let go of the group as well, or a lookup would return an element
    // outside the tree.
    EXPECT_EQ(fx.project->elementForIdentifier(fx.g2->identifier()), nullptr);
}

TEST(ZLTreeEditsTest, MoveIsOneUndoStepNamedMove)
{
    TreeFixture fx;
    const QString before = fx.root()->debugDescription();
    // The items come from two parents, the canvas and G2. They land together between B and C, and
    // G2, having lost D, leaves the tree within the same step.
    ASSERT_TRUE(fx.project->moveItems({fx.a, fx.d}, fx.g1, 1));
    EXPECT_EQ(fx.tree(), "Canvas[G1[B, A, D, C], E]");
    EXPECT_EQ(fx.undo().undoActionName(), QStringLiteral("Move"));
    fx.undo().undo();
    // One undo must therefore restore three things: both items' old parents, their geometry, and
    // the group that was cleaned away.
    EXPECT_EQ(fx.root()->debugDescription(), before);
    EXPECT_FALSE(fx.undo().canUndo());
    fx.undo().redo();
    EXPECT_EQ(fx.tree(), "Canvas[G1[B, A, D, C], E]");
}

// ---------------------------------------------------------------------------------------------
// Z order and stepping

TEST(ZLTreeEditsTest, ZOrderAndStepping)
{
    struct Row {
        const char* what;
        std::function<void(TreeFixture&)> edit;
        std::string expected;
    };
    // Stepping follows the rows of the outline, front-most at the top. A collapsed group is one
    // row and is passed whole: A forward gives G1, A. An expanded group is entered at the near
    // end: A forward becomes the back-most child of G1. A child at the edge of its group steps out
    // beside it, as B does when it goes backward.
    const Row rows[] = {
        {"to back", [](TreeFixture& fx) { fx.project->moveElementsToBack({fx.e}); }, "Canvas[E, A, G1[B, C], G2[D]]"},
        {"to front out of a group", [](TreeFixture& fx) { fx.project->moveElementsToFront({fx.b}); },
         "Canvas[A, G1[C], G2[D], E, B]"},
        {"forward the front-most", [](TreeFixture& fx) { fx.project->moveElementsForward({fx.e}); },
         "Canvas[A, G1[B, C], G2[D], E]"},
        {"forward past a collapsed sibling", [](TreeFixture& fx) { fx.project->moveElementsForward({fx.a}); },
         "Canvas[G1[B, C], A, G2[D], E]"},
        {"forward the front-most child leaves its group", [](TreeFixture& fx) { fx.project->moveElementsForward({fx.c}); },
         "Canvas[A, G1[B], C, G2[D], E]"},
        {"forward into an expanded group",
         [](TreeFixture& fx) {
             // Expansion changes the route and not only the display: the same step with G1
             // collapsed carries A past the group instead of into it.
             fx.g1->setExpanded(true);
             fx.project->moveElementsForward({fx.a});
         },
         "Canvas[G1[A, B, C], G2[D], E]"},
        {"backward the last row goes to the back",
         [](TreeFixture& fx) {
             // A is the bottom row already, so there is nowhere to step and the tree stays as it
             // was.
             fx.g1->setExpanded(true);
             fx.project->moveElementsBackward({fx.a});
         },
         "Canvas[A, G1[B, C], G2[D], E]"},
        {"backward past a collapsed sibling", [](TreeFixture& fx) { fx.project->moveElementsBackward({fx.e}); },
         "Canvas[A, G1[B, C], E, G2[D]]"},
        {"backward into an expanded group at its front",
         [](TreeFixture& fx) {
             // With G2 open, E finds D directly below it and joins the group in front of D, giving
             // G2[D, E].
             fx.g2->setExpanded(true);
             fx.project->moveElementsBackward({fx.e});
         },
         "Canvas[A, G1[B, C], G2[D, E]]"},
        {"backward the back-most child leaves its group", [](TreeFixture& fx) { fx.project->moveElementsBackward({fx.b}); },
         "Canvas[A, B, G1[C], G2[D], E]"},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        row.edit(fx);
        EXPECT_EQ(fx.tree(), row.expected) << row.what;
    }
}

TEST(ZLTreeEditsTest, SteppingBackwardKeepsMovedGroupsExpanded)
{
    TreeFixture fx;
    fx.g2->setExpanded(true);
    // G2 carries its visible child D along as part of itself. G1 is collapsed, so G2 passes it
    // whole and doesn't end up inside it.
    fx.project->moveElementsBackward({fx.g2});
    EXPECT_EQ(fx.tree(), "Canvas[A, G2[D], G1[B, C], E]");
    EXPECT_TRUE(fx.g2->expanded());
}

// Selected groups step back without being collapsed and expanded again on the tree: listeners
// hear of no expansion change (the outline answers each with a new selection).
TEST(ZLTreeEditsTest, SteppingBackwardSelectedGroupsTellsNoExpansionChange)
{
    // Listing the children changes the result. Alone, the two groups both step behind A. With
    // their children listed too, B, C and D step out onto the canvas, and the emptied groups
    // vanish from the tree.
    const struct {
        const char* what;
        std::function<std::vector<ElementPtr>(TreeFixture&)> selection;
        const char* tree;
    } rows[] = {
        {"the groups alone step as closed rows", [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.g1, fx.g2}; },
         "Canvas[G1[B, C], G2[D], A, E]"},
        {"the groups with their elements", [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.g1, fx.b, fx.c, fx.g2, fx.d}; },
         "Canvas[A, B, C, D, E]"},
    };
    for (const auto& row : rows) {
        TreeFixture fx; // Canvas[A, G1[B, C], G2[D], E]
        fx.g1->setExpanded(true);
        fx.g2->setExpanded(true);
        // Cleared after the groups are expanded, as an expansion event from those two calls would
        // make the check below fail for the wrong reason.
        fx.listener->events.clear();
        fx.project->moveElementsBackward(row.selection(fx));
        EXPECT_EQ(fx.tree(), row.tree) << row.what;
        // This holds for the second row as well, where the groups have left the tree: their flag
        // must survive so that an undo brings them back open.
        EXPECT_TRUE(fx.g1->expanded()) << row.what;
        EXPECT_TRUE(fx.g2->expanded()) << row.what;
        const QString events = fx.listener->events.join(QLatin1Char(' '));
        EXPECT_FALSE(events.contains(QLatin1String("expansion"))) << row.what << ": " << events.toStdString();
    }
}

TEST(ZLTreeEditsTest, VisibleHierarchyListsExpandedRowsFrontFirst)
{
    TreeFixture fx;
    // G1 is open, so C and B are listed below it. G2 stays closed, which hides D, and the canvas
    // used as the root gets no row of its own.
    fx.g1->setExpanded(true);
    QStringList names;
    for (const auto& element : fx.project->visibleHeirarchyWithRoot(fx.root()))
        names.append(element->name());
    EXPECT_EQ(names, QStringList({"E", "G2", "G1", "C", "B", "A"}));
}

// Children of one parent duplicated or removed together, and the undo and redo of either, reach
// listeners as one notice for the parent (however many children), heard child by child in the
// order single changes give: insertions in the order of their indexes, removals front-most first.
// Groups a move leaves empty go in one removal per parent, and its undo brings them back in one
// insertion: one notice each, not one per group.
TEST(ZLTreeEditsTest, GroupsLeftEmptyGoAndComeBackInOneNoticePerParent)
{
    TreeFixture fx; // Canvas[A, G1[B, C], G2[D], E]
    // Picks the entries about groups by the "/G" in texts such as "removed Canvas/G2@2", leaving
    // out those of other elements. It also empties the list, so the next call returns what
    // happened since this one.
    const auto groupEvents = [&fx] {
        QStringList events;
        for (const QString& event : fx.listener->events) {
            if (event.contains(QLatin1String("/G")))
                events.append(event);
        }
        fx.listener->events.clear();
        return events;
    };
    const QString canvas = fx.canvas()->name();
    int notices = fx.listener->treeNotices;
    // B, C and D are the whole content of both groups, so this one move leaves G1 and G2 empty at
    // the same time.
    fx.project->moveElementsToFront({fx.b, fx.c, fx.d});
    EXPECT_EQ(fx.tree(), "Canvas[A, E, B, C, D]");
    EXPECT_EQ(fx.listener->treeNotices - notices, 1);
    // Going from the front-most down keeps the indexes valid: taking G2 from 2 leaves G1 at 1. In
    // the other order, G2 would already have slipped to 1 when its turn came.
    EXPECT_EQ(groupEvents(), QStringList({"removed " + canvas + "/G2@2", "removed " + canvas + "/G1@1"}));
    notices = fx.listener->treeNotices;
    fx.undo().undo();
    EXPECT_EQ(fx.tree(), "Canvas[A, G1[B, C], G2[D], E]");
    EXPECT_EQ(fx.listener->treeNotices - notices, 1);
    // The undo runs the other way. G1 has to be back at 1 before 2 is the right place for G2.
    EXPECT_EQ(groupEvents(), QStringList({"inserted " + canvas + "/G1@1", "inserted " + canvas + "/G2@2"}));
}

TEST(ZLTreeEditsTest, ManyChildrenOfOneParentReachListenersAsOneNotice)
{
    TreeFixture fx; // Canvas[A, G1[B, C], G2[D], E]
    const QString canvas = fx.canvas()->name();
    // Keeps the insertions and removals and drops other events, such as those for a name or a
    // position, which may accompany an edit without being part of the tree change.
    const auto treeEvents = [&fx] {
        QStringList events;
        for (const QString& event : fx.listener->events) {
            if (event.startsWith(QLatin1String("inserted ")) || event.startsWith(QLatin1String("removed ")))
                events.append(event);
        }
        return events;
    };
    // Runs one step and checks two separate things: the number of notices must grow by exactly
    // one, while the entries inside that notice must still name each child in order.
    const auto expectOneNotice = [&](const std::function<void()>& step, const QStringList& expected, const char* what) {
        const int notices = fx.listener->treeNotices;
        fx.listener->events.clear();
        step();
        EXPECT_EQ(fx.listener->treeNotices - notices, 1) << what;
        EXPECT_EQ(treeEvents(), expected) << what;
    };

    // Builds the text the listener records, for example "removed Canvas/E@3", from the element's
    // present name, so it works for copies whose names the project chose.
    const auto at = [&canvas](const char* change, const ElementPtr& element, int index) {
        return QStringLiteral("%1 %2/%3@%4").arg(QLatin1String(change), canvas, element->name()).arg(index);
    };
    // The first step is measured by hand instead of through expectOneNotice(), because the
    // expected texts need the copies, which don't exist before the call returns.
    const int noticesBefore = fx.listener->treeNotices;
    const std::vector<ElementPtr> copies = fx.project->duplicateItems({fx.a, fx.e}, 0.0f);
    ASSERT_EQ(copies.size(), 2u);
    // The copy of A goes to index 1, right after A. That pushes E from 3 to 4, so the copy of E is
    // inserted at 5. The indexes are those at the moment each child goes in.
    const QStringList copiesInserted{at("inserted", copies[0], 1), at("inserted", copies[1], 5)};
    const QStringList copiesRemoved{at("removed", copies[1], 5), at("removed", copies[0], 1)};
    EXPECT_EQ(fx.listener->treeNotices - noticesBefore, 1);
    EXPECT_EQ(treeEvents(), copiesInserted);
    expectOneNotice([&] { fx.undo().undo(); }, copiesRemoved, "undo of the duplicate");
    expectOneNotice([&] { fx.undo().redo(); }, copiesInserted, "redo of the duplicate");
    // Takes the redone copies out again, so the deletions below start from the original four
    // children.
    fx.undo().undo();

    // E leaves index 3 first and A leaves 0 afterwards. Had A gone first, E would have been
    // reported at 2.
    const QStringList removed{at("removed", fx.e, 3), at("removed", fx.a, 0)};
    const QStringList inserted{at("inserted", fx.a, 0), at("inserted", fx.e, 3)};
    expectOneNotice([&] { fx.project->removeElements({fx.a, fx.e}); }, removed, "delete");
    expectOneNotice([&] { fx.undo().undo(); }, inserted, "undo of the delete");
    expectOneNotice([&] { fx.undo().redo(); }, removed, "redo of the delete");
    EXPECT_EQ(fx.tree(), "Canvas[G1[B, C], G2[D]]");
}

// Deleting a group together with elements inside it takes the group away whole: no child is taken
// out of it first, the undo puts the group back alone, and the tree after each step is the one of
// deleting the elements one by one (each still in the tree) in the listed order.
TEST(ZLTreeEditsTest, ADeletedGroupTakesTheListedElementsInsideItAlong)
{
    struct Row {
        const char* what;
        std::vector<ElementPtr TreeFixture::*> listed;
        std::string expected;
        QStringList removals; // the removals heard of ("parent/child@index")
    };
    // The third row shows the full path: B and C are inside the listed G1 and get no removal of
    // their own, G1 leaves index 1, D leaves G2 at 0, and G2, now empty and moved down to index 1,
    // is cleaned away.
    const Row rows[] = {
        {"a group and a child of it", {&TreeFixture::g1, &TreeFixture::b}, "Canvas[A, G2[D], E]", {"G1@1"}},
        {"a child, then its group", {&TreeFixture::c, &TreeFixture::g1}, "Canvas[A, G2[D], E]", {"G1@1"}},
        {"a group with all its children, and a child of another group",
         {&TreeFixture::b, &TreeFixture::g1, &TreeFixture::c, &TreeFixture::d},
         "Canvas[A, E]", {"G1@1", "G2/D@0", "G2@1"}},
        {"a group, its children and an element beside it",
         {&TreeFixture::a, &TreeFixture::g2, &TreeFixture::d}, "Canvas[G1[B, C], E]", {"G2@2", "A@0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TreeFixture fx;
        const std::string before = fx.tree();
        std::vector<ElementPtr> listed;
        for (ElementPtr TreeFixture::*member : row.listed)
            listed.push_back(fx.*member);
        // Each in turn, as far as it is still in the tree: the result the batch must give.
        {
            // A second, identical project works out the reference result by single deletions,
            // which keeps the expected text in the table honest about what the batch should match.
            TreeFixture single;
            for (ElementPtr TreeFixture::*member : row.listed) {
                const ElementPtr element = single.*member;
                // An element that went away with its group is skipped, since it no longer has a
                // place in the tree to be removed from.
                if (ZLElementConvenience::liesWithin(*element, *single.canvas()))
                    single.project->removeElements({element});
            }
            EXPECT_EQ(single.tree(), row.expected);
        }
        // Records what the two groups hold, apart from whether they are in the tree. If the undo
        // put a child back in the wrong order or left it out, this would show it.
        const std::string groupsBefore = structure(fx.g1).toStdString() + structure(fx.g2).toStdString();
        fx.listener->events.clear();
        fx.project->removeElements(listed);
        EXPECT_EQ(fx.tree(), row.expected);
        QStringList removals;
        for (const QString& event : fx.listener->events) {
            // Cuts the 8 characters of "removed " and then the canvas prefix: "removed
            // Canvas/G1@1" becomes "G1@1", while "removed G2/D@0" keeps its parent as "G2/D@0".
            if (event.startsWith(QLatin1String("removed ")))
                removals.append(event.mid(8).remove(fx.canvas()->name() + QLatin1Char('/')));
        }
        EXPECT_EQ(removals.join(QStringLiteral(", ")).toStdString(), row.removals.join(QStringLiteral(", ")).toStdString());
        fx.listener->events.clear();
        fx.undo().undo();
        EXPECT_EQ(fx.tree(), before);
        EXPECT_EQ(structure(fx.g1).toStdString() + structure(fx.g2).toStdString(), groupsBefore);
        // Equal counts mean that a child which left inside its group also returns inside it, with
        // no insertion of its own.
        EXPECT_EQ(fx.listener->events.filter(QStringLiteral("inserted ")).size(), row.removals.size()) << "each comes back as it went";
        fx.undo().redo();
        EXPECT_EQ(fx.tree(), row.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Grouping

// Many items moved at once (to the front or back of their parent, into a parent none of them is
// in, grouped, ungrouped) end where moving them one at a time puts them, each where it was on
// the canvas, and one undo step puts the tree back. The move, its undo and its redo each reach
// listeners as one notice of a move, look up no names and leave the identifier table as it was.
TEST(ZLTreeEditsTest, ManyItemsEndWhereOneAtATimeWouldAndUndoInOneStep)
{
    struct Row {
        const char* what;
        std::function<void(TreeFixture&)> edit;
        std::string expected;
    };
    // The first item listed ends in front when items go to the front: A and G2 give G2, A. In the
    // grouped row D comes out back-most, as it was hidden in the collapsed G2, and G2 disappears
    // because D was its only child.
    const Row rows[] = {
        {"to front", [](TreeFixture& fx) { fx.project->moveElementsToFront({fx.a, fx.g2}); }, "Canvas[G1[B, C], E, G2[D], A]"},
        {"to back", [](TreeFixture& fx) { fx.project->moveElementsToBack({fx.e, fx.a}); }, "Canvas[A, E, G1[B, C], G2[D]]"},
        {"out of groups onto the canvas", [](TreeFixture& fx) { fx.project->moveItems({fx.b, fx.d}, nullptr, 5); },
         "Canvas[D, B, A, G1[C], E]"},
        {"into a group from two parents", [](TreeFixture& fx) { fx.project->moveItems({fx.a, fx.d}, fx.g1, 1); },
         "Canvas[G1[B, A, D, C], E]"},
        {"grouped", [](TreeFixture& fx) { fx.project->groupElements({fx.a, fx.e, fx.d}); }, "Canvas[G1[B, C], Untitled[D, A, E]]"},
        {"ungrouped", [](TreeFixture& fx) { fx.project->ungroupElements({fx.g1}); }, "Canvas[A, B, C, G2[D], E]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TreeFixture fx;
        // The five plain elements are followed whether or not the row moves them, which also
        // catches an edit that shifts a bystander. The groups are left out, since some rows
        // dissolve them.
        const std::vector<ElementPtr> moving{fx.a, fx.b, fx.c, fx.d, fx.e};
        std::vector<CanvasGeometry> before;
        for (const auto& element : moving)
            before.push_back(canvasGeometryOf(*element));
        const std::string treeBefore = fx.tree();
        fx.undo().removeAllActions();
        // Takes both counters before the step and compares the growth afterwards, so the same
        // check serves for the edit, its undo and its redo without resetting anything.
        const auto expectOneMoveNotice = [&fx](const std::function<void()>& step, const char* what) {
            const int moves = fx.listener->moves;
            const uint64_t lookups = fx.project->elementNameIndex().lookups();
            step();
            EXPECT_EQ(fx.listener->moves - moves, 1) << what;
            // Only a new group's name is looked up (when it is named and when it joins the tree).
            EXPECT_LE(fx.project->elementNameIndex().lookups() - lookups, 2u) << what;
            // Goes through the tree as it stands after the step, so elements that have just come
            // back by an undo must be findable under their identifiers again.
            for (const auto& element : fx.canvas()->elementAndAllDescendants()) {
                EXPECT_EQ(fx.project->elementForIdentifier(element->identifier()), element) << what;
            }
        };

        expectOneMoveNotice([&] { row.edit(fx); }, "edit");
        EXPECT_EQ(fx.tree(), row.expected);
        for (std::size_t i = 0; i < moving.size(); ++i)
            expectSameGeometry(before[i], *moving[i], row.what);

        expectOneMoveNotice([&] { fx.undo().undo(); }, "undo");
        EXPECT_EQ(fx.tree(), treeBefore);
        EXPECT_FALSE(fx.undo().canUndo());
        for (std::size_t i = 0; i < moving.size(); ++i)
            expectSameGeometry(before[i], *moving[i], "undone");
        expectOneMoveNotice([&] { fx.undo().redo(); }, "redo");
        EXPECT_EQ(fx.tree(), row.expected);
    }
}

// Elements that share a name (as a file may have them) move as one at a time would move them:
// each leaves, and the one arriving second takes the next free name. A name with white space
// around it comes out trimmed. Renames that make a name shared, or unique again, count too.
TEST(ZLTreeEditsTest, MovedElementsAreNamedAsSingleMovesNameThem)
{
    struct Row {
        const char* what;
        QStringList names; // back-most first
        bool forward;      // a step forward, else to the front
        std::string expected;
        std::vector<std::pair<int, QString>> renames = {}; // after the names: element, new name
    };
    // When two elements named X go to the front, the second one arrives first and keeps X; the
    // first arrives after it and becomes "X 2". When the one left in place holds the name, it
    // keeps it: in the last row the arriving A becomes "A 2".
    const Row rows[] = {
        {"shared name to front", {"X", "X", "C"}, false, "Canvas[C, X, X 2]"},
        {"shared name forward", {"X", "X", "C"}, true, "Canvas[C, X, X 2]"},
        {"white space to front", {"A", " C ", "B"}, false, "Canvas[B, C, A]"},
        {"name shared by a rename", {"A", "B", "C"}, false, "Canvas[C, A, A 2]", {{1, "A"}}},
        {"shared name made unique by a rename", {"X", "X", "C"}, false, "Canvas[C, Y, X]", {{1, "Y"}}},
        {"shared, unique, shared again", {"X", "X", "C"}, false, "Canvas[C, X, X 2]", {{1, "Y"}, {1, "X"}}},
        {"shared by the element not moved", {"A", "B", "C"}, false, "Canvas[A, B, A 2]", {{2, "A"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fx;
        std::vector<ElementPtr> elements;
        // The elements join the tree under distinct names and get the shared ones from setName()
        // afterwards, which takes a name as given. Joining under a shared name would already have
        // changed it.
        for (int i = 0; i < 3; ++i)
            elements.push_back(fx.add(ZLElement::create(), QStringLiteral("E%1").arg(i)));
        for (int i = 0; i < 3; ++i)
            elements[std::size_t(i)]->setName(row.names[i]);
        // These renames come after the names above are in place, so a count of how often a name is
        // used has to follow a name that becomes shared, unique and shared again.
        for (const auto& [element, name] : row.renames)
            elements[std::size_t(element)]->setName(name);
        if (row.forward)
            fx.project->moveElementsForward({elements[0], elements[1]});
        else
            fx.project->moveElementsToFront({elements[0], elements[1]});
        EXPECT_EQ(structure(fx.canvas()).toStdString(), row.expected);
    }
}

// Forward and backward steps of several children of a flat canvas, and of all of them: each
// element in turn swaps with its neighbour in the outline; one undo step puts them back.
TEST(ZLTreeEditsTest, SteppingManyOnAFlatCanvas)
{
    struct Row {
        const char* what;
        bool forward;
        QStringList names;
        std::string expected;
    };
    // Forward steps start at the front-most element and backward steps at the back-most, whatever
    // the listed order. With everything selected going forward, E can't move, D passes E, then C,
    // B and A pass it in turn, which leaves E at the back: E, A, B, C, D.
    const Row rows[] = {
        {"forward two", true, {"A", "C"}, "Canvas[B, A, D, C, E]"},
        {"forward all", true, {"A", "B", "C", "D", "E"}, "Canvas[E, A, B, C, D]"},
        {"backward two", false, {"E", "B"}, "Canvas[B, A, C, E, D]"},
        {"backward all", false, {"C", "A", "E", "B", "D"}, "Canvas[B, C, D, E, A]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fx;
        QHash<QString, ElementPtr> byName;
        for (const char* name : {"A", "B", "C", "D", "E"})
            byName.insert(QString::fromLatin1(name), fx.add(ZLElement::create(), QString::fromLatin1(name)));
        const std::string before = structure(fx.canvas()).toStdString();
        // Adding the five elements must not remain undoable, or canUndo() would still be true
        // after the step is taken back.
        fx.undo().removeAllActions();
        std::vector<ElementPtr> elements;
        for (const QString& name : row.names)
            elements.push_back(byName.value(name));

        if (row.forward)
            fx.project->moveElementsForward(elements);
        else
            fx.project->moveElementsBackward(elements);
        EXPECT_EQ(structure(fx.canvas()).toStdString(), row.expected);
        fx.undo().undo();
        EXPECT_EQ(structure(fx.canvas()).toStdString(), before);
        EXPECT_FALSE(fx.undo().canUndo());
    }
}

// Steps of several elements in and out of expanded groups are one change of the tree: one notice
// of a move for the listeners (and one for its undo and its redo), no name looked up, and each
// element that changed parents stays where it was on the canvas.
TEST(ZLTreeEditsTest, SteppingInsideGroupsIsOneMove)
{
    struct Row {
        const char* what;
        bool forward;
        std::function<std::vector<ElementPtr>(TreeFixture&)> selection;
        std::string expected;
    };
    // Forward: D leaves G2, which is then empty and goes; B passes C inside G1; A enters G1 at the
    // back. Backward: B and C step out of G1 one after the other, G1 goes, and E joins the open G2
    // in front of D.
    const Row rows[] = {
        {"forward, one leaving its group", true, [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.b, fx.d, fx.a}; },
         "Canvas[G1[A, C, B], D, E]"},
        {"backward, one entering a group", false, [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.c, fx.e, fx.b}; },
         "Canvas[A, B, C, G2[D, E]]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TreeFixture fx;
        // Both groups have to be open. Closed, they would be passed as single rows, and no element
        // would enter one.
        fx.g1->setExpanded(true);
        fx.g2->setExpanded(true);
        std::vector<CanvasGeometry> before;
        for (const auto& element : {fx.a, fx.b, fx.c, fx.d, fx.e})
            before.push_back(canvasGeometryOf(*element));
        const std::string treeBefore = fx.tree();
        // The steps happen one element at a time in effect, but listeners must hear a single move;
        // the counter's growth by one is what shows that they were gathered.
        const auto expectOneMoveNotice = [&fx](const std::function<void()>& step, const char* what) {
            const int moves = fx.listener->moves;
            const uint64_t lookups = fx.project->elementNameIndex().lookups();
            step();
            EXPECT_EQ(fx.listener->moves - moves, 1) << what;
            // (An undo may name the group it puts back.)
            EXPECT_LE(fx.project->elementNameIndex().lookups() - lookups, 1u) << what;
        };

        expectOneMoveNotice(
            [&] {
                if (row.forward)
                    fx.project->moveElementsForward(row.selection(fx));
                else
                    fx.project->moveElementsBackward(row.selection(fx));
            },
            "step");
        EXPECT_EQ(fx.tree(), row.expected);
        std::size_t i = 0;
        for (const auto& element : {fx.a, fx.b, fx.c, fx.d, fx.e})
            expectSameGeometry(before[i++], *element, row.what);
        // The name is the same as for moveItems(), so a step forward or backward appears to the
        // user as an ordinary move.
        EXPECT_EQ(fx.undo().undoActionName(), QStringLiteral("Move"));
        expectOneMoveNotice([&] { fx.undo().undo(); }, "undo");
        EXPECT_EQ(fx.tree(), treeBefore);
        EXPECT_FALSE(fx.undo().canUndo());
        expectOneMoveNotice([&] { fx.undo().redo(); }, "redo");
        EXPECT_EQ(fx.tree(), row.expected);
    }
}

TEST(ZLTreeEditsTest, GroupAndUngroupRoundTrip)
{
    TreeFixture fx;
    std::vector<CanvasGeometry> before;
    // The snapshots are stored in the order A, B, E. The loops further down walk the same list by
    // index, so the order has to stay the same in all of them.
    for (const auto& element : {fx.a, fx.b, fx.e})
        before.push_back(canvasGeometryOf(*element));
    const std::string treeBefore = fx.tree();
    // Measured in canvas coordinates before the edit, so it is independent of the group whose box
    // is compared with it.
    const QRectF bounds = BoundingRectForElements({fx.a, fx.b, fx.e}, *fx.project);

    // B, hidden in collapsed G1, sorts last: the group holds front-most first E, A, B.
    fx.project->groupElements({fx.a, fx.e, fx.b});
    EXPECT_EQ(fx.tree(), "Canvas[G1[C], G2[D], Untitled[B, A, E]]");
    EXPECT_EQ(fx.undo().undoActionName(), QStringLiteral("Group"));
    // groupElements() hands back nothing that is used here, so the new group is found as the
    // parent of one of its members.
    const ElementPtr group = fx.e->parentElement();
    ASSERT_TRUE(group && group->isGroup());
    int i = 0;
    for (const auto& element : {fx.a, fx.b, fx.e})
        expectSameGeometry(before[i++], *element, "grouped");

    // The group's box is the content's bounding box (canvas parent: scale 1), centred on it.
    EXPECT_NEAR(group->size().width(), bounds.width(), 1e-9);
    EXPECT_NEAR(group->size().height(), bounds.height(), 1e-9);
    EXPECT_NEAR(group->canvasPosition().x(), bounds.center().x(), 1e-9);
    EXPECT_NEAR(group->canvasPosition().y(), bounds.center().y(), 1e-9);

    fx.project->ungroupElements({group});
    // The children take the group's place in their order inside it. B stays on the canvas:
    // ungrouping doesn't remember that B once belonged to G1, and only undoing the grouping
    // returns it there.
    EXPECT_EQ(fx.tree(), "Canvas[G1[C], G2[D], B, A, E]");
    EXPECT_EQ(fx.undo().undoActionName(), QStringLiteral("Ungroup"));
    EXPECT_EQ(group->parentElement(), nullptr);
    i = 0;
    for (const auto& element : {fx.a, fx.b, fx.e})
        expectSameGeometry(before[i++], *element, "ungrouped");

    // The two edits are separate steps. The first undo has to rebuild the group with its children,
    // because the second one then takes them out of it again.
    fx.undo().undo();
    EXPECT_EQ(fx.tree(), "Canvas[G1[C], G2[D], Untitled[B, A, E]]");
    fx.undo().undo();
    EXPECT_EQ(fx.tree(), treeBefore);
    i = 0;
    for (const auto& element : {fx.a, fx.b, fx.e})
        expectSameGeometry(before[i++], *element, "undone");
    EXPECT_FALSE(fx.undo().canUndo());
}

TEST(ZLTreeEditsTest, GroupingChoosesTheOutermostSelectedAndTheFrontMostParent)
{
    {
        TreeFixture fx;
        // B lies inside the listed G1, so G1 alone is wrapped and keeps its children. The new
        // group stands where G1 stood, between A and G2.
        fx.project->groupElements({fx.b, fx.g1});
        EXPECT_EQ(fx.tree(), "Canvas[A, Untitled[G1[B, C]], G2[D], E]");
    }
    {
        // An element listed twice is grouped once.
        TreeFixture fx;
        fx.project->groupElements({fx.a, fx.e, fx.a, fx.e});
        EXPECT_EQ(fx.tree(), "Canvas[G1[B, C], G2[D], Untitled[A, E]]");
    }
    {
        TreeFixture fx;
        // With both groups open, D is the front-most of the selected rows, so its parent G2
        // receives the new group. A and B are brought in from outside, and G1 stays because it
        // still holds C.
        fx.g1->setExpanded(true);
        fx.g2->setExpanded(true);
        const QRectF bounds = BoundingRectForElements({fx.a, fx.b, fx.d}, *fx.project);
        fx.project->groupElements({fx.b, fx.d, fx.a});
        EXPECT_EQ(fx.tree(), "Canvas[G1[C], G2[Untitled[A, B, D]], E]");
        // The group's box is the content's box divided by the parent's scale of 0.5.
        const ElementPtr group = fx.d->parentElement();
        // G2 halves whatever it contains. Content 100 wide on the canvas therefore needs a group
        // 200 wide inside G2, which is the 100 divided by 0.5.
        EXPECT_NEAR(group->size().width(), bounds.width() / 0.5, 1e-9);
        EXPECT_NEAR(group->size().height(), bounds.height() / 0.5, 1e-9);
    }
}

TEST(ZLTreeEditsTest, UngroupingNeedsGroupsOnly)
{
    TreeFixture fx;
    // An empty list passes the check, as there is no element in it that isn't a group. A caller
    // that needs something to ungroup has to test for emptiness separately.
    EXPECT_TRUE(fx.project->elementsAreAllGroups({}));
    EXPECT_FALSE(fx.project->elementsAreAllGroups({fx.g1, fx.a}));
    const std::string before = fx.tree();
    // One plain element in the list stops the whole edit: G1 isn't ungrouped either, and no empty
    // undo step is left behind.
    fx.project->ungroupElements({fx.g1, fx.a});
    EXPECT_EQ(fx.tree(), before);
    EXPECT_FALSE(fx.undo().canUndo());
}

// A Button keeps the children it has and takes no new ones: every edit inside it either leaves
// the tree as it was or is undone back to it, and the identifier table names exactly the tree.
TEST(ZLTreeEditsTest, AButtonKeepsItsChildrenThroughEditsAndUndo)
{
    struct Row {
        const char* what;
        std::function<void(TreeFixture&, const ElementPtr& group, const ElementPtr& child)> edit;
    };
    const Row rows[] = {
        {"removing a child, then undoing",
         [](TreeFixture& fx, const ElementPtr&, const ElementPtr& child) {
             // The removal itself is allowed. The undo then has to put H back into a parent that
             // refuses new children, so it can't go through the same refusal as an ordinary move.
             child->removeFromParentElement();
             fx.undo().undo();
         }},
        {"ungrouping a group inside it", [](TreeFixture& fx, const ElementPtr& group, const ElementPtr&) { fx.project->ungroupElements({group}); }},
        {"grouping a child", [](TreeFixture& fx, const ElementPtr&, const ElementPtr& child) { fx.project->groupElements({child}); }},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        const ElementPtr group = fx.add(ZLGroupElement::create(), QStringLiteral("G3"), fx.e);
        fx.add(ZLElement::create(), QStringLiteral("F"), group);
        const ElementPtr child = fx.add(ZLElement::create(), QStringLiteral("H"), fx.e);
        // Set last, once G3 and H are inside, because a Button takes no new children.
        fx.e->setClassType(ZLElementClassTypeButton);
        fx.undo().removeAllActions();
        const std::string before = fx.tree();

        row.edit(fx, group, child);
        EXPECT_EQ(fx.tree(), before) << row.what;
        // An edit that was refused may have registered nothing, and one that was undone may have
        // left nothing more, so the loop takes back as many steps as there are, including none.
        while (fx.undo().canUndo())
            fx.undo().undo();
        EXPECT_EQ(fx.tree(), before) << row.what;
        const auto everything = fx.root()->elementAndAllDescendants();
        // Equal sizes rule out stale entries of elements that left the tree, and the loop below
        // rules out missing or wrong ones. Neither check would be enough alone.
        EXPECT_EQ(fx.project->elementsByIdentifier().size(), qsizetype(everything.size())) << row.what;
        for (const ElementPtr& element : everything) {
            EXPECT_EQ(fx.project->elementForIdentifier(element->identifier()), element) << row.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Duplicating

TEST(ZLTreeEditsTest, DuplicatesTakeTheNextFreeName)
{
    struct Row {
        const char* name;
        QStringList others;
        QString expected;
    };
    // A number at the end counts as a suffix and is dropped to find the base. "Box 2" becomes
    // "Box" when that is free, else the search goes on above its own number: 3, or 4 when "Box 3"
    // is taken. "Two words 12" keeps its inner space, and the blank ending "Box " doesn't reach
    // the copy.
    const Row rows[] = {
        {"Box 2", {"Box"}, "Box 3"},
        {"Box 2", {}, "Box"},
        {"Box", {}, "Box 2"},
        {"Box 2", {"Box", "Box 3"}, "Box 4"},
        {"Two words 12", {}, "Two words"},
        {"Box ", {}, "Box 2"},
    };
    for (const Row& row : rows) {
        ProjectFixture fx;
        for (const QString& other : row.others)
            fx.add(ZLElement::create(), other);
        auto source = fx.add(ZLElement::create(), row.name);
        source->setPosition(QPointF(10, 20));
        const auto copies = fx.project->duplicateItems({source}, 5.0f);
        ASSERT_EQ(copies.size(), 1u) << row.name;
        EXPECT_EQ(copies[0]->name(), row.expected) << row.name;
        // The offset of 5 is added to both coordinates: (10, 20) becomes (15, 25).
        EXPECT_EQ(copies[0]->position(), QPointF(15, 25)) << row.name;
        // The copy stands directly in front of its source and not at the front of the parent.
        EXPECT_EQ(copies[0]->index(), source->index() + 1) << row.name;
    }
}

TEST(ZLTreeEditsTest, DuplicatingAnElementWithItsMaskMakesOneCopyInOneUndoStep)
{
    TreeFixture fx;
    auto mask = ZLImageElement::create();
    fx.b->setMask(mask);
    fx.undo().removeAllActions();
    const std::string before = fx.tree();
    // Three items give two copies: the mask belongs to B and isn't copied as an item of its own.
    // The copies go to two different parents, yet a single undo takes both away.
    const auto copies = fx.project->duplicateItems({fx.b, mask, fx.e}, 0.0f);
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(fx.tree(), "Canvas[A, G1[B, B 2, C], G2[D], E, E 2]");
    fx.undo().undo();
    EXPECT_EQ(fx.tree(), before);
    EXPECT_FALSE(fx.undo().canUndo());
}

// "Name(x,y)" with the class type, the mask and the children, back-most child first.
QString placedStructure(const ElementPtr& element)
{
    // The position is the one stored relative to the parent, so children of a moved group show
    // unchanged numbers. A full entry looks like "G2(320,260):Button[D(25,35)]"; a class type of 0
    // is left out.
    QString text = element->name() + QStringLiteral("(%1,%2)").arg(element->position().x()).arg(element->position().y());
    if (element->classType() != 0)
        text += QLatin1Char(':') + ZLElement::stringFromClassType(element->classType());
    if (element->mask())
        text += QStringLiteral("{") + element->mask()->name() + QLatin1Char('}');
    QStringList parts;
    for (const auto& child : element->subelements())
        parts.append(placedStructure(child));
    if (!parts.isEmpty())
        text += QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}

// Counts the insertions and removals listeners hear of one child at a time, and those of
// several children in one notice, without hearing the latter child by child.
struct TreeNoticeCounter : ZLChangeListener {
    // Singles and batches are counted apart, so a test can require that a change came as a batch
    // even when it concerned one child.
    int singles = 0;
    int batches = 0;
    void elementInsertedSubelementAtIndex(const ElementPtr&, const ElementPtr&, uint64_t) override { ++singles; }
    void elementRemovedSubelementFromIndex(const ElementPtr&, const ElementPtr&, uint64_t) override { ++singles; }
    void elementInsertedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>&) override { ++batches; }
    void elementRemovedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>&) override { ++batches; }
};

// Copies of groups (nested, sharing names with their sources' siblings, names with digits or
// white space, a Button, a masked child), alone or with some of their children: the copies'
// names, places and order are those the duplication always gave, Undo and Redo are one step
// each, and each parent in the tree hears of its new children in one notice. A group's copy is
// whole before it joins the tree: nothing hears of the children put into it.
TEST(ZLTreeEditsTest, DuplicatedGroupsKeepTheirNamesAndPlacesAndChangeEachParentOnce)
{
    struct Row {
        const char* what;
        std::function<std::vector<ElementPtr>(TreeFixture&)> prepare; // the items to duplicate
        std::string expected;
        int notices; // of the duplicate, one per parent in the tree; its undo and its redo hear as many
    };
    // The offset applies to the listed items and not to what a group carries along: G1 2 moves
    // from (200,120) to (205,125) while its B 2 stays at (10,15). A child listed beside its group
    // is copied a second time, as in C 2 2 at (65,45), because C 2 already went to the child
    // inside the new group.
    const Row rows[] = {
        {"a group", [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.g1}; }, "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), C(60,40)], G1 2(205,125)[B 2(10,15), C 2(60,40)], G2(320,260)[D(25,35)], E(500,400)] copies: G1 2", 1},
        {"a group and one of its children", [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.g1, fx.c}; }, "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), C(60,40), C 2 2(65,45)], G1 2(205,125)[B 2(10,15), C 2(60,40)], G2(320,260)[D(25,35)], E(500,400)] copies: G1 2, C 2 2", 2},
        {"children first, then their group",
         [](TreeFixture& fx) { return std::vector<ElementPtr>{fx.d, fx.b, fx.g2, fx.g1}; }, "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), B 2(15,20), C(60,40)], G1 2(205,125)[B 2 2(10,15), C 2(60,40)], G2(320,260)[D(25,35), D 2(30,40)], G2 2(325,265)[D 2 2(25,35)], E(500,400)] copies: D 2, B 2, G1 2, G2 2", 3},
        {"children that share names",
         [](TreeFixture& fx) {
             // setName() accepts a name a sibling already has, which is how these rows get the
             // clashes that the copies' names then have to avoid.
             fx.c->setName(QStringLiteral("B"));
             fx.d->setName(QStringLiteral("B"));
             return std::vector<ElementPtr>{fx.g1, fx.g2, fx.b};
         },
         "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), B 2 4(15,20), B(60,40)], G1 2(205,125)[B 2 2(10,15), B 2(60,40)], G2(320,260)[B(25,35)], G2 2(325,265)[B 2 3(25,35)], E(500,400)] copies: G1 2, G2 2, B 2 4", 2},
        {"numbered names and white space",
         [](TreeFixture& fx) {
             fx.b->setName(QStringLiteral("B 2"));
             // The trailing space tells two ways of naming apart: the child copied inside the
             // group keeps it and becomes "C  2" with two spaces, while C copied as a listed item
             // becomes "C 2".
             fx.c->setName(QStringLiteral("C "));
             fx.add(ZLElement::create(), QStringLiteral("B 3"));
             return std::vector<ElementPtr>{fx.g1, fx.c};
         },
         "Canvas(0,0)[A(40,30), G1(200,120)[B 2(10,15), C (60,40), C 2(65,45)], G1 2(205,125)[B 2 2(10,15), C  2(60,40)], G2(320,260)[D(25,35)], E(500,400), B 3(0,0)] copies: G1 2, C 2", 2},
        {"a nested group",
         [](TreeFixture& fx) {
             auto inner = fx.add(ZLGroupElement::create(), QStringLiteral("Inner"), fx.g1);
             fx.add(ZLElement::create(), QStringLiteral("X"), inner);
             auto y = fx.add(ZLElement::create(), QStringLiteral("Y"), inner);
             // Y joins under its own name and becomes a second X only here, since joining as X
             // would have given it another name.
             y->setName(QStringLiteral("X"));
             y->setPosition(QPointF(7, 9));
             return std::vector<ElementPtr>{fx.g1, y};
         },
         "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), C(60,40), Inner(0,0)[X(0,0), X(7,9), X 2 3(12,14)]], G1 2(205,125)[B 2(10,15), C 2(60,40), Inner 2(0,0)[X 2 2(0,0), X 2(7,9)]], G2(320,260)[D(25,35)], E(500,400)] copies: G1 2, X 2 3", 2},
        {"a Button and a masked child",
         [](TreeFixture& fx) {
             fx.c->setMask(ZLImageElement::create());
             // The copy of this Button must have its child D 2 although a Button takes no new
             // children, so a copy's content can't be added by an ordinary move.
             fx.g2->setClassType(ZLElementClassTypeButton);
             return std::vector<ElementPtr>{fx.g2, fx.g1};
         },
         "Canvas(0,0)[A(40,30), G1(200,120)[B(10,15), C(60,40){Untitled}], G1 2(205,125)[B 2(10,15), C 2(60,40)], G2(320,260):Button[D(25,35)], G2 2(325,265):Button[D 2(25,35)], E(500,400)] copies: G1 2, G2 2", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TreeFixture fx;
        // Preparing may rename or add elements, so it has to come before the undo stack is emptied
        // and before the starting text is taken.
        const std::vector<ElementPtr> items = row.prepare(fx);
        fx.undo().removeAllActions();
        const QString before = placedStructure(fx.canvas());
        // Registered after the preparation, so it counts nothing from it.
        const auto counter = std::make_shared<TreeNoticeCounter>();
        fx.project->addChangeListener(counter);
        const auto expectNotices = [&](const std::function<void()>& step, const char* what) {
            *counter = TreeNoticeCounter{};
            step();
            // Even a parent that gains one child, as the canvas does in the first row, tells it
            // through the notice for several children.
            EXPECT_EQ(counter->singles, 0) << what;
            // The count is the number of parents touched, not of copies. D, B, G2 and G1 give four
            // copies but three notices: one for G2, one for G1 and one for the canvas, which gets
            // both group copies.
            EXPECT_EQ(counter->batches, row.notices) << what;
        };

        std::vector<ElementPtr> copies;
        expectNotices([&] { copies = fx.project->duplicateItems(items, 5.0f); }, "duplicate");
        const QString after = placedStructure(fx.canvas());
        QStringList copyNames;
        for (const auto& copy : copies)
            copyNames.append(copy->name());
        // The returned copies are compared by name and order too. That order need not be the
        // listed one: G2 before G1 in the list comes back as G1 2, G2 2.
        EXPECT_EQ((after + QStringLiteral(" copies: ") + copyNames.join(QStringLiteral(", "))).toStdString(), row.expected);
        expectNotices([&] { fx.undo().undo(); }, "undo");
        EXPECT_EQ(placedStructure(fx.canvas()), before);
        EXPECT_FALSE(fx.undo().canUndo());
        expectNotices([&] { fx.undo().redo(); }, "redo");
        // Redo must reproduce the names and places first given, not choose new ones.
        EXPECT_EQ(placedStructure(fx.canvas()), after);
        for (const auto& element : fx.canvas()->elementAndAllDescendants())
            EXPECT_EQ(fx.project->elementForIdentifier(element->identifier()), element);
    }
}

// ---------------------------------------------------------------------------------------------
// Undo

TEST(ZLTreeEditsTest, EachEditIsOneUndoStep)
{
    struct Row {
        const char* what;
        std::function<void(TreeFixture&)> edit;
        QString actionName;
    };
    // The selections reach across parents, so each edit consists of several changes that have to
    // end up in one step. A duplicate leaves its step without a name, while the moves, grouping
    // and ungrouping set one.
    const Row rows[] = {
        {"move", [](TreeFixture& fx) { fx.project->moveItems({fx.a, fx.c}, fx.g2, 0); }, "Move"},
        {"to back", [](TreeFixture& fx) { fx.project->moveElementsToBack({fx.c, fx.e}); }, "Move"},
        {"to front", [](TreeFixture& fx) { fx.project->moveElementsToFront({fx.b, fx.d}); }, "Move"},
        {"forward", [](TreeFixture& fx) { fx.project->moveElementsForward({fx.a, fx.b, fx.d}); }, "Move"},
        {"backward", [](TreeFixture& fx) { fx.project->moveElementsBackward({fx.c, fx.e}); }, "Move"},
        {"group", [](TreeFixture& fx) { fx.project->groupElements({fx.a, fx.c, fx.d}); }, "Group"},
        {"ungroup", [](TreeFixture& fx) { fx.project->ungroupElements({fx.g1, fx.g2}); }, "Ungroup"},
        {"duplicate", [](TreeFixture& fx) { fx.project->duplicateItems({fx.a, fx.g1}, 10.0f); }, ""},
    };
    for (const Row& row : rows) {
        TreeFixture fx;
        const QString before = fx.root()->debugDescription();
        row.edit(fx);
        // Guards the checks that follow: an edit that did nothing would pass the comparison after
        // the undo without proving anything.
        EXPECT_NE(fx.root()->debugDescription(), before) << row.what;
        EXPECT_EQ(fx.undo().undoActionName(), row.actionName) << row.what;
        fx.undo().undo();
        EXPECT_EQ(fx.root()->debugDescription(), before) << row.what;
        EXPECT_FALSE(fx.undo().canUndo()) << row.what;
    }
}

} // namespace

namespace {

// Every element below `element` with what an edit of the tree may change: its place in the tree,
// name, flags, class, mask and stored geometry (exactly, to the last bit).
QString treeAndPlaces(const ZLElement& element)
{
    // Seventeen significant digits are enough to tell any two doubles apart, so equal texts mean
    // equal values. Fewer digits could hide a small rounding difference between two ways of
    // ungrouping.
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    QString text = element.name() + QLatin1Char('{') + number(element.position().x()) + QLatin1Char(',')
                   + number(element.position().y()) + QLatin1Char(' ') + number(element.scale().x()) + QLatin1Char(',')
                   + number(element.scale().y()) + QLatin1Char(' ') + number(element.zRotation())
                   + (element.hidden() ? QStringLiteral(" hidden") : QString()) + (element.locked() ? QStringLiteral(" locked") : QString())
                   + QStringLiteral(" class ") + QString::number(element.classType()) + QLatin1Char('}');
    // A mask isn't among the children, so the recursion has to visit it separately.
    if (element.mask())
        text += QStringLiteral("(mask ") + treeAndPlaces(*element.mask()) + QLatin1Char(')');
    QStringList children;
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        children << treeAndPlaces(*element.subelementAt(i));
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}

} // namespace

// Ungrouping several groups at once gives what ungrouping each in turn gives (the tree, names,
// flags, masks and every element's place on the canvas; its undo and redo the same trees, one
// step each), and where no group's turn changes what another's finds it is one change of the tree.
TEST(ZLTreeEditsTest, UngroupingManyGivesWhatUngroupingEachInTurnGives)
{
    // Holds the groups to pass to ungroupElements(), in listed order. They belong to the project
    // they were built in, so each project needs its own.
    struct Built {
        std::vector<ElementPtr> groups;
    };
    using Build = std::function<Built(ProjectFixture&)>;
    // An element of the kind, named and placed, appended to `parent` (the canvas when null).
    const auto put = [](ProjectFixture& fx, ElementPtr element, const char* name, const ElementPtr& parent, QPointF position,
                        double rotation = 0.0, QPointF scale = {1.0, 1.0}) {
        // The element joins its parent first and is placed afterwards, so the numbers given are
        // its place within that parent.
        fx.add(element, QString::fromLatin1(name), parent);
        element->setSize({40, 30});
        element->setPosition(position);
        element->setZRotation(rotation);
        element->setScale(scale);
        return element;
    };
    const auto group = [put](ProjectFixture& fx, const char* name, const ElementPtr& parent, QPointF position, double rotation = 0.0,
                             QPointF scale = {1.0, 1.0}) {
        return put(fx, ZLGroupElement::create(), name, parent, position, rotation, scale);
    };
    const auto plain = [put](ProjectFixture& fx, const char* name, const ElementPtr& parent, QPointF position, double rotation = 0.0) {
        return put(fx, ZLElement::create(), name, parent, position, rotation);
    };
    struct Case {
        const char* what;
        Build build;
        // When false, the number of move notices isn't checked at all; the trees must still agree.
        bool oneChange; // the children of every group move out as one change of the tree
    };
    const Case cases[] = {
        {"two turned and scaled groups on the canvas",
         [&](ProjectFixture& fx) {
             plain(fx, "A", nullptr, {10, 10});
             const auto g1 = group(fx, "G1", nullptr, {200, 120}, 0.5, {2, 2});
             plain(fx, "B", g1, {10, 15}, 0.2);
             plain(fx, "C", g1, {60, 40}, -0.4);
             // The negative y scale mirrors the content, so its children's places have to survive
             // a flip as well as a turn and a change of size.
             const auto g2 = group(fx, "G2", nullptr, {320, 260}, -1.2, {0.5, -0.5});
             plain(fx, "D", g2, {25, 35}, 1.0);
             plain(fx, "E", g2, {5, 5});
             plain(fx, "F", nullptr, {500, 400});
             // Listed front-most first, against the order in which they were added, so the result
             // can't lean on the list following the tree.
             return Built{{g2, g1}};
         },
         true},
        {"groups in different parents, one inside an unlisted group",
         [&](ProjectFixture& fx) {
             const auto g1 = group(fx, "G1", nullptr, {100, 100}, 0.3, {1.5, 1.5});
             plain(fx, "B", g1, {1, 2});
             // G3 sits in G1, which isn't listed. C and D therefore move up one level into G1
             // between B and H, and G1 with its transform stays. The children of G2 go to the
             // canvas in the same change.
             const auto g3 = group(fx, "G3", g1, {30, 20}, -0.7, {2, 0.5});
             plain(fx, "C", g3, {3, 4}, 0.1);
             plain(fx, "D", g3, {5, 6});
             plain(fx, "H", g1, {7, 8});
             const auto g2 = group(fx, "G2", nullptr, {300, 50});
             plain(fx, "E", g2, {9, 10});
             plain(fx, "F", g2, {11, 12});
             return Built{{g3, g2}};
         },
         true},
        {"a group inside a listed group",
         [&](ProjectFixture& fx) {
             const auto g1 = group(fx, "G1", nullptr, {100, 100}, 0.3, {1.5, 1.5});
             plain(fx, "B", g1, {1, 2});
             const auto g3 = group(fx, "G3", g1, {30, 20}, -0.7, {2, 0.5});
             plain(fx, "C", g3, {3, 4});
             plain(fx, "D", g3, {5, 6});
             // The turn of G1 puts G3 on the canvas and rewrites its transform, so G3's own turn
             // finds another parent than at the start. This dependence is why one change isn't
             // required.
             return Built{{g1, g3}};
         },
         false},
        {"empty groups inside a listed group and elsewhere",
         [&](ProjectFixture& fx) {
             // Y is empty and not listed, X is empty inside a listed group, and G2 holds nothing
             // but empty groups. The clean-up of empty groups runs along with the ungrouping, and
             // both ways have to end with the same ones gone.
             group(fx, "Y", nullptr, {1, 1});
             const auto g1 = group(fx, "G1", nullptr, {100, 100}, 1.0);
             const auto g3 = group(fx, "G3", g1, {30, 20});
             plain(fx, "C", g3, {3, 4});
             group(fx, "X", g1, {2, 2});
             plain(fx, "B", g1, {1, 2});
             const auto g2 = group(fx, "G2", nullptr, {300, 50});
             group(fx, "Z", g2, {2, 2});
             group(fx, "W", g2, {2, 2});
             return Built{{g1, g2}};
         },
         true},
        {"a group of one child",
         [&](ProjectFixture& fx) {
             const auto g1 = group(fx, "G1", nullptr, {100, 100}, 0.4);
             // B is the whole content of G1. The row asks for the same result as ungrouping in
             // turn, but not for a single move notice.
             plain(fx, "B", g1, {1, 2});
             const auto g2 = group(fx, "G2", nullptr, {300, 50});
             plain(fx, "C", g2, {9, 10});
             plain(fx, "D", g2, {11, 12});
             return Built{{g1, g2}};
         },
         false},
        {"a hidden group, a locked child and masks",
         [&](ProjectFixture& fx) {
             const auto g1 = group(fx, "G1", nullptr, {100, 100}, 0.4, {0.5, 0.5});
             const auto b = plain(fx, "B", g1, {1, 2});
             plain(fx, "C", g1, {3, 4})->setLocked(true);
             // The flag is set on the group and not on B or C. Whatever ungrouping makes of it for
             // the children, and of the locked C and the masks, has to come out alike both ways.
             g1->setHidden(true);
             b->setMask(ZLImageElement::create());
             const auto g2 = group(fx, "G2", nullptr, {300, 50});
             g2->setMask(ZLImageElement::create());
             plain(fx, "D", g2, {9, 10});
             plain(fx, "E", g2, {11, 12});
             return Built{{g1, g2}};
         },
         true},
        {"a group inside a Button and a group that is a Button",
         [&](ProjectFixture& fx) {
             const auto button = plain(fx, "Button", nullptr, {50, 50});
             const auto g1 = group(fx, "G1", button, {100, 100});
             plain(fx, "B", g1, {1, 2});
             plain(fx, "C", g1, {3, 4});
             // Set after G1 and its children are in place. The Button isn't listed here; the
             // listed G2 is a group that has the class itself and is still ungrouped like any
             // other.
             button->setClassType(ZLElementClassTypeButton);
             const auto g2 = group(fx, "G2", nullptr, {300, 50}, 2.0);
             plain(fx, "D", g2, {9, 10});
             plain(fx, "E", g2, {11, 12});
             const auto g3 = group(fx, "G3", nullptr, {30, 80});
             plain(fx, "F", g3, {9, 10});
             plain(fx, "H", g3, {11, 12});
             g2->setClassType(ZLElementClassTypeButton);
             return Built{{g2, g3}};
         },
         true},
        {"the Button's group among them",
         [&](ProjectFixture& fx) {
             const auto button = plain(fx, "Button", nullptr, {50, 50});
             const auto g1 = group(fx, "G1", button, {100, 100});
             plain(fx, "B", g1, {1, 2});
             plain(fx, "C", g1, {3, 4});
             button->setClassType(ZLElementClassTypeButton);
             const auto g2 = group(fx, "G2", nullptr, {300, 50}, 2.0);
             plain(fx, "D", g2, {9, 10});
             plain(fx, "E", g2, {11, 12});
             // A group inside a Button can't be ungrouped, so the turn of G1 changes nothing,
             // while that of G2 goes through. One refused group mustn't stop the rest of the list.
             return Built{{g1, g2}};
         },
         false},
        {"a group listed twice",
         [&](ProjectFixture& fx) {
             const auto g1 = group(fx, "G1", nullptr, {100, 100});
             plain(fx, "B", g1, {1, 2});
             plain(fx, "C", g1, {3, 4});
             const auto g2 = group(fx, "G2", nullptr, {300, 50});
             plain(fx, "D", g2, {9, 10});
             plain(fx, "E", g2, {11, 12});
             // By its second turn G1 has already been dissolved, so the repeat must neither fail
             // nor move B and C again.
             return Built{{g1, g2, g1}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two projects built by the same function stand side by side: one takes the whole list in
        // a single call, the other one group per call. Elements can't be shared between them, so
        // they are compared through their texts.
        ProjectFixture together;
        ProjectFixture inTurn;
        const Built listed = c.build(together);
        const Built listedInTurn = c.build(inTurn);
        for (ProjectFixture* fx : {&together, &inTurn}) {
            fx->undo().removeAllActions();
            // The build may have counted moves, and the check below expects exactly one from the
            // ungrouping.
            fx->listener->moves = 0;
        }
        const QString before = treeAndPlaces(*together.canvas());
        // If the two builds differed, a later mismatch would say nothing about ungrouping, so the
        // case ends here.
        ASSERT_EQ(treeAndPlaces(*inTurn.canvas()), before);

        together.project->ungroupElements(listed.groups);
        if (c.oneChange) {
            EXPECT_EQ(together.listener->moves, 1);
        }
        inTurn.undo().beginUndoGrouping();
        for (const ElementPtr& group : listedInTurn.groups)
            inTurn.project->ungroupElements({group});
        inTurn.undo().endUndoGrouping();
        const QString after = treeAndPlaces(*inTurn.canvas());
        EXPECT_EQ(treeAndPlaces(*together.canvas()), after);
        // Guards against both projects agreeing merely because neither changed.
        EXPECT_NE(after, before);

        // Both projects began with the same text, so the one kept from before serves for checking
        // the undo, and the result of the turns serves for the redo.
        together.undo().undo();
        EXPECT_EQ(treeAndPlaces(*together.canvas()), before);
        EXPECT_FALSE(together.undo().canUndo());
        together.undo().redo();
        EXPECT_EQ(treeAndPlaces(*together.canvas()), after);
        // With nothing left to redo, the single redo has replayed the whole ungrouping.
        EXPECT_FALSE(together.undo().canRedo());
    }
}
