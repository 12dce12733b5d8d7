#pragma once
// Saves a file-wrapper tree as a package directory without ever leaving a half-written
// package behind: the tree is written into a new sibling directory, its file system is synced
// once, the sibling is renamed to tell it is complete, and only then is it swapped in for the
// old package. Regular files that were read from disk are hard-linked (files of the package
// being replaced) or copied into the new directory before the swap. On any failure the old
// package stays exactly as it was, the partial sibling is removed and PackageWriteError is
// thrown.
#include <QString>
#include <functional>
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
            QString package;      // the package path that was missing
            QString from;         // the leftover put in its place
            bool finishedSave;    // the new package of a save that had finished writing, else the old one
        };
        std::vector<Restored> restored;
        int removed = 0;

        // What to tell the user about the packages put back; empty when none was.
        QString restoredText() const;
    };
    enum class Sweep { RestoreOnly, RestoreAndRemove };

    void setSwapMethod(SwapMethod method) { m_swapMethod = method; }
    void setStepHook(StepHook hook) { m_stepHook = std::move(hook); }
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    // Files of the tree held open are linked where they are (in any package on the same disk)
    // instead of copied, when the link can be made. For copies beside the user's packages (a
    // recovery copy) that share their files: no file of a package is ever written in place.
    void setLinksHeldFiles(bool links) { m_linksHeldFiles = links; }

    // Writes `root` (a directory wrapper) as the package at `packagePath`, replacing whatever
    // is there. The parent directory must exist. Throws PackageWriteError.
    // Sweeps first what saves of `packagePath` by processes that died left beside it.
    void write(const FileWrapper& root, const QString& packagePath) const;

    // Deals with the hidden siblings that saves of `packagePath` left when their process died (a
    // kill during a save): only those whose name names a process that is gone and that no one
    // holds locked. The last copy of a package is never deleted: when nothing is at
    // `packagePath`, the newest package a save had finished writing, else the newest old package
    // a save had moved aside, is put in its place (with a console line). Then, unless
    // RestoreOnly, the other leftovers are removed.
    static SweepReport sweepLeftovers(const QString& packagePath, Sweep what = Sweep::RestoreAndRemove);
    // The package paths in `folder` that leftovers of processes that are gone name.
    static QStringList packagesWithLeftoversIn(const QString& folder);

private:
    struct Save;
    SwapMethod m_swapMethod = SwapMethod::Exchange;
    StepHook m_stepHook;
    ProgressHandler m_progress;
    bool m_linksHeldFiles = false;
};

} // namespace platform
