/*
 * Creates layers that redirect hits; the inherited hit test serves only as a yes-or-no question,
 * so the answer is the stored layer or null, not the sublayer it found.
 */
#include "kit/canvas/ZLNoHitLayer.h"

std::shared_ptr<ZLNoHitLayer> ZLNoHitLayer::layerWithHitLayer(const std::shared_ptr<platform::Layer>& layerToHit)
{
    auto layer = std::make_shared<ZLNoHitLayer>();
    layer->setLayerToHit(layerToHit);
    return layer;
}

std::shared_ptr<platform::Layer> ZLNoHitLayer::hitTest(const QPointF& pointInSuperlayer)
{
    if (!platform::Layer::hitTest(pointInSuperlayer))
        return nullptr;
    return layerToHit();
}

std::shared_ptr<platform::Layer> ZLNoHitLayer::makeCopy() const
{
    return std::shared_ptr<platform::Layer>(new ZLNoHitLayer(*this));
}
