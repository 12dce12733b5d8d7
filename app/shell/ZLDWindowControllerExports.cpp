// The window's two folder exports, both through the exporter's jobs: the HTML page, and the
// project's images with its generated Objective-C source for iOS (with the progress overlay and
// Cancel). Neither touches the chosen folder before its job has completed: the result is then
// merged in, every file staged first and renamed over its final name.
#include "app/shell/ZLDWindowController.h"

#include "app/shell/ZLDWindow.h"
#include "app/shell/export/ExportEndGuard.h"
#include "app/shell/export/ObjectiveCSourceExport.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"

#include <QPointer>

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
    const auto ending = std::make_shared<ExportEndGuard>(nullptr);
    exporter->exportWith(ExportOptions::html(HTMLExportOptions()), [folder, ending](const QFRenderState<QUrl>& state) {
        if (state.isProgress()) {
            platform::console::print(QStringLiteral("progress: ") + QString::number(state.fraction()));
            return;
        }
        ending->endOnFinalReport(state, ExportEndGuard::deliveryInto(folder));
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
    if (!m_sourceExport)
        m_sourceExport = new ObjectiveCSourceExport(m_window, this);
    return m_sourceExport->start(project, folder);
}
