#include "app/inspector/BackgroundColorPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/inspector/ZLColorWell.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct BackgroundColorPaneTest : panetest::PaneDocument, ::testing::Test {
    BackgroundColorPropertyPane pane;
    BackgroundColorPaneTest() { pane.setDocument(document); }
    bool wellIsClear() const { return pane.backgroundColorWell()->color().alpha() == 0; }
};

TEST_F(BackgroundColorPaneTest, ChosenColourKeepsItsOpacityAndTrashUndoesInOneStep)
{
    EXPECT_TRUE(wellIsClear()) << "a new document has no background colour";
    const QColor halfRed = QColor::fromRgbF(1, 0, 0, 0.5);
    pane.backgroundColorWell()->chooseColor(halfRed);
    ASSERT_TRUE(canvas()->backgroundColor());
    EXPECT_EQ(*canvas()->backgroundColor(), platform::Color::fromQColor(halfRed));
    EXPECT_DOUBLE_EQ(pane.backgroundColorWell()->color().alphaF(), halfRed.alphaF());

    settle();
    QTest::mouseClick(pane.trashButton(), Qt::LeftButton);
    EXPECT_FALSE(canvas()->backgroundColor());
    EXPECT_TRUE(wellIsClear());
    undoOnce();
    ASSERT_TRUE(canvas()->backgroundColor());
    EXPECT_EQ(pane.backgroundColorWell()->color(), halfRed);
}

TEST_F(BackgroundColorPaneTest, ShownForTheCanvasInSetupModeWithoutVideo)
{
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    auto image = addImage(QStringLiteral("I"));
    select({image});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    select({});
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    selectAnimation();
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());

    BackgroundColorPropertyPane orphan;
    EXPECT_FALSE(orphan.shouldDisplayPropertyPane());
    orphan.actionRemoveColor();
}

TEST_F(BackgroundColorPaneTest, OtherElementsColoursLeaveTheWellAlone)
{
    auto image = addImage(QStringLiteral("I"));
    pane.backgroundColorWell()->setColor(Qt::green);
    image->setBackgroundColor(platform::Color {0, 0, 1, 1});
    EXPECT_EQ(pane.backgroundColorWell()->color(), QColor(Qt::green));
    canvas()->setBackgroundColor(platform::Color {0, 0, 1, 1});
    EXPECT_EQ(pane.backgroundColorWell()->color(), QColor(Qt::blue));
}

} // namespace
