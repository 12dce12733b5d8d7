/*
 * Edits, merges and prints trees of file wrappers by child name. Both replacing functions clear
 * the name before they add the new child, while the merge and the dump descend through directories
 * by calling themselves.
 */
#include "kit/utilities/ZLFileWrapperExtensions.h"

void zl_replaceSubFileWrapperNamed(platform::FileWrapper& wrapper, const QString& name,
                                   const std::shared_ptr<platform::FileWrapper>& child)
{
    zl_ensureSubfileWrapperDoesNotExistWithName(wrapper, name);
    // addFileWrapper is given no name, so the child must carry it beforehand. The child must not
    // be null, and its new name shows to everyone who shares it.
    child->setPreferredFilename(name);
    wrapper.addFileWrapper(child);
}

void zl_replaceSubFileWrapperNamed(platform::FileWrapper& wrapper, const QString& name, const QByteArray& data)
{
    zl_ensureSubfileWrapperDoesNotExistWithName(wrapper, name);
    wrapper.addRegularFile(data, name);
}

void zl_ensureSubfileWrapperDoesNotExistWithName(platform::FileWrapper& wrapper, const QString& name)
{
    if (const std::shared_ptr<platform::FileWrapper> child = wrapper.child(name))
        wrapper.removeFileWrapper(child);
}

void zl_copySubFileWrappersToFileWrapper(const platform::FileWrapper& source, platform::FileWrapper& destination)
{
    for (const auto& [key, child] : source.fileWrappers()) {
        // The preferred name wins over the key: a child stored under "1" that prefers "a" is
        // copied as "a".
        const QString name = child->preferredFilename().isEmpty() ? key : child->preferredFilename();
        if (child->isDirectory()) {
            const std::shared_ptr<platform::FileWrapper> target = zl_ensureSubfileWrapperDirectoryExistsWithName(destination, name);
            // The destination may hold a regular file under this name; it then stays, and the
            // source's directory is skipped.
            if (target->isDirectory())
                zl_copySubFileWrappersToFileWrapper(*child, *target);
        } else if (child->isRegularFile()) {
            // Children that are neither directories nor regular files are not copied.
            destination.addRegularFile(child->regularFileContents(), name);
        }
    }
}

QString zl_debugDescription(const platform::FileWrapper& wrapper, const QString& indent)
{
    const QString childIndent = indent + QStringLiteral("|     ");
    QString suffix;
    if (wrapper.isRegularFile() && wrapper.preferredFilename() == QLatin1String("name.data")) {
        try {
            suffix = QStringLiteral(" (%1)").arg(QString::fromUtf8(wrapper.regularFileContents()));
        } catch (const platform::FileWrapperError&) {
            // A file that vanished from disk shows without its contents.
        }
    }
    // The line break goes before each child, so the dump ends without one. A grandchild of the
    // root starts with "|     |     ".
    QString children;
    if (wrapper.isDirectory()) {
        for (const auto& entry : wrapper.fileWrappers())
            children += QLatin1Char('\n') + zl_debugDescription(*entry.second, childIndent);
    }
    return indent + wrapper.preferredFilename() + suffix + children;
}
