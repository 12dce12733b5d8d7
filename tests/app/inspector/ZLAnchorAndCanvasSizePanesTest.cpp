// The anchor point and canvas size panes driven through their real fields.
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "tests/app/inspector/InspectorTestSupport.h"

namespace {

using inspectortest::holdKey;
using inspectortest::InspectorFixture;
using inspectortest::key;
using inspectortest::scrub;
using inspectortest::type;

// Each rightward movement counts as one step of 0.1, whatever its length. The movements range from
// 1 to 30 points and add up to 66, yet the result is 0.5 + 12 × 0.1 = 1.7. That is also above 1,
// so the anchor is not held within the element's bounds.
TEST(ZLAnchorPointPaneTest, TwelveDragsRightMoveTheAnchorByOnePointTwoInOneUndoStep)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.select({photo});
    ZLDPropertyAnchorPointViewController* pane = f.inspector->anchorVC();
    EXPECT_EQ(pane->anchorXField()->text(), QStringLiteral("0.5"));
    EXPECT_EQ(pane->anchorYField()->text(), QStringLiteral("0.5"));
    // Kept so that the end of the test can show that scrubbing the anchor and undoing it leave the
    // element where it was on the canvas.
    const QPointF canvasPosition = photo->position();
    const std::size_t base = f.undoSteps();

    scrub(pane->anchorXField(), {1, 9, 2, 30, 1, 1, 1, 1, 5, 5, 5, 5});

    // Compared with a tolerance because 0.1 has no exact binary form and the steps may add up a
    // small rounding error. The field still has to show a plain 1.7.
    EXPECT_NEAR(photo->anchorPoint().x(), 1.7, 1e-9);
    EXPECT_EQ(pane->anchorXField()->text(), QStringLiteral("1.7"));
    EXPECT_FALSE(pane->groupingScrubbyUndos());
    // Twelve writes are grouped into a single step, so the one undo below takes the anchor all the
    // way back to 0.5 rather than to 1.6.
    EXPECT_EQ(f.undoSteps(), base + 1);
    f.undo()->undo();
    EXPECT_DOUBLE_EQ(photo->anchorPoint().x(), 0.5);
    EXPECT_EQ(photo->position(), canvasPosition);
}

TEST(ZLAnchorPointPaneTest, ArrowStepsApplyToEachElementAndBadTextWritesNothing)
{
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(100, 100), QSizeF(50, 50));
    auto b = f.addElement("B", QPointF(200, 100), QSizeF(50, 50));
    // The setup change is kept off the undo stack, so that only edits made through the pane are
    // recorded. It leaves x mixed (0.5 and 0) while y is 0.5 for both elements.
    f.undo()->disableUndoRegistration();
    b->setAnchorPoint(QPointF(0, 0.5));
    f.undo()->enableUndoRegistration();
    f.select({a, b});
    ZLDPropertyAnchorPointViewController* pane = f.inspector->anchorVC();
    // Mixed values show as an empty field, while a value that all selected elements share is shown
    // as it is.
    EXPECT_EQ(pane->anchorXField()->text(), QString());
    EXPECT_EQ(pane->anchorYField()->text(), QStringLiteral("0.5"));

    // A plain arrow moves the value by 0.01, so y goes from 0.5 to 0.51. With Shift the step is
    // 0.1, so the next key takes it from 0.51 down to 0.41.
    key(pane->anchorYField(), Qt::Key_Up);
    EXPECT_NEAR(a->anchorPoint().y(), 0.51, 1e-9);
    EXPECT_NEAR(b->anchorPoint().y(), 0.51, 1e-9);
    key(pane->anchorYField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(a->anchorPoint().y(), 0.41, 1e-9);
    EXPECT_NEAR(b->anchorPoint().y(), 0.41, 1e-9);

    const std::size_t steps = f.undoSteps();
    // Text must read as a finite number from start to end: "0.5x" is refused despite its numeric
    // start, and "inf" although it parses as a floating point value. As x is mixed here, a
    // wrongful write would show up in at least one of the two elements.
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("0.5x"), QStringLiteral("inf")}) {
        type(pane->anchorXField(), text);
        f.settle();
        EXPECT_DOUBLE_EQ(a->anchorPoint().x(), 0.5);
        EXPECT_DOUBLE_EQ(b->anchorPoint().x(), 0);
    }
    // Refused text must not leave an empty step on the undo stack either.
    EXPECT_EQ(f.undoSteps(), steps);
    EXPECT_FALSE(pane->groupingDeltaUndos());

    // A valid number replaces the mixed values, so both elements end up with the same x.
    type(pane->anchorXField(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(a->anchorPoint().x(), 1);
    EXPECT_DOUBLE_EQ(b->anchorPoint().x(), 1);
}

// A gesture sets the anchor point of every selected element: with many selected the pane reads
// the selection once for all of them, not once for each (that was quadratic in the selection).
TEST(ZLAnchorPointPaneTest, AnchorChangesOfAManySelectionRefreshThePaneOnce)
{
    // The two sizes lie on either side of the limit of 100 selected elements at which the pane
    // changes how it refreshes.
    for (const int selected : {2, 150}) {
        SCOPED_TRACE(selected);
        InspectorFixture f;
        std::vector<std::shared_ptr<ZLElement>> elements;
        for (int i = 0; i < selected; ++i)
            elements.push_back(f.addElement(QStringLiteral("E%1").arg(i), QPointF(10 * i, 100), QSizeF(20, 20)));
        f.select(elements);
        ZLDPropertyAnchorPointViewController* pane = f.inspector->anchorVC();
        // The counter has already run while elements were selected, so only the difference from
        // here on is compared.
        const uint64_t before = pane->anchorChangeRefreshes();
        for (const auto& element : elements)
            element->setAnchorPoint(QPointF(0.25, 0.75));
        // The single refresh of a large selection is put off to the event loop, so it has to run
        // before the counter and the fields are read.
        QCoreApplication::processEvents();
        const uint64_t refreshes = pane->anchorChangeRefreshes() - before;
        // Up to 100 elements, each anchor change refreshes the pane at once, which gives 2 for the
        // first round. With 150 selected the changes are merged into 1.
        EXPECT_EQ(refreshes, selected <= 100 ? uint64_t(selected) : 1u);
        EXPECT_EQ(pane->anchorXField()->text(), QStringLiteral("0.25"));
        EXPECT_EQ(pane->anchorYField()->text(), QStringLiteral("0.75"));
    }
}

TEST(ZLAnchorPointPaneTest, OnlyArrowCommandsOpenAnUndoGroup)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.select({photo});
    ZLDPropertyAnchorPointViewController* pane = f.inspector->anchorVC();
    for (Qt::Key other : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Left, Qt::Key_Home}) {
        // Only the press is sent. A group opened by mistake would therefore still be open when it
        // is checked, with no release to close it.
        QKeyEvent press(QEvent::KeyPress, other, Qt::NoModifier);
        QApplication::sendEvent(pane->anchorXField(), &press);
        EXPECT_FALSE(pane->groupingDeltaUndos()) << other;
    }
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(pane->anchorXField(), &up);
    EXPECT_TRUE(pane->groupingDeltaUndos());
    // The release of the key is what closes the group. Without it the undo manager would stay at a
    // nesting level above 0 and later edits would fall into the same step.
    pane->keyUp();
    EXPECT_FALSE(pane->groupingDeltaUndos());
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
}

TEST(ZLCanvasSizePaneTest, TypedSizesSwapAndOrientation)
{
    InspectorFixture f;
    ZLPropertyCanvasSizeViewController* pane = f.inspector->canvasSizeVC();
    f.undo()->disableUndoRegistration();
    // A square canvas is the boundary case: it does not count as landscape, which needs a width
    // greater than the height.
    f.canvas()->setSize(QSizeF(1500, 1500));
    f.undo()->enableUndoRegistration();
    EXPECT_EQ(pane->widthField()->text(), QStringLiteral("1500"));
    EXPECT_FALSE(pane->showsLandscape());

    type(pane->widthField(), QStringLiteral("1920"));
    EXPECT_EQ(f.canvas()->size(), QSizeF(1920, 1500));
    EXPECT_TRUE(pane->showsLandscape());
    pane->swapButton()->click();
    EXPECT_EQ(f.canvas()->size(), QSizeF(1500, 1920));
    EXPECT_FALSE(pane->showsLandscape());
    EXPECT_EQ(pane->swapButton()->toolTip(), QStringLiteral("Swap Width and Height"));

    struct TypedCase {
        QString text;
        QSizeF size;
    };
    // The cases run in order on one canvas, so each starts from the width the last one left.
    // Numbers below 1 are raised to 1, text that is no number leaves the width of 1 as it was, and
    // 640.9 keeps its fraction.
    const TypedCase cases[] = {
        {"0", QSizeF(1, 1920)},   {"-40", QSizeF(1, 1920)},  {"abc", QSizeF(1, 1920)},
        {"", QSizeF(1, 1920)},    {"640.9", QSizeF(640.9, 1920)},
    };
    for (const TypedCase& c : cases) {
        type(pane->widthField(), c.text);
        EXPECT_EQ(f.canvas()->size(), c.size) << c.text.toStdString();
    }
    // A side past the largest one is cut to it, and the field shows what the canvas took, also
    // when the canvas already had that size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        type(pane->heightField(), QStringLiteral("2147483647"));
        EXPECT_EQ(f.canvas()->size(), QSizeF(640.9, 16384));
        EXPECT_EQ(pane->heightField()->text(), QStringLiteral("16384"));
    }
}

TEST(ZLCanvasSizePaneTest, AScrubAddsTheMouseMovementAndAHeldKeyStopsAtOnePoint)
{
    InspectorFixture f;
    ZLPropertyCanvasSizeViewController* pane = f.inspector->canvasSizeVC();
    f.undo()->disableUndoRegistration();
    f.canvas()->setSize(QSizeF(25, 300));
    f.undo()->enableUndoRegistration();
    const std::size_t base = f.undoSteps();

    // Here the distance counts, unlike in the anchor pane: 3 + 5 - 2 = 6, so the height goes from
    // 300 to 306. The three movements still make one undo step.
    scrub(pane->heightField(), {3, 5, -2});
    EXPECT_EQ(f.canvas()->size(), QSizeF(25, 306));
    EXPECT_EQ(pane->heightField()->text(), QStringLiteral("306"));
    EXPECT_EQ(f.undoSteps(), base + 1);
    f.undo()->undo();
    EXPECT_EQ(f.canvas()->size(), QSizeF(25, 300));

    // Four steps of ten would take 25 to -15, so the width stops at 1. One undo then restores 25,
    // which shows that the whole hold is a single step.
    holdKey(pane->widthField(), Qt::Key_Down, 4, Qt::ShiftModifier);
    f.settle();
    EXPECT_EQ(f.canvas()->size(), QSizeF(1, 300));
    EXPECT_FALSE(pane->groupingDeltaUndos());
    f.undo()->undo();
    EXPECT_EQ(f.canvas()->size(), QSizeF(25, 300));
}

TEST(ZLCanvasSizePaneTest, ShownOnlyInSetupModeWithNothingSelected)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    ZLPropertyCanvasSizeViewController* pane = f.inspector->canvasSizeVC();
    EXPECT_TRUE(pane->shouldDisplayPropertyPane());
    f.select({photo});
    EXPECT_FALSE(pane->shouldDisplayPropertyPane());
    // The selection is emptied first because a selected element hides the pane by itself. After
    // that only the selected animation can be the reason.
    f.select({});
    f.selection()->deselectAllElements();
    f.selectAnimation();
    EXPECT_FALSE(pane->shouldDisplayPropertyPane());
}

} // namespace
