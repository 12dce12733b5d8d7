// Stand-ins for the jobs that are not built yet: each ends its request with a failed report.
#include "kit/export/ZaltroExporter.h"

#include <stdexcept>

// Answers export requests with a fixed failure text and does no drawing or writing. Most methods
// send it through the render block or frame handler; the playground book and the HTML folder throw
// it as std::runtime_error instead, so their callers get an exception and no report.
void ZaltroExporter::exportHTML(const HTMLExportOptions&, const RenderBlock& renderBlock)
{
    reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("The HTML export is not available.")));
}

void ZaltroExporter::renderAnimationFrames(int64_t, std::optional<QSizeF>, FrameHandler frameHandler)
{
    // This failure is the first and last report: no progress 0 comes before it.
    frameHandler(QFRenderState<QFRenderedImages>::failed(QStringLiteral("Frame rendering is not available.")));
}

void ZaltroExporter::exportGIF(const QFRenderState<QFRenderedImages>& frames, const std::shared_ptr<ZLAnimation>&,
                               const GIFExportOptions&, const RenderBlock& renderBlock)
{
    // Progress reports are passed over, so a run with several of them still yields one failure, at
    // its final report.
    if (frames.isFinal())
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("The GIF export is not available.")));
}

void ZaltroExporter::exportImageSequence(const QFRenderState<QFRenderedImages>& frames,
                                         const std::shared_ptr<ZLAnimation>&, const RenderBlock& renderBlock)
{
    if (frames.isFinal())
        reportOnMain(renderBlock,
                     QFRenderState<QUrl>::failed(QStringLiteral("The image sequence export is not available.")));
}

void ZaltroExporter::exportImage(const RenderBlock& renderBlock)
{
    reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("The image export is not available.")));
}

void ZaltroExporter::exportPlaygroundBook(const RenderBlock&)
{
    throw std::runtime_error("The playground book export is not available.");
}

void ZaltroExporter::writeHTMLExportFolder(const std::shared_ptr<ZLProject>&, const HTMLExportOptions&, const QString&)
{
    // Without a render block or return value, the exception is what tells the caller that no
    // folder was written.
    throw std::runtime_error("The HTML generator is not available.");
}
