#pragma once
// Chores on package directories (directory file wrappers and their named children), beside the
// JSON helpers of media/utilities/QFFileWrapperJSON.h.
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/FileWrapper.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Removes the child stored under `name`, if any, then adds `child` under that name.
void zl_replaceSubFileWrapperNamed(platform::FileWrapper& wrapper, const QString& name,
                                   const std::shared_ptr<platform::FileWrapper>& child);
// The same with a new regular file holding `data`.
void zl_replaceSubFileWrapperNamed(platform::FileWrapper& wrapper, const QString& name, const QByteArray& data);

// The child stored under `name` (whatever its kind), or a new empty directory added there.
inline std::shared_ptr<platform::FileWrapper> zl_ensureSubfileWrapperDirectoryExistsWithName(
    platform::FileWrapper& wrapper, const QString& name)
{
    return qf_ensureSubDirectoryExists(wrapper, name);
}

// Removes the child stored under `name`, if any, without a word.
void zl_ensureSubfileWrapperDoesNotExistWithName(platform::FileWrapper& wrapper, const QString& name);

// Copies the tree of `source` into `destination`: directories merge into the destination's
// child of the same name (made when missing), regular files are added as new files. Existing
// children of the destination stay. Throws FileWrapperError when a file cannot be read.
void zl_copySubFileWrappersToFileWrapper(const platform::FileWrapper& source, platform::FileWrapper& destination);

// A text dump of the tree, one line per wrapper, each child's line indented by "|     " more
// than its parent's. A regular file named "name.data" shows its contents in parentheses.
QString zl_debugDescription(const platform::FileWrapper& wrapper, const QString& indent = QString());
