#pragma once
// Cancellation of long computations that have no natural place to ask for it (a deserialiser, a
// code generator): the job that runs them names its cancel flag for its thread with a
// CancellationScope, and the computations call throwIfCancelled() now and then, which throws
// Cancelled once the flag is set. Without a scope on the thread the call does nothing.
#include <exception>
#include <functional>

namespace platform {

struct Cancelled : std::exception {
    const char* what() const noexcept override { return "The work was cancelled."; }
};

class CancellationScope {
public:
    explicit CancellationScope(std::function<bool()> isCancelled);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    std::function<bool()> m_isCancelled;
    const CancellationScope* m_outer;
    friend void throwIfCancelled();
};

// Throws Cancelled when the innermost scope of this thread says its job was cancelled, or when the
// work of this thread was asked to stop (platform::dispatch::stopRequested).
void throwIfCancelled();

} // namespace platform
