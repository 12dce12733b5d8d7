// The window's two folder exports, both through the exporter's jobs under the progress overlay
// with Cancel: the HTML page, and the project's images with its generated Objective-C source for
// iOS. Neither touches the chosen folder before its job has completed: the result is then merged
// in, every file staged first and renamed over its final name.
#include "app/shell/ZLDWindowController.h"

#include "app/shell/ZLDWindow.h"
#include "app/shell/export/BackgroundExport.h"
#include "app/shell/export/ObjectiveCSourceExport.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "media/composition/QFAVComposition.h"
#include "platform/foundation/Console.h"

#include <QPointer>

void ZLDWindowController::chooseExportFolder(void (ZLDWindowController::*exportToFolder)(const QString&))
{
    endEditsInProgress();
    QPointer<ZLDWindowController> self(this);
    ZLDOpenPanel::begin(m_window, ZLDOpenPanel::exportFolderOptions(), [self, exportToFolder](const QStringList& paths) {
        if (self && !paths.isEmpty())
            (self.data()->*exportToFolder)(paths.front());
    });
}

void ZLDWindowController::exportHTML()
{
    chooseExportFolder(&ZLDWindowController::exportHTMLFolder);
}

void ZLDWindowController::exportHTMLFolder(const QString& folder)
{
    exportHTMLToFolder(folder);
}

bool ZLDWindowController::exportHTMLToFolder(const QString& folder)
{
    endEditsInProgress();
    const auto project = m_document->project();
    if (!project || folder.isEmpty() || (m_htmlExport && m_htmlExport->isRunning()))
        return false;
    if (!m_htmlExport) {
        m_htmlExport = new BackgroundExport(m_window, this);
        m_htmlExport->setPrintsProgress(true);
    }
    // The page is made from the project alone: the job needs no composition of the canvas.
    const auto animations = project->animationsManager()->allAnimations();
    const auto exporter = ZaltroExporter::create(project->canvas(), animations.empty() ? nullptr : animations.front(),
                                                 std::make_shared<QFAVComposition>());
    exporter->setDestinationFolder(folder);
    return m_htmlExport->start(exporter, ExportOptions::html(HTMLExportOptions()), {ExportEndGuard::deliveryInto(folder), {}, {}});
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
    endEditsInProgress();
    const auto project = m_document->project();
    if (!project || folder.isEmpty())
        return false;
    if (!m_sourceExport)
        m_sourceExport = new ObjectiveCSourceExport(m_window, this);
    return m_sourceExport->start(project, folder);
}
