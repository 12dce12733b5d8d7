#pragma once
// The face through which callers drive a composition player, and the delegate that a player tells
// when playback reaches the end.
#include "platform/graphics/Fill.h"

#include <memory>
#include <optional>

class QFAVComposition;
class QFAVCompositionPlayer;

class QFAVCompositionPlayerDelegate {
public:
    virtual ~QFAVCompositionPlayerDelegate() = default;
    virtual void compositionPlayerDidPlayToEnd(QFAVCompositionPlayer& player) = 0;
};

class QFAVCompositionPlayer {
public:
    virtual ~QFAVCompositionPlayer() = default;

    // Seeks to `fraction` of the composition's duration (0.5 is the middle).
    virtual void seekToDurationPercent(double fraction) = 0;
    virtual std::shared_ptr<QFAVComposition> composition() const = 0;
    virtual void setComposition(std::shared_ptr<QFAVComposition> composition) = 0;
    virtual void togglePlayPause() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual std::optional<platform::Fill> canvasBackgroundColor() const = 0;
    virtual void setCanvasBackgroundColor(std::optional<platform::Fill> color) = 0;
    // Held weakly.
    virtual std::shared_ptr<QFAVCompositionPlayerDelegate> compositionPlayerDelegate() const = 0;
    virtual void setCompositionPlayerDelegate(const std::shared_ptr<QFAVCompositionPlayerDelegate>& delegate) = 0;
};
