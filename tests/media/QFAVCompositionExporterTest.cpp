/*
 * Checks the export of a composition as a series of images, from frame timing and counts to size
 * limits, failure, cancelling and rotated video. A test sets a composition on the exporter, starts
 * a run with a block that records reports, and pumps the main event loop until a final report
 * arrives. Overlays of known shape and colour let the tests work out by hand which pixels a frame
 * must have.
 */
#include "media/render/QFAVCompositionExporter.h"

#include "platform/av/TrackedAsset.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRgb>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using platform::KeyframeAnimation;
using platform::Layer;

namespace {

// Collects the reports of one run. Final reports are counted as well as stored, so a run that ends
// twice is noticed.
struct ExportReports {
    std::vector<float> progress;
    std::optional<QFRenderedImages> completed;
    std::optional<QString> failure;
    int cancelled = 0;
    int finals = 0;
    bool allOnMain = true;

    // The returned block captures this object's address, so the object must stay in place and
    // outlive the run. The optional callback fires once, before the first fraction is stored.
    QFRenderBlock<QFRenderedImages> block(std::function<void()> onFirstProgress = {})
    {
        return [this, onFirstProgress](const QFRenderState<QFRenderedImages>& state) {
            // One report off the main thread turns this false for good.
            allOnMain = allOnMain && platform::dispatch::isMainThread();
            if (state.isProgress()) {
                if (progress.empty() && onFirstProgress)
                    onFirstProgress();
                progress.push_back(state.fraction());
                return;
            }
            ++finals;
            if (state.isCompleted())
                completed = state.result();
            else if (state.isFailed())
                failure = state.failureReason();
            else
                ++cancelled;
        };
    }
    // Gives up after 60 seconds and answers false, so a run that never ends fails the test instead
    // of hanging it.
    bool waitForFinal() { return testsupport::pumpEventsUntil([this] { return finals > 0; }, 60000); }
};

// A 30 x 4 overlay with a white block 2 pixels wide that moves 12 pixels a second from x = 0.
std::shared_ptr<Layer> movingBlockOverlay()
{
    auto root = mediatest::overlayOfSize(30, 4);
    auto block = std::make_shared<Layer>();
    // With the anchor in the corner, position.x is the block's left edge; the usual centre anchor
    // would shift it by half its width.
    block->setAnchorPoint(QPointF(0, 0));
    block->setBounds(QRectF(0, 0, 2, 4));
    block->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
    root->addSublayer(block);
    KeyframeAnimation move(QStringLiteral("position.x"));
    // 24 pixels in 2 seconds is 12 a second, so at 12 frames a second the block moves exactly one
    // pixel per frame.
    move.setValues({0.0, 24.0});
    move.setDuration(2.0);
    move.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    block->addAnimation(move, QStringLiteral("move"));
    return root;
}

TEST(QFAVCompositionExporterTest, RendersFramesFromTimeZeroOverTheVideo)
{
    QFAVCompositionExporter exporter;
    exporter.setCompositionToExport(QFAVComposition::compositionWith(movingBlockOverlay(), 2.0));
    ExportReports reports;
    exporter.renderFrames(12, std::nullopt, reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_TRUE(reports.allOnMain);
    EXPECT_EQ(reports.finals, 1);
    ASSERT_TRUE(reports.completed.has_value());
    // 2 seconds at 12 frames a second make 24 frames, taken from 0 to 23 / 12 s; there is none at
    // the end time itself.
    ASSERT_EQ(reports.completed->size(), 24u);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const QImage& frame = (*reports.completed)[std::size_t(i)];
        ASSERT_EQ(frame.size(), QSize(30, 4));
        EXPECT_EQ(mediatest::whiteColumns(frame), (std::vector<int>{i, i + 1})) << "frame i shows the overlay at i / 12 s";
        // The block reaches columns 23 and 24 at most, so column 29 always shows the video
        // underneath.
        EXPECT_EQ(frame.pixel(29, 1), qRgb(0, 0, 0)) << "the blank video shows black";
    }
    ASSERT_EQ(reports.progress.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k) {
        // Progress is reported after each frame, from 1/24 up to exactly 1.
        EXPECT_FLOAT_EQ(reports.progress[k], float(k + 1) / 24.0f);
    }
}

TEST(QFAVCompositionExporterTest, FrameCountsRoundUp)
{
    struct Case {
        double seconds;
        int32_t fps;
        std::size_t frames;
    };
    // A partial frame counts as a whole one: 1.01 s at 30 is 30.3, so 31 frames.
    const Case cases[] = {{2.5, 30, 75}, {1.01, 30, 31}, {1.0, 12, 12}, {0.0, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        QFAVCompositionExporter exporter;
        exporter.setCompositionToExport(QFAVComposition::compositionWith(mediatest::overlayOfSize(4, 2), c.seconds));
        ExportReports reports;
        exporter.renderFrames(c.fps, std::nullopt, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.completed.has_value());
        EXPECT_EQ(reports.completed->size(), c.frames);
        // Even a run of zero frames reports progress once, with the value 1, before completing
        // with an empty result.
        EXPECT_EQ(reports.progress.size(), std::max<std::size_t>(c.frames, 1));
        EXPECT_EQ(reports.progress.back(), 1.0f);
    }
}

TEST(QFAVCompositionExporterTest, NothingToRenderMakesNoReport)
{
    QFAVCompositionExporter exporter;
    ExportReports reports;
    // The first run has no composition at all, the second an empty one.
    exporter.renderFrames(30, std::nullopt, reports.block());
    exporter.setCompositionToExport(std::make_shared<QFAVComposition>());
    exporter.renderFrames(30, std::nullopt, reports.block());
    // Gives a report that was queued by mistake the chance to arrive before the checks.
    testsupport::pumpEvents();
    EXPECT_TRUE(reports.progress.empty());
    EXPECT_EQ(reports.finals, 0);
}

TEST(QFAVCompositionExporterTest, FramesFitTheMaximumSize)
{
    QFAVCompositionExporter exporter;
    auto overlay = mediatest::overlayOfSize(1500, 1000);
    overlay->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
    // 0.02 s at 30 frames a second is 0.6, which rounds up to a single frame and keeps the large
    // render short.
    exporter.setCompositionToExport(QFAVComposition::compositionWith(overlay, 0.02));
    ExportReports reports;
    exporter.renderFrames(30, QSizeF(200, 200), reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    ASSERT_TRUE(reports.completed.has_value());
    ASSERT_EQ(reports.completed->size(), 1u);
    // The width sets the scale: 1500 becomes 200, and 1000 * 200 / 1500 = 133.3 is cut to 133.
    EXPECT_EQ(reports.completed->front().size(), QSize(200, 133));
}

TEST(QFAVCompositionExporterTest, AFrameThatCannotBeMadeEndsTheRunAsAFailure)
{
    // Leaving the frame out would give a shorter result that looks whole.
    QFAVCompositionExporter exporter;
    // The duration asks for 3 frames, but an overlay of no size gives no pixels to draw on, so the
    // very first frame fails and no progress is reported.
    exporter.setCompositionToExport(QFAVComposition::compositionWith(mediatest::overlayOfSize(0, 0), 0.1));
    platform::console::Capture console;
    ExportReports reports;
    // The final state is returned to the caller as well as reported to the block; both are
    // checked.
    const QFRenderState<QFRenderedImages> final = exporter.renderFrames(30, std::nullopt, reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_TRUE(final.isFailed());
    EXPECT_FALSE(reports.completed.has_value());
    ASSERT_TRUE(reports.failure.has_value());
    EXPECT_TRUE(reports.failure->contains(QStringLiteral("0 by 0 pixels"))) << reports.failure->toStdString();
    EXPECT_EQ(reports.finals, 1);
    EXPECT_TRUE(reports.progress.empty());
    EXPECT_EQ(console.lines().size(), 1);
}

TEST(QFAVCompositionExporterTest, ACancelFromAnotherThreadStopsTheRun)
{
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    auto overlay = mediatest::overlayOfSize(320, 240);
    overlay->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
    // 20 s at 30 frames a second is 600 frames, long enough for a cancel sent at the first
    // progress report to arrive well before the end.
    exporter->setCompositionToExport(QFAVComposition::compositionWith(overlay, 20.0));
    exporter->cancelExport(); // a cancel before the run does not touch it
    ExportReports reports;
    std::atomic<bool> returned{false};
    // The run goes to a background thread while the main thread pumps events. The block reports on
    // the main thread, so the cancel comes from a different thread than the one rendering.
    platform::dispatch::globalAsync([exporter, &returned, block = reports.block([exporter] { exporter->cancelExport(); })] {
        exporter->renderFrames(30, std::nullopt, block);
        returned = true;
    });
    ASSERT_TRUE(reports.waitForFinal());
    // The task refers to the local flag, and its block to the local reports, so the test waits for
    // the task to finish before going on.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return returned.load(); }, 60000));
    testsupport::pumpEvents();
    EXPECT_EQ(reports.cancelled, 1);
    EXPECT_FALSE(reports.completed.has_value());
    EXPECT_EQ(reports.finals, 1);
    EXPECT_GE(reports.progress.size(), 1u);
    // At least one report, since the cancel is sent from the first, and fewer than 600, since the
    // run stopped early.
    EXPECT_LT(reports.progress.size(), 600u);

    // The next run starts uncancelled.
    exporter->setCompositionToExport(QFAVComposition::compositionWith(mediatest::overlayOfSize(4, 4), 0.1));
    // A separate collector keeps the cancelled run's counts out of this one. 0.1 s at 30 frames a
    // second gives 3 frames.
    ExportReports next;
    exporter->renderFrames(30, std::nullopt, next.block());
    ASSERT_TRUE(next.waitForFinal());
    ASSERT_TRUE(next.completed.has_value());
    EXPECT_EQ(next.completed->size(), 3u);
}

} // namespace

namespace {

TEST(QFAVCompositionExporterTest, TurnedVideosAreShownUpright)
{
    // 32 x 16 pictures, white in the upper half, stored to be shown turned a quarter
    // counter-clockwise (as the ffmpeg tool writes and shows "rotate=90").
    QTemporaryDir dir;
    const QString stored = dir.filePath("stored.mov");
    const QString turned = dir.filePath("turned.mov");
    std::string log;
    // Half a second at 10 frames a second gives 5 frames. Quantiser 0 makes the encoding lossless,
    // which keeps the edge between white and black sharp.
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x16:r=10:d=0.5,drawbox=x=0:y=0:w=32:h=8:color=white:t=fill",
                           "-c:v", "libx264", "-qp", "0"},
                          stored, &log))
        << log;
    // Copying the stream leaves the pictures as stored and changes only the rotation metadata, so
    // an exporter that ignored it would return 32 x 16 frames.
    ASSERT_TRUE(testsupport::runFfmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, turned, &log)) << log;

    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(turned));
    // The composition already gives the size as shown, with width and height swapped.
    ASSERT_EQ(composition->frameSize(), QSizeF(16, 32));
    QFAVCompositionExporter exporter;
    exporter.setCompositionToExport(composition);
    ExportReports reports;
    exporter.renderFrames(10, std::nullopt, reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    ASSERT_TRUE(reports.completed.has_value());
    ASSERT_EQ(reports.completed->size(), 5u);
    // Turned upright, the white half fills columns 0 to 7 and the black half 8 to 15. The probes
    // at x = 2 and x = 13 sit well inside each half at mid height, and the loose grey limits allow
    // for colour conversion.
    const QImage& frame = reports.completed->front();
    ASSERT_EQ(frame.size(), QSize(16, 32));
    // The picture's top edge now runs down the left side.
    EXPECT_GT(qGray(frame.pixel(2, 16)), 200);
    EXPECT_LT(qGray(frame.pixel(13, 16)), 50);
}

} // namespace
