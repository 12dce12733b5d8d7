/*
 * Checks how an animated layer is turned into a list of images, from the frame count and the time
 * of each frame to scaling, cancelling and the thread that reports arrive on. Each render test
 * hands the renderer a block from RenderReports, which records what it receives while waitForFinal
 * pumps events, and then inspects the record. The moving block makes time visible as a column
 * number, so a frame's pixels tell which moment it shows. The last test is separate and covers the
 * accessors that read a matrix's translation.
 */
#include "media/render/QFAnimatedLayerRenderer.h"

#include "media/render/QFTransform3DAccessors.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QRgb>
#include <gtest/gtest.h>

#include <cmath>

using platform::KeyframeAnimation;
using platform::Layer;

namespace {

// Everything a render reported, and on which thread.
struct RenderReports {
    std::vector<float> progress;
    // Stays unset after a cancel, which keeps a cancelled render distinct from one that completed
    // with zero frames.
    std::optional<QFRenderedImages> completed;
    int cancelled = 0;
    int finals = 0;
    bool allOnMain = true;
    bool progressAfterFinal = false;

    // The returned block points back at this object, so the object must stay in place until the
    // final report has arrived. The optional hook runs after the state is recorded.
    QFRenderBlock<QFRenderedImages> block(const std::function<void(const QFRenderState<QFRenderedImages>&)>& also = {})
    {
        return [this, also](const QFRenderState<QFRenderedImages>& state) {
            // Latches to false: one report off the main thread is enough, and later good ones
            // can't hide it.
            allOnMain = allOnMain && platform::dispatch::isMainThread();
            if (state.isProgress()) {
                progressAfterFinal = progressAfterFinal || finals > 0;
                progress.push_back(state.fraction());
            } else {
                // A state that isn't progress counts as final, and a final state that isn't
                // completed counts as cancelled.
                ++finals;
                if (state.isCompleted())
                    completed = state.result();
                else
                    ++cancelled;
            }
            if (also)
                also(state);
        };
    }
    bool waitForFinal(int timeoutMs = 30000)
    {
        // Pumps events instead of blocking, because the reports are expected on the very thread
        // that waits here. Returns false on timeout, hence the ASSERT_TRUE around the calls.
        return testsupport::pumpEventsUntil([this] { return finals > 0; }, timeoutMs);
    }
};

// A 30 x 4 layer with a white block 2 pixels wide that moves 12 pixels a second from x = 0.
std::shared_ptr<Layer> movingBlock()
{
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, 30, 4));
    auto block = std::make_shared<Layer>();
    // Makes position.x the left edge of the block. With a centred anchor, x = 5 would cover
    // columns 4 and 5 instead of 5 and 6.
    block->setAnchorPoint(QPointF(0, 0));
    block->setBounds(QRectF(0, 0, 2, 4));
    block->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
    root->addSublayer(block);
    KeyframeAnimation move(QStringLiteral("position.x"));
    move.setValues({0.0, 24.0});
    move.setKeyTimes({0.0, 1.0});
    move.setDuration(2.0);
    move.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    // The last frame of a 2 second render falls exactly on the animation's end. Filling forwards
    // and staying attached hold the block at x = 24 there.
    move.setFillMode(platform::FillMode::Forwards);
    move.setRemovedOnCompletion(false);
    block->addAnimation(move, QStringLiteral("move"));
    return root;
}

std::shared_ptr<Layer> plainLayer(double width, double height)
{
    auto layer = std::make_shared<Layer>();
    layer->setBounds(QRectF(0, 0, width, height));
    layer->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
    return layer;
}

TEST(QFAnimatedLayerRendererTest, RendersEveryTimeStepAfterTimeZero)
{
    const auto layer = movingBlock();
    RenderReports reports;
    // Has to exist before the render starts so that a warning about the frame count would be
    // caught. 2.0 s at 12 fps is exactly 24 frames, so none is expected.
    platform::console::Capture console;
    auto renderer = QFAnimatedLayerRenderer::create();
    std::weak_ptr<QFAnimatedLayerRenderer> alive = renderer;
    renderer->render(layer, 2.0, 12, std::nullopt, reports.block());
    renderer.reset(); // the render keeps its renderer
    ASSERT_TRUE(reports.waitForFinal());

    EXPECT_TRUE(reports.allOnMain);
    EXPECT_EQ(reports.finals, 1);
    ASSERT_TRUE(reports.completed.has_value());
    ASSERT_EQ(reports.completed->size(), 24u);
    // Starts at 1 because time zero gets no frame: image 0 shows 1/12 s with the block on columns
    // 1 and 2, and image 23 shows 2 s with columns 24 and 25.
    for (int k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        const QImage& frame = (*reports.completed)[std::size_t(k - 1)];
        EXPECT_EQ(frame.size(), QSize(30, 4));
        EXPECT_EQ(mediatest::whiteColumns(frame), (std::vector<int>{k, k + 1})) << "frame k shows the layer at k / 12 s";
    }
    // One more report than frames: 0/24 comes first and 24/24 last.
    ASSERT_EQ(reports.progress.size(), 25u);
    for (std::size_t i = 0; i < reports.progress.size(); ++i) {
        EXPECT_FLOAT_EQ(reports.progress[i], float(i) / 24.0f) << i;
    }
    EXPECT_EQ(reports.progress.back(), 1.0f);
    EXPECT_TRUE(console.lines().isEmpty());
    // The render leaves the layer paused at the last time it drew.
    EXPECT_EQ(layer->speed(), 0.0f);
    EXPECT_DOUBLE_EQ(layer->timeOffset(), 2.0);
    // The final report may arrive while the renderer is still held, so its release is waited for,
    // not checked at once.
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return alive.expired(); }));
}

TEST(QFAnimatedLayerRendererTest, FrameCountsAreTruncatedWithAWarningForLargeRemainders)
{
    struct Case {
        double duration;
        int64_t fps;
        std::size_t frames;
        QString warning; // empty: none
    };
    // The products are 48.72, 25.1, 25.005 and 5 frames. All are cut to whole frames, but a
    // leftover of 0.005 frame passes silently while 0.1 already warns.
    const Case cases[] = {
        {2.03, 24, 48, QStringLiteral("* WARNING: 24 fps doesn't divide evenly into a render of 2.03 seconds")},
        {1.004, 25, 25, QStringLiteral("* WARNING: 25 fps doesn't divide evenly into a render of 1.004 seconds")},
        {1.0002, 25, 25, QString()},
        {0.5, 10, 5, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        platform::console::Capture console;
        RenderReports reports;
        auto renderer = QFAnimatedLayerRenderer::create();
        renderer->render(plainLayer(4, 2), c.duration, c.fps, std::nullopt, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.completed.has_value());
        EXPECT_EQ(reports.completed->size(), c.frames);
        EXPECT_EQ(reports.progress.size(), c.frames + 1);
        EXPECT_EQ(console.lines(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
}

TEST(QFAnimatedLayerRendererTest, FramesAreOnlyScaledDown)
{
    struct Case {
        const char* name;
        std::optional<QSizeF> maximum;
        QSize frame;
    };
    // The smaller ratio wins: 300/1200 = 0.25 against 300/600 = 0.5, giving 300 x 150. For 5000 x
    // 5000 the ratio would exceed 1, so the size stays.
    const Case cases[] = {
        {"fit into 300 x 300", QSizeF(300, 300), QSize(300, 150)},
        {"a larger maximum", QSizeF(5000, 5000), QSize(1200, 600)},
        {"no maximum", std::nullopt, QSize(1200, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderReports reports;
        auto renderer = QFAnimatedLayerRenderer::create();
        renderer->renderWithTimeOffsetDelta(plainLayer(1200, 600), 0.1, 1, c.maximum, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.completed.has_value());
        ASSERT_EQ(reports.completed->size(), 1u);
        EXPECT_EQ(reports.completed->front().size(), c.frame);
    }
}

TEST(QFAnimatedLayerRendererTest, ACancelStopsAtTheNextStep)
{
    const auto layer = movingBlock();
    RenderReports reports;
    auto renderer = QFAnimatedLayerRenderer::create();
    // Cancelled as the report before frame 5 arrives: frame 5 is still made, then the render stops.
    renderer->render(layer, 2.0, 12, std::nullopt, reports.block([&](const QFRenderState<QFRenderedImages>& state) {
        // The exact comparison relies on the renderer computing the same float quotient; otherwise
        // the cancel would never fire.
        if (state.isProgress() && state.fraction() == 4.0f / 24.0f)
            renderer->cancelExport();
    }));
    ASSERT_TRUE(reports.waitForFinal());
    // Gives stray reports a chance to arrive, so that a second final or late progress would show
    // in the checks below.
    testsupport::pumpEvents();
    EXPECT_EQ(reports.cancelled, 1);
    EXPECT_FALSE(reports.completed.has_value());
    EXPECT_EQ(reports.finals, 1);
    EXPECT_FALSE(reports.progressAfterFinal);
    // Reports 0/24 to 4/24. Frame 5 moves the layer's time to 5/12 s but gets no progress report
    // of its own.
    ASSERT_EQ(reports.progress.size(), 5u);
    EXPECT_FLOAT_EQ(reports.progress.back(), 4.0f / 24.0f);
    EXPECT_DOUBLE_EQ(layer->timeOffset(), 5.0 / 12.0);
    EXPECT_TRUE(reports.allOnMain);
}

TEST(QFAnimatedLayerRendererTest, RendersOfNoFramesAndFramesThatCannotBeDrawnEnd)
{
    {
        SCOPED_TRACE("no frames");
        RenderReports reports;
        auto renderer = QFAnimatedLayerRenderer::create();
        // 0.05 s at 10 fps is half a frame, cut to zero. Progress goes straight to 1 and the
        // render completes with an empty list.
        renderer->render(plainLayer(4, 4), 0.05, 10, std::nullopt, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        EXPECT_EQ(reports.progress, std::vector<float>{1.0f});
        ASSERT_TRUE(reports.completed.has_value());
        EXPECT_TRUE(reports.completed->empty());
    }
    // A negative or NaN duration also ends as an empty completed render, not as a cancelled one.
    for (double duration : {-1.0, std::nan("")}) {
        SCOPED_TRACE(duration);
        RenderReports reports;
        auto renderer = QFAnimatedLayerRenderer::create();
        renderer->render(plainLayer(4, 4), duration, 10, std::nullopt, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.completed.has_value());
        EXPECT_TRUE(reports.completed->empty());
    }
    {
        SCOPED_TRACE("a layer of no width");
        RenderReports reports;
        auto renderer = QFAnimatedLayerRenderer::create();
        renderer->render(plainLayer(0, 4), 1.0, 10, std::nullopt, reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        EXPECT_EQ(reports.cancelled, 1) << "an unfinished film is not reported as completed";
        // The report before the first frame still arrives; then the frame can't be drawn and the
        // render ends.
        EXPECT_EQ(reports.progress, std::vector<float>{0.0f});
    }
}

TEST(QFAnimatedLayerRendererTest, ARenderStartedOnAWorkerReportsOnTheMainThread)
{
    const auto layer = movingBlock();
    RenderReports reports;
    auto renderer = QFAnimatedLayerRenderer::create();
    // The block is created here on the test's thread; the worker receives a copy and shares
    // ownership of the renderer and layer.
    platform::dispatch::globalAsync([renderer, layer, block = reports.block()] {
        renderer->render(layer, 0.5, 12, std::nullopt, block);
    });
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_TRUE(reports.allOnMain);
    ASSERT_TRUE(reports.completed.has_value());
    ASSERT_EQ(reports.completed->size(), 6u);
    // The sixth frame shows 6/12 s, when the block has moved 6 pixels.
    EXPECT_EQ(mediatest::whiteColumns(reports.completed->back()), (std::vector<int>{6, 7}));
}

TEST(QFAnimatedLayerRendererTest, TransformAccessorsReadTheTranslation)
{
    QMatrix4x4 moved;
    // Three different values, so that an accessor reading the wrong axis would fail.
    moved.translate(10, 20, 30);
    EXPECT_EQ(qf_transformX(moved), 10);
    EXPECT_EQ(qf_transformY(moved), 20);
    EXPECT_EQ(qf_transformZ(moved), 30);
    const QMatrix4x4 identity;
    EXPECT_EQ(qf_transformX(identity), 0);
    EXPECT_EQ(qf_transformY(identity), 0);
    EXPECT_EQ(qf_transformZ(identity), 0);
}

} // namespace
