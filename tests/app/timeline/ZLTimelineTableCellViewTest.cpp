/*
 * Checks the controls in a timeline row: the cell that shows a timeline's label and loop mode, and
 * the two buttons for looping and keyframes. The cell tests build a real project and hand its
 * timelines to one reused cell, then read back the label and the button image. The button tests
 * need no project: they set a size or mode directly, send mouse events, and compare signals,
 * paths, fill colours and drawn pixels. Expected images and colours come from the current theme or
 * the button's own highlight colour.
 */
#include "app/timeline/ZLTimelineTableCellView.h"

#include "app/timeline/ZLKeyframeButton.h"
#include "app/timeline/ZLLoopButton.h"
#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"
#include "tests/app/ui/UiTestEvents.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCursor>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString loopImageName(const ZLLoopButton& button) { return ZLDImage::nameOfImage(button.image()); }

// Each mode but 0 and 1 gives the reverse image here, so callers must pass 0, 1 or 2. A raw mode
// such as 4, for which the button shows the image of mode 1, has to be mapped first.
QString loopImageForMode(int64_t mode)
{
    const auto theme = ZLDThemeManager::currentTheme();
    switch (mode) {
    case 0: return ZLDImage::nameOfImage(theme->loopOFFBoxIMG());
    case 1: return ZLDImage::nameOfImage(theme->loopONBoxIMG());
    default: return ZLDImage::nameOfImage(theme->loopReverseBoxIMG());
    }
}

// A project with one element whose x translation and opacity have keyframes in an animation.
class RowControls : public ::testing::Test, public shelltest::DocumentFixture {
protected:
    void SetUp() override
    {
        const auto project = document->project();
        // Registration is off while the project is filled, so the setup leaves no undo steps
        // behind. It must be paired with the enable call at the end.
        project->undoManager()->disableUndoRegistration();
        element = ZLElement::create();
        project->canvas()->insertSubelement(element, 0);
        // The keyframe setters below take no animation, so one is added and selected before they
        // run.
        const auto animation = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->setSelectedAnimation(animation);
        // The setter returns the new keyframe, and the timeline is reached through it. The second
        // translation keyframe, at 900, goes on the same element and property.
        xTranslation = ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 20, 500, false)->timeline();
        ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 60, 900, false);
        opacity = ZLElementKeyframes::setOpacityAtTimeInMS(*element, 0.5, 700, false)->timeline();
        project->undoManager()->enableUndoRegistration();
    }

    std::shared_ptr<ZLElement> element;
    std::shared_ptr<ZLKeyedPropertyTimeline> xTranslation;
    std::shared_ptr<ZLKeyedPropertyTimeline> opacity;
};

} // namespace

TEST_F(RowControls, CellShowsTheTimelinesLabelAndLoopMode)
{
    ZLTimelineTableCellView cell;
    struct Case {
        ZLKeyedPropertyTimelineRepeatBehavior behavior;
        int64_t loopMode;
    };
    // Each mode differs from the one before it, so a stale button would fail. The last case leaves
    // mode 1 showing, which makes the 0 expected for the opacity timeline below a real change.
    const Case cases[] = {
        {ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse, 2},
        {ZLKeyedPropertyTimelineRepeatBehavior::Never, 0},
        {ZLKeyedPropertyTimelineRepeatBehavior::Forever, 1},
    };
    for (const Case& c : cases) {
        xTranslation->setRepeatBehavior(c.behavior);
        // The same timeline is set again on each pass, so the cell must pick up its new repeat
        // behaviour even though the pointer has not changed.
        cell.setRepresentedTimeline(xTranslation);
        EXPECT_EQ(cell.representedTimeline(), xTranslation);
        EXPECT_EQ(cell.propertyLabel()->text(), QStringLiteral("X Translation:"));
        EXPECT_EQ(cell.loopButton()->loopMode(), c.loopMode);
        EXPECT_EQ(loopImageName(*cell.loopButton()), loopImageForMode(c.loopMode));
    }

    // A reused cell takes the next row's timeline.
    cell.setRepresentedTimeline(opacity);
    EXPECT_EQ(cell.propertyLabel()->text(), QStringLiteral("Opacity:"));
    EXPECT_EQ(cell.loopButton()->loopMode(), 0);

    // The cell holds its timeline weakly.
    cell.setRepresentedTimeline(nullptr);
    EXPECT_EQ(cell.representedTimeline(), nullptr);
    EXPECT_TRUE(cell.propertyLabel()->text().isEmpty());
}

TEST(LoopButton, ImagesByModeAndClicksLeaveTheModeToTheOwner)
{
    ZLLoopButton button;
    struct Case {
        int64_t mode;
        const char* shownAs; // the mode whose image shows
    };
    // The button keeps whatever number it is given; only the image is mapped. In these cases 0
    // shows off, 2 and 3 show reverse, and the rest, negative and huge values included, show on.
    const Case cases[] = {{1, "1"}, {2, "2"}, {0, "0"}, {3, "2"}, {1, "1"}, {4, "1"}, {-1, "1"}, {INT64_MAX, "1"}};
    for (const Case& c : cases) {
        button.setLoopMode(c.mode);
        EXPECT_EQ(button.loopMode(), c.mode);
        EXPECT_EQ(loopImageName(button), loopImageForMode(QByteArray(c.shownAs).toLongLong())) << c.mode;
    }

    button.setLoopMode(1);
    button.resize(18, 18);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    uitest::mouseClick(&button, QPoint(9, 9));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.loopMode(), 1);
    EXPECT_FALSE(button.isChecked());
}

TEST(KeyframeButton, DiamondInsideTheBounds)
{
    const QPainterPath diamond = ZLKeyframeButton::keyframePathInRect(QRectF(0, 0, 20, 20));
    // The loop below reads elements 0 to 3, so a shorter path must stop the test. Closing the
    // outline may add a fifth element.
    ASSERT_GE(diamond.elementCount(), 4);
    // The top and bottom corners are inset by 12% of the height, here 2.4, and the side corners
    // lie a quarter of the width in, at 5 and 15. Rounding to float shifts 2.4 by about 1e-7,
    // within the tolerances used.
    const float dy = float(20 * 0.12);
    const QPointF expected[] = {{10, 20 - dy}, {15, 10}, {10, dy}, {5, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(diamond.elementAt(i).x, expected[i].x(), 1e-6) << i;
        EXPECT_NEAR(diamond.elementAt(i).y, expected[i].y(), 1e-6) << i;
    }
    EXPECT_NEAR(diamond.elementAt(0).y, 17.6, 1e-5);
    EXPECT_NEAR(diamond.elementAt(2).y, 2.4, 1e-5);

    // The paths follow the button's size.
    ZLKeyframeButton button;
    button.resize(40, 30);
    EXPECT_EQ(button.backgroundPath().boundingRect(), QRectF(0, 0, 40, 30));
    EXPECT_EQ(button.keyframePath().boundingRect(), ZLKeyframeButton::keyframePathInRect(QRectF(0, 0, 40, 30)).boundingRect());
}

TEST(KeyframeButton, OnlyAPressInTheOvalCountsAndItsReleaseSendsAnywhere)
{
    ZLKeyframeButton button;
    button.resize(20, 20);
    button.setHighlightColor(QColor(200, 100, 40));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    struct Case {
        const char* name;
        QPoint press;
        QPoint release;
        bool enabled;
        int sent;
    };
    // The oval has radius 10 around (10, 10). The point (1, 1) is about 12.7 away, so it misses
    // the oval although it is inside the widget. The release at (60, -30) still sends, unlike a
    // standard Qt button.
    const Case cases[] = {
        {"inside", {10, 10}, {10, 10}, true, 1},
        {"corner outside the oval", {1, 1}, {10, 10}, true, 0},
        {"released outside the button", {10, 10}, {60, -30}, true, 1},
        {"disabled", {10, 10}, {10, 10}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        button.setEnabled(c.enabled);
        uitest::mousePress(&button, c.press);
        if (c.enabled && c.sent) {
            EXPECT_TRUE(button.mouseIsDown());
            EXPECT_EQ(button.fillColor(), ZLDColor::shadowed(button.highlightColor(), 0.5));
        }
        uitest::mouseRelease(&button, c.release);
        EXPECT_EQ(clicks.count(), c.sent);
        EXPECT_FALSE(button.mouseIsDown());
    }

    // Pressed, it draws the darkened oval with the white diamond on it.
    button.setEnabled(true);
    uitest::mousePress(&button, QPoint(10, 10));
    // Grabbed while the button is still held, because the darkened fill belongs to the press.
    const QImage drawn = button.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(10, 10), QColor(Qt::white));
    // Seven pixels left of the centre is inside the oval but beyond the diamond's left corner at x
    // = 5, so the fill shows.
    EXPECT_EQ(drawn.pixelColor(3, 10), ZLDColor::shadowed(button.highlightColor(), 0.5));
    EXPECT_EQ(drawn.pixelColor(10, 14), QColor(Qt::white));
    EXPECT_NE(drawn.pixelColor(0, 0), ZLDColor::shadowed(button.highlightColor(), 0.5)); // outside the oval
    uitest::mouseRelease(&button, QPoint(10, 10));

    // Disabling the button during a press ends the press without sending.
    clicks.clear();
    uitest::mousePress(&button, QPoint(10, 10));
    ASSERT_TRUE(button.mouseIsDown());
    button.setEnabled(false);
    EXPECT_FALSE(button.mouseIsDown());
    // Enabled again before the release, so that the release reaches the button and the zero count
    // proves the press was dropped.
    button.setEnabled(true);
    uitest::mouseRelease(&button, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(KeyframeButton, OvalColourFollowsThePointer)
{
    ZLKeyframeButton button;
    button.resize(20, 20);
    button.setHighlightColor(QColor(30, 120, 220));
    button.show();
    testsupport::pumpEvents();

    QCursor::setPos(button.mapToGlobal(QPoint(10, 10)));
    // The remaining checks depend on the real pointer position, so they mean nothing where setting
    // it has no effect.
    if (!button.cursorIsInBackground()) {
        GTEST_SKIP() << "the platform does not move the pointer";
    }
    EXPECT_EQ(button.fillColor(), QColor(30, 120, 220));
    // This point is inside the widget's rectangle but outside the oval, so the hover colour must
    // give way to the theme's background colour. No events are pumped after the move, so the
    // answer has to be current at once.
    QCursor::setPos(button.mapToGlobal(QPoint(1, 1)));
    EXPECT_FALSE(button.cursorIsInBackground());
    EXPECT_EQ(button.fillColor(), ZLDThemeManager::currentTheme()->timelineSmallStampKFBackgroundColor());
}
