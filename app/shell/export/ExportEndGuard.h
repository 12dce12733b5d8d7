#pragma once
// Runs an export's clean-up exactly once, on the main thread: when end() is called on the final
// report, or when the last holder lets it go (a request dropped or a render block destroyed
// without a final report). Render blocks hold it in a shared_ptr, so whichever way an export
// ends, its overlay is removed and the project's notifications run again.
#include "media/composition/QFRenderState.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <optional>

class ExportEndGuard {
public:
    explicit ExportEndGuard(std::function<void()> onEnd);
    ~ExportEndGuard();
    ExportEndGuard(const ExportEndGuard&) = delete;
    ExportEndGuard& operator=(const ExportEndGuard&) = delete;

    // Runs the clean-up now when on the main thread, else queues it there; later calls do nothing.
    void end();
    // Ends the export on its final report: a cancel writes "CANCELLED" on the console, a
    // completed result goes to `deliver` (which answers the failure, if any); then the clean-up
    // runs and a failure is told to the user.
    using Delivery = std::function<std::optional<QString>(const QString& result)>;
    void endOnFinalReport(const QFRenderState<QUrl>& state, const Delivery& deliver);
    bool hasEnded() const { return m_ended.load(); }

private:
    std::function<void()> m_onEnd;
    std::atomic<bool> m_ended{false};
};
