#pragma once
// A SIGKILL of this process a while from now, from a thread of its own, while the main thread
// plays on: the forced end lands at whatever the application is doing then (a save, an export,
// a recovery copy being written), but not in the middle of a sanitizer report.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sessionfuzz {

class PendingKill {
public:
    PendingKill() = default;
    // Called off: a process ending meanwhile ends as it would have.
    ~PendingKill();
    PendingKill(const PendingKill&) = delete;
    PendingKill& operator=(const PendingKill&) = delete;

    // Kills the process `milliseconds` from now, after `beforeKill` (on the killing thread). A kill
    // already under way stays as it is.
    void arm(int milliseconds, std::function<void()> beforeKill);
    bool isArmed() const { return m_thread.joinable(); }
    void cancel();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

} // namespace sessionfuzz
