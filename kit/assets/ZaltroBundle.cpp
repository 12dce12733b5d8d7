/*
 * Turns a resource's name, type and sub-folder into an absolute file path, checking the disk at
 * each lookup. The folder comes from the media framework's bundle and is given when a bundle is
 * made.
 */
#include "kit/assets/ZaltroBundle.h"

#include "media/composition/QFFrameworkBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString findResourceDirectory()
{
    // The application's resources and the media framework's are one folder.
    return QFFrameworkBundle::resourceDirectory();
}

} // namespace

ZaltroBundle::ZaltroBundle(QString resourceDirectory)
    : m_resourceDirectory(std::move(resourceDirectory))
{
}

const ZaltroBundle& ZaltroBundle::zaltroKitBundle()
{
    static const ZaltroBundle bundle(findResourceDirectory());
    return bundle;
}

const ZaltroBundle& ZaltroBundle::mainBundle()
{
    static const ZaltroBundle bundle(findResourceDirectory());
    return bundle;
}

std::optional<QString> ZaltroBundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory) const
{
    // An empty folder must stop here, because QDir takes an empty path as the current working
    // directory.
    if (m_resourceDirectory.isEmpty() || name.isEmpty())
        return std::nullopt;
    // "logo" with "png" gives "logo.png"; with an empty type the name is used whole.
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    QDir directory(m_resourceDirectory);
    if (!subdirectory.isEmpty() && !directory.cd(subdirectory))
        return std::nullopt;
    const QFileInfo info(directory.filePath(fileName));
    if (!info.isFile())
        return std::nullopt;
    return info.absoluteFilePath();
}
