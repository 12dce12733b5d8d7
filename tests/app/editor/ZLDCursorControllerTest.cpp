// Canvas cursors: the cursor and angle for every location code under rotation and mirroring, the
// tool cursors, kept versus fresh cursors, and the turning of pictures.
#include "app/editor/ZLDCursorController.h"
#include "app/editor/ZLDCursorImages.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks the shared cursor controller in three ways: by location code, by tool state, and by the
// pictures its cursors are drawn from. The location test runs a table and compares returned
// values, so it needs no widget. The tool test compares addresses to show that a cursor is kept,
// then sets cursors on a plain QWidget and reads the result back through its cursorImageName
// property. The picture test asks the image source directly, without the controller.
TEST(ZLDCursorControllerTest, CursorAndAngleForEveryLocation)
{
    struct Case {
        ZaltroEditorLocation code;
        double net;
        bool inverted;
        float fromAnchor;
        const char* image;
        float degrees;
    };
    // Codes 0 to 19 each appear at least once. Resize codes 1 to 8 stay at 0 degrees, even code 1
    // with a net of 300. Corner codes add an offset to the net angle: code 10 gives 360 - 45 =
    // 315, or 360 + 45 = 405 when inverted. Code 18 ignores the net and takes the anchor angle
    // less 45, so 90 gives 45.
    const Case cases[] = {
        {0, 360, false, 0, "cursor_select", 0},        {9, 360, false, 0, "cursor_select", 0},
        {1, 300, false, 0, "HorizontalCursor", 0},     {3, 0, false, 0, "HorizontalCursor", 0},
        {2, 0, false, 0, "VerticalCursor", 0},         {4, 0, false, 0, "VerticalCursor", 0},
        {5, 0, false, 0, "UpwardDiagonalCursor", 0},   {8, 0, false, 0, "UpwardDiagonalCursor", 0},
        {6, 0, false, 0, "DownwardDiagonalCursor", 0}, {7, 0, false, 0, "DownwardDiagonalCursor", 0},
        {14, 360, false, 0, "cursor_transform", 360},  {13, 330, false, 0, "cursor_transform", 330},
        {10, 360, false, 0, "cursor_transform", 315},  {10, 360, true, 0, "cursor_transform", 405},
        {17, 270, false, 0, "cursor_transform", 225},  {11, 360, false, 0, "cursor_transform", 450},
        {16, 300, true, 0, "cursor_transform", 390},   {12, 360, false, 0, "cursor_transform", 225},
        {15, 360, true, 0, "cursor_transform", 495},   {18, 360, false, 0, "cursor_rotate", -45},
        {18, 360, false, 90, "cursor_rotate", 45},     {19, 10, true, 30, "AnchorPointCursor", 0},
    };
    const ZLDCursorController& controller = ZLDCursorController::sharedController();
    for (const Case& c : cases) {
        const std::optional<ZLDCursor> cursor = controller.cursorForEventLocation(c.code, c.net, c.inverted, c.fromAnchor, 0);
        ASSERT_TRUE(cursor.has_value()) << c.code;
        EXPECT_EQ(cursor->imageName, QString::fromLatin1(c.image)) << c.code;
        // Angles are compared as they come, not reduced to one turn: 450 and -45 are expected
        // results.
        EXPECT_FLOAT_EQ(cursor->turnedByDegrees, c.degrees) << c.code << " net " << c.net;
    }
    // -1 and 20 are the nearest codes on either side of the table's range.
    for (ZaltroEditorLocation outside : {-1, 20, 99}) {
        EXPECT_FALSE(controller.cursorForEventLocation(outside, 0, false, 0, 0).has_value());
    }
}

TEST(ZLDCursorControllerTest, ToolCursorsAreKeptAndTurnedCursorsAreMadeAnew)
{
    const ZLDCursorController& controller = ZLDCursorController::sharedController();
    // Comparing addresses proves that the same kept cursor is handed out, not an equal copy.
    EXPECT_EQ(controller.selectionCursorForState(0), &ZLDCursorController::selectCursor());
    EXPECT_EQ(controller.selectionCursorForState(1), &ZLDCursorController::directCursor());
    EXPECT_EQ(controller.selectionCursorForState(2), &ZLDCursorController::handCursor());
    EXPECT_EQ(controller.selectionCursorForState(3), nullptr);
    EXPECT_EQ(&ZLDCursorController::selectCursor(), &ZLDCursorController::selectCursor());
    EXPECT_EQ(ZLDCursorController::selectCursor().cursor.hotSpot(), QPoint(5, 5));
    EXPECT_EQ(ZLDCursorController::handCursor().cursor.hotSpot(), QPoint(0, 0));
    EXPECT_EQ(ZLDCursorController::verticalCursor().cursor.hotSpot(), QPoint(12, 12));

    // A turned cursor's hot spot is the centre of the turned picture (44 points square at 45 degrees).
    const ZLDCursor turned = ZLDCursorController::transformCursorRotatedBy(45.0f);
    EXPECT_EQ(turned.cursor.hotSpot(), QPoint(22, 22));

    // A state outside the tools leaves the cursor unchanged.
    QWidget view;
    // State 1 goes first so that there is a known name to keep; state 7 and location 42 must then
    // both leave it alone.
    controller.setSelectionCursorForState(&view, 1);
    controller.setSelectionCursorForState(&view, 7);
    EXPECT_EQ(view.property("cursorImageName").toString(), QStringLiteral("cursor_direct"));
    controller.setCursorForEventLocation(&view, 42, 0, false, 0, 0);
    EXPECT_EQ(view.property("cursorImageName").toString(), QStringLiteral("cursor_direct"));
}

TEST(ZLDCursorControllerTest, EveryCursorPictureIsDrawn)
{
    for (const char* name : {"VerticalCursor", "HorizontalCursor", "DownwardDiagonalCursor", "UpwardDiagonalCursor",
                             "AnchorPointCursor", "cursor_transform", "cursor_rotate", "cursor_select", "cursor_direct",
                             "cursor_hand", "cursor_hand_closed"}) {
        const QImage image = ZLDCursorImages::imageNamed(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull()) << name;
        // Both loops stop at the first pixel with any opacity, so a picture fails only when it is
        // transparent throughout.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << name;
    }
    // An unknown name gives a null image, which is what makes the null check above meaningful.
    EXPECT_TRUE(ZLDCursorImages::imageNamed(QStringLiteral("nothing")).isNull());
}

} // namespace
