/*
 * Runs one export at a time and ties its panel, cancellation and ending together. start hands the
 * exporter a callback that sends progress to the panel and the final report to an ExportEndGuard.
 * The guard's closing function runs the caller's ended, then clears the running state, hides the
 * panel and emits finished. These functions hold the object through a QPointer, so an export can
 * end after it is gone.
 */
#include "app/shell/export/BackgroundExport.h"

#include "app/shell/export/ExportProgressViewController.h"
#include "kit/export/ZaltroExporter.h"
#include "platform/foundation/Console.h"

#include <QEvent>

BackgroundExport::BackgroundExport(QWidget* host, QObject* parent)
    : BackgroundExport(host ? new ExportProgressViewController(host) : nullptr, parent)
{
    if (!host)
        return;
    // Stays null for a panel the caller keeps, which is therefore neither filtered nor resized
    // here.
    m_host = host;
    m_progress->hide();
    host->installEventFilter(this);
}

BackgroundExport::BackgroundExport(ExportProgressViewController* panel, QObject* parent)
    : QObject(parent)
    , m_progress(panel)
{
    if (panel)
        connect(panel, &ExportProgressViewController::cancelRequested, this, &BackgroundExport::cancel);
}

BackgroundExport::~BackgroundExport()
{
    // Nobody is left to show the export: it stops rather than deliver unseen.
    cancel();
    if (m_host)
        m_host->removeEventFilter(this);
}

bool BackgroundExport::start(std::shared_ptr<ZaltroExporter> exporter, const ExportOptions& request, Ending ending)
{
    if (m_running || !exporter)
        return false;
    m_exporter = std::move(exporter);
    m_running = true;
    showProgress();
    QPointer<BackgroundExport> self(this);
    // ended runs whether or not this object still exists; self is tested after it because ended
    // may itself destroy the object.
    const auto guard = std::make_shared<ExportEndGuard>([self, ended = std::move(ending.ended)] {
        if (ended)
            ended();
        if (self)
            self->exportDidEnd();
    });
    // Held weakly here, since the exporter's callback shares ownership of the guard; cancel skips
    // a guard that is already gone.
    m_ending = guard;
    m_exporter->exportWith(request, [self, guard, deliver = std::move(ending.deliver),
                                     delivered = std::move(ending.delivered)](const QFRenderState<QUrl>& state) {
        if (state.isProgress()) {
            if (self)
                self->showProgressFraction(state.fraction());
            return;
        }
        guard->endOnFinalReport(state, deliver, delivered);
    });
    return true;
}

void BackgroundExport::cancel()
{
    if (!m_running)
        return;
    if (m_exporter)
        m_exporter->cancelExport();
    // A job that has completed may be delivering its result: that stops before replacing anything.
    if (const auto ending = m_ending.lock())
        ending->cancelDelivery();
}

void BackgroundExport::showProgress()
{
    if (!m_progress)
        return;
    if (QWidget* beneath = m_progress->parentWidget())
        m_progress->setGeometry(beneath->rect());
    m_progress->setProgress(0.0f);
    m_progress->resetCancel();
    // What lies beneath may be a large canvas: a progress change must not draw it again.
    m_progress->showOverFrozenBackdrop();
}

void BackgroundExport::showProgressFraction(float fraction)
{
    if (m_printsProgress)
        platform::console::print(QStringLiteral("progress: ") + QString::number(fraction));
    if (m_progress)
        m_progress->setProgress(fraction);
}

void BackgroundExport::exportDidEnd()
{
    // Cleared before finished is emitted, so a slot connected to it can start the next export.
    // Inside the caller's ended, which runs earlier, start still answers false.
    m_running = false;
    if (m_progress)
        m_progress->hide();
    emit finished();
}

bool BackgroundExport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_progress)
        m_progress->setGeometry(m_host->rect());
    return QObject::eventFilter(watched, event);
}
