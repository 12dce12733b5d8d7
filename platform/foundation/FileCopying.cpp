#include "platform/foundation/FileCopying.h"

#include "platform/foundation/FileDescriptor.h"

#include <QFile>

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <utility>

namespace platform {

namespace {

constexpr off_t kChunkBytes = off_t(1) << 20;
// What one call copies in the kernel: large enough that the calls cost nothing beside the data.
constexpr off_t kKernelStretchBytes = off_t(1) << 24;

thread_local BeforeCopyingStretch beforeCopyingStretch;
// The running copy's question whether to stop (none: it never stops).
thread_local const std::function<bool()>* t_stopped = nullptr;

// Before each stretch: false when the copy is to stop there.
bool mayCopyStretch(off_t offset)
{
    if (beforeCopyingStretch)
        beforeCopyingStretch(offset);
    return !t_stopped || !*t_stopped || !(*t_stopped)();
}

FileCopyFailure stoppedCopy()
{
    return FileCopyFailure{ECANCELED, false};
}

// The source ended at `offset`, before the size it had when the copy began.
FileCopyFailure shrankAt(off_t offset)
{
    FileCopyFailure failure;
    failure.reading = true;
    failure.endedAt = offset;
    return failure;
}

// The source's size now, or -1.
off_t currentSize(int in)
{
    struct stat info {};
    return ::fstat(in, &info) == 0 ? info.st_size : -1;
}

// Writes `count` bytes of `data` at `offset` of `out`.
std::optional<FileCopyFailure> writeAllAt(int out, const char* data, ssize_t count, off_t offset)
{
    for (ssize_t written = 0; written < count;) {
        const ssize_t done = ::pwrite(out, data + written, size_t(count - written), offset + written);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return FileCopyFailure{errno, false};
        }
        written += done;
    }
    return std::nullopt;
}

// The copy in user space, for file systems (or pairs of them) that copy nothing in the kernel.
// With `toEnd`, `length` is no limit: the source is read until it ends.
std::optional<FileCopyFailure> copyRangeThroughBuffer(int in, int out, off_t offset, off_t length, bool toEnd = false)
{
    std::vector<char> buffer(size_t(toEnd ? kChunkBytes : std::min(length, kChunkBytes)));
    while (toEnd || length > 0) {
        if (!mayCopyStretch(offset))
            return stoppedCopy();
        const off_t wanted = toEnd ? off_t(buffer.size()) : std::min<off_t>(length, off_t(buffer.size()));
        const ssize_t got = ::pread(in, buffer.data(), size_t(wanted), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileCopyFailure{errno, true};
        }
        if (got == 0)
            return toEnd ? std::nullopt : std::optional(shrankAt(offset));
        if (std::optional<FileCopyFailure> failure = writeAllAt(out, buffer.data(), got, offset))
            return failure;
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
        if (!mayCopyStretch(offset))
            return stoppedCopy();
        loff_t from = offset;
        loff_t to = offset;
        const ssize_t copied = ::copy_file_range(in, &from, out, &to, size_t(std::min(length, kKernelStretchBytes)), 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (kernelCannotCopy(errno))
                return copyRangeThroughBuffer(in, out, offset, length);
            return FileCopyFailure{errno, errno == EIO};
        }
        if (copied == 0)
            return shrankAt(offset);
        offset += copied;
        length -= copied;
    }
    return std::nullopt;
}

// The next region at or after `offset` that holds data, as [start, end); none when only a hole
// is left. Without hole information the whole rest is data. Past the end of a file that shrank
// there is no hole but a failure.
std::optional<std::pair<off_t, off_t>> nextDataRegion(int in, off_t offset, off_t size, std::optional<FileCopyFailure>& failure)
{
    const off_t start = ::lseek(in, offset, SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO) {
            if (const off_t now = currentSize(in); now < size)
                failure = now < 0 ? FileCopyFailure{errno, true} : shrankAt(now);
            return std::nullopt;
        }
        if (errno != EINVAL && errno != EOPNOTSUPP)
            failure = FileCopyFailure{errno, true};
        return failure ? std::nullopt : std::optional(std::pair(offset, size));
    }
    if (start >= size)
        return std::nullopt;
    const off_t end = ::lseek(in, start, SEEK_HOLE);
    return std::pair(start, end < 0 ? size : std::min(end, size));
}

// Copies the regions of the source that hold data; fails when the source ends before `size`.
std::optional<FileCopyFailure> copyDataRegions(int in, int out, off_t size)
{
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
    // A file cut short within its last hole. A source whose size can no longer be asked (a
    // network disk's file removed since) was read to the size it had.
    if (const off_t now = currentSize(in); now >= 0 && now < size)
        return shrankAt(now);
    return std::nullopt;
}

} // namespace

QString FileCopyFailure::reason() const
{
    if (shrank())
        return QStringLiteral("it became shorter while it was copied (it ended after %1 of its %2 bytes)").arg(endedAt).arg(expected);
    return QString::fromLocal8Bit(std::strerror(error));
}

BeforeCopyingStretch setBeforeCopyingStretch(BeforeCopyingStretch hook)
{
    return std::exchange(beforeCopyingStretch, std::move(hook));
}

std::optional<FileCopyFailure> copyFileData(int in, int out, const std::function<bool()>& stopped)
{
    const std::function<bool()>* outer = std::exchange(t_stopped, &stopped);
    const auto restore = qScopeGuard([outer] { t_stopped = outer; });
    const off_t size = currentSize(in);
    // A descriptor whose file its disk no longer answers for (a network or FUSE mount, where a
    // removed file is read only through the descriptors open on it): read to its end.
    if (size < 0)
        return copyRangeThroughBuffer(in, out, 0, 0, /*toEnd=*/true);
    if (size == 0)
        return std::nullopt;
    // A clone shares the blocks: nothing is read or written. It takes the file as it is then.
    if (::ioctl(out, FICLONE, in) == 0) {
        if (const off_t cloned = currentSize(out); cloned < size) {
            FileCopyFailure failure = cloned < 0 ? FileCopyFailure{errno, false} : shrankAt(cloned);
            failure.expected = size;
            return failure;
        }
        return std::nullopt;
    }
    if (std::optional<FileCopyFailure> failure = copyDataRegions(in, out, size)) {
        failure->expected = size;
        return failure;
    }
    // The holes at the end of the file, and its size.
    if (::ftruncate(out, size) != 0)
        return FileCopyFailure{errno, false};
    return std::nullopt;
}

std::optional<FileCopyFailure> copyIntoNewFile(const QString& source, const QString& destination,
                                               const std::function<bool()>& stopped, const std::function<void()>& beforeData)
{
    const FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return FileCopyFailure{errno, true};
    const QByteArray target = QFile::encodeName(destination);
    FileDescriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return FileCopyFailure{errno, false};
    if (beforeData)
        beforeData();
    // A stop asked before any data is one too, an empty file's included.
    std::optional<FileCopyFailure> failure = stopped && stopped() ? std::optional(FileCopyFailure{ECANCELED, false})
                                                                  : copyFileData(in.get(), out.get(), stopped);
    if (const int error = out.close(); error != 0 && !failure)
        failure = FileCopyFailure{error, false};
    if (failure)
        ::unlink(target.constData());
    return failure;
}

} // namespace platform
