#include "app/shell/export/ExportEndGuard.h"

#include "platform/foundation/Dispatch.h"

ExportEndGuard::ExportEndGuard(std::function<void()> onEnd)
    : m_onEnd(std::move(onEnd))
{
}

ExportEndGuard::~ExportEndGuard()
{
    end();
}

void ExportEndGuard::end()
{
    if (m_ended.exchange(true) || !m_onEnd)
        return;
    std::function<void()> onEnd = std::move(m_onEnd);
    if (platform::dispatch::isMainThread())
        onEnd();
    else
        platform::dispatch::mainAsync(std::move(onEnd));
}
