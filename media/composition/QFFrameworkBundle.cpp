/*
 * Keeps a table that maps a name and extension to a function that opens the media, and locates the
 * resources folder on disk. The constructor fills the table with two generated clips;
 * mediaResource() looks an opener up and runs it, and setMediaResource() swaps entries. The mutex
 * guards the table alone. The folder lookups are static and never touch it.
 */
#include "media/composition/QFFrameworkBundle.h"

#include "platform/av/MediaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The joined text is the whole key and is case-sensitive: "Silent" and "m4a" give "Silent.m4a",
// which "silent.m4a" does not match.
QString resourceKey(const QString& name, const QString& extension) { return name + QLatin1Char('.') + extension; }

// A folder named "resources" is ours only when it holds the sample list: a build folder has a
// "resources" folder of its own (the bundler's) that must not shadow the real one.
bool isResourceFolder(const QString& path)
{
    return QFileInfo(QDir(path).filePath(QStringLiteral("Samples.plist"))).isFile();
}

std::shared_ptr<platform::TrackedAsset> openBlankMovie()
{
    return platform::TrackedAsset::fromMediaAsset(platform::MediaAsset::blankVideo(
        QFFrameworkBundle::blankMovieDuration(), QFFrameworkBundle::blankMovieSize()));
}

std::shared_ptr<platform::TrackedAsset> openSilence()
{
    return platform::TrackedAsset::fromMediaAsset(platform::MediaAsset::silence(QFFrameworkBundle::blankMovieDuration()));
}

} // namespace

QString QFFrameworkBundle::resourceDirectory()
{
    const QString configured = qEnvironmentVariable("ZALTRO_RESOURCES_DIR");
    // A configured folder is returned without the Samples.plist test, so a wrong setting is not
    // replaced by one of the later places.
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
    if (QCoreApplication::instance()) {
        QDir directory(QCoreApplication::applicationDirPath());
        // Level 0 is the executable's own folder. From /opt/app/build/bin the last folder tried is
        // /opt/resources; cdUp() fails at the root and ends the search early.
        for (int level = 0; level <= 3; ++level) {
            if (isResourceFolder(directory.filePath(QStringLiteral("resources"))))
                return directory.absoluteFilePath(QStringLiteral("resources"));
            if (!directory.cdUp())
                break;
        }
    }
    const QString source = qEnvironmentVariable("ZALTRO_SOURCE_DIR");
    if (!source.isEmpty() && isResourceFolder(QDir(source).filePath(QStringLiteral("resources"))))
        return QDir(source).absoluteFilePath(QStringLiteral("resources"));
    return QString();
}

QString QFFrameworkBundle::soundsDirectory()
{
    const QString resources = resourceDirectory();
    // Without the empty test, QDir would take the empty path as the current directory.
    return resources.isEmpty() ? QString() : QDir(resources).filePath(QStringLiteral("sounds"));
}

QFFrameworkBundle& QFFrameworkBundle::qf_frameworkBundle()
{
    static QFFrameworkBundle bundle; // initialised once, thread-safe
    return bundle;
}

QFFrameworkBundle::QFFrameworkBundle() { restoreDefaultResources(); }

std::shared_ptr<platform::TrackedAsset> QFFrameworkBundle::mediaResource(const QString& name, const QString& extension) const
{
    MediaResource open;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown key yields an empty function. The opener is copied so that it runs after the
        // lock is released: a slow one holds up no other thread, and one that calls the bundle
        // does not deadlock.
        open = m_resources.value(resourceKey(name, extension));
    }
    if (!open)
        return nullptr;
    try {
        return open();
    } catch (const platform::MediaError&) {
        return nullptr;
    }
}

void QFFrameworkBundle::setMediaResource(const QString& name, const QString& extension, MediaResource resource)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (resource)
        m_resources.insert(resourceKey(name, extension), std::move(resource));
    else
        m_resources.remove(resourceKey(name, extension));
}

void QFFrameworkBundle::restoreDefaultResources()
{
    // One lock spans the clearing and both inserts, so no reader meets a half-filled table.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_resources.clear();
    m_resources.insert(resourceKey(QStringLiteral("blank"), QStringLiteral("m4v")), &openBlankMovie);
    m_resources.insert(resourceKey(QStringLiteral("Silent"), QStringLiteral("m4a")), &openSilence);
}
