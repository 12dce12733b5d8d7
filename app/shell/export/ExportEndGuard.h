#pragma once
// Runs an export's clean-up exactly once, on the main thread: when end() is called on the final
// report, or when the last holder lets it go (a request dropped or a render block destroyed
// without a final report). Render blocks hold it in a shared_ptr (as they must: a delivery holds
// it too), so whichever way an export ends, its overlay is removed and the project's
// notifications run again. Once the application quits, neither the clean-up nor a delivery
// runs: the windows they would touch are going away.
#include "media/composition/QFRenderState.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ExportEndGuard : public std::enable_shared_from_this<ExportEndGuard> {
public:
    explicit ExportEndGuard(std::function<void()> onEnd);
    ~ExportEndGuard();
    ExportEndGuard(const ExportEndGuard&) = delete;
    ExportEndGuard& operator=(const ExportEndGuard&) = delete;

    // Runs the clean-up now when on the main thread, else queues it there; later calls do nothing.
    void end();
    // Ends the export on its final report: a cancel writes "CANCELLED" on the console, a
    // completed result goes to `deliver` (which answers the failure, if any) on a thread of its
    // own, so that copying a large result never holds the window; then, on the main thread,
    // `delivered` runs after a delivery without failure, the clean-up runs and a failure is told
    // to the user. `deliver` touches files only, and only what it holds itself.
    using Delivery = std::function<std::optional<QString>(const QString& result)>;
    void endOnFinalReport(const QFRenderState<QUrl>& state, Delivery deliver, std::function<void()> delivered = {});
    // The delivery of a finished result into `folder` (ExportDelivery), failing with its error.
    static Delivery deliveryInto(const QString& folder);
    bool hasEnded() const { return m_ended.load(); }
    // Asks a delivery under way to stop before it replaces anything in the folder (deliveries
    // check for a cancel, see ExportDelivery): the export then ends cancelled with nothing
    // delivered. No effect once the files are in place.
    void cancelDelivery() { m_deliveryCancelled = true; }

private:
    void finish(const std::optional<QString>& failure, bool cancelled, const std::function<void()>& delivered);

    std::function<void()> m_onEnd;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_deliveryCancelled{false};
    // The final report was a refusal: the export never began.
    bool m_refused = false;
};
