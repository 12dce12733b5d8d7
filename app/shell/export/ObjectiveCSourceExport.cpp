/*
 * Builds an exporter for the project's canvas with one fixed set of options and hands it to
 * BackgroundExport, which runs the job.
 */
#include "app/shell/export/ObjectiveCSourceExport.h"

#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "media/composition/QFAVComposition.h"

ObjectiveCSourceExport::ObjectiveCSourceExport(QWidget* host, QObject* parent)
    : BackgroundExport(host, parent)
{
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
    // Refused before an exporter is made, so a call during a running export leaves that one
    // untouched.
    if (isRunning() || !project || folder.isEmpty())
        return false;
    const auto exporter = ZaltroExporter::create(project->canvas(), nullptr, std::make_shared<QFAVComposition>());
    exporter->setDestinationFolder(folder);
    // Only delivery is supplied; the other two callbacks stay empty, as there is no sheet to
    // close.
    return BackgroundExport::start(exporter, ExportOptions::code(options()), {ExportEndGuard::deliveryInto(folder), {}, {}});
}
