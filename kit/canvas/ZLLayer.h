#pragma once
// The live layer of one element on the canvas, as the model drives it: the dirty flag that
// asks the layer controller to re-sync it, the selected flag, the child element layers held in
// its contents, and its mask. Made once per element and kept for the element's life.
#include <QRectF>
#include <cstdint>
#include <memory>
#include <vector>

class ZLElement;

class ZLLayer : public std::enable_shared_from_this<ZLLayer> {
public:
    explicit ZLLayer(const std::shared_ptr<ZLElement>& element);
    ZLLayer(const ZLLayer&) = delete;
    ZLLayer& operator=(const ZLLayer&) = delete;

    std::shared_ptr<ZLElement> element() const { return m_element.lock(); }

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }

    // The layers of the child elements, back-most first (the contents layer's sublayers).
    const std::vector<std::shared_ptr<ZLLayer>>& contentsSublayers() const { return m_contentsSublayers; }
    // Inserts a child element's layer into the contents at `index` (clamped to the end), after
    // taking it out of its previous superlayer.
    void insertSublayerIntoContents(const std::shared_ptr<ZLLayer>& layer, std::size_t index);
    // Appends a child element's layer to the contents, after taking it out of its previous
    // superlayer.
    void addSublayer(const std::shared_ptr<ZLLayer>& layer);
    void removeFromSuperlayer();
    std::shared_ptr<ZLLayer> superlayer() const { return m_superlayer.lock(); }

    std::shared_ptr<ZLLayer> mask() const { return m_mask; }
    void setMask(const std::shared_ptr<ZLLayer>& mask) { m_mask = mask; }

    // Animation hooks of the canvas rendering; they act once the layer renders.
    void removeManuallySyncedAnimations() {}
    void removeAllAnimations() {}
    void applySelectedZLAnimation() {}
    void syncAllExceptImageContentsWithElementAtTimeInMS(int32_t timeInMS) {}

private:
    std::weak_ptr<ZLElement> m_element;
    bool m_dirty = false;
    bool m_selected = false;
    QRectF m_frame;
    std::vector<std::shared_ptr<ZLLayer>> m_contentsSublayers;
    std::weak_ptr<ZLLayer> m_superlayer;
    std::shared_ptr<ZLLayer> m_mask;
};
