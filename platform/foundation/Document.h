#pragma once
// The base of a document kept as a package directory: its file address and type, the edited
// state driven by change counts and by an adopted undo manager, its window controllers, and
// the read/save/revert/close cycle. Subclasses read from and write to a file-wrapper tree;
// saving goes through the atomic package writer.
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class UndoManager;

// What a document needs of the window that shows it.
class WindowController {
public:
    virtual ~WindowController() = default;
    // Called when the controller's window is ready, and again after a revert so that the
    // window binds to the re-read document.
    virtual void windowDidLoad() {}
    // Called when the document gains or loses unsaved changes (the window shows its edited mark).
    virtual void setDocumentEdited(bool edited) { (void)edited; }
};

class Document {
public:
    enum class ChangeType { Done, Undone, Redone, Cleared };

    Document() = default;
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::optional<QString> fileURL() const { return m_fileURL; }
    void setFileURL(const std::optional<QString>& path) { m_fileURL = path; }
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime& date) { m_fileModificationDate = date; }

    // Done records a change: one made while the undo manager undoes or redoes, or collects an
    // undo step, is that step's; any other change stays until the document is saved. Cleared
    // takes the current state as the saved one. Undone and Redone have no effect: the undo
    // manager tells them. The window controllers are told when the edited state turns.
    void updateChangeCount(ChangeType change);
    // Records a change that no undo step takes back (whatever undo group is open as it is made):
    // it stays until the document is saved.
    void updateChangeCountOutsideUndo();
    // Whether the document differs from the package it was read from or saved to: a change
    // recorded outside the undo history, or undo steps done or undone since (undoing and redoing
    // back to the saved state makes it unedited again).
    bool isDocumentEdited() const;

    // The document's undo manager; the place its history reached at the last save, read or
    // revert is the saved state.
    std::shared_ptr<UndoManager> undoManager() const { return m_undoManager; }
    void setUndoManager(const std::shared_ptr<UndoManager>& undoManager);

    const std::vector<std::shared_ptr<WindowController>>& windowControllers() const { return m_windowControllers; }
    void addWindowController(const std::shared_ptr<WindowController>& controller);
    virtual void makeWindowControllers() {}

    // Reads the package at `path` into a file-wrapper tree, holding its files open, and hands it
    // to readFromFileWrapper. Throws what the reading throws, or std::runtime_error when the
    // path cannot be read.
    virtual void readFromURL(const QString& path, const QString& typeName);
    // The same, with the tree handed to `complete` before the document reads it: it may add
    // entries the package lacks (files held from elsewhere), which the document then has as if
    // the package held them.
    void readFromURLCompletingTree(const QString& path, const QString& typeName, const std::function<void(FileWrapper&)>& complete);
    // Writes fileWrapperOfType's tree atomically at `path`; on success the document takes the
    // address, reads its files from there, the state the tree was taken from is the saved one
    // and the modification date is the file's. Throws on failure, leaving what was at `path` as
    // it was. The package is written from a tree of the save's own, taken with the state it marks
    // saved: an edit that lands while it is written (the main thread handles events meanwhile,
    // see setWriteRunner) changes the document's tree, never the save's, and leaves the document
    // edited.
    virtual void saveToURL(const QString& path, const QString& typeName);
    // Called by the next saveToURL on the thread that writes it, once its new package is in place
    // and before the package it replaced is removed: from then on the package holds the save.
    void setWhenNextSavedInPlace(std::function<void()> inPlace) { m_whenNextSavedInPlace = std::move(inPlace); }
    // Writes the same tree atomically at `path` as a copy: the document keeps its address and
    // its edited state. Throws on failure. Files whose contents are gone with the package (see
    // lostPackageFiles) fail it at once, or are left out and listed in `leftOut` when given.
    void writeCopyToURL(const QString& path, const QString& typeName, QStringList* leftOut = nullptr);
    // The tree a copy of the document as it is now is written from, apart from the document's
    // own: later edits, saves and reads leave it as it is, so it can be written on any thread
    // while the document goes on (writeSnapshot). Its files read from where the document's read
    // now; files whose contents are gone with the package are left out and listed in `leftOut`.
    // Throws when the document has nothing to save.
    std::shared_ptr<FileWrapper> snapshotForCopy(const QString& typeName, QStringList* leftOut);
    // Writes a snapshot atomically at `path`, on any thread. Files the document holds open are
    // linked where the disk allows (they are never written in place) instead of copied, so a
    // copy written again and again does not write the same images each time.
    static void writeSnapshot(const FileWrapper& snapshot, const QString& path);
    // Counts every change the document is told of (done, undone, redone, read or saved): a
    // different count means the document may differ from a copy taken before.
    std::uint64_t changeCount() const { return m_changeCount; }
    // Reads the package again and clears the edited state.
    virtual void revertToContentsOfURL(const QString& path, const QString& typeName);
    virtual void close();

    // Where the package read or saved last is now: its address when it was renamed or moved
    // since, empty when it is where the document says or is gone (the document still has its
    // files and saves them at its address).
    QString movedPackagePath() const;
    // Takes the address the package was moved to; answers whether it changed.
    bool followMovedPackage();
    // The package at the document's address is no longer as this document last read or saved
    // it (another program saved over it or changed its entries). A package that is gone is not
    // "changed": saving puts it back.
    bool packageChangedOnDisk() const;

    // The files of the package read or saved last that this document could neither hold open
    // nor keep in memory: they are lost if the package is deleted (or, when they do not follow
    // moves, renamed or moved) while the document is open.
    platform::FileWrapper::FilesAtRisk filesAtRisk() const;
    // The files (relative paths) whose contents went with the package: it was deleted, or moved
    // to another disk, and they were neither held nor kept.
    QStringList lostPackageFiles() const;
    // Nothing is at the document's address any more and the package read or saved there was
    // neither renamed nor moved on its disk: it was deleted, or moved to another disk.
    bool packageVanished() const;
    // A package with the same name and the same files (names, sizes, modification times at its
    // top) in one of `folders`, or at the top of one of `disks` or one folder down: where a
    // package that vanished was most likely moved to another disk. Only these places are looked
    // in. Empty when none is found, or when the search has not ended after a few seconds (a disk
    // that does not answer).
    QString movedCopyElsewhere(const QStringList& folders, const QStringList& disks) const;
    // The mount points of the file systems that can hold the user's files (read from the
    // system's table, without touching them): the disks a vanished package is looked for on.
    static QStringList mountedDisks();
    // How long movedCopyElsewhere waits for its search (3 s unless set); answers the one before.
    static std::chrono::milliseconds setMovedCopySearchPatience(std::chrono::milliseconds patience);
    // Takes the copy found by movedCopyElsewhere as the package read last, at its address.
    void adoptMovedCopy(const QString& path);
    // How saveToURL runs the write of the package: `write` does the whole write and tells its
    // progress through the handler it is given. Without a runner it runs at once, on the caller.
    // The application installs one that runs it on a thread of its own while the window stays
    // responsive; a runner returns when the write has ended and throws what it threw.
    using WriteRunner = std::function<void(const std::function<void(const PackageWriter::ProgressHandler&)>& write)>;
    static void setWriteRunner(WriteRunner runner);

    // Deals with what interrupted saves left beside the package at `path` (see
    // PackageWriter::sweepLeftovers) and tells the user when a missing package was put back.
    static void sweepLeftoversBeside(const QString& path);
    // An alert naming each package the sweep put back; nothing when none was.
    static void tellOfRestoredPackages(const PackageWriter::SweepReport& report);

protected:
    virtual void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString& typeName) = 0;
    virtual std::shared_ptr<FileWrapper> fileWrapperOfType(const QString& typeName) = 0;
    // Called by saveToURL with the save's own tree (a copy of the folders of the tree
    // fileWrapperOfType answered), on the thread that writes it (see setWriteRunner), just before
    // it is written: what takes long to make is added there, from what fileWrapperOfType took
    // for it. The document itself may be changing meanwhile on the main thread: it is not read.
    virtual void completeFileWrapperForSave(FileWrapper& wrapper) { (void)wrapper; }
    // Called by saveToURL on the thread that writes it, once the new package is written at
    // `newPackage` and before it replaces anything: throws when it lacks what reading it needs,
    // which fails the save and leaves what was at the package's path as it was.
    virtual void checkWrittenPackage(const QString& newPackage) const { (void)newPackage; }
    // Called by saveToURL on the main thread once the package is in place: `written` is the
    // save's tree, now reading its files from there, and `changedSince` whether the document
    // changed after its tree was taken. Adopts it as the document's own tree.
    virtual void adoptSavedTree(const std::shared_ptr<FileWrapper>& written, bool changedSince) { (void)written, (void)changedSince; }
    // The tree a copy is taken from (snapshotForCopy): the same as for a save unless a subclass
    // can leave out what only a save needs.
    virtual std::shared_ptr<FileWrapper> fileWrapperForCopy(const QString& typeName) { return fileWrapperOfType(typeName); }
    // The snapshot of `wrapper` that snapshotForCopy answers for its tree.
    static std::shared_ptr<FileWrapper> detachedSnapshotOf(const std::shared_ptr<FileWrapper>& wrapper, QStringList* leftOut);
    // The modification date the file system reports for `path`; now when it cannot be read.
    static QDateTime modificationDateOfItem(const QString& path);
    // What tells one state of the package at `path` from another: the folder itself and the
    // name, identity, size and modification time of every entry in it, at any depth (symbolic
    // links not followed). Empty when nothing is there.
    static QByteArray packageFingerprint(const QString& path);
    // What a copy of the package keeps (names, sizes and modification times of its top-level
    // files) wherever it is copied or moved to: the same for the package and a moved copy.
    static QByteArray movableSignature(const QString& path);
    // movedCopyElsewhere's search, on values of its own (it runs on a thread of its own).
    static QString findMovedCopy(const QString& fileURL, const QByteArray& signature, const QStringList& folders,
                                 const QStringList& disks);

private:
    // What the edited state was when a save took its tree.
    struct SavedMark {
        std::uint64_t changeCount = 0;
        std::uint64_t historyState = 0;
        std::uint64_t unrecordedChangesNoted = 0;
    };
    SavedMark markNow() const;
    // Takes the state `mark` was made at as the saved one: unedited when nothing changed since,
    // else edited by what changed since (undo steps from there, changes outside the history).
    void takeAsSaved(const SavedMark& mark);
    void noteUnrecordedChange();
    void detachUndoManager();
    void recordChange();
    void undoHistoryMoved(bool byClosedGroup);
    void undoHistoryForgotten();
    void startHistoryHere(bool edited);
    std::uint64_t currentHistoryState() const;
    void tellWindowControllersIfTurned();

    std::shared_ptr<FileWrapper> m_packageRoot;   // the tree read or saved last, holding its files
    QByteArray m_packageFingerprint;              // of the package as read or saved last
    QByteArray m_movableSignature;                // of the package as read or saved last
    std::optional<QString> m_fileURL;
    std::function<void()> m_whenNextSavedInPlace;
    QString m_fileType;
    QDateTime m_fileModificationDate;
    // The edited state: changes outside the undo history, a change that went into the undo
    // group still open (its state), and where the undo history was when last saved.
    bool m_unrecordedChanges = false;
    std::uint64_t m_unrecordedChangesNoted = 0;   // grows with each change outside the history
    std::uint64_t m_changeInOpenGroup = 0;
    std::uint64_t m_savedHistoryState = 0;
    bool m_editedAsTold = false;   // what the window controllers were told last
    std::uint64_t m_changeCount = 0;
    std::shared_ptr<UndoManager> m_undoManager;
    std::vector<std::shared_ptr<WindowController>> m_windowControllers;
};

} // namespace platform
