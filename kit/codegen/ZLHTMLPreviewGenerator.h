#pragma once
// Fills the code preview page: the page text holds the placeholders "{{GENERATED_CODE}}" and
// "{{LANGUAGE_DIRECTIVE}}".
#include <QString>

class ZLHTMLPreviewGenerator {
public:
    // Every "{{GENERATED_CODE}}" becomes the code (unescaped), then every "{{LANGUAGE_DIRECTIVE}}"
    // of the result becomes "language-swift".
    static QString HTMLStringForCode(const QString& code, const QString& rootHTML);
};
