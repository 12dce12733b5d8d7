#pragma once
// Saves a file-wrapper tree as a package directory without ever leaving a half-written
// package behind: the tree is written into a new sibling directory, its file system is synced
// once, the sibling is renamed to tell it is complete, and only then is it swapped in for the
// old package. Regular files that were read from disk are hard-linked (files of the package
// being replaced) or copied into the new directory before the swap. On any failure the old
// package stays exactly as it was, the partial sibling is removed and PackageWriteError is
// thrown.
//
// A save writes a record into its new package (its generation: one more than any copy of the
// package it saw) and notes itself in a journal while it runs, so that what a save killed on the
// way leaves is found and ordered by what the saves themselves wrote.
#include <QString>
#include <functional>
#include <optional>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace platform {

class FileWrapper;

class PackageWriteError : public std::runtime_error {
public:
    explicit PackageWriteError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

class PackageWriter {
public:
    enum class SwapMethod {
        Exchange,      // one atomic exchange of the two directories (rename-aside where unsupported)
        RenameAside,   // move the old package aside, move the new one in, then delete the old
    };

    // The steps a save goes through, in the order they happen for each entry or package.
    enum class Step {
        CreateDirectory,   // path: the directory about to be made
        WriteFile,         // path: the file about to be written from memory
        CarryOverFile,     // path: the file about to be linked or copied from its source
        SyncNewPackage,    // path: the new directory, about to be synced with everything in it
        MarkFinished,      // path: the new directory, about to be renamed as complete
        Exchange,          // path: the package path
        MoveOldAside,      // path: the package path
        MoveNewIntoPlace,  // path: the package path
        RemoveReplaced,    // path: the old package, now aside, about to be removed (a failure is ignored)
    };
    // Called before each step; a non-zero answer is taken as that step failing with this errno
    // value. Lets tests fail a save at any point.
    using StepHook = std::function<int(Step step, const QString& path)>;
    // Told, on the writing thread, how many of the tree's regular files are in the new
    // directory so far and how many there are.
    using ProgressHandler = std::function<void(qint64 done, qint64 total)>;

    // What a sweep of leftovers did.
    struct SweepReport {
        struct Restored {
            QString package;      // the package path
            QString from;         // the leftover put in its place
            bool finishedSave;    // the new package of a save that had finished writing, else the old one
            bool wasMissing = true;   // else it replaced an older copy at the package path
            // Left by a save of an earlier version beside other whole copies: which is the
            // newest is not known.
            bool newestUnknown = false;
        };
        // A copy that may be the last or the newest of a package but cannot be put at its
        // place: moved beside it under a name of its own.
        struct Kept {
            QString package;
            QString path;
            QString what;   // what it holds, in words
        };
        std::vector<Restored> restored;
        std::vector<Kept> kept;
        int removed = 0;

        // What to tell the user about the packages put back and the copies kept; empty when none.
        QString restoredText() const;
        bool tellsAnything() const { return !restored.empty() || !kept.empty(); }
        void add(const SweepReport& other);
    };
    enum class Sweep { RestoreOnly, RestoreAndRemove };

    void setSwapMethod(SwapMethod method) { m_swapMethod = method; }
    void setStepHook(StepHook hook) { m_stepHook = std::move(hook); }
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    // Files of the tree held open are linked where they are (in any package on the same disk)
    // instead of copied, when the link can be made. For copies beside the user's packages (a
    // recovery copy) that share their files: no file of a package is ever written in place.
    void setLinksHeldFiles(bool links) { m_linksHeldFiles = links; }
    // The tree holds files found nowhere else (its package is gone): should the process die
    // during the save, what it wrote is kept rather than swept away.
    void setHoldsOnlyCopy(bool onlyCopy) { m_holdsOnlyCopy = onlyCopy; }
    // Called once the new package is in place, before the package it replaced is removed: the
    // tree's files are let go of there and held in the new package, so that the old one's files
    // are no longer open when they are deleted (a network disk keeps an open file deleted under
    // a stand-in name, and its folder then cannot be removed).
    void setWhenInPlace(std::function<void()> inPlace) { m_whenInPlace = std::move(inPlace); }
    // Called with the path of the new package once all its files are written there, before it is
    // marked whole or replaces anything: throwing fails the save with what it threw (the new
    // package is removed, the old one stays). For a check that the package holds what its
    // reader needs.
    void setCheckBeforeInPlace(std::function<void(const QString& newPackage)> check) { m_checkBeforeInPlace = std::move(check); }
    // A file of the tree that cannot be read (its package went from beneath it) is left out and
    // told here, with its path in the package and the reason, instead of failing the save: for
    // copies that keep whatever can still be kept (a recovery copy).
    using LeftOutHandler = std::function<void(const QString& pathInPackage, const QString& reason)>;
    void setLeavesOutUnreadableFiles(LeftOutHandler leftOut) { m_leftOut = std::move(leftOut); }
    // Asked for each file of the tree that would have to be copied from where it was read (it
    // cannot be linked), with its path in the package: true leaves it out. For a quick copy of
    // the rest (what is written from memory, links, small files), which a complete one follows.
    using NotCopiedHandler = std::function<bool(const QString& pathInPackage)>;
    void setLeavesOutFilesToCopy(NotCopiedHandler notCopied) { m_notCopied = std::move(notCopied); }
    // Asked for each regular file of the tree: the path of a file in the package being replaced
    // that holds the same contents, which is then linked instead of read again; none to read it.
    using EarlierFileFinder = std::function<std::optional<QString>(const FileWrapper& file, const QString& pathInPackage)>;
    void setEarlierFileFinder(EarlierFileFinder finder) { m_earlierFile = std::move(finder); }
    // Syncs each file and folder of the new package on its own instead of its whole file system:
    // for a package written again and again in the background, beside other programs' writes.
    void setSyncsOwnFilesOnly(bool ownOnly) { m_syncsOwnFilesOnly = ownOnly; }

    // Where saves note themselves while they run (the application's data folder); without one,
    // the leftovers of a process that died are found only beside packages that are opened, saved
    // or recent.
    static void setJournalFolder(const QString& folder);

    // Writes `root` (a directory wrapper) as the package at `packagePath`, replacing whatever
    // is there. The parent directory must exist. Throws PackageWriteError.
    // Sweeps first what saves of `packagePath` by processes that died left beside it.
    void write(const FileWrapper& root, const QString& packagePath) const;

    // Deals with the hidden siblings that saves of `packagePath` left when their process died (a
    // kill during a save): only those whose name names a process that is gone and that no one
    // holds locked. Which copy is newest is read from the records the saves wrote. The newest
    // copy is put at `packagePath` when nothing is there, or in place of what is there when it is
    // a newer save of that very package (with a console line); a copy that may be the last or the
    // newest but cannot be placed (also one whose record does not relate to the package there)
    // is moved beside the package under a name of its own and reported. Then, unless
    // RestoreOnly, the leftovers the package at its place superseded, and unfinished writes, are
    // removed; what saves of earlier versions left is never removed.
    static SweepReport sweepLeftovers(const QString& packagePath, Sweep what = Sweep::RestoreAndRemove);
    // The package paths in `folder` that leftovers of processes that are gone name.
    static QStringList packagesWithLeftoversIn(const QString& folder);
    // The package paths that saves of processes that are gone noted in the journal.
    static QStringList packagesOfInterruptedSaves();
    // Drops the journal's entries of processes that are gone whose leftovers are all dealt with.
    static void forgetSweptSaves();
    // Drops the journal's entries of processes that are gone for these packages: what their saves
    // left is found and dealt with in another way.
    static void forgetInterruptedSavesOf(const QStringList& packagePaths);

private:
    struct Save;
    // The highest generation recorded in a copy of `packagePath` that saves left beside it.
    static qint64 newestGenerationBeside(const QString& packagePath);
    SwapMethod m_swapMethod = SwapMethod::Exchange;
    StepHook m_stepHook;
    ProgressHandler m_progress;
    std::function<void()> m_whenInPlace;
    std::function<void(const QString&)> m_checkBeforeInPlace;
    bool m_linksHeldFiles = false;
    bool m_holdsOnlyCopy = false;
    LeftOutHandler m_leftOut;
    NotCopiedHandler m_notCopied;
    EarlierFileFinder m_earlierFile;
    bool m_syncsOwnFilesOnly = false;
};

} // namespace platform
