#pragma once
// What the clock and the compositions need to know of a media file: its duration, whether it
// has video and sound, and the natural size and display turn of its video. Read once when opened; the value
// holds no open file. A pixel aspect or display matrix that cannot be shown as it stands is
// printed as a "WARNING: the video …" line the first time the file is opened (see
// VideoDisplayGeometry).
#include "platform/av/MediaTime.h"

#include <QSizeF>
#include <QString>
#include <QTransform>

namespace platform {

class MediaAsset {
public:
    // Reads the file's container and stream headers. Throws MediaError when the file cannot be
    // read, is not a media file, or holds neither video nor audio. Messages and warnings call
    // the file `name`, the file the user knows (a package's file read through its descriptor,
    // or the working copy of a chosen one), else `path`.
    static MediaAsset open(const QString& path, const QString& name = {});
    // A file-less asset of one blank video track of `size` pixels lasting `duration`; its path is
    // empty. Stands in for a short blank movie that compositions loop.
    static MediaAsset blankVideo(const MediaTime& duration, const QSizeF& size)
    {
        MediaAsset asset;
        asset.m_duration = duration;
        asset.m_hasVideo = true;
        asset.m_naturalSize = size;
        return asset;
    }

    // A file-less asset of one silent sound track lasting `duration`; its path is empty.
    static MediaAsset silence(const MediaTime& duration)
    {
        MediaAsset asset;
        asset.m_duration = duration;
        asset.m_hasAudio = true;
        return asset;
    }

    QString path() const { return m_path; }
    // What messages call the file: the name it was opened with, else its path.
    QString name() const { return m_name.isEmpty() ? m_path : m_name; }
    // The longest of its video and audio tracks; invalid when the file does not say.
    MediaTime duration() const { return m_duration; }
    bool hasVideo() const { return m_hasVideo; }
    bool hasAudio() const { return m_hasAudio; }
    // The size the first video track's pictures are shown at before their turn: the stored pixel
    // size, its width scaled by the pixel aspect (720 x 480 at 32:27 is 853 x 480); empty
    // without video.
    QSizeF naturalSize() const { return m_naturalSize; }
    // How the first video track's pictures are turned for display (the quarter turn or flip of
    // its display matrix, moved so that the turned picture starts at (0, 0)); identity without one.
    QTransform displayTransform() const { return m_displayTransform; }

private:
    QString m_path;
    QString m_name;
    MediaTime m_duration;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    QSizeF m_naturalSize;
    QTransform m_displayTransform;
};

} // namespace platform
