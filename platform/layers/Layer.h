#pragma once
// The layer engine's node: a rectangle with a transform, contents and sublayers, drawn by the
// painter renderer. Layers are shared objects (always made with std::make_shared); a layer holds its
// sublayers and its mask strongly and knows its superlayer without owning it.
//
// Geometry: `bounds` is the layer's own coordinate space (its sublayers are positioned in it, so a
// sublayer at position (bounds.x, bounds.y) sits at the top-left corner). `position` is where the
// anchor point lies in the superlayer; `anchorPoint` is in unit coordinates of the bounds ((0.5, 0.5),
// the centre, by default); `transform` applies around the anchor point. A point p of the layer maps
// into the superlayer as
//     (p - bounds.origin - anchorPoint * bounds.size) * transform + position.
// `frame` is the bounding box of the bounds in the superlayer. Siblings draw in order of zPosition,
// in sublayer order for equal values; y grows downwards. An animation of one component of the
// transform ("transform.scale.x", "transform.rotation.z", "transform.translation.x", ...) takes the
// transform apart into scale, rotation and translation (applied in that order), replaces that
// component and puts it together again: a translation moves the layer in its superlayer's space.
//
// Drawing: background (with corner radius), contents bitmap (by contentsGravity), the subclass's own
// content (text, path), the sublayers, then the border, inset in the bounds. masksToBounds clips the
// contents and the sublayers to the (rounded) bounds. opacity multiplies down the tree, and a layer
// with opacity below 1 whose subtree draws more than one thing composites as one group. A mask layer
// (positioned in its owner's coordinate space) lets the owner show only where the mask draws, by the
// mask's alpha. Hidden layers draw nothing and are never hit. A layer whose geometry or opacity is
// not a finite number draws nothing (its subtree neither); edges of layers are not anti-aliased
// (bitmaps are filtered bilinearly), rounded corners, text and paths follow the painter's hint.
// The tree cannot form a cycle: adding an ancestor as a sublayer or as a mask is refused.
//
// Threads: the tree is changed on one thread (the main thread). Rendering, presentation copies,
// hit testing and conversion only read it: several threads may render the same tree at different
// times at once, as long as nobody changes it meanwhile.
//
// There are no implicit animations: setting a property takes effect at once. The actions dictionary
// and the delegate are stored for callers that read them back; the engine does not use them.
#include "platform/graphics/Color.h"
#include "platform/graphics/Fill.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/LayerTime.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

class QPainter;

namespace platform {

class AnimationTrack;
class FrameClocks;
class LayerRenderer;
class SublayerChanges;
class TimeSource;

enum class ContentsGravity {
    Center,           // natural size (pixels / contentsScale), centred, never scaled
    Resize,           // stretched over the bounds
    ResizeAspect,     // scaled to fit inside the bounds, aspect kept, centred
    ResizeAspectFill, // scaled to cover the bounds, aspect kept, centred
};

// Maps property keys to actions; a null QVariant stands for "no action". Stored only.
using LayerActions = QHash<QString, QVariant>;

// The layer's delegate. Stored (weakly) only.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
};

// The animatable properties of a layer at one moment.
struct LayerValues {
    QRectF bounds;
    QPointF position;
    QPointF anchorPoint{0.5, 0.5};
    double zPosition = 0.0;
    QTransform transform;
    float opacity = 1.0f;
    bool hidden = false;
    QImage contents;

    // Maps the layer's own coordinates into its superlayer's.
    QTransform toSuperlayer() const;
    QRectF frame() const;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer& operator=(const Layer&) = delete;

    virtual QString className() const { return QStringLiteral("Layer"); }
    // "<ClassName: 0x...>"
    QString description() const;

    // ---- geometry -------------------------------------------------------------------------------
    QRectF bounds() const { return m_p.bounds; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return m_p.position; }
    void setPosition(const QPointF& position) { assignChanged(m_p.position, position); }
    QPointF anchorPoint() const { return m_p.anchorPoint; }
    void setAnchorPoint(const QPointF& anchorPoint) { assignChanged(m_p.anchorPoint, anchorPoint); }
    double zPosition() const { return m_p.zPosition; }
    void setZPosition(double z) { assignChanged(m_p.zPosition, z); }
    // Gives each layer (none null) its z position, as setZPosition() would one after the other;
    // the path above the layers of one superlayer that follow one another in the list is stamped
    // once for them all, not once for each (thousands of siblings put in a new order).
    static void setZPositions(const std::vector<std::pair<Layer*, double>>& zPositions);
    QTransform transform() const { return m_p.transform; }
    void setTransform(const QTransform& transform) { assignChanged(m_p.transform, transform); }
    // The bounding box of the bounds in the superlayer's coordinates.
    QRectF frame() const;
    // Sets the bounds' size and the position so that the layer covers `frame` (the transform is not
    // taken into account, as for the platform, where the frame of a transformed layer is undefined).
    void setFrame(const QRectF& frame);

    // ---- appearance -----------------------------------------------------------------------------
    float opacity() const { return m_p.opacity; }
    void setOpacity(float opacity) { assignChanged(m_p.opacity, opacity); }
    bool isHidden() const { return m_p.hidden; }
    void setHidden(bool hidden) { assignChanged(m_p.hidden, hidden); }
    // The bitmap shown in the bounds; stored as premultiplied ARGB32 (converted once here), shared,
    // never changed in place. A null image shows nothing.
    QImage contents() const { return m_p.contents; }
    void setContents(const QImage& image);
    // Pixels per point of the contents bitmap (1 by default).
    double contentsScale() const { return m_p.contentsScale; }
    void setContentsScale(double scale) { assignChanged(m_p.contentsScale, scale); }
    ContentsGravity contentsGravity() const { return m_p.contentsGravity; }
    void setContentsGravity(ContentsGravity gravity) { assignChanged(m_p.contentsGravity, gravity); }
    Fill backgroundColor() const { return m_p.backgroundColor; }
    void setBackgroundColor(const Fill& fill) { assignChanged(m_p.backgroundColor, fill); }
    double borderWidth() const { return m_p.borderWidth; }
    void setBorderWidth(double width) { assignChanged(m_p.borderWidth, width); }
    Color borderColor() const { return m_p.borderColor; }
    void setBorderColor(const Color& color) { assignChanged(m_p.borderColor, color); }
    double cornerRadius() const { return m_p.cornerRadius; }
    void setCornerRadius(double radius) { assignChanged(m_p.cornerRadius, radius); }
    bool masksToBounds() const { return m_p.masksToBounds; }
    void setMasksToBounds(bool masks) { assignChanged(m_p.masksToBounds, masks); }

    // ---- tree -----------------------------------------------------------------------------------
    std::shared_ptr<Layer> superlayer() const;
    // A copy of the list, so that callers may change the tree while they walk it.
    std::vector<std::shared_ptr<Layer>> sublayers() const { return m_sublayers; }
    std::size_t sublayerCount() const { return m_sublayers.size(); }
    // The sublayer at `index` (back-most first); null past the end.
    std::shared_ptr<Layer> sublayerAt(std::size_t index) const { return index < m_sublayers.size() ? m_sublayers[index] : nullptr; }
    // Appends `layer` (taking it out of its previous superlayer, or from the layer it masked).
    // Adding null, the layer itself or one of its ancestors does nothing.
    virtual void addSublayer(const std::shared_ptr<Layer>& layer);
    // Inserts at `index` (clamped to the end); the same rules as addSublayer.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    // Inserts each layer at its index, one after the other in the list's order, as insertSublayer
    // would. Layers of no superlayer and no mask owner, at indexes that ascend within what the
    // list then holds, go in with one pass over the sublayers; any other list is inserted one by one.
    void insertSublayers(const std::vector<std::pair<std::shared_ptr<Layer>, std::size_t>>& layers);
    // Takes the layer out of its superlayer, or, for a mask, off the layer it masks.
    virtual void removeFromSuperlayer();
    // Takes many layers out of their superlayers as this class's removeFromSuperlayer() would take
    // each, in one pass over each superlayer's sublayers (one by one, each removal searches the
    // list: many siblings removed from a large layer would cost the square of its size).
    static void removeFromSuperlayers(const std::vector<std::shared_ptr<Layer>>& layers);
    // True when this layer is `layer` or lies above it (through superlayers and masks).
    bool isAncestorOf(const Layer* layer) const;
    std::shared_ptr<Layer> mask() const { return m_mask; }
    // The mask is positioned in this layer's coordinate space and has no superlayer: setting it
    // takes it out of its superlayer (or off another layer it masked). Null removes the mask. The
    // layer itself or one of its ancestors cannot be its mask: such a call changes nothing.
    void setMask(const std::shared_ptr<Layer>& mask);

    // ---- layout ---------------------------------------------------------------------------------
    // Changing the bounds' size or the sublayers marks a layer for layout; layoutIfNeeded() then
    // calls layoutSublayers() on every marked layer of the subtree (top down) and clears the mark.
    // Nothing lays out on its own: whoever shows the tree calls layoutIfNeeded() before drawing.
    // Marks are kept up the tree, so that layoutIfNeeded() visits only the marked layers' paths.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSublayers() {}
    // Whether the layer's class lays its sublayers out (overrides layoutSublayers()). A layer of
    // a class that answers false is never marked (needsLayout() stays false), so that the layers
    // made by the ten thousand that lay nothing out are not walked by layoutIfNeeded(); marks
    // below it still reach up through it.
    virtual bool laysOutSublayers() const { return true; }

    // ---- changes --------------------------------------------------------------------------------
    // How many changes have been made to layers of this process so far (properties that change
    // value, the tree, masks, animations, clocks, layout marks): a view that shows a tree draws it
    // again only when this moved, or when a clock its animated layers read moved (FrameClocks).
    static std::uint64_t changeCount() { return s_changeCount.load(std::memory_order_relaxed); }
    // While one lives on a thread, the changes made on that thread are not counted: for layers that
    // no view watching changeCount() shows (a preview made, played and drawn when its owner says),
    // so that making or playing them does not make those views draw again. Nestable.
    class UncountedChanges {
    public:
        UncountedChanges() { ++s_uncountedDepth; }
        ~UncountedChanges() { --s_uncountedDepth; }
        UncountedChanges(const UncountedChanges&) = delete;
        UncountedChanges& operator=(const UncountedChanges&) = delete;
    };

    // While one lives on a thread, the changes of layers' own properties made there share one
    // stamp for the paths above them: a path is stamped up to the first layer that has that
    // stamp already (its path up was stamped with it then), so that thousands of layers changed
    // one after the other stamp their shared ancestors once, not once for every property changed.
    // Changes of the tree (sublayers, masks) stamp their paths as always. Nothing may copy,
    // refresh or draw the layers meanwhile (the thread that changes them holds them). Nestable.
    class SharedPathStamps {
    public:
        SharedPathStamps();
        ~SharedPathStamps();
        SharedPathStamps(const SharedPathStamps&) = delete;
        SharedPathStamps& operator=(const SharedPathStamps&) = delete;

    private:
        bool m_outermost;
    };
    // How many times a layer was stamped for a change below it on this thread so far: the work
    // that keeps the stamps of the paths above changed layers, which SharedPathStamps shares.
    static std::uint64_t holderStampCount() { return s_holderStamps; }

    // ---- the layer's own clock ------------------------------------------------------------------
    // Local time = (parent time - beginTime) * speed + timeOffset. With speed 0 the layer's time
    // stands still at timeOffset (frame renderers step timeOffset by hand).
    double beginTime() const { return m_p.beginTime; }
    void setBeginTime(double seconds) { assignChanged(m_p.beginTime, seconds); }
    double timeOffset() const { return m_p.timeOffset; }
    void setTimeOffset(double seconds) { assignChanged(m_p.timeOffset, seconds); }
    float speed() const { return m_p.speed; }
    void setSpeed(float speed) { assignChanged(m_p.speed, speed); }
    double localTimeFromParentTime(double parentTime) const;
    // The layer's local time now (or, for at(t), with every time source reading t); 0 for model().
    double localTime(LayerTime when = LayerTime::now()) const;

    // ---- animations -----------------------------------------------------------------------------
    // Adds a copy of `animation` under `key`, replacing (and stopping) one under the same key. A begin
    // time of 0 becomes the layer's current local time. An empty key adds an animation that cannot
    // be removed by key and is not listed.
    void addAnimation(const KeyframeAnimation& animation, const QString& key);
    void removeAnimation(const QString& key);
    virtual void removeAllAnimations();
    // Keys in the order the animations were added.
    QStringList animationKeys() const;
    // Whether any animation is on the layer, one without a key too.
    bool hasAnimations() const { return !m_animations.empty(); }
    // The stored copy (with its begin time resolved), or null.
    std::shared_ptr<const KeyframeAnimation> animationForKey(const QString& key) const;
    // For this layer and its whole subtree (sublayers and masks), at the current time: every
    // animation whose active time has ended is reported to its delegate as finished (once), and
    // removed when it is removed on completion. Call it on the thread that changes the tree
    // (rendering never changes the tree), for example once per display frame.
    void processFinishedAnimations();

    // ---- values ---------------------------------------------------------------------------------
    LayerValues modelValues() const;
    // The values that the animations give at `when` (the model values for LayerTime::model()).
    LayerValues presentationValues(LayerTime when = LayerTime::now()) const;
    // Reads a number by key path from the model values: "opacity", "zPosition", "position.x",
    // "position.y", "anchorPoint.x", "anchorPoint.y", "bounds.size.width", "bounds.size.height",
    // "cornerRadius", "borderWidth", and the transform's components "transform.rotation" /
    // "transform.rotation.z", "transform.scale" (mean of x and y), "transform.scale.x",
    // "transform.scale.y", "transform.translation.x", "transform.translation.y". nullopt otherwise.
    std::optional<double> numberForKeyPath(const QString& keyPath) const;

    // ---- presentation copies ----------------------------------------------------------------------
    // A copy of this layer's subtree (same classes, sublayers and masks) whose properties hold the
    // values at `when`. Copies carry no animations; each knows the layer it was copied from.
    std::shared_ptr<Layer> presentation(LayerTime when = LayerTime::now()) const;
    // As presentation(when), without the sublayers and masks (and their subtrees) for which
    // `leaveOut` answers true: a copy of what a tree shows without what only an editor draws on it.
    std::shared_ptr<Layer> presentation(LayerTime when, bool (*leaveOut)(const Layer&)) const;
    // Brings `copy`, a copy made earlier by presentation(when, leaveOut) of this layer (or by this
    // function), up to date with this layer's tree now, as presentation(when, leaveOut) would make it,
    // reusing the copy's layers that still stand for the same layers of the same classes, wherever
    // those stand in the tree now, instead of making them anew. Nobody else may read `copy` meanwhile (no thread drawing it). Returns the
    // copy to use from now on: `copy` itself, or a new copy when `copy` is null or cannot be reused.
    // `made`, when given, is increased by the number of layers made anew. At the model's time, a
    // subtree that did not change since the copy of it was made is kept as it stands, unvisited:
    // `leaveOut` must answer from what the layer is and its own properties only (a change of those
    // is a change of the layer).
    std::shared_ptr<Layer> refreshPresentation(std::shared_ptr<Layer> copy, LayerTime when, bool (*leaveOut)(const Layer&),
                                               std::size_t* made = nullptr) const;
    // How far one call of refreshPresentation may go, and how far it went.
    struct PresentationRefresh {
        // The most layers to give their values, made anew or written over (the layers on the way
        // to them, their own values unchanged, and unchanged subtrees, kept whole, do not count);
        // where they run out, the rest of the tree is left for the next call.
        std::size_t limit = std::numeric_limits<std::size_t>::max();
        // The most sublayers to walk past (kept as they stand, given their values, or left out)
        // before stopping too: a long list of sublayers that changed only in its order is walked
        // over in several calls.
        std::size_t walkLimit = std::numeric_limits<std::size_t>::max();
        std::size_t made = 0;    // layers made anew
        std::size_t walked = 0;  // sublayers walked past
        std::size_t copied = 0;  // layers given their values (those made anew included)
        std::size_t visited = 0; // layers visited (those given their values included)
        // Copies inside the copies set aside whose places were noted, to find there the copies of
        // layers met elsewhere now.
        std::size_t indexed = 0;
        // Copies inside the copies kept from earlier refreshes (of layers taken away) looked at,
        // for those whose layers left them since.
        std::size_t lookedThrough = 0;
        // False when the limit stopped the call: the copy is then unfinished (it may lack layers,
        // hold layers no longer in the tree, or show old values) and is for the next call only.
        bool finished = true;
        // Copies the refresh no longer keeps (of layers taken away before the last ones), for the
        // caller to free where it likes: a large tree of them takes a while to free. They go with
        // this struct when left alone.
        std::shared_ptr<void> released;
    };
    // refreshPresentation in steps: call it again with the copy it returned until `steps.finished`.
    std::shared_ptr<Layer> refreshPresentation(std::shared_ptr<Layer> copy, LayerTime when, bool (*leaveOut)(const Layer&),
                                               PresentationRefresh& steps) const;
    // For a presentation copy, the layer it was copied from (null once that is gone); for any other
    // layer, the layer itself.
    std::shared_ptr<Layer> modelLayer() const;
    bool isPresentationCopy() const { return m_isPresentationCopy; }

    // ---- rendering ------------------------------------------------------------------------------
    // Draws this layer and its subtree in the layer's own coordinate space (the painter's current
    // transform maps the layer's coordinates to the device; the layer's own position and transform
    // are not applied, its opacity and mask are).
    void render(QPainter& painter, LayerTime when = LayerTime::now()) const;
    // As render, with up to `threads` threads drawing bands of rows at once when the painter
    // draws into a 32-bit image (its device, or the image behind a widget): for the frames a
    // user waits for. The pixels are those render gives.
    // `clocks`, when given, receives the clocks the frame's animated layers read.
    void renderInBands(QPainter& painter, int threads, LayerTime when = LayerTime::now(), FrameClocks* clocks = nullptr) const;
    // A new premultiplied ARGB32 image of the bounds' size times `scale` (each side truncated), the
    // layer's point (x, y) at pixel (x * scale, y * scale), cleared first. A null image when the size
    // is empty or not finite.
    QImage renderToImage(double scale = 1.0, LayerTime when = LayerTime::now()) const;
    // The premultiplied colour of the one-pixel square at `point` (layer coordinates), as drawn with
    // the values of `when`: (0, 0, 0, 0) where nothing is drawn.
    Color colorAt(const QPointF& point, LayerTime when = LayerTime::model()) const;

    // ---- hit testing ------------------------------------------------------------------------------
    // The deepest visible layer of this subtree under `point`, given in the superlayer's coordinates,
    // front-most first (in drawing order); null when none. Uses this tree's own property values:
    // call it on a presentation copy to test what animations show.
    virtual std::shared_ptr<Layer> hitTest(const QPointF& pointInSuperlayer);
    // What hitTest answers on presentation(when), without copying the tree: each layer's values
    // are read at `when` as the walk reaches it, and the layer hit is answered itself (not a copy).
    // Overrides of hitTest are not consulted; each layer's containsPresented decides.
    std::shared_ptr<Layer> hitTestPresented(const QPointF& pointInSuperlayer, LayerTime when);
    // Whether `point` (the layer's own coordinates) counts as inside the layer: by default, inside
    // the bounds (left and top edges included, right and bottom edges excluded).
    virtual bool contains(const QPointF& point) const;
    // Whether `point` counts as inside the layer as it shows at `when`, where its bounds are
    // `presentedBounds`: contains() when they are its own bounds, otherwise inside them.
    virtual bool containsPresented(const QPointF& point, const QRectF& presentedBounds, LayerTime when) const;

    // ---- conversion ---------------------------------------------------------------------------------
    // Converts between this layer's coordinates and `other`'s, through the root of each tree (layers
    // of different trees are taken to have roots in the same space; null stands for that space).
    // A point that cannot be converted (a transform that cannot be inverted, values that are not
    // finite) comes back as (NaN, NaN); such a rectangle as the null rectangle.
    QPointF convertPointFromLayer(const QPointF& point, const Layer* other, LayerTime when = LayerTime::model()) const;
    QPointF convertPointToLayer(const QPointF& point, const Layer* other, LayerTime when = LayerTime::model()) const;
    // Rectangles convert to the bounding box of the converted rectangle.
    QRectF convertRectFromLayer(const QRectF& rect, const Layer* other, LayerTime when = LayerTime::model()) const;
    QRectF convertRectToLayer(const QRectF& rect, const Layer* other, LayerTime when = LayerTime::model()) const;
    // Maps this layer's coordinates into the space of its tree's root's superlayer; false in `ok`
    // when a value on the way is not finite.
    QTransform transformToRootSpace(LayerTime when, bool* ok = nullptr) const;

    // ---- stored, not used by the engine -----------------------------------------------------------
    std::shared_ptr<const LayerActions> actions() const { return m_p.actions; }
    void setActions(std::shared_ptr<const LayerActions> actions)
    {
        m_p.actions = std::move(actions);
        stampChange();
    }
    std::shared_ptr<LayerDelegate> delegate() const { return m_p.delegate.lock(); }
    void setDelegate(const std::shared_ptr<LayerDelegate>& delegate)
    {
        m_p.delegate = delegate;
        stampChange();
    }

protected:
    // Counts a change of the layer's own properties (see changeCount()); subclasses call it from
    // their setters.
    void noteChange()
    {
        countChange();
        stampChange();
    }
    // Marks a change of the layer's own properties for the presentation copies made of it, without
    // counting it (for what is stored only).
    void stampChange();
    // Assigns and counts a change when the value differs (a NaN always does).
    template <typename T>
    void assignChanged(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        noteChange();
    }

    // Copies the layer's own properties (not its sublayers, mask, superlayer or animations).
    // Subclasses copy theirs through their own copy constructors.
    Layer(const Layer& other);

    // A new layer of the same class with this layer's own properties, for presentation copies.
    // Subclasses override it: return std::shared_ptr<Layer>(new Subclass(*this)).
    virtual std::shared_ptr<Layer> makeCopy() const;
    // Gives this layer, an earlier copy, the own properties of `source` as makeCopy() would copy
    // them; false (nothing changed) when the two are not both of the overriding class exactly, so
    // that a class which does not override it is always copied anew. An override checks with
    // isExactly<Subclass>(), calls its base class's assignOwnProperties(), then copies its own.
    virtual bool assignOwnProperties(const Layer& source);
    // Whether both this layer and `other` are of class T exactly (not of a class derived from it).
    template <class T>
    bool isExactly(const Layer& other) const
    {
        return typeid(*this) == typeid(T) && typeid(other) == typeid(T);
    }
    // The base part of assignOwnProperties, for overrides: the properties this class copies.
    void assignLayerProperties(const Layer& source);
    // Drawing of a subclass's own content, above the contents bitmap and below the sublayers, in the
    // layer's coordinates; `bounds` are the bounds being drawn (they may be animated). It runs on
    // render threads: it may only read the layer.
    virtual void drawContent(QPainter& painter, const QRectF& bounds) const;
    // How many separately drawn things drawContent paints (0, 1 or 2); decides group opacity.
    virtual int contentPrimitiveCount() const { return 0; }
    // Where drawContent may paint, in the layer's coordinates.
    virtual QRectF contentPaintBounds(const QRectF& bounds) const { return bounds; }

    // For synchronized layers: the clock of this layer's subtree (null: its superlayer's time).
    void setOwnTimeSource(std::shared_ptr<const TimeSource> source)
    {
        m_timeSource = std::move(source);
        noteChange();
    }
    const std::shared_ptr<const TimeSource>& ownTimeSource() const { return m_timeSource; }

private:
    friend class LayerRenderer;

    struct Properties {
        QRectF bounds;
        QPointF position;
        QPointF anchorPoint{0.5, 0.5};
        double zPosition = 0.0;
        QTransform transform;
        float opacity = 1.0f;
        bool hidden = false;
        QImage contents;
        double contentsScale = 1.0;
        ContentsGravity contentsGravity = ContentsGravity::Resize;
        Fill backgroundColor;
        double borderWidth = 0.0;
        Color borderColor = Color::black();
        double cornerRadius = 0.0;
        bool masksToBounds = false;
        double beginTime = 0.0;
        double timeOffset = 0.0;
        float speed = 1.0f;
        std::shared_ptr<const LayerActions> actions;
        std::weak_ptr<LayerDelegate> delegate;
    };

    struct AnimationEntry {
        QString key;
        std::shared_ptr<const KeyframeAnimation> animation;
        std::shared_ptr<const AnimationTrack> track;
        bool stopReported = false;
    };

    struct StopNotice {
        std::shared_ptr<AnimationDelegate> delegate;
        std::shared_ptr<const KeyframeAnimation> animation;
        bool finished;
    };

    // The values at the layer's local time `time` (model values when `animated` is false), with the
    // contents as a pointer into this layer or its animations.
    struct Evaluated {
        QRectF bounds;
        QPointF position;
        QPointF anchorPoint;
        double zPosition;
        QTransform transform;
        float opacity;
        bool hidden;
        const QImage* contents;
    };
    void evaluate(double time, bool animated, Evaluated& out) const;
    static QTransform toSuperlayer(const Evaluated& values);

    // The layer whose local time is this layer's parent time: the superlayer, or the masked layer.
    const Layer* timeParent() const { return m_superlayer ? m_superlayer : m_maskOwner; }
    // This layer's local time given its parent's local time.
    double childTime(double parentTime, bool live) const;
    // The parent's local time at `when` (the host time for a root).
    double parentTime(LayerTime when) const;
    // The clock that parentTime(now) follows (null when a stopped layer above holds it still).
    std::shared_ptr<const TimeSource> parentClock() const;

    void attachSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    // Marks this layer's path to the root as holding a layer that needs layout.
    void markLayoutPending();
    void detachFromParent();
    static void notify(std::vector<StopNotice>& notices);
    void collectFinished(double parentTime, std::vector<StopNotice>& notices);
    void takeOutAnimationAt(std::size_t index, std::vector<StopNotice>& notices);
    std::shared_ptr<Layer> copySubtree(double parentTime, LayerTime when, std::vector<const Layer*>& chain,
                                       bool (*leaveOut)(const Layer&), std::size_t* made) const;
    class SetAside;
    struct StepStop;
    class Refresh;
    class EarlierSublayers;
    // copySubtree, bringing `copy` (an earlier copy of this layer, or null) up to date instead of
    // making the layers anew where it can (see refreshPresentation).
    std::shared_ptr<Layer> refreshSubtree(std::shared_ptr<Layer> copy, double parentTime, Refresh& refresh) const;
    // The sublayers' part of refreshSubtree: `earlier` holds the copy's sublayers before; false
    // when the refresh stopped on the way. `leftOut` receives the indexes of the sublayers left out.
    bool refreshSublayers(Layer& copy, std::vector<std::shared_ptr<Layer>> earlier, double time, Refresh& refresh,
                          std::vector<std::uint32_t>& leftOut) const;
    // A sublayer changed since a copy was made: its index here and that of its copy (kLeftOut
    // when it is left out of the copy).
    struct ChangedSublayer {
        std::uint32_t index;
        std::uint32_t copyIndex;
    };
    static constexpr std::uint32_t kLeftOut = std::numeric_limits<std::uint32_t>::max();
    // Whether `copy`, a whole copy of this layer, can be brought up to date by visiting only the
    // sublayers that changed since it was made, and which those are: false when the history does
    // not reach back to it, or when a sublayer changed whether it is left out.
    bool findChangedSublayers(const Layer& copy, bool (*leaveOut)(const Layer&), std::vector<ChangedSublayer>& changed) const;
    // The sublayers' part of refreshSubtree when only `changed` are to be visited (in their order);
    // `copy` still holds its sublayers. False when the refresh stopped on the way.
    bool refreshChangedSublayers(Layer& copy, const std::vector<ChangedSublayer>& changed, double time, Refresh& refresh) const;
    // Notes in a copy how much of this layer's history of changed sublayers it shows (none unless
    // `whole`), with the indexes of the sublayers it left out.
    void recordShownSublayers(Layer& copy, bool whole, std::vector<std::uint32_t> leftOut) const;
    // The mask's part of refreshSubtree.
    void refreshMask(Layer& copy, std::shared_ptr<Layer> earlier, double time, Refresh& refresh) const;
    // Notes in a copy the stamps of this layer it now shows (none when it may not be kept).
    void recordCopiedStamps(Layer& copy, bool keepable, bool (*leaveOut)(const Layer&), bool wholeTree) const;
    // Whether a copy of a subtree takes `layer` in: not left out, not a layer on the way down to it.
    static bool belongsInCopy(const Layer& layer, const std::vector<const Layer*>& chain, bool (*leaveOut)(const Layer&));
    // Gives a copy the values evaluated at `time` and marks it as a copy of this layer.
    void fillPresentationCopy(Layer& copy, const Evaluated& values) const;
    // Whether `copy`, a presentation copy, was last made or refreshed from `layer`.
    static bool isCopyOf(const Layer& copy, const Layer* layer) { return copy.m_copiedFrom == layer; }
    // Whether `copy` (a copy of this layer) shows this layer's whole subtree as it is now, as a
    // refresh leaving out `leaveOut` would show it.
    bool isShownWholeBy(const Layer& copy, bool (*leaveOut)(const Layer&)) const
    {
        return copy.m_copiedTreeStamp == m_treeStamp && copy.m_copiedLeavingOut == leaveOut;
    }
    // Whether `copy` (a copy of this layer) shows everything below this layer as it is now: its
    // sublayers and mask, as a refresh leaving out `leaveOut` would show them.
    bool showsAllBelowBy(const Layer& copy, bool (*leaveOut)(const Layer&)) const
    {
        return copy.m_copiedBelowStamp == m_belowStamp && copy.m_copiedLeavingOut == leaveOut;
    }
    // Where a hit test finds `pointInSuperlayer` in this layer with the values `v`: false when the
    // layer is hidden, its transform cannot be inverted, or it clips the point away.
    bool hitPointInLayer(const Evaluated& v, const QPointF& pointInSuperlayer, QPointF& point) const;
    // hitTestPresented for this layer at local time `time` with its values `values` there.
    std::shared_ptr<Layer> hitTestPresentedAt(const QPointF& pointInSuperlayer, double time, const Evaluated& values, LayerTime when);
    QTransform rootSpaceTransform(LayerTime when, bool& ok) const;

    Properties m_p;
    Layer* m_superlayer = nullptr;
    Layer* m_maskOwner = nullptr;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::shared_ptr<Layer> m_mask;
    std::vector<AnimationEntry> m_animations;
    std::shared_ptr<const TimeSource> m_timeSource;
    std::weak_ptr<const Layer> m_modelLayer;
    const Layer* m_copiedFrom = nullptr; // for copies, the layer last copied (only compared, never read)
    bool m_isPresentationCopy = false;
    bool m_needsLayout = false;
    bool m_layoutPending = false; // this layer or one below it needs layout
    qint64 m_contentsKey = 0;     // the key of the image last given to setContents

    // Counts a change without marking the layer (animations, layout marks: no copy shows them).
    static void countChange()
    {
        if (s_uncountedDepth == 0)
            s_changeCount.fetch_add(1, std::memory_order_relaxed);
    }
    // A change of the sublayers or the mask: the stamps of the subtrees that hold it.
    void noteTreeChange()
    {
        countChange();
        restartSublayerChanges();
        stampTree(newStamp(), false);
    }
    // The list of sublayers (or the mask) changed: the history of sublayers changed starts anew,
    // and begins for a layer that now has many sublayers.
    void restartSublayerChanges();
    // This layer's index among its superlayer's sublayers; nullopt when it is not among them (while
    // the list is being rewritten).
    std::optional<std::uint32_t> indexInSuperlayer();
    // Gives the path from this layer to the root the tree stamp `stamp`, and the below stamp to
    // the layers above this one (and to this one too unless the change is of its own properties).
    void stampTree(std::uint64_t stamp, bool ownChange);
    // Stamps the path above this layer with the shared stamp, up to a layer that has it already.
    void stampPathShared();
    // Gives `holder`, the superlayer or masked layer of `below`, the tree and below stamp `stamp`,
    // and notes `below` among its changed sublayers.
    static void stampAsHolderOf(Layer& holder, Layer& below, std::uint64_t stamp);
    // The layer above in the tree: the superlayer, or the masked layer for a mask.
    Layer* holder() const { return m_superlayer ? m_superlayer : m_maskOwner; }
    // A number no other change of any layer is given (unique across threads, not ordered).
    static std::uint64_t newStamp();

    // Stamps of changes: a layer's own properties (what a copy of it takes), and anything in its
    // subtree (its own properties included, its sublayers, its mask, and theirs). A change gives a
    // layer a new own stamp and its whole path to the root a new tree stamp.
    std::uint64_t m_ownStamp = newStamp();
    std::uint64_t m_treeStamp = m_ownStamp;
    // The stamp of the last change below the layer (its sublayers, its mask, and theirs, not its
    // own properties): a copy of a layer that changed only its own properties keeps its sublayers
    // as they stand, unvisited (a move of every element visits only the elements).
    std::uint64_t m_belowStamp = m_ownStamp;
    // For copies: the stamps of the layer copied that the copy shows, 0 for none (a copy of a time
    // other than the model's, or one to be visited again), and what the copy left out.
    std::uint64_t m_copiedOwnStamp = 0;
    std::uint64_t m_copiedTreeStamp = 0;
    std::uint64_t m_copiedBelowStamp = 0;
    bool (*m_copiedLeavingOut)(const Layer&) = nullptr;
    // On the root of a refreshed copy, for the next refresh of it: the copies set aside by a
    // refresh in steps not finished yet, or those of the layers a complete one took away.
    std::unique_ptr<SetAside> m_setAside;
    // Whether a presentation copy was ever made of the layer (on any thread): a refresh looks for
    // the earlier copy of such a layer only.
    mutable std::atomic<bool> m_wasCopied{false};
    bool wasCopied() const { return m_wasCopied.load(std::memory_order_relaxed); }
    // For a layer with many sublayers: which of them changed, so that a copy of it visits those
    // only. For a copy of such a layer: how much of that history it shows, and which of the
    // layer's sublayers it left out (their indexes, sorted), to find the copy of a sublayer by its
    // index.
    std::unique_ptr<SublayerChanges> m_sublayerChanges;
    struct ShownSublayers;
    std::unique_ptr<ShownSublayers> m_shownSublayers;
    std::uint32_t m_indexHint = 0; // where the layer was last found among its superlayer's sublayers
    // How many layers the last frame drawn evaluated below this one (for layers of several
    // sublayers only): a renderer shares out the sublayers of a large subtree among threads by it.
    // Only a hint: renderers on several threads write it, and a wrong one costs time only.
    mutable std::atomic<std::uint32_t> m_layersBelowLastBuilt{0};

    static std::atomic<std::uint64_t> s_changeCount;
    static std::atomic<std::uint64_t> s_stamps;
    static thread_local int s_uncountedDepth;
    static thread_local std::uint64_t s_holderStamps;
    static thread_local std::uint64_t s_sharedPathStamp; // 0: none shared
};

} // namespace platform
