#pragma once
// Recovery copies: what edited documents held when the application was stopped by a signal (a
// logout, Ctrl+C, a closed terminal), when no question can be asked. Each copy is a package of
// its own, "Recovery/<time>-<process>-<n>/<project name>.zaltro" in the application's data
// folder, with "origin.json" beside it naming the package it was edited from (none for an
// untitled document). When the data folder cannot be written (full, read-only), the copy goes to
// the first of the other places that takes it: a private folder in the runtime folder, then one in
// the temporary folder. The user's own package is never written. At the next launch the copies
// are offered; one that is opened stays until its document closes, one that is discarded goes at
// once.
//
// A copy belongs to one process at a time: the one writing it, or the one whose document was
// opened from it. The owner holds a lock on "<copy folder>.lock" beside the folder, which the
// system lets go when the owner ends in any way; other instances neither offer nor remove a copy
// held so.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class ZLDocument;
namespace platform {
class FileWrapper;
}

class ZLDRecoveryCopies {
public:
    static const QString& originFileName();

    struct Copy {
        QString folder;                      // the copy's own folder in one of folders()
        QString package;                     // the package inside it
        std::optional<QString> originalPath; // the package the document was edited from
        QString name() const;                // the project name
    };

    // "Recovery" in the application's data folder: where copies go.
    static QString folder();
    // Every place copies may go, in the order they are tried: folder() first, then the
    // runtime and the temporary folder's private recovery folders.
    static QStringList folders();
    // Writes a copy of the document as it is now into the first place that takes it; none when
    // no place does (reported on the console; nothing is left behind). The copy stays held by
    // this process.
    static std::optional<Copy> writeCopy(const std::shared_ptr<ZLDocument>& document);
    // For a copy kept current in the background (ZLDRecoveryKeeper): a new copy folder for the
    // document in the first place that takes one, held by this process and naming where the
    // document was edited from, without its package yet. None when no place takes one (told on
    // the console).
    static std::optional<Copy> makeFolderFor(const std::shared_ptr<ZLDocument>& document);
    // What the document holds now, apart from it (Document::snapshotForCopy); files gone with
    // its package are left out and told on the console. Main thread; throws with the reason.
    static std::shared_ptr<platform::FileWrapper> snapshotOf(const std::shared_ptr<ZLDocument>& document);
    // Tells on the console which files of the document are gone with its package and not in its copy.
    static void reportLeftOutFiles(const QString& projectName, const QStringList& leftOut);
    // Writes `snapshot` as the copy's package, replacing the one written before at once; on any
    // thread. Throws with the reason, leaving the package before as it was.
    static void writePackage(const Copy& copy, const platform::FileWrapper& snapshot);
    // The copies kept from earlier runs in every place, oldest first, that no other live process
    // holds; each is held by this process from now on (release() lets it go). Partial copies
    // (a copy whose writer was stopped before its package was complete) and locks of copies gone
    // are removed when no live process holds them.
    static std::vector<Copy> pendingCopies();
    // Whether the copy is in folder() (and not in one of the places tried after it).
    static bool isInStandardFolder(const Copy& copy);
    // Removes the copy's folder; nothing happens to a copy another live process holds, or to a
    // folder outside folders().
    static void discard(const Copy& copy);
    static void discardFolder(const QString& copyFolder);
    // Lets another process have the copy (kept as it is, offered again at a later launch).
    static void release(const QString& copyFolder);
};
