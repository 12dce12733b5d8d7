// The room check of a request: what its output will take, estimated from the project on the main
// thread before the job begins, against the room in the temporary folder and the destination.
#include "kit/assets/Asset.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/export/ExportRoom.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/composition/QFAVComposition.h"
#include "media/layers/QFLayerHelpers.h"
#include "media/utilities/QFFileManager.h"
#include "platform/av/TrackedAsset.h"

#include <QFileInfo>
#include <cmath>

namespace {

int64_t elementsUnder(const ZLElement& element)
{
    int64_t count = 1;
    for (const auto& child : element.subelements())
        count += elementsUnder(*child);
    return count;
}

// The image files written beside code or a page: every image set of the project, at most.
qint64 imageFilesOf(const ZLProject& project)
{
    const auto images = project.imageSetManager();
    if (!images)
        return 0;
    qint64 bytes = 0;
    for (const auto& imageSet : images->allImageSets())
        bytes += ExportRoom::imageFileBytes(imageSet->sizeInPixels(), imageSet->format() == ImageSet::Format::jpeg);
    return bytes;
}

double secondsOf(const std::shared_ptr<const platform::TrackedAsset>& asset)
{
    if (!asset || !asset->duration().isNumeric())
        return 0.0;
    return std::max(0.0, asset->duration().seconds());
}

} // namespace

void ZaltroExporter::setDestinationFolder(const QString& folder)
{
    m_destinationFolder = folder;
}

qint64 ZaltroExporter::estimatedOutputBytes(const ExportOptions& options) const
{
    const auto project = m_canvas->project();
    const auto composition = m_onscreenComposition;
    const auto video = composition ? composition->asset() : nullptr;
    switch (options.kind()) {
    case ExportOptions::Kind::video:
        return ExportRoom::movieBytes(composition ? composition->frameSize() : QSizeF(), secondsOf(video),
                                      video && !video->tracksWithMediaType(platform::MediaType::Audio).empty());
    case ExportOptions::Kind::gif:
    case ExportOptions::Kind::imageSequence: {
        const auto* gif = std::get_if<GIFExportOptions>(&options.payload());
        const auto* sequence = std::get_if<ImageSequenceExportOptions>(&options.payload());
        const double fps = double(gif ? gif->fps : sequence->fps);
        // Over a canvas video the frames run as long as the video, at its size; else as long as
        // the animation, at the canvas's.
        const bool overVideo = m_canvas->videoSet() && video;
        const double seconds = overVideo ? secondsOf(video) : (m_animationToExport ? m_animationToExport->exportDurationInSeconds() : 0.0);
        const int64_t frames = int64_t(std::ceil(fps * seconds));
        QSizeF size = overVideo ? composition->frameSize() : m_canvas->size();
        size *= qf_scaleToFit(size, gif ? gif->maximumSize : std::nullopt);
        return gif ? ExportRoom::gifBytes(size, frames) : ExportRoom::pngSequenceBytes(size, frames, overVideo);
    }
    case ExportOptions::Kind::image:
        return ExportRoom::imageFileBytes(m_canvas->size(), false);
    case ExportOptions::Kind::code:
    case ExportOptions::Kind::html:
    case ExportOptions::Kind::web:
    case ExportOptions::Kind::playground:
        break;
    }
    const bool page = options.kind() == ExportOptions::Kind::html || options.kind() == ExportOptions::Kind::web;
    const auto* code = std::get_if<CodeExportOptions>(&options.payload());
    const bool withImages = !code || code->imageExportOption != CodeExportOptions::Image::Option::none;
    qint64 bytes = ExportRoom::textBytes(elementsUnder(*m_canvas), page) + (withImages ? imageFilesOf(*project) : 0);
    // Code and playground books carry the canvas video beside them.
    if (!page && m_canvas->videoSet())
        if (const auto asset = m_canvas->asset())
            bytes += QFileInfo(asset->managedPath()).size();
    return bytes;
}

std::optional<QString> ZaltroExporter::roomProblem(const ExportOptions& options) const
{
    return ExportRoom::shortage(estimatedOutputBytes(options), qf_temporaryDirectoryURL(), m_destinationFolder);
}
