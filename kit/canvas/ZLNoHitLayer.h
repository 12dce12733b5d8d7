#pragma once
// A layer that is never hit itself: a hit test that lands on it or on one of its sublayers answers
// the layer it hands hits to, or nothing when it has none. The editor's decorations (canvas
// outlines, axes, guides) are made of such layers so that clicks reach the elements below.
#include "platform/layers/Layer.h"

#include <memory>

class ZLNoHitLayer : public platform::Layer {
public:
    ZLNoHitLayer() = default;
    // A new layer that hands its hits to `layerToHit` (null: to nobody).
    static std::shared_ptr<ZLNoHitLayer> layerWithHitLayer(const std::shared_ptr<platform::Layer>& layerToHit);
    QString className() const override { return QStringLiteral("ZLNoHitLayer"); }

    // Held weakly.
    std::shared_ptr<platform::Layer> layerToHit() const { return m_layerToHit.lock(); }
    void setLayerToHit(const std::shared_ptr<platform::Layer>& layer)
    {
        m_layerToHit = layer;
        stampChange(); // copies take it
    }

    // `layerToHit` when the point (in the superlayer's coordinates) falls on this layer or its
    // subtree; null in every other case.
    std::shared_ptr<platform::Layer> hitTest(const QPointF& pointInSuperlayer) override;

protected:
    ZLNoHitLayer(const ZLNoHitLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;

private:
    std::weak_ptr<platform::Layer> m_layerToHit;
};
