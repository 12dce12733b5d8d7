#include "platform/foundation/Cancellation.h"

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
    if (t_scope && t_scope->m_isCancelled && t_scope->m_isCancelled())
        throw Cancelled();
}

} // namespace platform
