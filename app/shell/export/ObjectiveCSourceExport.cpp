#include "app/shell/export/ObjectiveCSourceExport.h"

#include "app/shell/export/ExportEndGuard.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "media/composition/QFAVComposition.h"

#include <QEvent>
#include <optional>

ObjectiveCSourceExport::ObjectiveCSourceExport(QWidget* host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    if (!host)
        return;
    m_progress = new ExportProgressViewController(host);
    m_progress->hide();
    connect(m_progress, &ExportProgressViewController::cancelRequested, this, &ObjectiveCSourceExport::cancel);
    host->installEventFilter(this);
}

ObjectiveCSourceExport::~ObjectiveCSourceExport()
{
    // The window goes: so does its export, delivering nothing (its end then finds nobody to tell).
    cancel();
    if (m_host)
        m_host->removeEventFilter(this);
}

CodeExportOptions ObjectiveCSourceExport::options()
{
    CodeExportOptions options;
    options.platform = CodeExportOptions::Platform::iOS;
    options.language = CodeExportOptions::Language::objectiveC;
    options.clipsToBounds = false;
    options.imageExportOption = CodeExportOptions::Image::Option::directory;
    return options;
}

bool ObjectiveCSourceExport::start(const std::shared_ptr<ZLProject>& project, const QString& folder)
{
    if (m_running || !project || folder.isEmpty())
        return false;
    m_exporter = ZaltroExporter::create(project->canvas(), nullptr, std::make_shared<QFAVComposition>());
    m_running = true;
    showProgress();
    QPointer<ObjectiveCSourceExport> self(this);
    const auto ending = std::make_shared<ExportEndGuard>([self] {
        if (self)
            self->exportDidEnd();
    });
    m_ending = ending;
    m_exporter->exportWith(ExportOptions::code(options()), [self, folder, ending](const QFRenderState<QUrl>& state) {
        if (state.isProgress()) {
            if (self && self->m_progress)
                self->m_progress->setProgress(state.fraction());
            return;
        }
        ending->endOnFinalReport(state, ExportEndGuard::deliveryInto(folder));
    });
    return true;
}

void ObjectiveCSourceExport::cancel()
{
    if (!m_running)
        return;
    if (m_exporter)
        m_exporter->cancelExport();
    // A job that has completed may be delivering its result: that stops before replacing anything.
    if (const auto ending = m_ending.lock())
        ending->cancelDelivery();
}

void ObjectiveCSourceExport::showProgress()
{
    if (!m_progress || !m_host)
        return;
    m_progress->setGeometry(m_host->rect());
    m_progress->setProgress(0.0f);
    m_progress->resetCancel();
    // The canvas beneath may be large: a progress change must not draw it again.
    m_progress->showOverFrozenBackdrop();
}

void ObjectiveCSourceExport::exportDidEnd()
{
    m_running = false;
    if (m_progress)
        m_progress->hide();
    emit finished();
}

bool ObjectiveCSourceExport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_progress)
        m_progress->setGeometry(m_host->rect());
    return QObject::eventFilter(watched, event);
}
