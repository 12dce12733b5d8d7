#pragma once
// Writes a project's web page into a folder: "index.html", "animations.js", "zaltro.js" and an
// "images" folder with one file per image the page needs. Every file is written whole (a
// temporary file renamed into place). Image file names go through the path-component check,
// so no name reaches outside the folder.
#include "kit/export/HTMLExportOptions.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class ZLProject;

class HTMLExportWriter {
public:
    class WriteError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws WriteError (or the generator's errors) with a reason for the user; the folder then
    // holds what was written before the failure. `beforeWriting`, when given, is called once the
    // page's texts are made, before the first file is written.
    static void write(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options, const QString& folder,
                      const std::function<void()>& beforeWriting = {});
};
