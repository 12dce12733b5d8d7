// Frame runs that hand frames on as they are drawn: order, bounded frames alive, and how a sink
// stops a run.
#include "media/render/QFAVCompositionExporter.h"
#include "media/utilities/QFOrderedWork.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "tests/support/TestSupport.h"

#include <QRgb>
#include <gtest/gtest.h>

#include <stdexcept>

using platform::KeyframeAnimation;
using platform::Layer;

namespace {

// A `width` x 2 overlay with a white block one pixel wide moving one pixel per frame at `fps`.
std::shared_ptr<QFAVComposition> movingBlock(int width, int fps)
{
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, width, 2));
    auto block = std::make_shared<Layer>();
    // With the anchor in the corner, position.x is the block's left edge. A centred anchor would
    // put that edge half a pixel further left, and no column would be fully covered.
    block->setAnchorPoint(QPointF(0, 0));
    block->setBounds(QRectF(0, 0, 1, 2));
    block->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
    root->addSublayer(block);
    KeyframeAnimation move(QStringLiteral("position.x"));
    move.setValues({0.0, double(width)});
    // Crossing `width` pixels in width / fps seconds gives one pixel per frame: for 120 pixels at
    // 30 fps the move takes 4 s, and frame 30, at 1 s, has the block in column 30.
    move.setDuration(double(width) / fps);
    move.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    block->addAnimation(move, QStringLiteral("move"));
    return QFAVComposition::compositionWith(root, double(width) / fps);
}

// Recovers a frame's number from its pixels, since the block's column equals the frame index. Pure
// white is required, so a half-covered pixel does not count. The -1 for no block can never match
// an index.
int whiteColumn(const QImage& frame)
{
    for (int x = 0; x < frame.width(); ++x) {
        if (frame.pixel(x, 0) == qRgb(255, 255, 255))
            return x;
    }
    return -1;
}

// Keeps the final states a run reports and ignores the rest. The block captures this object by
// pointer, so it has to outlive both the run and reports still waiting in the event queue.
struct Finals {
    std::vector<QFRenderState<QFRenderedImages>> states;
    QFRenderBlock<QFRenderedImages> block()
    {
        return [this](const QFRenderState<QFRenderedImages>& state) {
            if (state.isFinal())
                states.push_back(state);
        };
    }
    // The report may arrive through the event loop after renderFrames has returned, so waiting
    // means pumping events. False means the limit ran out first.
    bool waitForOne() { return testsupport::pumpEventsUntil([this] { return !states.empty(); }, 60000); }
};

} // namespace

TEST(QFFrameRunStreaming, FramesArriveInOrderAndOnlyAFewLiveAtOnce)
{
    // The ledger counts every frame still referenced anywhere: a sink that keeps its frames keeps
    // them all alive, one that drops them leaves at most the run's window alive.
    constexpr int kFrames = 120;
    // The bound follows the machine: 4 threads give a window of 8, so a sink that drops its frames
    // may see at most 9 of the 120 alive.
    const int window = QFOrderedWork<int>::threadsForThisMachine() * 2;
    const struct {
        const char* name;
        bool keepsFrames;
        int mostAlive;
    } cases[] = {{"a sink that writes and drops each frame", false, window + 1},
                 {"a sink that collects its frames", true, kFrames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFAVCompositionExporter exporter;
        exporter.setCompositionToExport(movingBlock(kFrames, 30));
        std::vector<int> columns;
        std::vector<QImage> kept;
        int mostAliveInSink = 0;
        Finals finals;
        const QFRenderState<QFRenderedImages> final = exporter.renderFrames(30, std::nullopt, [&](const QImage& frame) {
            columns.push_back(whiteColumn(frame));
            // Sampled while the run is still going; the ledger's own peak is read after it has
            // ended.
            mostAliveInSink = std::max(mostAliveInSink, exporter.frameLedger().alive());
            if (c.keepsFrames)
                kept.push_back(frame);
            return true;
        }, finals.block());
        EXPECT_TRUE(final.isCompleted());
        ASSERT_EQ(columns.size(), std::size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(columns[std::size_t(i)], i) << "frame " << i << " came out of order";
        }
        // A collecting sink must reach exactly 120. For a dropping sink the peak depends on how
        // the threads happen to run, so only an upper bound can be checked.
        if (c.keepsFrames)
            EXPECT_EQ(exporter.frameLedger().mostAlive(), kFrames);
        else
            EXPECT_LE(exporter.frameLedger().mostAlive(), c.mostAlive);
        EXPECT_LE(mostAliveInSink, c.mostAlive);
        // These are the last references to the collected frames, so they must go before the ledger
        // can read zero.
        kept.clear();
        EXPECT_EQ(exporter.frameLedger().alive(), 0) << "every frame is released once the run and its sink are done";
        ASSERT_TRUE(finals.waitForOne());
        EXPECT_TRUE(finals.states.front().isCompleted());
    }
}

TEST(QFFrameRunStreaming, ASinkEndsTheRunAsCancelledOrFailed)
{
    const struct {
        const char* name;
        std::function<bool(int frame)> sink;
        QFRenderState<QFRenderedImages>::Kind ending;
        QString reason;
    } cases[] = {
        {"answers false at the fifth frame", [](int frame) { return frame < 4; }, QFRenderState<QFRenderedImages>::Kind::Cancelled, {}},
        {"throws at the third frame",
         [](int frame) {
             if (frame == 2)
                 throw std::runtime_error("The disk is full.");
             return true;
         },
         QFRenderState<QFRenderedImages>::Kind::Failed, QStringLiteral("The disk is full.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFAVCompositionExporter exporter;
        exporter.setCompositionToExport(movingBlock(60, 30));
        int handed = 0;
        Finals finals;
        // The sink gets the index before it is raised, so frames count from 0. Answering false at
        // index 4 leaves handed at 5, and throwing at index 2 leaves it at 3, both under the limit
        // of 6 below.
        const auto final = exporter.renderFrames(30, std::nullopt, [&](const QImage&) { return c.sink(handed++); }, finals.block());
        EXPECT_EQ(final.kind(), c.ending);
        EXPECT_EQ(final.failureReason(), c.reason);
        EXPECT_LT(handed, 6) << "no frame is handed on after the sink stopped the run";
        ASSERT_TRUE(finals.waitForOne());
        // Pumps once more, so that a second final report would have arrived before the count is
        // checked.
        testsupport::pumpEvents();
        ASSERT_EQ(finals.states.size(), 1u);
        EXPECT_EQ(finals.states.front().kind(), c.ending);
        EXPECT_EQ(finals.states.front().failureReason(), c.reason);
        EXPECT_EQ(exporter.frameLedger().alive(), 0);
    }
}

TEST(QFFrameRunStreaming, ARunWithoutAVideoAnswersFailedWithoutAReport)
{
    QFAVCompositionExporter exporter;
    exporter.setCompositionToExport(std::make_shared<QFAVComposition>());
    Finals finals;
    const auto final = exporter.renderFrames(30, std::nullopt, [](const QImage&) { return true; }, finals.block());
    EXPECT_TRUE(final.isFailed());
    EXPECT_FALSE(final.failureReason().isEmpty());
    // Nothing is expected here, so waitForOne would sit out its whole limit. One pump gives a
    // stray report the chance to show up.
    testsupport::pumpEvents();
    EXPECT_TRUE(finals.states.empty());
}
