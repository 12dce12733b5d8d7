// The code job: the generated source files with the images (an asset catalogue or an "images"
// folder) and, for Swift, the canvas video, in the folder named by the project inside the
// request's temporary folder.
#include "kit/export/ZaltroExporter.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/export/ExportImageFiles.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLExportCopy.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileCopying.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWriting.h"
#include "platform/foundation/LackOfRoom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <stdexcept>

namespace {

using ImageSetList = std::vector<std::shared_ptr<ImageSet>>;

// Values other than 2x and 3x, scale1X among them, fall out of the switch to the final "1x".
QString scaleText(ImageSet::Scale scale)
{
    switch (scale) {
    case ImageSet::Scale::scale2X:
        return QStringLiteral("2x");
    case ImageSet::Scale::scale3X:
        return QStringLiteral("3x");
    case ImageSet::Scale::scale1X:
        break;
    }
    return QStringLiteral("1x");
}

// mkpath creates missing parents and succeeds when the folder is already there, so repeated calls
// are harmless. A failure is thrown, and exportCode turns it into the failed report.
void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(path).toStdString());
}

// The name is checked before it is joined to the folder, so that it stays a single component
// inside it. The writer answers with a reason, and an empty one means success.
void writeSourceFile(const QString& folder, const QString& name, const QString& contents)
{
    platform::requireValidFileNameComponent(name);
    if (const QString reason = platform::writeWholeTextFile(QDir(folder).filePath(name), contents); !reason.isEmpty())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(name, reason).toStdString());
}

// Each image set's file, straight into `folder`; or, for a catalogue, into a folder per set with
// its "Contents.json".
enum class ImageLayout { folder, catalogue };

// Describes one image at one scale, so a set contributes a single entry. `fileName` must be the
// name writeImages gives the image file in the same folder, because the catalogue finds the image
// through it.
QByteArray imageSetContentsJSON(const ImageSet& imageSet, const QString& fileName)
{
    const QJsonObject image{{QStringLiteral("idiom"), QStringLiteral("universal")},
                            {QStringLiteral("scale"), scaleText(imageSet.scale())},
                            {QStringLiteral("filename"), fileName}};
    const QJsonObject contents{
        {QStringLiteral("images"), QJsonArray{image}},
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("author"), QStringLiteral("xcode")}}}};
    return QJsonDocument(contents).toJson(QJsonDocument::Indented);
}

// Writes the images, telling `step` the fraction written before each; false when `step`
// answers false (the job was cancelled).
bool writeImages(const ImageSetList& imageSets, const QString& folder, ImageLayout layout,
                 const std::function<bool(float)>& step)
{
    makeFolder(folder);
    for (size_t i = 0; i < imageSets.size(); ++i) {
        const auto& imageSet = imageSets[i];
        // The fraction counts the images already done: with four images the steps get 0, 0.25, 0.5
        // and 0.75, never 1. An empty list skips the loop, so there is no division by zero and the
        // result is true.
        if (!step(float(i) / float(imageSets.size())))
            return false;
        const QString fileName = ExportImageFiles::fileName(*imageSet);
        QString imageFolder = folder;
        if (layout == ImageLayout::catalogue) {
            imageFolder = QDir(folder).filePath(imageSet->name() + QStringLiteral(".imageset"));
            makeFolder(imageFolder);
        }
        if (const auto data = ExportImageFiles::encodedImage(*imageSet))
            ExportImageFiles::writeFile(QDir(imageFolder).filePath(fileName), *data);
        if (layout == ImageLayout::catalogue)
            ExportImageFiles::writeFile(QDir(imageFolder).filePath(QStringLiteral("Contents.json")),
                                        imageSetContentsJSON(*imageSet, fileName));
    }
    return true;
}

// A project without a canvas, a video identifier, a video manager or a matching asset simply has
// nothing to copy and returns quietly. Only a bad file name or a failed copy throws.
void copyCanvasVideo(const std::shared_ptr<ZLProject>& project, const QString& folder)
{
    const auto canvas = project->canvas();
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // ends.
    const auto& identifier = canvas ? canvas->videoIdentifier() : std::nullopt;
    const auto videoManager = project->videoManager();
    const auto asset = identifier && videoManager ? videoManager->assetForIdentifier(identifier) : nullptr;
    if (!asset)
        return;
    const QString fileName = QFileInfo(asset->managedPath()).fileName();
    platform::requireValidFileNameComponent(fileName);
    const QString target = QDir(folder).filePath(fileName);
    // Clears a file of the same name out of the way of the copy. The result is ignored because
    // usually there is nothing to remove.
    QFile::remove(target);
    if (const std::optional<platform::FileCopyFailure> failure = platform::copyIntoNewFile(asset->managedPath(), target)) {
        // A full disk names the folder, so that the export's failure is told as lack of room there.
        const QString why = failure->reading ? failure->reason() : platform::withFolderOfLackOfRoom(failure->reason(), failure->error, target);
        throw std::runtime_error(QStringLiteral("cannot copy the canvas video %1: %2").arg(fileName, why).toStdString());
    }
}

} // namespace

void ZaltroExporter::exportCode(const CodeExportOptions& options, const RenderBlock& renderBlock)
{
    const auto project = projectToExport();
    const QString folder = QDir(exportsFolder()).filePath(projectName());
    const bool swift = options.language == CodeExportOptions::Language::swift;
    // The images take the first half of the progress, the source the second; each step first
    // checks for a cancel (which reports it).
    bool cancelReported = false;
    // Maps a stage's own fraction from 0 to 1 onto its part of the whole: with start 0.5 and share
    // 0.5, a fraction of 0.5 is reported as 0.75. The inner function copies start and share, which
    // end with the outer call, but refers to renderBlock and cancelReported, so it must not
    // outlive this run of exportCode.
    const auto stepWithin = [this, &renderBlock, &cancelReported](float start, float share) {
        return [this, &renderBlock, &cancelReported, start, share](float fraction) {
            if (reportCancellationIfAsked(renderBlock)) {
                // Remembers that the final report is already queued, so that the check after
                // generating does not queue a second one.
                cancelReported = true;
                return false;
            }
            reportOnMain(renderBlock, QFRenderState<QUrl>::progress(start + share * fraction));
            return true;
        };
    };
    try {
        makeFolder(folder);
        const auto option = options.imageExportOption;
        // With the option none, the canvas video is left out along with the images, even for
        // Swift, and the first progress comes from the generator's half.
        if (option != CodeExportOptions::Image::Option::none) {
            const ImageSetList imageSets = ZLImageExporter::exportableImageSetsForProject(project);
            const bool catalogue = option == CodeExportOptions::Image::Option::assetsCatalog;
            const QString imageFolder =
                QDir(folder).filePath(catalogue ? projectName() + QStringLiteral(".xcassets") : QStringLiteral("images"));
            enterStage(JobStage::images);
            // False means that the step has already reported the cancel, so the job returns
            // without a report of its own.
            if (!writeImages(imageSets, imageFolder, catalogue ? ImageLayout::catalogue : ImageLayout::folder,
                             stepWithin(0.0f, 0.5f)))
                return;
            if (swift)
                copyCanvasVideo(project, folder);
        }
        ZLProjectCodeGenerator generator;
        generator.setExportCopy(exportCopy());
        generator.setExportAsSwift(swift);
        generator.setGenerateForMac(options.platform == CodeExportOptions::Platform::macOS);
        generator.setClipsCanvas(options.clipsToBounds);
        generator.setStepObserver(stepWithin(0.5f, 0.5f));
        enterStage(JobStage::generating);
        // All sources are generated in memory before the first is written. The observer can only
        // answer false to a cancel, so the flag is tested next and whatever came back after a
        // cancel is dropped.
        const std::map<QString, QString> files = generator.exportFileContentsByName();
        if (cancelReported || reportCancellationIfAsked(renderBlock))
            return;
        enterStage(JobStage::writingFiles);
        for (const auto& [name, contents] : files) {
            // Writing has no progress steps, so a cancel is noticed here between files and leaves
            // through the Cancelled handler below.
            platform::throwIfCancelled();
            writeSourceFile(folder, name, contents);
        }
    } catch (const platform::Cancelled&) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
        return;
    } catch (const std::exception& error) {
        // The messages above were made with toStdString, which encodes UTF-8, so reading them back
        // as UTF-8 keeps names with non-ASCII letters intact.
        const QString reason = QString::fromUtf8(error.what());
        platform::console::print(QStringLiteral("error: ") + reason);
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(reason));
        return;
    }
    // The result is the project's folder, not a single file. A cancel asked after the last check
    // still reaches this line, and the render block then ends the request as cancelled.
    reportOnMain(renderBlock, QFRenderState<QUrl>::completed(QUrl::fromLocalFile(folder)));
}
