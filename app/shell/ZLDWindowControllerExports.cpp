// The window's two folder exports: the HTML page through the exporter, and the project's images
// with its generated Objective-C source for iOS. Neither touches the chosen folder before its
// work has succeeded: the HTML page is merged in when its job completes, and the source export
// assembles every file in a hidden folder inside the chosen one and only then renames each file
// over its final name.
#include "app/shell/ZLDWindowController.h"

#include "app/shell/ZLDOpenPanel.h"
#include "app/shell/ZLDWindow.h"
#include "kit/assets/ImageSet.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "media/utilities/QFFileManager.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <filesystem>

namespace {

ZLDOpenPanel::Options exportFolderPanelOptions()
{
    ZLDOpenPanel::Options options;
    options.message = QStringLiteral("Export");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    return options;
}

void reportExportFailure(const QString& reason)
{
    platform::console::print(QStringLiteral("error: ") + reason);
    platform::Alert alert;
    alert.messageText = QStringLiteral("The export failed.");
    alert.informativeText = reason;
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

// Writes `data` to `path` in one step; false with `error` set on failure.
bool writeFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    *error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
    return false;
}

// The files of a source export, by their path relative to the chosen folder.
struct SourceExportFiles {
    std::vector<std::pair<QString, QByteArray>> files;
};

SourceExportFiles sourceExportFiles(const std::shared_ptr<ZLProject>& project)
{
    SourceExportFiles out;
    for (const auto& imageSet : ZLImageExporter::exportableImageSetsForProject(project)) {
        const QByteArray data = imageSet->dataRepresentation();
        if (!data.isEmpty()) // an image that cannot be encoded gives no file
            out.files.emplace_back(QStringLiteral("images/") + imageSet->filenameIncludingScaleAndExtension(), data);
    }
    ZLProjectCodeGenerator generator;
    generator.setProject(project);
    generator.setExportAsSwift(false);
    generator.setGenerateForMac(false);
    generator.setClipsCanvas(false);
    for (const auto& [name, text] : generator.exportFileContentsByName())
        out.files.emplace_back(name, text.toUtf8());
    return out;
}

// A relative path that stays inside its folder: no absolute path, no "..", no empty part.
bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// Writes every file into a hidden folder inside `folder`, then renames each over its place in
// `folder` (with an "images" folder, also when there are no images). Nothing in `folder` changes
// unless every file was written.
bool writeSourceExport(const SourceExportFiles& export_, const QString& folder, QString* error)
{
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".zaltro-export-XXXXXX")));
    if (!staging.isValid()) {
        *error = QStringLiteral("Could not write into %1").arg(folder);
        return false;
    }
    if (!QDir(staging.path()).mkpath(QStringLiteral("images"))) {
        *error = QStringLiteral("Could not create the folder images");
        return false;
    }
    for (const auto& [name, data] : export_.files) {
        if (!isPlainRelativePath(name)) {
            *error = QStringLiteral("The file name %1 is not allowed").arg(name);
            return false;
        }
        if (!writeFile(staging.filePath(name), data, error))
            return false;
    }
    if (!QDir(folder).mkpath(QStringLiteral("images"))) {
        *error = QStringLiteral("Could not create the folder images");
        return false;
    }
    for (const auto& entry : export_.files) {
        std::error_code failure;
        std::filesystem::rename(staging.filePath(entry.first).toStdString(),
                                QDir(folder).filePath(entry.first).toStdString(), failure);
        if (failure) {
            *error = QStringLiteral("Could not write %1: %2").arg(entry.first, QString::fromStdString(failure.message()));
            return false;
        }
    }
    return true;
}

} // namespace

void ZLDWindowController::chooseExportFolder(void (ZLDWindowController::*exportToFolder)(const QString&))
{
    QPointer<ZLDWindowController> self(this);
    ZLDOpenPanel::begin(m_window, exportFolderPanelOptions(), [self, exportToFolder](const QStringList& paths) {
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
            reportExportFailure(state.failureReason());
        } else if (state.isCompleted()) {
            if (!QDir().mkpath(folder) || !qf_mergeItemsFromDirectory(state.result().toLocalFile(), folder, true))
                reportExportFailure(QStringLiteral("Could not copy the page into %1").arg(folder));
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
    if (!QDir().mkpath(folder) || !writeSourceExport(sourceExportFiles(project), folder, &error)) {
        reportExportFailure(error.isEmpty() ? QStringLiteral("Could not create %1").arg(folder) : error);
        return false;
    }
    return true;
}
