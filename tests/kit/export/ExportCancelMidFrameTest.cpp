// A cancel while the frames of a movie or PNG-sequence export are being drawn: the frames under
// way stop between layers, no frame is begun after it, and the export ends cancelled with nothing
// left behind. A layer of the exported tree holds each drawing that reaches it until the test lets
// it go, so that the cancel surely comes while frames are being drawn.
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "platform/av/TrackedAsset.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <mutex>

using codegentest::Project;
using exporttest::PrivateTemporaryFolder;
using exporttest::Reports;

namespace {

// What the layers of the tree saw of the drawings off the main thread.
struct DrawingLog {
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    int held = 0;                    // drawings that reached the holding layer
    int unstoppedAfterRelease = 0;   // of those, ones that came after the cancel and cannot stop
    int drawnBehind = 0;             // layers drawn after the holding one
};

// Set by the test on the main thread while the export's threads read it.
std::atomic<DrawingLog*> g_drawingLog = nullptr;

// Off the main thread, the holding layer holds every drawing that reaches it until the log lets
// go; the others count their drawings.
class LoggedLayer : public platform::Layer {
public:
    explicit LoggedLayer(bool holds)
        : m_holds(holds)
    {
    }
    std::shared_ptr<platform::Layer> makeCopy() const override { return std::shared_ptr<LoggedLayer>(new LoggedLayer(*this)); }
    int contentPrimitiveCount() const override { return 1; }
    void drawContent(QPainter& painter, const QRectF& bounds) const override
    {
        DrawingLog* const log = g_drawingLog.load();
        if (log && !platform::dispatch::isMainThread()) {
            std::unique_lock lock(log->mutex);
            if (!m_holds) {
                ++log->drawnBehind;
            } else {
                // A drawing that passed the stop's check just before the cancel may come late;
                // one begun after the cancel never comes here, or is marked stopped.
                if (log->letGo && !platform::dispatch::stopRequested())
                    ++log->unstoppedAfterRelease;
                ++log->held;
                log->released.wait(lock, [log] { return log->letGo; });
            }
        }
        painter.fillRect(bounds, Qt::darkBlue);
    }

private:
    LoggedLayer(const LoggedLayer&) = default;
    bool m_holds;
};

std::shared_ptr<platform::Layer> inHeldTree(std::shared_ptr<platform::Layer> layer, double z)
{
    layer->setAnchorPoint(QPointF(0, 0));
    layer->setBounds(QRectF(0, 0, 16, 16));
    layer->setPosition(QPointF(8, 8));
    layer->setZPosition(z);
    return layer;
}

// A 64 x 48 tree: the holding layer, then layers drawn after it.
std::shared_ptr<platform::Layer> heldTree()
{
    auto root = std::make_shared<platform::Layer>();
    root->setBounds(QRectF(0, 0, 64, 48));
    root->addSublayer(inHeldTree(std::make_shared<LoggedLayer>(true), 0));
    for (int i = 1; i <= 4; ++i)
        root->addSublayer(inHeldTree(std::make_shared<LoggedLayer>(false), i));
    return root;
}

} // namespace

TEST(ExportCancelMidFrame, FramesUnderWayStopAndNoneBeginsAfterTheCancel)
{
    QTemporaryDir sources;
    // Two seconds at 30 frames a second: many more frames than are drawn at once.
    const QString movie = exporttest::redMovie(sources, 2.0);
    const struct {
        const char* name;
        ExportOptions options;
        bool canvasVideo;
    } cases[] = {
        {"movie", ExportOptions::video(), false},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{30}), false},
        {"png sequence over the canvas video", ExportOptions::imageSequence(ImageSequenceExportOptions{30}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTemporaryFolder temporary;
        Project fixture(QStringLiteral("Held"), QSizeF(64, 48));
        const auto animation = fixture.animation(QStringLiteral("Spin"));
        Project::keyframes(animation, fixture.group(QStringLiteral("Box")), codegentest::Type::XPosition,
                           {{2000, 40.0, codegentest::Easing::Linear}});
        if (c.canvasVideo)
            fixture.canvas()->setVideoIdentifier(QStringLiteral("movie"));
        const auto composition = std::make_shared<QFAVComposition>();
        composition->setAsset(platform::TrackedAsset::openFile(movie));
        composition->setAnimatedOverlay(heldTree());
        DrawingLog log;
        g_drawingLog = &log;
        const auto exporter = ZaltroExporter::create(fixture.canvas(), animation, composition);
        Reports reports;
        exporter->exportWith(c.options, reports.block());
        ASSERT_TRUE(testsupport::pumpEventsUntil([&log] {
            std::lock_guard lock(log.mutex);
            return log.held > 0;
        }, 30000));
        exporter->cancelExport();
        {
            std::lock_guard lock(log.mutex);
            log.letGo = true;
        }
        log.released.notify_all();
        ASSERT_TRUE(reports.waitForFinal());
        // The export's threads are done once it has reported.
        platform::dispatch::waitForJobs(-1);
        g_drawingLog = nullptr;
        EXPECT_EQ(reports.finals(), 1);
        EXPECT_TRUE(reports.last().isCancelled());
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.unstoppedAfterRelease, 0) << "frames were begun after the cancel";
        EXPECT_EQ(log.drawnBehind, 0) << "the frames under way drew on after the cancel";
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}
