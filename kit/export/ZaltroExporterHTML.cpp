// The HTML export job: the page's texts and images written into <project name> in the request's
// temporary folder.
#include "kit/export/HTMLExportWriter.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"

#include <QDir>

// Hands the project to HTMLExportWriter, either for a caller that names the folder or as a job
// that reports to a render block. The job turns the writer's exceptions into its one final report,
// while the direct call lets them through to its caller.
void ZaltroExporter::writeHTMLExportFolder(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options,
                                           const QString& folder)
{
    HTMLExportWriter::write(project, options, folder);
}

void ZaltroExporter::exportHTML(const HTMLExportOptions& options, const RenderBlock& renderBlock)
{
    const auto project = projectToExport();
    if (!project) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("There is no project to export.")));
        return;
    }
    // Asked before notifications are paused, so this early return has nothing to resume.
    if (reportCancellationIfAsked(renderBlock))
        return;
    // Both catch blocks below fall through to the matching resume; a return added in between would
    // leave the project paused.
    project->pauseNotifications();
    reportOnMain(renderBlock, QFRenderState<QUrl>::progress(0.0f));
    const QString folder = QDir(exportsFolder()).filePath(projectName());
    // Still empty after the write means completed, unless the cancelled flag is set.
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        enterStage(JobStage::generating);
        HTMLExportWriter::write(project, options, folder, [this] { enterStage(JobStage::writingFiles); });
    } catch (const platform::Cancelled&) {
        // Kept apart from failure, so a cancel prints no error.
        cancelled = true;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        platform::console::print(QStringLiteral("error: ") + *failure);
    }
    project->resumeNotifications();
    if (cancelled)
        reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
    else
        reportOnMain(renderBlock, failure ? QFRenderState<QUrl>::failed(*failure)
                                          : QFRenderState<QUrl>::completed(QUrl::fromLocalFile(folder)));
}
