#include "fuzz/session/BackgroundLoad.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace sessionfuzz {

BackgroundLoad::BackgroundLoad(const LoadOptions& options, const QString& folder)
{
    for (int writer = 0; writer < options.diskWriters; ++writer)
        m_threads.emplace_back([this, folder, megabytes = std::max(1, options.megabytesPerSync)] { writeAndSync(folder, megabytes); });
    for (int busy = 0; busy < options.busyThreads; ++busy)
        m_threads.emplace_back([this] { keepBusy(); });
}

BackgroundLoad::~BackgroundLoad()
{
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

// Writes `megabytes` into its file from the start, syncs it, and again, until stopped: the disk's
// queue stays full, as beside `dd … conv=fsync`.
void BackgroundLoad::writeAndSync(const QString& folder, int megabytes)
{
    QTemporaryFile file(folder + QStringLiteral("/zaltro-disk-load-XXXXXX"));
    if (!file.open())
        return;
    const int descriptor = int(file.handle());
    const QByteArray block(1 << 20, '\0');
    while (!m_stop) {
        if (::lseek(descriptor, 0, SEEK_SET) != 0)
            return;
        for (int written = 0; written < megabytes && !m_stop; ++written) {
            if (::write(descriptor, block.constData(), size_t(block.size())) != block.size())
                return;   // the disk is full: no more load from this writer
        }
        ::fsync(descriptor);
        ++m_syncs;
    }
}

void BackgroundLoad::keepBusy()
{
    volatile unsigned long long spin = 0;
    while (!m_stop) {
        for (int i = 0; i < 1000000; ++i)
            spin = spin + 1;
    }
}

} // namespace sessionfuzz
