// No work is lost: every way of saving, quitting and launching, driven through the real document
// controller, application delegate and document windows. In each case nothing the user made is
// lost and nothing the user did not choose is replaced.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/inspector/ZLColorWell.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDSaveProgress.h"
#include "app/shell/ZLDTerminationSignals.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDAlerts.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PackageSiblings.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <latch>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace shelltest;

namespace {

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
        removeRecoveryPlaces();
    }
    ~PathsTestScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        ZLDocumentController::setSaveChooser(nullptr);
        removeRecoveryPlaces();
        clearSettings();
    }
    static void removeRecoveryPlaces()
    {
        for (const QString& place : ZLDRecoveryCopies::folders()) {
            QFile::remove(place); // a file a test put in the way
            QDir(place).removeRecursively();
        }
    }
};

ZLDWindow* windowOf(const std::shared_ptr<ZLDocument>& document)
{
    ZLDWindowController* wc = ZLDocumentController::shared().windowControllerOf(document);
    return wc ? wc->window() : nullptr;
}

// Opens the colour dialog of the canvas colour well shown in `window` and runs `quit` once it is
// up, from the event loop (the dialog's own, if it runs one); the dialog.
QPointer<QWidget> quitWithTheColourDialogUp(ZLDWindow* window, const std::function<void()>& quit)
{
    QPointer<ZLColorWell> well;
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] {
        for (auto* candidate : window->findChildren<ZLColorWell*>())
            if (candidate->isVisible())
                well = candidate;
        return well;
    }));
    if (!well)
        return nullptr;
    QPointer<QWidget> dialog;
    bool quitRan = false;
    QTimer::singleShot(0, [&] {
        dialog = well->findChild<QColorDialog*>();
        EXPECT_TRUE(dialog && dialog->isVisible());
        quitRan = true;
        quit();
    });
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return quitRan; }));
    return dialog;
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
        if (c.otherOpen) {
            ASSERT_TRUE(documents.openDocumentWithContentsOfURL(other, false));
        }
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
        if (c.saved) {
            EXPECT_EQ(storedCanvasWidth(lives), kPathsEditedWidth) << "the package holds the edit";
        }
        if (lives != mine) {
            EXPECT_EQ(folderDigest(mine), mineBefore) << "the package saved from is untouched";
        }
        if (!c.saved) {
            EXPECT_EQ(folderDigest(mine), mineBefore) << "a failed save leaves the package as it was";
        }
        if (c.otherReplaced) {
            EXPECT_FALSE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("notes.txt"))));
        } else {
            EXPECT_EQ(folderDigest(other), otherBefore) << "a package the user did not choose is untouched";
        }
        if (!c.saved && !c.answer.isEmpty() && !answered.startsWith(QStringLiteral("Other"))) {
            EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral(".zaltro"))) << "a failed save leaves nothing behind";
        }
        // A write that fails names the project and its folder as the user knows them, never the
        // save's hidden copy beside it.
        if (c.limit == Limit::FullDisk) {
            ASSERT_EQ(alerts.shown.size(), 1u);
            const QString name = c.answer.isEmpty() ? QStringLiteral("Mine.zaltro") : c.answer + QStringLiteral(".zaltro");
            const QString reason = alerts.shown.front().informativeText;
            EXPECT_TRUE(reason.startsWith(QStringLiteral("Couldn't save \"%1\" in \"%2\": couldn't ").arg(name, root)))
                << reason.toStdString();
            EXPECT_FALSE(reason.contains(QStringLiteral("\"%1/.").arg(root))) << reason.toStdString();
        }
    }
}

namespace {

// Runs `fn` on the main thread from a save's writing thread, as the event loop that waits for the
// save runs it, and waits until it has run.
void runOnMainWhileTheSaveWaits(const std::function<void()>& fn)
{
    std::atomic<bool> ran {false};
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            fn();
            ran = true;
        },
        Qt::QueuedConnection);
    while (!ran)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// A Quit or a window's Close pressed while a save is written waits for the save's end. When the
// save fails, neither ends anything, and after the failure the user hears that the window stayed
// open; when it succeeds, the Quit quits and the Close closes. A Close's question answered Save,
// whose save fails, is told the same way.
TEST(ZLDSavePaths, AQuitOrCloseDuringASaveThatFailsLeavesTheWindowOpenAndSaysSo)
{
    enum class Ending { QuitKey, WindowClose, QuestionSave };
    const struct {
        const char* what;
        Ending ending;
        bool fullDisk;
    } cases[] = {
        {"Quit pressed during a failing save", Ending::QuitKey, true},
        {"the window closed during a failing save", Ending::WindowClose, true},
        {"Quit pressed during a save", Ending::QuitKey, false},
        {"the window closed during a save", Ending::WindowClose, false},
        {"the window closed, its question answered Save, the save fails", Ending::QuestionSave, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString mine = QFileInfo(writePathsPackage(folder.path(), QStringLiteral("Mine"))).canonicalFilePath();
        ZLAppDelegate delegate;
        int quits = 0;
        delegate.setQuitHandler([&quits] { ++quits; });
        delegate.applicationDidFinishLaunching({mine});
        ZLDocumentController& documents = ZLDocumentController::shared();
        ASSERT_EQ(documents.documents().size(), 1u);
        const auto document = documents.documents().front();
        ZLDWindow* window = windowOf(document);
        ASSERT_TRUE(window);
        window->show();
        window->activateWindow();
        testsupport::pumpEvents();
        editPathsDocument(document);
        testsupport::pumpEvents();

        const auto endIt = [&] {
            if (c.ending == Ending::QuitKey)
                QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            else
                QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent());
        };
        platform::Document::setWriteRunner([&](const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write) {
            ZLDSaveProgress::run([&](const platform::PackageWriter::ProgressHandler& progress) {
                if (c.ending != Ending::QuestionSave)
                    runOnMainWhileTheSaveWaits(endIt);
                write(progress);
            });
        });
        const auto noRunner = qScopeGuard([] { platform::Document::setWriteRunner(nullptr); });
        {
            std::optional<FullDiskForTest> fullDisk;
            if (c.fullDisk)
                fullDisk.emplace();
            if (c.ending == Ending::QuestionSave) {
                alerts.answer(0);
                window->close();
            } else {
                EXPECT_EQ(documents.saveDocument(document), !c.fullDisk);
            }
            testsupport::pumpEvents();
        }
        testsupport::pumpEvents();

        // What the alerts told of the save and the window (the full disk may also keep the
        // settings from being written, which is told apart).
        QStringList told;
        for (const platform::Alert& alert : alerts.shown)
            if (!alert.messageText.contains(QStringLiteral("Settings")))
                told.append(alert.messageText);
        if (c.fullDisk) {
            EXPECT_EQ(quits, 0);
            ASSERT_EQ(documents.documents().size(), 1u);
            EXPECT_TRUE(window->isVisible()) << "the window stayed open";
            EXPECT_TRUE(document->isDocumentEdited());
            const QStringList expected {QStringLiteral("The document “Mine” could not be saved."),
                                        QStringLiteral("The window of “Mine” stayed open because the save failed.")};
            EXPECT_EQ(c.ending == Ending::QuestionSave ? told.mid(1) : told, expected) << told.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(told.empty()) << told.join(" | ").toStdString();
            EXPECT_EQ(quits, c.ending == Ending::QuitKey ? 1 : 0);
            EXPECT_EQ(storedCanvasWidth(mine), kPathsEditedWidth);
            EXPECT_TRUE(documents.documents().empty()) << "the Quit or Close pressed during the save ended the window";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Quit paths

// A saved project reopened: Add Text then Undo takes the title's edited mark away again, and
// closing asks nothing.
TEST(ZLDSavePaths, UndoingBackToTheSavedProjectTakesTheEditedMarkAway)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString mine = writePathsPackage(folder.path(), QStringLiteral("MyFirst"));
    ZLAppDelegate delegate;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto document = documents.openDocumentWithContentsOfURL(mine, true);
    ASSERT_TRUE(document);
    ZLDWindowController* wc = documents.windowControllerOf(document);
    ASSERT_TRUE(wc && windowOf(document));
    const auto run = [wc](const char* selector) {
        wc->validateCommands();
        QAction* action = wc->commands()->action(QString::fromLatin1(selector));
        ASSERT_TRUE(action && action->isEnabled()) << selector;
        action->trigger();
        testsupport::pumpEvents();
    };
    EXPECT_FALSE(windowOf(document)->isWindowModified());
    run("addTextElement:");
    EXPECT_TRUE(windowOf(document)->isWindowModified());
    run("undo:");
    EXPECT_FALSE(windowOf(document)->isWindowModified()) << "back at the saved project";
    run("redo:");
    EXPECT_TRUE(windowOf(document)->isWindowModified());
    run("undo:");
    windowOf(document)->close();
    testsupport::pumpEvents();
    EXPECT_TRUE(alerts.shown.empty()) << "closing asks nothing";
    EXPECT_TRUE(documents.documents().empty());
}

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
        bool colourDialogUp;      // the quit comes while the canvas colour dialog is up
    };
    const Case cases[] = {
        {"menu Quit, saving", How::MenuQuit, 0, {0}, false, true, false, true, false, 1, false},
        {"menu Quit, cancelled", How::MenuQuit, 0, {1}, false, false, true, false, false, 1, false},
        {"menu Quit, not saving (the user's choice)", How::MenuQuit, 0, {2}, false, true, false, false, false, 1, false},
        {"menu Quit, the save fails", How::MenuQuit, 0, {0}, true, false, true, false, false, 3, false},
        {"last window closed, saving", How::LastWindowClosed, 0, {0}, false, false, false, true, false, 1, false},
        {"SIGTERM", How::Signal, SIGTERM, {}, false, true, true, false, true, 0, false},
        {"SIGINT", How::Signal, SIGINT, {}, false, true, true, false, true, 0, false},
        {"SIGHUP", How::Signal, SIGHUP, {}, false, true, true, false, true, 0, false},
        {"menu Quit with the colour dialog up, not saving", How::MenuQuit, 0, {2}, false, true, false, false, false, 1, true},
        {"menu Quit with the colour dialog up, cancelled", How::MenuQuit, 0, {1}, false, false, true, false, false, 1, true},
        {"SIGTERM with the colour dialog up", How::Signal, SIGTERM, {}, false, true, true, false, true, 0, true},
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
        QPointer<QWidget> colourDialog;
        {
            std::optional<FullDiskForTest> fullDisk;
            if (c.fullDisk)
                fullDisk.emplace();
            const auto quit = [&] {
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
            };
            if (c.colourDialogUp)
                colourDialog = quitWithTheColourDialogUp(windowOf(document), quit);
            else
                quit();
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
        if (!c.packageHoldsEdits) {
            EXPECT_EQ(folderDigest(mine), mineBefore) << "the user's package is never written unasked";
        }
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
        if (!c.quits && c.how == How::MenuQuit) {
            EXPECT_FALSE(ZLDocumentController::shared().documents().empty());
        }
        if (c.colourDialogUp && c.stillOpen && c.how != How::Signal) {
            ASSERT_TRUE(colourDialog);
            EXPECT_TRUE(colourDialog->isVisible()) << "a cancelled quit leaves the dialog up";
        }
        closeAllDocuments();
        testsupport::pumpEvents();
        EXPECT_FALSE(colourDialog) << "the colour dialog goes with its window";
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
        // Titled after the project it was copied from; Save As starts beside that project.
        EXPECT_EQ(windowOf(recovered)->windowTitle(), QStringLiteral("Mine (Recovered)[*]"));
        EXPECT_EQ(documents.suggestedSavePath(recovered),
                  QDir(QFileInfo(folder.path()).absoluteFilePath()).filePath(QStringLiteral("Mine (Recovered).zaltro")));
        QString suggested;
        const QString savedAs = QDir(folder.path()).filePath(QStringLiteral("Recovered.zaltro"));
        ZLDocumentController::setSaveChooser([&](const QString& name) {
            suggested = name;
            return savedAs;
        });
        ASSERT_TRUE(documents.saveDocument(recovered));
        EXPECT_EQ(suggested, QStringLiteral("Mine (Recovered).zaltro"));
        EXPECT_EQ(windowOf(recovered)->windowTitle(), QStringLiteral("Recovered[*]")) << "saved, it has a name of its own";
        EXPECT_TRUE(QFileInfo::exists(copyFolder)) << "kept while its document is open";
        documents.closeDocument(recovered);
        EXPECT_FALSE(QFileInfo::exists(copyFolder)) << "removed once its document closed";
        EXPECT_EQ(storedCanvasWidth(savedAs), kPathsEditedWidth);
        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty());
    }
}

// A sample opened as an untitled copy goes by the sample's name until it is saved under a name
// of its own: the window's title, the name Save proposes, its recovery copy and the question at
// the next launch; the recovered copy is titled and proposed after it, and kept again at another
// signal under the sample's name too.
TEST(ZLDQuitPaths, ASampleCopyGoesByTheSampleNameThroughRecovery)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    ZLDocumentController& documents = ZLDocumentController::shared();
    // The window's title and the name Save proposes.
    const auto expectGoesBy = [&documents](const std::shared_ptr<ZLDocument>& document, const QString& name) {
        ASSERT_TRUE(windowOf(document));
        EXPECT_EQ(windowOf(document)->windowTitle(), name + QStringLiteral("[*]"));
        EXPECT_EQ(QFileInfo(documents.suggestedSavePath(document)).fileName(), name + QStringLiteral(".zaltro"));
    };
    const auto stopBySignal = [](ZLAppDelegate& delegate) {
        const platform::console::Capture console;
        delegate.applicationWillTerminateOnSignal(SIGTERM);
        delegate.applicationWillTerminate();
        closeAllDocuments();
    };
    const auto pendingNames = [] {
        QStringList names;
        for (const ZLDRecoveryCopies::Copy& copy : ZLDRecoveryCopies::pendingCopies())
            names.append(copy.name());
        return names;
    };
    {
        ZLAppDelegate stopped;
        stopped.setQuitHandler([] {});
        stopped.applicationDidFinishLaunching({});
        const std::shared_ptr<ZLDocument> copy =
            documents.openSampleAsUntitled(testsupport::sourcePath(QStringLiteral("resources/samples/Hello Text.zaltro")));
        ASSERT_TRUE(copy);
        editPathsDocument(copy);
        expectGoesBy(copy, QStringLiteral("Hello Text"));
        stopBySignal(stopped);
    }
    EXPECT_EQ(pendingNames(), QStringList{"Hello Text"});

    alerts.answer(0);
    ZLAppDelegate next;
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(QStringLiteral("while “Hello Text” had unsaved changes")))
        << alerts.shown.front().informativeText.toStdString();
    ASSERT_EQ(documents.documents().size(), 1u);
    expectGoesBy(documents.documents().front(), QStringLiteral("Hello Text (Recovered)"));
    // Stopped again before it was saved: the copy kept again has the project's name.
    stopBySignal(next);
    EXPECT_EQ(pendingNames(), QStringList{"Hello Text"});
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
// Questions ended by a signal: the quitting application ends the question's own event loop, so
// the question comes back with no button chosen. Each counts that as its Cancel: nothing the
// question was about is done, the unsaved changes are in a recovery copy and the package is as
// it was.

namespace {

// A package of an older model version (opening it asks to update it), in `folder`.
QString writeOlderPackage(const QString& folder)
{
    const QString package = writePathsPackage(folder, QStringLiteral("Older"));
    testsupport::writeFile(QDir(package).filePath(QStringLiteral("meta.json")), "{ \"modelVersion\" : 21 }");
    return package;
}

// Another live instance of the application holding a copy: a process of its own that holds the
// copy's lock until it is stopped.
class OtherInstanceHolding {
public:
    explicit OtherInstanceHolding(const QString& copyFolder)
    {
        // The shell opens the lock file, locks it and becomes the process that holds it.
        m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                               QStringLiteral("exec 9>>\"$0\" && flock --nonblock 9 && echo held && exec sleep 600"),
                                               copyFolder + QStringLiteral(".lock")});
        m_held = m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)
            && m_process.readAllStandardOutput().contains("held");
    }
    ~OtherInstanceHolding()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool held() const { return m_held; }

private:
    QProcess m_process;
    bool m_held = false;
};

// A copy written by an earlier run that is over: what a stopped delegate leaves; its folder.
QString recoveryCopyOfEarlierRun(const QString& folder, const QString& name)
{
    const QString package = writePathsPackage(folder, name);
    // Copies of runs before are neither opened nor discarded.
    ScriptedAlerts alerts;
    for (int i = 0; i < 4; ++i)
        alerts.answer(platform::AlertResponse::noAnswer);
    ZLAppDelegate stopped;
    stopped.setQuitHandler([] {});
    stopped.applicationDidFinishLaunching({package});
    editPathsDocument(ZLDocumentController::shared().documentForURL(package));
    {
        const platform::console::Capture console;
        stopped.applicationWillTerminateOnSignal(SIGTERM);
    }
    stopped.applicationWillTerminate();
    closeAllDocuments();
    // The next launch restores no session: only the copies are offered.
    platform::UserDefaults::standard().removeObjectForKey(ZLDocumentController::sessionKey());
    // The run is over: its process no longer holds its copies.
    QString copyFolder;
    for (const auto& copy : ZLDRecoveryCopies::pendingCopies()) {
        ZLDRecoveryCopies::release(copy.folder);
        if (copy.name() == name)
            copyFolder = copy.folder;
    }
    return copyFolder;
}

QString writeSmallImage(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("star.png"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(picture.save(path));
    return path;
}

} // namespace

TEST(ZLDInterruptedQuestions, AQuestionEndedByASignalCountsAsCancel)
{
    struct World {
        ZLAppDelegate& delegate;
        std::shared_ptr<ZLDocument> document;
        QString folder;
        QString mine;
    };
    struct Case {
        const char* what;
        QString question;                  // the message of the alert the signal ends
        std::function<void(World&)> ask;   // brings the question up
        std::function<void(World&)> check; // nothing it was about was done
    };
    const auto stillOpenAndEdited = [](World& world) {
        ASSERT_EQ(ZLDocumentController::shared().documents().size(), 1u);
        EXPECT_TRUE(world.document->isDocumentEdited());
    };
    const Case cases[] = {
        {"the close question of the window", QStringLiteral("Do you want to save the changes made to the document “Mine”?"),
         [](World& world) { windowOf(world.document)->close(); }, stillOpenAndEdited},
        {"the close question of Quit", QStringLiteral("Do you want to save the changes made to the document “Mine”?"),
         [](World& world) { EXPECT_FALSE(world.delegate.terminate()); }, stillOpenAndEdited},
        {"the close command's question", QStringLiteral("Do you want to save the changes made to the document “Mine”?"),
         [](World& world) {
             ZLDocumentController::shared().windowControllerOf(world.document)->commands()->sendAction(QStringLiteral("performClose:"));
         },
         stillOpenAndEdited},
        {"the replace question of Save As", QStringLiteral("“Other.zaltro” already exists. Do you want to replace it?"),
         [](World& world) {
             const QString other = writePathsPackage(world.folder, QStringLiteral("Other"), true);
             ZLDocumentController::setSaveChooser([other](const QString&) { return other.chopped(7); });
             EXPECT_FALSE(ZLDocumentController::shared().saveDocumentAs(world.document));
         },
         [](World& world) {
             EXPECT_TRUE(QFileInfo::exists(QDir(world.folder).filePath(QStringLiteral("Other.zaltro/notes.txt"))))
                 << "the other package is not replaced";
             EXPECT_EQ(world.document->fileURL(), std::optional<QString>(world.mine));
         }},
        {"the update question of an old package", QStringLiteral("Project Needs to Be Updated"),
         [](World& world) {
             const QString legacy = writeOlderPackage(world.folder);
             const QByteArray before = folderDigest(legacy);
             EXPECT_FALSE(ZLDocumentController::shared().openDocumentWithContentsOfURL(legacy, true));
             EXPECT_EQ(folderDigest(legacy), before) << "not updated";
         },
         stillOpenAndEdited},
        {"the destructive operation question", QStringLiteral("About to Perform Destructive Operation"),
         [](World& world) {
             const auto project = world.document->project();
             const auto text = ZLTextElement::create();
             text->setProject(project);
             text->setName(QStringLiteral("Keyed"));
             project->canvas()->insertSubelement(text, 0);
             const auto animation = project->animationsManager()->addNewEmptyAnimation();
             project->animationsManager()->setSelectedAnimation(animation);
             text->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(5.0f, 100);
             world.document->selectionManager()->selectElement(text);
             ZLDocumentController::shared().windowControllerOf(world.document)->deleteSelection();
         },
         [](World& world) { EXPECT_EQ(world.document->project()->canvas()->subelements().size(), 1u) << "not deleted"; }},
        {"the image name question", QStringLiteral("Image Name Taken"),
         [](World& world) {
             ZLDWindowController* wc = ZLDocumentController::shared().windowControllerOf(world.document);
             const QString image = writeSmallImage(world.folder);
             wc->addImagesAsMask({image}, false);
             EXPECT_TRUE(wc->addImagesAsMask({image, image}, false).empty());
         },
         [](World& world) { EXPECT_EQ(world.document->project()->imageSetManager()->allImageSets().size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString mine = writePathsPackage(root, QStringLiteral("Mine"));
        const QByteArray mineBefore = folderDigest(mine);
        ZLAppDelegate delegate;
        int quits = 0;
        delegate.setQuitHandler([&quits] { ++quits; });
        delegate.applicationDidFinishLaunching({mine});
        ASSERT_EQ(ZLDocumentController::shared().documents().size(), 1u);
        World world {delegate, ZLDocumentController::shared().documents().front(), root, mine};
        editPathsDocument(world.document);
        // The signal comes while the first question is up; the quitting application ends it
        // and every later one unanswered.
        alerts.whileShown = [&delegate](const platform::Alert&) {
            if (!delegate.terminatedBySignal())
                delegate.applicationWillTerminateOnSignal(SIGTERM);
        };
        for (int i = 0; i < 4; ++i)
            alerts.answer(platform::AlertResponse::noAnswer);

        {
            const platform::console::Capture console;
            c.ask(world);
            testsupport::pumpEvents();
        }

        ASSERT_FALSE(alerts.shown.empty());
        EXPECT_EQ(alerts.shown.front().messageText, c.question);
        EXPECT_EQ(quits, 1) << "the application quits";
        c.check(world);
        EXPECT_EQ(folderDigest(mine), mineBefore) << "the package is never saved unasked";
        const auto copies = ZLDRecoveryCopies::pendingCopies();
        ASSERT_EQ(copies.size(), 1u) << "the unsaved changes are in a recovery copy";
        EXPECT_EQ(storedCanvasWidth(copies.front().package), kPathsEditedWidth);
    }
}

// The launch question itself: a signal while it is up leaves the copies for the next launch
// (neither opened nor discarded) and ends the launch.
TEST(ZLDInterruptedQuestions, ASignalDuringTheLaunchQuestionKeepsTheCopiesForTheNextLaunch)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString copyFolder = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Mine"));
    ASSERT_FALSE(copyFolder.isEmpty());

    ZLAppDelegate next;
    int quits = 0;
    next.setQuitHandler([&quits] { ++quits; });
    alerts.whileShown = [&next](const platform::Alert&) { next.applicationWillTerminateOnSignal(SIGTERM); };
    alerts.answer(platform::AlertResponse::noAnswer);
    {
        const platform::console::Capture console;
        next.applicationDidFinishLaunching({});
    }
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("Zaltro Kept Unsaved Changes"));
    EXPECT_TRUE(next.terminatedBySignal()) << "the launch ends: the application does not run on";
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(ZLDocumentController::shared().documents().empty()) << "nothing opened";
    EXPECT_FALSE(next.onboardWindow()) << "nothing more shown";
    const auto after = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(after.size(), 1u) << "the copy is kept, not discarded";
    EXPECT_EQ(after.front().folder, copyFolder);
}

// The presenters: a box that ends with no button clicked answers no button, which the alert's
// cancel button stands for; never the first button.
TEST(ZLDInterruptedQuestions, ABoxEndedWithoutAClickIsNoAnswer)
{
    struct Case {
        QStringList buttons;
        int cancelButton;
        int expected;
    };
    const Case cases[] = {
        {{QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")}, 1, 1},
        {{QStringLiteral("Cancel"), QStringLiteral("Replace")}, 0, 0},
        {{QStringLiteral("Open"), QStringLiteral("Discard")}, -1, platform::AlertResponse::noAnswer},
    };
    const platform::alerts::Presenter previous = platform::alerts::setPresenter(&ZLDAlertPresenter::present);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.join(QLatin1Char('/')).toStdString());
        platform::Alert alert;
        alert.messageText = QStringLiteral("A question");
        alert.buttons = c.buttons;
        alert.cancelButton = c.cancelButton;
        alert.showsSuppressionButton = true;
        // Ended the way a quitting application ends it: the box goes with no button clicked.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->hide();
        });
        const platform::AlertResponse response = platform::alerts::runModal(alert);
        EXPECT_EQ(response.button, c.expected);
        EXPECT_FALSE(response.suppressionButtonChecked);
    }
    platform::alerts::setPresenter(previous);
    // The window alerts answer their last button, the one that changes nothing.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->hide();
    });
    EXPECT_EQ(ZLDRunAlert(nullptr, {QStringLiteral("Scale?"), QString(), {QStringLiteral("Proceed"), QStringLiteral("Cancel")}}), 1);
}

// ---------------------------------------------------------------------------------------------
// The signals themselves

TEST(ZLDQuitPaths, EverySignalIsHandledAndAnIgnoredOneStaysIgnored)
{
    // A second signal of the same kind reaches the handler too (not the default action, which
    // would end the process unsaved).
    for (const int signalNumber : ZLDTerminationSignals::handledSignals) {
        SCOPED_TRACE(signalNumber);
        std::vector<int> received;
        ZLDTerminationSignals signalsToLoop([&received](int number) { received.push_back(number); });
        ASSERT_TRUE(signalsToLoop.handles(signalNumber));
        ::raise(signalNumber);
        EXPECT_TRUE(testsupport::pumpEventsUntil([&received] { return received.size() == 1; }));
        ::raise(signalNumber);
        EXPECT_TRUE(testsupport::pumpEventsUntil([&received] { return received.size() == 2; }));
        EXPECT_EQ(received, (std::vector<int>{signalNumber, signalNumber}));
    }
    // Started under nohup: SIGHUP was ignored and stays so; the others are handled.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);
    std::vector<int> received;
    {
        ZLDTerminationSignals signalsToLoop([&received](int number) { received.push_back(number); });
        EXPECT_FALSE(signalsToLoop.handles(SIGHUP));
        EXPECT_TRUE(signalsToLoop.handles(SIGTERM));
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        EXPECT_TRUE(testsupport::pumpEventsUntil([&received] { return !received.empty(); }));
        testsupport::pumpEvents();
    }
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
    struct sigaction after = {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "put back as it was found";
    ::sigaction(SIGHUP, &previous, nullptr);
}

// A second signal while the first is handled asks only to quit again: no second copy.
TEST(ZLDQuitPaths, ASecondSignalWritesNoSecondCopy)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString mine = writePathsPackage(folder.path(), QStringLiteral("Mine"));
    ZLAppDelegate delegate;
    int quits = 0;
    delegate.setQuitHandler([&quits] { ++quits; });
    delegate.applicationDidFinishLaunching({mine});
    editPathsDocument(ZLDocumentController::shared().documents().front());
    const platform::console::Capture console;
    delegate.applicationWillTerminateOnSignal(SIGTERM);
    delegate.applicationWillTerminateOnSignal(SIGINT);
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(ZLDRecoveryCopies::pendingCopies().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// A main thread that never comes back to its event loop. Each case runs in a process of its own,
// whose main thread stays in a sleep of 20 s and then exits with status 0: only the signal can
// end it sooner, and with the signal's status.

namespace {

constexpr std::chrono::milliseconds kStuckPickUpWait {300};

[[noreturn]] void stayStuckThenExit(int status)
{
    std::this_thread::sleep_for(std::chrono::seconds(20));
    std::_Exit(status);
}

// The main thread is stuck right after the signal: it never reads it.
void stuckAfterSignal(int signalNumber)
{
    const ZLDTerminationSignals signalsToLoop([](int) {}, nullptr, kStuckPickUpWait);
    ::raise(signalNumber);
    stayStuckThenExit(0);
}

// Three signals to a stuck main thread whose wait is longer than the case: the third ends it.
void stuckAfterThreeSignals(int signalNumber)
{
    const ZLDTerminationSignals signalsToLoop([](int) {}, nullptr, std::chrono::minutes(1));
    for (int i = 0; i < 3; ++i)
        ::raise(signalNumber);
    stayStuckThenExit(0);
}

// The main thread picks the signal up and its handler takes much longer than the wait (writing
// recovery copies of large projects), while a second signal comes: both wait for the handler,
// which ends the process with status 3.
void slowHandlerWithASecondSignal()
{
    const ZLDTerminationSignals signalsToLoop(
        [](int number) {
            ::raise(number);
            std::this_thread::sleep_for(kStuckPickUpWait * 5);
            std::_Exit(3);
        },
        nullptr, kStuckPickUpWait);
    ::raise(SIGTERM);
    testsupport::pumpEventsUntil([] { return false; }, 20000);
    std::_Exit(0);
}

// The main thread waits for a save whose files keep being written, long past the wait: the
// signal waits for the save, which ends the process with status 5.
void waitingForASaveThatGetsOn()
{
    const ZLDTerminationSignals signalsToLoop([](int) {}, nullptr, kStuckPickUpWait);
    ::raise(SIGTERM);
    for (int file = 0; file < 100; ++file) {
        std::this_thread::sleep_for(kStuckPickUpWait / 10);
        ZLDTerminationSignals::noteProgress();
    }
    std::_Exit(5);
}

// The main thread waits for a save that is in one long call (a sync or a rename on a slow disk)
// for longer than the wait, without a note meanwhile: the signal waits for the save, which ends
// the process with status 6.
void waitingForASaveInOneLongCall()
{
    const ZLDTerminationSignals signalsToLoop([](int) {}, nullptr, kStuckPickUpWait);
    const ZLDTerminationSignals::SaveUnderWay underWay;
    ::raise(SIGTERM);
    std::this_thread::sleep_for(kStuckPickUpWait * 3);
    std::_Exit(6);
}

// A signal picked up at once by a main thread that stays busy afterwards: nothing ends it.
void busyAfterAHandledSignal()
{
    bool received = false;
    const ZLDTerminationSignals signalsToLoop([&received](int) { received = true; }, nullptr, kStuckPickUpWait);
    ::raise(SIGINT);
    testsupport::pumpEventsUntil([&received] { return received; });
    std::this_thread::sleep_for(kStuckPickUpWait * 5);
    std::_Exit(received ? 4 : 0);
}

// Launches with the package `name` in `folder` open and edits it; the edit is in no copy yet.
void launchAndEdit(ZLAppDelegate& delegate, const QString& folder, const QString& name)
{
    delegate.setQuitHandler([] { std::_Exit(9); });
    delegate.applicationDidFinishLaunching({writePathsPackage(folder, name)});
    ASSERT_EQ(ZLDocumentController::shared().documents().size(), 1u);
    editPathsDocument(ZLDocumentController::shared().documents().front());
}

// The main thread works for several pick-up waits (half the patience it is given) right after an
// edit and the signal (a scene that takes seconds to draw): the signal waits for it, and its
// handler keeps the edit in a recovery copy; the quit that follows ends the process with status 9.
void mainThreadBusyAfterAnEdit()
{
    QTemporaryDir folder;
    ZLAppDelegate delegate;
    launchAndEdit(delegate, folder.path(), QStringLiteral("Busy"));
    const ZLDTerminationSignals signalsToLoop([&delegate](int number) { delegate.applicationWillTerminateOnSignal(number); },
                                              nullptr, kStuckPickUpWait);
    ::raise(SIGTERM);
    const auto workUntil = std::chrono::steady_clock::now() + kStuckPickUpWait * 6;
    volatile std::uint64_t work = 0;
    while (std::chrono::steady_clock::now() < workUntil)
        work = work + 1;
    testsupport::pumpEventsUntil([] { return false; }, 20000);
    std::_Exit(0);
}

// The main thread works without end after an edit and the signal (a loop that never returns to the
// event loop): it is given a bounded number of pick-up waits, then the signal ends the process as
// it ends a stuck one. The loop's own end, far later, would exit with status 0.
void mainThreadWorkingWithoutEnd()
{
    QTemporaryDir folder;
    ZLAppDelegate delegate;
    launchAndEdit(delegate, folder.path(), QStringLiteral("Endless"));
    ZLDTerminationSignals signalsToLoop([&delegate](int number) { delegate.applicationWillTerminateOnSignal(number); }, nullptr,
                                        kStuckPickUpWait);
    signalsToLoop.setBeforeEndingUnheard([&delegate] { delegate.applicationWillEndWithMainThreadStuck(); });
    ::raise(SIGTERM);
    const auto workUntil = std::chrono::steady_clock::now() + kStuckPickUpWait * 60;
    volatile std::uint64_t work = 0;
    while (std::chrono::steady_clock::now() < workUntil)
        work = work + 1;
    std::_Exit(0);
}

// The main thread is held (on a latch nothing releases) right after a signal, while the recovery
// copy of the edit, taken as a snapshot before, is still being written on its own thread for
// longer than the pick-up wait: the process ends by the signal once that write has ended.
void mainThreadHeldWhileTheCopyIsWritten()
{
    QTemporaryDir folder;
    ZLAppDelegate delegate;
    launchAndEdit(delegate, folder.path(), QStringLiteral("Held"));
    std::latch writeBegun(1);
    delegate.recoveryKeeper().setTrace([&writeBegun](const QString& line) {
        if (line.startsWith(QStringLiteral("write of change")) && line.endsWith(QStringLiteral("begun"))) {
            writeBegun.count_down();
            std::this_thread::sleep_for(kStuckPickUpWait * 5);
        }
    });
    ZLDTerminationSignals signalsToLoop([&delegate](int number) { delegate.applicationWillTerminateOnSignal(number); }, nullptr,
                                        kStuckPickUpWait);
    signalsToLoop.setBeforeEndingUnheard([&delegate] { delegate.applicationWillEndWithMainThreadStuck(); });
    delegate.recoveryKeeper().copyEditedDocumentsNow();
    writeBegun.wait();
    ::raise(SIGTERM);
    std::latch never(1);
    never.wait();
}

} // namespace

TEST(ZLDTerminationSignalsDeathTest, AStuckMainThreadIsEndedByTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signalNumber : ZLDTerminationSignals::handledSignals) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(stuckAfterSignal(signalNumber), ::testing::KilledBySignal(signalNumber), "");
    }
    EXPECT_EXIT(stuckAfterThreeSignals(SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

TEST(ZLDTerminationSignalsDeathTest, ASignalPickedUpWaitsForItsHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(slowHandlerWithASecondSignal(), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(busyAfterAHandledSignal(), ::testing::ExitedWithCode(4), "");
    EXPECT_EXIT(waitingForASaveThatGetsOn(), ::testing::ExitedWithCode(5), "");
    EXPECT_EXIT(waitingForASaveInOneLongCall(), ::testing::ExitedWithCode(6), "");
}

// No end of a signal loses the edit the copy was taken of: a busy main thread is waited for (its
// handler writes the copy), and a held one ends only once the copy being written has ended. Each
// in a test of its own: a death test's process runs its test up to its own statement.
namespace {

// The death test's process keeps its recovery copies in folders of its own, made in this
// process's temporary folder: the copy of the project `name` it left there holds the edit.
void expectOneCopyHoldingTheEdit(const QString& name)
{
    QStringList copies;
    QDirIterator walk(QDir::tempPath(), {name + QStringLiteral(".zaltro")}, QDir::Dirs | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString package = walk.next();
        if (QFileInfo(QFileInfo(package).absolutePath()).absolutePath().endsWith(QStringLiteral("/Recovery")))
            copies.append(package);
    }
    ASSERT_EQ(copies.size(), 1) << "the edit is kept: " << copies.join(u' ').toStdString();
    EXPECT_EQ(storedCanvasWidth(copies.front()), kPathsEditedWidth);
    QDir(QFileInfo(copies.front()).absolutePath()).removeRecursively();
}

} // namespace

TEST(ZLDTerminationSignalsDeathTest, ASignalToABusyMainThreadWaitsForItsHandlersCopy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PathsTestScope scope;
    EXPECT_EXIT(mainThreadBusyAfterAnEdit(), ::testing::ExitedWithCode(9), "");
    expectOneCopyHoldingTheEdit(QStringLiteral("Busy"));
}

TEST(ZLDTerminationSignalsDeathTest, ASignalToAMainThreadWorkingWithoutEndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PathsTestScope scope;
    EXPECT_EXIT(mainThreadWorkingWithoutEnd(), ::testing::KilledBySignal(SIGTERM), "");
}

TEST(ZLDTerminationSignalsDeathTest, ASignalToAHeldMainThreadEndsOnceTheCopyIsWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PathsTestScope scope;
    EXPECT_EXIT(mainThreadHeldWhileTheCopyIsWritten(), ::testing::KilledBySignal(SIGTERM), "");
    expectOneCopyHoldingTheEdit(QStringLiteral("Held"));
}

// ---------------------------------------------------------------------------------------------
// Recovery copies and other instances, unwritable folders, partial copies

TEST(ZLDRecoveryCopiesTest, ACopyHeldByAnotherLiveInstanceIsNeitherOfferedNorRemoved)
{
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty()) {
        GTEST_SKIP() << "flock is not installed";
    }
    const PathsTestScope scope;
    QTemporaryDir folder;
    const QString held = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Held"));
    const QString free = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Free"));
    ASSERT_FALSE(held.isEmpty());
    ASSERT_FALSE(free.isEmpty());
    OtherInstanceHolding other(held);
    ASSERT_TRUE(other.held());

    const auto copies = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(copies.size(), 1u) << "only the copy no live instance holds";
    EXPECT_EQ(copies.front().folder, free);
    ScriptedAlerts alerts;
    alerts.answer(1); // Discard
    ZLAppDelegate next;
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(QStringLiteral("“Free”")));
    EXPECT_FALSE(alerts.shown.front().informativeText.contains(QStringLiteral("“Held”")));
    EXPECT_FALSE(QFileInfo::exists(free));
    ZLDRecoveryCopies::discardFolder(held);
    EXPECT_TRUE(QFileInfo::exists(QDir(held).filePath(QStringLiteral("Held.zaltro")))) << "never removed under the other instance";
}

TEST(ZLDRecoveryCopiesTest, ACopyOpenInThisInstanceStaysItsOwn)
{
    const PathsTestScope scope;
    QTemporaryDir folder;
    const QString copyFolder = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Mine"));
    ScriptedAlerts alerts;
    alerts.answer(0); // Open
    ZLAppDelegate next;
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    ASSERT_EQ(ZLDocumentController::shared().documents().size(), 1u);
    // Another instance (a lock of its own on the copy) neither gets nor can take the copy.
    const int descriptor = ::open(QFile::encodeName(copyFolder + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    EXPECT_NE(::flock(descriptor, LOCK_EX | LOCK_NB), 0) << "held while its document is open";
    ::close(descriptor);
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto recovered = documents.documents().back();
    ASSERT_TRUE(documents.isRecoveredDocument(recovered));
    documents.closeDocument(recovered);
    EXPECT_FALSE(QFileInfo::exists(copyFolder));
    EXPECT_FALSE(QFileInfo::exists(copyFolder + QStringLiteral(".lock")));
}

// The last place, in the temporary folder other users share, is read and written only while it is
// a real folder of the user's that nobody else may enter: a copy put there through a link, into a
// folder of the user's open to others or into another user's folder is neither offered nor
// touched, and no copy is written there.
TEST(ZLDRecoveryCopiesTest, TheTemporaryFolderPlaceIsUsedOnlyWhilePrivate)
{
    const QStringList places = ZLDRecoveryCopies::folders();
    ASSERT_EQ(places.size(), 3) << places.join(QLatin1Char(' ')).toStdString();
    const QString last = places[2];
    enum class Planted { LinkToOurFolder, OurFolderOpenToOthers, OtherUsersFolder };
    for (const Planted planted : {Planted::LinkToOurFolder, Planted::OurFolderOpenToOthers, Planted::OtherUsersFolder}) {
        SCOPED_TRACE(int(planted));
        const PathsTestScope scope;
        QTemporaryDir folder, users;
        const QString copyFolder = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Mine"));
        ASSERT_FALSE(copyFolder.isEmpty());
        const QString copyName = QFileInfo(copyFolder).fileName();
        if (planted == Planted::OtherUsersFolder) {
            // The temporary folder shared as /tmp is, for the other user to make the place in.
            const QByteArray temporary = QFile::encodeName(QDir::tempPath());
            struct stat info {};
            ASSERT_EQ(::stat(temporary.constData(), &info), 0);
            ASSERT_EQ(::chmod(temporary.constData(), 01777), 0);
            const auto restore = qScopeGuard([&] { ::chmod(temporary.constData(), info.st_mode & 07777); });
            const QByteArray place = QFile::encodeName(last);
            const testsupport::OtherUserStep step = testsupport::runAsOtherUser([&] { return ::mkdir(place.constData(), 0777) == 0 && ::chmod(place.constData(), 0777) == 0; });
            if (step == testsupport::OtherUserStep::NoOtherUser)
                GTEST_SKIP() << "needs to act as another user (run as root)";
            ASSERT_EQ(step, testsupport::OtherUserStep::Done);
            ASSERT_TRUE(QDir().rename(copyFolder, QDir(last).filePath(copyName)));
        } else if (planted == Planted::LinkToOurFolder) {
            ASSERT_TRUE(QDir().rename(copyFolder, QDir(users.path()).filePath(copyName)));
            ASSERT_EQ(::symlink(QFile::encodeName(users.path()).constData(), QFile::encodeName(last).constData()), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(last));
            ASSERT_EQ(::chmod(QFile::encodeName(last).constData(), 0755), 0);
            ASSERT_TRUE(QDir().rename(copyFolder, QDir(last).filePath(copyName)));
        }
        const auto planting = [&] { return testsupport::treeListing(last) + testsupport::treeListing(users.path()); };
        const QStringList before = planting();

        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty());
        // The data and runtime folders cannot be written: the last place is the only one left.
        for (int i = 0; i < 2; ++i) {
            QDir(places[i]).removeRecursively();
            testsupport::writeFile(places[i], "in the way");
        }
        const QString mine = writePathsPackage(folder.path(), QStringLiteral("Other"));
        ZLAppDelegate delegate;
        delegate.setQuitHandler([] {});
        delegate.applicationDidFinishLaunching({mine});
        editPathsDocument(ZLDocumentController::shared().documentForURL(mine));
        platform::console::Capture console;
        delegate.applicationWillTerminateOnSignal(SIGTERM);
        delegate.applicationWillTerminate();
        closeAllDocuments();
        const QString told = console.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(told.contains(QStringLiteral("ERROR: No recovery copy of Other could be written"))) << told.toStdString();
        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty());
        EXPECT_EQ(planting(), before);
    }
}

// Without a runtime folder of the user's, no place is made in a folder named for the user in the
// shared temporary folder but the checked last one.
TEST(ZLDRecoveryCopiesTest, WithoutARuntimeFolderThePlacesAreTheDataFolderAndTheCheckedLastOne)
{
    const QString last = ZLDRecoveryCopies::folders().last();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    for (const QByteArray& unusable : {QByteArray(), QByteArray("relative"), QFile::encodeName(open.path())}) {
        qputenv("XDG_RUNTIME_DIR", unusable);
        const QStringList places = ZLDRecoveryCopies::folders();
        EXPECT_EQ(places, (QStringList {ZLDRecoveryCopies::folder(), last}))
            << unusable.toStdString() << ": " << places.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ZLDRecoveryCopiesTest, AnUnwritableDataFolderSendsTheCopyToTheNextPlaceAndTheLaunchSaysWhere)
{
    struct Case {
        const char* what;
        int blockedPlaces; // how many of the places, in order, cannot be written
    };
    const Case cases[] = {
        {"data folder writable", 0},
        {"data folder unwritable: the runtime folder", 1},
        {"data and runtime folders unwritable: the temporary folder", 2},
        {"no place writable: no copy, told on the console", 3},
    };
    const QStringList places = ZLDRecoveryCopies::folders();
    ASSERT_EQ(places.size(), 3) << places.join(QLatin1Char(' ')).toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        // A file where the folder would go: no user, root neither, can write into it.
        for (int i = 0; i < c.blockedPlaces; ++i)
            testsupport::writeFile(places[i], "in the way");
        const QString mine = writePathsPackage(folder.path(), QStringLiteral("Mine"));
        ZLAppDelegate delegate;
        delegate.setQuitHandler([] {});
        delegate.applicationDidFinishLaunching({mine});
        editPathsDocument(ZLDocumentController::shared().documents().front());
        platform::console::Capture console;
        delegate.applicationWillTerminateOnSignal(SIGTERM);
        delegate.applicationWillTerminate();
        closeAllDocuments();

        const auto copies = ZLDRecoveryCopies::pendingCopies();
        if (c.blockedPlaces == 3) {
            EXPECT_TRUE(copies.empty());
            const QString told = console.lines().join(QLatin1Char('\n'));
            EXPECT_TRUE(told.contains(QStringLiteral("ERROR: No recovery copy of Mine could be written"))) << told.toStdString();
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(QFileInfo(copies.front().folder).absolutePath(), QFileInfo(places[c.blockedPlaces]).absoluteFilePath());
        EXPECT_EQ(storedCanvasWidth(copies.front().package), kPathsEditedWidth);
        EXPECT_TRUE(console.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Kept the unsaved changes of Mine in ") + copies.front().package));
        for (const auto& copy : copies)
            ZLDRecoveryCopies::release(copy.folder);

        alerts.answer(1); // Discard
        ZLAppDelegate next;
        next.setQuitHandler([] {});
        next.applicationDidFinishLaunching({});
        ASSERT_FALSE(alerts.shown.empty());
        const QString told = alerts.shown.back().informativeText;
        EXPECT_EQ(told.contains(copies.front().folder), c.blockedPlaces > 0) << told.toStdString();
        if (c.blockedPlaces > 0) {
            EXPECT_TRUE(told.contains(ZLDRecoveryCopies::folder())) << "says which folder could not be written";
            QFileInfo place(places[c.blockedPlaces]);
            EXPECT_FALSE(place.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther))
                << "a private folder";
        }
    }
}

// The id of a process that has ended.
qint64 endedProcessId()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    EXPECT_TRUE(ended.waitForFinished());
    return ended.processId() ? ended.processId() : 999999999;
}

// A process stopped while it removed a copy (its document was saved, or the copy discarded)
// leaves part of it: never offered, only removed.
TEST(ZLDRecoveryCopiesTest, ACopyWhoseRemovalWasStoppedIsNeverOffered)
{
    enum class Stopped { AfterMovingItAside, InPlaceBeforeMovingAside };
    for (const Stopped stopped : {Stopped::AfterMovingItAside, Stopped::InPlaceBeforeMovingAside}) {
        SCOPED_TRACE(int(stopped));
        const PathsTestScope scope;
        QTemporaryDir folder;
        const QString copyFolder = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Mine"));
        ASSERT_FALSE(copyFolder.isEmpty());
        // What a removal had got through when it was stopped: the record, part of the package.
        QString partial = copyFolder;
        if (stopped == Stopped::AfterMovingItAside) {
            partial = QFileInfo(copyFolder).dir().filePath(QStringLiteral(".removing-") + QFileInfo(copyFolder).fileName());
            ASSERT_TRUE(QDir().rename(copyFolder, partial));
        }
        ASSERT_TRUE(QFile::remove(QDir(partial).filePath(ZLDRecoveryCopies::originFileName())));
        ASSERT_TRUE(QFile::remove(QDir(partial).filePath(QStringLiteral("Mine.zaltro/canvas.json"))));

        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty()) << "half a copy is offered";
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_FALSE(QFileInfo::exists(copyFolder + QStringLiteral(".lock")));
    }
}

// A copy whose writer was stopped between its package's two renames (finished, not yet in
// place) is the only copy of the unsaved edits: it is put in place and offered.
TEST(ZLDRecoveryCopiesTest, AFinishedCopyLeftUnderItsTemporaryNameIsOffered)
{
    const PathsTestScope scope;
    QTemporaryDir folder;
    const QString copyFolder = recoveryCopyOfEarlierRun(folder.path(), QStringLiteral("Mine"));
    ASSERT_FALSE(copyFolder.isEmpty());
    const QString package = QDir(copyFolder).filePath(QStringLiteral("Mine.zaltro"));
    const std::optional<platform::packagesiblings::SaveRecord> record = platform::packagesiblings::readRecord(package);
    ASSERT_TRUE(record);
    const QString finished = QDir(copyFolder).filePath(platform::packagesiblings::siblingName(
        QStringLiteral("Mine.zaltro"), platform::packagesiblings::Role::Saved, pid_t(endedProcessId()), record->saveId));
    ASSERT_TRUE(QDir().rename(package, finished));

    const platform::console::Capture console;
    const std::vector<ZLDRecoveryCopies::Copy> copies = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(copies.size(), 1u) << "the only copy of the edits is not offered";
    EXPECT_EQ(copies.front().package, package);
    EXPECT_EQ(storedCanvasWidth(package), kPathsEditedWidth);
    EXPECT_FALSE(QFileInfo::exists(finished));
    for (const auto& copy : copies)
        ZLDRecoveryCopies::discard(copy);
}

namespace {

// Rewrites a copy's record as `change` makes it.
void changeRecoveryRecord(const QString& copyFolder, const std::function<void(QJsonObject&)>& change)
{
    const QString path = QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName());
    QJsonObject record = QJsonDocument::fromJson(readFile(path)).object();
    change(record);
    writeFile(path, QJsonDocument(record).toJson());
}

} // namespace

// A save killed after it had finished writing its new package leaves it beside the older package
// (under its finished name, or still under the name it was written under); the next launch puts
// it in place, or finds it put in place by a launch before. A recovery copy that the save's own
// run wrote before it then holds nothing the package at the place lacks: it is removed, as the
// save would have withdrawn it, not offered. Copies that may hold changes the package lacks are
// offered as before: one of changes made after that save, one of another run (another instance
// editing the package), one whose record names no save (of an earlier version), and every copy
// while the save is not in place (it replaced a package of an earlier version, which recorded no
// save: the launch keeps it beside that package instead).
TEST(ZLDRecoveryCopiesTest, ACopyWhoseChangesAFinishedSaveHoldsIsNotOffered)
{
    using platform::packagesiblings::Role;
    enum class Found { UnderItsWritingName, UnderItsFinishedName, AlreadyInPlace };
    struct CopyBeforeTheSave {
        const char* what;
        std::function<void(QJsonObject&)> record;
        bool offered;
    };
    const CopyBeforeTheSave before[] = {
        {"written before the save by its run", [](QJsonObject&) {}, false},
        {"of another run", [](QJsonObject& record) { record.insert(QStringLiteral("writerRun"), QStringLiteral("another run")); }, true},
        {"of an earlier version",
         [](QJsonObject& record) {
             record.remove(QStringLiteral("basedOnSave"));
             record.remove(QStringLiteral("writerRun"));
         },
         true},
    };
    struct Launch {
        const char* what;
        Found found;
        bool olderPackageRecordsItsSave;   // else it was saved by an earlier version
        bool putInPlace;                   // the save's package is at the place after the launch
    };
    const Launch launches[] = {
        {"the save's package under the name it was written under", Found::UnderItsWritingName, true, true},
        {"the save's package under its finished name", Found::UnderItsFinishedName, true, true},
        {"the save's package put in place at a launch before", Found::AlreadyInPlace, true, true},
        {"the save's package beside one of an earlier version", Found::UnderItsFinishedName, false, false},
        {"the save's package in place of one of an earlier version", Found::AlreadyInPlace, false, true},
    };
    constexpr double kWidthAfterTheSave = 2345.0;
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.what);
        const Found found = launch.found;
        const PathsTestScope scope;
        QTemporaryDir folder;
        const QString package = writePathsPackage(folder.path(), QStringLiteral("Mine"));
        if (!launch.olderPackageRecordsItsSave) {
            ASSERT_TRUE(QFile::remove(QDir(package).filePath(platform::packagesiblings::recordFileName())));
        }
        const double widthBefore = storedCanvasWidth(package);
        const QString older = QDir(folder.path()).filePath(QStringLiteral("older"));
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(package, false);
        ASSERT_TRUE(document);
        editPathsDocument(document);
        const platform::console::Capture console;
        std::map<QString, const CopyBeforeTheSave*> copies;
        for (const CopyBeforeTheSave& c : before) {
            const std::optional<ZLDRecoveryCopies::Copy> copy = ZLDRecoveryCopies::writeCopy(document);
            ASSERT_TRUE(copy);
            changeRecoveryRecord(copy->folder, c.record);
            copies[copy->folder] = &c;
        }
        // The package the save replaces, kept as it was (its files linked).
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), package, older}), 0);
        ASSERT_TRUE(documents.saveDocument(document));

        document->project()->canvas()->setSize(QSizeF(kWidthAfterTheSave, 900));
        document->updateChangeCount(platform::Document::ChangeType::Done);
        const std::optional<ZLDRecoveryCopies::Copy> after = ZLDRecoveryCopies::writeCopy(document);
        ASSERT_TRUE(after);
        closeAllDocuments();
        // The run is over: its process no longer holds its copies.
        for (const auto& [copyFolder, c] : copies)
            ZLDRecoveryCopies::release(copyFolder);
        ZLDRecoveryCopies::release(after->folder);
        // What a kill after the save had finished writing leaves: its package beside the older one.
        const std::optional<platform::packagesiblings::SaveRecord> saved = platform::packagesiblings::readRecord(package);
        ASSERT_TRUE(saved);
        if (found == Found::AlreadyInPlace) {
            ASSERT_TRUE(QDir(older).removeRecursively());
        } else {
            const QString left = QDir(folder.path()).filePath(platform::packagesiblings::siblingName(
                QStringLiteral("Mine.zaltro"), found == Found::UnderItsFinishedName ? Role::Saved : Role::Saving,
                testsupport::goneProcess(), saved->saveId));
            ASSERT_TRUE(QDir().rename(package, left));
            ASSERT_TRUE(QDir().rename(older, package));
            // (Told by the record: a read of the package would put the save in place itself.)
            ASSERT_EQ(platform::packagesiblings::readRecord(package).has_value(), launch.olderPackageRecordsItsSave);
        }

        ScriptedAlerts alerts;
        for (int i = 0; i < 4; ++i)
            alerts.answer(platform::AlertResponse::noAnswer);
        ZLAppDelegate next;
        next.setQuitHandler([] {});
        next.applicationDidFinishLaunching({});
        ASSERT_TRUE(platform::dispatch::waitForJobs(10000));
        EXPECT_EQ(storedCanvasWidth(package), launch.putInPlace ? kPathsEditedWidth : widthBefore);
        closeAllDocuments();
        QStringList offered;
        for (const auto& copy : ZLDRecoveryCopies::pendingCopies())
            offered.append(copy.folder);
        qsizetype expectedOffered = 1;
        for (const auto& [copyFolder, c] : copies) {
            SCOPED_TRACE(c->what);
            const bool expected = c->offered || !launch.putInPlace;
            expectedOffered += expected ? 1 : 0;
            EXPECT_EQ(offered.contains(copyFolder), expected);
            EXPECT_EQ(QFileInfo::exists(copyFolder), expected);
        }
        // What the launch asked about: each copy offered is named once.
        const auto question = std::find_if(alerts.shown.begin(), alerts.shown.end(), [](const platform::Alert& alert) {
            return alert.messageText == QStringLiteral("Zaltro Kept Unsaved Changes");
        });
        ASSERT_NE(question, alerts.shown.end());
        EXPECT_EQ(question->informativeText.count(QStringLiteral("“Mine”")), expectedOffered) << question->informativeText.toStdString();
        EXPECT_TRUE(offered.contains(after->folder)) << "a copy of changes made after the save";
        EXPECT_EQ(storedCanvasWidth(after->package), kWidthAfterTheSave);
    }
}

// A copy's writer killed on the way leaves its package beside the copy's place and its entry in
// the journal of saves, as any save does. The launch's sweep of interrupted saves leaves it to the
// recovery copies: no project is put back inside a recovery folder, and the copy is offered when
// its writer had finished, never when it had not.
TEST(ZLDRecoveryCopiesTest, TheLaunchLeavesWhatACopysKilledWriterLeftToTheRecoveryCopies)
{
    using platform::packagesiblings::Role;
    struct Case {
        const char* what;
        Role left;    // the name the package was under when its writer was killed
        bool offered;
    };
    for (const Case& c : {Case{"finished, not yet in place", Role::Saved, true}, Case{"half written", Role::Saving, false}}) {
        SCOPED_TRACE(c.what);
        const PathsTestScope scope;
        platform::PackageWriter::setJournalFolder(ZLDocumentController::savesJournalFolder());
        const auto noJournal = qScopeGuard([] { platform::PackageWriter::setJournalFolder({}); });
        // What the killed process left, made as it would have: the copy's folder with its record,
        // the package under the save's hidden name, and the save's entry in the journal.
        const pid_t writer = testsupport::goneProcess();
        const QString copyFolder = QDir(ZLDRecoveryCopies::folder()).filePath(QStringLiteral("20260101-120000-%1-1").arg(writer));
        ASSERT_TRUE(QDir().mkpath(copyFolder));
        writeFile(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()), "{}");
        const QString package = writePathsPackage(copyFolder, QStringLiteral("Mine"));
        const double width = storedCanvasWidth(package);
        const std::optional<platform::packagesiblings::SaveRecord> record = platform::packagesiblings::readRecord(package);
        ASSERT_TRUE(record);
        const QString left = QDir(copyFolder).filePath(platform::packagesiblings::siblingName(QStringLiteral("Mine.zaltro"), c.left, writer, record->saveId));
        ASSERT_TRUE(QDir().rename(package, left));
        if (c.left == Role::Saving) {
            // A save writes its record, and the canvas file, last.
            ASSERT_TRUE(QFile::remove(QDir(left).filePath(platform::packagesiblings::recordFileName())));
            ASSERT_TRUE(QFile::remove(QDir(left).filePath(QStringLiteral("canvas.json"))));
        }
        const QString entry = platform::packagesiblings::journalSave(package, record->saveId);
        ASSERT_FALSE(entry.isEmpty());
        ASSERT_TRUE(QFile::rename(entry, QFileInfo(entry).dir().filePath(QStringLiteral("%1-%2.json").arg(writer).arg(record->saveId))));
        ASSERT_TRUE(platform::PackageWriter::packagesOfInterruptedSaves().contains(package));

        ScriptedAlerts alerts;
        alerts.answer(platform::AlertResponse::noAnswer);
        ZLAppDelegate next;
        next.setQuitHandler([] {});
        {
            const platform::console::Capture console;
            next.applicationDidFinishLaunching({});
        }
        ASSERT_TRUE(platform::dispatch::waitForJobs(10000));
        // What the alerts told of the save and the window (the full disk may also keep the
        // settings from being written, which is told apart).
        QStringList told;
        for (const platform::Alert& alert : alerts.shown)
            if (!alert.messageText.contains(QStringLiteral("Settings")))
                told.append(alert.messageText);
        EXPECT_EQ(told.join(u'\n').toStdString(), c.offered ? "Zaltro Kept Unsaved Changes" : "");
        EXPECT_FALSE(platform::PackageWriter::packagesOfInterruptedSaves().contains(package)) << "the journal still names the copy";
        const std::vector<ZLDRecoveryCopies::Copy> kept = ZLDRecoveryCopies::pendingCopies();
        if (c.offered) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept.front().package, package);
            EXPECT_EQ(entriesOf(copyFolder), (QStringList{QStringLiteral("Mine.zaltro"), ZLDRecoveryCopies::originFileName()}));
            EXPECT_EQ(storedCanvasWidth(package), width);
        } else {
            EXPECT_TRUE(kept.empty()) << "half a copy is offered";
            EXPECT_FALSE(QFileInfo::exists(copyFolder));
        }
        for (const auto& copy : kept)
            ZLDRecoveryCopies::discard(copy);
    }
}

// A copy whose writer was stopped before its package was complete (a partial package, only the
// origin record) is never offered; it is removed once no live process holds it.
TEST(ZLDRecoveryCopiesTest, PartialCopiesOfDeadProcessesAreSwept)
{
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty()) {
        GTEST_SKIP() << "flock is not installed";
    }
    const PathsTestScope scope;
    const QString place = ZLDRecoveryCopies::folder();
    QDir().mkpath(place);
    const QString dead = QDir(place).filePath(QStringLiteral("20260101-120000-4242-1"));
    const QString alive = QDir(place).filePath(QStringLiteral("20260101-120000-4343-1"));
    for (const QString& copyFolder : {dead, alive}) {
        QDir().mkpath(QDir(copyFolder).filePath(QStringLiteral(".Mine.zaltro.saving-ab12")));
        testsupport::writeFile(QDir(copyFolder).filePath(QStringLiteral(".Mine.zaltro.saving-ab12/canvas.json")), "{");
        testsupport::writeFile(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()), "{}");
    }
    // A lock left by a process gone, its copy gone already.
    const QString orphanedLock = QDir(place).filePath(QStringLiteral("20260101-110000-4141-1.lock"));
    testsupport::writeFile(orphanedLock, QByteArray());
    OtherInstanceHolding writer(alive);
    ASSERT_TRUE(writer.held());

    EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty()) << "a partial copy is never offered";
    EXPECT_FALSE(QFileInfo::exists(dead)) << "its writer is gone: swept";
    EXPECT_FALSE(QFileInfo::exists(dead + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(orphanedLock));
    EXPECT_TRUE(QFileInfo::exists(QDir(alive).filePath(QStringLiteral(".Mine.zaltro.saving-ab12/canvas.json"))))
        << "its writer is still at work";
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
        if (c.documentOpens) {
            EXPECT_TRUE(windowOf(documents.documents().front())->isVisible());
        }
        if (c.session == Session::Damaged) {
            EXPECT_EQ(folderDigest(stored).isEmpty(), false) << "the damaged package is left as it is";
        }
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

// A package whose name is not valid UTF-8 cannot be reached by the name the application gets: an
// alert says so (and not that it is no package).
TEST(ZLDLaunchPaths, APackageNameThatIsNotUtf8IsRefusedSayingWhy)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QByteArray raw = QFile::encodeName(folder.path()) + "/caf\xe9.zaltro";
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    // Removed by its bytes: the temporary folder cannot remove a name Qt cannot decode, and would
    // be left behind with it.
    const std::unique_ptr<const char, void (*)(const char*)> removed(raw.constData(), [](const char* path) { ::rmdir(path); });
    ZLDocumentController controller;
    QString error;
    EXPECT_FALSE(controller.openDocumentWithContentsOfURL(QFile::decodeName(raw), false, &error));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(QStringLiteral("is not valid UTF-8")))
        << alerts.shown.front().informativeText.toStdString();
    EXPECT_EQ(error, alerts.shown.front().informativeText);
}

// An animation and an image that do not read are both named, with their reasons, in one alert
// once the document is open.
TEST(ZLDLaunchPaths, WhatTheProjectLeftOutIsToldInOneAlert)
{
    const PathsTestScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString package = writePathsPackage(folder.path(), QStringLiteral("Parts"));
    const QString image = QStringLiteral("1A000000-0000-4000-8000-000000000002.png");
    const QString animation = QStringLiteral("A0000000-0000-4000-8000-0000000000A1.json");
    writeFile(QDir(package).filePath(QStringLiteral("images.json")),
              QByteArray(R"({")") + image.toUtf8()
                  + R"(":{"identifier":"1A000000-0000-4000-8000-000000000002","name":"photo","scale":1,"format":"png","imageType":{"type":0}}})");
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(package).filePath(QStringLiteral("images/") + image)).constData(), 0600), 0);
    QDir(package).mkpath(QStringLiteral("animations"));
    writeFile(QDir(package).filePath(QStringLiteral("animations/") + animation), QByteArray("{\"identifier\": "));

    const platform::console::Capture quiet;
    ZLDocumentController controller;
    const auto document = controller.openDocumentWithContentsOfURL(package, false);
    ASSERT_TRUE(document);
    ASSERT_EQ(alerts.shown.size(), 1u);
    const platform::Alert& alert = alerts.shown.front();
    EXPECT_TRUE(alert.messageText.contains(QStringLiteral("Parts.zaltro"))) << alert.messageText.toStdString();
    // The counts by reason at once, each part in the list with its reason.
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("1 image in the images folder is no regular file.")))
        << alert.informativeText.toStdString();
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("1 animation file cannot be read."))) << alert.informativeText.toStdString();
    const QString listed = alert.detailLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(listed.contains(QStringLiteral("The image file \"") + image + QStringLiteral("\": it is a named pipe (FIFO), not a regular file")))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("The animation file \"") + animation)) << listed.toStdString();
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
    platform::UserDefaults::setSettingsFolder(blocker);

    ZLAppDelegate delegate;
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.noteNewRecentDocumentURL(blocked.filePath(QStringLiteral("A.zaltro")));
    delegate.selectDarkTheme();
    testsupport::pumpEvents();
    documents.noteNewRecentDocumentURL(blocked.filePath(QStringLiteral("B.zaltro")));
    testsupport::pumpEvents();
    platform::UserDefaults::setSettingsFolder(settingsRoot);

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
