// The playground book export: one chapter with one page whose source is the generated
// playground page, with the project's images, a thumbnail, the checkerboard pattern and the
// canvas video as resources. The book is built as a tree of file wrappers and written in one
// step into <project name>.playgroundbook in the request's temporary folder.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/export/ExportedImageFile.h"
#include "kit/export/PlaygroundBookManifests.h"
#include "kit/export/ZaltroExporter.h"
#include "platform/foundation/Cancellation.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/style/ZaltroStyle.h"
#include "media/layers/QFLayerHelpers.h"
#include "media/utilities/QFFileManager.h"
#include "media/utilities/QFValueHelpers.h"
#include "platform/foundation/FileWrapper.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

using platform::FileWrapper;

std::shared_ptr<FileWrapper> directoryOf(std::initializer_list<std::pair<QString, std::shared_ptr<FileWrapper>>> children)
{
    auto directory = FileWrapper::makeDirectory();
    for (const auto& [name, child] : children) {
        child->setPreferredFilename(name);
        directory->addFileWrapper(child);
    }
    return directory;
}

std::shared_ptr<FileWrapper> regularFile(const QByteArray& contents)
{
    return FileWrapper::makeRegularFile(contents);
}

} // namespace

void ZaltroExporter::exportPlaygroundBook(const RenderBlock& renderBlock)
{
    const auto project = projectToExport();
    if (!project)
        throw std::runtime_error("There is no project to export.");
    const QString name = projectName();

    // --- resources: images, thumbnail, checkerboard, video
    auto resources = FileWrapper::makeDirectory();
    enterStage(JobStage::images);
    std::map<QString, std::shared_ptr<FileWrapper>> resourceFiles;
    for (const auto& imageSet : ZLImageExporter::exportableImageSetsForProject(project)) {
        platform::throwIfCancelled();
        const ExportedImageFile file = exportedImageFile(*imageSet);
        resourceFiles[file.fileName] = regularFile(file.data);
    }
    // The thumbnail shows the canvas as it is on screen, so it is drawn on the main thread.
    std::optional<QByteArray> thumbnail;
    const auto canvas = m_canvas;
    const bool drawn = performOnMainUnlessCancelled([&] {
        if (const auto layer = canvas->canvasLayer())
            thumbnail = qf_jpegRepresentation(qf_render(*layer, std::optional<QSizeF>(QSizeF(400, 300)), true));
    });
    if (!drawn) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
        return;
    }
    if (thumbnail)
        resourceFiles[QStringLiteral("thumb.jpg")] = regularFile(*thumbnail);
    if (!project->canvas()->backgroundColor()) {
        if (const auto checkerboard = qf_jpegRepresentation(ZaltroStyle::checkerboardImage()))
            resourceFiles[QStringLiteral("checkerboard.jpg")] = regularFile(*checkerboard);
    }
    const auto videos = project->videoManager();
    if (const auto asset = videos ? videos->assetForIdentifier(project->canvas()->videoIdentifier()) : nullptr) {
        // The video's bytes are read when the book is written, not held here.
        try {
            const auto video = FileWrapper::readFromPath(asset->managedPath());
            resourceFiles[QStringLiteral("video.") + QFileInfo(asset->managedPath()).suffix()] = video;
        } catch (const std::exception&) {
            // A video that cannot be read is left out of the book.
        }
    }
    for (const auto& [fileName, file] : resourceFiles) {
        file->setPreferredFilename(fileName);
        resources->addFileWrapper(file);
    }

    // --- the tree
    CodeGeneratorPlayground generator(project, m_animationToExport);
    generator.setHideCode(true);
    enterStage(JobStage::generating);
    const QByteArray source = generator.generateCode().toUtf8();
    auto page = directoryOf({
        {QStringLiteral("Contents.swift"), regularFile(source)},
        {QStringLiteral("Manifest.plist"), regularFile(PlaygroundBookManifests::page(name))},
    });
    auto chapter = directoryOf({
        {QStringLiteral("Pages"), directoryOf({{QStringLiteral("Page1.playgroundpage"), page}})},
        {QStringLiteral("Manifest.plist"), regularFile(PlaygroundBookManifests::chapter(QStringLiteral("First Chapter"), 1))},
    });
    auto contents = directoryOf({
        {QStringLiteral("Chapters"), directoryOf({{QStringLiteral("Chapter1.playgroundchapter"), chapter}})},
        {QStringLiteral("Manifest.plist"), regularFile(PlaygroundBookManifests::book(name, QStringLiteral("thumb.jpg"), 1))},
        {QStringLiteral("Resources"), resources},
    });
    auto root = directoryOf({{QStringLiteral("Contents"), contents}});

    // --- the write: an earlier book of the same name is replaced whole
    enterStage(JobStage::writingFiles);
    if (reportCancellationIfAsked(renderBlock))
        return;
    qf_ensureDirectoryExists(exportsFolder());
    const QString bookPath = QDir(exportsFolder()).filePath(name + QStringLiteral(".playgroundbook"));
    qf_ensureItemDoesNotExist(bookPath);
    root->writeToPath(bookPath);
    reportOnMain(renderBlock, QFRenderState<QUrl>::completed(QUrl::fromLocalFile(bookPath)));
}
