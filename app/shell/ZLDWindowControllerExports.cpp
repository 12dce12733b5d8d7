// The window's two folder exports: the HTML page through the exporter, and the project's images
// with its generated Objective-C source for iOS. Neither touches the chosen folder before its
// work has succeeded: the HTML page is merged in when its job completes, and the source export
// assembles every file in a hidden folder inside the chosen one and only then renames each file
// over its final name.
#include "app/shell/ZLDWindowController.h"

#include "app/shell/ZLDWindow.h"
#include "app/shell/export/ExportDelivery.h"
#include "app/shell/export/ExportFailureAlert.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/assets/ImageSet.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The files of a source export, by their path relative to the chosen folder.
ExportDelivery::Files sourceExportFiles(const std::shared_ptr<ZLProject>& project)
{
    ExportDelivery::Files out;
    for (const auto& imageSet : ZLImageExporter::exportableImageSetsForProject(project)) {
        const QByteArray data = imageSet->dataRepresentation();
        if (!data.isEmpty()) // an image that cannot be encoded gives no file
            out.emplace_back(QStringLiteral("images/") + imageSet->filenameIncludingScaleAndExtension(), data);
    }
    ZLProjectCodeGenerator generator;
    generator.setProject(project);
    generator.setExportAsSwift(false);
    generator.setGenerateForMac(false);
    generator.setClipsCanvas(false);
    for (const auto& [name, text] : generator.exportFileContentsByName())
        out.emplace_back(name, text.toUtf8());
    return out;
}

} // namespace

void ZLDWindowController::chooseExportFolder(void (ZLDWindowController::*exportToFolder)(const QString&))
{
    QPointer<ZLDWindowController> self(this);
    ZLDOpenPanel::begin(m_window, ZLDOpenPanel::exportFolderOptions(), [self, exportToFolder](const QStringList& paths) {
        if (self && !paths.isEmpty())
            (self.data()->*exportToFolder)(paths.front());
    });
}

void ZLDWindowController::exportHTML()
{
    chooseExportFolder(&ZLDWindowController::exportHTMLToFolder);
}

void ZLDWindowController::exportHTMLToFolder(const QString& folder)
{
    const auto project = m_document->project();
    if (!project || folder.isEmpty())
        return;
    const auto composition = std::make_shared<CoreQFAVComposition>(project);
    const auto animations = project->animationsManager()->allAnimations();
    const auto exporter = ZaltroExporter::create(project->canvas(), animations.empty() ? nullptr : animations.front(), composition);
    exporter->exportWith(ExportOptions::html(HTMLExportOptions()), [folder](const QFRenderState<QUrl>& state) {
        if (state.isCancelled()) {
            platform::console::print(QStringLiteral("CANCELLED"));
        } else if (state.isFailed()) {
            ExportFailureAlert::show(state.failureReason());
        } else if (state.isCompleted()) {
            QString error;
            if (!QDir().mkpath(folder) || !ExportDelivery::mergeFolder(state.result().toLocalFile(), folder, &error))
                ExportFailureAlert::show(error.isEmpty() ? QStringLiteral("Could not create %1").arg(folder) : error);
        } else {
            platform::console::print(QStringLiteral("progress: ") + QString::number(state.fraction()));
        }
    });
}

void ZLDWindowController::exportObjC()
{
    platform::console::print(QStringLiteral("exportObjC"));
    chooseExportFolder(&ZLDWindowController::exportObjCFolder);
}

void ZLDWindowController::exportObjCFolder(const QString& folder)
{
    exportObjCToFolder(folder);
}

bool ZLDWindowController::exportObjCToFolder(const QString& folder)
{
    const auto project = m_document->project();
    if (!project || folder.isEmpty())
        return false;
    QString error;
    if (!QDir().mkpath(folder)
        || !ExportDelivery::writeFiles(sourceExportFiles(project), {QStringLiteral("images")}, folder, &error)) {
        ExportFailureAlert::show(error.isEmpty() ? QStringLiteral("Could not create %1").arg(folder) : error);
        return false;
    }
    return true;
}
