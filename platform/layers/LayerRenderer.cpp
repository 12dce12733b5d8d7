#include "platform/layers/LayerRenderer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadHandOver.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/RasterTarget.h"
#include "platform/layers/BoxSprites.h"
#include "platform/layers/TurnedImages.h"
#include "platform/layers/VisibleArea.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>

namespace platform {

namespace {

// Deeper trees are not drawn below this depth (their layers count as drawing nothing).
constexpr int kMaxDepth = 2000;

// Qt's raster engine hands every blend of 96 or more spans to its own GUI thread pool and waits for
// it. Frames are rendered on many threads at once, where that hand-off costs far more than the
// blend, so large areas are drawn in strips of device rows small enough to stay on the calling
// thread: one span per row without anti-aliasing, a few per row with it.
constexpr int kStripRows = 88;
constexpr int kAntialiasedStripRows = 16;

QRectF unite(const QRectF& a, const QRectF& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.united(b);
}

QRectF deviceRect(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
}

double clampedRadius(double radius, const QRectF& bounds)
{
    if (!(radius > 0.0))
        return 0.0;
    return std::min(radius, std::min(bounds.width(), bounds.height()) / 2.0);
}

bool isVisibleColor(const Color& color) { return color.alpha > 0.0; }

// Unions of rectangles far apart in size lose precision; such bounds are not used to skip drawing.
bool isModest(const QRectF& r)
{
    constexpr double kLimit = 1e8;
    return std::fabs(r.left()) < kLimit && std::fabs(r.top()) < kLimit && std::fabs(r.right()) < kLimit
        && std::fabs(r.bottom()) < kLimit;
}

} // namespace

namespace {

// Whether every value is a finite number. x - x is 0 for a finite x and NaN for an infinity or
// NaN, so one sum of such differences answers for all of them at once, without a branch per value:
// every layer of every frame is checked.
template <class... Values>
bool allFinite(Values... values)
{
    return std::isfinite(((values - values) + ...));
}

bool isFiniteTransform(const QTransform& t)
{
    return allFinite(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
}

} // namespace

bool LayerRenderer::hasFiniteValues(const Layer::Evaluated& v)
{
    return allFinite(v.bounds.x(), v.bounds.y(), v.bounds.width(), v.bounds.height(), v.position.x(), v.position.y(),
                     v.anchorPoint.x(), v.anchorPoint.y(), double(v.opacity))
        && isFiniteTransform(v.transform);
}

LayerRenderer::LayerRenderer(LayerTime when)
    : m_animated(!when.isModel())
    , m_live(when.isNow())
{
    Buffers buffers = takeBuffers();
    m_nodes.swap(buffers.nodes);
    m_order.swap(buffers.order);
    m_scratch.swap(buffers.scratch);
    m_chain.swap(buffers.chain);
}

LayerRenderer::LayerRenderer(const LayerRenderer& owner, Buffers& lists, FrameClocks* clocks)
    : m_animated(owner.m_animated)
    , m_live(owner.m_live)
    , m_partLists(&lists)
    , m_clocks(clocks)
{
    m_nodes.swap(lists.nodes);
    m_order.swap(lists.order);
    m_scratch.swap(lists.scratch);
    m_chain.swap(lists.chain); // the chain of the layers above, set by the owner
    m_nodes.clear(); // what a part cut short by a failure left
    m_order.clear();
    m_scratch.clear();
}

LayerRenderer::~LayerRenderer()
{
    if (m_partLists) {
        // What the part built stays in its lists for its owner to take.
        m_partLists->nodes.swap(m_nodes);
        m_partLists->order.swap(m_order);
        m_partLists->scratch.swap(m_scratch);
        m_partLists->chain.swap(m_chain);
        return;
    }
    Buffers buffers;
    buffers.nodes.swap(m_nodes);
    buffers.order.swap(m_order);
    buffers.scratch.swap(m_scratch);
    buffers.chain.swap(m_chain);
    giveBack(std::move(buffers));
}

namespace {

// A renderer may draw while another one on the same thread is drawing (a layer that renders a
// tree of its own): each takes a set of its own, and a few sets stay for the next frames.
constexpr std::size_t kKeptBufferSets = 4;

} // namespace

std::vector<LayerRenderer::Buffers>& LayerRenderer::keptBuffers()
{
    thread_local std::vector<Buffers> kept;
    return kept;
}

LayerRenderer::Buffers LayerRenderer::takeBuffers()
{
    std::vector<Buffers>& pool = keptBuffers();
    if (pool.empty())
        return Buffers();
    Buffers buffers = std::move(pool.back());
    pool.pop_back();
    return buffers;
}

void LayerRenderer::giveBack(Buffers buffers)
{
    roomForTwiceAsMany(buffers);
    buffers.chain.clear();
    std::vector<Buffers>& pool = keptBuffers();
    if (pool.size() < kKeptBufferSets)
        pool.push_back(std::move(buffers));
}

std::vector<LayerRenderer::Buffers>& LayerRenderer::keptParts(int level)
{
    // A set per level of layers built in parts inside one another, made once: a level's set is
    // in use while a level inside it makes its own.
    thread_local std::array<std::vector<Buffers>, kMostLevelsInParts> kept;
    return kept[std::size_t(level)];
}

namespace {

// Memory of a kept list, as a range of bytes.
struct ListRoom {
    const void* start;
    std::size_t bytes;
    bool operator==(const ListRoom&) const = default;
};

template <class List>
void noteRoom(std::vector<ListRoom>& rooms, const List& list)
{
    const std::size_t bytes = list.capacity() * sizeof(typename List::value_type);
    if (bytes >= kHugePageSize / 2) // smaller ones come from the general allocator
        rooms.push_back(ListRoom{list.data(), bytes});
}

// Empties a list; one of a large frame filled past half its room is given room for twice what it
// held instead, noted in `grown`.
template <class List>
void emptiedWithRoomForTwice(List& list, std::vector<ListRoom>& grown)
{
    const std::size_t used = list.size();
    list.clear();
    if (used * sizeof(typename List::value_type) < kHugePageSize / 2 || list.capacity() >= 2 * used)
        return;
    List().swap(list);
    try {
        list.reserve(2 * used);
        noteRoom(grown, list);
    } catch (const std::bad_alloc&) {
        // The next frame grows it as it fills it.
    }
}

} // namespace

void LayerRenderer::roomForTwiceAsMany(Buffers& buffers)
{
    // A frame of a large tree that filled its lists past half their room is followed by a larger
    // one when the tree grows at once (a duplicate or a paste of everything doubles it): the lists
    // are given room for twice as much now, its pages given on a worker, so that frame neither
    // copies them into fresh memory nor waits for the kernel to clear it.
    std::vector<ListRoom> grown;
    emptiedWithRoomForTwice(buffers.nodes, grown);
    emptiedWithRoomForTwice(buffers.order, grown);
    emptiedWithRoomForTwice(buffers.scratch, grown);
    if (grown.empty())
        return;
    try {
        std::thread([grown = std::move(grown)] {
            for (const ListRoom& room : grown)
                populatePages(room.start, room.bytes);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the next frame's writes give the pages.
    }
}

int& LayerRenderer::deepestLevelInParts()
{
    thread_local int deepest = 0;
    return deepest;
}

void LayerRenderer::makeRoomOneLevelDeeper()
{
    // A layer of thousands inside the first part of another (the canvas's layer, once thousands of
    // selection borders stand beside it) is built in parts with the next level's lists: they are
    // given the room of the deepest level used so far, mapped here and given pages with the rest.
    const int next = deepestLevelInParts() + 1;
    if (next >= kMostLevelsInParts)
        return;
    const std::vector<Buffers>& above = keptParts(next - 1);
    std::vector<Buffers>& lists = keptParts(next);
    if (lists.size() < above.size())
        lists.resize(above.size());
    for (std::size_t i = 1; i < above.size(); ++i) {
        lists[i].nodes.reserve(above[i].nodes.capacity());
        lists[i].order.reserve(above[i].order.capacity());
        lists[i].scratch.reserve(above[i].scratch.capacity());
    }
}

void LayerRenderer::populateKeptListsAhead()
{
    makeRoomOneLevelDeeper();
    std::vector<ListRoom> rooms;
    const auto noteAll = [&rooms](const auto& nodes, const auto& order, const auto& scratch) {
        noteRoom(rooms, nodes);
        noteRoom(rooms, order);
        noteRoom(rooms, scratch);
    };
    noteAll(m_nodes, m_order, m_scratch);
    for (int level = 0; level < kMostLevelsInParts; ++level) {
        for (const Buffers& part : keptParts(level))
            noteAll(part.nodes, part.order, part.scratch);
    }
    // Once per room: the lists keep their memory from frame to frame, and grow seldom.
    thread_local std::vector<ListRoom> populated;
    static std::atomic<bool> populating{false};
    if (rooms == populated || populating.exchange(true))
        return;
    populated = rooms;
    std::thread([rooms = std::move(rooms)] {
        for (const ListRoom& room : rooms)
            populatePages(room.start, room.bytes);
        populating.store(false);
    }).detach();
}

void LayerRenderer::setClocks(FrameClocks* clocks, std::shared_ptr<const TimeSource> rootClock)
{
    m_clocks = clocks;
    m_rootClock = std::move(rootClock);
}

void LayerRenderer::render(const Layer& root, double rootParentTime, QPainter& painter)
{
    m_nodes.clear();
    m_order.clear();
    if (m_clocks)
        m_clocks->clear();
    m_builtInParts = false;
    const int rootIndex = build(root, rootParentTime, m_live ? &m_rootClock : nullptr, true, 0);
    if (m_builtInParts)
        populateKeptListsAhead();
    if (rootIndex < 0)
        return;
    m_antialiasing = painter.testRenderHint(QPainter::Antialiasing);
    if (m_bands > 1 && drawInBands(painter, rootIndex))
        return;
    painter.save();
    const QTransform base = painter.worldTransform();
    const std::optional<QRectF> cull = visibleArea(painter);
    draw(painter, rootIndex, base, painter.opacity(), cull);
    painter.restore();
}

namespace {

// Band rendering runs here, apart from the application's general pool, which may be busy.
QThreadPool& bandThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool();
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

} // namespace

bool LayerRenderer::drawInBands(QPainter& painter, int rootIndex)
{
    QImage* target = rasterTarget(painter);
    if (!target || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const int bands = std::min(m_bands, QThread::idealThreadCount());
    // What is drawn, in the target's pixels: the clip (or the whole device) and the engine's
    // system clip (a widget's area in its window).
    const QTransform toPixels = painter.deviceTransform();
    const QRect pixels(QPoint(0, 0), target->size());
    QRegion area(pixels);
    if (painter.hasClipping())
        area &= toPixels.map(painter.clipRegion());
    if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty())
        area &= system;
    const QRect box = area.boundingRect();
    constexpr int kMinimumBandRows = 64;
    if (bands < 2 || box.height() < 2 * kMinimumBandRows || !toPixels.isInvertible())
        return false;

    const int count = std::min(bands, box.height() / kMinimumBandRows);
    const double alpha = painter.opacity();
    const QPainter::RenderHints hints = painter.renderHints();
    uchar* bits = target->bits();
    const qsizetype bytesPerLine = target->bytesPerLine();
    // Each band paints the whole image clipped to its rows: the engine sees the same device
    // everywhere, so dashes, text and edges fall on the same pixels as in one draw.
    const double ratio = target->devicePixelRatio();
    const QTransform fromPixels = QTransform::fromScale(1.0 / ratio, 1.0 / ratio);
    const QTransform base = toPixels * fromPixels;
    // A band whose area is several rectangles (a view under widgets laid over it) is drawn one
    // rectangle at a time: the raster engine blends images and fills through its fast paths only
    // under a rectangular clip, and falls back to filling a path per image under any other.
    auto drawBand = [&, bits](int band) {
        const int top = box.top() + box.height() * band / count;
        const int bottom = box.top() + box.height() * (band + 1) / count;
        const QRegion rows = area & QRect(box.left(), top, box.width(), bottom - top);
        const auto drawUnder = [&](const auto& clip) {
            QImage whole(bits, target->width(), target->height(), bytesPerLine, target->format());
            whole.setDevicePixelRatio(ratio);
            QPainter bandPainter(&whole);
            bandPainter.setRenderHints(hints);
            bandPainter.setWorldTransform(fromPixels); // the clip is given in pixels
            if constexpr (std::is_same_v<std::decay_t<decltype(clip)>, QRect>)
                bandPainter.setClipRect(clip);
            else
                bandPainter.setClipRegion(clip);
            bandPainter.setWorldTransform(QTransform());
            draw(bandPainter, rootIndex, base, alpha, visibleArea(bandPainter));
        };
        // An area cut into many pieces (an exposed corner of a busy desktop) is drawn at once:
        // each piece walks the whole tree.
        constexpr int kMostPiecesPerBand = 16;
        if (rows.rectCount() > kMostPiecesPerBand) {
            drawUnder(rows);
            return;
        }
        for (const QRect& piece : rows)
            drawUnder(piece);
    };
    QSemaphore finished;
    for (int band = 1; band < count; ++band) {
        bandThreads().start(handover::handedOver<handover::Queue::bands>([&drawBand, &finished, band] {
            drawBand(band);
            handover::handOver(&finished);
            finished.release();
        }));
    }
    drawBand(0);
    finished.acquire(count - 1);
    handover::takeOver(&finished);
    return true;
}

QRectF LayerRenderer::contentsRect(const Node& node, const QRectF& bounds)
{
    const QImage& image = *node.contents;
    const double scale = node.layer->m_p.contentsScale;
    const QSizeF natural(image.width() / scale, image.height() / scale);
    switch (node.layer->m_p.contentsGravity) {
    case ContentsGravity::Resize:
        return bounds;
    case ContentsGravity::Center:
        return QRectF(bounds.center() - QPointF(natural.width() / 2.0, natural.height() / 2.0), natural);
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        const double sx = bounds.width() / natural.width();
        const double sy = bounds.height() / natural.height();
        const double s = node.layer->m_p.contentsGravity == ContentsGravity::ResizeAspect ? std::min(sx, sy)
                                                                                          : std::max(sx, sy);
        const QSizeF size(natural.width() * s, natural.height() * s);
        return QRectF(bounds.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
    }
    }
    return bounds;
}

template <typename Draw>
void LayerRenderer::inStrips(QPainter& painter, const QTransform& world, const QRectF& area, int rows, const Draw& draw)
{
    const QRectF bounds = deviceRect(painter);
    if (bounds.isEmpty()) {
        draw(); // a device without a size (a recording): no strips
        return;
    }
    // Intersected in floating point first: far-away geometry must not overflow integer rectangles.
    const QRect device = world.mapRect(area).intersected(bounds).toAlignedRect();
    if (device.isEmpty())
        return;
    // Clip rectangles are in device-independent units; the engine's spans are device pixels.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    rows = std::max(1, int(rows / std::max(1.0, ratio)));
    if (device.height() <= rows) {
        draw();
        return;
    }
    const bool clipped = painter.hasClipping();
    for (int y = device.top(); y <= device.bottom(); y += rows) {
        const QRect strip(device.left(), y, device.width(), std::min(rows, device.bottom() + 1 - y));
        if (clipped)
            painter.save();
        painter.setWorldTransform(QTransform());
        painter.setClipRect(strip, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        painter.setWorldTransform(world);
        draw();
        if (clipped)
            painter.restore();
    }
    if (!clipped)
        painter.setClipping(false);
}

int LayerRenderer::build(const Layer& layer, double parentTime, const std::shared_ptr<const TimeSource>* clock, bool isRoot,
                         int depth)
{
    if (depth > kMaxDepth || std::find(m_chain.begin(), m_chain.end(), &layer) != m_chain.end())
        return -1;
    ++m_visited;
    Node node;
    node.layer = &layer;
    const double time = m_animated ? layer.childTime(parentTime, m_live) : 0.0;
    if (m_live) {
        if (layer.m_timeSource)
            clock = &layer.m_timeSource;
        if (layer.m_p.speed == 0.0f)
            clock = nullptr; // this layer's time stands still, whatever the clocks above do
        if (m_clocks && clock && *clock && !layer.m_animations.empty())
            m_clocks->note(*clock);
    }
    Layer::Evaluated v;
    layer.evaluate(time, m_animated, v);
    if (v.hidden || !(v.opacity > 0.0f) || !hasFiniteValues(v))
        return -1;
    node.contents = v.contents;
    node.bounds = v.bounds;
    node.zPosition = v.zPosition;
    node.opacity = v.opacity;
    node.toParent = isRoot ? QTransform() : Layer::toSuperlayer(v);
    if (!isFiniteTransform(node.toParent))
        return -1;

    const Layer::Properties& p = layer.m_p;
    const QRectF bounds = cg::standardized(v.bounds);
    int primitives = 0;
    QRectF paint;
    if (p.backgroundColor.isVisible() && !bounds.isEmpty()) {
        ++primitives;
        paint = bounds;
    }
    node.contents = drawableContents(layer, v);
    if (node.contents) {
        const QRectF rect = contentsRect(node, bounds);
        if (cg::isFinite(rect) && !rect.isEmpty()) {
            ++primitives;
            paint = unite(paint, rect);
        } else {
            node.contents = nullptr;
        }
    }
    const int contentPrimitives = layer.contentPrimitiveCount();
    if (contentPrimitives > 0) {
        const QRectF rect = layer.contentPaintBounds(v.bounds);
        if (cg::isFinite(rect) && !rect.isEmpty()) {
            primitives += contentPrimitives;
            paint = unite(paint, rect);
        }
    }
    if (p.borderWidth > 0.0 && isVisibleColor(p.borderColor) && !bounds.isEmpty()) {
        ++primitives;
        paint = unite(paint, bounds);
    }

    node.paintsItself = primitives > 0;
    node.clips = p.masksToBounds;
    const int index = int(m_nodes.size());
    m_nodes.push_back(node);
    m_chain.push_back(&layer);

    const std::size_t scratchStart = m_scratch.size();
    const std::size_t visitedBefore = m_visited;
    const int parts = partsFor(layer);
    if (parts > 1)
        buildSublayersInParts(layer, time, clock, depth, parts);
    else
        buildSublayers(layer, 0, layer.m_sublayers.size(), time, clock, depth);
    noteLayersBelow(layer, m_visited - visitedBefore);
    auto byZ = [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; };
    const auto children = m_scratch.begin() + std::ptrdiff_t(scratchStart);
    if (!std::is_sorted(children, m_scratch.end(), byZ)) // usually all equal: no sorting, no allocation
        std::stable_sort(children, m_scratch.end(), byZ);
    const int firstChild = int(m_order.size());
    bool boundsKnown = true;
    for (std::size_t i = scratchStart; i < m_scratch.size(); ++i) {
        const Node& child = m_nodes[std::size_t(m_scratch[i].second)];
        m_order.push_back(m_scratch[i].second);
        primitives += child.primitives;
        const QRectF childPaint = child.toParent.mapRect(child.paintBounds);
        boundsKnown = boundsKnown && child.boundsKnown && isModest(childPaint);
        paint = unite(paint, childPaint);
    }
    const int childCount = int(m_scratch.size() - scratchStart);
    m_scratch.resize(scratchStart);

    if (p.masksToBounds)
        paint = paint.intersected(bounds);
    int mask = -1;
    if (layer.m_mask) {
        mask = build(*layer.m_mask, time, clock, false, depth + 1);
        if (mask < 0) {
            // A mask that draws nothing (or cannot be drawn) leaves nothing of its owner.
            m_chain.pop_back();
            return -1;
        }
        const Node& maskNode = m_nodes[std::size_t(mask)];
        const QRectF maskPaint = maskNode.toParent.mapRect(maskNode.paintBounds);
        if (maskNode.boundsKnown && isModest(maskPaint) && boundsKnown && isModest(paint))
            paint = paint.intersected(maskPaint);
        boundsKnown = boundsKnown && maskNode.boundsKnown;
    }
    m_chain.pop_back();
    if (paint.isEmpty())
        return -1;

    Node& stored = m_nodes[std::size_t(index)];
    stored.firstChild = firstChild;
    stored.childCount = childCount;
    stored.mask = mask;
    stored.primitives = std::min(primitives, 2);
    stored.paintBounds = paint;
    stored.boundsKnown = boundsKnown && isModest(paint);
    return isRoot ? index : passedThrough(index);
}

int LayerRenderer::partsFor(const Layer& layer) const
{
    const std::size_t count = layer.m_sublayers.size();
    if (m_partLists || m_levelsInParts >= kMostLevelsInParts || m_bands < 2 || count < 2)
        return 1;
    const int threads = std::min(m_bands, QThread::idealThreadCount());
    if (count >= kSublayersBuiltInParts)
        return threads;
    const std::uint32_t below = layer.m_layersBelowLastBuilt.load(std::memory_order_relaxed);
    if (below < kLayersBelowBuiltInParts)
        return 1;
    // A sublayer holding most of the subtree (the canvas inside the editor's layer) is shared out
    // below, among its own sublayers: here one part would hold nearly all of it.
    for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers) {
        if (2 * std::size_t(weightOf(*sublayer)) > below)
            return 1;
    }
    return int(std::min<std::size_t>(std::size_t(threads), count));
}

std::uint32_t LayerRenderer::weightOf(const Layer& layer)
{
    return layer.m_layersBelowLastBuilt.load(std::memory_order_relaxed) + 1;
}

void LayerRenderer::noteLayersBelow(const Layer& layer, std::size_t count)
{
    const auto hint = std::uint32_t(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max() - 1));
    if (layer.m_layersBelowLastBuilt.load(std::memory_order_relaxed) != hint) // most frames write nothing
        layer.m_layersBelowLastBuilt.store(hint, std::memory_order_relaxed);
}

std::vector<std::size_t> LayerRenderer::partEnds(const Layer& layer, int parts)
{
    // Runs of about the same number of sublayers, or, for fewer sublayers than that, of about the
    // same number of layers below them in the last frame (groups of different sizes).
    const std::size_t count = layer.m_sublayers.size();
    std::vector<std::size_t> ends(std::size_t(parts), count);
    if (count >= kSublayersBuiltInParts) {
        for (int i = 0; i < parts; ++i)
            ends[std::size_t(i)] = count * std::size_t(i + 1) / std::size_t(parts);
        return ends;
    }
    std::uint64_t total = 0;
    for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers)
        total += weightOf(*sublayer);
    std::uint64_t sum = 0;
    int part = 0;
    for (std::size_t i = 0; i < count && part < parts - 1; ++i) {
        sum += weightOf(*layer.m_sublayers[i]);
        while (part < parts - 1 && sum * std::uint64_t(parts) >= total * std::uint64_t(part + 1))
            ends[std::size_t(part++)] = i + 1;
    }
    return ends;
}

int LayerRenderer::passedThrough(int index)
{
    // A layer that only places one sublayer (an element's layers for its scale along each axis):
    // drawing it is drawing that sublayer under both transforms, so the sublayer takes its place
    // with the two transforms made one, and frames visit one node where they visited several.
    const Node& node = m_nodes[std::size_t(index)];
    if (node.childCount != 1 || node.paintsItself || node.clips || node.mask >= 0 || !(node.opacity >= 1.0f) || !node.boundsKnown)
        return index;
    const int childIndex = m_order[std::size_t(node.firstChild)];
    Node& child = m_nodes[std::size_t(childIndex)];
    const QTransform toParent = child.toParent * node.toParent;
    if (!isFiniteTransform(toParent))
        return index;
    child.toParent = toParent;
    child.zPosition = node.zPosition; // placed among the layer's siblings where the layer was
    return childIndex;
}

void LayerRenderer::buildSublayers(const Layer& layer, std::size_t from, std::size_t to, double time,
                                   const std::shared_ptr<const TimeSource>* clock, int depth)
{
    for (std::size_t i = from; i < to; ++i) {
        const int child = build(*layer.m_sublayers[i], time, clock, false, depth + 1);
        if (child >= 0) {
            const double z = m_nodes[std::size_t(child)].zPosition;
            m_scratch.emplace_back(std::isnan(z) ? 0.0 : z, child);
        }
    }
}

namespace {

// The parts of one layer's sublayers being built: each is taken by the first to claim it, a band
// thread or the thread drawing (which does not wait for a thread that has not started).
struct PartsBuilt {
    explicit PartsBuilt(int parts)
        : claimed(new std::atomic<bool>[std::size_t(parts)])
        , failures(std::size_t(parts))
    {
        for (int i = 0; i < parts; ++i)
            claimed[i] = false;
    }
    std::unique_ptr<std::atomic<bool>[]> claimed;
    std::vector<std::exception_ptr> failures;
    QSemaphore builtByThreads;
};

} // namespace

void LayerRenderer::buildSublayersInParts(const Layer& layer, double time, const std::shared_ptr<const TimeSource>* clock, int depth,
                                          int parts)
{
    // The sublayers in order, cut into runs of about the same work (partEnds): the first run is
    // built here while the others are built on band threads into lists of their own, then appended
    // in order, so the nodes draw as if built in one pass.
    std::vector<Buffers>& lists = keptParts(m_levelsInParts);
    if (lists.size() < std::size_t(parts))
        lists.resize(std::size_t(parts));
    m_builtInParts = true;
    deepestLevelInParts() = std::max(deepestLevelInParts(), m_levelsInParts);
    std::vector<FrameClocks> clocks(m_clocks ? std::size_t(parts) : 0);
    for (int i = 1; i < parts; ++i)
        lists[std::size_t(i)].chain.assign(m_chain.begin(), m_chain.end());
    std::vector<std::size_t> visited(std::size_t(parts), 0);
    const std::vector<std::size_t> ends = partEnds(layer, parts);
    auto buildPart = [&](int i) {
        LayerRenderer part(*this, lists[std::size_t(i)], m_clocks ? &clocks[std::size_t(i)] : nullptr);
        part.buildSublayers(layer, ends[std::size_t(i - 1)], ends[std::size_t(i)], time, clock, depth);
        visited[std::size_t(i)] = part.m_visited;
    };
    const auto state = std::make_shared<PartsBuilt>(parts);
    for (int i = 1; i < parts; ++i) {
        bandThreads().start(handover::handedOver<handover::Queue::bands>([state, i, &buildPart] {
            if (state->claimed[i].exchange(true))
                return; // taken by the thread drawing: `buildPart` may be gone already
            try {
                buildPart(i);
            } catch (...) {
                state->failures[std::size_t(i)] = std::current_exception();
            }
            handover::handOver(&state->builtByThreads);
            state->builtByThreads.release();
        }));
    }
    // The parts' lists are in use until they are taken: a layer of thousands inside the first
    // part takes the next level's. Parts no thread has started are built here too; a failure
    // waits for the parts being built elsewhere before it is passed on.
    ++m_levelsInParts;
    std::exception_ptr failure;
    try {
        buildSublayers(layer, 0, ends[0], time, clock, depth);
    } catch (...) {
        failure = std::current_exception();
    }
    int byThreads = 0;
    for (int i = 1; i < parts; ++i) {
        if (state->claimed[i].exchange(true)) {
            ++byThreads;
        } else if (!failure) {
            try {
                buildPart(i);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    state->builtByThreads.acquire(byThreads);
    handover::takeOver(&state->builtByThreads);
    --m_levelsInParts;
    if (failure)
        std::rethrow_exception(failure);
    for (int i = 1; i < parts; ++i) {
        if (state->failures[std::size_t(i)])
            std::rethrow_exception(state->failures[std::size_t(i)]);
        takePart(lists[std::size_t(i)]);
        m_visited += visited[std::size_t(i)];
        if (m_clocks)
            m_clocks->noteAll(clocks[std::size_t(i)]);
    }
}

void LayerRenderer::takePart(Buffers& part)
{
    const int nodeOffset = int(m_nodes.size());
    const int orderOffset = int(m_order.size());
    for (Node node : part.nodes) {
        node.firstChild += orderOffset;
        if (node.mask >= 0)
            node.mask += nodeOffset;
        m_nodes.push_back(node);
    }
    for (const int index : part.order)
        m_order.push_back(index + nodeOffset);
    for (const auto& [z, index] : part.scratch)
        m_scratch.emplace_back(z, index + nodeOffset);
    // A part filled past half its room is given room for twice as much, as the frame's own lists
    // are: when the tree grows at once, the thread that builds the part next would otherwise grow
    // it into fresh memory, page by page. The pages come after the frame (populateKeptListsAhead).
    std::vector<ListRoom> grown;
    emptiedWithRoomForTwice(part.nodes, grown);
    emptiedWithRoomForTwice(part.order, grown);
    emptiedWithRoomForTwice(part.scratch, grown);
    part.chain.clear();
}

void LayerRenderer::draw(QPainter& painter, int index, const QTransform& parentWorld, double alpha, const std::optional<QRectF>& cull)
{
    // Background work asked to stop (its owner or the application went away) draws no more layers:
    // what it was drawing is dropped.
    if (dispatch::stopRequested())
        return;
    const Node& node = m_nodes[std::size_t(index)];
    const QTransform world = node.toParent * parentWorld;
    const double opacity = std::min(1.0, double(node.opacity));
    const double combined = alpha * opacity;
    if (!(combined > 0.0))
        return;
    if (node.boundsKnown && cull && !world.mapRect(node.paintBounds).intersects(*cull))
        return;
    const bool group = node.mask >= 0 || (opacity < 1.0 && node.primitives > 1);
    if (group)
        drawGroup(painter, index, world, combined, cull);
    else
        drawLayer(painter, node, world, combined, cull);
}

void LayerRenderer::drawContents(QPainter& painter, const Node& node, const QRectF& bounds)
{
    const QImage& image = *node.contents;
    const QRectF target = contentsRect(node, bounds);
    if (!turnsRowsOverWhenScaling(painter)) {
        drawImageInto(painter, target, image);
        return;
    }
    // Qt's own scaling of an image turned upside down by a plain scale reads past the image's rows
    // at some heights and offsets (and crashes). The image's turned copy is drawn instead, turned
    // back over the target's middle: the same pixels land in the same places, through the
    // engine's plain scaling. A picture too large to copy is drawn under a shear of a billionth
    // (a ten-thousandth of a pixel across a hundred thousand), which has Qt draw it the way it
    // draws turned images, taking rows in either direction (slower, but no copy).
    if (!TurnedImages::keepsTurnedCopiesOf(image)) {
        painter.save();
        painter.setWorldTransform(painter.worldTransform() * QTransform(1.0, 0.0, 1e-9, 1.0, 0.0, 0.0));
        drawImageInto(painter, target, image);
        painter.restore();
        return;
    }
    const QTransform world = painter.worldTransform();
    const QTransform overMiddle(1.0, 0.0, 0.0, -1.0, 0.0, 2.0 * target.top() + target.height());
    painter.setWorldTransform(overMiddle * world);
    drawImageInto(painter, target, TurnedImages::rowsReversed(image));
    painter.setWorldTransform(world);
}

void LayerRenderer::drawImageInto(QPainter& painter, const QRectF& target, const QImage& image)
{
    if (target.width() == image.width() && target.height() == image.height())
        painter.drawImage(target.topLeft(), image);
    else
        painter.drawImage(target, image, QRectF(image.rect()));
}

bool LayerRenderer::turnsRowsOverWhenScaling(const QPainter& painter)
{
    const QTransform device = painter.combinedTransform();
    return device.type() == QTransform::TxScale && device.m22() < 0.0;
}

const QImage* LayerRenderer::drawableContents(const Layer& layer, const Layer::Evaluated& values)
{
    const double scale = layer.m_p.contentsScale;
    const bool drawable = values.contents && !values.contents->isNull() && std::isfinite(scale) && scale > 0.0;
    return drawable ? values.contents : nullptr;
}

void LayerRenderer::drawLayer(QPainter& painter, const Node& node, const QTransform& world, double alpha, const std::optional<QRectF>& cull)
{
    if (!node.paintsItself && !node.clips) {
        // A layer that only carries others (most of a large tree): neither its values nor the
        // painter's state are touched.
        for (int i = 0; i < node.childCount; ++i)
            draw(painter, m_order[std::size_t(node.firstChild + i)], world, alpha, cull);
        return;
    }
    const Layer& layer = *node.layer;
    const Layer::Properties& p = layer.m_p;
    const QRectF bounds = cg::standardized(node.bounds);
    const double radius = clampedRadius(p.cornerRadius, bounds);

    // Layer edges are not anti-aliased (as the platform draws layers by default); rounded corners,
    // text and paths follow the caller's hint.
    painter.setWorldTransform(world);
    painter.setOpacity(alpha);
    if (drawsAsSprite(node, radius) && BoxSprites::draw(painter, world, boxLook(node, bounds, radius), m_antialiasing))
        return;
    if (p.backgroundColor.isVisible() && !bounds.isEmpty()) {
        const QBrush brush = p.backgroundColor.toBrush();
        if (radius > 0.0) {
            inStrips(painter, world, bounds, m_antialiasing ? kAntialiasedStripRows : kStripRows,
                     [&] { BoxSprites::fillBox(painter, bounds, radius, brush, m_antialiasing); });
        } else {
            painter.setRenderHint(QPainter::Antialiasing, false);
            inStrips(painter, world, bounds, kStripRows, [&] { painter.fillRect(bounds, brush); });
        }
    }

    const bool clip = p.masksToBounds;
    if (clip) {
        painter.save();
        if (radius > 0.0) {
            painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(bounds, radius, radius);
            painter.setClipPath(shape, Qt::IntersectClip);
        } else {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setClipRect(bounds, Qt::IntersectClip);
        }
    }
    if (node.contents) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        inStrips(painter, world, contentsRect(node, bounds), kStripRows,
                 [&] { drawContents(painter, node, bounds); });
    }
    if (layer.contentPrimitiveCount() > 0) {
        painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
        layer.drawContent(painter, node.bounds);
    }
    for (int i = 0; i < node.childCount; ++i)
        draw(painter, m_order[std::size_t(node.firstChild + i)], world, alpha, cull);
    if (clip)
        painter.restore();

    if (p.borderWidth > 0.0 && isVisibleColor(p.borderColor) && !bounds.isEmpty()) {
        painter.setWorldTransform(world);
        painter.setOpacity(alpha);
        BoxSprites::strokeEdge(painter, bounds, radius, p.borderColor, p.borderWidth, m_antialiasing);
    }
}

bool LayerRenderer::drawsAsSprite(const Node& node, double radius) const
{
    // A rounded box and nothing else: no picture, drawing, sublayers or clip of its own.
    const Layer& layer = *node.layer;
    return radius > 0.0 && node.childCount == 0 && !node.contents && !layer.m_p.masksToBounds
        && layer.contentPrimitiveCount() == 0 && (layer.m_p.backgroundColor.isSolid() || layer.m_p.backgroundColor.isNone());
}

BoxLook LayerRenderer::boxLook(const Node& node, const QRectF& bounds, double radius)
{
    const Layer::Properties& p = node.layer->m_p;
    BoxLook box;
    box.bounds = bounds;
    box.radius = radius;
    box.fill = p.backgroundColor.color();
    if (p.borderWidth > 0.0 && isVisibleColor(p.borderColor)) {
        box.edge = p.borderColor;
        box.edgeWidth = p.borderWidth;
    }
    return box;
}

void LayerRenderer::drawGroup(QPainter& painter, int index, const QTransform& world, double alpha, const std::optional<QRectF>& cull)
{
    const Node& node = m_nodes[std::size_t(index)];
    QRectF target = node.boundsKnown ? world.mapRect(node.paintBounds) : deviceRect(painter);
    if (cull)
        target = target.intersected(*cull);
    const QRectF limits(-16384, -16384, 32768, 32768); // offscreen images have to stay allocatable
    const QRect area = target.intersected(limits).toAlignedRect();
    if (area.isEmpty())
        return;
    QImage layerImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layerImage.isNull())
        return;
    layerImage.fill(Qt::transparent);
    const QTransform shifted = world * QTransform::fromTranslate(-area.x(), -area.y());
    const QRectF whole(QPointF(0, 0), QSizeF(area.size()));
    {
        QPainter groupPainter(&layerImage);
        groupPainter.setRenderHints(painter.renderHints());
        drawLayer(groupPainter, node, shifted, 1.0, visibleArea(groupPainter));
        if (node.mask >= 0) {
            QImage maskImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            maskImage.fill(Qt::transparent);
            {
                QPainter maskPainter(&maskImage);
                maskPainter.setRenderHints(painter.renderHints());
                draw(maskPainter, node.mask, shifted, 1.0, visibleArea(maskPainter));
            }
            groupPainter.setWorldTransform(QTransform());
            groupPainter.setOpacity(1.0);
            groupPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            inStrips(groupPainter, QTransform(), whole, kStripRows, [&] { groupPainter.drawImage(0, 0, maskImage); });
        }
    }
    const QTransform place = QTransform::fromTranslate(area.x(), area.y());
    painter.setWorldTransform(place);
    painter.setOpacity(alpha);
    inStrips(painter, place, whole, kStripRows, [&] { painter.drawImage(0, 0, layerImage); });
}

} // namespace platform
