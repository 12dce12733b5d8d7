#pragma once
// The options of the HTML export and of web publishing, handed unchanged to the HTML generator.
#include <QString>
#include <optional>

struct HTMLExportOptions {
    // The address the page opens when it is tapped; none: the page has no tap address.
    std::optional<QString> tapURL;
};
