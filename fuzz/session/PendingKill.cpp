#include "fuzz/session/PendingKill.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A sanitizer report being written: the kill waits for its end, so that the log holds the whole
// report (its frames tell whose it is) and not the first lines of it.
std::atomic<bool> reportUnderWay {false};
constexpr auto kReportWait = std::chrono::seconds(30);

#if defined(__SANITIZE_ADDRESS__)
void reportWritten(const char*) { reportUnderWay = false; }
#endif

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Called by the sanitizer's runtime as a report begins (before its first line).
extern "C" void __asan_on_error() { reportUnderWay = true; }
#endif

namespace sessionfuzz {

PendingKill::~PendingKill() { cancel(); }

void PendingKill::arm(int milliseconds, std::function<void()> beforeKill)
{
    if (m_thread.joinable())
        return;
#if defined(__SANITIZE_ADDRESS__)
    __asan_set_error_report_callback(&reportWritten);
#endif
    m_thread = std::thread([this, milliseconds, beforeKill = std::move(beforeKill)] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_cancelled; }))
            return;
        const auto reportLimit = std::chrono::steady_clock::now() + kReportWait;
        while (reportUnderWay && std::chrono::steady_clock::now() < reportLimit)
            if (m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_cancelled; }))
                return;
        if (beforeKill)
            beforeKill();
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    });
}

void PendingKill::cancel()
{
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sessionfuzz
