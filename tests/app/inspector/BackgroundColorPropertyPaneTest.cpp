/*
 * Checks that the colour well, the canvas and the undo stack agree about the canvas background
 * colour. A colour enters through the well, either directly or by way of its colour dialog, and is
 * read back from canvas(); a change made on the canvas is read back from the well. The fixture
 * binds its pane to the document before each test body runs. Where undo steps matter, settle() is
 * called after a choice and before the next action or count.
 */
#include "app/inspector/BackgroundColorPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/inspector/ZLColorWell.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The document comes from a base and the pane is a member, so the document exists before the pane
// is bound to it and is still there when the pane is destroyed.
struct BackgroundColorPaneTest : panetest::PaneDocument, ::testing::Test {
    BackgroundColorPropertyPane pane;
    BackgroundColorPaneTest() { pane.setDocument(document); }
    // Only alpha is compared, so a well with no colour may hold any red, green and blue.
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

    // The single undo below must bring the colour back, so the removal has to be a step apart from
    // the choice.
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
    // Green is a marker: a well that reacted to the image's change would turn blue.
    pane.backgroundColorWell()->setColor(Qt::green);
    image->setBackgroundColor(platform::Color {0, 0, 1, 1});
    EXPECT_EQ(pane.backgroundColorWell()->color(), QColor(Qt::green));
    canvas()->setBackgroundColor(platform::Color {0, 0, 1, 1});
    EXPECT_EQ(pane.backgroundColorWell()->color(), QColor(Qt::blue));
}

// The well's colour dialog up, as a click on the well brings it. The dialog may run an event loop
// of its own until it closes: `whileUp` runs once it is up, from the event loop either way.
void clickWellAndWhileTheDialogIsUp(ZLColorWell* well, const std::function<void()>& whileUp)
{
    bool ran = false;
    // Queued before the click, because the click may not return until the dialog closes; a timer
    // set after it would then come too late.
    QTimer::singleShot(0, [&] {
        ran = true;
        whileUp();
    });
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ran; }));
}

QColorDialog* shownColorDialog()
{
    // A hidden dialog is passed over, so a null answer means that none is on screen.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QColorDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST_F(BackgroundColorPaneTest, TheColourAcceptedInTheDialogIsTheCanvasBackgroundInOneStep)
{
    pane.show();
    settle();
    const std::size_t steps = undoSteps();
    const QColor halfBlue(0, 0, 255, 128); // the dialog holds 8 bits a channel
    // A failed ASSERT in here leaves only the lambda; the checks after the call still run.
    clickWellAndWhileTheDialogIsUp(pane.backgroundColorWell(), [&] {
        QColorDialog* dialog = shownColorDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        dialog->setCurrentColor(halfBlue);
        dialog->accept();
    });
    settle();
    ASSERT_TRUE(canvas()->backgroundColor());
    EXPECT_EQ(*canvas()->backgroundColor(), platform::Color::fromQColor(halfBlue));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(shownColorDialog());
}

// The pane (with its well) can go while the dialog is up: its window closed by a quit, a revert
// or a signal. The dialog goes with it and its colour reaches nobody.
TEST_F(BackgroundColorPaneTest, TheColourDialogGoesWithTheWell)
{
    // On the heap, since the lambda deletes it while its dialog is up.
    auto* shown = new BackgroundColorPropertyPane;
    shown->setDocument(document);
    shown->show();
    settle();
    // The pointer is also null if no dialog ever appeared, so wasUp records separately that one
    // did.
    QPointer<QColorDialog> dialog;
    bool wasUp = false;
    clickWellAndWhileTheDialogIsUp(shown->backgroundColorWell(), [&] {
        dialog = shownColorDialog();
        wasUp = dialog;
        delete shown;
    });
    settle();
    EXPECT_TRUE(wasUp);
    EXPECT_TRUE(dialog.isNull()) << "the dialog went with the well";
    EXPECT_FALSE(shownColorDialog());
    EXPECT_FALSE(canvas()->backgroundColor());
}

} // namespace
