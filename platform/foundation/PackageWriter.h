#pragma once
// Saves a file-wrapper tree as a package directory without ever leaving a half-written
// package behind: the tree is written into a new sibling directory, every file and directory
// is synced, and only then is the new directory swapped in for the old one. Regular files
// that were read from disk are hard-linked (files of the package being replaced) or copied
// into the new directory before the swap. On any failure the old package stays exactly as it
// was, the partial sibling is removed and PackageWriteError is thrown.
#include <QString>
#include <functional>
#include <stdexcept>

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
        SyncDirectory,     // path: the directory about to be synced
        Exchange,          // path: the package path
        MoveOldAside,      // path: the package path
        MoveNewIntoPlace,  // path: the package path
    };
    // Called before each step; a non-zero answer is taken as that step failing with this errno
    // value. Lets tests fail a save at any point.
    using StepHook = std::function<int(Step step, const QString& path)>;

    void setSwapMethod(SwapMethod method) { m_swapMethod = method; }
    void setStepHook(StepHook hook) { m_stepHook = std::move(hook); }

    // Writes `root` (a directory wrapper) as the package at `packagePath`, replacing whatever
    // is there. The parent directory must exist. Throws PackageWriteError.
    // Sweeps first what saves of `packagePath` by processes that died left beside it.
    void write(const FileWrapper& root, const QString& packagePath) const;

    // Removes the hidden siblings that saves of `packagePath` left when their process died (a
    // kill during a save): only those whose name names a process that is gone and that no one
    // holds locked. Answers how many were removed.
    static int sweepLeftovers(const QString& packagePath);

private:
    struct Save;
    SwapMethod m_swapMethod = SwapMethod::Exchange;
    StepHook m_stepHook;
};

} // namespace platform
