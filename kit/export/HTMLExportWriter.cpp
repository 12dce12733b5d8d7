/*
 * Writes a project as a web page into a folder: the generated text files first, then the image
 * sets in an "images" subfolder. Cancellation is checked before each file. A failed write throws
 * and ends the export, and files written before it stay in the folder.
 */
#include "kit/export/HTMLExportWriter.h"

#include "kit/assets/ImageSet.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/export/ExportedImageFile.h"
#include "kit/export/HTMLGenerator.h"
#include "platform/foundation/FileWriting.h"
#include "platform/foundation/Cancellation.h"

#include <QDir>

namespace {

// An empty reason means the write succeeded.
void throwUnlessWritten(const QString& path, const QString& reason)
{
    if (!reason.isEmpty())
        throw HTMLExportWriter::WriteError(
            QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

} // namespace

void HTMLExportWriter::write(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options, const QString& folder,
                             const std::function<void()>& beforeWriting)
{
    if (!QDir().mkpath(folder))
        throw WriteError(QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(folder)).toStdString());
    // All texts are generated before beforeWriting runs, so an exception from the generator leaves
    // the callback uncalled and no file touched.
    const auto files = HTMLGenerator::generateFiles(project, options);
    if (beforeWriting)
        beforeWriting();
    for (const auto& [name, text] : files) {
        platform::throwIfCancelled();
        const QString path = QDir(folder).filePath(name);
        throwUnlessWritten(path, platform::writeWholeTextFile(path, text));
    }

    const QString images = QDir(folder).filePath(QStringLiteral("images"));
    if (!QDir().mkpath(images))
        throw WriteError(QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(images)).toStdString());
    for (const auto& imageSet : ZLImageExporter::exportableImageSetsForProject(project)) {
        platform::throwIfCancelled();
        ExportedImageFile file;
        try {
            file = exportedImageFile(*imageSet);
        } catch (const std::runtime_error& error) {
            throw WriteError(error.what());
        }
        const QString path = QDir(images).filePath(file.fileName);
        throwUnlessWritten(path, platform::writeWholeFile(path, file.data));
    }
}
