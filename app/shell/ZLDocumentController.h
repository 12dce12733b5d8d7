#pragma once
// The documents of the process: opening packages (each once), new untitled documents, saving,
// closing, the persisted list of recent documents and the session (the documents open when the
// application last quit, reopened at launch). Every document gets its window controllers from
// the factory installed on ZLDocument; this controller tells the factory which document asks.
#include "app/shell/ZLDOpenProjectLocks.h"
#include "app/shell/ZLDRecoveryCopies.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZLDocument;
class ZLDWindowController;
namespace platform {
class WindowController;
}

class ZLDocumentController : public QObject {
    Q_OBJECT
public:
    static const QString& documentTypeName();
    static const QString& recentDocumentsKey();
    static const QString& sessionKey();
    static constexpr int maximumRecentDocuments = 10;

    // The first controller made in the process is the shared one.
    static ZLDocumentController& shared();
    explicit ZLDocumentController(QObject* parent = nullptr);
    ~ZLDocumentController() override;

    bool didReopenAtLeastOneDocument() const { return m_didReopenAtLeastOneDocument; }
    const std::vector<std::shared_ptr<ZLDocument>>& documents() const { return m_documents; }
    std::shared_ptr<ZLDocument> documentForURL(const QString& path) const;

    // Opens the package (or brings its window forward when it is open already). On failure
    // the user is told, nothing is opened and `error` (when given) holds the reason.
    std::shared_ptr<ZLDocument> openDocumentWithContentsOfURL(const QString& path, bool display, QString* error = nullptr);
    // Opens the sample package at `path` (in the application's resources) as a new, untitled
    // project named after it: its first Save asks where, proposing that name, and nothing of it
    // is written anywhere until then. Failures are told.
    std::shared_ptr<ZLDocument> openSampleAsUntitled(const QString& path);
    // Restoring a document of the last session; didReopenAtLeastOneDocument turns true only when
    // it opens.
    std::shared_ptr<ZLDocument> reopenDocumentForURL(const QString& path, bool display);
    // Opens a recovery copy as an untitled, edited document titled "Name (Recovered)" after the
    // project it was copied from: saving asks where, proposing that name in the original's
    // folder. The copy's folder is removed when the document closes. Failures are told.
    std::shared_ptr<ZLDocument> openRecoveryCopy(const ZLDRecoveryCopies::Copy& copy);
    // Where Save As proposes to save the document: a folder and a package name.
    QString suggestedSavePath(const std::shared_ptr<ZLDocument>& document) const;
    bool isRecoveredDocument(const std::shared_ptr<ZLDocument>& document) const { return recoveredDocument(document); }
    // The change count the recovered document had as it was opened from its copy: the copy holds
    // it at that count. None for a document opened otherwise.
    std::optional<std::uint64_t> changeHeldByRecoveryCopy(const std::shared_ptr<ZLDocument>& document) const;
    // The recovery copy the document was opened from is offered no more (its document has a newer
    // copy, or is saved); it stays while the document reads from it. None: nothing happens.
    void withdrawRecoveryCopyOf(const std::shared_ptr<ZLDocument>& document);
    // The folder of the recovery copy the document was opened from; empty for a document opened
    // otherwise.
    QString recoveryCopyFolderOf(const std::shared_ptr<ZLDocument>& document) const;
    // Removes the recovery copy the document was opened from (none: nothing happens). Only for a
    // document about to go: it reads the package's files from the copy on demand.
    void discardRecoveryCopyOf(const std::shared_ptr<ZLDocument>& document);
    // Silenced: the standard open action does nothing.
    void openDocument() {}
    // The open panel, then the chosen packages.
    void openDocumentOverride();
    std::shared_ptr<ZLDocument> newDocument(bool display = true);

    // Commits a value typed into a field of the document's window and left open, and ends a
    // gesture under way there: what a save, a question or a recovery copy takes next holds it.
    void endEditsInProgress(const std::shared_ptr<ZLDocument>& document);
    // Saves at the document's address (following a package renamed or moved since). When another
    // program changed the package since it was read or saved, asks first: Save Anyway, Revert
    // (reads the package again, the edits are dropped) or Cancel.
    bool saveDocument(const std::shared_ptr<ZLDocument>& document);
    // Asks where to save (through the save chooser); false when cancelled or failed. A name
    // without the ".zaltro" extension gets it, and an existing package of that name is replaced
    // only after the user agrees; a package open in another window is never replaced.
    bool saveDocumentAs(const std::shared_ptr<ZLDocument>& document);
    // Writes the document to `path` as every save does: those who follow saves (the recovery
    // copies, the session, the recent list) hear of it before and after. Throws what the write throws.
    void writeDocument(const std::shared_ptr<ZLDocument>& document, const QString& path, const QString& type = documentTypeName());
    void closeDocument(const std::shared_ptr<ZLDocument>& document);

    QStringList recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QString& path);
    void forgetRecentDocumentURL(const QString& path);
    void clearRecentDocuments();

    // What saves interrupted by the end of their process left in the folders of the recent
    // projects and wherever the journal of saves says they saved: the newest copy of a project
    // is put in place now, and copies that cannot be placed are kept beside it (the user is told
    // of both); the rest is removed on a job thread, off the launch.
    void sweepLeftoversBesideRecentProjects();
    // Where saves note themselves while they run: "Saves" in the application's data folder.
    static QString savesJournalFolder();
    // Reopens the stored session's documents that still exist; answers how many opened. The
    // entries another running instance holds stay its own; the others become this instance's.
    int restoreSession();
    // Stores the open documents' paths as this instance's part of the session (not while
    // terminating): its own entries, and only those, are replaced; what other instances recorded
    // stays, as the settings hold it now.
    void saveSession();
    // Documents whose package was renamed or moved take its new address (titles, session and
    // recent list follow).
    void followMovedPackages();
    // While terminating, the stored session is the one of the moment quitting began: closing
    // windows no longer changes it.
    void setTerminating(bool terminating) { m_terminating = terminating; }
    // While a failed save is being told, a Quit or a window's Close (pressed during the save and
    // handed on only now) is refused: answers true and notes it, so that the user hears after the
    // failure that the window stayed open. False otherwise.
    bool refuseEndingWhileASaveFailureIsTold();
    // A save asked for by a Close or a Quit (the question's Save): its failure also tells that the
    // window stays open. Nests.
    class SaveForAnEnding {
    public:
        SaveForAnEnding() { ++shared().m_savesForAnEnding; }
        ~SaveForAnEnding() { --shared().m_savesForAnEnding; }
        SaveForAnEnding(const SaveForAnEnding&) = delete;
        SaveForAnEnding& operator=(const SaveForAnEnding&) = delete;
    };

    // Where "Save As" writes; tests install one. The standard one asks with a save dialog, which
    // itself asks before an existing item of the answered path is replaced.
    using SaveChooser = std::function<QString(const QString& suggestedName)>;
    static void setSaveChooser(SaveChooser chooser);
    // The disks (each looked in at its top and one folder down) where Save looks for a project
    // that vanished, besides the folders of recent projects: every mounted file system unless
    // set. Tests give folders of their own, so that no other mount is ever touched.
    static void setMovedCopyDisks(std::optional<QStringList> disks);

    // The window controller for the document now making its controllers (the factory's answer).
    std::shared_ptr<platform::WindowController> makeWindowControllerForDocumentBeingOpened();
    ZLDWindowController* windowControllerOf(const std::shared_ptr<ZLDocument>& document) const;

signals:
    void documentsChanged();
    // After a document left the list (its window is gone).
    void documentClosed();
    // Before work that holds the main thread long (a project read, images imported).
    void longWorkWillStart();
    // A save of the document is about to write its package (nothing changes the document until
    // the save has ended).
    void documentWillBeSaved(const std::shared_ptr<ZLDocument>& document);
    // A save of the document has ended well (its package holds what it saved).
    void documentSaved(const std::shared_ptr<ZLDocument>& document);

private:
    struct RecoveredDocument {
        std::weak_ptr<ZLDocument> document;
        QString copyFolder;
        QString name;
        std::optional<QString> originalPath;
        std::uint64_t heldChange = 0;
    };
    const RecoveredDocument* recoveredDocument(const std::shared_ptr<ZLDocument>& document) const;
    // Adds the extension to `path` when missing and asks before an existing package is replaced.
    bool confirmSaveLocation(const std::shared_ptr<ZLDocument>& document, QString& path);
    // Whether the document's own package may be written over: asks when another program changed
    // it; Revert reads it again.
    bool mayWriteOverOwnPackage(const std::shared_ptr<ZLDocument>& document);
    // For a save over what another program changed in the package, or a Save As of it: the images
    // whose files may have changed since they were read are written from the document, not taken
    // from the package's files as they are now (ZLProject::dropImageFilesChangedSinceRead).
    static void takeImagesFromDocument(const std::shared_ptr<ZLDocument>& document);
    // Whether a Save may put back a package that vanished from the document's address (deleted,
    // or moved to another disk); asks the user, naming where it was and where a copy now is. May
    // change the document's address to the copy the user chose.
    bool maySaveWherePackageVanished(const std::shared_ptr<ZLDocument>& document);
    // Tells the user once, as a document opens, which of its files would be lost with the package.
    void warnAboutFilesAtRisk(const std::shared_ptr<ZLDocument>& document);
    bool followMovedPackage(const std::shared_ptr<ZLDocument>& document);
    // Reads the package at `absolutePath` into a new document; null when it cannot be read (the
    // user is told, `error` holds the reason).
    std::shared_ptr<ZLDocument> readPackage(const QString& absolutePath, QString* error);
    // The name of the sample an untitled document was opened from; empty for any other document.
    // After the document was saved at its address: a recent document and part of the session.
    void noteSaved(const std::shared_ptr<ZLDocument>& document);
    void addDocument(const std::shared_ptr<ZLDocument>& document, bool display);
    void showWindows(const std::shared_ptr<ZLDocument>& document);
    void reportFailure(const QString& message, const QString& reason);
    // A save's failure: what was pressed during the save reaches its window first (a Quit or a
    // Close among it is refused), then the failure is told, naming the project; then, when a Quit
    // or Close was refused or the save was one's, that the window stayed open.
    void reportSaveFailure(const std::shared_ptr<ZLDocument>& document, const std::exception& failure);
    // One alert naming everything the opened project left out (animations, images) and why.
    void reportLeftOutParts(const std::shared_ptr<ZLDocument>& document, const QString& name);
    // The stored session with this instance's part replaced by `open` (the packages of its open
    // documents); notes which entries are its own from now on.
    QStringList sessionWithOwnPart(const QStringList& stored, const QStringList& open);

    std::vector<std::shared_ptr<ZLDocument>> m_documents;
    std::shared_ptr<ZLDocument> m_documentMakingControllers;
    std::vector<RecoveredDocument> m_recoveredDocuments;
    bool m_didReopenAtLeastOneDocument = false;
    bool m_terminating = false;
    bool m_tellingASaveFailure = false;
    bool m_endingRefusedForASaveFailure = false;
    int m_savesForAnEnding = 0;
    ZLDOpenProjectLocks m_openProjectLocks;
    // The session's entries this instance recorded or reopened, by canonical path: those it
    // replaces when it stores the session. The others are other instances' own.
    QSet<QString> m_ownSessionEntries;
};
