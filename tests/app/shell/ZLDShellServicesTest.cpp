// The services under the windows: key equivalents, user defaults and their bindings, the
// document controller (open, recent list, session, failures) and alerts through one presenter.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDDefaultsBinding.h"
#include "app/shell/ZLDKeyEquivalents.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDFileDialogFolder.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <map>
#include <vector>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// A package written the way a saved project is.
QString writePackage(const QDir& folder, const QString& name)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->canvas()->setSize(QSizeF(320, 240));
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString path = folder.filePath(name + QStringLiteral(".zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), path);
    return path;
}

void closeAll()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    while (!documents.documents().empty())
        documents.closeDocument(documents.documents().front());
}

} // namespace

TEST(ZLDKeyEquivalents, DesktopModifiersBecomeQtModifiers)
{
    const struct {
        const char* text;
        QKeySequence expected;
    } cases[] = {
        {"⌘I", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"⇧⌘G", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {"⌘]", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {"⌘[", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {"⌘+", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {"⌘-", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"⌘0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"⌘ Enter", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"⌥⌘D", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
        {"⌃⌘F", QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F)},
        {"⌫", QKeySequence(Qt::Key_Backspace)},
        {"", QKeySequence()},
        {"⌘", QKeySequence()},
        {"⌘Tab", QKeySequence()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZLDKeyEquivalents::keySequence(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(ZLDUserDefaults, ChangesAreAnnouncedAndBoundControlsFollowBothWays)
{
    clearSettings();
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QStringList changes;
    const QMetaObject::Connection heard = QObject::connect(&defaults, &platform::UserDefaults::valueChanged,
                                                           [&changes](const QString& key) { changes.append(key); });
    QAction item;
    QCheckBox box;
    ZLDDefaultsBinding::bindChecked(&item, ZLDefaults_ShowsGuidelines);
    ZLDDefaultsBinding::bindChecked(&box, ZLDefaults_ShowsGuidelines);
    EXPECT_TRUE(item.isChecked()) << "the registered default";

    item.trigger();
    EXPECT_FALSE(ZLAppPreferences::showsGuidelines());
    EXPECT_FALSE(box.isChecked());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first(), ZLDefaults_ShowsGuidelines);

    ZLAppPreferences::setShowsGuidelines(true);
    EXPECT_TRUE(item.isChecked());
    EXPECT_TRUE(box.isChecked());
    ZLAppPreferences::setShowsGuidelines(true);
    EXPECT_EQ(changes.count(), 2) << "an unchanged value announces nothing";
    QObject::disconnect(heard);
}

TEST(ZLDocumentControllerTest, OpensEachPackageOnceAndKeepsARecentList)
{
    clearSettings();
    ScriptedAlerts alerts;
    const ZLAppDelegate delegate; // installs the window factory
    QTemporaryDir folder;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const QString first = writePackage(QDir(folder.path()), QStringLiteral("First"));
    const QString second = writePackage(QDir(folder.path()), QStringLiteral("Second"));

    const auto opened = documents.openDocumentWithContentsOfURL(first, false);
    ASSERT_TRUE(opened);
    EXPECT_EQ(documents.openDocumentWithContentsOfURL(first + QStringLiteral("/"), false), opened);
    EXPECT_EQ(documents.documents().size(), 1u);
    ASSERT_TRUE(documents.windowControllerOf(opened)) << "the factory made the window controller";
    EXPECT_EQ(documents.windowControllerOf(opened)->document(), opened);
    ASSERT_TRUE(documents.openDocumentWithContentsOfURL(second, false));
    EXPECT_EQ(documents.recentDocumentURLs(), (QStringList {QFileInfo(second).canonicalFilePath(), QFileInfo(first).canonicalFilePath()}));
    documents.noteNewRecentDocumentURL(first);
    EXPECT_EQ(documents.recentDocumentURLs().front(), QFileInfo(first).canonicalFilePath());
    EXPECT_TRUE(alerts.shown.empty());

    // The session is what is open; reopening it marks the launch as a restore.
    EXPECT_EQ(platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()).size(), 2);
    closeAll();
    EXPECT_TRUE(platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()).isEmpty());
    platform::UserDefaults::standard().setObjectForKey(QStringList {first, folder.filePath(QStringLiteral("Gone.zaltro"))},
                                                       ZLDocumentController::sessionKey());
    EXPECT_EQ(documents.restoreSession(), 1);
    EXPECT_TRUE(documents.didReopenAtLeastOneDocument());
    EXPECT_TRUE(alerts.shown.empty()) << "a package gone since is dropped quietly";
    closeAll();

    documents.clearRecentDocuments();
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty());
}

TEST(ZLDocumentControllerTest, AnUnchangedSessionIsNotWrittenAgain)
{
    clearSettings();
    ScriptedAlerts alerts;
    const ZLAppDelegate delegate;
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.saveSession();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro"));
    // Cleared settings leave no file; an unrelated value makes one whose time can be watched.
    settings.setValue(QStringLiteral("AnUnrelatedTestValue"), 1);
    settings.sync();
    const QString settingsFile = settings.fileName();
    ASSERT_TRUE(QFileInfo::exists(settingsFile));
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto settingsTime = [&] { return QFileInfo(settingsFile).fileTime(QFileDevice::FileModificationTime); };
    {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(documents.restoreSession(), 0);
    documents.saveSession();
    EXPECT_EQ(settingsTime(), past) << "nothing to restore, nothing written";

    QTemporaryDir folder;
    ASSERT_TRUE(documents.openDocumentWithContentsOfURL(writePackage(QDir(folder.path()), QStringLiteral("Open")), false));
    EXPECT_NE(settingsTime(), past) << "a changed session is written";
    EXPECT_EQ(platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()).size(), 1);
    closeAll();
}

// Two running instances store one session: each, as its documents open and close and as it
// quits, replaces only its own entries (what it recorded, or reopened at launch), so the next
// launch reopens what both had open when they quit. Each controller stands for an instance: it
// holds its own project locks, and both read and write the one settings file.
TEST(ZLDocumentControllerTest, TwoInstancesKeepEachOthersPartOfTheSession)
{
    struct Case {
        const char* name;
        QStringList lastSession; // what the run before left, restored by the first instance
        QStringList openedByFirst;
        QStringList openedBySecond;
        QStringList closedByFirst; // before quitting
        QStringList closedBySecond;
        bool secondQuitsFirst;
        QStringList reopened;
        // Once the first has ended (quit, or killed: its session not stored again), the second,
        // the only instance left, opens and closes these.
        QStringList openedAndClosedBySecondAlone = {};
        bool firstKilled = false;
    };
    const Case cases[] = {
        {"the first quits, then the second", {}, {"A1", "A2"}, {"B1", "B2"}, {}, {}, false, {"A1", "A2", "B1", "B2"}},
        {"the second quits, then the first", {}, {"A1", "A2"}, {"B1", "B2"}, {}, {}, true, {"A1", "A2", "B1", "B2"}},
        {"a document closed before quitting goes", {}, {"A1"}, {"B1", "B2"}, {}, {"B2"}, false, {"A1", "B1"}},
        {"a reopened project the user closed goes", {"Left"}, {"A1"}, {"B1"}, {"Left"}, {}, true, {"A1", "B1"}},
        {"a reopened project left open stays", {"Left"}, {"A1"}, {"B1"}, {}, {}, false, {"A1", "B1", "Left"}},
        {"a project open in both stays while one has it", {}, {"Both", "A1"}, {"Both", "B1"}, {}, {"Both"}, false,
         {"A1", "B1", "Both"}},
        {"a project of an instance that quit, then closed in the other, goes", {}, {"A1", "A2"}, {"B1"}, {}, {}, false,
         {"A2", "B1"}, {"A1"}},
        {"a project of an instance that was killed, then closed in the other, goes", {}, {"A1", "A2"}, {"B1"}, {}, {}, false,
         {"A2", "B1"}, {"A1"}, true},
    };
    // The process's own controller is made first, so that none of the instances below is it.
    ZLDocumentController::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSettings();
        ScriptedAlerts alerts;
        const platform::console::Capture console;
        QTemporaryDir folder;
        std::map<QString, QString> packages;
        for (const char* name : {"A1", "A2", "B1", "B2", "Left", "Both"})
            packages[name] = writePackage(QDir(folder.path()), name);
        const auto pathsOf = [&packages](const QStringList& names) {
            QStringList paths;
            for (const QString& name : names)
                paths.append(packages.at(name));
            return paths;
        };
        const auto namesOpenIn = [](const ZLDocumentController& instance) {
            QStringList names;
            for (const auto& document : instance.documents())
                names.append(QFileInfo(*document->fileURL()).completeBaseName());
            names.sort();
            return names.join(QStringLiteral(", ")).toStdString();
        };
        const auto close = [&packages](ZLDocumentController& instance, const QStringList& names) {
            for (const QString& name : names)
                instance.closeDocument(instance.documentForURL(packages.at(name)));
        };
        // Quitting as the application does: the session is stored, then the windows go. A killed
        // instance stores nothing more; its project locks go with it.
        const auto quit = [](std::unique_ptr<ZLDocumentController>& instance, bool killed = false) {
            if (!killed)
                instance->saveSession();
            instance->setTerminating(true);
            while (!instance->documents().empty())
                instance->closeDocument(instance->documents().front());
            instance.reset();
        };
        platform::UserDefaults::standard().setObjectForKey(pathsOf(c.lastSession), ZLDocumentController::sessionKey());

        auto first = std::make_unique<ZLDocumentController>();
        first->restoreSession();
        for (const QString& path : pathsOf(c.openedByFirst))
            ASSERT_TRUE(first->openDocumentWithContentsOfURL(path, false));
        auto second = std::make_unique<ZLDocumentController>();
        second->restoreSession();
        EXPECT_TRUE(second->documents().empty()) << "what the first reopened is left to it";
        for (const QString& path : pathsOf(c.openedBySecond))
            ASSERT_TRUE(second->openDocumentWithContentsOfURL(path, false));
        close(*first, c.closedByFirst);
        close(*second, c.closedBySecond);
        if (c.secondQuitsFirst) {
            quit(second);
            quit(first);
        } else {
            quit(first, c.firstKilled);
            for (const QString& path : pathsOf(c.openedAndClosedBySecondAlone)) {
                ASSERT_TRUE(second->openDocumentWithContentsOfURL(path, false));
                second->closeDocument(second->documentForURL(path));
            }
            quit(second);
        }

        ZLDocumentController next;
        next.restoreSession();
        EXPECT_EQ(namesOpenIn(next), c.reopened.join(QStringLiteral(", ")).toStdString())
            << "stored: " << platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()).join(", ").toStdString();
        EXPECT_TRUE(alerts.shown.empty());
        while (!next.documents().empty())
            next.closeDocument(next.documents().front());
    }
}

namespace {

// Processes forked from this one that run a step together, round after round, standing for
// instances of the application: a round starts in all of them at once (one byte each, sent one
// after the other) and ends when each has said it is done.
class ProcessesInStep {
public:
    ProcessesInStep(int count, const std::function<void(int process, int round)>& step)
    {
        for (int process = 0; process < count; ++process) {
            int go[2];
            int done[2];
            if (::pipe(go) != 0 || ::pipe(done) != 0)
                return;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                ::close(done[0]);
                char byte = 0;
                for (int round = 0; ::read(go[0], &byte, 1) == 1; ++round) {
                    step(process, round);
                    if (::write(done[1], &byte, 1) != 1)
                        break;
                }
                ::_exit(0);
            }
            ::close(go[0]);
            ::close(done[1]);
            m_children.push_back({child, go[1], done[0]});
        }
    }
    ~ProcessesInStep()
    {
        for (const Child& child : m_children) {
            ::close(child.go);
            ::close(child.done);
        }
        for (const Child& child : m_children) {
            if (!m_answering)
                ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
    }
    ProcessesInStep(const ProcessesInStep&) = delete;
    ProcessesInStep& operator=(const ProcessesInStep&) = delete;

    // Runs one round in every process; false when one of them did not end it within 20 s.
    bool runRound()
    {
        const char byte = 'g';
        for (const Child& child : m_children)
            m_answering = m_answering && ::write(child.go, &byte, 1) == 1;
        for (const Child& child : m_children) {
            pollfd readable {child.done, POLLIN, 0};
            char answer = 0;
            m_answering = m_answering && ::poll(&readable, 1, 20000) == 1 && ::read(child.done, &answer, 1) == 1;
        }
        return m_answering && int(m_children.size()) > 0;
    }

private:
    struct Child {
        pid_t pid;
        int go;
        int done;
    };
    std::vector<Child> m_children;
    bool m_answering = true;
};

// The string list stored under `key` in the settings file as it is on disk now: read from a copy
// of its own, never from what this process read of the file before.
QStringList storedStringList(const QString& key, const QString& copy)
{
    QFile::remove(copy);
    if (!QFile::copy(platform::UserDefaults::standard().settingsFilePath(), copy))
        return {};
    const QVariant value = QSettings(copy, QSettings::NativeFormat).value(key);
    return value.typeId() == QMetaType::QString ? QStringList {value.toString()} : value.toStringList();
}

} // namespace

// Two instances changing the recent list at the same moment, round after round: each notes a
// project of its own and forgets the one it noted the round before. The list then holds the two
// projects of the round and no other: neither instance's change undoes the other's.
TEST(ZLDocumentControllerTest, TwoInstancesChangingTheRecentListAtOnceLoseNoChange)
{
    constexpr int kRounds = 40;
    clearSettings();
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto project = [](int process, int round) {
        return QStringLiteral("/recent-list-race/P%1-%2.zaltro").arg(process).arg(round, 3, 10, QChar(u'0'));
    };
    QTemporaryDir copies;
    QStringList lost;
    {
        ProcessesInStep instances(2, [&](int process, int round) {
            documents.noteNewRecentDocumentURL(project(process, round));
            if (round > 0)
                documents.forgetRecentDocumentURL(project(process, round - 1));
        });
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_TRUE(instances.runRound()) << "round " << round;
            QStringList recent = storedStringList(ZLDocumentController::recentDocumentsKey(),
                                                  copies.filePath(QStringLiteral("round%1.conf").arg(round)));
            recent.sort();
            const QStringList expected {project(0, round), project(1, round)};
            if (recent != expected)
                lost.append(QStringLiteral("round %1: %2").arg(round).arg(recent.join(QStringLiteral(", "))));
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << kRounds << " rounds lost a change, the first:\n"
                                << lost.mid(0, 3).join(u'\n').toStdString();
    clearSettings();
}

TEST(ZLDocumentControllerTest, UnreadablePackagesOpenNothingAndTellTheUser)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const QString plainFile = folder.filePath(QStringLiteral("notes.zaltro"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    const QString badCanvas = writePackage(QDir(folder.path()), QStringLiteral("Bad"));
    QFile canvas(badCanvas + QStringLiteral("/canvas.json"));
    ASSERT_TRUE(canvas.open(QIODevice::WriteOnly | QIODevice::Truncate));
    canvas.write("{\"elementType\": \"canvas\"");
    canvas.close();

    for (const QString& path : {plainFile, badCanvas, folder.filePath(QStringLiteral("Missing.zaltro"))}) {
        alerts.shown.clear();
        QString error;
        EXPECT_FALSE(documents.openDocumentWithContentsOfURL(path, false, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        ASSERT_EQ(alerts.shown.size(), 1u) << path.toStdString();
        EXPECT_TRUE(alerts.shown[0].messageText.startsWith(QStringLiteral("The document “"))) << path.toStdString();
    }
    EXPECT_TRUE(documents.documents().empty());
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty());
}

TEST(ZLDocumentControllerTest, NewerPackageIsRefusedThroughTheSamePresenter)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString path = writePackage(QDir(folder.path()), QStringLiteral("Future"));
    QFile meta(path + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    QByteArray text = meta.readAll();
    meta.close();
    text.replace("22", "99");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write(text);
    meta.close();

    EXPECT_FALSE(ZLDocumentController::shared().openDocumentWithContentsOfURL(path, false));
    ASSERT_GE(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Zaltro Cannot Open This Project"));
}

TEST(ZLDocumentControllerTest, UntitledDocumentSavesWhereTheChooserSays)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const QString target = folder.filePath(QStringLiteral("Saved"));
    ZLDocumentController::setSaveChooser([&target](const QString& suggested) {
        EXPECT_EQ(suggested, QStringLiteral("Untitled.zaltro"));
        return target;
    });
    const auto document = documents.newDocument(false);
    EXPECT_TRUE(documents.saveDocument(document));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral(".zaltro/canvas.json")).isFile());
    EXPECT_EQ(document->projectName(), QStringLiteral("Saved"));
    ZLDocumentController::setSaveChooser(nullptr);
    closeAll();
}

// The window's title carries the edited mark while the document differs from its package: an edit
// sets it, undoing back to the saved state or saving clears it, undoing past the save sets it again.
TEST(ZLDocumentControllerTest, TheWindowTitleMarksUnsavedChanges)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    ZLAppDelegate delegate; // installs the document windows
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto document = documents.openDocumentWithContentsOfURL(writePackage(QDir(folder.path()), QStringLiteral("First")), true);
    ASSERT_TRUE(document);
    ZLDWindowController* wc = documents.windowControllerOf(document);
    ASSERT_TRUE(wc && wc->window() && wc->window()->windowHandle());
    const auto undo = document->project()->undoManager();
    // A change whose undo and redo register each other, as the model's changes do.
    std::function<void()> change;
    change = [&undo, &change] { undo->registerUndo(nullptr, change); };
    const auto edit = [&undo, &change] {
        undo->beginUndoGrouping();
        change();
        undo->endUndoGrouping();
    };
    const auto expectMarked = [wc](bool marked, const char* after) {
        EXPECT_EQ(wc->window()->isWindowModified(), marked) << after;
        EXPECT_EQ(wc->window()->windowHandle()->title(), marked ? QStringLiteral("First*") : QStringLiteral("First")) << after;
    };
    expectMarked(false, "opening");
    edit();
    expectMarked(true, "an edit");
    undo->undo();
    expectMarked(false, "undoing it");
    undo->redo();
    expectMarked(true, "redoing it");
    ASSERT_TRUE(documents.saveDocument(document));
    expectMarked(false, "saving");
    undo->undo();
    expectMarked(true, "undoing past the save");
    // The zoom in the title keeps the mark.
    wc->zoomIn();
    EXPECT_TRUE(wc->window()->windowHandle()->title().startsWith(QStringLiteral("First* @ ")))
        << wc->window()->windowHandle()->title().toStdString();
    closeAll();
}

// After Save As the window shows the new name, and file dialogs over it start in the new folder.
TEST(ZLDocumentControllerTest, SaveAsRetitlesTheWindowAndMovesTheDialogFolder)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    ZLAppDelegate delegate; // installs the document windows
    ZLDocumentController& documents = ZLDocumentController::shared();
    QDir(folder.path()).mkpath(QStringLiteral("Elsewhere"));
    const QString target = folder.filePath(QStringLiteral("Elsewhere/Renamed"));
    platform::UserDefaults::standard().removeObjectForKey(ZLDFileDialogFolder::lastFolderKey());
    ZLDocumentController::setSaveChooser([&target](const QString&) { return target; });
    const auto document = documents.openDocumentWithContentsOfURL(writePackage(QDir(folder.path()), QStringLiteral("First")), true);
    ASSERT_TRUE(document);
    ZLDWindowController* wc = documents.windowControllerOf(document);
    ASSERT_TRUE(wc && wc->window());
    EXPECT_EQ(wc->window()->windowTitle(), QStringLiteral("First[*]"));
    EXPECT_EQ(ZLDFileDialogFolder::startFolder(wc->window()), QFileInfo(folder.path()).absoluteFilePath());

    EXPECT_TRUE(documents.saveDocumentAs(document));
    EXPECT_EQ(wc->window()->windowTitle(), QStringLiteral("Renamed[*]"));
    EXPECT_EQ(ZLDFileDialogFolder::startFolder(wc->window()), QFileInfo(folder.filePath(QStringLiteral("Elsewhere"))).absoluteFilePath());
    ZLDocumentController::setSaveChooser(nullptr);
    closeAll();
}
