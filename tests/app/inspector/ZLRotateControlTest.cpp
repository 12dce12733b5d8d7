// The rotation dial: its geometry and the steps of a drag.
#include "app/inspector/ZLRotateControl.h"
#include "tests/app/ui/UiTestEvents.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {


// Plays one drag with the left button: a press at the first point, a move to each later point and
// a release at the last. A single point gives a press and a release with no move between. The list
// must not be empty.
void drag(ZLRotateControl& dial, const std::vector<QPointF>& points)
{
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, dial.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&dial, &event);
    };
    send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i)
        send(QEvent::MouseMove, points[i], Qt::LeftButton);
    // Qt reports the buttons still held after an event, so the release carries none.
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

// Logs the calls in order and the size of each step; `accept` is the answer the dial gets.
class RotateRecordingDelegate : public ZLRotateControlDelegate {
public:
    void rotateControlDidStartChanging(ZLRotateControl*) override { calls << QStringLiteral("start"); }
    void rotateControlDidEndChanging(ZLRotateControl*) override { calls << QStringLiteral("end"); }
    bool rotateControlShouldChangeBy(ZLRotateControl*, float degrees) override
    {
        steps.push_back(degrees);
        calls << QStringLiteral("step");
        return accept;
    }
    QStringList calls;
    std::vector<float> steps;
    bool accept = true;
};

TEST(ZLRotateControlTest, TheDiscFitsTheShorterSideAndTheHandleFollowsTheAngleClockwise)
{
    ZLRotateControl dial;
    dial.resize(100, 60);
    EXPECT_EQ(dial.discCentre(), QPointF(50, 30));
    EXPECT_DOUBLE_EQ(dial.discRadius(), 30);

    struct AngleCase {
        double radians;
        QPointF end;
    };
    // Widget y grows downwards, so a quarter turn puts the handle at the bottom, (50, 60). NaN
    // follows the half turn, so its end at (80, 30) shows that the dial goes to zero rather than
    // keeping the last angle.
    const AngleCase cases[] = {{0, {80, 30}}, {std::numbers::pi / 2, {50, 60}}, {std::numbers::pi, {20, 30}}, {std::nan(""), {80, 30}}};
    for (const AngleCase& c : cases) {
        dial.setRadians(c.radians);
        EXPECT_NEAR(dial.handleEnd().x(), c.end.x(), 1e-9);
        EXPECT_NEAR(dial.handleEnd().y(), c.end.y(), 1e-9);
    }
    EXPECT_EQ(dial.radians(), 0);
}

TEST(ZLRotateControlTest, DragStepsAreSmallAcrossTheLeftEdgeAndAddUpWithoutADelegate)
{
    ZLRotateControl dial;
    dial.resize(100, 100);
    // Across the left edge, from just above the horizontal to just below it: counter-clockwise on
    // screen, a small negative step rather than one near a full turn.
    RotateRecordingDelegate delegate;
    dial.setDelegate(&delegate);
    // About the centre (50, 50) the points lie near -178.6 and 178.6 degrees: a plain difference
    // of about 357, but about -2.9 the short way round.
    drag(dial, {QPointF(10, 49), QPointF(10, 51)});
    ASSERT_EQ(delegate.steps.size(), 1u);
    EXPECT_LT(std::abs(delegate.steps[0]), 5.0f);
    EXPECT_LT(delegate.steps[0], 0.0f);
    EXPECT_EQ(delegate.calls, (QStringList{"start", "step", "end"}));

    ZLRotateControl free;
    free.resize(100, 100);
    // The points lie at 0, 45 and 90 degrees, so two steps of 45 must add up to pi / 2.
    drag(free, {QPointF(90, 50), QPointF(80, 80), QPointF(50, 90)});
    EXPECT_NEAR(free.radians(), std::numbers::pi / 2, 1e-6);
}

TEST(ZLRotateControlTest, APressWithoutDragOnlyStartsAndEndsAndARefusedStepIsLost)
{
    ZLRotateControl dial;
    dial.resize(100, 100);
    RotateRecordingDelegate delegate;
    dial.setDelegate(&delegate);
    drag(dial, {QPointF(90, 50)});
    EXPECT_EQ(delegate.calls, (QStringList{"start", "end"}));

    delegate.accept = false;
    drag(dial, {QPointF(90, 50), QPointF(50, 90)});
    EXPECT_EQ(dial.radians(), 0);
    delegate.accept = true;
    // The refused quarter is not made up later: this drag runs from 90 to 180 degrees and only its
    // own quarter counts, so the dial reads pi / 2 and not pi.
    drag(dial, {QPointF(50, 90), QPointF(10, 50)});
    EXPECT_NEAR(dial.radians(), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(dial.lastChangeDelta(), std::numbers::pi / 2, 1e-6);
}

} // namespace
