#pragma once
// The project's imported videos. Each asset has a working copy in the manager's own folder,
// "<process id>-<UUID>" in a place no other user may enter: "AssetManager-<user id>" in the
// temporary directory (working copies are as large as the videos: never in the runtime folder, a
// small disk in memory), used only while it is a real folder of the user's closed to others; else
// a fresh private folder made for the process. A copy that cannot fit there is not made, and what
// it needs and the room there are told. Reading the package's "videos" and
// importing movies run on the serial queue "AssetManager.fileManagementQueue"; their results,
// the delegate's additions and the end-of-read notification arrive on the main queue, each
// import's completion exactly once. Deletions of working copies run on the global queue. Every
// access to the asset table is guarded by a lock.
#include "kit/assets/AssetManagerError.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "platform/foundation/FileWrapper.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Asset;
class AssetManager;

namespace platform::dispatch {
class SerialQueue;
}

class AssetManagerDelegate {
public:
    virtual ~AssetManagerDelegate() = default;
    // On the main queue, for every asset read from a package and every imported movie.
    virtual void didAddWithAssetIdentifier(const QString& identifier, AssetManager& manager) {}
    // On the thread that removes the asset.
    virtual void didRemoveWithAssetIdentifier(const QString& identifier, AssetManager& manager) {}
};

class AssetManager : public std::enable_shared_from_this<AssetManager> {
public:
    using ReadCompletion = std::function<void()>;
    using AddCompletion = std::function<void(const AddAssetResult&)>;

    // "AssetManager.initialFileWrapperReadCompletedNotification", posted on the default centre
    // with the manager as its object when a read of the package's videos is complete.
    static const QString& initialFileWrapperReadCompletedNotification();
    // "AssetManager-<user id>": the place, in the temporary folder, of every manager's folder.
    static const QString& temporaryFolderName();
    static const QString& fileManagementQueueLabel();
    // The largest video file a package may hold: videos are copied file to file and never held
    // in memory, so the limit is the room a working copy may take on disk.
    static ZLPackageEntryLimit videoFileLimit();

    // Its folder is made in the place in the temporary directory, or in the place in
    // `temporaryDirectory`.
    AssetManager();
    explicit AssetManager(const QString& temporaryDirectory);
    // Waits for queued file work (which then finds the manager gone) and deletes the folder
    // in the background.
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    bool initialFileWrapperReadCompleted() const { return m_initialFileWrapperReadCompleted; }
    void setInitialFileWrapperReadCompleted(bool completed) { m_initialFileWrapperReadCompleted = completed; }

    std::shared_ptr<AssetManagerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<AssetManagerDelegate>& delegate);

    // The manager's own folder of working copies.
    const QString& tempDirectory() const { return m_tempDirectory; }

    // Every asset of the table, in no particular order; a copy of the table.
    std::vector<std::shared_ptr<Asset>> allAssets() const;
    QHash<QString, std::shared_ptr<Asset>> assetsByIdentifier() const;
    // None for no identifier or one that is not held.
    std::shared_ptr<Asset> assetForIdentifier(const std::optional<QString>& identifier) const;

    // Writes every regular file of the package's "videos" into a working copy named like it
    // and makes it an asset (the delegate hears of each), then, on the main queue, sets
    // initialFileWrapperReadCompleted, calls `completion` and posts the notification. A file
    // whose name is no UUID file name, one larger than videoFileLimit() and one whose contents
    // cannot be copied are left out with a console line (and stay in the package). Without a directory nothing is read, and the
    // read completes all the same. The files whose copies, one after another, would not fit in
    // the room the folder has are left out before the read begins: workingCopyProblem tells
    // them once this returns.
    void readAssetsFrom(const std::shared_ptr<platform::FileWrapper>& directoryFileWrapper, ReadCompletion completion);
    // Why the last read made no working copy of the package's video `identifier` ("there is no
    // room for its working copy: it needs … in …, which has room for …."); none when it made one
    // or has not come to it.
    std::optional<QString> workingCopyProblem(const QString& identifier) const;
    // Returns once the reads queued so far have entered their assets, and the imports queued so
    // far have made theirs, so that a save sees every video the canvas may already name.
    void waitForPendingReads();
    // Copies the movie at `sourcePath` to a working copy named by a new UUID and the source's
    // extension and makes it an asset on the source file; then, on the main queue, enters it in
    // the table, tells the delegate and calls `completion` with the asset; any failure reaches
    // `completion` as an error: noRoomForWorkingCopy when the copy cannot fit (it is then not
    // begun) or failed where it no longer fits.
    void addAsset(const QString& sourcePath, AddCompletion completion);
    // Enters an asset made elsewhere under its identifier; the delegate is told on the main queue.
    void addAsset(const std::shared_ptr<Asset>& asset);
    // Takes the table's entry under the asset's identifier out, deletes the asset's working
    // copy in the background (errors ignored) and tells the delegate, held or not.
    void remove(const std::shared_ptr<Asset>& asset);
    // The same, keeping the working copy: an undo step that holds the asset enters it again with
    // addAsset. The folder of working copies goes with the manager.
    void withdraw(const std::shared_ptr<Asset>& asset);

    // Deletes the manager's folder in the background.
    void cleanupTempDirectory();
    // Deletes, in the background, every manager's folder in the place (and in the runtime folder's,
    // where working copies were once kept) that no manager of this
    // process owns and no other running process made, and the places made for processes that have
    // ended. A manager's folder is named "<process id>-<uuid>", so that a second running instance
    // never deletes the working copies of the first. Only the user's own entries with those names
    // are removed, never through a link, and nothing in a place that is not private.
    static void cleanAllTempFiles();
    static void cleanAllTempFiles(const QString& temporaryDirectory);
    // Deletes every folder this process made there, live or not, before returning: for the end
    // of the process, when managers still alive are never destroyed. Working copies being made
    // there are asked to stop (at their next stretch of data; the import then fails) and are not
    // waited for: a stopped copy removes what it made, its folder with it.
    static void removeFoldersOfThisProcess();
    static void removeFoldersOfThisProcess(const QString& temporaryDirectory);

    // For tests: called on the copying thread once an imported movie's working copy is made, before
    // its data is copied, with the copy's path. None: nothing is called.
    using BeforeCopying = std::function<void(const QString& workingCopy)>;
    static void setBeforeCopying(BeforeCopying hook);

    // Removes the file or directory at `path`, never following a link; failures are ignored.
    static void removeItemIgnoringErrors(const QString& path);

private:
    static bool isCopiedAtRead(const QString& name, const platform::FileWrapper& child);
    void refuseCopiesWithoutRoom(const std::map<QString, std::shared_ptr<platform::FileWrapper>>& children);
    void noteCopyProblem(const QString& identifier, const QString& reason);
    void readChildren(const std::map<QString, std::shared_ptr<platform::FileWrapper>>& children);
    void finishRead(ReadCompletion completion);
    // The failure of a copy of the file at `sourcePath` that cannot fit in the room there is.
    std::optional<AssetManagerError> lackOfRoomFor(const QString& sourcePath) const;
    void importMovie(const QString& sourcePath, const AddCompletion& completion);
    void insert(const std::shared_ptr<Asset>& asset);
    void postToDelegateThatItAdded(const QString& identifier);

    std::atomic<bool> m_initialFileWrapperReadCompleted{true};
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<AssetManagerDelegate> m_delegate;
    std::shared_ptr<platform::dispatch::SerialQueue> m_fileManagementQueue;
    QString m_tempDirectory;
    // The folder the manager's place is in, as messages name it.
    QString m_parentDirectory;
    mutable std::mutex m_tableMutex;
    QHash<QString, std::shared_ptr<Asset>> m_assetsByIdentifier;
    std::map<QString, QString> m_copyProblems;
};
