#pragma once
// Test helpers for a process at the limit of open files: a lowered limit and a memory allowance
// for files that cannot be held, each restored when it goes.
#include "platform/foundation/FileWrapper.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// Lowers this process's limit of open files so that only about `holdable` more package files can
// be held (the descriptors kept free for everything else come on top); restored after.
class LowOpenFileLimit {
public:
    explicit LowOpenFileLimit(int holdable)
    {
        // The first held read raises the limit to the most allowed, once per process: that is
        // done before the limit is lowered.
        const QTemporaryDir warmUp;
        platform::FileWrapper::readHeldFromPath(warmUp.path());
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(lowestFree + 512 + holdable);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~LowOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    LowOpenFileLimit(const LowOpenFileLimit&) = delete;
    LowOpenFileLimit& operator=(const LowOpenFileLimit&) = delete;

private:
    struct rlimit m_saved {};
};

// Keeps the process's allowance for unheld files in memory at `bytes` while it lives.
struct MemoryForUnheldFiles {
    explicit MemoryForUnheldFiles(qint64 bytes)
        : previous(platform::FileWrapper::setMemoryForUnheldFiles(bytes))
    {
    }
    ~MemoryForUnheldFiles() { platform::FileWrapper::setMemoryForUnheldFiles(previous); }
    qint64 previous;
};

} // namespace testsupport
