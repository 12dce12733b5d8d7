#include "platform/foundation/FileCopying.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr off_t kChunkBytes = off_t(1) << 20;

// The copy in user space, for file systems (or pairs of them) that copy nothing in the kernel.
std::optional<FileCopyFailure> copyRangeThroughBuffer(int in, int out, off_t offset, off_t length)
{
    std::vector<char> buffer(size_t(std::min(length, kChunkBytes)));
    while (length > 0) {
        const ssize_t got = ::pread(in, buffer.data(), size_t(std::min<off_t>(length, off_t(buffer.size()))), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileCopyFailure{errno, true};
        }
        if (got == 0)
            return std::nullopt; // the file became shorter: what is left is a hole
        for (ssize_t written = 0; written < got;) {
            const ssize_t count = ::pwrite(out, buffer.data() + written, size_t(got - written), offset + written);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return FileCopyFailure{errno, false};
            }
            written += count;
        }
        offset += got;
        length -= got;
    }
    return std::nullopt;
}

bool kernelCannotCopy(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF || error == EPERM;
}

// Copies `length` bytes at `offset` to the same offset of `out`: in the kernel, else through a buffer.
std::optional<FileCopyFailure> copyRange(int in, int out, off_t offset, off_t length)
{
    while (length > 0) {
        loff_t from = offset;
        loff_t to = offset;
        const ssize_t copied = ::copy_file_range(in, &from, out, &to, size_t(std::min<off_t>(length, off_t(1) << 30)), 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (kernelCannotCopy(errno))
                return copyRangeThroughBuffer(in, out, offset, length);
            return FileCopyFailure{errno, errno == EIO};
        }
        if (copied == 0)
            return std::nullopt; // the file became shorter
        offset += copied;
        length -= copied;
    }
    return std::nullopt;
}

// The next region at or after `offset` that holds data, as [start, end); none when only a hole
// is left. Without hole information the whole rest is data.
std::optional<std::pair<off_t, off_t>> nextDataRegion(int in, off_t offset, off_t size, std::optional<FileCopyFailure>& failure)
{
    const off_t start = ::lseek(in, offset, SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO)
            return std::nullopt;
        if (errno != EINVAL && errno != EOPNOTSUPP)
            failure = FileCopyFailure{errno, true};
        return failure ? std::nullopt : std::optional(std::pair(offset, size));
    }
    if (start >= size)
        return std::nullopt;
    const off_t end = ::lseek(in, start, SEEK_HOLE);
    return std::pair(start, end < 0 ? size : std::min(end, size));
}

} // namespace

std::optional<FileCopyFailure> copyFileData(int in, int out)
{
    struct stat info {};
    if (::fstat(in, &info) != 0)
        return FileCopyFailure{errno, true};
    const off_t size = info.st_size;
    if (size == 0)
        return std::nullopt;
    // A clone shares the blocks: nothing is read or written.
    if (::ioctl(out, FICLONE, in) == 0)
        return std::nullopt;
    for (off_t offset = 0; offset < size;) {
        std::optional<FileCopyFailure> failure;
        const std::optional<std::pair<off_t, off_t>> region = nextDataRegion(in, offset, size, failure);
        if (failure)
            return failure;
        if (!region)
            break;
        if (std::optional<FileCopyFailure> copyFailure = copyRange(in, out, region->first, region->second - region->first))
            return copyFailure;
        offset = region->second;
    }
    // The holes at the end of the file, and its size.
    if (::ftruncate(out, size) != 0)
        return FileCopyFailure{errno, false};
    return std::nullopt;
}

} // namespace platform
