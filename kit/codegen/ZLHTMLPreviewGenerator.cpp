/*
 * Builds the preview page by replacing placeholders in a copy of the page text; a placeholder the
 * page lacks is skipped.
 */
#include "kit/codegen/ZLHTMLPreviewGenerator.h"

QString ZLHTMLPreviewGenerator::HTMLStringForCode(const QString& code, const QString& rootHTML)
{
    QString page = rootHTML;
    page.replace(QStringLiteral("{{GENERATED_CODE}}"), code);
    page.replace(QStringLiteral("{{LANGUAGE_DIRECTIVE}}"), QStringLiteral("language-swift"));
    return page;
}
