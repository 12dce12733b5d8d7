/*
 * Draws one timeline row by itself and reads the result back as pixels. Each test prepares
 * keyframes, easing, selection or playhead through the fixture, then calls draw, which hands the
 * finished timeline to the track and grabs the picture. At zoom 0.2 a time maps to x = 0.2 * time,
 * and y = 8 passes through the middle of a diamond.
 */
#include "tests/app/timeline/TimelineTestSupport.h"

#include "app/timeline/ZLTimelineTrackView.h"
#include "kit/style/ZaltroStyle.h"

using namespace timelinetest;

namespace {

// One x-translation row drawn alone at zoom 0.2 pt/ms (keyframe at 500 ms → x 100).
struct TrackFixture : PaneFixture {
    std::shared_ptr<ZLElement> element = addElement(QStringLiteral("A"), QPointF(100, 100), QSizeF(40, 40));
    ZLTimelineTrackView track;

    TrackFixture()
    {
        // A width of 400 points shows 2000 ms, so the keyframes at 1500 ms (x = 300) are inside
        // the picture.
        track.resize(400, ZLTimelineViewController::rowHeight);
        track.setWc(wc.get());
    }
    // Call this after the keyframes are set up; the grab works without showing the widget.
    QImage draw()
    {
        track.setTimeline(xTimeline(element));
        return track.grab().toImage();
    }
    // Judges ink by alpha, whatever its colour; faint edge pixels up to 100 of 255 count as empty.
    static bool inked(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() > 100; }
};

} // namespace

TEST(TimelineTrackView, KeyframeDiamondsShowSelectionAndInstantEasing)
{
    struct Case {
        const char* name;
        bool selected;
        bool instant;
        bool centre; // the middle of the diamond is filled
        bool rim;    // a point between the outer and the inner outline is filled
    };
    // Two probes tell the three looks apart: neither filled is an outline, both filled is solid,
    // and the rim alone is a ring.
    const Case cases[] = {
        { "tweened, not selected: an outline", false, false, false, false },
        { "tweened, selected: filled", true, false, true, true },
        { "instant, selected: a filled ring", true, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackFixture f;
        const auto keyframe = f.xKeyframe(f.element, 500, 10);
        if (c.instant)
            keyframe->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
        if (c.selected)
            f.keyframes().selectKeyframe(keyframe);
        const QImage image = f.draw();
        EXPECT_EQ(TrackFixture::inked(image, 100, 8), c.centre);
        EXPECT_EQ(TrackFixture::inked(image, 100, 2), c.rim);
        // The left end of the outline may land on either of two pixel columns, so ink in one is
        // enough.
        EXPECT_TRUE(TrackFixture::inked(image, 100 - 5, 8) || TrackFixture::inked(image, 100 - 6, 8)); // outline
        if (c.rim) { // in the row colour of positions
            EXPECT_EQ(image.pixelColor(100, 2).rgb() & 0xffffff, ZaltroStyle::positionColor().toQColor().rgb() & 0xffffff);
        }
    }
}

TEST(TimelineTrackView, TweensAreDrawnOnlyBetweenDifferentValues)
{
    struct Case {
        const char* name;
        // Value of the keyframe at 1500 ms; the one at 500 ms is 10, so 20 gives a change and 10 a
        // flat stretch.
        double second;
        ZLPropertyKeyframeEasingMode easing;
        bool line;
    };
    const Case cases[] = {
        { "linear between different values", 20, ZLPropertyKeyframeEasingMode::Linear, true },
        { "equal values are flat", 10, ZLPropertyKeyframeEasingMode::Linear, false },
        { "an instant end keyframe", 20, ZLPropertyKeyframeEasingMode::Instant, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackFixture f;
        f.xKeyframe(f.element, 500, 10);
        // The easing is set on the later keyframe, whose mode decides whether the stretch leading
        // up to it gets a line.
        f.xTimeline(f.element)->setFloatPropertyValueAtTimeInMS(c.second, 1500)->setEasingMode(c.easing);
        const QImage image = f.draw();
        // x = 200 is 1000 ms, halfway between the diamonds at 100 and 300, so ink here can only
        // come from the line.
        const bool line = TrackFixture::inked(image, 200, 8) || TrackFixture::inked(image, 200, 9);
        EXPECT_EQ(line, c.line);
    }
}

TEST(TimelineTrackView, AnOpenLiveRecordedRunReachesThePlayhead)
{
    TrackFixture f;
    const auto opening = f.xKeyframe(f.element, 500, 10);
    const auto during = f.xKeyframe(f.element, 600, 12);
    for (const auto& k : { opening, during })
        k->setLiveRecorded(true);
    opening->setLiveRecordedStart(true);
    f.time().setPlayheadPositionInMS(1500); // still recording: no closing keyframe yet
    const QImage image = f.draw();
    // Counts columns with ink at any height, because the wave moves up and down. A run that
    // stopped at the last keyframe, 600 ms or x = 120, would fill far fewer than 150.
    int inkedColumns = 0;
    for (int x = 101; x < 300; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (TrackFixture::inked(image, x, y)) {
                ++inkedColumns;
                break;
            }
    EXPECT_GT(inkedColumns, 150); // the wave runs on to x = 300
    EXPECT_TRUE(TrackFixture::inked(image, 299, 8) || TrackFixture::inked(image, 299, 2)); // the end mark
}
