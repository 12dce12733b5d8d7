/*
 * Takes an export from its final report to its clean-up and, on failure, to an alert.
 * endOnFinalReport sends a completed result to a job, which delivers it and returns to finish on
 * the main thread; other reports go to finish directly. The job and the queued block each hold the
 * guard, so its destructor, the fallback caller of end, cannot run during a delivery.
 */
#include "app/shell/export/ExportEndGuard.h"

#include "app/shell/export/ExportDelivery.h"
#include "app/shell/export/ExportFailureAlert.h"
#include "kit/export/ZaltroExporter.h"
#include "platform/foundation/Cancellation.h"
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
    // The exchange lets one caller through even when two threads arrive together.
    if (m_ended.exchange(true) || !m_onEnd)
        return;
    // Moved out of the member so that the queued call does not need this object, which may be in
    // its destructor.
    std::function<void()> onEnd = std::move(m_onEnd);
    // The windows the clean-up touches are going away with the application (a final report
    // dropped at its end lets the guard go there): it is not run.
    if (ZaltroExporter::applicationIsQuitting())
        return;
    if (platform::dispatch::isMainThread())
        onEnd();
    else
        platform::dispatch::mainAsync(std::move(onEnd));
}

// The folder is captured by value because the delivery runs later, on the job's thread.
ExportEndGuard::Delivery ExportEndGuard::deliveryInto(const QString& folder)
{
    return [folder](const QString& result) -> std::optional<QString> {
        QString error;
        if (!ExportDelivery::deliverExportResult(result, folder, &error))
            return error;
        return std::nullopt;
    };
}

void ExportEndGuard::endOnFinalReport(const QFRenderState<QUrl>& state, Delivery deliver, std::function<void()> delivered)
{
    if (ZaltroExporter::applicationIsQuitting()) {
        // Quitting cancels exports: a result that comes now is not delivered.
        if (state.isCompleted())
            ZaltroExporter::removeResult(state.result());
        end();
        return;
    }
    if (state.isCompleted()) {
        // The guard lives until the delivery has ended: the export is not over before that.
        platform::dispatch::jobAsync([self = shared_from_this(), result = state.result().toLocalFile(),
                                      deliver = std::move(deliver), delivered = std::move(delivered)] {
            std::optional<QString> failure;
            bool cancelled = false;
            {
                // A plain pointer is enough here: the scope closes inside the job, and the job
                // holds `self`.
                const platform::CancellationScope cancellation([guard = self.get()] {
                    return guard->m_deliveryCancelled.load() || ZaltroExporter::applicationIsQuitting();
                });
                try {
                    failure = deliver(result);
                } catch (const platform::Cancelled&) {
                    cancelled = true;
                }
            }
            platform::dispatch::mainAsync([self, failure, cancelled, delivered] {
                self->finish(failure, cancelled, failure || cancelled ? nullptr : delivered);
            });
        });
        return;
    }
    // Set before finish, which chooses the alert by it. It stays false for a completed export, so
    // a failed delivery is told as a failure and not as a refusal.
    m_refused = state.isRefused();
    finish(state.isFailed() ? std::optional<QString>(state.failureReason()) : std::nullopt, state.isCancelled(), nullptr);
}

void ExportEndGuard::finish(const std::optional<QString>& failure, bool cancelled, const std::function<void()>& delivered)
{
    // Asked again because the application may have begun to quit while the delivery ran.
    if (ZaltroExporter::applicationIsQuitting()) {
        end();
        return;
    }
    if (cancelled)
        platform::console::print(QStringLiteral("CANCELLED"));
    if (delivered)
        delivered();
    // Comes before the alerts, so that the clean-up does not wait for the user to close one.
    end();
    if (failure && m_refused)
        ExportFailureAlert::showRefusal(QStringLiteral("The project"), *failure);
    else if (failure)
        ExportFailureAlert::show(*failure);
}
