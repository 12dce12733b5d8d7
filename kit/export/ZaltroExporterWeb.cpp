// Web publishing: the HTML export uploaded to object storage under a fresh folder.
#include "kit/export/ZaltroExporter.h"

void ZaltroExporter::publishWeb(const HTMLExportOptions&, const RenderBlock& renderBlock)
{
    reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("Web publishing is not available.")));
}
