#pragma once
// One of the two layers inside an element's live layer that scale its contents along one axis
// (see ZLLayer): a plain layer, whose presentation copies come from the block pools. The canvas
// preview copies two of them for every element, by the ten thousand after a paste or a duplicate;
// as plain layers each copy took two heap allocations (object and count) on the main thread.
#include "platform/layers/Layer.h"

#include <memory>

class ZLScaleLayer final : public platform::Layer {
public:
    ZLScaleLayer() = default;
    bool laysOutSublayers() const override { return false; }

protected:
    ZLScaleLayer(const ZLScaleLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;
    bool assignOwnProperties(const platform::Layer& source) override;
};
