#pragma once
// Load beside the sessions, as a busy machine has it (a sync client, a backup, a build): disk
// writers that write a file and sync it over and over, in the folder the sessions work in, so
// that a save's own sync waits behind them, and threads that keep a core busy each. It runs from
// construction to destruction; the files it wrote are removed.
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

namespace sessionfuzz {

struct LoadOptions {
    int diskWriters = 0;
    int busyThreads = 0;
    // Written by each disk writer before it syncs, again and again.
    int megabytesPerSync = 64;
    bool any() const { return diskWriters > 0 || busyThreads > 0; }
};

class BackgroundLoad {
public:
    // In `folder` (the sessions' temporary folder).
    BackgroundLoad(const LoadOptions& options, const QString& folder);
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    // How many times the disk writers synced their files so far.
    long long syncs() const { return m_syncs.load(); }

private:
    void writeAndSync(const QString& folder, int megabytes);
    void keepBusy();

    std::atomic<bool> m_stop {false};
    std::atomic<long long> m_syncs {0};
    std::vector<std::thread> m_threads;
};

} // namespace sessionfuzz
