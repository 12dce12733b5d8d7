#include "kit/document/ZLCanvasPreviewRenderer.h"

#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZLScaleLayer.h"
#include "kit/model/ZLCanvasElement.h"
#include "media/layers/QFLayerHelpers.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/ImageCodecs.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <utility>

// What the worker draws: the canvas's size and background, and its layer tree of this moment.
struct ZLCanvasPreviewScene {
    QSizeF size;
    std::optional<platform::Color> background;
    QFLayerSnapshot tree;
    QImage stillContents; // drawn when the tree draws nothing
    // Set by the worker once it no longer reads the scene: the main thread may then change it.
    std::atomic<bool> drawn{false};
};

namespace {

// How many sublayers a step may walk past for each layer it may copy: walking past one that did
// not change costs a small part of copying one, and a list of 100,000 only put in another order
// is walked over in a few steps of a few milliseconds.
constexpr std::size_t kWalkedPerCopied = 10;

// What the editor draws over the elements, which a preview of the canvas leaves out: with
// everything selected, most of the layers of the tree.
// Asked of every sublayer of the canvas each time its copy is brought up to date: the classes
// met there by the ten thousand are told by their type alone.
bool isSelectionOverlay(const platform::Layer& layer)
{
    const std::type_info& type = typeid(layer);
    if (type == typeid(SelectionBorderLayer))
        return true;
    if (type == typeid(ZLLayer) || type == typeid(ZLScaleLayer))
        return false;
    return dynamic_cast<const SelectionBorderLayer*>(&layer) != nullptr;
}

// The size fitted into a square of `target`: the longer side becomes the target, the other is
// scaled with integer arithmetic, rounded down.
QSize previewFittedSize(const QSize& size, int target)
{
    if (size.height() >= size.width())
        return {int(int64_t(size.width()) * target / size.height()), target};
    return {target, int(int64_t(size.height()) * target / size.width())};
}

// The longest side of the drawn preview, in pixels: a larger canvas is drawn scaled down, so that
// a huge canvas costs no more to preview than a large one.
constexpr double kMaximumPreviewSide = 2048.0;

// The canvas at one pixel per point (scaled down to the preview's largest side): its background
// colour, then the canvas layer's tree.
std::optional<QImage> drawCanvasPreview(const ZLCanvasPreviewScene& scene)
{
    constexpr double largest = ZLCanvasElement::maximumSide;
    const QSizeF size = scene.size;
    if (!(size.width() >= 1.0 && size.height() >= 1.0 && size.width() <= largest && size.height() <= largest))
        return std::nullopt;
    const double scale = std::min(1.0, kMaximumPreviewSide / std::max(size.width(), size.height()));
    const QSize pixels(int(size.width() * scale), int(size.height() * scale));
    if (pixels.isEmpty())
        return std::nullopt;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    QPainter painter(&image);
    if (scene.background)
        painter.fillRect(image.rect(), scene.background->toQColor());
    if (scene.tree.tree) {
        const QImage tree = qf_render(scene.tree, scale);
        // Asked to stop meanwhile: the drawing ended early, and what it drew is dropped.
        if (platform::dispatch::stopRequested())
            return std::nullopt;
        if (!tree.isNull())
            painter.drawImage(QRectF(image.rect()), tree);
        else if (!scene.stillContents.isNull())
            painter.drawImage(QRectF(image.rect()), scene.stillContents);
    }
    painter.end();
    return image;
}

std::optional<ZLCanvasPreviewFiles> encodeCanvasPreview(const QImage& preview)
{
    const QSize smallSize = previewFittedSize(preview.size(), 512);
    const QSize largeSize = previewFittedSize(preview.size(), 1024);
    if (smallSize.isEmpty() || largeSize.isEmpty())
        return std::nullopt;
    try {
        // The three encodes are independent: the full preview is encoded beside the thumbnails,
        // the small one scaled from the large one.
        auto previewEncode = std::async(std::launch::async, [&preview] { return platform::ImageCodecs::encodeJpeg(preview); });
        const QImage large = preview.scaled(largeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        auto largeEncode = std::async(std::launch::async, [&large] { return platform::ImageCodecs::encodeJpeg(large); });
        ZLCanvasPreviewFiles files;
        files.thumbnail = platform::ImageCodecs::encodeJpeg(
            (large.width() >= smallSize.width() && large.height() >= smallSize.height() ? large : preview)
                .scaled(smallSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        files.largeThumbnail = largeEncode.get();
        files.preview = previewEncode.get();
        return files;
    } catch (const platform::ImageCodecError&) {
        return std::nullopt;
    }
}

} // namespace

ZLCanvasPreviewRenderer::ZLCanvasPreviewRenderer() = default;

// The images of a canvas that went away are of no use: its drawing stops.
ZLCanvasPreviewRenderer::~ZLCanvasPreviewRenderer() { m_drawingStop.request(); }

std::shared_ptr<ZLCanvasPreviewScene> ZLCanvasPreviewRenderer::sceneToCopyInto()
{
    // The last scene is written over only once its worker no longer reads it; otherwise (a
    // drawing still running) the copy is made afresh and the old scene goes with its worker.
    if (m_copyingInSteps || (m_scene && m_scene->drawn.load(std::memory_order_acquire)))
        return m_scene;
    return std::make_shared<ZLCanvasPreviewScene>();
}

void ZLCanvasPreviewRenderer::copyTree(ZLCanvasPreviewScene& scene, const ZLCanvasElement& canvas,
                                       platform::Layer::PresentationRefresh& steps)
{
    if (const std::shared_ptr<ZLCanvasLayer> layer = canvas.canvasLayer())
        scene.tree.tree = layer->refreshPresentation(std::move(scene.tree.tree), platform::LayerTime::model(), &isSelectionOverlay, steps);
    else
        scene.tree = QFLayerSnapshot{};
    m_layersMade += steps.made;
    if (steps.released) // freed on a worker: the main thread does not wait for tens of thousands of copies
        platform::dispatch::jobAsync([released = std::move(steps.released)]() mutable { released.reset(); });
}

void ZLCanvasPreviewRenderer::start(const ZLCanvasElement& canvas)
{
    if (m_stepTimer)
        m_stepTimer->stop();
    if (!m_copyingInSteps)
        m_layersMade = 0;
    const std::shared_ptr<ZLCanvasPreviewScene> scene = sceneToCopyInto();
    m_copyingInSteps = false;
    platform::Layer::PresentationRefresh steps;
    copyTree(*scene, canvas, steps);
    startDrawing(scene, canvas);
}

void ZLCanvasPreviewRenderer::startInSteps(const ZLCanvasElement& canvas)
{
    m_drawWhenCopied = true;
    beginSteps(canvas);
}

void ZLCanvasPreviewRenderer::copyAheadInSteps(const ZLCanvasElement& canvas)
{
    if (!m_copyingInSteps)
        m_drawWhenCopied = false;
    beginSteps(canvas);
}

void ZLCanvasPreviewRenderer::beginSteps(const ZLCanvasElement& canvas)
{
    if (!m_copyingInSteps) {
        m_scene = sceneToCopyInto();
        m_copyingInSteps = true;
        m_layersMade = 0;
    }
    m_canvasInSteps = canvas.weak_from_this();
    if (!m_stepTimer) {
        m_stepTimer = std::make_unique<QTimer>();
        m_stepTimer->setSingleShot(true);
        m_stepTimer->setInterval(0);
        QObject::connect(m_stepTimer.get(), &QTimer::timeout, [this] { copyNextStep(); });
    }
    if (!m_stepTimer->isActive())
        m_stepTimer->start();
}

void ZLCanvasPreviewRenderer::copyNextStep()
{
    const auto canvas = std::static_pointer_cast<const ZLCanvasElement>(m_canvasInSteps.lock());
    if (!m_copyingInSteps || !canvas)
        return;
    platform::Layer::PresentationRefresh steps;
    steps.limit = m_layersPerStep;
    steps.walkLimit = m_layersPerStep * kWalkedPerCopied;
    copyTree(*m_scene, *canvas, steps);
    if (!steps.finished) {
        m_stepTimer->start();
        return;
    }
    m_copyingInSteps = false;
    if (m_drawWhenCopied)
        startDrawing(m_scene, *canvas);
    else
        m_scene->drawn.store(true, std::memory_order_release); // no worker reads it: the next start may
}

void ZLCanvasPreviewRenderer::discard()
{
    m_files = {};
    if (m_stepTimer)
        m_stepTimer->stop();
}

void ZLCanvasPreviewRenderer::startDrawing(const std::shared_ptr<ZLCanvasPreviewScene>& scene, const ZLCanvasElement& canvas)
{
    scene->drawn.store(false, std::memory_order_relaxed);
    scene->size = canvas.size();
    scene->background = canvas.backgroundColor();
    scene->stillContents = QImage();
    if (const std::shared_ptr<ZLCanvasLayer> layer = canvas.canvasLayer()) {
        scene->tree.boundsSize = layer->bounds().size();
        if (const std::optional<QImage>& contents = layer->contents())
            scene->stillContents = *contents;
    }
    m_scene = scene;
    auto promise = std::make_shared<std::promise<std::optional<ZLCanvasPreviewFiles>>>();
    m_files = promise->get_future().share();
    // Drawing waits for its encoders, and they for Qt's conversions on the shared pool: the drawing
    // runs on a thread of its own, never on that pool.
    platform::dispatch::jobAsync([scene, promise] {
        try {
            const std::optional<QImage> image = drawCanvasPreview(*scene);
            scene->drawn.store(true, std::memory_order_release);
            promise->set_value(image && !platform::dispatch::stopRequested() ? encodeCanvasPreview(*image) : std::nullopt);
        } catch (...) {
            scene->drawn.store(true, std::memory_order_release);
            promise->set_exception(std::current_exception());
        }
    }, m_drawingStop);
}

bool ZLCanvasPreviewRenderer::isDrawing() const
{
    return m_files.valid() && !m_copyingInSteps && m_scene && !m_scene->drawn.load(std::memory_order_acquire);
}

std::optional<ZLCanvasPreviewFiles> ZLCanvasPreviewRenderer::take()
{
    const auto files = takeStarted();
    return files.valid() ? files.get() : std::nullopt;
}

std::shared_future<std::optional<ZLCanvasPreviewFiles>> ZLCanvasPreviewRenderer::takeStarted()
{
    return std::exchange(m_files, {});
}
