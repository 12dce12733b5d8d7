#pragma once
// The document's canvas video composition, as the model and the time manager reach it.
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"

#include <memory>
#include <optional>

class ZLCompositionManager {
public:
    // The blank video track under the canvas composition.
    static constexpr int64_t blankVideoDurationInMS = 240000;

    // `host` drives the timing player (tests pass a manual clock).
    explicit ZLCompositionManager(std::shared_ptr<const platform::HostTimeSource> host = platform::SystemHostClock::shared())
        : m_timingPlayer(std::make_shared<platform::PlayerClock>(std::move(host)))
    {
        m_timingPlayer->replaceItem(
            platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(blankVideoDurationInMS)));
    }
    virtual ~ZLCompositionManager() = default;
    ZLCompositionManager(const ZLCompositionManager&) = delete;
    ZLCompositionManager& operator=(const ZLCompositionManager&) = delete;

    // Rebuilds the canvas video composition from the canvas element's current video asset.
    virtual void canvasVideoDidChange() = 0;

    // The canvas video, or none when the canvas has no video. Its duration (which may be
    // invalid) is the lower bound of every animation's duration.
    virtual std::optional<platform::MediaAsset> videoAsset() const { return std::nullopt; }

    // The clock of the canvas composition, made with the manager and playing an item of the
    // blank track's length. The document hands it to the time manager.
    std::shared_ptr<platform::PlayerClock> timingPlayer() const { return m_timingPlayer; }

private:
    std::shared_ptr<platform::PlayerClock> m_timingPlayer;
};
