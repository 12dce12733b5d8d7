/*
 * Makes pooled copies of a scale layer through placement new and takes over another layer's
 * properties, refusing a source of a different exact type.
 */
#include "kit/canvas/ZLScaleLayer.h"

#include "kit/utilities/ZLBlockPool.h"

std::shared_ptr<platform::Layer> ZLScaleLayer::makeCopy() const
{
    return makePooledSharedWith<ZLScaleLayer>([this](void* block) { return new (block) ZLScaleLayer(*this); });
}

bool ZLScaleLayer::assignOwnProperties(const platform::Layer& source)
{
    if (!isExactly<ZLScaleLayer>(source))
        return false;
    assignLayerProperties(source);
    return true;
}
