#pragma once
// What the time manager tells its three listener tables. The time manager holds its
// listeners weakly.
#include <cstdint>

class ZLProjectTimeManager;

class ZLProjectTimeManagerPlayheadListener {
public:
    virtual ~ZLProjectTimeManagerPlayheadListener() = default;
    // The stored playhead moved.
    virtual void timeManagerDidUpdatePlayhead(ZLProjectTimeManager& timeManager) = 0;
    // Once per display frame during playback, with the clock's time.
    virtual void timeManagerPlaybackDidAdvanceToTimeInMS(int32_t timeInMS) { (void)timeInMS; }
};

class ZLProjectTimeManagerZoomListener {
public:
    virtual ~ZLProjectTimeManagerZoomListener() = default;
    virtual void timeManagerDidUpdateZoom(ZLProjectTimeManager& timeManager) = 0;
};

class ZLProjectTimeManagerPlaybackStateListener {
public:
    virtual ~ZLProjectTimeManagerPlaybackStateListener() = default;
    virtual void timeManagerDidChangePlaybackState(ZLProjectTimeManager& timeManager) = 0;
    // Playback stopped by itself because the clock reached the end of its item; sent after
    // timeManagerDidChangePlaybackState of that stop.
    virtual void timeManagerPlaybackDidReachEnd(ZLProjectTimeManager& timeManager) { (void)timeManager; }
};
