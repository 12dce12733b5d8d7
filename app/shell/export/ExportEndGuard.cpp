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

void ExportEndGuard::endOnFinalReport(const QFRenderState<QUrl>& state, Delivery deliver, std::function<void()> delivered)
{
    if (state.isCompleted()) {
        // The guard lives until the delivery has ended: the export is not over before that.
        platform::dispatch::jobAsync([self = shared_from_this(), result = state.result().toLocalFile(),
                                      deliver = std::move(deliver), delivered = std::move(delivered)] {
            const std::optional<QString> failure = deliver(result);
            platform::dispatch::mainAsync([self, failure, delivered] { self->finish(failure, failure ? nullptr : delivered); });
        });
        return;
    }
    if (state.isCancelled())
        platform::console::print(QStringLiteral("CANCELLED"));
    finish(state.isFailed() ? std::optional<QString>(state.failureReason()) : std::nullopt, nullptr);
}

void ExportEndGuard::finish(const std::optional<QString>& failure, const std::function<void()>& delivered)
{
    if (delivered)
        delivered();
    end();
    if (failure)
        ExportFailureAlert::show(*failure);
}
