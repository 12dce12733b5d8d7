#include "platform/foundation/Cancellation.h"

#include "platform/foundation/Dispatch.h"

namespace platform {

namespace {
thread_local const CancellationScope* t_scope = nullptr;
}

CancellationScope::CancellationScope(std::function<bool()> isCancelled)
    : m_isCancelled(std::move(isCancelled))
    , m_outer(t_scope)
{
    t_scope = this;
}

CancellationScope::~CancellationScope()
{
    t_scope = m_outer;
}

void throwIfCancelled()
{
    if (!t_scope)
        return;
    // A job stopped with the rest of the background work (the application is ending) stops as at
    // its own cancel.
    if ((t_scope->m_isCancelled && t_scope->m_isCancelled()) || dispatch::stopRequested())
        throw Cancelled();
}

} // namespace platform
