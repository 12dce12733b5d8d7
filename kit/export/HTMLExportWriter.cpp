#include "kit/export/HTMLExportWriter.h"

#include "kit/assets/ImageSet.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/export/ExportedImageFile.h"
#include "kit/export/HTMLGenerator.h"
#include "platform/foundation/FileWriting.h"
#include "platform/foundation/Cancellation.h"

#include <QDir>

namespace {

void writeWhole(const QString& path, const QByteArray& data)
{
    if (const QString reason = platform::writeWholeFile(path, data); !reason.isEmpty())
        throw HTMLExportWriter::WriteError(
            QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

} // namespace

void HTMLExportWriter::write(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options, const QString& folder,
                             const std::function<void()>& beforeWriting)
{
    if (!QDir().mkpath(folder))
        throw WriteError(QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(folder)).toStdString());
    const auto files = HTMLGenerator::generateFiles(project, options);
    if (beforeWriting)
        beforeWriting();
    for (const auto& [name, text] : files) {
        platform::throwIfCancelled();
        writeWhole(QDir(folder).filePath(name), text.toUtf8());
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
        writeWhole(QDir(images).filePath(file.fileName), file.data);
    }
}
