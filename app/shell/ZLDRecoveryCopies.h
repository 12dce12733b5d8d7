#pragma once
// Recovery copies: what edited documents held when the application was stopped by a signal (a
// logout, Ctrl+C, a closed terminal), when no question can be asked. Each copy is a package of
// its own in the application's data folder, "Recovery/<time>-<process>-<n>/<project name>.zaltro",
// with "origin.json" beside it naming the package it was edited from (none for an untitled
// document). The user's own package is never written. At the next launch the copies are offered;
// one that is opened stays until its document closes, one that is discarded goes at once.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ZLDocument;

class ZLDRecoveryCopies {
public:
    static const QString& originFileName();

    struct Copy {
        QString folder;                      // the copy's own folder under folder()
        QString package;                     // the package inside it
        std::optional<QString> originalPath; // the package the document was edited from
        QString name() const;                // the project name
    };

    // "Recovery" in the application's data folder.
    static QString folder();
    // Writes a copy of the document as it is now; none when it cannot be written (reported on the
    // console; nothing is left behind).
    static std::optional<Copy> writeCopy(const std::shared_ptr<ZLDocument>& document);
    // The copies kept from earlier runs, oldest first; folders without a package are skipped.
    static std::vector<Copy> pendingCopies();
    // Removes the copy's folder.
    static void discard(const Copy& copy);
    static void discardFolder(const QString& copyFolder);
};
