#pragma once
// An export run by the exporter's job under the export progress panel (percent and Cancel) laid
// over a widget: the exporter reads a large project a part at a time on the main thread and does
// the rest on a thread of its own, so the window keeps answering. When the job completes, the
// result is delivered (ExportEndGuard: on a thread of its own, then told on the main thread).
// Cancel stops the export at any stage, and nothing is delivered once it was pressed; the object
// going away cancels its export too. One export runs at a time.
#include "app/shell/export/ExportEndGuard.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "kit/export/ExportOptions.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ZaltroExporter;

class BackgroundExport : public QObject {
    Q_OBJECT
public:
    // How a started export ends.
    struct Ending {
        // The completed result into its place, on a thread of its own (see ExportEndGuard).
        ExportEndGuard::Delivery deliver;
        // On the main thread after a delivery without failure, before the export has ended.
        std::function<void()> delivered;
        // On the main thread, exactly once, however the export ends (also after this object went).
        std::function<void()> ended;
    };

    // Makes a panel over `host` that follows its size (no panel when `host` is null).
    explicit BackgroundExport(QWidget* host, QObject* parent = nullptr);
    // Uses a panel the caller keeps over its widget (null: no panel).
    BackgroundExport(ExportProgressViewController* panel, QObject* parent);
    ~BackgroundExport() override;

    // Starts `request` with `exporter`; false (and nothing starts) while one runs.
    bool start(std::shared_ptr<ZaltroExporter> exporter, const ExportOptions& request, Ending ending);
    bool isRunning() const { return m_running; }
    // Asks the running export to stop; it ends cancelled and delivers nothing.
    void cancel();
    ExportProgressViewController* progressView() const { return m_progress; }
    // The exporter of the last export started, or null.
    std::shared_ptr<ZaltroExporter> exporter() const { return m_exporter; }
    // Also writes each progress report on the console as "progress: <fraction>".
    void setPrintsProgress(bool prints) { m_printsProgress = prints; }

signals:
    // The export ended (completed, failed or cancelled) and its panel is gone.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress();
    void showProgressFraction(float fraction);
    void exportDidEnd();

    QPointer<QWidget> m_host;   // followed in size, when the panel is this object's own
    QPointer<ExportProgressViewController> m_progress;
    std::shared_ptr<ZaltroExporter> m_exporter;
    std::weak_ptr<ExportEndGuard> m_ending;   // the running export's end, while it delivers
    bool m_running = false;
    bool m_printsProgress = false;
};
