#pragma once
// Turns a project into the three texts of a web page that plays its animations: "index.html"
// and "animations.js" rendered from the page templates, and the runtime script "zaltro.js".
// Writes no file. Call it on a project copy that no one else uses: it links every keyframe to
// the timeline that holds it.
#include "kit/export/HTMLExportOptions.h"
#include "platform/text/TemplateValue.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class ZLProject;

class HTMLGenerator {
public:
    // One element's place in the page's display tree.
    struct Hierarchy {
        QString parentVariableName; // "canvas" for top-level elements
        QString variableName;
        bool isMask = false;
    };

    // A resource that cannot be read, or an option the page cannot use.
    class HTMLExportError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // File name -> text, always the three files. Throws HTMLExportError, or the template
    // engine's platform::text::TemplateError for a template that fails.
    static std::map<QString, QString> generateFiles(const std::shared_ptr<ZLProject>& project,
                                                    const HTMLExportOptions& options);

    // The context the templates read (the model objects themselves, through their getter tables).
    static platform::text::Map templateContext(const std::shared_ptr<ZLProject>& project,
                                               const HTMLExportOptions& options);

    // The tap address the page may open: http and https addresses as given, a bare host with
    // "http://" in front; none when no address is set. Throws HTMLExportError for any other
    // scheme (javascript:, data:, file:, ...) or an address without a host.
    static std::optional<QString> pageTapURL(const std::optional<QString>& tapURL);
};
