#include "app/shell/export/ExportEndGuard.h"

#include "app/shell/export/ExportFailureAlert.h"
#include "platform/foundation/Console.h"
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

void ExportEndGuard::endOnFinalReport(const QFRenderState<QUrl>& state, const Delivery& deliver)
{
    std::optional<QString> failure;
    if (state.isCancelled())
        platform::console::print(QStringLiteral("CANCELLED"));
    else if (state.isFailed())
        failure = state.failureReason();
    else
        failure = deliver(state.result().toLocalFile());
    end();
    if (failure)
        ExportFailureAlert::show(*failure);
}
