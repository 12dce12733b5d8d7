#include "kit/assets/ZaltroBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString findResourceDirectory()
{
    const QString configured = qEnvironmentVariable("ZALTRO_RESOURCES_DIR");
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
    if (QCoreApplication::instance()) {
        QDir directory(QCoreApplication::applicationDirPath());
        for (int level = 0; level <= 3; ++level) {
            if (QFileInfo(directory.filePath(QStringLiteral("resources"))).isDir())
                return directory.absoluteFilePath(QStringLiteral("resources"));
            if (!directory.cdUp())
                break;
        }
    }
    const QString source = qEnvironmentVariable("ZALTRO_SOURCE_DIR");
    if (!source.isEmpty() && QFileInfo(QDir(source).filePath(QStringLiteral("resources"))).isDir())
        return QDir(source).absoluteFilePath(QStringLiteral("resources"));
    return QString();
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
    if (m_resourceDirectory.isEmpty() || name.isEmpty())
        return std::nullopt;
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    QDir directory(m_resourceDirectory);
    if (!subdirectory.isEmpty() && !directory.cd(subdirectory))
        return std::nullopt;
    const QFileInfo info(directory.filePath(fileName));
    if (!info.isFile())
        return std::nullopt;
    return info.absoluteFilePath();
}
