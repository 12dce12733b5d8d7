// The code job: source files with the images and the canvas video, in "Exports".
#include "kit/export/ZaltroExporter.h"

void ZaltroExporter::exportCode(const CodeExportOptions&, const RenderBlock& renderBlock)
{
    reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("The code export is not available.")));
}
