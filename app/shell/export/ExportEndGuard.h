#pragma once
// Runs an export's clean-up exactly once, on the main thread: when end() is called on the final
// report, or when the last holder lets it go (a request dropped or a render block destroyed
// without a final report). Render blocks hold it in a shared_ptr, so whichever way an export
// ends, its overlay is removed and the project's notifications run again.
#include <atomic>
#include <functional>

class ExportEndGuard {
public:
    explicit ExportEndGuard(std::function<void()> onEnd);
    ~ExportEndGuard();
    ExportEndGuard(const ExportEndGuard&) = delete;
    ExportEndGuard& operator=(const ExportEndGuard&) = delete;

    // Runs the clean-up now when on the main thread, else queues it there; later calls do nothing.
    void end();
    bool hasEnded() const { return m_ended.load(); }

private:
    std::function<void()> m_onEnd;
    std::atomic<bool> m_ended{false};
};
