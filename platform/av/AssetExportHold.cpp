/*
 * Keeps one process-wide frame number from which writing must pause. A writer asks before each
 * frame, passes without the lock when its frame is lower, and otherwise sleeps until the number
 * changes or its cancel shows.
 */
#include "platform/av/AssetExportHold.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace {

constexpr int64_t kNothingHeld = std::numeric_limits<int64_t>::max();
// How often a held export looks for its cancel.
constexpr std::chrono::milliseconds kCancelPollInterval{20};

std::atomic<int64_t> g_heldFrom{kNothingHeld};
std::mutex g_mutex;
std::condition_variable g_released;

} // namespace

namespace platform::assetexporthold {

void holdBeforeFrame(std::optional<int64_t> frame)
{
    {
        // Stored under the mutex so that a waiter between its test and its sleep can't miss the
        // wake-up.
        const std::lock_guard lock(g_mutex);
        g_heldFrom.store(frame.value_or(kNothingHeld));
    }
    g_released.notify_all();
}

bool waitUntilWritable(int64_t frame, const std::function<bool()>& cancelled)
{
    if (frame < g_heldFrom.load())
        return true;
    std::unique_lock lock(g_mutex);
    while (frame >= g_heldFrom.load()) {
        // Runs with the mutex held, so it must not call holdBeforeFrame.
        if (cancelled())
            return false;
        g_released.wait_for(lock, kCancelPollInterval);
    }
    return true;
}

} // namespace platform::assetexporthold
