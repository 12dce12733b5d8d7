#include "platform/foundation/AllocatorTuning.h"

#include "platform/foundation/Dispatch.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

// Long enough for the windows and views of a closed document to be deleted first.
constexpr int kReleaseDelayMs = 1000;

std::atomic<bool> g_releaseScheduled{false};

struct Releases {
    std::mutex mutex;
    std::vector<void (*)()> list;
};

Releases& registeredReleases()
{
    static Releases* const releases = new Releases(); // never destroyed: used until the exit
    return *releases;
}

} // namespace

void alsoReleaseWithFreedMemory(void (*release)())
{
    Releases& releases = registeredReleases();
    const std::lock_guard<std::mutex> lock(releases.mutex);
    if (release && std::find(releases.list.begin(), releases.list.end(), release) == releases.list.end())
        releases.list.push_back(release);
}

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    constexpr int kKeptAtTop = 256 << 20;
    constexpr int kLargestFromHeap = 32 << 20; // the allocator's own ceiling for this threshold
    // The main thread's arena and one more: an arena's heap top stays up to the trim threshold (a
    // worker arena's whole 64 MiB heap), and a trim reaches no worker arena's top.
    constexpr int kArenas = 2;
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedMemory()
{
    std::vector<void (*)()> others;
    {
        Releases& releases = registeredReleases();
        const std::lock_guard<std::mutex> lock(releases.mutex);
        others = releases.list;
    }
    for (void (*release)() : others)
        release();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon()
{
    if (g_releaseScheduled.exchange(true))
        return;
    dispatch::mainAsync([] {
        QTimer::singleShot(kReleaseDelayMs, [] {
            g_releaseScheduled = false;
            dispatch::globalAsync(&releaseFreedMemory);
        });
    });
}

} // namespace platform
