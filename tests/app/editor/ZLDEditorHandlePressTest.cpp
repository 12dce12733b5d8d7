// A press on what the canvas shows does what it shows: real mouse events on the real editor view
// with small elements, at zooms where the handles, the anchor-point marker and the invisible
// rotation bands of neighbours overlap, with one, two and many elements selected; checked by the
// model and the undo stack.
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QVariant>
#include <functional>
#include <vector>

namespace {

using editortest::CanvasFixture;
using Elements = std::vector<std::shared_ptr<ZLElement>>;

constexpr double kSide = 20.0;

// What a press and drag must have done.
enum class Effect { scales, movesAnchorPoint, drags };

// The values a gesture may change, per element.
struct Values {
    QPointF scale;
    double rotation;
    QPointF anchorPoint;
    QPointF position;
};

Values valuesOf(const ZLElement& element)
{
    return {element.scale(), element.zRotation(), element.anchorPoint(), element.position()};
}

// A scene: the elements made and selected (all of them), the press point and where the drag ends.
struct Scene {
    Elements elements;
    QPointF press;
    QPointF dragTo;
};

struct Case {
    const char* name;
    std::function<Scene(CanvasFixture&)> make;
    Effect effect;
};

// Twenty-point elements in a row of `count` with `pitch` between centres, from (200, 200).
Elements row(CanvasFixture& fx, int count, double pitch)
{
    Elements made;
    for (int i = 0; i < count; ++i)
        made.push_back(fx.addElement(QStringLiteral("E%1").arg(i), QPointF(200 + pitch * i, 200), QSizeF(kSide, kSide)));
    return made;
}

// A grid of `side` x `side` twenty-point elements, 25 points apart, selected row by row.
Elements grid(CanvasFixture& fx, int side)
{
    Elements made;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            made.push_back(fx.addElement(QStringLiteral("G%1_%2").arg(x).arg(y), QPointF(150 + 25.0 * x, 150 + 25.0 * y),
                                         QSizeF(kSide, kSide)));
    }
    return made;
}

QPointF corner(const ZLElement& element, double ux, double uy)
{
    return element.convertToCanvas(QPointF(element.size().width() * ux, element.size().height() * uy));
}

QString cursorFor(Effect effect)
{
    switch (effect) {
    case Effect::scales:
        return QStringLiteral("cursor_transform");
    case Effect::movesAnchorPoint:
        return QStringLiteral("AnchorPointCursor");
    case Effect::drags:
        break;
    }
    return QStringLiteral("cursor_select");
}

const Case kCases[] = {
    // One element: at small zooms the anchor marker's square covers every handle of a small
    // element; a drawn handle still scales, and the marker's middle still moves the anchor.
    {"one selected, top-left handle",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 1, 0);
         return Scene{e, corner(*e[0], 0, 0), corner(*e[0], 0, 0) - QPointF(6, 6)};
     },
     Effect::scales},
    {"one selected, bottom-right handle",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 1, 0);
         return Scene{e, corner(*e[0], 1, 1), corner(*e[0], 1, 1) + QPointF(6, 6)};
     },
     Effect::scales},
    {"one selected, anchor point",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 1, 0);
         return Scene{e, corner(*e[0], 0.5, 0.5), corner(*e[0], 0.5, 0.5) + QPointF(3, 0)};
     },
     Effect::movesAnchorPoint},
    // Two elements 10 points apart: the first one's right handles lie in the second one's
    // invisible rotation band (the second is selected last).
    {"two selected, top-right handle of the first beside the second",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 2, kSide + 10);
         return Scene{e, corner(*e[0], 1, 0), corner(*e[0], 1, 0) + QPointF(4, -4)};
     },
     Effect::scales},
    {"two selected, top-left handle of the second beside the first",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 2, kSide + 10);
         return Scene{e, corner(*e[1], 0, 0), corner(*e[1], 0, 0) - QPointF(4, 4)};
     },
     Effect::scales},
    // Many: a grid where every handle lies in the bands of several neighbours and, at small
    // zooms, under the handles of neighbours too (the one drawn on top takes the press).
    // The body of a selected element, in a neighbour's band: with several selected no marker
    // takes the press, so the body drags what is selected instead of a neighbour's band turning it.
    {"two selected, the middle of the first beside the second",
     [](CanvasFixture& fx) {
         const Elements e = row(fx, 2, kSide + 10);
         return Scene{e, corner(*e[0], 0.5, 0.5), corner(*e[0], 0.5, 0.5) + QPointF(7, 5)};
     },
     Effect::drags},
    {"many selected, the middle of an element in a grid",
     [](CanvasFixture& fx) {
         const Elements e = grid(fx, 15);
         const ZLElement& middle = *e[6 * 15 + 8];
         return Scene{e, corner(middle, 0.5, 0.5), corner(middle, 0.5, 0.5) + QPointF(-5, 7)};
     },
     Effect::drags},
    {"many selected, top-left handle in the middle of a grid",
     [](CanvasFixture& fx) {
         const Elements e = grid(fx, 15);
         const ZLElement& middle = *e[7 * 15 + 7];
         return Scene{e, corner(middle, 0, 0), corner(middle, 0, 0) - QPointF(5, 5)};
     },
     Effect::scales},
    {"many selected, bottom-centre handle at the grid's edge",
     [](CanvasFixture& fx) {
         const Elements e = grid(fx, 15);
         const ZLElement& edge = *e[14 * 15 + 3];
         return Scene{e, corner(edge, 0.5, 1), corner(edge, 0.5, 1) + QPointF(0, 6)};
     },
     Effect::scales},
};

TEST(ZLDEditorHandlePressTest, APressDoesWhatTheCanvasShowsThereAtEveryZoomAndSelectionSize)
{
    for (const double zoom : {1.0, 0.75, 0.44}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << " at zoom " << zoom);
            CanvasFixture fx(QSizeF(1000, 800), zoom);
            const Scene scene = c.make(fx);
            fx.selection()->selectElements(scene.elements);
            fx.tick();
            fx.undo()->removeAllActions();
            std::vector<Values> before;
            for (const auto& element : scene.elements)
                before.push_back(valuesOf(*element));

            // The cursor over the point already says what the press will do.
            fx.send(QEvent::MouseMove, fx.at(scene.press), Qt::NoButton, Qt::NoButton, {});
            EXPECT_EQ(fx.view->property("cursorImageName").toString(), cursorFor(c.effect));

            fx.drag(scene.press, {(scene.press + scene.dragTo) / 2, scene.dragTo});

            EXPECT_EQ(fx.selection()->selectedElements(), scene.elements) << "the selection stays";
            std::size_t scaled = 0;
            std::size_t moved = 0;
            for (std::size_t i = 0; i < scene.elements.size(); ++i) {
                const Values after = valuesOf(*scene.elements[i]);
                EXPECT_EQ(after.rotation, before[i].rotation) << scene.elements[i]->name().toStdString() << " turned";
                scaled += after.scale != before[i].scale ? 1 : 0;
                moved += after.position != before[i].position ? 1 : 0;
                if (c.effect != Effect::movesAnchorPoint) {
                    EXPECT_EQ(after.anchorPoint, before[i].anchorPoint) << scene.elements[i]->name().toStdString();
                }
            }
            switch (c.effect) {
            case Effect::scales:
                EXPECT_EQ(scaled, scene.elements.size()) << "every selected element scales";
                EXPECT_EQ(fx.undo()->undoActionName(), QStringLiteral("Scale"));
                break;
            case Effect::movesAnchorPoint:
                EXPECT_EQ(scaled, 0u);
                EXPECT_NE(scene.elements[0]->anchorPoint(), before[0].anchorPoint) << "the anchor point moves";
                break;
            case Effect::drags:
                EXPECT_EQ(scaled, 0u);
                EXPECT_EQ(moved, scene.elements.size()) << "every selected element moves";
                break;
            }
            EXPECT_EQ(fx.undoSteps(), 1u);

            // One undo step takes the whole gesture back.
            fx.undo()->undo();
            for (std::size_t i = 0; i < scene.elements.size(); ++i) {
                const Values after = valuesOf(*scene.elements[i]);
                EXPECT_EQ(after.scale, before[i].scale);
                EXPECT_EQ(after.anchorPoint, before[i].anchorPoint);
                EXPECT_NEAR(after.position.x(), before[i].position.x(), 1e-9);
                EXPECT_NEAR(after.position.y(), before[i].position.y(), 1e-9);
            }
        }
    }
}

// Where handles of two selected elements overlap, the one drawn on top takes the press, whatever
// the order of the selection: here the first selected element's border is drawn last.
TEST(ZLDEditorHandlePressTest, TheHandleDrawnOnTopTakesThePress)
{
    CanvasFixture fx(QSizeF(1000, 800), 0.44);
    // Six points apart: the first one's bottom-right handle and the second one's top-left handle
    // (each 18 canvas points wide at this zoom) overlap around the point between them.
    const Elements e = {fx.addElement("A", {200, 200}, {kSide, kSide}), fx.addElement("B", {226, 226}, {kSide, kSide})};
    fx.selection()->selectElements(e);
    fx.tick();
    const std::shared_ptr<SelectionBorderLayer> borderOfA = e[0]->viewLayer()->borderLayer();
    ASSERT_NE(borderOfA, nullptr);
    borderOfA->superlayer()->addSublayer(borderOfA); // A's border now draws over B's
    fx.tick();
    fx.undo()->removeAllActions();

    const QPointF between(213, 213);
    // A's bottom-right handle dragged outward grows A (and B by the same amount); B's top-left
    // handle dragged that way would shrink them.
    fx.drag(between, {between + QPointF(3, 3), between + QPointF(6, 6)});
    EXPECT_GT(e[0]->scale().x(), 1.0);
    EXPECT_GT(e[1]->scale().x(), 1.0);
    EXPECT_EQ(fx.undo()->undoActionName(), QStringLiteral("Scale"));
    EXPECT_EQ(fx.undoSteps(), 1u);
}

} // namespace
