/*
 * Answers which picture a video track shows at a given time, together with the span it stays up. A
 * request is clamped to the asset's length, then goes either straight to the track's own media
 * file or through the list of composition pieces, which maps track time to file time and the
 * returned span back again. Both ways end in one helper that keeps a reader open per file path and
 * turns the picture upright. Times that no piece covers give black.
 */
#include "platform/av/VideoTrackFrames.h"

#include "platform/av/MediaError.h"
#include "platform/av/VideoDisplayGeometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Blank spans show black at the blank's size (pictures are shared, so one per size is made).
QImage blackPicture(const QSizeF& size)
{
    // Only the latest size is kept, one per thread; sizes are held to 2–4096 a side, so an empty
    // size still gives a valid image.
    static thread_local QImage last;
    const int width = std::clamp(int(std::round(size.width())), 2, 4096);
    const int height = std::clamp(int(std::round(size.height())), 2, 4096);
    if (last.width() != width || last.height() != height) {
        last = QImage(width, height, QImage::Format_RGB32);
        last.fill(Qt::black);
    }
    return last;
}

MediaTime earlier(const MediaTime& a, const MediaTime& b) { return a < b ? a : b; }
MediaTime later(const MediaTime& a, const MediaTime& b) { return a < b ? b : a; }

} // namespace

VideoTrackFrames::VideoTrackFrames(std::shared_ptr<const TrackedAsset> asset)
    : m_asset(std::move(asset))
{
    // Without an asset or a video track m_track stays null, and frameAt then answers with a null
    // image instead of throwing.
    if (!m_asset)
        return;
    for (const std::shared_ptr<AssetTrack>& track : m_asset->tracks()) {
        if (track->mediaType() == MediaType::Video) {
            m_track = track;
            break;
        }
    }
}

VideoTrackFrames::~VideoTrackFrames() = default;

TimedVideoFrame VideoTrackFrames::frameAt(const MediaTime& requested)
{
    const MediaTime duration = m_asset ? m_asset->duration() : MediaTime::zero();
    if (!m_track || !requested.isNumeric())
        return TimedVideoFrame{QImage(), requested, MediaTime::positiveInfinity()};
    // A request at or past the duration becomes the duration itself, which the end-of-track cases
    // below rely on.
    MediaTime time = later(requested, MediaTime::zero());
    if (duration.isNumeric())
        time = earlier(time, duration);

    if (!m_track->isMutable() && m_track->pieces().empty()) {
        const std::shared_ptr<const TrackedAsset> owner = m_track->asset();
        if (!owner || !owner->mediaAsset())
            throw MediaError(QStringLiteral("The video track belongs to no media file"));
        TimedVideoFrame frame = fileFrame(owner->mediaAsset(), time);
        // The last picture stays up to the end of the asset (and beyond: the clock holds there).
        if (duration.isNumeric() && !(time < duration))
            frame.end = MediaTime::positiveInfinity();
        return frame;
    }

    const std::vector<MediaCompositionSegment>& pieces = m_track->pieces();
    // Start of the black span before the next piece: with pieces at 0–5 s and 8–10 s, a request
    // for 6 s gives black for 5–8 s.
    MediaTime gapStart = MediaTime::zero();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const MediaCompositionSegment& piece = pieces[i];
        const MediaTime end = piece.destinationEnd();
        const bool last = i + 1 == pieces.size();
        if (time < piece.destinationStart)
            return TimedVideoFrame{blackPicture(m_track->naturalSize()), gapStart, piece.destinationStart};
        // Ends are exclusive, except that the last piece also takes its own end; otherwise a
        // request clamped to the duration would fall through to black.
        if (time < end || (last && time == end)) {
            // A piece placed at 10 s that reads its source from 4 s turns track time 12 s into
            // file time 6 s.
            const MediaTime offset = subtractTimes(time, piece.destinationStart);
            TimedVideoFrame frame = fileFrame(piece.asset, addTimes(piece.source.start, offset));
            // Back on the track's timeline, cut to the piece.
            frame.start = later(addTimes(piece.destinationStart, subtractTimes(frame.start, piece.source.start)),
                                piece.destinationStart);
            frame.end = earlier(addTimes(piece.destinationStart, subtractTimes(frame.end, piece.source.start)), end);
            if (last && !(time < end))
                frame.end = MediaTime::positiveInfinity();
            // The file's first picture also stands for earlier times, so its start can lie after
            // the requested time; it is pulled back to it.
            if (!(frame.start <= time && time < frame.end))
                frame.start = earlier(frame.start, time);
            return frame;
        }
        gapStart = end;
    }
    // Reached when the track has no pieces or the time lies after the last one.
    return TimedVideoFrame{blackPicture(m_track->naturalSize()), gapStart, MediaTime::positiveInfinity()};
}

TimedVideoFrame VideoTrackFrames::fileFrame(const std::shared_ptr<const MediaAsset>& media, const MediaTime& time)
{
    if (!media)
        throw MediaError(QStringLiteral("A piece of the video has no media"));
    if (media->path().isEmpty()) // the file-less blank movie
        return TimedVideoFrame{blackPicture(media->naturalSize()), MediaTime::zero(), media->duration()};
    // Reused between calls, so rising times decode forward. If opening throws, the slot stays null
    // and the next call tries again.
    std::unique_ptr<VideoFrameReader>& reader = m_readers[media->path()];
    if (!reader)
        reader = std::make_unique<VideoFrameReader>(media->path());
    TimedVideoFrame frame = reader->timedFrameAt(time);
    frame.image = upright(frame.image);
    return frame;
}

QImage VideoTrackFrames::upright(const QImage& picture) const
{
    // Only a quarter turn or a flip (files give no other): the turned picture has the pixels of
    // the picture, whatever transform a track was given.
    const QTransform turn = nearestQuarterTurnOrFlip(m_track->preferredTransform());
    if (turn.isIdentity() || picture.isNull())
        return picture;
    const QRectF turned = turn.mapRect(QRectF(picture.rect()));
    QImage canvas(turned.size().toSize(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Turning about the origin can move the picture to negative coordinates; this shifts it back
    // onto the canvas, which for a quarter turn of 1920×1080 is 1080×1920.
    painter.setTransform(turnStartingAtOrigin(turn, QSizeF(picture.size())));
    painter.drawImage(0, 0, picture);
    return canvas;
}

} // namespace platform
