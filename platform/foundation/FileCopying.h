#pragma once
// Copying a file's data from one open descriptor to another without reading more than it must:
// a clone where the file system shares blocks between files, else only the regions that hold
// data (the holes of a sparse file stay holes), each copied inside the kernel where it can be.
#include <optional>

namespace platform {

struct FileCopyFailure {
    int error = 0;        // the errno of the call that failed
    bool reading = false; // whether reading the source failed (else writing the target did)
};

// Copies the whole of the regular file open as `in` (from its start, whatever its offset) into
// the empty regular file open for writing as `out`, which ends with the same size. Answers the
// failure, or none.
std::optional<FileCopyFailure> copyFileData(int in, int out);

} // namespace platform
