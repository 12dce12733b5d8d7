/*
 * Tells from a folder's name and the disk whether it is one document. That single test serves both
 * the upward walk from a path and the completion of a typed name, and no result is kept between
 * calls.
 */
#include "app/ui/support/ZLDPackagePaths.h"

#include <QDir>
#include <QFileInfo>

const QString& ZLDPackagePaths::extension()
{
    static const QString name = QStringLiteral(".zaltro");
    return name;
}

bool ZLDPackagePaths::isPackage(const QString& path)
{
    const QFileInfo info(path);
    // The match is case-sensitive, and a folder called just ".zaltro" fails it.
    return info.fileName().endsWith(extension()) && info.fileName() != extension() && info.isDir();
}

namespace {

// The outermost project among the folders above `path`.
QString outermostPackageAbove(const QString& path)
{
    QString found;
    QString folder = QFileInfo(path).absolutePath();
    for (;;) {
        if (ZLDPackagePaths::isPackage(folder))
            found = folder;
        // The root is its own parent, which ends the loop. For "/a/T.zaltro/U.zaltro/x" the later
        // hit, T, replaces U.
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return found;
        folder = parent;
    }
}

} // namespace

QString ZLDPackagePaths::enclosingPackage(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (const QString written = outermostPackageAbove(cleaned); !written.isEmpty())
        return written;
    // The folder may be reached through a link into a project.
    const QString parent = QFileInfo(cleaned).absolutePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    // The canonical path is empty when the parent does not exist.
    if (canonicalParent.isEmpty() || canonicalParent == parent)
        return {};
    // The walk starts above its argument, so the added name gets canonicalParent itself tested.
    return outermostPackageAbove(canonicalParent + QStringLiteral("/entry"));
}

QString ZLDPackagePaths::packageNamedIn(const QString& folder, const QString& typed)
{
    if (typed.isEmpty())
        return {};
    const QString name = typed.endsWith(extension()) ? typed : typed + extension();
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
    return isPackage(path) ? path : QString();
}
