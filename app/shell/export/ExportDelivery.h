#pragma once
// Puts the result of an export into the user's folder without ever leaving a half-written item
// there: every file is first written or copied into a hidden staging folder inside the
// destination (so that it lies on the same file system), every clash is checked, and only then
// is each file renamed over its place. A failure before the renames leaves the destination as
// it was; the staging folder is always removed.
//
// Merging keeps what the result does not contain: files of the same relative path are replaced,
// folders are merged, other items stay.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class ExportDelivery {
public:
    ExportDelivery() = delete;

    using Files = std::vector<std::pair<QString, QByteArray>>;

    // Copies the file `result` into `folder` under its own file name, replacing an item of that
    // name that is not a folder. Answers the delivered path, empty with `error` set on failure.
    static QString deliverFile(const QString& result, const QString& folder, QString* error);

    // Merges the tree under `source` into `folder`. `beforeReplacing` runs after everything is
    // staged and checked, just before the first rename (the code export clears old image folders
    // there). Symbolic links in the source are not followed and not copied.
    static bool mergeFolder(const QString& source, const QString& folder, QString* error,
                            const std::function<void()>& beforeReplacing = {});

    // Delivers an exporter's completed result, a folder (merged, see mergeFolder) or a file (see
    // deliverFile), into `folder`, created when missing; then removes the result from the
    // temporary folder, whether the delivery succeeded or not. Call it from the render block on
    // the final report. A delivery stops before anything is replaced, leaving the folder as it
    // was, when the job running it on this thread is cancelled (platform::Cancelled).
    static bool deliverExportResult(const QString& result, const QString& folder, QString* error,
                                    const std::function<void()>& beforeReplacing = {});

    // Writes `files` (path relative to `folder`, contents) and creates `folders` (relative), all
    // together or not at all.
    static bool writeFiles(const Files& files, const QStringList& folders, const QString& folder, QString* error);

    // A relative path that stays inside its folder: not absolute, no empty, "." or ".." part.
    static bool isPlainRelativePath(const QString& path);

    // Removes the hidden staging folders that deliveries killed midway left in `folder`.
    static void removeStaleStagingFolders(const QString& folder);
};
