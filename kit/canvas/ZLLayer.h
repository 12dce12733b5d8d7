#pragma once
// The live layer of one element on the editing canvas. It is a small tree of four layers that
// split the element's geometry among them:
//   root (this layer)   position, rotation, opacity, z position among its siblings; for the canvas
//                       element, the canvas background colour;
//   xScaleLayer         a transform that scales x only;
//   yScaleLayer         a transform that scales y only;
//   contentsLayer       bounds (0, 0, size), the anchor point, the mask, the image or text, and
//                       the live layers of the element's children.
// The root and the scale layers keep zero bounds and the scale layers and the contents layer sit
// at (0, 0) of their superlayers, so the element's anchor point lies at the root's position, and
// rotation and scales pivot about it (y scale innermost, then x scale, then rotation). The
// contents layer is the element's own space: origin at a corner of its size rectangle, unscaled.
//
// The layer never reads the model on its own: whoever changes what it shows sets `dirty`, which
// queues the layer on its element's project, and the layer controller re-syncs the queued dirty
// layers on the next display-link tick, with syncWithModel() in setup mode and with the animation
// operations in animate mode. While its element is selected the layer owns the element's
// selection border (made when it is selected, none before), which it places on the canvas
// element's live layer.
//
// Made with the element, owned by it, main thread only. Nothing animates implicitly.
#include "platform/layers/Layer.h"

#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class SelectionBorderBatch;
class SelectionBorderDataSource;
class SelectionBorderLayer;
class ZLContentsLayer;
class ZLElement;
class ZLKeyedPropertyTimeline;

class ZLLayer : public platform::Layer {
public:
    // Builds the four layers (a text contents layer for a text element, an image contents layer
    // for every other element) and syncs them with the element's setup values once.
    explicit ZLLayer(const std::shared_ptr<ZLElement>& element);
    ~ZLLayer() override;
    QString className() const override { return QStringLiteral("ZLLayer"); }
    // None of the four layers lays its sublayers out: they are never marked for layout.
    bool laysOutSublayers() const override { return false; }

    // The element shown; it owns this layer and so outlives it.
    std::shared_ptr<ZLElement> element() const { return m_element.lock(); }

    // The parts of a live layer; none for a presentation copy, whose parts are only the sublayers
    // copied with it.
    const std::shared_ptr<platform::Layer>& xScaleLayer() const { return m_xScaleLayer; }
    const std::shared_ptr<platform::Layer>& yScaleLayer() const { return m_yScaleLayer; }
    // The element's own space; the child elements' live layers hang in it.
    const std::shared_ptr<platform::Layer>& contentsLayer() const { return m_contentsLayer; }
    // The contents layer's syncing side (the same object as contentsLayer()).
    ZLContentsLayer* contents() const { return m_contents; }

    // The selection border while the element is selected and belongs to a project.
    const std::shared_ptr<SelectionBorderLayer>& borderLayer() const { return m_borderLayer; }

    bool dirty() const { return m_dirty; }
    // Becoming dirty queues the layer on its element's project for the next tick (once).
    void setDirty(bool dirty);
    // Queues the layer on its element's project when it is dirty and not queued yet; nothing
    // without a project (the layer is queued when its element enters one).
    void queueForSync();
    // The tick took the layer off the queue: the next time it becomes dirty, it queues itself.
    void leftSyncQueue() { m_queuedForSync = false; }
    // The element moved to another project (or none): the layer queues itself there if dirty.
    void elementProjectChanged();
    bool selected() const { return m_selected; }
    // Every assignment (also of the same value) replaces the border: the old one goes, a new one
    // is made when selected and in a project. In setup mode the layer shows the same selected or
    // not: the new border is placed at once and the layer is left as it is. Otherwise (animate
    // mode, no project) the layer becomes dirty, and the next tick places the border with it.
    void setSelected(bool selected);
    // Deselected where the selection does not change the layer's look (its element in a project in
    // setup mode): setSelected(false) without asking again. The border is handed to the caller,
    // still on the canvas, to be taken off with others at once.
    std::shared_ptr<SelectionBorderLayer> takeSelectionBorder();
    // setSelected(true) for an element taken by `borders` (setup mode, no border yet): the new
    // border placed at once, and held by `borders` for the canvas.
    void selectWithBorderIn(SelectionBorderBatch& borders);
    // Whether selecting or deselecting the element changes what its layer shows: in animate mode
    // a selected element is shown still at the visual time. Not in setup mode.
    static bool selectionChangesLook(const ZLElement& element);

    // Shows the element's setup values.
    void syncWithModel();
    // Shows the element's values at `timeInMS` of the shown animation, except the image.
    void syncAllExceptImageContentsWithElementAtTimeInMS(int32_t timeInMS);
    // Setup values, then the shown animation's image-contents animation on the contents layer.
    void applyImageContentsFromSelectedZLAnimation();
    void removeImageContentsAnimation();
    // Setup values, then every timeline animation of the shown animation on its layer.
    void applySelectedZLAnimation();
    // Removes every timeline animation except the image-contents one.
    void removeManuallySyncedAnimations();

    // What a selection change in animate mode left the layer showing, as the layer controller's
    // next tick would show it again: still at `timeInMS` (selected), or playing the shown
    // animation (deselected). Forgotten as soon as the layer is marked dirty again (or clean),
    // so that the tick skips only a sync that would repeat itself: selecting or deselecting
    // everything then syncs each layer once, not twice.
    void noteShownStillAtTimeInMS(int32_t timeInMS);
    void noteShownPlaying();
    bool showsStillAtTimeInMS(int32_t timeInMS) const { return m_animateLook == AnimateLook::still && m_stillAtTimeInMS == timeInMS; }
    bool showsPlaying() const { return m_animateLook == AnimateLook::playing; }

    // The element's children changed: their z positions are set again when one of them syncs.
    void childOrderChanged();

    // The child element layers in the contents layer, back-most first.
    std::vector<std::shared_ptr<ZLLayer>> contentsSublayers() const;
    // Inserts a child element's live layer into the contents layer at `index` (clamped).
    void insertSublayerIntoContents(const std::shared_ptr<ZLLayer>& layer, std::size_t index);
    // Inserts many, one after the other in the list's order (see platform::Layer::insertSublayers).
    void insertSublayersIntoContents(const std::vector<std::pair<std::shared_ptr<platform::Layer>, std::size_t>>& layers);

    // A live layer goes into the contents layer; any other layer into this layer itself.
    void addSublayer(const std::shared_ptr<platform::Layer>& layer) override;
    // Takes the selection border off the canvas first (it stays referenced), then this layer.
    void removeFromSuperlayer() override;
    // Removes the animations of all four layers.
    void removeAllAnimations() override;
    // Whether any of the four layers has an animation on it.
    bool playsAnimations() const;
    // A hit on this element's contents layer answers this layer (or its presentation copy).
    std::shared_ptr<platform::Layer> hitTest(const QPointF& pointInSuperlayer) override;

    // The layer's description, "." and the element's name.
    QString debugDescription() const;

protected:
    // The presentation copy: no border, not dirty or selected, the same element, no references to
    // parts (its sublayers are copied with it) and no animations taken.
    ZLLayer(const ZLLayer& other);
    std::shared_ptr<platform::Layer> makeCopy() const override;
    bool assignOwnProperties(const platform::Layer& source) override;

private:
    struct AnimationContext;
    // The shown animation's name and the element's timelines; false when any is missing or the
    // element is the canvas (unless `evenForCanvas`).
    bool animationContext(AnimationContext& context, bool evenForCanvas = false) const;
    // The layer of the tree that carries the animation of a timeline's property.
    platform::Layer& layerForTimeline(const ZLKeyedPropertyTimeline& timeline);
    void syncMask(const ZLElement& element);
    // Applies the visibility rules; `opacity` is that of a visible element.
    void syncVisibility(const ZLElement& element, double opacity);
    void noteWhetherItHidesTheSubtree(const ZLElement& element);
    void syncTransforms(const QPointF& scale, double rotation);
    void replaceBorder();
    // A new border of the element in the setup or animate mode, with the data source made on first use.
    std::shared_ptr<SelectionBorderLayer> makeBorder(const std::shared_ptr<ZLElement>& element, bool setupMode);
    // The z positions of the children of the parent with live layer `parentLayer`: their places
    // in its list (setup), or their places in `order` (at a time of the shown animation). Set in
    // one pass per parent, and again only once the children or the order changed.
    static void syncChildZPositionsWithModel(ZLLayer* parentLayer, const ZLElement& parent);
    static void syncChildZPositionsWithOrder(ZLLayer* parentLayer, const ZLElement& parent, const QStringList& order);

    std::weak_ptr<ZLElement> m_element;
    std::shared_ptr<SelectionBorderLayer> m_borderLayer;
    // The element as the border sees it; the border holds it weakly.
    std::shared_ptr<SelectionBorderDataSource> m_borderDataSource;
    bool m_dirty = false;
    bool m_queuedForSync = false;
    enum class AnimateLook : unsigned char { unknown, still, playing };
    AnimateLook m_animateLook = AnimateLook::unknown;
    int32_t m_stillAtTimeInMS = 0;
    bool m_selected = false;
    // Whether the last sync found the element hidden with children hiding themselves (see
    // noteWhetherItHidesTheSubtree).
    bool m_childrenHideThemselves = false;
    // The scale the two scale layers show (they start unscaled, and only syncTransforms sets
    // them): a sync leaves them untouched while it stays the same.
    QPointF m_shownScale{1.0, 1.0};
    std::shared_ptr<platform::Layer> m_xScaleLayer;
    std::shared_ptr<platform::Layer> m_yScaleLayer;
    std::shared_ptr<platform::Layer> m_contentsLayer;
    ZLContentsLayer* m_contents = nullptr;
    // What the z positions of this element's children's layers show.
    enum class ChildZOrder { unknown, setup, timed };
    ChildZOrder m_childZOrder = ChildZOrder::unknown;
    QStringList m_childZOrderShown; // the order shown while timed
};
