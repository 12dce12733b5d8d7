#pragma once
// File-system conveniences of the media framework: well-known folders, making sure a folder
// exists or an item does not, and removing, copying and merging the items of folders.
//
// Paths are local file paths; an item exists when the path (followed through symbolic links)
// names something. A symbolic link is removed or copied as a link, never through it. Messages
// name items by their file URL text.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

// Thrown by qf_replaceItem when the old item cannot be removed or the data not written.
class QFFileOperationError : public std::runtime_error {
public:
    explicit QFFileOperationError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// The process's temporary folder; an empty path when TMPDIR names no usable folder.
QString qf_temporaryDirectoryURL();
// The user's Documents folder (home/Documents when the system names none).
QString qf_documentsDirectory();
// The same folder as a directory file URL (its path ends with "/").
QUrl qf_documentsDirectoryURL();

// True exactly when an item exists at the path and it is a folder.
bool qf_isDirectory(const QString& path);

// Does nothing when any item exists at the path; otherwise creates the folder and every
// missing folder above it. On failure prints "* ERROR: unable to create directory " and the
// URL, and returns normally.
void qf_ensureDirectoryExists(const QString& path);

// Removes the item at the path (a folder with everything in it) when one exists. On failure
// prints "* ERROR: unable to remove item " and the URL, and returns normally.
void qf_ensureItemDoesNotExist(const QString& path);

// Removes the folder's immediate children, hidden ones included, or only those whose path
// extension equals `extension` exactly (case included; "" picks children with no extension).
// False when the folder cannot be listed or a removal fails (stopping there).
bool qf_removeAllItems(const QString& folder, const std::optional<QString>& extension = std::nullopt);

// Copies each immediate child of `source` into `destination` unless an item of that name is
// already there. False when the source cannot be listed or a copy fails (stopping there).
bool qf_copyAllItemsFromDirectory(const QString& source, const QString& destination);

// Merges the whole `source` tree into `destination`: walking the source in pre-order, a path
// whose target is a folder is kept (its insides merge one by one); otherwise, with
// `replacingOld`, the target is removed first; a target that still exists is left; anything
// else is copied (a folder with everything in it). True when the source cannot be walked
// (nothing to merge); false when a copy fails (stopping there). `destination` must exist.
bool qf_mergeItemsFromDirectory(const QString& source, const QString& destination, bool replacingOld);

// Removes the item at the path when there is one, then writes `data` there (a plain write).
// Throws QFFileOperationError when either step fails; a failed removal leaves the old item.
void qf_replaceItem(const QString& path, const QByteArray& data);
