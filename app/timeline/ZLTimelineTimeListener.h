#pragma once
// Forwards the time manager's playhead, zoom and playback-state calls to the timeline pane.
// The time manager holds listeners weakly; the pane owns this forwarder, so registration ends
// with the pane.
#include "kit/timelines/ZLProjectTimeManagerListeners.h"

#include <functional>

class ZLTimelineTimeListener : public ZLProjectTimeManagerPlayheadListener,
                               public ZLProjectTimeManagerZoomListener,
                               public ZLProjectTimeManagerPlaybackStateListener {
public:
    std::function<void()> playheadChanged;
    std::function<void(int32_t)> playbackAdvanced;
    std::function<void()> zoomChanged;
    std::function<void()> playbackStateChanged;

    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override { call(playheadChanged); }
    void timeManagerPlaybackDidAdvanceToTimeInMS(int32_t timeInMS) override
    {
        if (playbackAdvanced)
            playbackAdvanced(timeInMS);
    }
    void timeManagerDidUpdateZoom(ZLProjectTimeManager&) override { call(zoomChanged); }
    void timeManagerDidChangePlaybackState(ZLProjectTimeManager&) override { call(playbackStateChanged); }

private:
    static void call(const std::function<void()>& f)
    {
        if (f)
            f();
    }
};
