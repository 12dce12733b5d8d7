// Duplicating groups and their children: the copies' names, order, places, masks and class types,
// the identifier table, the selection of the copies, and the trees after undo and redo, on small
// trees whose expected results were taken from the duplication that copied a group by inserting
// each child's copy into the group's copy while that copy belonged to the project.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// Canvas with A, G1[B, C], G2[D], E, each placed apart, and an image set for masks.
struct DuplicationTree : ProjectFixture {
    ElementPtr a, g1, b, c, g2, d, e;
    // One image set serves as the mask for several elements in the row about masks; the
    // constructor registers it with the project first.
    std::shared_ptr<ImageSet> maskSet = std::make_shared<ImageSet>(QImage(20, 10, QImage::Format_ARGB32), ImageSet::Scale::x1,
                                                                   ImageSet::Format::png);

    DuplicationTree()
    {
        project->imageSetManager()->addImageSet(maskSet);
        a = add(ZLElement::create(), QStringLiteral("A"));
        g1 = add(ZLGroupElement::create(), QStringLiteral("G1"));
        b = add(ZLImageElement::create(), QStringLiteral("B"), g1);
        c = add(ZLElement::create(), QStringLiteral("C"), g1);
        g2 = add(ZLGroupElement::create(), QStringLiteral("G2"));
        d = add(ZLElement::create(), QStringLiteral("D"), g2);
        e = add(ZLImageElement::create(), QStringLiteral("E"));
        // Each element gets its own numbers from its place in the list, so a mix-up shows in the
        // text. B is third: position (30, 21), scale 1 + 3/8 = 1.375, rotation 0.3. A copy that
        // lost one of these would print something else.
        int step = 0;
        for (const ElementPtr& element : {a, g1, b, c, g2, d, e}) {
            ++step;
            element->setPosition(QPointF(10 * step, 7 * step));
            element->setScale(QPointF(1 + step / 8.0, 1));
            element->setZRotation(step / 10.0);
        }
    }

    // Adds an element after the numbered ones, with a position of its own but default scale and
    // rotation. The name may change on the way in: a second "X" appears as "X 2" in the expected
    // tree.
    ElementPtr in(const ElementPtr& parent, ElementPtr element, const char* name, QPointF position = {})
    {
        add(element, QString::fromUtf8(name), parent);
        element->setPosition(position);
        return element;
    }
};

// Each element: name, place, scale, rotation, flags, class type, mask, and "!" where the project's
// identifier table does not list it; then its children, back-most first.
QString copiedTree(const ZLProject& project, const ZLElement& element)
{
    // The arg() calls apply to the literal alone and not to the name in front of it, so a percent
    // sign in a name could not disturb the numbers. Only the x scale is printed; the fixture sets
    // y to 1 throughout.
    QString text = element.name() + QStringLiteral("(%1,%2 %3 %4)")
                                        .arg(element.position().x())
                                        .arg(element.position().y())
                                        .arg(element.scale().x())
                                        .arg(element.zRotation());
    if (element.hidden())
        text += QStringLiteral(" hidden");
    if (element.locked())
        text += QStringLiteral(" locked");
    // Class type 0 prints nothing, which keeps plain elements short; a Button shows as ":Button"
    // after its numbers and flags.
    if (element.classType() != 0)
        text += QLatin1Char(':') + ZLElement::stringFromClassType(element.classType());
    // Compares addresses, so an identifier that the table maps to a different element is marked
    // too, not only one that is absent.
    if (project.elementForIdentifier(element.identifier()).get() != &element)
        text += QLatin1Char('!');
    // The mask is printed by the same function but in braces, since it is not among the
    // subelements that the loop below visits.
    if (element.mask())
        text += QLatin1Char('{') + copiedTree(project, *element.mask()) + QLatin1Char('}');
    QStringList children;
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        children << copiedTree(project, *element.subelementAt(i));
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}

// Keeps the order of the list, so the expected texts also fix the order in which the copies are
// returned and selected.
QString names(const std::vector<ElementPtr>& elements)
{
    QStringList list;
    for (const ElementPtr& element : elements)
        list << element->name();
    return list.join(QStringLiteral(", "));
}

// Every element of the canvas, masks too, bears an identifier no other bears.
void expectIdentifiersUnique(ZLCanvasElement& canvas, const char* when)
{
    QSet<QString> seen;
    // The comma expression inserts the identifier and yields true, so the check fails only when
    // the identifier was seen before.
    for (const ElementPtr& element : canvas.elementAndAllDescendantsIncludingMasks())
        EXPECT_TRUE(!seen.contains(element->identifier()) && (seen.insert(element->identifier()), true))
            << when << ": " << element->name().toStdString();
}

TEST(ZLDuplicateItemsTest, CopiesOfGroupsAreNamedPlacedAndSelectedAsTheyAlwaysWere)
{
    // Each row starts from a fresh tree. prepare may change that tree before it returns the items,
    // and since this happens before the undo stack is emptied, its changes are not part of what
    // undo takes back.
    struct Row {
        const char* what;
        std::function<std::vector<ElementPtr>(DuplicationTree&)> prepare; // the items to duplicate
        // The tree, the returned copies and the selection in one string, put together in the same
        // form as result below; a change to copiedTree() means changing these texts too.
        std::string expected; // the tree after, the copies and the selection
    };
    // Copies are returned by parent, in the order the parents first occur among the items, and in
    // tree order within a parent: C, B, G1 gives "B 2, C 2, G1 2". Only the copy of a listed item
    // is moved by 5, so G1 goes from (20, 14) to (25, 19) while the children inside its copy keep
    // their places. A child listed beside its group is copied twice, once within the group's copy
    // and once next to itself.
    const Row rows[] = {
        {"a group", [](DuplicationTree& t) { return std::vector<ElementPtr>{t.g1}; },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2 selected: G1 2"},
        {"a group and one of its children", [](DuplicationTree& t) { return std::vector<ElementPtr>{t.g1, t.c}; },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4), C 2 2(45,33 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2, C 2 2 selected: G1 2, C 2 2"},
        {"a group with all its children, listed first", [](DuplicationTree& t) { return std::vector<ElementPtr>{t.c, t.b, t.g1}; },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), B 2(35,26 1.375 0.3), C(40,28 1.5 0.4), C 2(45,33 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2 2(30,21 1.375 0.3), C 2 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: B 2, C 2, G1 2 selected: B 2, C 2, G1 2"},
        {"groups nested three deep",
         [](DuplicationTree& t) {
             // The second "X" and "Inner" become "X 2" and "Inner 2", so the copy of Inner has to
             // be "Inner 3". X and Deep are listed as well as G1, which puts copies of them at two
             // depths: "Deep 2" inside G1's copy and "Deep 2 2" beside Deep.
             const auto inner = t.in(t.g1, ZLGroupElement::create(), "Inner", {3, 4});
             const auto x = t.in(inner, ZLElement::create(), "X", {5, 6});
             const auto deep = t.in(inner, ZLGroupElement::create(), "Deep", {7, 8});
             t.in(deep, ZLElement::create(), "X", {9, 10});
             t.in(deep, ZLElement::create(), "Inner", {11, 12});
             return std::vector<ElementPtr>{t.g1, x, deep};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4), Inner(3,4 1 0)[X(5,6 1 0), X 3 2(10,11 1 0), Deep(7,8 1 0)[X 2(9,10 1 0), Inner 2(11,12 1 0)], Deep 2 2(12,13 1 0)[X 2 2 2(9,10 1 0), Inner 2 2 2(11,12 1 0)]]], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4), Inner 3(3,4 1 0)[X 3(5,6 1 0), Deep 2(7,8 1 0)[X 2 2(9,10 1 0), Inner 2 2(11,12 1 0)]]], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2, X 3 2, Deep 2 2 selected: G1 2, X 3 2, Deep 2 2"},
        {"names that clash with the copies' names",
         [](DuplicationTree& t) {
             // Renaming lets two elements share "Image 2", and both keep it. Their copies inside
             // the group copies become "Image 2 2" and "Image 2 2 2", while the copy made beside B
             // is named "Image", because "Image 3" is taken by the added element.
             t.b->setName(QStringLiteral("Image 2"));
             t.c->setName(QStringLiteral("Image 2 copy"));
             t.d->setName(QStringLiteral("Image 2"));
             t.add(ZLElement::create(), QStringLiteral("Image 3"));
             return std::vector<ElementPtr>{t.g1, t.g2, t.b, t.e};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[Image 2(30,21 1.375 0.3), Image(35,26 1.375 0.3), Image 2 copy(40,28 1.5 0.4)], G1 2(25,19 1.25 0.2)[Image 2 2(30,21 1.375 0.3), Image 2 copy 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[Image 2(60,42 1.75 0.6)], G2 2(55,40 1.625 0.5)[Image 2 2 2(60,42 1.75 0.6)], E(70,49 1.875 0.7), E 2(75,54 1.875 0.7), Image 3(0,0 1 0)] copies: G1 2, G2 2, E 2, Image selected: G1 2, G2 2, E 2, Image"},
        {"a child bearing the name its group's copy takes",
         [](DuplicationTree& t) {
             // "G1 2" is already a child's name, so the copy of G1 becomes "G1 3". The copy of G2
             // holds a child named "G2 2" and is itself called "G2 2 2", and the copy beside D is
             // "G2 3".
             t.b->setName(QStringLiteral("G1 2"));
             t.d->setName(QStringLiteral("G2"));
             return std::vector<ElementPtr>{t.g1, t.g2, t.d};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[G1 2(30,21 1.375 0.3), C(40,28 1.5 0.4)], G1 3(25,19 1.25 0.2)[G1 2 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[G2(60,42 1.75 0.6), G2 3(65,47 1.75 0.6)], G2 2 2(55,40 1.625 0.5)[G2 2(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 3, G2 2 2, G2 3 selected: G1 3, G2 2 2, G2 3"},
        {"a copy's child renamed as it joins while the names of copies after it are held",
         [](DuplicationTree& t) {
             // Three copies compete for names that begin alike: P's own copy is "P 2", the one
             // inside G1's copy "P 2 2", and the copy of "P 2 5" becomes "P 2 2 2".
             const auto p = t.in(t.g1, ZLElement::create(), "P", {1, 2});
             const auto r = t.in(t.g2, ZLElement::create(), "P 2 5", {3, 4});
             return std::vector<ElementPtr>{p, t.g1, r};
         },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4), P(1,2 1 0), P 2(6,7 1 0)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4), P 2 2(1,2 1 0)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6), P 2 5(3,4 1 0), P 2 2 2(8,9 1 0)], E(70,49 1.875 0.7)] copies: P 2, G1 2, P 2 2 2 selected: P 2, G1 2, P 2 2 2"},
        {"white space, leading zeros and small numbers",
         [](DuplicationTree& t) {
             // Covers names whose ending only resembles a copy number: "C 02" and "D 1" get a
             // further " 2" instead of being counted up. The copy of " B " loses the leading space
             // but keeps the trailing one, so it has two spaces before the 2.
             t.b->setName(QStringLiteral(" B "));
             t.c->setName(QStringLiteral("C 02"));
             t.d->setName(QStringLiteral("D 1"));
             t.g2->setName(QStringLiteral("G 2 "));
             return std::vector<ElementPtr>{t.g1, t.g2};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[ B (30,21 1.375 0.3), C 02(40,28 1.5 0.4)], G1 2(25,19 1.25 0.2)[B  2(30,21 1.375 0.3), C 02 2(40,28 1.5 0.4)], G 2 (50,35 1.625 0.5)[D 1(60,42 1.75 0.6)], G 2 2(55,40 1.625 0.5)[D 1 2(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2, G 2 2 selected: G1 2, G 2 2"},
        {"children with masks, and a mask listed for its element",
         [](DuplicationTree& t) {
             // The mask's own position (2, 3) has to turn up in the copy as well. Listing the mask
             // of E stands for E itself: the copy is "E 2", in its tree order after "G2 2".
             t.b->setMaskImage(t.maskSet);
             t.b->mask()->setPosition(QPointF(2, 3));
             t.e->setMaskImage(t.maskSet);
             t.g2->setMaskImage(t.maskSet);
             return std::vector<ElementPtr>{t.g1, t.e->mask(), t.g2};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3){B_mask(2,3 0 0)}, C(40,28 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3){B_mask(2,3 0 0)!}, C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5){G2_mask(0,0 0 0)}[D(60,42 1.75 0.6)], G2 2(55,40 1.625 0.5){G2 2_mask(0,0 0 0)}[D 2(60,42 1.75 0.6)], E(70,49 1.875 0.7){E_mask(0,0 0 0)}, E 2(75,54 1.875 0.7){E 2_mask(0,0 0 0)!}] copies: G1 2, G2 2, E 2 selected: G1 2, G2 2, E 2"},
        {"a Button, hidden and locked children",
         [](DuplicationTree& t) {
             // Locking G1 locks its children too, so B prints as hidden and locked. The copies
             // keep the hidden flag and the class type but are not locked.
             t.g2->setClassType(ZLElementClassTypeButton);
             t.b->setHidden(true);
             t.c->setLocked(true);
             t.g1->setLocked(true);
             return std::vector<ElementPtr>{t.g2, t.g1, t.c};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2) locked[B(30,21 1.375 0.3) hidden locked, C(40,28 1.5 0.4) locked, C 2 2(45,33 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3) hidden, C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5):Button[D(60,42 1.75 0.6)], G2 2(55,40 1.625 0.5):Button[D 2(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2, G2 2, C 2 2 selected: G1 2, G2 2, C 2 2"},
        {"a group listed twice, the canvas and an element outside the tree",
         [](DuplicationTree& t) {
             // Only G1 gives a copy, and only one although it is listed twice. The canvas, the
             // group that was never added to the tree and the null entry are passed over without
             // an error.
             const auto outside = ZLGroupElement::create();
             outside->insertSubelement(ZLElement::create(), 0);
             return std::vector<ElementPtr>{t.g1, std::static_pointer_cast<ZLElement>(t.canvas()), outside, t.g1, nullptr};
         },
         
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: G1 2 selected: G1 2"},
        {"an empty group beside a group",
         [](DuplicationTree& t) {
             // A group without children is still copied, and the offset applies from the origin:
             // (0, 0) becomes (5, 5).
             const auto empty = t.in(t.g1, ZLGroupElement::create(), "Empty");
             return std::vector<ElementPtr>{empty, t.g2};
         },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), C(40,28 1.5 0.4), Empty(0,0 1 0), Empty 2(5,5 1 0)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6)], G2 2(55,40 1.625 0.5)[D 2(60,42 1.75 0.6)], E(70,49 1.875 0.7)] copies: Empty 2, G2 2 selected: Empty 2, G2 2"},
        {"everything", [](DuplicationTree& t) { return std::vector<ElementPtr>{t.a, t.g1, t.b, t.c, t.g2, t.d, t.e}; },
         "Canvas(0,0 1 0)[A(10,7 1.125 0.1), A 2(15,12 1.125 0.1), G1(20,14 1.25 0.2)[B(30,21 1.375 0.3), B 2 2(35,26 1.375 0.3), C(40,28 1.5 0.4), C 2 2(45,33 1.5 0.4)], G1 2(25,19 1.25 0.2)[B 2(30,21 1.375 0.3), C 2(40,28 1.5 0.4)], G2(50,35 1.625 0.5)[D(60,42 1.75 0.6), D 2 2(65,47 1.75 0.6)], G2 2(55,40 1.625 0.5)[D 2(60,42 1.75 0.6)], E(70,49 1.875 0.7), E 2(75,54 1.875 0.7)] copies: A 2, G1 2, G2 2, E 2, B 2 2, C 2 2, D 2 2 selected: A 2, G1 2, G2 2, E 2, B 2 2, C 2 2, D 2 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DuplicationTree t;
        const std::vector<ElementPtr> items = row.prepare(t);
        // Drops the steps made by the fixture and by prepare, so that one undo later on can be
        // checked to empty the stack.
        t.undo().removeAllActions();
        const auto selection = ZLElementSelectionManager::create(t.project);
        selection->selectElements(items);
        // Taken after prepare and after selecting the items, as the text that both undos have to
        // bring back.
        const QString before = copiedTree(*t.project, *t.canvas());

        // Returns the copies of the listed items but not the children copied along with a group:
        // for G1 alone the list is just "G1 2".
        const std::vector<ElementPtr> copies = t.project->duplicateItems(items, 5.0f);
        selection->selectElements(copies);
        const QString after = copiedTree(*t.project, *t.canvas());
        const QString result = after + QStringLiteral(" copies: ") + names(copies) + QStringLiteral(" selected: ") + names(selection->selectedElements());
        EXPECT_EQ(result.toStdString(), row.expected);
        expectIdentifiersUnique(*t.canvas(), "after the duplicate");

        t.undo().undo();
        EXPECT_EQ(copiedTree(*t.project, *t.canvas()).toStdString(), before.toStdString());
        // Nothing may be left on the stack, however many elements were copied, so the whole
        // duplication has to be one step.
        EXPECT_FALSE(t.undo().canUndo());
        t.undo().redo();
        // Redo has to give the same names, places and order as the first run, and not number the
        // copies anew.
        EXPECT_EQ(copiedTree(*t.project, *t.canvas()).toStdString(), after.toStdString());
        expectIdentifiersUnique(*t.canvas(), "after the redo");
        // A second undo shows that redo left a state that can be taken back just as completely as
        // the first one.
        t.undo().undo();
        EXPECT_EQ(copiedTree(*t.project, *t.canvas()).toStdString(), before.toStdString());
    }
}

} // namespace
