// The four stacking commands (Bring to Front, Send to Back, Bring Forward, Send Backward) on
// small trees: the order, the groups left and the outline's expanded rows each command leaves,
// and that one undo step takes the order back and one redo brings the result again.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// "Name[child, child]" from the back-most child to the front-most; "+" after an expanded
// element's name, "~" after its mask's.
QString stacking(const ElementPtr& element)
{
    QString text = element->name();
    if (element->expanded())
        text += QLatin1Char('+');
    if (element->mask())
        text += QLatin1Char('~') + element->mask()->name();
    QStringList parts;
    for (const ElementPtr& child : element->subelements())
        parts.append(stacking(child));
    if (!parts.isEmpty())
        text += QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}

// Canvas[A, G1[B, C], G2[D], M~Mmask, L (locked), H (hidden), G3[G4[F, I], J], K, Bt[N] (a Button)].
struct StackingFixture : ProjectFixture {
    QHash<QString, ElementPtr> byName;

    StackingFixture()
    {
        const auto element = [this](const char* name, const ElementPtr& parent = nullptr) {
            return byName[QString::fromLatin1(name)] = add(ZLElement::create(), QString::fromLatin1(name), parent);
        };
        const auto group = [this](const char* name, const ElementPtr& parent = nullptr) {
            return byName[QString::fromLatin1(name)] = add(ZLGroupElement::create(), QString::fromLatin1(name), parent);
        };
        element("A");
        const ElementPtr g1 = group("G1");
        element("B", g1);
        element("C", g1);
        const ElementPtr g2 = group("G2");
        element("D", g2);
        const ElementPtr m = element("M");
        const auto mask = ZLImageElement::create();
        mask->setName(QStringLiteral("Mmask"));
        m->setMask(mask);
        byName.insert(QStringLiteral("Mmask"), mask);
        element("L")->setLocked(true);
        element("H")->setHidden(true);
        const ElementPtr g3 = group("G3");
        const ElementPtr g4 = group("G4", g3);
        element("F", g4);
        element("I", g4);
        element("J", g3);
        element("K");
        const ElementPtr button = element("Bt");
        element("N", button);
        button->setClassType(ZLElementClassTypeButton);
        undo().removeAllActions();
    }

    std::vector<ElementPtr> named(const QStringList& names) const
    {
        std::vector<ElementPtr> elements;
        for (const QString& name : names)
            elements.push_back(byName.value(name));
        return elements;
    }
    std::string tree() { return stacking(canvas()).toStdString(); }
    // The order alone, each element named as the fixture made it (a step may rename one).
    std::string order() { return orderBelow(canvas()).toStdString(); }
    QString orderBelow(const ElementPtr& element) const
    {
        QStringList parts;
        for (const ElementPtr& child : element->subelements())
            parts.append(byName.key(child, child->name()) + orderBelow(child));
        return parts.isEmpty() ? QString() : QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
};

enum class Command { toFront, toBack, forward, backward };

void run(ZLProject& project, Command command, const std::vector<ElementPtr>& elements)
{
    switch (command) {
    case Command::toFront:
        project.moveElementsToFront(elements);
        break;
    case Command::toBack:
        project.moveElementsToBack(elements);
        break;
    case Command::forward:
        project.moveElementsForward(elements);
        break;
    case Command::backward:
        project.moveElementsBackward(elements);
        break;
    }
}

TEST(ZLStackingOrderTest, EachCommandOnSmallTrees)
{
    struct Row {
        const char* what;
        Command command;
        QStringList selection; // in the order the selection lists them
        QStringList expanded;  // expanded before the command
        std::string expected;
        std::function<void(StackingFixture&)> setUp = {};
    };
    // clang-format off
    const Row rows[] = {
        // One element, in the middle, at the back and at the front.
        {"front: one", Command::toFront, {"L"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, H, G3[G4[F, I], J], K, Bt[N], L]"},
        {"back: one", Command::toBack, {"H"}, {}, "Canvas+[H, A, G1[B, C], G2[D], M~Mmask, L, G3[G4[F, I], J], K, Bt[N]]"},
        {"forward: one", Command::forward, {"L"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, H, L, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: one", Command::backward, {"L"}, {}, "Canvas+[A, G1[B, C], G2[D], L, M~Mmask, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"forward: the front-most", Command::forward, {"Bt"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: the back-most", Command::backward, {"A"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"front: the front-most", Command::toFront, {"Bt"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"back: the back-most", Command::toBack, {"A"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        // The first and the last together.
        {"front: first and last", Command::toFront, {"A", "Bt"}, {}, "Canvas+[G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N], A]"},
        {"back: first and last", Command::toBack, {"Bt", "A"}, {}, "Canvas+[A, Bt[N], G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K]"},
        {"forward: first and last", Command::forward, {"A", "Bt"}, {}, "Canvas+[G1[B, C], A, G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: first and last", Command::backward, {"A", "Bt"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], Bt[N], K]"},
        // Locked, hidden and masked elements step like any other; a mask alone does not.
        {"forward: locked, hidden, masked", Command::forward, {"M", "L", "H"}, {}, "Canvas+[A, G1[B, C], G2[D], G3[G4[F, I], J], M~Mmask, L, H, K, Bt[N]]"},
        {"backward: locked, hidden, masked", Command::backward, {"M", "L", "H"}, {}, "Canvas+[A, G1[B, C], M~Mmask, L, H, G2[D], G3[G4[F, I], J], K, Bt[N]]"},
        {"front: locked, hidden, masked", Command::toFront, {"H", "M", "L"}, {}, "Canvas+[A, G1[B, C], G2[D], G3[G4[F, I], J], K, Bt[N], L, M~Mmask, H]"},
        {"back: locked, hidden, masked", Command::toBack, {"H", "M", "L"}, {}, "Canvas+[L, M~Mmask, H, A, G1[B, C], G2[D], G3[G4[F, I], J], K, Bt[N]]"},
        {"forward: a mask", Command::forward, {"Mmask"}, {}, "Canvas+[A, G1[B, C], G2[D], M+~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: a mask", Command::backward, {"Mmask"}, {}, "Canvas+[A, G1[B, C], G2[D], M+~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"front: a mask", Command::toFront, {"Mmask"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        // A group and its only child.
        {"forward: a group and its only child", Command::forward, {"G2", "D"}, {}, "Canvas+[A, G1[B, C], M~Mmask, D, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: a group and its only child", Command::backward, {"G2", "D"}, {}, "Canvas+[A, G1[B, C], D, M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"forward: the only child alone", Command::forward, {"D"}, {"G2"}, "Canvas+[A, G1[B, C], D, M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: the only child alone", Command::backward, {"D"}, {"G2"}, "Canvas+[A, G1[B, C], D, M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"front: a group and its only child", Command::toFront, {"G2", "D"}, {}, "Canvas+[A, G1[B, C], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N], D]"},
        {"back: the only child alone", Command::toBack, {"D"}, {}, "Canvas+[D, A, G1[B, C], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        // A selection that spans levels, collapsed and expanded.
        {"forward: across levels", Command::forward, {"B", "G2", "K", "F"}, {}, "Canvas+[A, G1+[C, B], M~Mmask, G2[D], L, H, G3[G4+[F, I], J], Bt[N], K]"},
        {"backward: across levels", Command::backward, {"B", "G2", "K", "F"}, {}, "Canvas+[A, B, G1+[C, G2[D]], M~Mmask, L, H, K, G3[G4+[F, I], J], Bt[N]]"},
        {"front: across levels", Command::toFront, {"B", "G2", "K", "F"}, {}, "Canvas+[A, G1[C], M~Mmask, L, H, G3[G4[I], J], Bt[N], F, K, B, G2[D]]"},
        {"back: across levels", Command::toBack, {"B", "G2", "K", "F"}, {}, "Canvas+[F, K, G2[D], B, A, G1[C], M~Mmask, L, H, G3[G4[I], J], Bt[N]]"},
        {"forward: across expanded levels", Command::forward, {"B", "G2", "K", "F", "J"}, {"G1", "G3", "G4"}, "Canvas+[A, G1+[C, B], M~Mmask, G2[D], L, H, G3+[G4+[I, F]], J, Bt[N], K]"},
        {"backward: across expanded levels", Command::backward, {"B", "G2", "K", "F", "J"}, {"G1", "G3", "G4"}, "Canvas+[A, B, G1+[C, G2[D]], M~Mmask, L, H, F, G3+[G4+[I, J], K], Bt[N]]"},
        {"front: across expanded levels", Command::toFront, {"B", "G2", "K", "F", "J"}, {"G1", "G3", "G4"}, "Canvas+[A, G1+[C], M~Mmask, L, H, G3+[G4+[I]], Bt[N], F, K, B, G2[D], J]"},
        {"back: across expanded levels", Command::toBack, {"B", "G2", "K", "F", "J"}, {"G1", "G3", "G4"}, "Canvas+[J, F, K, G2[D], B, A, G1+[C], M~Mmask, L, H, G3+[G4+[I]], Bt[N]]"},
        // Into and out of expanded groups, and past a Button (which takes no new child).
        {"forward: into an expanded group", Command::forward, {"H", "L"}, {"G3", "G4"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, G3+[G4+[L, H, F, I], J], K, Bt[N]]"},
        {"backward: into an expanded group", Command::backward, {"K", "Bt"}, {"G3"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3+[G4[F, I], J, K, Bt[N]]]"},
        {"forward: past an expanded Button", Command::forward, {"K"}, {"Bt"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt+[N]]"},
        {"backward: the Button's child", Command::backward, {"N"}, {"Bt"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, N, Bt+]"},
        {"forward: the Button's child", Command::forward, {"N"}, {"Bt"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt+, N]"},
        {"forward: the front-most of a nested group", Command::forward, {"I"}, {"G3", "G4"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3+[G4+[F], I, J], K, Bt[N]]"},
        {"backward: a group holding a selected child", Command::backward, {"G4", "I"}, {"G3", "G4"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3+[G4+[I, F], J], K, Bt[N]]"},
        // Groups left empty go, and so does an empty group that was there before.
        {"forward: empties a group", Command::forward, {"C", "B"}, {"G1"}, "Canvas+[A, B, C, G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: empties a nested group", Command::backward, {"F", "I"}, {"G3", "G4"}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, F, I, G3+[J], K, Bt[N]]"},
        {"forward: an empty group elsewhere goes", Command::forward, {"A"}, {}, "Canvas+[G1[B, C], A, G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]",
         [](StackingFixture& fx) { fx.add(ZLGroupElement::create(), QStringLiteral("Empty"), fx.byName.value("G3")); }},
        {"backward: an empty group elsewhere goes", Command::backward, {"K"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, K, G3[G4[F, I], J], Bt[N]]",
         [](StackingFixture& fx) { fx.add(ZLGroupElement::create(), QStringLiteral("Empty"), fx.byName.value("G1")); }},
        {"forward: nothing moves, the empty group stays", Command::forward, {"Mmask"}, {}, "Canvas+[A, G1[B, C], G2[D], M+~Mmask, L, H, G3[G4[F, I], J, Empty], K, Bt[N]]",
         [](StackingFixture& fx) { fx.add(ZLGroupElement::create(), QStringLiteral("Empty"), fx.byName.value("G3")); }},
        // Hidden in a collapsed group: the outline has no row for it.
        {"forward: inside a collapsed group", Command::forward, {"F"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4+[F, I], J], K, Bt[N]]"},
        {"backward: inside a collapsed group", Command::backward, {"I"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4+[F, I], J], K, Bt[N]]"},
        // A name borne twice: the element stepping out of its group is named as it arrives.
        {"forward: a name borne twice", Command::forward, {"C", "A"}, {"G1"}, "Canvas+[G1+[A, B], C 2, G2[D], M~Mmask, L, H, G3[G4[F, I], J], C, Bt[N]]",
         [](StackingFixture& fx) { fx.byName.value("K")->setName(QStringLiteral("C")); }},
        {"backward: a name borne twice", Command::backward, {"B", "D"}, {"G1", "G2"}, "Canvas+[B, B 2, G1+[C], D, M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]",
         [](StackingFixture& fx) { fx.byName.value("A")->setName(QStringLiteral("B")); }},
        // Everything at the top, every leaf, and an element listed twice.
        {"forward: every top-level element", Command::forward, {"A", "G1", "G2", "M", "L", "H", "G3", "K", "Bt"}, {}, "Canvas+[Bt[N], A, G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K]"},
        {"backward: every top-level element", Command::backward, {"Bt", "K", "G3", "H", "L", "M", "G2", "G1", "A"}, {}, "Canvas+[G1[B, C], G2[D], M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N], A]"},
        {"forward: every leaf", Command::forward, {"A", "B", "C", "D", "M", "L", "H", "F", "I", "J", "K", "N"}, {"G1", "G2", "G3", "G4"}, "Canvas+[B, A, C, D, G3+[M~Mmask, L, H, F, I], J, Bt+, N, K]"},
        {"backward: every leaf", Command::backward, {"A", "B", "C", "D", "M", "L", "H", "F", "I", "J", "K", "N"}, {"G1", "G2", "G3", "G4"}, "Canvas+[A, B, C, M~Mmask, L, H, D, F, I, K, J, N, Bt+]"},
        {"forward: listed twice", Command::forward, {"A", "A"}, {}, "Canvas+[G1[B, C], G2[D], A, M~Mmask, L, H, G3[G4[F, I], J], K, Bt[N]]"},
        {"backward: listed twice", Command::backward, {"K", "K"}, {}, "Canvas+[A, G1[B, C], G2[D], M~Mmask, L, K, H, G3[G4[F, I], J], Bt[N]]"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StackingFixture fx;
        if (row.setUp)
            row.setUp(fx);
        for (const QString& name : row.expanded)
            fx.byName.value(name)->setExpanded(true);
        fx.undo().removeAllActions();
        const std::string before = fx.tree();
        const std::string orderBefore = fx.order();

        run(*fx.project, row.command, fx.named(row.selection));
        const std::string after = fx.tree();
        EXPECT_EQ(after, row.expected);
        if (after == before)
            continue;
        // Undo takes back the order (the outline's expanded rows are no part of the undo step).
        fx.undo().undo();
        EXPECT_EQ(fx.order(), orderBefore);
        EXPECT_FALSE(fx.undo().canUndo());
        fx.undo().redo();
        EXPECT_EQ(fx.tree(), after);
        EXPECT_FALSE(fx.undo().canRedo());
    }
}

// Each element's place in its parent as numbers, for comparing two trees' places.
std::string places(const ElementPtr& element)
{
    std::string text;
    for (const ElementPtr& child : element->subelements()) {
        text += QStringLiteral("%1 (%2, %3) %4° (%5, %6); ")
                    .arg(child->name())
                    .arg(child->position().x(), 0, 'g', 9)
                    .arg(child->position().y(), 0, 'g', 9)
                    .arg(child->zRotation(), 0, 'g', 9)
                    .arg(child->scale().x(), 0, 'g', 9)
                    .arg(child->scale().y(), 0, 'g', 9)
                    .toStdString();
        text += places(child);
    }
    return text;
}

// The fixture's tree with groups turned, stretched unevenly and mirrored, so that an element
// taken out of them keeps its place on the canvas only by the exact order of the moves.
void placeApart(StackingFixture& fx)
{
    int n = 0;
    for (const ElementPtr& element : fx.canvas()->elementAndAllDescendants()) {
        if (element->isCanvas())
            continue;
        ++n;
        element->setPosition(QPointF(10.0 * n, 7.0 * (n % 5)));
    }
    fx.byName.value("G1")->setZRotation(30);
    fx.byName.value("G1")->setScale(QPointF(2.0, 0.5));
    fx.byName.value("G3")->setZRotation(15);
    fx.byName.value("G3")->setScale(QPointF(-1.0, 1.5));
    fx.byName.value("G4")->setZRotation(-40);
    fx.byName.value("G4")->setScale(QPointF(0.75, 1.25));
    fx.byName.value("F")->setZRotation(12);
    fx.undo().removeAllActions();
}

// Bring to Front and Send to Back of a selection that spans levels, in any order and with an
// element listed twice, leave the order and the places that moving each element in turn leaves:
// out of its parent and in at the canvas's index as the command found it (its child count, or
// 0), each in the order the command takes them. No group is left empty here, so moves one by one
// leave nothing to sweep between them.
TEST(ZLStackingOrderTest, FrontAndBackLeaveWhatMovesOneByOneLeave)
{
    const QStringList candidates = {"A", "G1", "B", "C", "G2", "M", "L", "H", "G3", "G4", "F", "I", "J", "K", "Bt", "N"};
    const QList<QStringList> groups = {{"B", "C"}, {"D"}, {"G4", "J"}, {"F", "I"}};
    std::vector<QStringList> selections = {
        {"G3", "G4", "F"}, {"F", "G4", "G3"}, {"G4", "F", "G3", "K"}, {"B", "G1", "N", "Bt"},
        {"G1", "B", "G1"}, {"K", "A", "G4", "F", "A"}, {"G3", "F", "G1", "C", "G4"},
    };
    std::mt19937 random(75);
    while (selections.size() < 100) {
        QStringList selection;
        const int size = 1 + int(random() % 9);
        for (int i = 0; i < size; ++i)
            selection.append(candidates[int(random() % candidates.size())]);
        const bool emptiesAGroup = std::any_of(groups.begin(), groups.end(), [&](const QStringList& children) {
            return std::all_of(children.begin(), children.end(), [&](const QString& child) { return selection.contains(child); });
        });
        if (!emptiesAGroup)
            selections.push_back(selection);
    }
    for (const QStringList& selection : selections) {
        for (const bool toFront : {true, false}) {
            SCOPED_TRACE((toFront ? "front: " : "back: ") + selection.join(QStringLiteral(", ")).toStdString());
            StackingFixture fx;
            StackingFixture oneByOne;
            placeApart(fx);
            placeApart(oneByOne);
            const std::string orderBefore = fx.order();
            const std::string placesBefore = places(fx.canvas());

            run(*fx.project, toFront ? Command::toFront : Command::toBack, fx.named(selection));

            const std::vector<ElementPtr> items = oneByOne.named(selection);
            const int32_t index = toFront ? int32_t(oneByOne.canvas()->subelementCount()) : 0;
            const bool reversed = std::any_of(items.begin(), items.end(), [&](const ElementPtr& item) { return item->index() < index; });
            const std::vector<ElementPtr> ordered = reversed ? std::vector<ElementPtr>(items.rbegin(), items.rend()) : items;
            for (const ElementPtr& item : ordered)
                oneByOne.project->moveItems({item}, oneByOne.canvas(), index);
            EXPECT_EQ(fx.order(), oneByOne.order());
            EXPECT_EQ(places(fx.canvas()), places(oneByOne.canvas()));

            if (fx.order() == orderBefore)
                continue;
            const std::string after = fx.order();
            const std::string placesAfter = places(fx.canvas());
            fx.undo().undo();
            EXPECT_EQ(fx.order(), orderBefore);
            EXPECT_EQ(places(fx.canvas()), placesBefore);
            EXPECT_FALSE(fx.undo().canUndo());
            fx.undo().redo();
            EXPECT_EQ(fx.order(), after);
            EXPECT_EQ(places(fx.canvas()), placesAfter);
        }
    }
}

} // namespace
