#pragma once
// The window's source export with fixed settings: the project's images and its Objective-C
// source for iOS, not clipped to the canvas. The exporter's code job makes them on a copy of the
// project taken when the export starts, off the main thread; the export progress overlay (percent
// and Cancel) covers the host widget while it runs; the result is merged into the chosen folder
// when the job completes, and a failure is told to the user. One export runs at a time; it is
// cancelled when this object goes (with its window).
#include "app/shell/export/ExportProgressViewController.h"
#include "kit/export/ExportOptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class ExportEndGuard;
class ZLProject;
class ZaltroExporter;

class ObjectiveCSourceExport : public QObject {
    Q_OBJECT
public:
    // `host` (may be null: no overlay) is the widget the progress overlay covers.
    explicit ObjectiveCSourceExport(QWidget* host, QObject* parent = nullptr);
    ~ObjectiveCSourceExport() override;

    // The request the export makes.
    static CodeExportOptions options();

    // Starts exporting `project` into `folder`; false (and nothing starts) while one runs.
    bool start(const std::shared_ptr<ZLProject>& project, const QString& folder);
    bool isRunning() const { return m_running; }
    // Asks the running export to stop; it ends cancelled and delivers nothing.
    void cancel();
    ExportProgressViewController* progressView() const { return m_progress; }

signals:
    // The export ended (completed, failed or cancelled) and its overlay is gone.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress();
    void exportDidEnd();

    QPointer<QWidget> m_host;
    QPointer<ExportProgressViewController> m_progress;
    std::shared_ptr<ZaltroExporter> m_exporter;
    std::weak_ptr<ExportEndGuard> m_ending;   // the running export's end, while it delivers
    bool m_running = false;
};
