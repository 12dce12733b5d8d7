#pragma once
// Copying a file's data from one open descriptor to another without reading more than it must:
// a clone where the file system shares blocks between files, else only the regions that hold
// data (the holes of a sparse file stay holes), each copied inside the kernel where it can be.
// A hole is skipped only where the file system says there is one: a read that ends before the
// file's size is a failure (the file shrank while it was copied), never a stretch of zeros.
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform {

struct FileCopyFailure {
    int error = 0;        // the errno of the call that failed; 0 when the source shrank
    bool reading = false; // whether reading the source failed (else writing the target did)
    off_t expected = 0;   // the source's size when the copy began
    off_t endedAt = 0;    // where the source ended, when it shrank

    bool shrank() const { return reading && error == 0; }
    // Why, in words: the system's reason, or that the source became shorter.
    QString reason() const;
};

// Copies the whole of the regular file open as `in` (from its start, with positioned reads:
// whatever its offset) into the empty regular file open for writing as `out`, which ends with the
// same size. A source whose size cannot be asked (fstat fails, as for a removed file on a network
// mount) is read to its end. `stopped`, when given, is asked before each stretch of data: once it
// answers true the copy ends there, failed with ECANCELED. Answers the failure, or none.
std::optional<FileCopyFailure> copyFileData(int in, int out, const std::function<bool()>& stopped = {});

// Copies the regular file at `source` into a new file at `destination` (which must not exist),
// with copyFileData (a stop asked before any data fails it with ECANCELED); `beforeData`, when
// given, is called once both are open. Answers the failure,
// an open that failed included (`reading` telling which side); the destination is then removed.
std::optional<FileCopyFailure> copyIntoNewFile(const QString& source, const QString& destination,
                                               const std::function<bool()>& stopped = {}, const std::function<void()>& beforeData = {});

// For tests: called on the copying thread before each stretch of data is copied, with where it
// starts; lets a test change the source in the middle of a copy. Answers the one before.
using BeforeCopyingStretch = std::function<void(off_t offset)>;
BeforeCopyingStretch setBeforeCopyingStretch(BeforeCopyingStretch hook);

} // namespace platform
