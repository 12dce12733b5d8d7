// Windows open inside the screen they open on, and a question about a document is asked over
// that document's window, wherever the user was.
#include "app/shell/PreferencesWindowController.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/ui/support/ZLDWindowPlacement.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace shelltest;

// Checks where windows, pop-ups and alerts land on screen. The first two tests feed plain
// rectangles to the placement functions and compare exact results, so no window is needed. The
// others open real windows and run the event loop, because frames, activation and modal boxes
// exist only once events are processed. Tests that raise an alert queue a timer first, since the
// call that shows the box blocks until a button is clicked.
TEST(ZLDWindowPlacement, AWindowFitsWithItsFrameInTheAvailableAreaCentred)
{
    struct Case {
        const char* what;
        QSize wanted;
        QRect available;
        QRect placed;
    };
    // Left, top, right, bottom: the frame adds 16 to the width and 48 to the height, and the
    // content starts 8 right of and 40 below the frame's corner.
    const QMargins frame(8, 40, 8, 8);
    // The framed window is centred, then the frame is taken off. For 1280 wide in 1600, (1600 -
    // 1296) / 2 + 8 gives x = 160. A height of 800 in 740 is cut to 740 - 48 = 692.
    const Case cases[] = {
        {"fits", {1280, 800}, {0, 0, 1600, 1000}, {160, 116, 1280, 800}},
        {"too tall for a panel's screen", {1280, 800}, {0, 28, 1366, 740}, {43, 68, 1280, 692}},
        {"on a second screen", {400, 300}, {1600, 0, 1920, 1080}, {2360, 406, 400, 300}},
        {"larger both ways", {3000, 2000}, {0, 0, 800, 600}, {8, 40, 784, 552}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = ZLDWindowPlacement::placedGeometry(c.wanted, c.available, frame);
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame)));
    }
}

// The half of the window holding the button decides which edges line up: left edges in the left
// half, right edges in the right half. The pop-up sits above the button, or below it when there is
// no room.
TEST(ZLDWindowPlacement, APopUpOpensAboveItsButtonTowardsTheMiddleOfItsWindowInsideTheScreen)
{
    struct Case {
        const char* what;
        QRect anchor;
        QRect window;
        QRect placed;
    };
    const QRect screen(0, 0, 1600, 1000);
    const QRect whole(0, 0, 1600, 1000);
    const QSize size(160, 80);
    // At 1200 the button ends at 1224, so x is 1224 - 160 = 1064 and y is 680 - 80 = 600. With the
    // button at y = 10 the pop-up goes below, at 10 + 20 = 30. In the last case 84 - 160 = -76 is
    // held at the screen's edge, 0.
    const Case cases[] = {
        {"right half of the window", {1200, 680, 24, 20}, whole, {1064, 600, 160, 80}},
        {"at the screen's top", {1200, 10, 24, 20}, whole, {1064, 30, 160, 80}},
        {"left half of the window", {220, 500, 24, 20}, whole, {220, 420, 160, 80}},
        {"left half of a window on the screen's right", {1020, 500, 24, 20}, {1000, 0, 600, 1000}, {1020, 420, 160, 80}},
        {"right half of a window on the screen's left", {500, 500, 24, 20}, {0, 0, 600, 1000}, {364, 420, 160, 80}},
        {"at the screen's right edge", {1590, 500, 8, 20}, {1400, 0, 200, 1000}, {1438, 420, 160, 80}},
        {"at the screen's left edge", {2, 500, 8, 20}, {0, 0, 600, 1000}, {2, 420, 160, 80}},
        {"wider than the screen's room to the left", {60, 500, 24, 20}, {0, 0, 100, 1000}, {0, 420, 160, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZLDWindowPlacement::popUpGeometry(size, c.anchor, c.window, screen), c.placed);
    }
}

TEST(ZLDWindowPlacement, DocumentAndPreferencesWindowsOpenInsideTheirScreen)
{
    clearSettings();
    DocumentFixture fixture;
    ZLDWindow* window = fixture.wc->makeWindow();
    window->show();
    testsupport::pumpEvents();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry())) << "document window";

    ZLAppDelegate delegate;
    delegate.openPreferences();
    QWidget* preferences = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("PreferencesWindowController") && top->isVisible())
            preferences = top;
    // Stops here when no visible window has that object name, as the lines below dereference the
    // pointer.
    ASSERT_TRUE(preferences);
    testsupport::pumpEvents();
    EXPECT_TRUE(available.contains(preferences->frameGeometry())) << "preferences";
    // Wide enough for its pop-up and labels, not the tabs' bare minimum.
    EXPECT_GE(preferences->width(), 480);
    EXPECT_GE(preferences->height(), 300);
    preferences->close();
}

TEST(ZLDDocumentAlertPlacement, SaveQuestionIsAskedOverItsDocumentsWindow)
{
    clearSettings();
    // The presenter is shared state, so the previous one is kept and put back at the end.
    const platform::alerts::Presenter previous = platform::alerts::setPresenter(&ZLDAlertPresenter::present);
    DocumentFixture fixture;
    ZLDWindow* window = fixture.wc->makeWindow();
    window->show();
    // Marks the document as edited, which is what makes closing its window ask.
    fixture.document->updateChangeCount(platform::Document::ChangeType::Done);
    // The user is in another window (Preferences) when the question comes.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Preferences"));
    elsewhere.show();
    elsewhere.activateWindow();
    // The other window must really be active first; otherwise a box placed over the active window
    // would pass too.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    QWidget* askedOver = nullptr;
    // Runs inside the message box's own event loop, while close() below is still waiting, so the
    // captured locals are alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        askedOver = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        // Clicking Cancel ends the modal loop and lets close() return false.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    EXPECT_FALSE(window->close()) << "Cancel keeps the window";
    EXPECT_EQ(askedOver, window);
    platform::alerts::setPresenter(previous);
    // Clears the edit so the document is no longer marked as changed when the fixture goes.
    fixture.document->updateChangeCount(platform::Document::ChangeType::Cleared);
}

// An alert's sentence reads on a line or two, not wrapped into a narrow column.
TEST(ZLDDocumentAlertPlacement, AlertTextsWrapAtAReadableWidth)
{
    platform::Alert alert;
    alert.messageText = QStringLiteral("Cannot Export");
    alert.informativeText = QStringLiteral("Cannot export as PNG or Mov when canvas width or height is '0'");
    alert.buttons = {QStringLiteral("OK")};
    int lines = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // Qt's own object name for the label that holds a message box's informative text.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        // Whole lines only: a height of 34 with a line spacing of 17 gives 2.
        lines = label->height() / label->fontMetrics().lineSpacing();
        box->buttons().front()->click();
    });
    EXPECT_EQ(ZLDAlertPresenter::present(alert).button, 0);
    // Also fails when the timer's checks stopped early and left the count at 0.
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 2);
}
