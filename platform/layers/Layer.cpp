#include "platform/layers/Layer.h"

#include "platform/graphics/CGGeometry.h"
#include "platform/layers/AnimationTrack.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/SublayerChanges.h"
#include "platform/layers/TimeSource.h"
#include "platform/layers/TransformComponents.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QImage premultiplied(const QImage& image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Sublayer indices in drawing order: by zPosition, in sublayer order for equal values (NaN as 0).
std::vector<std::size_t> drawingOrder(const std::vector<std::shared_ptr<Layer>>& sublayers)
{
    std::vector<std::size_t> order(sublayers.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto zOf = [&](std::size_t i) {
        const double z = sublayers[i]->zPosition();
        return std::isnan(z) ? 0.0 : z;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return zOf(a) < zOf(b); });
    return order;
}

} // namespace

// ---- LayerValues -----------------------------------------------------------------------------------

QTransform LayerValues::toSuperlayer() const
{
    const double ax = bounds.x() + anchorPoint.x() * bounds.width();
    const double ay = bounds.y() + anchorPoint.y() * bounds.height();
    return QTransform::fromTranslate(-ax, -ay) * transform * QTransform::fromTranslate(position.x(), position.y());
}

QRectF LayerValues::frame() const { return cg::applyTransform(QRectF(bounds), toSuperlayer()); }

// ---- construction ---------------------------------------------------------------------------------

std::atomic<std::uint64_t> Layer::s_changeCount{0};
std::atomic<std::uint64_t> Layer::s_stamps{1};
thread_local int Layer::s_uncountedDepth = 0;
thread_local std::uint64_t Layer::s_holderStamps = 0;
thread_local std::uint64_t Layer::s_sharedPathStamp = 0;

std::uint64_t Layer::newStamp()
{
    // Only unique, never ordered: each thread takes its stamps from a block of its own, so that
    // threads making copies by the thousand do not meet on one counter.
    constexpr std::uint64_t kBlock = 4096;
    thread_local std::uint64_t next = 0;
    thread_local std::uint64_t end = 0;
    if (next == end) {
        next = s_stamps.fetch_add(kBlock, std::memory_order_relaxed);
        end = next + kBlock;
    }
    return next++;
}

void Layer::stampChange()
{
    const std::uint64_t stamp = newStamp();
    m_ownStamp = stamp;
    if (s_sharedPathStamp) {
        m_treeStamp = stamp;
        stampPathShared();
        return;
    }
    stampTree(stamp, true);
}

Layer::SharedPathStamps::SharedPathStamps()
    : m_outermost(s_sharedPathStamp == 0)
{
    // Stamps are never 0.
    if (m_outermost)
        s_sharedPathStamp = newStamp();
}

Layer::SharedPathStamps::~SharedPathStamps()
{
    if (m_outermost)
        s_sharedPathStamp = 0;
}

void Layer::stampPathShared()
{
    // A layer that has the shared stamp got it from a walk that went on above it (a change of the
    // tree since gives its path a stamp of its own): it notes the layer below, and the walk ends.
    // No copy is made meanwhile, so one stamp for many changes tells no copy less than many.
    const std::uint64_t stamp = s_sharedPathStamp;
    Layer* below = this;
    for (Layer* l = holder(); l; below = l, l = l->holder()) {
        const bool stampedAlready = l->m_treeStamp == stamp;
        stampAsHolderOf(*l, *below, stamp);
        if (stampedAlready)
            return;
    }
}

void Layer::stampTree(std::uint64_t stamp, bool ownChange)
{
    m_treeStamp = stamp;
    if (!ownChange)
        m_belowStamp = stamp;
    // Up through superlayers and masked layers: what changes in a mask changes what its owner shows.
    Layer* below = this;
    for (Layer* l = holder(); l; below = l, l = l->holder())
        stampAsHolderOf(*l, *below, stamp);
}

void Layer::stampAsHolderOf(Layer& holder, Layer& below, std::uint64_t stamp)
{
    ++s_holderStamps;
    holder.m_treeStamp = stamp;
    holder.m_belowStamp = stamp;
    if (holder.m_sublayerChanges && below.m_superlayer == &holder) { // a mask's owner always visits its mask
        if (const std::optional<std::uint32_t> index = below.indexInSuperlayer())
            holder.m_sublayerChanges->note(*index, holder.m_sublayers.size());
        else
            holder.m_sublayerChanges->restart();
    }
}

void Layer::setZPositions(const std::vector<std::pair<Layer*, double>>& zPositions)
{
    if (s_sharedPathStamp) {
        // Each path is stamped only up to where the shared stamp is already.
        for (const auto& [layer, z] : zPositions)
            layer->setZPosition(z);
        return;
    }
    // Each layer changed is stamped and noted in its holder as stampTree() would; the holder's
    // own path up is stamped when the run of its layers ends, with the stamp of the last change,
    // which is what stamping it for each change one after the other leaves there.
    Layer* runHolder = nullptr;
    std::uint64_t runStamp = 0;
    const auto endRun = [&runHolder, &runStamp] {
        if (!runHolder)
            return;
        Layer* below = runHolder;
        for (Layer* l = runHolder->holder(); l; below = l, l = l->holder())
            stampAsHolderOf(*l, *below, runStamp);
        runHolder = nullptr;
    };
    for (const auto& [layer, z] : zPositions) {
        if (layer->m_p.zPosition == z)
            continue;
        layer->m_p.zPosition = z;
        countChange();
        const std::uint64_t stamp = newStamp();
        layer->m_ownStamp = stamp;
        layer->m_treeStamp = stamp;
        Layer* holder = layer->holder();
        if (holder != runHolder)
            endRun();
        if (holder) {
            stampAsHolderOf(*holder, *layer, stamp);
            runHolder = holder;
            runStamp = stamp;
        }
    }
    endRun();
}

void Layer::restartSublayerChanges()
{
    if (m_isPresentationCopy)
        return; // a refresh rewrites a copy's sublayers without telling it
    if (m_sublayerChanges)
        m_sublayerChanges->restart();
    else if (m_sublayers.size() >= SublayerChanges::kFewestSublayers)
        m_sublayerChanges = std::make_unique<SublayerChanges>();
}

std::optional<std::uint32_t> Layer::indexInSuperlayer()
{
    const std::vector<std::shared_ptr<Layer>>& siblings = m_superlayer->m_sublayers;
    if (m_indexHint < siblings.size() && siblings[m_indexHint].get() == this)
        return m_indexHint;
    if (m_superlayer->m_sublayerChanges && m_superlayer->m_sublayerChanges->maySearch()) {
        const auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
        if (found == siblings.end())
            return std::nullopt;
        m_indexHint = std::uint32_t(found - siblings.begin());
        return m_indexHint;
    }
    // Many sublayers changed since the list did: every hint is given again at once, so that the
    // next ones find theirs at no cost.
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i])
            siblings[i]->m_indexHint = std::uint32_t(i);
    }
    if (m_indexHint < siblings.size() && siblings[m_indexHint].get() == this)
        return m_indexHint;
    return std::nullopt;
}

Layer::Layer() = default;

Layer::Layer(const Layer& other)
    : std::enable_shared_from_this<Layer>()
    , m_p(other.m_p)
    , m_timeSource(other.m_timeSource)
{
}

Layer::~Layer()
{
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers) {
        if (sublayer) // a refresh cut short by an exception may leave a place unfilled
            sublayer->m_superlayer = nullptr;
    }
    if (m_mask)
        m_mask->m_maskOwner = nullptr;
}

std::shared_ptr<Layer> Layer::makeCopy() const { return std::shared_ptr<Layer>(new Layer(*this)); }

void Layer::drawContent(QPainter&, const QRectF&) const {}

QString Layer::description() const
{
    return QStringLiteral("<%1: 0x%2>").arg(className(), QString::number(quintptr(this), 16));
}

// ---- geometry ---------------------------------------------------------------------------------------

void Layer::setBounds(const QRectF& bounds)
{
    if (bounds == m_p.bounds)
        return;
    if (bounds.size() != m_p.bounds.size())
        setNeedsLayout();
    m_p.bounds = bounds;
    noteChange();
}

QRectF Layer::frame() const { return modelValues().frame(); }

void Layer::setFrame(const QRectF& frame)
{
    const QRectF r = cg::standardized(frame);
    if (cg::isNullRect(r))
        return;
    setBounds(QRectF(m_p.bounds.topLeft(), r.size()));
    setPosition(QPointF(r.x() + m_p.anchorPoint.x() * r.width(), r.y() + m_p.anchorPoint.y() * r.height()));
}

void Layer::setContents(const QImage& image)
{
    // An image's key changes with every change of its pixels: the same key is the same picture.
    if (image.isNull() ? m_p.contents.isNull() : image.cacheKey() == m_contentsKey)
        return;
    m_p.contents = premultiplied(image);
    m_contentsKey = image.isNull() ? 0 : image.cacheKey();
    noteChange();
}

// ---- tree -------------------------------------------------------------------------------------------

std::shared_ptr<Layer> Layer::superlayer() const
{
    return m_superlayer ? m_superlayer->weak_from_this().lock() : nullptr;
}

bool Layer::isAncestorOf(const Layer* layer) const
{
    for (const Layer* l = layer; l; l = l->timeParent()) {
        if (l == this)
            return true;
    }
    return false;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, m_sublayers.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index)
{
    if (!layer || layer->isAncestorOf(this))
        return; // a cycle would make the tree endless
    attachSublayer(layer, index);
}

void Layer::insertSublayers(const std::vector<std::pair<std::shared_ptr<Layer>, std::size_t>>& layers)
{
    // Each layer that passes is marked as this layer's at once: one listed twice then fails as a
    // layer that has a superlayer already, with no table of the listed layers made.
    std::size_t marked = 0;
    for (; marked < layers.size(); ++marked) {
        const auto& [layer, index] = layers[marked];
        if (!layer || layer->m_superlayer || layer->m_maskOwner || layer->isAncestorOf(this) || index > m_sublayers.size() + marked
            || (marked > 0 && index <= layers[marked - 1].second))
            break;
        layer->m_superlayer = this;
    }
    if (marked < layers.size()) {
        for (std::size_t k = 0; k < marked; ++k)
            layers[k].first->m_superlayer = nullptr;
        for (const auto& [layer, index] : layers)
            insertSublayer(layer, index);
        return;
    }
    if (layers.empty())
        return;
    std::vector<std::shared_ptr<Layer>> merged;
    merged.reserve(m_sublayers.size() + layers.size());
    auto old = m_sublayers.begin();
    for (const auto& [layer, index] : layers) {
        while (merged.size() < index)
            merged.push_back(std::move(*old++));
        merged.push_back(layer);
    }
    merged.insert(merged.end(), std::make_move_iterator(old), std::make_move_iterator(m_sublayers.end()));
    m_sublayers = std::move(merged);
    bool layoutPending = false;
    for (const auto& [layer, index] : layers) {
        layer->m_superlayer = this;
        layer->m_indexHint = std::uint32_t(index);
        layoutPending = layoutPending || layer->m_layoutPending;
    }
    setNeedsLayout();
    if (layoutPending)
        markLayoutPending(); // the subtrees bring marks of their own
    noteTreeChange();
}

void Layer::attachSublayer(const std::shared_ptr<Layer>& layer, std::size_t index)
{
    const std::shared_ptr<Layer> keep = layer; // the old superlayer may hold the last reference
    if (layer->m_superlayer == this) {
        // Moving within the same superlayer: the index counts without the layer itself.
        auto it = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
        if (it != m_sublayers.end())
            m_sublayers.erase(it);
        layer->m_superlayer = nullptr;
    } else {
        layer->detachFromParent();
    }
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + std::ptrdiff_t(index), layer);
    layer->m_superlayer = this;
    layer->m_indexHint = std::uint32_t(index);
    setNeedsLayout();
    if (layer->m_layoutPending)
        markLayoutPending(); // the subtree brings marks of its own
    noteTreeChange();
}

void Layer::detachFromParent()
{
    if (m_superlayer) {
        Layer* parent = m_superlayer;
        m_superlayer = nullptr;
        auto& siblings = parent->m_sublayers;
        // Searched from the front-most end: the usual layer to leave is the one added last, and
        // removing layers front-most first stays linear in their number.
        const auto found = std::find_if(siblings.rbegin(), siblings.rend(),
                                        [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
        if (found != siblings.rend())
            siblings.erase(std::next(found).base()); // may release the last reference to this layer: touch nothing after
        parent->setNeedsLayout();
        parent->noteTreeChange();
        return;
    }
    if (m_maskOwner) {
        Layer* owner = m_maskOwner;
        m_maskOwner = nullptr;
        owner->m_mask.reset(); // may release the last reference to this layer
        owner->noteTreeChange();
    }
}

void Layer::removeFromSuperlayer()
{
    const std::shared_ptr<Layer> keep = weak_from_this().lock();
    detachFromParent();
}

void Layer::removeFromSuperlayers(const std::vector<std::shared_ptr<Layer>>& layers)
{
    // The caller's list keeps every layer alive while the lists are rewritten. A leaving layer is
    // told from its siblings by its superlayer cleared first: no table of the leaving layers is
    // built, which for a whole canvas would cost an allocation per layer.
    std::vector<Layer*> parents;
    for (const std::shared_ptr<Layer>& layer : layers) {
        if (!layer)
            continue;
        if (Layer* parent = layer->m_superlayer) {
            if (parents.empty() || parents.back() != parent)
                parents.push_back(parent);
            layer->m_superlayer = nullptr;
        } else {
            layer->detachFromParent(); // a mask, nothing to leave, or a layer listed twice
        }
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (Layer* parent : parents) {
        std::erase_if(parent->m_sublayers, [](const std::shared_ptr<Layer>& sublayer) { return sublayer && !sublayer->m_superlayer; });
        parent->setNeedsLayout();
        parent->noteTreeChange();
    }
}

void Layer::setMask(const std::shared_ptr<Layer>& mask)
{
    if (mask == m_mask)
        return;
    if (mask && mask->isAncestorOf(this))
        return; // masking itself or an ancestor would make the tree endless
    const std::shared_ptr<Layer> previous = m_mask;
    noteTreeChange();
    if (previous) {
        previous->m_maskOwner = nullptr;
        m_mask.reset();
    }
    if (!mask || mask.get() == this)
        return;
    mask->detachFromParent();
    m_mask = mask;
    mask->m_maskOwner = this;
}

// ---- layout -----------------------------------------------------------------------------------------

void Layer::setNeedsLayout()
{
    if (!laysOutSublayers())
        return; // its layout would do nothing
    if (!m_needsLayout)
        countChange();
    m_needsLayout = true;
    markLayoutPending();
}

void Layer::markLayoutPending()
{
    // Every layer above a pending one is pending: the walk up ends at the first that already is.
    for (Layer* l = this; l && !l->m_layoutPending; l = l->m_superlayer)
        l->m_layoutPending = true;
}

void Layer::layoutIfNeeded()
{
    if (!m_layoutPending)
        return;
    const std::shared_ptr<Layer> keep = weak_from_this().lock();
    // Cleared before the walk: a layer marked during it marks this one again, for the next call.
    m_layoutPending = false;
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSublayers();
    }
    // By index, without a copy of the list: a layer of tens of thousands of sublayers (the canvas)
    // is walked whenever one of them waits for layout. A sublayer that a layout moves behind the
    // index marks this layer again and is reached by the next call.
    for (std::size_t i = 0; i < m_sublayers.size(); ++i) {
        if (!m_sublayers[i]->m_layoutPending)
            continue;
        const std::shared_ptr<Layer> sublayer = m_sublayers[i];
        sublayer->layoutIfNeeded();
    }
}

// ---- time -------------------------------------------------------------------------------------------

double Layer::localTimeFromParentTime(double parentTime) const
{
    return (parentTime - m_p.beginTime) * double(m_p.speed) + m_p.timeOffset;
}

double Layer::childTime(double parentTime, bool live) const
{
    if (live && m_timeSource)
        parentTime = m_timeSource->currentTime();
    return localTimeFromParentTime(parentTime);
}

double Layer::parentTime(LayerTime when) const
{
    if (when.isModel())
        return 0.0;
    const bool live = when.isNow();
    // Each layer's local time is affine in its parent's: local = speed * parent + (timeOffset -
    // beginTime * speed). Going up, compose them into parentTime = scale * t + offset, t being the
    // time one level further up, until a clock (or the root) supplies t.
    double scale = 1.0;
    double offset = 0.0;
    std::size_t depth = 0;
    for (const Layer* l = timeParent(); l && depth < 100000; l = l->timeParent(), ++depth) {
        const double speed = double(l->m_p.speed);
        offset += scale * (l->m_p.timeOffset - l->m_p.beginTime * speed);
        scale *= speed;
        if (scale == 0.0)
            return offset; // a stopped clock above: nothing further up matters
        if (live && l->m_timeSource)
            return scale * l->m_timeSource->currentTime() + offset;
    }
    return scale * (live ? HostClock::now() : when.seconds()) + offset;
}

std::shared_ptr<const TimeSource> Layer::parentClock() const
{
    std::size_t depth = 0;
    for (const Layer* l = timeParent(); l && depth < 100000; l = l->timeParent(), ++depth) {
        if (l->m_p.speed == 0.0f)
            return nullptr;
        if (l->m_timeSource)
            return l->m_timeSource;
    }
    return HostClock::shared();
}

double Layer::localTime(LayerTime when) const
{
    if (when.isModel())
        return 0.0;
    return childTime(parentTime(when), when.isNow());
}

// ---- animations -------------------------------------------------------------------------------------

void Layer::addAnimation(const KeyframeAnimation& animation, const QString& key)
{
    auto copy = std::make_shared<KeyframeAnimation>(animation);
    if (copy->beginTime() == 0.0)
        copy->setBeginTime(localTime(LayerTime::now()));
    const double begin = copy->beginTime() == KeyframeAnimation::kBeginTimeAtZero ? 0.0 : copy->beginTime();
    auto track = std::make_shared<const AnimationTrack>(*copy, begin);

    std::vector<StopNotice> notices;
    if (!key.isEmpty()) {
        for (std::size_t i = 0; i < m_animations.size(); ++i) {
            if (m_animations[i].key == key) {
                takeOutAnimationAt(i, notices);
                break;
            }
        }
    }
    m_animations.push_back(AnimationEntry{key, std::move(copy), std::move(track), false});
    countChange(); // copies carry no animations: none of them changes
    notify(notices);
}

void Layer::takeOutAnimationAt(std::size_t index, std::vector<StopNotice>& notices)
{
    AnimationEntry entry = std::move(m_animations[index]);
    m_animations.erase(m_animations.begin() + std::ptrdiff_t(index));
    countChange();
    if (!entry.stopReported && entry.animation->delegate())
        notices.push_back(StopNotice{entry.animation->delegate(), entry.animation, false});
}

void Layer::removeAnimation(const QString& key)
{
    if (key.isEmpty())
        return;
    std::vector<StopNotice> notices;
    for (std::size_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].key == key) {
            takeOutAnimationAt(i, notices);
            break;
        }
    }
    notify(notices);
}

void Layer::removeAllAnimations()
{
    std::vector<StopNotice> notices;
    while (!m_animations.empty())
        takeOutAnimationAt(0, notices);
    notify(notices);
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const AnimationEntry& entry : m_animations) {
        if (!entry.key.isEmpty())
            keys.append(entry.key);
    }
    return keys;
}

std::shared_ptr<const KeyframeAnimation> Layer::animationForKey(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    for (const AnimationEntry& entry : m_animations) {
        if (entry.key == key)
            return entry.animation;
    }
    return nullptr;
}

void Layer::notify(std::vector<StopNotice>& notices)
{
    // Delegates run after the layer is consistent again: they may change the tree.
    for (const StopNotice& notice : notices)
        notice.delegate->animationDidStop(*notice.animation, notice.finished);
    notices.clear();
}

void Layer::processFinishedAnimations()
{
    const std::shared_ptr<Layer> keep = weak_from_this().lock();
    std::vector<StopNotice> notices;
    collectFinished(parentTime(LayerTime::now()), notices);
    notify(notices);
}

void Layer::collectFinished(double parentTime, std::vector<StopNotice>& notices)
{
    const double time = childTime(parentTime, true);
    for (std::size_t i = 0; i < m_animations.size();) {
        AnimationEntry& entry = m_animations[i];
        const double end = entry.track->endTime();
        if (entry.stopReported || !std::isfinite(end) || !(time >= end)) {
            ++i;
            continue;
        }
        entry.stopReported = true;
        if (entry.animation->delegate())
            notices.push_back(StopNotice{entry.animation->delegate(), entry.animation, true});
        if (entry.track->isRemovedOnCompletion()) {
            m_animations.erase(m_animations.begin() + std::ptrdiff_t(i));
            countChange();
        } else {
            ++i;
        }
    }
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        sublayer->collectFinished(time, notices);
    if (m_mask)
        m_mask->collectFinished(time, notices);
}

// ---- values -----------------------------------------------------------------------------------------

void Layer::evaluate(double time, bool animated, Evaluated& out) const
{
    out.bounds = m_p.bounds;
    out.position = m_p.position;
    out.anchorPoint = m_p.anchorPoint;
    out.zPosition = m_p.zPosition;
    out.transform = m_p.transform;
    out.opacity = m_p.opacity;
    out.hidden = m_p.hidden;
    out.contents = &m_p.contents;
    if (!animated || m_animations.empty())
        return;

    bool transformAnimated = false;
    TransformComponents components;
    auto touchTransform = [&]() -> TransformComponents& {
        if (!transformAnimated) {
            components = TransformComponents::decompose(m_p.transform);
            transformAnimated = true;
        }
        return components;
    };
    AnimationSample sample;
    // In the order added: a later animation of the same property wins.
    for (const AnimationEntry& entry : m_animations) {
        const AnimationTrack& track = *entry.track;
        if (!track.sample(time, sample))
            continue;
        switch (track.property()) {
        case AnimatedProperty::None:
            break;
        case AnimatedProperty::Opacity:
            out.opacity = float(sample.number);
            break;
        case AnimatedProperty::ZPosition:
            out.zPosition = sample.number;
            break;
        case AnimatedProperty::Hidden:
            out.hidden = sample.number != 0.0;
            break;
        case AnimatedProperty::Position:
            out.position = sample.point;
            break;
        case AnimatedProperty::PositionX:
            out.position.setX(sample.number);
            break;
        case AnimatedProperty::PositionY:
            out.position.setY(sample.number);
            break;
        case AnimatedProperty::AnchorPoint:
            out.anchorPoint = sample.point;
            break;
        case AnimatedProperty::Bounds:
            out.bounds = sample.rect;
            break;
        case AnimatedProperty::Contents:
            out.contents = sample.image;
            break;
        case AnimatedProperty::Rotation:
            touchTransform().rotation = sample.number;
            break;
        case AnimatedProperty::Scale:
            touchTransform().scaleX = sample.number;
            components.scaleY = sample.number;
            break;
        case AnimatedProperty::ScaleX:
            touchTransform().scaleX = sample.number;
            break;
        case AnimatedProperty::ScaleY:
            touchTransform().scaleY = sample.number;
            break;
        case AnimatedProperty::Translation:
            touchTransform().translationX = sample.point.x();
            components.translationY = sample.point.y();
            break;
        case AnimatedProperty::TranslationX:
            touchTransform().translationX = sample.number;
            break;
        case AnimatedProperty::TranslationY:
            touchTransform().translationY = sample.number;
            break;
        }
    }
    if (transformAnimated)
        out.transform = components.compose();
}

QTransform Layer::toSuperlayer(const Evaluated& v)
{
    const double ax = v.bounds.x() + v.anchorPoint.x() * v.bounds.width();
    const double ay = v.bounds.y() + v.anchorPoint.y() * v.bounds.height();
    // (p - anchor) * transform + position, multiplied out to avoid two matrix products.
    const QTransform& t = v.transform;
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), -ax * t.m11() - ay * t.m21() + t.dx() + v.position.x(),
                      -ax * t.m12() - ay * t.m22() + t.dy() + v.position.y());
}

LayerValues Layer::modelValues() const { return presentationValues(LayerTime::model()); }

LayerValues Layer::presentationValues(LayerTime when) const
{
    Evaluated v;
    evaluate(localTime(when), !when.isModel(), v);
    LayerValues values;
    values.bounds = v.bounds;
    values.position = v.position;
    values.anchorPoint = v.anchorPoint;
    values.zPosition = v.zPosition;
    values.transform = v.transform;
    values.opacity = v.opacity;
    values.hidden = v.hidden;
    values.contents = v.contents ? *v.contents : QImage();
    return values;
}

std::optional<double> Layer::numberForKeyPath(const QString& keyPath) const
{
    const TransformComponents c = TransformComponents::decompose(m_p.transform);
    static const QHash<QString, int> paths = {
        {QStringLiteral("opacity"), 0},
        {QStringLiteral("zPosition"), 1},
        {QStringLiteral("position.x"), 2},
        {QStringLiteral("position.y"), 3},
        {QStringLiteral("anchorPoint.x"), 4},
        {QStringLiteral("anchorPoint.y"), 5},
        {QStringLiteral("bounds.size.width"), 6},
        {QStringLiteral("bounds.size.height"), 7},
        {QStringLiteral("cornerRadius"), 8},
        {QStringLiteral("borderWidth"), 9},
        {QStringLiteral("transform.rotation"), 10},
        {QStringLiteral("transform.rotation.z"), 10},
        {QStringLiteral("transform.scale"), 11},
        {QStringLiteral("transform.scale.x"), 12},
        {QStringLiteral("transform.scale.y"), 13},
        {QStringLiteral("transform.translation.x"), 14},
        {QStringLiteral("transform.translation.y"), 15},
    };
    switch (paths.value(keyPath, -1)) {
    case 0:
        return double(m_p.opacity);
    case 1:
        return m_p.zPosition;
    case 2:
        return m_p.position.x();
    case 3:
        return m_p.position.y();
    case 4:
        return m_p.anchorPoint.x();
    case 5:
        return m_p.anchorPoint.y();
    case 6:
        return m_p.bounds.width();
    case 7:
        return m_p.bounds.height();
    case 8:
        return m_p.cornerRadius;
    case 9:
        return m_p.borderWidth;
    case 10:
        return c.rotation;
    case 11:
        return (c.scaleX + c.scaleY) / 2.0;
    case 12:
        return c.scaleX;
    case 13:
        return c.scaleY;
    case 14:
        return c.translationX;
    case 15:
        return c.translationY;
    default:
        return std::nullopt;
    }
}

// ---- presentation copies ----------------------------------------------------------------------------

std::shared_ptr<Layer> Layer::presentation(LayerTime when) const
{
    std::vector<const Layer*> chain;
    return copySubtree(parentTime(when), when, chain, nullptr, nullptr);
}

std::shared_ptr<Layer> Layer::presentation(LayerTime when, bool (*leaveOut)(const Layer&)) const
{
    std::vector<const Layer*> chain;
    return copySubtree(parentTime(when), when, chain, leaveOut, nullptr);
}

// Where a refresh stopped by its limit left the sublayers of one copy on its way down: the
// copy's first `copiesDone` sublayers stand for its layer's first `sublayersDone`, up to date
// when the step ended. While nothing in the layer's subtree changes (its tree stamp stays), the
// next step takes them as they stand and goes on from there, instead of walking them again: the
// steps of a copy of a layer of many sublayers cost what each copies, not what came before it.
struct Layer::StepStop {
    const Layer* copy;
    const Layer* source;
    std::uint64_t sourceTreeStamp;
    std::size_t sublayersDone;
    std::size_t copiesDone;
    std::vector<std::uint32_t> leftOut; // the sublayers before the stop left out of the copy
};

struct Layer::ShownSublayers {
    SublayerChanges::Position shown;
    std::vector<std::uint32_t> leftOut;
};

// The copies of an earlier copy set aside by a refresh because their layers were not found where
// the earlier copy had them (moved to another superlayer, into a new group, out of one, or gone),
// for the places where those layers stand now to take them back; with an index of the copies
// inside them, made as it is first needed. A refresh stopped by its limit hands them on to the next
// call on the same copy, which finds them there instead of setting them aside and indexing them
// again: a step costs what it copies, not what is still left for later. A complete refresh keeps
// the copies of the layers it no longer found (those taken away) for the next refresh of the
// copy, so that layers put back (an undo, a redo) take their copies back instead of being made
// anew; the copies kept are those of the last refresh that took layers away.
class Layer::SetAside {
public:
    bool isEmpty() const { return m_count == 0; }
    // Whether freeing it frees anything: copies set aside (or their emptied places), retired ones.
    bool holdsAnything() const { return !m_aside.isEmpty() || !retired.empty() || earlier; }

    // Sets a copy aside, taken out of the earlier copy's tree with its subtree. A copy of the same
    // layer set aside before is retired.
    void put(std::shared_ptr<Layer> copy)
    {
        copy->m_superlayer = nullptr;
        copy->m_maskOwner = nullptr;
        if (!copy->m_sublayers.empty() || copy->m_mask)
            m_unindexed.emplace_back(copy->m_copiedFrom, copy.get());
        std::shared_ptr<Layer>& entry = m_aside[copy->m_copiedFrom];
        if (entry)
            retired.push_back(std::move(entry)); // a copy of a layer gone whose place another took
        else
            ++m_count;
        entry = std::move(copy);
    }

    // The copy set aside for `source`, or (when `lookInside`) found inside a copy set aside, taken
    // back; null when there is none. `leaveOut`: what the refresh looking leaves out.
    std::shared_ptr<Layer> take(const Layer* source, bool lookInside, bool (*leaveOut)(const Layer&) = nullptr,
                                std::size_t* indexed = nullptr)
    {
        if (m_count == 0)
            return nullptr;
        if (const auto found = m_aside.find(source); found != m_aside.end() && found.value()) {
            std::shared_ptr<Layer> copy = std::move(found.value());
            --m_count; // the entry stays, empty: erasing would cost more than it saves
            return copy;
        }
        if (!lookInside)
            return nullptr;
        indexInside(leaveOut, indexed);
        const auto inside = m_inside.find(source);
        if (inside == m_inside.end())
            return nullptr;
        const Inside at = inside.value();
        m_inside.erase(inside);
        return takeFromInside(at, source);
    }

    // Keeps what is set aside past the end of a complete refresh, for the next ones: the copies
    // only, the retired ones and the index go. The next refreshes look for a layer put back among
    // these copies, not inside them: for what was taken away whole and put back (an undo), at
    // no cost to a refresh that finds nothing there. The copies of layers gone (freed since they
    // were taken away: an undone insertion that a new change let go) go to `gone`, once what
    // lies inside them was lifted out: no layer can come back for them, and kept they would be
    // looked through again by every refresh that keeps these. `lookedThrough` counts the copies
    // inside the kept ones looked at.
    void keepPastRefresh(std::vector<std::shared_ptr<Layer>>& gone, std::size_t& lookedThrough)
    {
        const std::size_t goneCount = liftThoseTakenOut(lookedThrough);
        const auto isOfLayerGone = [](const std::shared_ptr<Layer>& copy) { return copy->m_modelLayer.expired(); };
        if (qsizetype(m_count) != m_aside.size() || goneCount > 0) {
            QHash<const Layer*, std::shared_ptr<Layer>> kept;
            kept.reserve(qsizetype(m_count));
            gone.reserve(gone.size() + goneCount);
            for (auto entry = m_aside.begin(); entry != m_aside.end(); ++entry) {
                if (!entry.value())
                    continue;
                if (isOfLayerGone(entry.value()))
                    gone.push_back(std::move(entry.value()));
                else
                    kept.insert(entry.key(), std::move(entry.value()));
            }
            m_count = std::size_t(kept.size());
            m_aside = std::move(kept);
        }
        m_unindexed.clear();
        m_inside.clear();
        retired.clear();
        stops.clear();
        earlier.reset();
        keptPastRefresh = true;
    }

    // Sets aside, besides these, the copies `earlier` kept that were not taken back and whose
    // layers now lie inside a layer whose copy was set aside here: put back into it and taken
    // away with it since (an undo, then another change), they come back with it.
    void keepThoseTakenAwayWithin(SetAside& earlier)
    {
        for (auto entry = earlier.m_aside.begin(); entry != earlier.m_aside.end(); ++entry) {
            std::shared_ptr<Layer>& copy = entry.value();
            const std::shared_ptr<const Layer> layer = copy ? copy->m_modelLayer.lock() : nullptr;
            if (!layer || !isCopyOf(*copy, layer.get()))
                continue;
            for (const Layer* holder = layer->timeParent(); holder; holder = holder->timeParent()) {
                if (const auto aside = m_aside.constFind(holder); aside != m_aside.cend() && aside.value()) {
                    put(std::move(copy));
                    --earlier.m_count;
                    break;
                }
            }
        }
    }

    // Copies no longer used, kept alive until the refresh is complete: places found inside the
    // copies set aside may name them.
    std::vector<std::shared_ptr<Layer>> retired;
    // Where the last step stopped among the sublayers of each copy on its way down (see StepStop).
    std::vector<StepStop> stops;
    // Forgets the stop noted on `holder`: what it holds was changed after the step noted it.
    void forgetStop(const Layer* holder)
    {
        std::erase_if(stops, [holder](const StepStop& stop) { return stop.copy == holder; });
    }
    // While a refresh goes on in steps: the copies a complete refresh before it kept.
    std::unique_ptr<SetAside> earlier;
    // Whether these are the copies a complete refresh kept (see keepPastRefresh).
    bool keptPastRefresh = false;

private:
    // Where a copy lies inside a copy set aside: its holder, and its place there.
    struct Inside {
        Layer* holder;
        std::size_t index;
        bool isMask;
    };

    // Notes where each copy inside the copies set aside (not indexed yet) lies. A copy whose layer's
    // subtree did not change since it was made is left unindexed (for a later call, when it may
    // have changed): no layer inside it stands anywhere else, so nothing inside it is looked for
    // but through it, taken whole. A step that stops among the groups of a canvas sets the groups
    // not reached aside, and a layer moved between groups is then looked for among the copies of
    // the groups that changed, not among all of the canvas's.
    void indexInside(bool (*leaveOut)(const Layer&), std::size_t* indexed)
    {
        std::vector<std::pair<const Layer*, Layer*>> unchanged;
        for (const auto& [key, root] : m_unindexed) {
            if (const auto entry = m_aside.constFind(key); entry == m_aside.cend() || entry.value().get() != root)
                continue; // taken back (or retired): what it holds is no longer set aside
            if (const std::shared_ptr<const Layer> source = root->m_modelLayer.lock();
                source && isCopyOf(*root, source.get()) && source->isShownWholeBy(*root, leaveOut)) {
                unchanged.emplace_back(key, root);
                continue;
            }
            // Inside, likewise, a copy whose layer has nothing below it changed is noted but not
            // walked (the items of a group taken apart, each moved and changed itself only).
            std::vector<Layer*> open{root};
            while (!open.empty()) {
                Layer* holder = open.back();
                open.pop_back();
                for (std::size_t i = 0; i < holder->m_sublayers.size(); ++i) {
                    if (Layer* copy = holder->m_sublayers[i].get())
                        noteInside(*copy, Inside{holder, i, false}, leaveOut, open, indexed);
                }
                if (Layer* mask = holder->m_mask.get())
                    noteInside(*mask, Inside{holder, 0, true}, leaveOut, open, indexed);
            }
        }
        m_unindexed = std::move(unchanged);
    }

    // Notes where `copy` lies (at `at`), unless its layer still lies in the layer of its holder:
    // such a layer is met only through its holder's layer, and its copy comes back with the
    // holder's (the parts of each item set aside, where only the items moved). Walks into the
    // copy (through `open`) when its layer has anything below it changed.
    void noteInside(const Layer& copy, const Inside& at, bool (*leaveOut)(const Layer&), std::vector<Layer*>& open,
                    std::size_t* indexed)
    {
        const std::shared_ptr<const Layer> layer = copy.m_modelLayer.lock();
        const bool isOwnCopy = layer && isCopyOf(copy, layer.get());
        const Layer* holderOfLayer = isOwnCopy ? (at.isMask ? layer->m_maskOwner : layer->m_superlayer) : nullptr;
        if (!holderOfLayer || holderOfLayer != at.holder->m_copiedFrom) {
            m_inside.insert(copy.m_copiedFrom, at);
            if (indexed)
                ++*indexed;
        }
        if (!isOwnCopy || !layer->showsAllBelowBy(copy, leaveOut))
            open.push_back(const_cast<Layer*>(&copy));
    }

    // Takes out of the copies kept the copies inside them whose layers left their holders' layers
    // on their own (taken out, then away, by the same changes): kept as copies of their own, for
    // those layers put back. A copy whose layer still lies where it lay stays: it comes back with
    // what holds it.
    // Answers how many of the copies kept are of layers gone.
    std::size_t liftThoseTakenOut(std::size_t& lookedThrough)
    {
        std::vector<std::shared_ptr<Layer>> lifted;
        std::size_t ofLayersGone = 0;
        for (auto entry = m_aside.begin(); entry != m_aside.end(); ++entry) {
            Layer* root = entry.value().get();
            if (!root)
                continue;
            if (const std::shared_ptr<const Layer> source = root->m_modelLayer.lock()) {
                if (isCopyOf(*root, source.get()) && source->showsAllBelowBy(*root, root->m_copiedLeavingOut))
                    continue;
            } else {
                ++ofLayersGone;
            }
            std::vector<Layer*> open{root};
            while (!open.empty()) {
                Layer* holder = open.back();
                open.pop_back();
                const auto visit = [&](std::shared_ptr<Layer>& slot, bool isMask) {
                    Layer* copy = slot.get();
                    if (!copy)
                        return;
                    ++lookedThrough;
                    const std::shared_ptr<const Layer> layer = copy->m_modelLayer.lock();
                    if (!layer) {
                        open.push_back(copy); // a copy of a layer no longer alive: what lies inside it may be
                        return;
                    }
                    if (!isCopyOf(*copy, layer.get()))
                        return;
                    if ((isMask ? layer->m_maskOwner : layer->m_superlayer) == holder->m_copiedFrom) {
                        if (!showsAllBelowItsLayer(*copy, copy->m_copiedLeavingOut))
                            open.push_back(copy);
                        return;
                    }
                    copy->m_superlayer = nullptr;
                    copy->m_maskOwner = nullptr;
                    for (Layer* l = holder; l; l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner) {
                        l->m_copiedTreeStamp = 0;
                        l->m_copiedBelowStamp = 0;
                    }
                    lifted.push_back(std::move(slot));
                };
                for (std::shared_ptr<Layer>& sublayer : holder->m_sublayers)
                    visit(sublayer, false);
                if (holder->m_mask)
                    visit(holder->m_mask, true);
            }
        }
        for (std::shared_ptr<Layer>& copy : lifted)
            put(std::move(copy)); // (of layers alive)
        return ofLayersGone;
    }

    // Whether `copy` is a copy of a live layer that has nothing below it changed since.
    static bool showsAllBelowItsLayer(const Layer& copy, bool (*leaveOut)(const Layer&))
    {
        const std::shared_ptr<const Layer> source = copy.m_modelLayer.lock();
        return source && isCopyOf(copy, source.get()) && source->showsAllBelowBy(copy, leaveOut);
    }

    // The copy of `source` at `at`, taken out of its holder (leaving a hole there), when the
    // holder still lies in a copy set aside and the place still holds it; null otherwise.
    std::shared_ptr<Layer> takeFromInside(const Inside& at, const Layer* source)
    {
        Layer* top = at.holder;
        while (Layer* up = top->m_superlayer ? top->m_superlayer : top->m_maskOwner)
            top = up;
        const auto root = m_aside.find(top->m_copiedFrom);
        if (root == m_aside.end() || root.value().get() != top)
            return nullptr; // taken into the new copy meanwhile: what it holds stays there
        std::shared_ptr<Layer>* slot = at.isMask ? &at.holder->m_mask
            : at.index < at.holder->m_sublayers.size() ? &at.holder->m_sublayers[at.index] : nullptr;
        if (!slot || !*slot || !isCopyOf(**slot, source))
            return nullptr;
        std::shared_ptr<Layer> copy = std::move(*slot);
        *slot = nullptr;
        copy->m_superlayer = nullptr;
        copy->m_maskOwner = nullptr;
        // The copies above it no longer hold their whole subtrees.
        for (Layer* l = at.holder; l; l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner) {
            l->m_copiedTreeStamp = 0;
            l->m_copiedBelowStamp = 0;
            forgetStop(l);
        }
        return copy;
    }

    // Tables of tens of thousands of entries, filled and read once each: Qt's hash keeps its
    // entries in blocks, not one allocation each.
    QHash<const Layer*, std::shared_ptr<Layer>> m_aside;
    std::size_t m_count = 0;         // entries holding a copy
    // Copies set aside with layers inside, not indexed yet, by the layer they were copied from.
    std::vector<std::pair<const Layer*, Layer*>> m_unindexed;
    QHash<const Layer*, Inside> m_inside;
};

// What one refreshPresentation carries along its walk: how far it may go, and the copies set
// aside (see SetAside).
class Layer::Refresh {
public:
    Refresh(LayerTime when, bool (*leaveOut)(const Layer&), PresentationRefresh& steps, bool fromEarlier,
            std::unique_ptr<SetAside> carried)
        : when(when)
        , leaveOut(leaveOut)
        , keepsUnchanged(when.isModel())
        , steps(steps)
        , fromEarlier(fromEarlier)
    {
        if (carried && carried->keptPastRefresh) {
            m_earlier = std::move(carried); // this refresh starts: what the last one kept
        } else if (carried) {
            m_set = std::move(carried); // this refresh goes on from its last step
            m_earlier = std::move(m_set->earlier);
        }
        if (!m_set)
            m_set = std::make_unique<SetAside>();
    }

    const LayerTime when;
    bool (*const leaveOut)(const Layer&);
    // At the model's time a copy shows only the layers' own properties: a subtree whose stamps did
    // not move since its copy was made is kept as it stands (animations would move at other times).
    const bool keepsUnchanged;
    PresentationRefresh& steps;
    // Whether copies not reached yet may stand for layers met now: a layer missing where it is met
    // waits for the rest of the walk (see `pending`) instead of being made anew at once.
    const bool fromEarlier;
    std::vector<const Layer*> chain;

    // Places left pending count as layers given their values: each will be.
    bool outOfSteps() const { return steps.copied + m_pendingCount >= steps.limit; }
    // Counts a sublayer walked past; true once the walk went as far as a call may.
    bool walkedTooFar() { return ++steps.walked > steps.walkLimit; }
    // Whether places wait for copies set aside by the end of this call.
    bool hasPending() const { return m_pendingCount > 0; }

    void setAside(std::shared_ptr<Layer> copy) { m_set->put(std::move(copy)); }
    // The copy set aside for `source` by this refresh (or found inside one it set aside), or kept
    // by the one before, taken back; null when there is none.
    std::shared_ptr<Layer> takeAside(const Layer* source)
    {
        if (!source->wasCopied())
            return nullptr; // a layer never copied has no copy to find
        if (std::shared_ptr<Layer> copy = m_set->take(source, true, leaveOut, &steps.indexed))
            return copy;
        return m_earlier ? m_earlier->take(source, false) : nullptr;
    }
    // A copy no longer used (one of a class that is made anew), kept alive to the end of the
    // refresh: places found inside the copies set aside may name it.
    void retire(std::shared_ptr<Layer> copy) { m_set->retired.push_back(std::move(copy)); }

    // Notes that this step stops among `source`'s sublayers at `sublayersDone`, the copies of
    // those before it being the first `copiesDone` of `copy`'s.
    // `leftOut`: the indexes of the sublayers before it that the copy leaves out.
    void noteStop(const Layer& copy, const Layer& source, std::size_t sublayersDone, std::size_t copiesDone,
                  std::vector<std::uint32_t> leftOut)
    {
        m_set->forgetStop(&copy);
        if (keepsUnchanged && copiesDone > 0)
            m_set->stops.push_back(StepStop{&copy, &source, source.m_treeStamp, sublayersDone, copiesDone, std::move(leftOut)});
    }
    // Where the step before stopped among `source`'s sublayers, when `copy` (whose sublayers
    // before this visit are `earlier`) still shows the ones before it as they are: those copies
    // are moved to `copy` and out of `earlier`, the sublayers before it left out are put in
    // `leftOut`, and the sublayer to go on from is answered; 0 when the walk starts from the first.
    std::size_t resumeStop(Layer& copy, const Layer& source, std::vector<std::shared_ptr<Layer>>& earlier,
                           std::vector<std::uint32_t>& leftOut)
    {
        const auto found = std::find_if(m_set->stops.begin(), m_set->stops.end(),
                                        [&copy](const StepStop& stop) { return stop.copy == &copy; });
        if (found == m_set->stops.end())
            return 0;
        StepStop stop = std::move(*found);
        m_set->stops.erase(found);
        const bool holds = keepsUnchanged && stop.source == &source && stop.sourceTreeStamp == source.m_treeStamp
            && stop.sublayersDone <= source.m_sublayers.size() && stop.copiesDone <= earlier.size()
            && std::none_of(earlier.begin(), earlier.begin() + std::ptrdiff_t(stop.copiesDone), [](const auto& c) { return c == nullptr; });
        if (!holds)
            return 0;
        const auto done = earlier.begin() + std::ptrdiff_t(stop.copiesDone);
        copy.m_sublayers.reserve(earlier.size());
        copy.m_sublayers.insert(copy.m_sublayers.end(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(done));
        earlier.erase(earlier.begin(), done);
        leftOut = std::move(stop.leftOut);
        return stop.sublayersDone;
    }

    // A place of a copy left empty for a layer whose earlier copy may still be set aside later on.
    struct Pending {
        Layer* holder;
        std::size_t index; // in the holder's sublayers; the mask when `isMask`
        bool isMask;
        const Layer* source;
        double parentTime;
        std::vector<const Layer*> chain;
    };
    void leavePending(Layer& holder, bool isMask, const Layer& source, double parentTime)
    {
        m_pending.push_back(Pending{&holder, holder.m_sublayers.size(), isMask, &source, parentTime, chain});
        ++m_pendingCount;
        if (!isMask)
            holder.m_sublayers.push_back(nullptr);
    }

    // Fills the places left pending, once the walk has set aside every copy it did not keep: with
    // the copies set aside (or found inside them), and with layers made anew where none stands.
    void fillPending()
    {
        while (!m_pending.empty()) {
            Pending place = std::move(m_pending.back());
            m_pending.pop_back();
            fill(place, takeAside(place.source));
        }
    }

    // What the copy keeps for the next call: for a refresh stopped by its limit, all it set aside;
    // for a complete one, the copies of the layers it no longer found (or, when it took none
    // away, those the refresh before it kept).
    std::unique_ptr<SetAside> handOn()
    {
        if (!steps.finished) {
            m_set->earlier = std::move(m_earlier);
            return std::move(m_set);
        }
        if (!m_set->isEmpty() && m_earlier)
            m_set->keepThoseTakenAwayWithin(*m_earlier);
        std::unique_ptr<SetAside> kept = m_set->isEmpty() ? std::move(m_earlier) : std::move(m_set);
        if (!kept || kept->isEmpty())
            return nullptr;
        kept->keepPastRefresh(m_gone, steps.lookedThrough);
        if (kept->isEmpty()) {
            m_emptied = std::move(kept); // freed with the copies that left it
            return nullptr;
        }
        return kept;
    }
    // What a complete refresh keeps no longer, after handOn(): null when that is nothing.
    std::shared_ptr<void> released()
    {
        const auto holds = [](const std::unique_ptr<SetAside>& set) { return set && set->holdsAnything(); };
        if (!holds(m_set) && !holds(m_earlier) && m_gone.empty())
            return nullptr;
        struct Released {
            std::unique_ptr<SetAside> set;
            std::unique_ptr<SetAside> earlier;
            std::unique_ptr<SetAside> emptied;
            std::vector<std::shared_ptr<Layer>> gone;
        };
        return std::make_shared<Released>(Released{std::move(m_set), std::move(m_earlier), std::move(m_emptied), std::move(m_gone)});
    }

private:
    void fill(Pending& place, std::shared_ptr<Layer> earlier)
    {
        --m_pendingCount;
        chain = std::move(place.chain);
        std::shared_ptr<Layer> copy = place.source->refreshSubtree(std::move(earlier), place.parentTime, *this);
        Layer& holder = *place.holder;
        if (place.isMask) {
            copy->m_maskOwner = &holder;
            holder.m_mask = std::move(copy);
        } else {
            copy->m_superlayer = &holder;
            holder.m_sublayers[place.index] = std::move(copy);
        }
        if (!steps.finished) {
            // The place was finished with the layers above it: they are to be visited again.
            for (Layer* l = &holder; l; l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner) {
                l->m_copiedTreeStamp = 0;
                l->m_copiedBelowStamp = 0;
                m_set->forgetStop(l);
            }
        }
    }

    std::unique_ptr<SetAside> m_set;     // set aside by this refresh (its earlier steps included)
    std::unique_ptr<SetAside> m_earlier; // kept by the complete refresh before it
    std::unique_ptr<SetAside> m_emptied; // kept by this one until the copies of layers gone left it
    std::vector<std::shared_ptr<Layer>> m_gone; // the copies of layers gone that it no longer keeps
    std::vector<Pending> m_pending;
    std::size_t m_pendingCount = 0;
};

// The sublayers of a copy before a refresh, taken back by the layer they were copied from: in
// their order first (an unchanged list finds each in turn), else through an index made once.
class Layer::EarlierSublayers {
public:
    explicit EarlierSublayers(std::vector<std::shared_ptr<Layer>> copies)
        : m_copies(std::move(copies))
        , m_left(std::size_t(std::count_if(m_copies.begin(), m_copies.end(), [](const auto& copy) { return copy != nullptr; })))
    {
    }

    std::shared_ptr<Layer> take(const Layer* source)
    {
        if (m_next < m_copies.size() && m_copies[m_next] && isCopyOf(*m_copies[m_next], source)) {
            --m_left;
            return std::move(m_copies[m_next++]);
        }
        m_allInOrder = false;
        if (m_left == 0)
            return nullptr; // all taken in their order: no index to make for the layers met after them
        if (!m_indexed) {
            m_indexed = true;
            m_bySource.reserve(m_copies.size());
            for (std::size_t i = m_copies.size(); i-- > 0;) { // backwards: the first of two copies of a layer wins
                if (m_copies[i])
                    m_bySource.insert(m_copies[i]->m_copiedFrom, i);
            }
        }
        const auto found = m_bySource.find(source);
        if (found == m_bySource.end() || !m_copies[found.value()])
            return nullptr;
        // The copies after it most likely follow it as before.
        m_next = found.value() + 1;
        --m_left;
        return std::move(m_copies[found.value()]);
    }

    // Whether every copy asked for so far was the next one in order: the sublayers met so far
    // stand as they did, and the copies not reached yet most likely follow them in their order.
    bool tookAllInOrder() const { return m_allInOrder; }

    // Appends the copies not taken to `holder`'s sublayers in their order, `holder` being the copy
    // they were the sublayers of: they are not written to (tens of thousands of them lie all
    // over memory).
    void moveLeftTo(Layer& holder)
    {
        if (m_left == 0)
            return;
        holder.m_sublayers.reserve(holder.m_sublayers.size() + m_left);
        for (std::shared_ptr<Layer>& copy : m_copies) {
            if (copy)
                holder.m_sublayers.push_back(std::move(copy));
        }
        m_left = 0;
    }

    // The copies not taken, in their order.
    template <class Take>
    void forEachLeft(const Take& take)
    {
        if (m_left == 0)
            return;
        for (std::shared_ptr<Layer>& copy : m_copies) {
            if (copy)
                take(std::move(copy));
        }
    }

private:
    std::vector<std::shared_ptr<Layer>> m_copies;
    std::size_t m_next = 0;
    std::size_t m_left; // copies not taken yet
    bool m_allInOrder = true;
    bool m_indexed = false;
    QHash<const Layer*, std::size_t> m_bySource;
};

std::shared_ptr<Layer> Layer::refreshPresentation(std::shared_ptr<Layer> copy, LayerTime when, bool (*leaveOut)(const Layer&),
                                                  std::size_t* made) const
{
    PresentationRefresh steps;
    std::shared_ptr<Layer> refreshed = refreshPresentation(std::move(copy), when, leaveOut, steps);
    if (made)
        *made += steps.made;
    return refreshed;
}

std::shared_ptr<Layer> Layer::refreshPresentation(std::shared_ptr<Layer> copy, LayerTime when, bool (*leaveOut)(const Layer&),
                                                  PresentationRefresh& steps) const
{
    if (copy && !copy->m_isPresentationCopy)
        copy = nullptr; // only a copy may be written over
    steps.finished = true;
    std::unique_ptr<SetAside> carried = copy ? std::move(copy->m_setAside) : nullptr;
    Refresh refresh(when, leaveOut, steps, copy != nullptr, std::move(carried));
    if (copy && !isCopyOf(*copy, this)) {
        refresh.setAside(std::move(copy));
        copy = nullptr;
    }
    std::shared_ptr<Layer> refreshed = refreshSubtree(std::move(copy), parentTime(when), refresh);
    refresh.fillPending();
    refreshed->m_setAside = refresh.handOn();
    steps.released = refresh.released();
    return refreshed;
}

bool Layer::assignOwnProperties(const Layer& source)
{
    if (!isExactly<Layer>(source))
        return false;
    assignLayerProperties(source);
    return true;
}

void Layer::assignLayerProperties(const Layer& source)
{
    m_p = source.m_p;
    m_timeSource = source.m_timeSource;
}

bool Layer::belongsInCopy(const Layer& layer, const std::vector<const Layer*>& chain, bool (*leaveOut)(const Layer&))
{
    return !(leaveOut && leaveOut(layer)) && std::find(chain.begin(), chain.end(), &layer) == chain.end();
}

void Layer::fillPresentationCopy(Layer& copy, const Evaluated& v) const
{
    copy.m_p.bounds = v.bounds;
    copy.m_p.position = v.position;
    copy.m_p.anchorPoint = v.anchorPoint;
    copy.m_p.zPosition = v.zPosition;
    copy.m_p.transform = v.transform;
    copy.m_p.opacity = v.opacity;
    copy.m_p.hidden = v.hidden;
    copy.m_p.contents = v.contents ? *v.contents : QImage();
    copy.m_isPresentationCopy = true;
    copy.m_modelLayer = m_isPresentationCopy ? m_modelLayer : weak_from_this();
    copy.m_copiedFrom = this;
    copy.m_needsLayout = false;
    if (!m_wasCopied.load(std::memory_order_relaxed))
        m_wasCopied.store(true, std::memory_order_relaxed);
}

void Layer::recordCopiedStamps(Layer& copy, bool keepable, bool (*leaveOut)(const Layer&), bool wholeTree) const
{
    copy.m_copiedOwnStamp = keepable ? m_ownStamp : 0;
    copy.m_copiedTreeStamp = keepable && wholeTree ? m_treeStamp : 0;
    copy.m_copiedBelowStamp = keepable && wholeTree ? m_belowStamp : 0;
    copy.m_copiedLeavingOut = leaveOut;
}

std::shared_ptr<Layer> Layer::copySubtree(double parentTime, LayerTime when, std::vector<const Layer*>& chain,
                                          bool (*leaveOut)(const Layer&), std::size_t* made) const
{
    const double time = when.isModel() ? 0.0 : childTime(parentTime, when.isNow());
    Evaluated v;
    evaluate(time, !when.isModel(), v);

    std::shared_ptr<Layer> copy = makeCopy();
    if (made)
        ++*made;
    fillPresentationCopy(*copy, v);

    chain.push_back(this);
    copy->m_sublayers.reserve(m_sublayers.size());
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers) {
        if (!belongsInCopy(*sublayer, chain, leaveOut))
            continue;
        std::shared_ptr<Layer> child = sublayer->copySubtree(time, when, chain, leaveOut, made);
        child->m_superlayer = copy.get();
        copy->m_sublayers.push_back(std::move(child));
    }
    if (m_mask && belongsInCopy(*m_mask, chain, leaveOut)) {
        std::shared_ptr<Layer> mask = m_mask->copySubtree(time, when, chain, leaveOut, made);
        mask->m_maskOwner = copy.get();
        copy->m_mask = std::move(mask);
    }
    chain.pop_back();
    recordCopiedStamps(*copy, when.isModel(), leaveOut, true);
    return copy;
}

std::shared_ptr<Layer> Layer::refreshSubtree(std::shared_ptr<Layer> copy, double parentTime, Refresh& refresh) const
{
    if (copy && refresh.keepsUnchanged && isShownWholeBy(*copy, refresh.leaveOut))
        return copy; // nothing in the subtree changed since: kept as it stands
    if (copy && refresh.keepsUnchanged && showsAllBelowBy(*copy, refresh.leaveOut) && copy->assignOwnProperties(*this)) {
        // Only its own properties changed: its sublayers and mask are kept as they stand, unvisited.
        ++refresh.steps.visited;
        Evaluated v;
        evaluate(0.0, false, v);
        fillPresentationCopy(*copy, v);
        const std::uint64_t copyStamp = newStamp();
        copy->m_ownStamp = copyStamp;
        copy->m_treeStamp = copyStamp;
        ++refresh.steps.copied;
        recordCopiedStamps(*copy, true, refresh.leaveOut, refresh.steps.finished);
        return copy;
    }
    ++refresh.steps.visited;
    const double time = refresh.when.isModel() ? 0.0 : childTime(parentTime, refresh.when.isNow());
    const bool ownUnchanged = copy && refresh.keepsUnchanged && copy->m_copiedOwnStamp == m_ownStamp;
    const bool keepsCopy = copy && (ownUnchanged || copy->assignOwnProperties(*this));
    std::vector<ChangedSublayer> changed;
    const bool changedOnly = keepsCopy && refresh.keepsUnchanged && findChangedSublayers(*copy, refresh.leaveOut, changed);
    std::vector<std::shared_ptr<Layer>> earlierSublayers;
    std::shared_ptr<Layer> earlierMask;
    if (copy) {
        if (!changedOnly) {
            earlierSublayers = std::move(copy->m_sublayers);
            copy->m_sublayers.clear();
        }
        earlierMask = std::move(copy->m_mask);
    }
    const std::uint64_t copyStamp = newStamp();
    if (!ownUnchanged) {
        if (!keepsCopy) {
            // This layer is made anew; the copies below it may still be brought up to date.
            if (copy)
                refresh.retire(std::move(copy));
            copy = makeCopy();
            ++refresh.steps.made;
        }
        Evaluated v;
        evaluate(time, !refresh.when.isModel(), v);
        fillPresentationCopy(*copy, v);
        copy->m_ownStamp = copyStamp; // for copies made of the copy
        ++refresh.steps.copied;
    }
    copy->m_treeStamp = copyStamp;
    copy->m_belowStamp = copyStamp;

    refresh.chain.push_back(this);
    std::vector<std::uint32_t> leftOut;
    const bool whole = changedOnly ? refreshChangedSublayers(*copy, changed, time, refresh)
                                   : refreshSublayers(*copy, std::move(earlierSublayers), time, refresh, leftOut);
    if (whole) {
        refreshMask(*copy, std::move(earlierMask), time, refresh);
    } else if (earlierMask) {
        earlierMask->m_maskOwner = copy.get(); // for the next call, which will visit this layer again
        copy->m_mask = std::move(earlierMask);
    }
    refresh.chain.pop_back();
    recordCopiedStamps(*copy, refresh.keepsUnchanged, refresh.leaveOut, whole && refresh.steps.finished);
    if (!changedOnly || !whole || !refresh.steps.finished)
        recordShownSublayers(*copy, refresh.keepsUnchanged && whole && refresh.steps.finished, std::move(leftOut));
    else
        copy->m_shownSublayers->shown = m_sublayerChanges->now(); // the same sublayers left out
    return copy;
}

void Layer::recordShownSublayers(Layer& copy, bool whole, std::vector<std::uint32_t> leftOut) const
{
    if (!whole || !m_sublayerChanges) {
        copy.m_shownSublayers.reset();
        return;
    }
    if (!copy.m_shownSublayers)
        copy.m_shownSublayers = std::make_unique<ShownSublayers>();
    copy.m_shownSublayers->shown = m_sublayerChanges->now();
    copy.m_shownSublayers->leftOut = std::move(leftOut);
}

bool Layer::findChangedSublayers(const Layer& copy, bool (*leaveOut)(const Layer&), std::vector<ChangedSublayer>& changed) const
{
    // A copy whose stamps were cleared (a copy inside it taken elsewhere, a step stopped below it)
    // is not whole, whatever it noted before.
    if (!m_sublayerChanges || !copy.m_shownSublayers || copy.m_copiedBelowStamp == 0 || copy.m_copiedLeavingOut != leaveOut)
        return false;
    const std::vector<std::uint32_t>& leftOut = copy.m_shownSublayers->leftOut;
    if (copy.m_sublayers.size() + leftOut.size() != m_sublayers.size())
        return false;
    std::vector<std::uint32_t> indexes;
    if (!m_sublayerChanges->changedSince(copy.m_shownSublayers->shown, indexes))
        return false;
    changed.reserve(indexes.size());
    for (const std::uint32_t index : indexes) {
        if (index >= m_sublayers.size())
            return false;
        const Layer& sublayer = *m_sublayers[index];
        const auto before = std::lower_bound(leftOut.begin(), leftOut.end(), index);
        const bool wasLeftOut = before != leftOut.end() && *before == index;
        if (wasLeftOut != (leaveOut && leaveOut(sublayer)))
            return false; // the copy is to take it in, or to let it go: the list of copies changes
        if (wasLeftOut) {
            changed.push_back(ChangedSublayer{index, kLeftOut});
            continue;
        }
        const auto copyIndex = std::uint32_t(index - std::uint32_t(before - leftOut.begin()));
        const Layer* earlier = copy.m_sublayers[copyIndex].get();
        if (!earlier || !isCopyOf(*earlier, &sublayer))
            return false;
        changed.push_back(ChangedSublayer{index, copyIndex});
    }
    return true;
}

bool Layer::refreshChangedSublayers(Layer& copy, const std::vector<ChangedSublayer>& changed, double time, Refresh& refresh) const
{
    for (const ChangedSublayer& at : changed) {
        if (at.copyIndex == kLeftOut)
            continue;
        const std::shared_ptr<Layer>& sublayer = m_sublayers[at.index];
        std::shared_ptr<Layer>& place = copy.m_sublayers[at.copyIndex];
        if (sublayer->isShownWholeBy(*place, refresh.leaveOut))
            continue; // changed, and taken in by an earlier refresh
        const auto stop = [&] {
            const std::vector<std::uint32_t>& leftOut = copy.m_shownSublayers->leftOut;
            refresh.noteStop(copy, *this, at.index, at.copyIndex,
                             std::vector<std::uint32_t>(leftOut.begin(), std::lower_bound(leftOut.begin(), leftOut.end(), at.index)));
            return false;
        };
        if (refresh.outOfSteps()) {
            refresh.steps.finished = false;
            return stop();
        }
        std::shared_ptr<Layer> refreshed = sublayer->refreshSubtree(std::move(place), time, refresh);
        refreshed->m_superlayer = &copy;
        refreshed->m_maskOwner = nullptr;
        place = std::move(refreshed);
        if (!refresh.steps.finished)
            return stop();
    }
    return true;
}

bool Layer::refreshSublayers(Layer& copy, std::vector<std::shared_ptr<Layer>> earlier, double time, Refresh& refresh,
                             std::vector<std::uint32_t>& leftOut) const
{
    const std::size_t from = refresh.resumeStop(copy, *this, earlier, leftOut);
    // Whether the earlier copies are still `copy`'s own sublayers (it was brought up to date, not
    // made anew): they all were the sublayers of one copy.
    const auto firstEarlier = std::find_if(earlier.begin(), earlier.end(), [](const auto& c) { return c != nullptr; });
    const bool holdsItsEarlierSublayers = firstEarlier == earlier.end() || (*firstEarlier)->m_superlayer == &copy;
    EarlierSublayers copies(std::move(earlier));
    copy.m_sublayers.reserve(m_sublayers.size());
    const auto hold = [&copy](std::shared_ptr<Layer> child) {
        child->m_superlayer = &copy;
        child->m_maskOwner = nullptr;
        copy.m_sublayers.push_back(std::move(child));
    };
    bool whole = true;
    for (std::size_t i = from; i < m_sublayers.size(); ++i) {
        // A step stops where it walked too far, once it holds a copy here to go on after, while
        // the copies not reached yet can stay in the copy in their order for the next step (see
        // below: setting them aside would cost each step what is left).
        if (refresh.walkedTooFar() && i > from && !copy.m_sublayers.empty() && copies.tookAllInOrder() && !refresh.hasPending()
            && holdsItsEarlierSublayers) {
            refresh.steps.finished = false;
            refresh.noteStop(copy, *this, i, copy.m_sublayers.size(), std::move(leftOut));
            whole = false;
            break;
        }
        const std::shared_ptr<Layer>& sublayer = m_sublayers[i];
        if (!belongsInCopy(*sublayer, refresh.chain, refresh.leaveOut)) {
            leftOut.push_back(std::uint32_t(i));
            continue;
        }
        std::shared_ptr<Layer> earlierCopy = copies.take(sublayer.get());
        if (!earlierCopy)
            earlierCopy = refresh.takeAside(sublayer.get());
        if (earlierCopy && refresh.keepsUnchanged && sublayer->isShownWholeBy(*earlierCopy, refresh.leaveOut)) {
            hold(std::move(earlierCopy)); // unchanged: kept as it stands, at no cost to the steps
            continue;
        }
        if (refresh.outOfSteps()) {
            refresh.steps.finished = false;
            refresh.noteStop(copy, *this, i, copy.m_sublayers.size(), std::move(leftOut));
            if (earlierCopy)
                hold(std::move(earlierCopy));
            whole = false;
            break;
        }
        if (!earlierCopy && refresh.fromEarlier && sublayer->wasCopied()) {
            refresh.leavePending(copy, false, *sublayer, time);
            continue;
        }
        const std::size_t copiesBefore = copy.m_sublayers.size();
        hold(sublayer->refreshSubtree(std::move(earlierCopy), time, refresh));
        if (!refresh.steps.finished) {
            refresh.noteStop(copy, *this, i, copiesBefore, std::move(leftOut));
            whole = false;
            break;
        }
    }
    // The copies of layers not met (gone, moved elsewhere, or not reached before the limit) are
    // set aside, for where those stand now; a refresh stopped by its limit keeps them for the next.
    // A step that stops among sublayers all met in their order, with no place waiting for a copy,
    // leaves those not reached in the copy in their order instead: the next step takes them one
    // after the other, where setting tens of thousands aside would cost each step what is left.
    if (!whole && copies.tookAllInOrder() && !refresh.hasPending() && holdsItsEarlierSublayers)
        copies.moveLeftTo(copy);
    else
        copies.forEachLeft([&refresh](std::shared_ptr<Layer> left) { refresh.setAside(std::move(left)); });
    return whole;
}

void Layer::refreshMask(Layer& copy, std::shared_ptr<Layer> earlier, double time, Refresh& refresh) const
{
    if (m_mask && belongsInCopy(*m_mask, refresh.chain, refresh.leaveOut)) {
        std::shared_ptr<Layer> earlierCopy = earlier && isCopyOf(*earlier, m_mask.get()) ? std::move(earlier)
                                                                                          : refresh.takeAside(m_mask.get());
        if (!earlierCopy && refresh.fromEarlier && m_mask->wasCopied()) {
            refresh.leavePending(copy, true, *m_mask, time);
        } else {
            std::shared_ptr<Layer> mask = m_mask->refreshSubtree(std::move(earlierCopy), time, refresh);
            mask->m_superlayer = nullptr;
            mask->m_maskOwner = &copy;
            copy.m_mask = std::move(mask);
        }
    }
    if (earlier)
        refresh.setAside(std::move(earlier));
}

std::shared_ptr<Layer> Layer::modelLayer() const
{
    if (m_isPresentationCopy)
        return std::const_pointer_cast<Layer>(m_modelLayer.lock());
    return std::const_pointer_cast<Layer>(weak_from_this().lock());
}

// ---- rendering --------------------------------------------------------------------------------------

void Layer::render(QPainter& painter, LayerTime when) const
{
    LayerRenderer renderer(when);
    renderer.render(*this, parentTime(when), painter);
}

void Layer::renderInBands(QPainter& painter, int threads, LayerTime when, FrameClocks* clocks) const
{
    LayerRenderer renderer(when);
    renderer.setBands(threads);
    if (clocks && when.isNow())
        renderer.setClocks(clocks, parentClock());
    renderer.render(*this, parentTime(when), painter);
}

QImage Layer::renderToImage(double scale, LayerTime when) const
{
    const double w = std::fabs(m_p.bounds.width()) * scale;
    const double h = std::fabs(m_p.bounds.height()) * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || !(scale > 0.0) || w < 1.0 || h < 1.0 || w > 32767.0 || h > 32767.0)
        return QImage();
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    render(painter, when);
    painter.end();
    return image;
}

Color Layer::colorAt(const QPointF& point, LayerTime when) const
{
    if (!cg::isFinite(point))
        return Color::clear();
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter painter(&pixel);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.translate(-point.x(), -point.y());
    render(painter, when);
    painter.end();
    const QRgb raw = reinterpret_cast<const QRgb*>(pixel.constBits())[0]; // premultiplied components
    return Color{qRed(raw) / 255.0, qGreen(raw) / 255.0, qBlue(raw) / 255.0, qAlpha(raw) / 255.0};
}

// ---- hit testing ------------------------------------------------------------------------------------

bool Layer::contains(const QPointF& point) const { return cg::containsPoint(m_p.bounds, point); }

bool Layer::hitPointInLayer(const Evaluated& v, const QPointF& pointInSuperlayer, QPointF& point) const
{
    if (v.hidden)
        return false;
    bool invertible = false;
    const QTransform toLocal = toSuperlayer(v).inverted(&invertible);
    if (!invertible)
        return false;
    point = toLocal.map(pointInSuperlayer);
    if (!cg::isFinite(point))
        return false;
    return !m_p.masksToBounds || cg::containsPoint(v.bounds, point);
}

std::shared_ptr<Layer> Layer::hitTest(const QPointF& pointInSuperlayer)
{
    Evaluated v;
    evaluate(0.0, false, v);
    QPointF point;
    if (!hitPointInLayer(v, pointInSuperlayer, point))
        return nullptr;
    const std::vector<std::shared_ptr<Layer>> sublayers = m_sublayers; // hit tests may be overridden
    const std::vector<std::size_t> order = drawingOrder(sublayers);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (std::shared_ptr<Layer> hit = sublayers[*it]->hitTest(point))
            return hit;
    }
    if (contains(point))
        return weak_from_this().lock();
    return nullptr;
}

bool Layer::containsPresented(const QPointF& point, const QRectF& presentedBounds, LayerTime) const
{
    return presentedBounds == m_p.bounds ? contains(point) : cg::containsPoint(presentedBounds, point);
}

std::shared_ptr<Layer> Layer::hitTestPresented(const QPointF& pointInSuperlayer, LayerTime when)
{
    const double time = when.isModel() ? 0.0 : childTime(parentTime(when), when.isNow());
    Evaluated v;
    evaluate(time, !when.isModel(), v);
    return hitTestPresentedAt(pointInSuperlayer, time, v, when);
}

std::shared_ptr<Layer> Layer::hitTestPresentedAt(const QPointF& pointInSuperlayer, double time, const Evaluated& v, LayerTime when)
{
    QPointF point;
    if (!hitPointInLayer(v, pointInSuperlayer, point))
        return nullptr;
    // The sublayers' values at their own times; their drawing order by the z positions shown.
    const std::vector<std::shared_ptr<Layer>> sublayers = m_sublayers; // containment tests may be overridden
    std::vector<double> times(sublayers.size());
    std::vector<Evaluated> values(sublayers.size());
    std::vector<std::size_t> order(sublayers.size());
    for (std::size_t i = 0; i < sublayers.size(); ++i) {
        times[i] = when.isModel() ? 0.0 : sublayers[i]->childTime(time, when.isNow());
        sublayers[i]->evaluate(times[i], !when.isModel(), values[i]);
        order[i] = i;
    }
    const auto zOf = [&](std::size_t i) { return std::isnan(values[i].zPosition) ? 0.0 : values[i].zPosition; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return zOf(a) < zOf(b); });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (std::shared_ptr<Layer> hit = sublayers[*it]->hitTestPresentedAt(point, times[*it], values[*it], when))
            return hit;
    }
    if (containsPresented(point, v.bounds, when))
        return weak_from_this().lock();
    return nullptr;
}

// ---- conversion -------------------------------------------------------------------------------------

QTransform Layer::rootSpaceTransform(LayerTime when, bool& ok) const
{
    // Layers from this one up to the root of its tree (a mask's tree ends at the mask).
    std::vector<const Layer*> chain;
    for (const Layer* l = this; l && chain.size() < 100000; l = l->m_superlayer)
        chain.push_back(l);
    ok = true;
    QTransform result;
    if (when.isModel()) {
        Evaluated v;
        for (const Layer* l : chain) {
            l->evaluate(0.0, false, v);
            result = result * toSuperlayer(v);
        }
    } else {
        // Local times from the root down, then the transforms from this layer up.
        std::vector<double> times(chain.size());
        double t = chain.back()->parentTime(when);
        for (std::size_t i = chain.size(); i-- > 0;) {
            t = chain[i]->childTime(t, when.isNow());
            times[i] = t;
        }
        Evaluated v;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            chain[i]->evaluate(times[i], true, v);
            result = result * toSuperlayer(v);
        }
    }
    ok = cg::isFinite(result);
    return result;
}

QTransform Layer::transformToRootSpace(LayerTime when, bool* ok) const
{
    bool valid = false;
    const QTransform t = rootSpaceTransform(when, valid);
    if (ok)
        *ok = valid;
    return t;
}

QPointF Layer::convertPointFromLayer(const QPointF& point, const Layer* other, LayerTime when) const
{
    bool fromOk = true;
    const QTransform from = other ? other->rootSpaceTransform(when, fromOk) : QTransform();
    bool toOk = false;
    const QTransform to = rootSpaceTransform(when, toOk);
    bool invertible = false;
    const QTransform toInverse = to.inverted(&invertible);
    if (!fromOk || !toOk || !invertible)
        return QPointF(kNaN, kNaN);
    const QPointF result = toInverse.map(from.map(point));
    return cg::isFinite(result) ? result : QPointF(kNaN, kNaN);
}

QPointF Layer::convertPointToLayer(const QPointF& point, const Layer* other, LayerTime when) const
{
    if (other)
        return other->convertPointFromLayer(point, this, when);
    bool ok = false;
    const QTransform from = rootSpaceTransform(when, ok);
    const QPointF result = from.map(point);
    return ok && cg::isFinite(result) ? result : QPointF(kNaN, kNaN);
}

QRectF Layer::convertRectFromLayer(const QRectF& rect, const Layer* other, LayerTime when) const
{
    if (cg::isNullRect(rect))
        return cg::nullRect();
    bool fromOk = true;
    const QTransform from = other ? other->rootSpaceTransform(when, fromOk) : QTransform();
    bool toOk = false;
    const QTransform to = rootSpaceTransform(when, toOk);
    bool invertible = false;
    const QTransform toInverse = to.inverted(&invertible);
    if (!fromOk || !toOk || !invertible)
        return cg::nullRect();
    const QRectF result = cg::applyTransform(rect, from * toInverse);
    return cg::isFinite(result) ? result : cg::nullRect();
}

QRectF Layer::convertRectToLayer(const QRectF& rect, const Layer* other, LayerTime when) const
{
    if (other)
        return other->convertRectFromLayer(rect, this, when);
    if (cg::isNullRect(rect))
        return cg::nullRect();
    bool ok = false;
    const QTransform from = rootSpaceTransform(when, ok);
    const QRectF result = cg::applyTransform(rect, from);
    return ok && cg::isFinite(result) ? result : cg::nullRect();
}

} // namespace platform
