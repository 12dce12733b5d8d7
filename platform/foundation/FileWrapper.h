#pragma once
// A tree of directory and regular-file nodes, the in-memory form of a document package.
// Wrappers read from disk remember where they came from: regular-file contents are read on
// first use, and a writer can copy or link entries it does not rewrite. A tree read "held"
// keeps its root folder and each of its files open, so that it reads the same files after
// the package was renamed, moved or deleted. Files it cannot hold open (no descriptor left) are
// read into memory at once while a process-wide allowance lasts, and beyond it are read through
// the held root folder: they outlive a rename or a move on the same disk, not a delete.
#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QFile;

namespace platform {

class FileWrapperError : public std::runtime_error {
public:
    explicit FileWrapperError(const QString& message);
};

class FileWrapper : public std::enable_shared_from_this<FileWrapper> {
    struct Token {};

public:
    enum class Kind { Directory, RegularFile };
    // What an entry is on disk: the tree holds directories and regular files only, and leaves
    // out links, pipes, sockets and devices.
    enum class EntryType { Missing, RegularFile, Directory, SymbolicLink, NamedPipe, Socket, CharacterDevice, BlockDevice, Other };
    struct EntryStatus {
        EntryType type = EntryType::Missing;
        qint64 size = -1;   // in bytes, for a regular file; -1 otherwise
    };
    // "a named pipe (FIFO)", "a folder", ...: what a message calls an entry of that type.
    static QString describeEntryType(EntryType type);
    // What is at `path` now, without following a link there.
    static EntryStatus statusAt(const QString& path);

    static std::shared_ptr<FileWrapper> makeDirectory();
    // Throws InvalidFileNameError for a non-empty name that is not a valid file name.
    static std::shared_ptr<FileWrapper> makeRegularFile(QByteArray contents, QString preferredFilename = {});
    // Reads a directory tree (children listed at once) or a regular file (contents read on
    // first use). Symbolic links inside the tree are skipped with a warning; only `path`
    // itself may be one. Throws FileWrapperError when the path cannot be read.
    static std::shared_ptr<FileWrapper> readFromPath(const QString& path);
    // The same, holding the root folder (first) and every regular file open until the tree lets
    // them go (see holdFilesAt). A file that cannot be held (no descriptor left) is kept in
    // memory, or else read through the held folder (see filesAtRisk).
    static std::shared_ptr<FileWrapper> readHeldFromPath(const QString& path);
    // The regular file at `pathInFolder` ("/" between names) inside `folder`, held as
    // readHeldFromPath holds a file. Only `folder` itself may be reached through a link: no link
    // below it is followed. None when a name is no valid file name component, when anything on
    // the way is no folder, or when the entry is no regular file.
    static std::shared_ptr<FileWrapper> readHeldFileWithin(const QString& folder, const QString& pathInFolder);
    // How many bytes of files that could not be held the process keeps in memory at most
    // (512 MiB unless set); answers the previous allowance.
    static qint64 setMemoryForUnheldFiles(qint64 bytes);
    // A regular file with no contents of its own that reads from the same source as `file`
    // (the same held file, if any); a file made in memory is copied.
    static std::shared_ptr<FileWrapper> unreadCopyOf(const FileWrapper& file);
    // A copy of the tree whose files are unreadCopyOf the tree's, without the files at the paths
    // in `leftOut` (relative to the tree, "/" between names); entries keep their names.
    static std::shared_ptr<FileWrapper> unreadCopyOfTree(const FileWrapper& tree, const QStringList& leftOut = {});
    // A tree of its own with the same regular files: its directories are copies (same names,
    // sources and held folder), its files the very wrappers of `tree`. Entries added to or removed
    // from either tree leave the other as it is; a file rebound by holdFilesAt is rebound in both.
    // For a save written on another thread while the document's own tree goes on changing.
    static std::shared_ptr<FileWrapper> foldersCopyOfTree(const FileWrapper& tree);
    // Removes, at any depth, the entries of this directory that `kept` (a directory) lacks under
    // the same path; a directory that both hold is pruned in turn.
    void removeEntriesMissingFrom(const FileWrapper& kept);

    FileWrapper(Kind kind, Token);
    ~FileWrapper();
    FileWrapper(const FileWrapper&) = delete;
    FileWrapper& operator=(const FileWrapper&) = delete;

    Kind kind() const { return m_kind; }
    bool isDirectory() const { return m_kind == Kind::Directory; }
    bool isRegularFile() const { return m_kind == Kind::RegularFile; }

    QString preferredFilename() const { return m_preferredFilename; }
    // An empty name clears it; any other name must be a valid file name component.
    void setPreferredFilename(const QString& name);
    // The name under which its parent holds it (empty at the root).
    QString filename() const { return m_filename; }

    // Directory only (a regular file has no children).
    const std::map<QString, std::shared_ptr<FileWrapper>>& fileWrappers() const;
    std::shared_ptr<FileWrapper> child(const QString& name) const;
    // Adds `child` under its preferred name; when that name is taken the child is kept under
    // a distinct generated key and the existing child stays. Answers the key used. Throws
    // InvalidFileNameError for an invalid preferred name and FileWrapperError when this is
    // not a directory or `child` would contain this directory.
    QString addFileWrapper(const std::shared_ptr<FileWrapper>& child);
    QString addRegularFile(const QByteArray& contents, const QString& preferredFilename);
    void removeFileWrapper(const std::shared_ptr<FileWrapper>& child);

    // Regular file only. Reads the source file on first use; throws FileWrapperError when it
    // vanished or cannot be read.
    QByteArray regularFileContents() const;
    // The same contents without keeping them: read into `buffer`, whose memory is reused from
    // one call to the next (reading many large files one after another then needs no fresh
    // memory for each). The view is valid while `buffer` is unchanged.
    QByteArrayView regularFileContents(QByteArray& buffer) const;
    // The size of the contents in bytes, without reading them from disk (a held file's through
    // its descriptor); -1 for a directory or a source file that can no longer be read.
    qint64 regularFileSize() const;
    // What this wrapper is now and its size, without reading it: a file made in memory by its
    // contents, a held file by its open descriptor, a file read through its held folder there,
    // another one by what is at its source path (never following a link: the entry may have been
    // replaced since it was listed).
    EntryStatus status() const;
    // The same for the entry `name` of this directory; an entry the tree left out (a link, a
    // pipe, a device) is looked up where the directory was read. Missing when neither the tree
    // nor the disk has it.
    EntryStatus entryStatus(const QString& name) const;
    // The path it was read from, if any; for a file read through its held folder, where the file
    // is now (none once the folder was deleted).
    std::optional<QString> sourcePath() const;
    // The open source file (-1 when not held); valid while this wrapper keeps it, which a
    // caller ensures by holding `keeper`.
    int heldDescriptor(std::shared_ptr<const void>* keeper = nullptr) const;
    // Where the held root folder is now: empty when it is not held or was deleted.
    QString currentPathOfHeldFolder() const;
    // After the tree was written at `path`: the root folder, then every file read from disk, is
    // held and read at its place under `path` from now on (each old file let go before its new
    // one is opened). A file that cannot be held there is kept as readHeldFromPath keeps it.
    // Entries that are not found there as regular files keep their old source.
    void holdFilesAt(const QString& path);
    // The files of this tree whose contents depend on the package staying where it is: neither
    // held open nor in memory. `followMoves` tells whether they are read through the held folder
    // (a rename or a move on the same disk keeps them) or only by their path.
    struct FilesAtRisk {
        qint64 count = 0;
        qint64 bytes = 0;
        bool followMoves = true;
    };
    FilesAtRisk filesAtRisk() const;
    // The paths, relative to this tree, of files whose contents can no longer be read (the
    // package they depend on was deleted or moved to another disk).
    QStringList lostFiles() const;
    // Whether writing this regular file may give other bytes than it had when the tree read it
    // (or, after a save, wrote it): a held file whose size or modification time is no longer
    // what it was when it was opened, or whose disk no longer tells them; a file read by its
    // path. Contents in memory, and a held file as it was opened (also one removed since, or kept
    // by its disk under another name), give what was read.
    bool mayDifferFromWhatWasRead() const;
    // Drops the contents read from disk by regularFileContents() in this tree: they are read
    // again on the next use. Contents made in memory are kept.
    void releaseLoadedContents();

    // Writes the tree to `path`, which must not exist yet; its parent directory must. Throws
    // FileWrapperError and leaves nothing behind on failure.
    void writeToPath(const QString& path) const;

private:
    static std::shared_ptr<FileWrapper> unreadCopyOfTreeAt(const FileWrapper& tree, const QSet<QString>& leftOut, const QString& prefix);
    struct HeldFile;
    struct HeldTree;
    static std::shared_ptr<FileWrapper> readFromPath(const QString& path, int depth, const QStringList& ancestors,
                                                     const HeldTree* hold, const QString& pathInFolder);
    void keepUnheld(const HeldTree& tree, const QString& pathInFolder);
    void rebindTo(const QString& path, const HeldTree& tree, const QString& pathInFolder);
    void releaseKeptContents();
    bool hasSource() const { return m_sourcePath || m_held || m_heldFolder; }
    void collectFilesAtRisk(FilesAtRisk& risk) const;
    void collectLostFiles(const QString& prefix, QStringList& lost) const;
    struct OpenSource;
    OpenSource openSource() const;
    std::shared_ptr<const HeldFile> heldFile() const;
    void writeContentsToPath(const QString& path) const;
    void copySourceFileTo(const QString& path) const;
    void readSourceInto(QByteArray& buffer) const;
    bool containsInTree(const FileWrapper* wrapper) const;
    QString uniqueKeyFor(const QString& preferred) const;
    void requireDirectory(const char* operation) const;

    Kind m_kind;
    QString m_preferredFilename;
    QString m_filename;
    std::map<QString, std::shared_ptr<FileWrapper>> m_children;
    std::optional<QString> m_sourcePath;
    std::shared_ptr<const HeldFile> m_held;
    // A file that could not be held: the held root folder it is read through, and its path there.
    std::shared_ptr<const HeldFile> m_heldFolder;
    QString m_pathInFolder;
    // Contents read at once because the file could not be held: never released, counted in the
    // process's allowance while this wrapper keeps them.
    bool m_kept = false;
    qint64 m_keptBytes = 0;
    mutable std::mutex m_contentsMutex;
    mutable std::optional<QByteArray> m_contents;
};

} // namespace platform
