#pragma once
// The document's canvas video composition and its animation clock. The editable composition
// holds the canvas video's picture (filled up with copies of the blank clip to 240000 ms) and
// its sound once from time 0, or a blank video track of 240000 ms without a video. The timing
// player always plays an immutable copy of it (without the sound while live recording is
// armed or running); the canvas layer shows the player's picture under the element layers.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/timelines/ZLLiveRecordStateListener.h"
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"
#include "platform/av/AudioOutput.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerSound.h"
#include "platform/av/TrackedAsset.h"

#include <QImage>
#include <QSizeF>
#include <memory>
#include <optional>

class ZLCanvasElement;
class ZLProject;

class ZLCompositionManager : public ZLAnimationsManagerChangeListener,
                             public ZLLiveRecordStateListener,
                             public std::enable_shared_from_this<ZLCompositionManager> {
public:
    // The length of the blank video track, and the length to which a shorter canvas video is
    // filled up with copies of the blank clip.
    static constexpr int32_t fullCompositionDurationInMS = 240000;

    // `host` drives the timing player (tests pass a manual clock). The player plays the blank
    // composition until a project is set.
    explicit ZLCompositionManager(std::shared_ptr<const platform::HostTimeSource> host = platform::SystemHostClock::shared());
    ~ZLCompositionManager() override;
    ZLCompositionManager(const ZLCompositionManager&) = delete;
    ZLCompositionManager& operator=(const ZLCompositionManager&) = delete;

    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    // Registers with the project's animations manager and its document's live recorder, then
    // rebuilds the composition, the canvas keeping its size.
    virtual void setProject(const std::shared_ptr<ZLProject>& project);

    // The animation clock; the same player for the manager's whole life, only its item changes.
    std::shared_ptr<platform::PlayerClock> timingPlayer() const { return m_timingPlayer; }
    // The sound of what the timing player plays, on the default sound output until replaced
    // (null: no sound device).
    void setSoundOutput(std::unique_ptr<platform::AudioOutput> output);

    // The canvas video's duration; zero without a canvas video.
    virtual platform::MediaTime videoDuration() const;
    // The canvas video, or none when the canvas has no video. Its duration is the lower bound
    // of every animation's duration.
    virtual std::optional<platform::MediaAsset> videoAsset() const;
    // The first video track's size turned upright by its preferred transform; none without a
    // canvas video or when it has no picture.
    virtual std::optional<QSizeF> videoSize() const;
    // The canvas video's picture at time 0, upright; none without a video or when it cannot be
    // decoded ("Error: <reason>" is printed then).
    virtual std::optional<QImage> generateVideoThumbnail() const;

    // A video chosen or removed: rebuilds the composition from the canvas element's video
    // identifier, sizes the canvas to the video chosen, sets its thumbnail and hands the player
    // a new item at the playhead.
    virtual void canvasVideoDidChange();
    // The video the canvas names became readable (a package's videos are read after it opened):
    // the same rebuild, the canvas keeping the size it was saved with, which may differ from
    // the video's (the size pane edits it freely); a canvas saved without one takes the video's.
    virtual void canvasVideoDidArrive();

    // What the player plays a copy of (for the owner's tests and the exporters).
    std::shared_ptr<const platform::TrackedAsset> composition() const { return m_composition; }
    // The composition as it was before the sound was added.
    std::shared_ptr<const platform::TrackedAsset> muteComposition() const { return m_muteComposition; }

    // Listener answers.
    void animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState fromState) override;

protected:
    void removeVideoTracks();
    void removeBlankVideoTrack();
    std::shared_ptr<platform::AssetTrack> addVideoTrack(const platform::TrackedAsset& video, int32_t durationInMS);
    std::shared_ptr<platform::AssetTrack> addAudioTrack(const platform::TrackedAsset& video);
    void refreshTimingPlayer(const std::shared_ptr<const platform::TrackedAsset>& composition);

private:
    void rebuild(bool canvasTakesVideoSize);
    int32_t playheadPositionInMS() const;
    void seekExactly(int32_t timeInMS);

    std::weak_ptr<ZLProject> m_project;
    std::shared_ptr<platform::PlayerClock> m_timingPlayer;
    std::shared_ptr<platform::TrackedAsset> m_composition;
    std::shared_ptr<const platform::TrackedAsset> m_muteComposition;
    std::shared_ptr<platform::AssetTrack> m_blankVideoTrack;
    std::shared_ptr<platform::TrackedAsset> m_videoAsset;
    std::shared_ptr<platform::AssetTrack> m_videoVideoTrack;
    std::shared_ptr<platform::AssetTrack> m_videoAudioTrack;
    std::unique_ptr<platform::PlayerSound> m_sound;
};

// The canvas video with its tracks, opened from the asset the canvas names; none when the canvas
// names no video, the asset manager does not hold it yet, or its file cannot be read as media.
std::shared_ptr<platform::TrackedAsset> openCanvasVideo(const ZLCanvasElement& canvas);

// The blank filler clips of the media framework, and blank tracks made from them.
namespace ZLBlankTracks {
std::shared_ptr<platform::TrackedAsset> blankVideoAsset();
// A new track of `composition`, exactly `durationInMS` long: an empty edit, then one copy of
// the clip ending at that length. A failed insertion leaves the track as it stands.
std::shared_ptr<platform::AssetTrack> addBlankVideoTrackWithDuration(platform::TrackedAsset& composition, int32_t durationInMS);
std::shared_ptr<platform::AssetTrack> addBlankAudioTrackWithDuration(platform::TrackedAsset& composition, int32_t durationInMS);
} // namespace ZLBlankTracks
