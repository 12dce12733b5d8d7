#pragma once
// The pictures of a player clock's current item, decoded ahead of the clock on a worker thread.
// While the clock runs forwards the worker keeps a small queue of the pictures that come next;
// the display's tick takes the one for the clock's time from it. A time the queue does not hold
// (a seek, a skim, playing backwards, a worker that fell behind) is decoded by the worker at once:
// pictureForCurrentTime() waits for it, exactly; pictureToShowNow() waits at most a display
// frame's time, then shows the nearest picture it has and the exact one at a later tick, once
// decoded. A new item or a seek empties the queue. Pictures come premultiplied
// (QImage::Format_ARGB32_Premultiplied), ready to be a layer's contents without a conversion on
// the display's thread.
//
// Created, asked and destroyed on one thread (the main thread); the worker is private.
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// How long a view asking for the picture at its clock's time waits for it to be decoded: until it
// is (an export, a test), or at most a display frame, a picture held standing in meanwhile (a
// view on screen, which asks again at a later frame).
enum class PictureWait { UntilDecoded, AtMostAFrame };

class PlayerVideoOutput {
public:
    // `capacity`: how many pictures the worker decodes ahead (at least 1; fewer of very large
    // pictures, which it holds up to about 96 MiB of, two at least).
    // `beforeDecode` runs on the worker before each picture it decodes (tests hold it there).
    explicit PlayerVideoOutput(std::shared_ptr<PlayerClock> clock, int capacity = 4, std::function<void()> beforeDecode = {});
    ~PlayerVideoOutput();
    PlayerVideoOutput(const PlayerVideoOutput&) = delete;
    PlayerVideoOutput& operator=(const PlayerVideoOutput&) = delete;

    const std::shared_ptr<PlayerClock>& clock() const { return m_clock; }

    // The picture shown at the clock's current time; a null image without an item, without video,
    // or when the picture cannot be decoded.
    QImage pictureForCurrentTime();
    QImage pictureAt(const MediaTime& time);
    // For the display: the picture at the clock's current time if the worker has it or gives it
    // within a display frame (1/60 s); else at once the picture held whose time is nearest (the
    // last one shown, or the last one decoded), null when none is held yet, while the worker goes
    // on to decode the one asked for.
    QImage pictureToShowNow();
    QImage pictureToShowAt(const MediaTime& time);
    // The picture at the clock's current time, waiting for it as `wait` says.
    QImage pictureForCurrentTime(PictureWait wait);
    // Whether the last picture given to the display was the one for its time (none at all
    // counts, where there is nothing to show), not one standing in for it.
    bool shownPictureIsExact() const;

    // How many requests the queue answered, and how many had to be decoded on the spot.
    int64_t queueHits() const;
    int64_t queueMisses() const;
    // Pictures held ahead now (for tests of the bound).
    int queuedPictures() const;

private:
    struct Shared;
    std::shared_ptr<PlayerClock> m_clock;
    std::shared_ptr<Shared> m_shared;
    PlayerClock::ObserverToken m_observer = 0;
};

} // namespace platform
