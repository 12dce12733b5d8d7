#include "kit/canvas/ZLLayer.h"

#include <algorithm>

ZLLayer::ZLLayer(const std::shared_ptr<ZLElement>& element)
    : m_element(element)
{
}

void ZLLayer::insertSublayerIntoContents(const std::shared_ptr<ZLLayer>& layer, std::size_t index)
{
    if (!layer || layer.get() == this)
        return;
    layer->removeFromSuperlayer();
    index = std::min(index, m_contentsSublayers.size());
    m_contentsSublayers.insert(m_contentsSublayers.begin() + std::ptrdiff_t(index), layer);
    layer->m_superlayer = weak_from_this();
}

void ZLLayer::addSublayer(const std::shared_ptr<ZLLayer>& layer)
{
    if (!layer || layer.get() == this)
        return;
    layer->removeFromSuperlayer();
    insertSublayerIntoContents(layer, m_contentsSublayers.size());
}

void ZLLayer::removeFromSuperlayer()
{
    std::shared_ptr<ZLLayer> superlayer = m_superlayer.lock();
    m_superlayer.reset();
    if (!superlayer)
        return;
    std::erase_if(superlayer->m_contentsSublayers, [this](const std::shared_ptr<ZLLayer>& layer) { return layer.get() == this; });
}
