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
// Files the document could no longer read when a copy was written (its package went from beneath
// it) are left out of the copy, which names them in "origin.json"; the rest of the copy (the edits,
// everything the document holds in memory) is written all the same. Files that would have to be
// copied in from where the document read them (a package on another disk) follow in a second,
// complete package: a copy written first without them holds the edits at once, and its record
// names the files it lacks until the complete one replaces it. A copy written again links
// the files the copy before it already held, unchanged since, instead of reading them again, and
// syncs its own files, not the whole disk. A copy is removed by moving it aside whole under a
// hidden name first, so that no launch ever finds half of it.
//
// A copy names, in its record, the save that wrote the package its document was edited from, as
// that package was when the copy was written. A save of that document killed after it had
// finished writing leaves its new package to be put in place at the next launch (before the
// copies are offered); the copy it made obsolete, which the save did not live to withdraw, is
// then removed instead of offered: the package at the copy's original place was written by the
// copy's own run, replacing the package the copy was based on. A copy of changes made after that
// save names that save and is offered.
//
// A copy written for a document opened from a copy names, in its record, the copy it replaces:
// until the process withdraws that one, both are on disk, and a launch that finds both offers
// the newer alone and removes the one it replaced (unless the newer still lacks files the
// process had not copied into it yet).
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
    // The largest record a copy's writer writes and the launch reads. Its lists of file names,
    // for a project of 100,000 images each named in both, take about 12 MB; longer lists keep
    // their first names, as many as fit.
    static constexpr qint64 kLargestRecordSize = 32 * 1024 * 1024;

    struct Copy {
        QString folder;                      // the copy's own folder in one of folders()
        QString package;                     // the package inside it
        std::optional<QString> originalPath; // the package the document was edited from
        QStringList leftOutFiles;            // files of the document the copy could not keep
        // Files the copy lacks because its writer was stopped before it had copied them in
        // (they were still where the document read them from).
        QStringList notCopiedFiles;
        // The folder name of the copy this one replaces: the one its document was opened from.
        std::optional<QString> replacedCopy;
        // The save that wrote the package at originalPath when the copy was written (empty when
        // that package recorded none), and the run of the process that wrote the copy, as
        // package saves record them: a save of that run that replaced that very package holds
        // the copy's changes. None in copies of earlier versions, or when no package was there.
        std::optional<QString> basedOnSave;
        QString writerRun;
        // Why the copy's record could not be read (damaged, too large, not a file); empty when it
        // was. Such a copy is kept and offered as its package is, with nothing of its record.
        QString recordProblem;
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
    // its package are left out and put in `leftOut`, or told on the console when none is given.
    // Main thread; throws with the reason.
    static std::shared_ptr<platform::FileWrapper> snapshotOf(const std::shared_ptr<ZLDocument>& document, QStringList* leftOut = nullptr);
    // Tells on the console which files of the document are gone with its package and not in its copy.
    static void reportLeftOutFiles(const QString& projectName, const QStringList& leftOut);
    // Writes `snapshot` as the copy's package, replacing the one written before at once; on any
    // thread. Files of the snapshot that cannot be read are left out; with those already left
    // out of the snapshot (`leftOut`), they are named in the copy's record and answered. Throws
    // with the reason, leaving the package before as it was.
    static QStringList writePackage(const Copy& copy, const platform::FileWrapper& snapshot, const QStringList& leftOut = {});
    // Adds to `package`, the tree read from the copy's package, the files its writer had not
    // copied in yet, from the package the document was edited from where that still holds them:
    // each held open there (never written), reached without following a link below the package,
    // and read by the document as any file of its package, with the same checks. Names of the
    // record that are no image or movie of a package are not looked for. Main thread.
    static void addNotCopiedFiles(platform::FileWrapper& package, const Copy& copy);
    // The copies kept from earlier runs in every place, oldest first, that no other live process
    // holds; each is held by this process from now on (release() lets it go). Partial copies
    // (a copy whose writer was stopped before its package was complete, or whose removal was:
    // its record is gone) and locks of copies gone are removed when no live process holds them;
    // a record that is there but cannot be read never has its copy removed. A package its writer
    // had finished but not yet put in place is put in place and offered. A copy that a newer one
    // found here replaces, or whose changes a save of its run put at its original place holds,
    // is removed, not offered.
    static std::vector<Copy> pendingCopies();
    // Whether the copy is in folder() (and not in one of the places tried after it).
    static bool isInStandardFolder(const Copy& copy);
    // Whether `path` lies inside one of folders(): a copy's package, or what its writer left
    // there. Only pendingCopies() deals with what is there.
    static bool holdsPath(const QString& path);
    // Removes the copy's folder; nothing happens to a copy another live process holds, or to a
    // folder outside folders().
    static void discard(const Copy& copy);
    static void discardFolder(const QString& copyFolder);
    // Lets another process have the copy (kept as it is, offered again at a later launch).
    static void release(const QString& copyFolder);
    // Takes the record away from a copy this process holds, whose document has a newer copy or is
    // saved: no launch offers it from then on (one removes it as a copy left unfinished), while its
    // package stays for the document that reads its files from there.
    static void withdraw(const QString& copyFolder);
    // Moves a copy this process holds aside under the hidden name its removal uses, at once and
    // on any thread (a write into it then fails): no launch offers it from then on, and discard()
    // removes it.
    static void moveAside(const QString& copyFolder);
};
