/*
 * Runs an element's setters from tables of lambdas and checks the value stored, the listener
 * calls, the layer's dirty mark and the undo record each leaves. A fixture holds one element in a
 * project and wipes its records after the setting up, so what a test then reads comes from its own
 * edit. States are compared as text before the edit, after it, undone and redone, with 17 digits
 * where the last bit matters. Undo groups have to be closed before an undo, and edit batches
 * before their listener calls are read. The later tests change many elements together and expect a
 * single undo step.
 */
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

using namespace modeltest;

namespace {

// NaN is unequal even to itself, so a setter that only compares with the held value would take it
// for a change; refusing it needs a test of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Everything a setter may change, as text, so one comparison covers the whole element.
QString stateOf(const ZLElement& e)
{
    // An element without a colour is written as clear. Of the colour itself only the red part and
    // whether there is one go into the text, so a change of green, blue or alpha alone does not
    // show.
    const platform::Color c = e.backgroundColor().value_or(platform::Color::clear());
    // Each arg() fills the lowest marker still left, so the calls below must stay in the order of
    // the numbers. A new field needs both its marker and its arg() at the matching place.
    return QStringLiteral("pos(%1,%2) scale(%3,%4) rot %5 op %6 anchor(%7,%8) size(%9x%10) bg %11/%12 name %13 "
                          "class %14 custom %15 hidden %16 locked %17 expanded %18 scalesLocked %19")
        .arg(e.position().x())
        .arg(e.position().y())
        .arg(e.scale().x())
        .arg(e.scale().y())
        .arg(e.zRotation())
        .arg(e.opacity())
        .arg(e.anchorPoint().x())
        .arg(e.anchorPoint().y())
        .arg(e.size().width())
        .arg(e.size().height())
        .arg(e.backgroundColor().has_value())
        .arg(c.red)
        .arg(e.name())
        .arg(e.classType())
        .arg(e.customClassType())
        .arg(e.hidden())
        .arg(e.locked())
        .arg(e.expanded())
        .arg(e.scalesLocked());
}

// One element E in a project, with known start values and empty records. Tests that add further
// elements or change the start call reset again before the edit they look at.
struct SetterFixture : ProjectFixture {
    std::shared_ptr<ZLElement> element;

    SetterFixture()
    {
        // The rows that set the same value again lean on these numbers, 100 by 50 at (200, 200)
        // with opacity 0.5, and on the defaults for the rest: scale 1, rotation 0, anchor (0.5,
        // 0.5). Change one here and its row no longer tests a repeat.
        element = add(ZLElement::create(), QStringLiteral("E"));
        element->setSize(QSizeF(100, 50));
        element->setPosition(QPointF(200, 200));
        element->setOpacity(0.5);
        reset();
    }
    // Gives the element a size, rotation and scale as its start, nothing of it to undo.
    void shape(const QSizeF& size, double rotation, const QPointF& scale)
    {
        // The position is not touched, so it is still (200, 200) unless the test moved the element
        // before.
        element->setSize(size);
        element->setZRotation(rotation);
        element->setScale(scale);
        reset();
    }
    void reset()
    {
        // Forgets undo and redo alike, so that canUndo afterwards speaks of the test's edit alone.
        undo().removeAllActions();
        // Only the events go. The listener's batches count runs on from the fixture's creation,
        // which is why the tests below expect 1, 2, 3 and not 1 each time.
        listener->events.clear();
        document->m_needsSaveCount = 0;
        element->viewLayer()->setDirty(false);
        // A fresh package, filled again. It has a canvas.json until an edit drops it, which is how
        // the tests see whether an edit made the saved canvas out of date.
        project->setFileWrapper(platform::FileWrapper::makeDirectory());
        fillPackage();
    }
};

// One row: a setter called with a value unlike the start, and the traces it must leave.
struct SetterCase {
    const char* label;
    std::function<void(ZLElement&)> apply;
    const char* callback; // nullptr: posts nothing
    // Whether the change can be undone; the expanded state posts a call but cannot.
    bool undoable;
    // Whether the layer must be redrawn, which a name, a class type or a lock does not ask for.
    bool dirties;
};

TEST(ZLElementSettersTest, EachSetterPostsDirtiesAndUndoesAsItsRowSays)
{
    // The name row expects "name F", since the call is made after the new name is stored. The
    // custom class type is told as "classType", and the anchor point moves the position but tells
    // of the anchor only.
    const std::vector<SetterCase> cases = {
        {"position", [](ZLElement& e) { e.setPosition(QPointF(5, 6)); }, "position E", true, true},
        {"scale", [](ZLElement& e) { e.setScale(QPointF(2, 3)); }, "scale E", true, true},
        {"rotation", [](ZLElement& e) { e.setZRotation(1.0); }, "rotation E", true, true},
        {"opacity", [](ZLElement& e) { e.setOpacity(0.25); }, "opacity E", true, true},
        {"anchor point", [](ZLElement& e) { e.setAnchorPoint(QPointF(0, 1)); }, "anchorPoint E", true, true},
        {"size", [](ZLElement& e) { e.setSize(QSizeF(10, 20)); }, "size E", true, true},
        {"background colour", [](ZLElement& e) { e.setBackgroundColor(platform::Color{1, 0, 0, 1}); }, "backgroundColor E", true, true},
        {"name", [](ZLElement& e) { e.setName(QStringLiteral("F")); }, "name F", true, false},
        {"class type", [](ZLElement& e) { e.setClassType(ZLElementClassTypeCustom); }, "classType E", true, false},
        {"custom class type", [](ZLElement& e) { e.setCustomClassType(QStringLiteral("V")); }, "classType E", true, false},
        {"hidden", [](ZLElement& e) { e.setHidden(true); }, "hidden E", true, true},
        {"locked", [](ZLElement& e) { e.setLocked(true); }, "lock E", true, false},
        {"expanded", [](ZLElement& e) { e.setExpanded(true); }, "expansion E", false, false},
        {"scales locked", [](ZLElement& e) { e.setScalesLocked(true); }, nullptr, true, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetterFixture fx;
        const QString before = stateOf(*fx.element);

        c.apply(*fx.element);
        const QString after = stateOf(*fx.element);
        // Catches a row whose value equals the start, which would otherwise make the later
        // comparisons empty.
        EXPECT_NE(after, before);
        EXPECT_EQ(fx.listener->events, c.callback ? QStringList{QString::fromLatin1(c.callback)} : QStringList{});
        EXPECT_EQ(fx.element->viewLayer()->dirty(), c.dirties);
        // A change that is told to the listeners drops canvas.json from the package. The lock on
        // the scales is told to nobody and leaves it there, although it can be undone.
        EXPECT_EQ(fx.packageHas(QStringLiteral("canvas.json")), c.callback == nullptr);
        // An assert, as undoing with nothing recorded would only muddle what follows.
        ASSERT_EQ(fx.undo().canUndo(), c.undoable);
        if (!c.undoable)
            continue;
        // One undo must bring back the whole text, which also shows that the setter changed no
        // second field for good.
        fx.undo().undo();
        EXPECT_EQ(stateOf(*fx.element), before);
        fx.undo().redo();
        EXPECT_EQ(stateOf(*fx.element), after);
    }
}

// A value that is refused must leave no trace at all: no store, no call, no undo step, no dirty
// mark, and the package as it was.
TEST(ZLElementSettersTest, ValuesThatChangeNothingOrCannotBeSavedAreIgnored)
{
    // Infinity is refused, not clamped: an opacity of minus infinity leaves 0.5 in place, while
    // -0.2 in the next test becomes 0. For pairs one bad component is enough, and the good one is
    // not stored either.
    const std::vector<std::pair<const char*, std::function<void(ZLElement&)>>> cases = {
        {"same position", [](ZLElement& e) { e.setPosition(QPointF(200, 200)); }},
        {"NaN x", [](ZLElement& e) { e.setPosition(QPointF(kNaN, 0)); }},
        {"infinite x", [](ZLElement& e) { e.setPosition(QPointF(kInf, 0)); }},
        {"infinite y", [](ZLElement& e) { e.setPosition(QPointF(0, -kInf)); }},
        {"same scale", [](ZLElement& e) { e.setScale(QPointF(1, 1)); }},
        {"NaN scale", [](ZLElement& e) { e.setScale(QPointF(1, kNaN)); }},
        {"infinite scale", [](ZLElement& e) { e.setScale(QPointF(kInf, 1)); }},
        {"same rotation", [](ZLElement& e) { e.setZRotation(0); }},
        {"NaN rotation", [](ZLElement& e) { e.setZRotation(kNaN); }},
        {"infinite rotation", [](ZLElement& e) { e.setZRotation(kInf); }},
        {"minus infinite rotation", [](ZLElement& e) { e.setZRotation(-kInf); }},
        {"same opacity", [](ZLElement& e) { e.setOpacity(0.5); }},
        {"NaN opacity", [](ZLElement& e) { e.setOpacity(kNaN); }},
        {"infinite opacity", [](ZLElement& e) { e.setOpacity(kInf); }},
        {"minus infinite opacity", [](ZLElement& e) { e.setOpacity(-kInf); }},
        {"same anchor", [](ZLElement& e) { e.setAnchorPoint(QPointF(0.5, 0.5)); }},
        {"NaN anchor", [](ZLElement& e) { e.setAnchorPoint(QPointF(kNaN, 0)); }},
        {"infinite anchor", [](ZLElement& e) { e.setAnchorPoint(QPointF(0, kInf)); }},
        {"same size", [](ZLElement& e) { e.setSize(QSizeF(100, 50)); }},
        {"NaN size", [](ZLElement& e) { e.setSize(QSizeF(kNaN, 1)); }},
        {"infinite size", [](ZLElement& e) { e.setSize(QSizeF(kInf, 1)); }},
        {"minus infinite size", [](ZLElement& e) { e.setSize(QSizeF(1, -kInf)); }},
        {"NaN colour", [](ZLElement& e) { e.setBackgroundColor(platform::Color{kNaN, 0, 0, 1}); }},
        {"infinite colour", [](ZLElement& e) { e.setBackgroundColor(platform::Color{0, 0, 0, kInf}); }},
        {"same name", [](ZLElement& e) { e.setName(QStringLiteral("E")); }},
        {"same class type", [](ZLElement& e) { e.setClassType(ZLElementClassTypeDefault); }},
        {"same custom class type", [](ZLElement& e) { e.setCustomClassType(QString()); }},
        {"same hidden", [](ZLElement& e) { e.setHidden(false); }},
        {"same locked", [](ZLElement& e) { e.setLocked(false); }},
        {"same expanded", [](ZLElement& e) { e.setExpanded(false); }},
        {"same scales locked", [](ZLElement& e) { e.setScalesLocked(false); }},
    };
    for (const auto& [label, apply] : cases) {
        SCOPED_TRACE(label);
        SetterFixture fx;
        const QString before = stateOf(*fx.element);
        apply(*fx.element);
        EXPECT_EQ(stateOf(*fx.element), before);
        EXPECT_TRUE(fx.listener->events.isEmpty());
        EXPECT_FALSE(fx.undo().canUndo());
        EXPECT_FALSE(fx.element->viewLayer()->dirty());
        // canvas.json is still there, so nothing was marked for writing again.
        EXPECT_TRUE(fx.packageHas(QStringLiteral("canvas.json")));
    }
}

// Values outside the range are brought into it and not refused: opacity to 0 to 1, sizes to 0 or
// more, rotation to one turn.
TEST(ZLElementSettersTest, StoredValuesAreNormalisedAndClamped)
{
    SetterFixture fx;
    ZLElement& e = *fx.element;
    e.setOpacity(1.5);
    EXPECT_EQ(e.opacity(), 1.0);
    e.setOpacity(-0.2);
    EXPECT_EQ(e.opacity(), 0.0);
    // Each side is clamped by itself: the width of -10 becomes 0, the height of 5 is kept.
    e.setSize(QSizeF(-10, 5));
    EXPECT_EQ(e.size(), QSizeF(0, 5));

    // Negative angles go up by a full turn: -π/2 + 2π = 3π/2.
    e.setZRotation(-std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(e.zRotation(), 3 * std::numbers::pi / 2);
    // Whole turns are dropped: 7π less three turns of 2π leaves π. The tolerance allows for the
    // rounding of the remainder.
    e.setZRotation(7 * std::numbers::pi);
    EXPECT_NEAR(e.zRotation(), std::numbers::pi, 1e-12);
    e.setZRotation(-1e-17); // its remainder plus 2π rounds to 2π itself
    // The range includes 0 and leaves out 2π, so each direction has one stored form.
    EXPECT_GE(e.zRotation(), 0.0);
    EXPECT_LT(e.zRotation(), 2 * std::numbers::pi);

    // 2π on an element at rotation 0 is not the stored value, so it registers and posts.
    e.setZRotation(0);
    fx.reset();
    e.setZRotation(2 * std::numbers::pi);
    EXPECT_EQ(e.zRotation(), 0.0);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("rotation E")});
    EXPECT_TRUE(fx.undo().canUndo());
}

// Unlike the setters in the table of ignored values, this one does not compare with the colour it
// holds: setting the same one again is a step to undo and a call to the listeners.
TEST(ZLElementSettersTest, TheSameBackgroundColourStillRegistersAndPosts)
{
    SetterFixture fx;
    fx.element->setBackgroundColor(platform::Color{0, 0, 1, 1});
    // Clears the traces of the first setting, so the event and the undo step below belong to the
    // second.
    fx.reset();
    fx.element->setBackgroundColor(platform::Color{0, 0, 1, 1});
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("backgroundColor E")});
    EXPECT_TRUE(fx.undo().canUndo());
}

// expectedShift is how far the position must move from the fixture's (200, 200) to keep the
// element where it is.
struct AnchorCase {
    const char* label;
    QSizeF size;
    double rotation;
    QPointF scale;
    QPointF newAnchor;
    QPointF expectedShift;
};

// The element scales, then rotates: the anchor offset is mapped the same way, so the element
// stays where it is on the canvas.
TEST(ZLElementSettersTest, MovingTheAnchorPointKeepsTheElementInPlace)
{
    // First row: from anchor (0.5, 0.5) to (0, 0) is (-50, -25) in the element, times the scale
    // (2, 1) gives (-100, -25). Second: (-50, -50) scales to (-100, -50), and a quarter turn, (x,
    // y) to (-y, x), makes it (50, -100). Turning first and scaling after would give (100, -50),
    // which is why that row has an uneven scale.
    const std::vector<AnchorCase> cases = {
        {"unrotated, non-uniform scale", QSizeF(100, 50), 0.0, QPointF(2, 1), QPointF(0, 0), QPointF(-100, -25)},
        {"quarter turn, non-uniform scale", QSizeF(100, 100), std::numbers::pi / 2, QPointF(2, 1), QPointF(0, 0), QPointF(50, -100)},
        {"quarter turn, uniform scale", QSizeF(100, 100), std::numbers::pi / 2, QPointF(2, 2), QPointF(1, 0.5), QPointF(0, 100)},
        {"zero size", QSizeF(0, 0), 1.0, QPointF(3, 2), QPointF(0, 0), QPointF(0, 0)},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetterFixture fx;
        ZLElement& e = *fx.element;
        fx.shape(c.size, c.rotation, c.scale);

        e.setAnchorPoint(c.newAnchor);
        // Compared with a tolerance, since the cosine of a quarter turn computed in doubles is not
        // exactly 0.
        EXPECT_NEAR(e.position().x(), 200 + c.expectedShift.x(), 1e-9);
        EXPECT_NEAR(e.position().y(), 200 + c.expectedShift.y(), 1e-9);
        EXPECT_EQ(e.anchorPoint(), c.newAnchor);
        EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("anchorPoint E")}) << "no position callback";

        // The anchor and the position come back in a single undo, and the stack is empty after it.
        fx.undo().undo();
        EXPECT_NEAR(e.position().x(), 200, 1e-9);
        EXPECT_NEAR(e.position().y(), 200, 1e-9);
        EXPECT_EQ(e.anchorPoint(), QPointF(0.5, 0.5));
        EXPECT_FALSE(fx.undo().canUndo()) << "the position moves with the anchor, not as a step of its own";
    }
}

// Every bit of a point (QPointF's own comparison allows a relative 1e-12).
std::string exactly(const QPointF& point) { return QString::asprintf("(%.17g, %.17g)", point.x(), point.y()).toStdString(); }

// The drag starts from anchor (0.5, 0.5) at position and passes through each entry of anchors in
// turn.
struct AnchorDragCase {
    const char* label;
    QPointF position;
    QSizeF size;
    double rotation;
    QPointF scale;
    std::vector<QPointF> anchors; // the anchor point at each step of the drag
};

// The position an anchor change computes is rounded; computed back from the new anchor it comes
// back a last bit off (339.99999999999994 for 340). Undo and redo of a drag of the anchor point
// give back the very doubles the element held, whatever the drag passed through.
TEST(ZLElementSettersTest, UndoAndRedoOfAnchorPointChangesGiveBackTheExactPositions)
{
    // First step of the text row: the anchor moves by (0.21, -0.17), which is (50.4, -3.315) in
    // the element and (75.6, -4.9725) after the scale of 1.5, so the position goes from (500, 340)
    // to about (575.6, 335.0275). Each step starts from the rounded result of the one before.
    const std::vector<AnchorDragCase> cases = {
        {"a text scaled by 1.5 at y 340", QPointF(500, 340), QSizeF(240, 19.5), 0.0, QPointF(1.5, 1.5),
         {QPointF(0.71, 0.33), QPointF(0.79, 0.47), QPointF(0.14, 0.06)}},
        {"rotated and scaled at y 250", QPointF(500, 250), QSizeF(287.5, 96.875), 0.3, QPointF(1.7, 0.6),
         {QPointF(0.841, 0.078), QPointF(0.715, 0.524), QPointF(0.82, 0.811)}},
        {"a tenth", QPointF(0.1, 0.1), QSizeF(3.3, 7.1), 2.5, QPointF(0.3, 1.1),
         {QPointF(0.425, 0.919), QPointF(0.439, 0.914), QPointF(0.902, 0.866)}},
        {"1e-9 off whole numbers", QPointF(200 + 1e-9, 340 - 1e-9), QSizeF(100, 50), 1.0, QPointF(1.3, 1.3),
         {QPointF(0.987, 0.093), QPointF(0.655, 0.034), QPointF(0.841, 0.063)}},
        {"large coordinates", QPointF(1e7 + 0.3, -3e6 - 0.7), QSizeF(4096, 2160), 4.0, QPointF(2.5, 0.4),
         {QPointF(0.809, 0.412), QPointF(0.902, 0.087), QPointF(0.612, 0.396)}},
    };
    for (const AnchorDragCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetterFixture fx;
        ZLElement& e = *fx.element;
        // Set before shape, whose reset then clears the undo of this move too. Afterwards it would
        // count as a step of its own.
        e.setPosition(c.position);
        fx.shape(c.size, c.rotation, c.scale);

        // Puts the whole drag in one step, so a single undo goes from the last anchor back to the
        // first.
        fx.undo().beginUndoGrouping();
        for (const QPointF& anchor : c.anchors)
            e.setAnchorPoint(anchor);
        fx.undo().endUndoGrouping();
        // The rounded position the drag ended at; a redo has to give this very value and not
        // compute it afresh.
        const QPointF dragged = e.position();

        fx.undo().undo();
        EXPECT_EQ(exactly(e.position()), exactly(c.position));
        EXPECT_EQ(e.anchorPoint(), QPointF(0.5, 0.5));
        fx.undo().redo();
        EXPECT_EQ(exactly(e.position()), exactly(dragged));
        EXPECT_EQ(e.anchorPoint(), c.anchors.back());
        // Three anchors, told once each in the change, the undo and the redo, make 9 calls.
        EXPECT_EQ(fx.listener->events.count(QStringLiteral("anchorPoint E")), qsizetype(c.anchors.size()) * 3)
            << "undo and redo tell of the anchor point only, as the change itself does";
    }
}

// Reuses the point's form, so a size is compared to the last bit in the same way.
std::string exactly(const QSizeF& size) { return exactly(QPointF(size.width(), size.height())); }

// A value one last bit away from the one held (0.5000000000000001 for 0.5).
double aHairAbove(double value) { return std::nextafter(value, kInf); }

// One row: a setter that moves a value by the smallest step a double allows, and how to read that
// value back as exact text.
struct HairCase {
    const char* label;
    std::function<void(ZLElement&)> set;   // sets the value a hair off the one held
    std::function<std::string(const ZLElement&)> read;
};

// A value a last bit off the one held is a change: it is stored as given and its undo gives back
// the value held before, bit for bit. A package read back must hold what was saved.
TEST(ZLElementSettersTest, AValueALastBitOffIsStoredAndUndoneExactly)
{
    const auto position = [](const ZLElement& e) { return exactly(e.position()); };
    const auto scale = [](const ZLElement& e) { return exactly(e.scale()); };
    // Reads the position too, since a new anchor point moves it and the undo must restore both to
    // the bit.
    const auto anchor = [](const ZLElement& e) { return exactly(e.anchorPoint()) + " at " + exactly(e.position()); };
    const auto size = [](const ZLElement& e) { return exactly(e.size()); };
    // The last row changes position, anchor and size in one call, so its text joins all three.
    const std::vector<HairCase> cases = {
        {"position", [](ZLElement& e) { e.setPosition(QPointF(200, aHairAbove(200))); }, position},
        {"scale", [](ZLElement& e) { e.setScale(QPointF(aHairAbove(1), 1)); }, scale},
        {"anchor point", [](ZLElement& e) { e.setAnchorPoint(QPointF(0.5, aHairAbove(0.5))); }, anchor},
        {"size", [](ZLElement& e) { e.setSize(QSizeF(100, aHairAbove(50))); }, size},
        {"stored geometry",
         [](ZLElement& e) { e.setStoredGeometry(QPointF(400, 150), QPointF(0.5, aHairAbove(0.5)), QSizeF(aHairAbove(100), 50)); },
         [](const ZLElement& e) { return exactly(e.position()) + exactly(e.anchorPoint()) + exactly(e.size()); }},
    };
    for (const HairCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetterFixture fx;
        ZLElement& e = *fx.element;
        const std::string before = c.read(e);

        // With the group one undo takes back all that a setter recorded, be it one action or
        // several.
        fx.undo().beginUndoGrouping();
        c.set(e);
        fx.undo().endUndoGrouping();
        const std::string after = c.read(e);
        // A setter that compared with QPointF's or QSizeF's own == would see no difference here
        // and drop the value.
        EXPECT_NE(after, before) << "the change was taken for none";
        EXPECT_TRUE(fx.undo().canUndo());
        fx.undo().undo();
        EXPECT_EQ(c.read(e), before);
        fx.undo().redo();
        EXPECT_EQ(c.read(e), after);
    }
    SetterFixture fx;
    // Other than setAnchorPoint, this takes the position as given: the anchor moves by a hair and
    // the size changes, yet the position must read exactly (400, 150).
    fx.element->setStoredGeometry(QPointF(400, 150), QPointF(0.5, aHairAbove(0.5)), QSizeF(120, 120));
    EXPECT_EQ(exactly(fx.element->anchorPoint()), "(0.5, 0.50000000000000011)");
    EXPECT_EQ(exactly(fx.element->position()), "(400, 150)");
}

// The anchor and the position go together: if the new position cannot be stored, the anchor must
// stay as well, or the element would jump.
TEST(ZLElementSettersTest, AnAnchorChangeThatWouldMoveThePositionOutOfRangeIsIgnored)
{
    SetterFixture fx;
    // Moving the anchor by half the width gives 5e307, and the scale of 1e308 takes that beyond
    // what a double can hold, so the new x would be infinite.
    fx.element->setSize(QSizeF(1e308, 1e308));
    fx.element->setScale(QPointF(1e308, 1));
    fx.reset();
    fx.element->setAnchorPoint(QPointF(0, 0));
    EXPECT_EQ(fx.element->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(fx.element->position(), QPointF(200, 200));
    EXPECT_FALSE(fx.undo().canUndo());
}

// Hiding a group hides what is below it. Showing one child has to show the group again, and with
// the group its other children come back too.
TEST(ZLElementSettersTest, ShowingAChildShowsItsHiddenAncestorsAndTheirSubtrees)
{
    SetterFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), group);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), group);
    group->setHidden(true);
    EXPECT_TRUE(a->hidden() && b->hidden());
    // Clears the hiding of the group from the records, so the three events below are those of the
    // showing.
    fx.reset();

    // Groups what the one call records, as G, A and B all change.
    fx.undo().beginUndoGrouping();
    a->setHidden(false);
    fx.undo().endUndoGrouping();
    EXPECT_FALSE(group->hidden() || a->hidden() || b->hidden());
    EXPECT_FALSE(fx.canvas()->hidden());
    // One call each for G, A and B. The canvas was not hidden and is not told of.
    EXPECT_EQ(fx.listener->events.size(), 3);
    EXPECT_TRUE(fx.listener->events.contains(QStringLiteral("hidden B")));

    fx.undo().undo();
    EXPECT_TRUE(group->hidden() && a->hidden() && b->hidden());
}

// Differs from hiding: a child that is unlocked takes the lock off the group, but its sibling
// stays locked, and nobody is told about the group.
TEST(ZLElementSettersTest, UnlockingAChildClearsTheAncestorsLockSilently)
{
    SetterFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), group);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), group);
    group->setLocked(true);
    EXPECT_TRUE(a->locked() && b->locked());
    fx.reset();

    // Only A's own change is posted and recorded. G's flag is cleared on the side, so it has
    // neither an event nor an undo.
    a->setLocked(false);
    EXPECT_FALSE(a->locked());
    EXPECT_FALSE(group->locked());
    EXPECT_TRUE(b->locked());
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("lock A")});

    // The undo locks A again but leaves G unlocked, since G's change was not part of the record.
    fx.undo().undo();
    EXPECT_TRUE(a->locked());
    EXPECT_FALSE(group->locked());
    EXPECT_FALSE(fx.undo().canUndo());
}

// The mask's name is made from the element's name plus "_mask" and is made again on each rename,
// so code must not keep the old one.
TEST(ZLElementSettersTest, RenamingRenamesTheMask)
{
    SetterFixture fx;
    auto image = std::make_shared<ImageSet>(QImage(10, 10, QImage::Format_ARGB32), ImageSet::Scale::x1, ImageSet::Format::png);
    fx.element->setMaskImage(image);
    EXPECT_EQ(fx.element->mask()->name(), QStringLiteral("E_mask"));
    fx.element->setName(QStringLiteral("Logo"));
    EXPECT_EQ(fx.element->mask()->name(), QStringLiteral("Logo_mask"));
}

// Follows one mask through its whole life: made from an image, undone, redone, given a second
// image and removed. The same mask object has to serve all the way.
TEST(ZLElementSettersTest, AMaskImageIsFittedAndCentredAndRemovedAgain)
{
    SetterFixture fx;
    fx.element->setSize(QSizeF(200, 100));
    // 100 pixels at x2 make 50 points. In an element of 200 by 100 that fits 4 times across and 2
    // times down; the smaller factor, 2, becomes the scale, and the centre is (100, 50).
    auto image = std::make_shared<ImageSet>(QImage(100, 100, QImage::Format_ARGB32), ImageSet::Scale::x2, ImageSet::Format::png);
    // Registered before the reset, so this addition is in neither the events nor the undo stack.
    fx.project->imageSetManager()->addImageSet(image);
    fx.reset();

    // Creating the mask and giving it image, size, scale and position must come back in one undo,
    // so they are grouped.
    fx.undo().beginUndoGrouping();
    fx.element->setMaskImage(image);
    fx.undo().endUndoGrouping();
    const auto mask = fx.element->mask();
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isMask());
    EXPECT_EQ(mask->parentElement(), fx.element);
    EXPECT_EQ(mask->project(), fx.project);
    EXPECT_EQ(mask->imageIdentifier(), image->identifier());
    EXPECT_EQ(mask->size(), QSizeF(50, 50));
    EXPECT_EQ(mask->scale(), QPointF(2, 2));
    EXPECT_EQ(mask->position(), QPointF(100, 50));
    EXPECT_TRUE(fx.element->viewLayer()->dirty());
    EXPECT_TRUE(fx.listener->events.contains(QStringLiteral("hasMask E")));

    // The whole creation is one step.
    fx.undo().undo();
    EXPECT_EQ(fx.element->mask(), nullptr);
    fx.undo().redo();
    // The pointers are compared: the redo puts back the same object and does not build a second
    // mask.
    EXPECT_EQ(fx.element->mask(), mask);
    EXPECT_EQ(mask->size(), QSizeF(50, 50));

    // A second image reuses the mask.
    auto other = std::make_shared<ImageSet>(QImage(20, 40, QImage::Format_ARGB32), ImageSet::Scale::x1, ImageSet::Format::png);
    fx.element->setMaskImage(other);
    EXPECT_EQ(fx.element->mask(), mask);
    // 20 by 40 at x1 fits 10 times across and 2.5 times down, so the scale becomes 2.5 on both
    // axes.
    EXPECT_EQ(mask->size(), QSizeF(20, 40));
    EXPECT_EQ(mask->scale(), QPointF(2.5, 2.5));

    // Drops the events of the second image, leaving the one call that the removal makes.
    fx.listener->events.clear();
    fx.element->removeMask();
    EXPECT_EQ(fx.element->mask(), nullptr);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("hasMask E")});
    EXPECT_EQ(fx.project->elementForIdentifier(mask->identifier()), mask) << "a removed mask stays in the table";
}

TEST(ZLElementSettersTest, AnEmptyMaskImageLeavesTheMaskScaleAlone)
{
    SetterFixture fx;
    // A null QImage has size 0 by 0, and dividing the element's size by it gives infinity. The
    // mask is still created, with the scale it started with.
    auto empty = std::make_shared<ImageSet>(QImage(), ImageSet::Scale::x1, ImageSet::Format::png);
    fx.element->setMaskImage(empty);
    ASSERT_TRUE(fx.element->mask());
    EXPECT_EQ(fx.element->mask()->scale(), QPointF(1, 1)) << "fitting into a zero size gives no finite scale";
}

// The expanded state belongs to the document but not to its history: it asks for a save and adds
// no undo step.
TEST(ZLElementSettersTest, ExpandingLeavesNothingToUndo)
{
    SetterFixture fx;
    fx.element->setExpanded(true);
    EXPECT_FALSE(fx.undo().canUndo());
    // The count was set to 0 by the fixture's reset, so 1 is this call alone.
    EXPECT_EQ(fx.document->m_needsSaveCount, 1) << "collapsing and expanding dirties the document";
}

// Asks for each property type the value that holds while no animation sets it, and checks what
// comes back where an element lacks the property.
TEST(ZLElementSettersTest, SetupValuesOfEachPropertyType)
{
    SetterFixture fx;
    ZLElement& e = *fx.element;
    e.setScale(QPointF(2, 3));
    e.setZRotation(1.5);
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), fx.element);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), fx.element);
    auto image = fx.add(ZLImageElement::create(), QStringLiteral("I"));
    image->setImageIdentifier(QStringLiteral("IMG"));
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    const QStringList children{a->identifier(), b->identifier()};

    using T = ZLKeyedPropertyType;
    // An element without an image gives an empty string, which is still a valid QVariant, unlike
    // the unknown type at the end.
    EXPECT_EQ(e.setupValueForPropertyType(T::ImageContents), QVariant(QString()));
    EXPECT_EQ(group->setupValueForPropertyType(T::ImageContents), QVariant(QString()));
    EXPECT_EQ(image->setupValueForPropertyType(T::ImageContents), QVariant(QStringLiteral("IMG")));
    EXPECT_EQ(e.setupValueForPropertyType(T::Opacity), QVariant(0.5));
    EXPECT_EQ(e.setupValueForPropertyType(T::Rotation), QVariant(1.5));
    // The children are given as identifiers in their order in the tree. KeyAll gives the same
    // list.
    EXPECT_EQ(e.setupValueForPropertyType(T::ChildrenZPositions).toStringList(), children);
    EXPECT_EQ(e.setupValueForPropertyType(T::KeyAll).toStringList(), children);
    EXPECT_EQ(e.setupValueForPropertyType(T::XScale), QVariant(2.0));
    EXPECT_EQ(e.setupValueForPropertyType(T::YScale), QVariant(3.0));
    // The position is given as 0 although E stands at (200, 200), so it cannot be used to read
    // where the element is.
    EXPECT_EQ(e.setupValueForPropertyType(T::XPosition), QVariant(0.0));
    EXPECT_EQ(e.setupValueForPropertyType(T::YPosition), QVariant(0.0));
    // The z position is the place among the siblings, counted from 0.
    EXPECT_EQ(b->setupValueForPropertyType(T::ZPosition), QVariant(1.0));
    EXPECT_EQ(image->setupValueForPropertyType(T::ZPosition), QVariant(1.0));
    // An unknown type gives an invalid QVariant, which callers can tell apart from an empty or
    // zero value.
    EXPECT_FALSE(e.setupValueForPropertyType(ZLKeyedPropertyType(42)).isValid());
}

// With no project there is no undo stack and no listener to reach, so a setter has to do without
// them and still store its value.
TEST(ZLElementSettersTest, WithoutAProjectSettersOnlyStore)
{
    auto e = ZLElement::create();
    e->setPosition(QPointF(1, 2));
    e->setHidden(true);
    e->setName(QStringLiteral("Solo"));
    EXPECT_EQ(e->position(), QPointF(1, 2));
    EXPECT_TRUE(e->hidden());
    EXPECT_EQ(e->name(), QStringLiteral("Solo"));
}

} // namespace

// Locking or hiding a selection of many, a group holding many, and their undo and redo: each is
// one undo step and one call to the listeners, and reaches every element below.
TEST(ZLElementSettersTest, LockingOrHidingManyIsOneStepAndOneNotification)
{
    // setAll changes all the given elements in one call; flag reads the same property back from
    // one of them.
    struct FlagCase {
        const char* label;
        std::function<void(const std::vector<std::shared_ptr<ZLElement>>&, bool)> setAll;
        std::function<bool(const ZLElement&)> flag;
        const char* callback;
    };
    const std::vector<FlagCase> cases = {
        {"lock", &ZLElement::setLockedOfElements, [](const ZLElement& e) { return e.locked(); }, "lock"},
        {"hide", &ZLElement::setHiddenOfElements, [](const ZLElement& e) { return e.hidden(); }, "hidden"},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetterFixture fx;
        auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
        // The list names E, G and the T elements. The C elements are left out of it on purpose of
        // the check: they are reached only because G is in it.
        std::vector<std::shared_ptr<ZLElement>> all{fx.element, group};
        for (int i = 0; i < 50; ++i) {
            all.push_back(fx.add(ZLElement::create(), QStringLiteral("T%1").arg(i)));
            fx.add(ZLElement::create(), QStringLiteral("C%1").arg(i), group);
        }
        // The first entry of the tree is the canvas itself, which is not in the list and keeps its
        // flag, so it is skipped.
        const auto everyFlag = [&](bool value) {
            const auto tree = fx.canvas()->elementAndAllDescendants();
            return std::all_of(tree.begin() + 1, tree.end(), [&](const auto& e) { return c.flag(*e) == value; });
        };
        fx.reset();

        c.setAll(all, true);
        EXPECT_TRUE(everyFlag(true));
        EXPECT_EQ(fx.listener->batches, 1);
        // Each changed element has its own event, yet they all came in the one call counted above.
        EXPECT_EQ(fx.listener->events.size(), 102); // E, G, its 50, the other 50
        EXPECT_TRUE(fx.listener->events.contains(QStringLiteral("%1 C7").arg(QLatin1String(c.callback))));

        fx.undo().undo();
        EXPECT_TRUE(everyFlag(false));
        EXPECT_FALSE(fx.undo().canUndo());
        // The count runs on: one call for the change, one for the undo, one for the redo.
        EXPECT_EQ(fx.listener->batches, 2);
        fx.undo().redo();
        EXPECT_TRUE(everyFlag(true));
        EXPECT_FALSE(fx.undo().canRedo());
        EXPECT_EQ(fx.listener->batches, 3);

        // Again with the same value: nothing changes, nothing is recorded or told.
        fx.listener->events.clear();
        // Had this repeat been recorded as an empty step, the undo below would take back that step
        // and the flags would stay set.
        c.setAll(all, true);
        EXPECT_TRUE(fx.listener->events.isEmpty());
        EXPECT_EQ(fx.listener->batches, 3);
        fx.undo().undo();
        EXPECT_TRUE(everyFlag(false));
    }
}

// The undo of a batch puts back exactly what it changed: an element locked before a group was
// locked stays locked when that lock is undone.
TEST(ZLElementSettersTest, UndoOfALockOfManyLeavesWhatWasLockedBefore)
{
    SetterFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    auto a = fx.add(ZLElement::create(), QStringLiteral("A"), group);
    auto b = fx.add(ZLElement::create(), QStringLiteral("B"), group);
    // Locked on its own and then cleared from the records, so its lock belongs to the start and
    // not to the batch.
    a->setLocked(true);
    fx.reset();

    // G's lock spreads to A and B, but A is locked already and does not change. The undo therefore
    // unlocks G, B and E only.
    ZLElement::setLockedOfElements({group, fx.element}, true);
    EXPECT_TRUE(group->locked() && a->locked() && b->locked() && fx.element->locked());
    fx.undo().undo();
    EXPECT_TRUE(a->locked());
    EXPECT_FALSE(group->locked() || b->locked() || fx.element->locked());
}

// Positions, scales and rotations of many elements set while a batch is open (a move of a gesture
// on a selection): each element holds its value at once, the listeners hear of each property in
// one call when the batch closes, and the lot is one undo record whose undo and redo are batches
// too. An element changed twice in the batch goes back to the value it had before the first;
// the scale and the position of the same elements (a scale gesture) are put back alike.
TEST(ZLElementSettersTest, PositionScaleAndRotationOfManyInABatchAreOneRecordAndOneCallEach)
{
    using Element = std::shared_ptr<ZLElement>;
    // The expected numbers count two things: calls, where all the changes of one property share
    // one call, and the single changes told within them.
    struct Case {
        const char* name;
        std::function<void(const std::vector<Element>&)> edit;
        int properties; // listener calls per batch
        int moves, scales, rotations; // of each element, each told
    };
    // In the first row each position changes twice, so "position" is told twice for an element,
    // yet within one call; with scale and rotation that makes 3 calls. In the last row the scale
    // is multiplied by 2 and then by 3, and the position moves by (1, -1) and (2, -2), so a record
    // of the second pass alone would undo only part.
    const std::vector<Case> cases = {
        {"moved twice, scaled and rotated",
         [](const std::vector<Element>& all) {
             for (const auto& element : all) {
                 element->setPosition(element->position() + QPointF(3, 4));
                 element->setPosition(element->position() + QPointF(1, 1));
                 element->setScale(QPointF(2, 0.5));
                 element->setZRotation(0.25);
             }
         },
         3, 2, 1, 1},
        {"scaled and moved, each once",
         [](const std::vector<Element>& all) {
             for (const auto& element : all) {
                 element->setScale(element->scale() * 1.5);
                 element->setPosition(element->position() + QPointF(5, 1));
             }
         },
         2, 1, 1, 0},
        {"scaled and moved, all of them twice",
         [](const std::vector<Element>& all) {
             for (int pass = 1; pass <= 2; ++pass) {
                 for (const auto& element : all) {
                     element->setScale(element->scale() * (1.0 + pass));
                     element->setPosition(element->position() + QPointF(pass, -pass));
                 }
             }
         },
         2, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetterFixture fx;
        std::vector<Element> all{fx.element};
        for (int i = 0; i < 40; ++i)
            all.push_back(fx.add(ZLElement::create(), QStringLiteral("T%1").arg(i)));
        // The default comparison uses QPointF's own == for position and scale, which allows a tiny
        // relative difference; the rotation must match exactly.
        struct Values {
            QPointF position, scale;
            double rotation;
            bool operator==(const Values&) const = default;
        };
        const auto valuesOfAll = [&] {
            std::vector<Values> values;
            for (const auto& element : all)
                values.push_back({element->position(), element->scale(), element->zRotation()});
            return values;
        };
        const std::vector<Values> before = valuesOfAll();
        fx.reset();

        {
            // The batch closes at the end of this block. Only then are the listeners told and the
            // undo record made, so the checks inside see the values but neither of those.
            const ZLElementEditBatchScope batch(fx.project);
            c.edit(all);
            EXPECT_NE(all.back()->position(), before.back().position) << "stored at once";
            EXPECT_TRUE(fx.listener->events.isEmpty()) << "told only when the batch closes";
            EXPECT_FALSE(fx.undo().canUndo());
        }
        const std::vector<Values> after = valuesOfAll();
        EXPECT_EQ(fx.listener->batches, c.properties);
        // One element stands for the 41. Setting twice is told twice, even though the record keeps
        // only the value before the first.
        EXPECT_EQ(fx.listener->events.count(QStringLiteral("position T7")), c.moves);
        EXPECT_EQ(fx.listener->events.count(QStringLiteral("scale T7")), c.scales);
        EXPECT_EQ(fx.listener->events.count(QStringLiteral("rotation T7")), c.rotations);
        // One step with one action in it, not one for each element or property.
        ASSERT_EQ(fx.undo().undoStackSummary().size(), 1u);
        EXPECT_EQ(fx.undo().undoStackSummary().front().actionCount, 1u);
        EXPECT_EQ(fx.document->m_needsSaveCount > 0, true);

        fx.undo().undo();
        EXPECT_TRUE(valuesOfAll() == before);
        // Undo and redo are told like the change itself, property by property, so the running
        // count grows by the same number each time.
        EXPECT_EQ(fx.listener->batches, 2 * c.properties);
        ASSERT_EQ(fx.undo().redoStackSummary().size(), 1u);
        EXPECT_EQ(fx.undo().redoStackSummary().front().actionCount, 1u);
        fx.undo().redo();
        EXPECT_TRUE(valuesOfAll() == after);
        EXPECT_EQ(fx.listener->batches, 3 * c.properties);
        // A second undo after the redo shows that the record still holds the first values and not
        // those passed on the way.
        fx.undo().undo();
        EXPECT_TRUE(valuesOfAll() == before);
    }
}

// A change an element records on its own while a batch is open (an anchor point, which moves the
// position with it) is undone in the order the changes were made: the anchor set about a scale
// and set back after it puts the position back exactly as without a batch.
TEST(ZLElementSettersTest, ABatchKeepsTheUndoOrderOfChangesRecordedBetweenItsOwn)
{
    // From (200, 200) at 100 by 50: the anchor at the corner moves the position to (150, 175), the
    // scale (3, 2) leaves it there, and the anchor set back adds (50, 25) times (3, 2), which
    // gives (300, 225). The element has grown about its corner, and its position has changed for
    // good.
    const auto scaleAboutCorner = [](ZLElement& element) {
        const QPointF anchor = element.anchorPoint();
        element.setAnchorPoint(QPointF(0, 0));
        element.setScale(QPointF(3, 2));
        element.setAnchorPoint(anchor);
        element.setZRotation(0.5);
    };
    // The same edit with and without a batch, held to the same result.
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "one by one");
        SetterFixture fx;
        const QPointF position = fx.element->position();
        const QPointF scale = fx.element->scale();
        // Opened before the batch and closed after it, so the record the batch makes on closing
        // falls into the same step as the anchor changes.
        fx.undo().beginUndoGrouping();
        {
            // The optional allows the batch to be opened only when wanted and still ends it at the
            // closing brace.
            std::optional<ZLElementEditBatchScope> batch;
            if (batched)
                batch.emplace(fx.project);
            scaleAboutCorner(*fx.element);
        }
        fx.undo().endUndoGrouping();
        // Makes sure there is a move to take back, from (200, 200) to (300, 225).
        EXPECT_NE(fx.element->position(), position);
        fx.undo().undo();
        EXPECT_NEAR(fx.element->position().x(), position.x(), 1e-9);
        EXPECT_NEAR(fx.element->position().y(), position.y(), 1e-9);
        EXPECT_EQ(fx.element->scale(), scale);
        EXPECT_EQ(fx.element->zRotation(), 0.0);
    }
}
