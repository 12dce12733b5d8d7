#pragma once
// File and directory chores on paths. Removals and copies work on whole items: a directory
// with everything in it; a symbolic link is removed or copied as a link, never followed.
#include <QString>

// Creates the directory with its intermediate directories when no directory is there; errors
// are ignored.
void zl_ensureDirectoryExists(const QString& path);
// Removes the item when there is one; true when it is gone (also when there was none).
bool zl_ensureItemDoesNotExist(const QString& path);
bool zl_directoryExistsAtPath(const QString& path);
// Removes every item directly in the directory whose name ends with `suffix`; true when all
// removals succeeded, false when the directory cannot be listed.
bool zl_removeAllFilesFromDirectoryWithSuffix(const QString& directory, const QString& suffix);
bool zl_removeAllFilesInDirectory(const QString& directory);
// Copies every item directly in `source` to the same name in `destination`; true when all
// copies succeeded, false when the source cannot be listed.
bool zl_copyAllItemsFromDirectoryToDirectory(const QString& source, const QString& destination);
// Moves `source` to `destination`, creating the destination's parent first. A failed move
// prints "error while moveItemAtPath : " with the error and answers false.
bool zl_renameDirAsDir(const QString& source, const QString& destination);
// The first of directory/1, directory/2, … at which nothing exists.
QString zl_nextAvailableNumberedDirectoryInDirectory(const QString& directory);
