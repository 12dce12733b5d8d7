// The movie job: writes the onscreen composition to a QuickTime movie in the request's temporary
// folder (its partial file too, so that nothing of it outlives the folder).
#include "kit/export/ZaltroExporter.h"

#include "media/composition/QFAVComposition.h"
#include "media/render/QFAVCompositionExporter.h"

#include <QFileInfo>

namespace {

QFRenderState<QUrl> checkedMovieReport(const QFRenderState<QUrl>& state)
{
    if (state.isCompleted()) {
        const QFileInfo movie(state.result().toLocalFile());
        if (!movie.isFile() || movie.size() == 0)
            return QFRenderState<QUrl>::failed(QStringLiteral("The movie could not be written."));
        return state;
    }
    // Without a cancel request a cancelled export is one that could not be finished.
    if (state.isCancelled())
        return QFRenderState<QUrl>::failed(QStringLiteral("The movie could not be written."));
    return state;
}

} // namespace

void ZaltroExporter::exportVideo(const VideoExportOptions& options, const RenderBlock& renderBlock)
{
    if (!m_onscreenComposition || !m_onscreenComposition->asset()) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("There is no video to export.")));
        return;
    }
    auto movieExporter = std::make_shared<QFAVCompositionExporter>();
    movieExporter->setExportQualityPreset(options.exportQualityPreset);
    movieExporter->setCompositionToExport(m_onscreenComposition);
    movieExporter->setOutputFileDirectory(exportsFolder());
    if (m_animationToExport)
        movieExporter->setOutputFileBaseName(mediaExportBaseName());
    setAvCompositionExporter(movieExporter);
    if (reportCancellationIfAsked(renderBlock))
        return;

    // The movie exporter holds the relay; the relay must not own the exporter that owns it.
    std::weak_ptr<ZaltroExporter> weakSelf = weak_from_this();
    // A cancel ends the request with the movie's own final report, which comes once its session
    // has stopped: until then its frame drawers read the composition's layers and its writer
    // writes the partial movie in the exports folder, which the end removes. Progress reported
    // meanwhile is dropped.
    movieExporter->startExport([weakSelf, renderBlock](const QFRenderState<QUrl>& state) {
        const auto self = weakSelf.lock();
        if (self && !state.isFinal() && self->shouldCancelExport())
            return;
        if (self && self->reportCancellationIfAsked(renderBlock))
            return;
        reportOnMain(renderBlock, checkedMovieReport(state));
    });
    // A cancel asked for while the movie was being set up is passed on now.
    if (m_shouldCancelExport.load())
        movieExporter->cancelExport();
}
