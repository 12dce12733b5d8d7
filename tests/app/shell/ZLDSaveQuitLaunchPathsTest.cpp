// No work is lost: every way of saving, quitting and launching, driven through the real document
// controller, application delegate and document windows. In each case nothing the user made is
// lost and nothing the user did not choose is replaced.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDTerminationSignals.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace shelltest;

namespace {

const QString kPathsDocumentType = QStringLiteral("Zaltro Project");
constexpr double kPathsEditedWidth = 1234.0;

// An empty project saved as `name`.zaltro in `folder`, with a note of the user's inside when
// asked; its path.
QString writePathsPackage(const QString& folder, const QString& name, bool withUserNote = false)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), path);
    if (withUserNote) {
        QFile note(QDir(path).filePath(QStringLiteral("notes.txt")));
        EXPECT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("the user's own file");
    }
    return path;
}

// The canvas width the package holds, read as a document would read it; 0 when it cannot be read.
double storedCanvasWidth(const QString& package)
{
    const auto document = ZLDocument::create();
    try {
        document->readFromURL(package, kPathsDocumentType);
    } catch (const std::exception&) {
        return 0.0;
    }
    const double width = document->project()->canvas()->size().width();
    document->close();
    return width;
}

// An edit the user would lose: the canvas is made wider.
void editPathsDocument(const std::shared_ptr<ZLDocument>& document)
{
    document->project()->canvas()->setSize(QSizeF(kPathsEditedWidth, 900));
    document->updateChangeCount(platform::Document::ChangeType::Done);
    ASSERT_TRUE(document->isDocumentEdited());
}

// While alive, no regular file of the process may grow beyond a few bytes: writes fail as on a
// full disk (the signal a larger write raises is ignored, so the write fails with an error).
class FullDiskForTest {
public:
    FullDiskForTest()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDiskForTest()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// A folder nothing can be written into: one without write permission, or, for a user whom
// permissions do not stop, a read-only file system's.
QString readOnlyFolderIn(const QString& parent)
{
    if (::geteuid() == 0)
        return QStringLiteral("/sys");
    const QString folder = QDir(parent).filePath(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    return folder;
}

// A clean start and a clean end: settings, recovery copies, open documents, the save chooser.
struct PathsTestScope {
    PathsTestScope()
    {
        clearSettings();
        QDir(ZLDRecoveryCopies::folder()).removeRecursively();
    }
    ~PathsTestScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        ZLDocumentController::setSaveChooser(nullptr);
        QDir(ZLDRecoveryCopies::folder()).removeRecursively();
        clearSettings();
    }
};

ZLDWindow* windowOf(const std::shared_ptr<ZLDocument>& document)
{
    ZLDWindowController* wc = ZLDocumentController::shared().windowControllerOf(document);
    return wc ? wc->window() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Save paths

TEST(ZLDSavePaths, EverySaveKeepsTheWorkAndReplacesOnlyWhatTheUserChose)
{
    enum class Limit { None, ReadOnlyFolder, FullDisk };
    struct Case {
        const char* what;
        QString answer;          // Save As: the save chooser's answer, relative to the folder; Save: empty
        std::vector<int> alertAnswers;
        Limit limit;
        bool otherOpen;          // "Other.zaltro" is open in a window of its own
        bool saved;
        QString lives;           // where the document lives afterwards, relative to the folder
        bool otherReplaced;
        size_t alerts;
    };
    const Case cases[] = {
        {"Save", {}, {}, Limit::None, false, true, "Mine.zaltro", false, 0},
        {"Save As a new name", "New", {}, Limit::None, false, true, "New.zaltro", false, 0},
        {"Save As over the own package", "Mine.zaltro", {}, Limit::None, false, true, "Mine.zaltro", false, 0},
        {"Save As over another package, the extension typed (the dialog asked)", "Other.zaltro", {}, Limit::None, false,
         true, "Other.zaltro", true, 0},
        {"Save As over another package without the extension, not replaced", "Other", {0}, Limit::None, false, false,
         "Mine.zaltro", false, 1},
        {"Save As over another package without the extension, replaced", "Other", {1}, Limit::None, false, true,
         "Other.zaltro", true, 1},
        {"Save As over a package open in another window", "Other.zaltro", {}, Limit::None, true, false, "Mine.zaltro",
         false, 1},
        {"Save As into a read-only folder", "<readonly>/New", {}, Limit::ReadOnlyFolder, false, false, "Mine.zaltro",
         false, 1},
        {"Save onto a full disk", {}, {}, Limit::FullDisk, false, false, "Mine.zaltro", false, 1},
        {"Save As onto a full disk", "New", {}, Limit::FullDisk, false, false, "Mine.zaltro", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        for (const int answer : c.alertAnswers)
            alerts.answer(answer);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString mine = writePathsPackage(root, QStringLiteral("Mine"));
        const QString other = writePathsPackage(root, QStringLiteral("Other"), true);
        const QByteArray mineBefore = folderDigest(mine);
        const QByteArray otherBefore = folderDigest(other);
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(mine, false);
        ASSERT_TRUE(document);
        if (c.otherOpen)
            ASSERT_TRUE(documents.openDocumentWithContentsOfURL(other, false));
        editPathsDocument(document);

        QString answered = c.answer;
        if (c.limit == Limit::ReadOnlyFolder)
            answered.replace(QStringLiteral("<readonly>"), readOnlyFolderIn(root));
        const QString chosen = QDir(root).filePath(answered);
        ZLDocumentController::setSaveChooser([&chosen](const QString&) { return chosen; });
        bool saved = false;
        {
            std::optional<FullDiskForTest> fullDisk;
            if (c.limit == Limit::FullDisk)
                fullDisk.emplace();
            saved = c.answer.isEmpty() ? documents.saveDocument(document) : documents.saveDocumentAs(document);
        }

        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(alerts.shown.size(), c.alerts);
        EXPECT_EQ(document->isDocumentEdited(), !c.saved) << "unsaved work stays marked as edited";
        ASSERT_TRUE(document->fileURL());
        EXPECT_EQ(QFileInfo(*document->fileURL()).absoluteFilePath(), QDir(root).filePath(c.lives));
        const QString lives = QDir(root).filePath(c.lives);
        if (c.saved)
            EXPECT_EQ(storedCanvasWidth(lives), kPathsEditedWidth) << "the package holds the edit";
        if (lives != mine)
            EXPECT_EQ(folderDigest(mine), mineBefore) << "the package saved from is untouched";
        if (!c.saved)
            EXPECT_EQ(folderDigest(mine), mineBefore) << "a failed save leaves the package as it was";
        if (c.otherReplaced) {
            EXPECT_FALSE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("notes.txt"))));
        } else {
            EXPECT_EQ(folderDigest(other), otherBefore) << "a package the user did not choose is untouched";
        }
        if (!c.saved && !c.answer.isEmpty() && !answered.startsWith(QStringLiteral("Other")))
            EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral(".zaltro"))) << "a failed save leaves nothing behind";
    }
}

// ---------------------------------------------------------------------------------------------
// Quit paths

TEST(ZLDQuitPaths, EveryQuitKeepsTheUnsavedWork)
{
    enum class How { MenuQuit, LastWindowClosed, Signal };
    struct Case {
        const char* what;
        How how;
        int signalNumber;
        std::vector<int> answers; // to "Do you want to save the changes…": 0 Save, 1 Cancel, 2 Don't Save
        bool fullDisk;
        bool quits;
        bool stillOpen;           // the document and its window are still there, still edited
        bool packageHoldsEdits;
        bool recoveryCopy;
        size_t alerts;
    };
    const Case cases[] = {
        {"menu Quit, saving", How::MenuQuit, 0, {0}, false, true, false, true, false, 1},
        {"menu Quit, cancelled", How::MenuQuit, 0, {1}, false, false, true, false, false, 1},
        {"menu Quit, not saving (the user's choice)", How::MenuQuit, 0, {2}, false, true, false, false, false, 1},
        {"menu Quit, the save fails", How::MenuQuit, 0, {0}, true, false, true, false, false, 2},
        {"last window closed, saving", How::LastWindowClosed, 0, {0}, false, false, false, true, false, 1},
        {"SIGTERM", How::Signal, SIGTERM, {}, false, true, true, false, true, 0},
        {"SIGINT", How::Signal, SIGINT, {}, false, true, true, false, true, 0},
        {"SIGHUP", How::Signal, SIGHUP, {}, false, true, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString mine = QFileInfo(writePathsPackage(folder.path(), QStringLiteral("Mine"))).canonicalFilePath();
        const QByteArray mineBefore = folderDigest(mine);
        ZLAppDelegate delegate;
        int quits = 0;
        delegate.setQuitHandler([&quits] { ++quits; });
        delegate.applicationDidFinishLaunching({mine});
        ZLDocumentController& documents = ZLDocumentController::shared();
        ASSERT_EQ(documents.documents().size(), 1u);
        const auto document = documents.documents().front();
        ASSERT_TRUE(windowOf(document));
        editPathsDocument(document);
        for (const int answer : c.answers)
            alerts.answer(answer);

        platform::console::Capture console;
        {
            std::optional<FullDiskForTest> fullDisk;
            if (c.fullDisk)
                fullDisk.emplace();
            switch (c.how) {
            case How::MenuQuit:
                delegate.terminate();
                break;
            case How::LastWindowClosed:
                windowOf(document)->close();
                break;
            case How::Signal:
                delegate.applicationWillTerminateOnSignal(c.signalNumber);
                break;
            }
            testsupport::pumpEvents();
        }

        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(alerts.shown.size(), c.alerts);
        if (c.stillOpen && c.how != How::Signal) {
            ASSERT_EQ(documents.documents().size(), 1u);
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_TRUE(windowOf(document) && windowOf(document)->isVisible());
        }
        EXPECT_EQ(storedCanvasWidth(mine) == kPathsEditedWidth, c.packageHoldsEdits);
        if (!c.packageHoldsEdits)
            EXPECT_EQ(folderDigest(mine), mineBefore) << "the user's package is never written unasked";
        if (c.how == How::LastWindowClosed) {
            EXPECT_TRUE(documents.documents().empty());
            ASSERT_TRUE(delegate.onboardWindow()) << "with no window left the welcome window shows";
            EXPECT_TRUE(delegate.onboardWindow()->isVisible());
        }
        const auto copies = ZLDRecoveryCopies::pendingCopies();
        ASSERT_EQ(copies.size(), c.recoveryCopy ? 1u : 0u);
        if (c.recoveryCopy) {
            EXPECT_EQ(copies.front().name(), QStringLiteral("Mine"));
            EXPECT_EQ(copies.front().originalPath, std::optional<QString>(mine));
            EXPECT_TRUE(copies.front().package.startsWith(ZLDRecoveryCopies::folder()));
            EXPECT_EQ(storedCanvasWidth(copies.front().package), kPathsEditedWidth) << "the copy holds the edits";
            EXPECT_EQ(platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()),
                      QStringList{mine})
                << "the package is the next session's";
        }
        if (!c.quits && c.how == How::MenuQuit)
            EXPECT_FALSE(ZLDocumentController::shared().documents().empty());
    }
}

// The recovery copies of a run stopped by a signal are offered at the next launch: opened as
// untitled edited documents (the copy goes when the document closes) or discarded.
TEST(ZLDQuitPaths, RecoveryCopiesAreOfferedAtTheNextLaunch)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "discard");
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString mine = writePathsPackage(folder.path(), QStringLiteral("Mine"));
        {
            ZLAppDelegate stopped;
            stopped.setQuitHandler([] {});
            stopped.applicationDidFinishLaunching({mine});
            editPathsDocument(ZLDocumentController::shared().documents().front());
            const platform::console::Capture console;
            stopped.applicationWillTerminateOnSignal(SIGTERM);
            stopped.applicationWillTerminate();
            closeAllDocuments();
        }
        ASSERT_EQ(ZLDRecoveryCopies::pendingCopies().size(), 1u);
        const QString copyFolder = ZLDRecoveryCopies::pendingCopies().front().folder;

        alerts.answer(open ? 0 : 1);
        ZLAppDelegate next;
        next.setQuitHandler([] {});
        next.applicationDidFinishLaunching({});
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("Zaltro Kept Unsaved Changes"));
        EXPECT_EQ(alerts.shown.front().buttons, QStringList({QStringLiteral("Open"), QStringLiteral("Discard")}));
        EXPECT_TRUE(alerts.shown.front().informativeText.contains(QStringLiteral("“Mine”")));
        ZLDocumentController& documents = ZLDocumentController::shared();
        // The session reopens the package itself, as it was saved.
        ASSERT_EQ(documents.documents().size(), open ? 2u : 1u);
        EXPECT_NE(storedCanvasWidth(mine), kPathsEditedWidth);
        if (!open) {
            EXPECT_FALSE(QFileInfo::exists(copyFolder));
            continue;
        }
        const auto recovered = documents.documents().back();
        EXPECT_FALSE(recovered->fileURL()) << "untitled: saving asks where";
        EXPECT_TRUE(recovered->isDocumentEdited());
        EXPECT_EQ(recovered->project()->canvas()->size().width(), kPathsEditedWidth);
        ASSERT_TRUE(windowOf(recovered));
        QString suggested;
        const QString savedAs = QDir(folder.path()).filePath(QStringLiteral("Recovered.zaltro"));
        ZLDocumentController::setSaveChooser([&](const QString& name) {
            suggested = name;
            return savedAs;
        });
        ASSERT_TRUE(documents.saveDocument(recovered));
        EXPECT_EQ(suggested, QStringLiteral("Mine.zaltro"));
        EXPECT_TRUE(QFileInfo::exists(copyFolder)) << "kept while its document is open";
        documents.closeDocument(recovered);
        EXPECT_FALSE(QFileInfo::exists(copyFolder)) << "removed once its document closed";
        EXPECT_EQ(storedCanvasWidth(savedAs), kPathsEditedWidth);
        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty());
    }
}

// The signals themselves reach the event loop: the handler only writes to a socket.
TEST(ZLDQuitPaths, TerminationSignalsArriveOnTheEventLoop)
{
    for (const int signalNumber : ZLDTerminationSignals::handledSignals) {
        SCOPED_TRACE(signalNumber);
        std::vector<int> received;
        {
            ZLDTerminationSignals signalsToLoop([&received](int number) { received.push_back(number); });
            ASSERT_TRUE(signalsToLoop.isInstalled());
            ::raise(signalNumber);
            EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
            EXPECT_TRUE(testsupport::pumpEventsUntil([&received] { return !received.empty(); }));
        }
        EXPECT_EQ(received, std::vector<int>{signalNumber});
    }
}

// ---------------------------------------------------------------------------------------------
// Launch paths

TEST(ZLDLaunchPaths, AWindowIsAlwaysVisibleAndAFailedRestoreIsToldOnce)
{
    enum class Session { Empty, Gone, Damaged, Valid };
    struct Case {
        const char* what;
        bool welcomePreference;
        Session session;
        bool documentOpens;
        size_t alerts;
    };
    const Case cases[] = {
        {"welcome on, no session", true, Session::Empty, false, 0},
        {"welcome on, session of a package gone since", true, Session::Gone, false, 0},
        {"welcome on, session of a damaged package", true, Session::Damaged, false, 1},
        {"welcome on, valid session", true, Session::Valid, true, 0},
        {"welcome off, no session", false, Session::Empty, false, 0},
        {"welcome off, session of a package gone since", false, Session::Gone, false, 0},
        {"welcome off, session of a damaged package", false, Session::Damaged, false, 1},
        {"welcome off, valid session", false, Session::Valid, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        QString stored;
        switch (c.session) {
        case Session::Empty:
            break;
        case Session::Gone:
            stored = QDir(folder.path()).filePath(QStringLiteral("Gone.zaltro"));
            break;
        case Session::Damaged: {
            stored = writePathsPackage(folder.path(), QStringLiteral("Damaged"));
            QFile meta(QDir(stored).filePath(QStringLiteral("meta.json")));
            ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
            meta.write("not json");
            break;
        }
        case Session::Valid:
            stored = writePathsPackage(folder.path(), QStringLiteral("Valid"));
            break;
        }
        if (!stored.isEmpty())
            platform::UserDefaults::standard().setObjectForKey(QStringList{stored}, ZLDocumentController::sessionKey());
        ZLAppPreferences::setShowsOnnboardWindowAtLaunch(c.welcomePreference);

        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        ZLDocumentController& documents = ZLDocumentController::shared();
        EXPECT_EQ(documents.documents().size(), c.documentOpens ? 1u : 0u);
        EXPECT_EQ(alerts.shown.size(), c.alerts) << "a package that fails to open is told once";
        EXPECT_TRUE(ZLAppDelegate::hasVisibleWindows());
        EXPECT_EQ(bool(delegate.onboardWindow()), !c.documentOpens);
        if (c.documentOpens)
            EXPECT_TRUE(windowOf(documents.documents().front())->isVisible());
        if (c.session == Session::Damaged)
            EXPECT_EQ(folderDigest(stored).isEmpty(), false) << "the damaged package is left as it is";
    }
}

TEST(ZLDLaunchPaths, OnlyARestoredDocumentCountsAsReopened)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString damaged = writePathsPackage(folder.path(), QStringLiteral("Damaged"));
    QFile meta(QDir(damaged).filePath(QStringLiteral("meta.json")));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write("{");
    meta.close();
    ZLDocumentController controller;
    EXPECT_FALSE(controller.reopenDocumentForURL(damaged, false));
    EXPECT_FALSE(controller.didReopenAtLeastOneDocument());
    EXPECT_EQ(alerts.shown.size(), 1u);
    // From the recent list: told once as well.
    EXPECT_FALSE(controller.openDocumentWithContentsOfURL(damaged, false));
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_TRUE(controller.reopenDocumentForURL(writePathsPackage(folder.path(), QStringLiteral("Valid")), false));
    EXPECT_TRUE(controller.didReopenAtLeastOneDocument());
    while (!controller.documents().empty())
        controller.closeDocument(controller.documents().front());
}

// ---------------------------------------------------------------------------------------------
// Settings and the window frame

TEST(ZLDSettingsWrites, AnUnwritableSettingsFileIsToldOnce)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    const QString settingsFile =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro")).fileName();
    const QString settingsRoot = QFileInfo(QFileInfo(settingsFile).absolutePath()).absolutePath();
    QTemporaryDir blocked;
    // The settings folder would have to be made inside a regular file: no write can succeed.
    const QString blocker = blocked.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);

    ZLAppDelegate delegate;
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.noteNewRecentDocumentURL(blocked.filePath(QStringLiteral("A.zaltro")));
    delegate.selectDarkTheme();
    testsupport::pumpEvents();
    documents.noteNewRecentDocumentURL(blocked.filePath(QStringLiteral("B.zaltro")));
    testsupport::pumpEvents();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsRoot);

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("Zaltro Cannot Keep Its Settings"));
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(blocker));
}

TEST(ZLDSettingsWrites, TheWindowFrameIsStoredWhenTheResizeRestsOrTheWindowCloses)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString package = writePathsPackage(folder.path(), QStringLiteral("Framed"));
    ZLAppDelegate delegate; // installs the window factory
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto document = documents.openDocumentWithContentsOfURL(package, true);
    ASSERT_TRUE(document);
    ZLDWindow* window = windowOf(document);
    ASSERT_TRUE(window);
    const QString key = QStringLiteral("Zaltro_Framed");
    testsupport::pumpEvents();
    platform::UserDefaults::standard().removeObjectForKey(key);
    int writes = 0;
    const auto counter = QObject::connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged,
                                          [&writes, &key](const QString& changed) { writes += changed == key; });
    for (int step = 0; step < 10; ++step)
        window->resize(900 + 10 * step, 700);
    EXPECT_EQ(writes, 0) << "no disk sync per resize event";
    EXPECT_TRUE(documents.windowControllerOf(document)->windowFrameSavePending());

    window->close();
    testsupport::pumpEvents();
    QObject::disconnect(counter);
    EXPECT_EQ(writes, 1);
    QMainWindow restored;
    ASSERT_TRUE(restored.restoreGeometry(
        QByteArray::fromBase64(platform::UserDefaults::standard().objectForKey(key).toString().toLatin1())));
    EXPECT_EQ(restored.size().width(), 990);
}
