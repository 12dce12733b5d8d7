#pragma once
// A layer whose subtree runs on a player item's clock instead of the host clock: its sublayers'
// animations are timed in the item's time, so that they play, stop and seek with the player. Without
// a time source it passes its superlayer's time on.
#include "platform/layers/Layer.h"
#include "platform/layers/TimeSource.h"

namespace platform {

class SynchronizedLayer : public Layer {
public:
    explicit SynchronizedLayer(std::shared_ptr<const TimeSource> source = nullptr) { setOwnTimeSource(std::move(source)); }
    QString className() const override { return QStringLiteral("SynchronizedLayer"); }

    std::shared_ptr<const TimeSource> timeSource() const { return ownTimeSource(); }
    void setTimeSource(std::shared_ptr<const TimeSource> source) { setOwnTimeSource(std::move(source)); }

protected:
    SynchronizedLayer(const SynchronizedLayer& other) = default;
    std::shared_ptr<Layer> makeCopy() const override
    {
        return std::shared_ptr<Layer>(new SynchronizedLayer(*this));
    }
};

} // namespace platform
