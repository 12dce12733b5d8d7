#pragma once
// The media framework's own resources. The blank movie "blank" of type "m4v" that compositions
// loop and the silence "Silent" of type "m4a" need no file: each is a file-less clip of one blank
// video or silent sound track, as long as the blank movie.
#include "platform/av/MediaTime.h"
#include "platform/av/TrackedAsset.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QFFrameworkBundle {
public:
    // Opens a media resource anew each time it is asked for.
    using MediaResource = std::function<std::shared_ptr<platform::TrackedAsset>()>;

    // The length and picture size of the built-in blank movie.
    static constexpr platform::MediaTime blankMovieDuration() { return platform::MediaTime(4, 1); }
    static QSizeF blankMovieSize() { return QSizeF(640, 480); }

    // The framework's bundle, made once on first use (also from several threads at once).
    static QFFrameworkBundle& qf_frameworkBundle();

    // The installation's "resources" folder, where the framework's files lie: the folder named by
    // ZALTRO_RESOURCES_DIR when set, else the first "resources" folder next to the executable or
    // up to three folders above it, else "resources" of ZALTRO_SOURCE_DIR; empty when none is found.
    static QString resourceDirectory();
    // Its "sounds" folder (the standard bounce sound); empty without a resource folder.
    static QString soundsDirectory();

    // The media resource of that name and extension, opened as an asset; null when the bundle
    // holds none or it cannot be opened.
    std::shared_ptr<platform::TrackedAsset> mediaResource(const QString& name, const QString& extension) const;

    // Replaces (an empty resource removes) a media resource, for tests of missing or broken
    // resources; restoreDefaultResources() brings the built-in ones back.
    void setMediaResource(const QString& name, const QString& extension, MediaResource resource);
    void restoreDefaultResources();

private:
    QFFrameworkBundle();
    QFFrameworkBundle(const QFFrameworkBundle&) = delete;
    QFFrameworkBundle& operator=(const QFFrameworkBundle&) = delete;

    mutable std::mutex m_mutex;
    QHash<QString, MediaResource> m_resources;
};
