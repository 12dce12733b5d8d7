#include "fuzz/session/PendingKill.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace sessionfuzz {

PendingKill::~PendingKill() { cancel(); }

void PendingKill::arm(int milliseconds, std::function<void()> beforeKill)
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, milliseconds, beforeKill = std::move(beforeKill)] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_cancelled; }))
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
