// A save writes its package on a thread of its own while the main thread keeps its windows
// painting, shows how far it got when it takes longer than a second, and lets nothing else reach
// the documents until it has ended: keys, clicks, typed text, window closings, timers, calls
// queued to the main thread and termination signals all come after it; drops are refused.
#include "app/shell/ZLDSaveProgress.h"
#include "app/shell/ZLDSaveProgressPanel.h"
#include "app/shell/ZLDTerminationSignals.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/ThreadHandOver.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMetaObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform::FileWrapper;

namespace {

// A document whose tree is its package as read, held: a save writes every file again when the
// package is gone.
class ManyFilesDocument : public platform::Document {
public:
    std::shared_ptr<FileWrapper> tree;

protected:
    void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString&) override { return tree; }
};

// Runs `fn` on the main thread from the writing thread and waits until it has run: the main
// thread turned meanwhile. False when it did not within a generous while (the main thread
// stood still for the rest of the save).
bool runOnMainDuringTheSave(const std::function<void()>& fn)
{
    if (platform::dispatch::isMainThread())
        return false;   // the save is written on the main thread itself
    QSemaphore ran;
    QMetaObject::invokeMethod(qApp, platform::handover::handedOver<platform::handover::Queue::main>([&] {
                                  fn();
                                  platform::handover::handOver(&ran);
                                  ran.release();
                              }),
                              Qt::QueuedConnection);
    const bool turned = ran.tryAcquire(1, 30000);
    // Still queued: it must not run with `ran` gone.
    if (!turned)
        ran.acquire();
    platform::handover::takeOver(&ran);
    return turned;
}

ZLDSaveProgressPanel* visiblePanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<ZLDSaveProgressPanel*>(widget); panel && panel->isVisible())
            return panel;
    }
    return nullptr;
}

// Waits on the writing thread until the main thread shows the panel, and answers its text.
QString waitForThePanel()
{
    QString text;
    for (int look = 0; look < 600 && text.isEmpty(); ++look) {
        runOnMainDuringTheSave([&text] {
            if (ZLDSaveProgressPanel* panel = visiblePanel())
                text = panel->text();
        });
        if (text.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
}

// A window that notes each key, click, close and paint that reaches it, and whether the save
// was still being written then.
class NotingWindow : public QWidget {
public:
    const std::atomic<bool>* writing = nullptr;
    std::vector<std::string> reached;
    std::vector<std::string> reachedWhileWriting;
    int paints = 0;

    void note(const char* what)
    {
        reached.emplace_back(what);
        if (writing && *writing)
            reachedWhileWriting.emplace_back(what);
    }

protected:
    void keyPressEvent(QKeyEvent*) override { note("key"); }
    void inputMethodEvent(QInputMethodEvent*) override { note("typed text"); }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        note("drag");
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        note("drop");
        event->acceptProposedAction();
    }
    void mousePressEvent(QMouseEvent*) override { note("click"); }
    void closeEvent(QCloseEvent* event) override
    {
        note("close");
        event->ignore();
    }
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(ZLDSaveProgress, ASaveWritingEveryFileKeepsTheMainThreadTurning)
{
    QTemporaryDir folder;
    const QString package = QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/Many.zaltro");
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/images")));
    constexpr int files = 2000;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(package + QStringLiteral("/images/%1.png").arg(i), QByteArray(1024, char('a' + i % 26)));
    ManyFilesDocument document;
    document.readFromURL(package, QStringLiteral("t"));
    NotingWindow window;
    window.show();
    testsupport::pumpEvents();
    // Deleted while open: the save copies every file from the document's held descriptors.
    ASSERT_TRUE(QDir(package).removeRecursively());
    // Halfway through the files, the writing thread asks the main thread to repaint the window
    // and waits until it has painted it, while the save goes on.
    bool turned = false;
    int paintsBefore = 0;
    int paintsDuringTheSave = -1;
    platform::Document::setWriteRunner([&](const auto& write) {
        ZLDSaveProgress::run([&](const platform::PackageWriter::ProgressHandler& progress) {
            write([&](qint64 done, qint64 total) {
                progress(done, total);
                if (done != total / 2)
                    return;
                turned = runOnMainDuringTheSave([&] {
                    paintsBefore = window.paints;
                    window.update();
                });
                for (int look = 0; look < 600 && paintsDuringTheSave <= paintsBefore; ++look) {
                    runOnMainDuringTheSave([&] { paintsDuringTheSave = window.paints; });
                    if (paintsDuringTheSave <= paintsBefore)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        });
    });
    document.saveToURL(package, QStringLiteral("t"));
    platform::Document::setWriteRunner({});
    EXPECT_TRUE(turned) << "the main thread stood still while the files were written";
    EXPECT_GT(paintsDuringTheSave, paintsBefore) << "the window did not paint during the save";
    EXPECT_EQ(QDir(package + QStringLiteral("/images")).entryList(QDir::Files).size(), files);
    EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/images/1999.png")), QByteArray(1024, char('a' + 1999 % 26)));
}

TEST(ZLDSaveProgress, ALongSaveShowsItsProgressAndAFailureReachesTheCaller)
{
    QWidget window;
    window.show();
    window.activateWindow();
    testsupport::pumpEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    QString shown;
    const auto slowWrite = [&shown](const platform::PackageWriter::ProgressHandler& progress) {
        progress(4, 10);
        shown = waitForThePanel();
        throw std::runtime_error("the disk is full");
    };
    EXPECT_THROW(ZLDSaveProgress::run(slowWrite), std::runtime_error);
    EXPECT_EQ(shown, QStringLiteral("Saving the project… 4 of 10 files written")) << "no progress panel during a long save";
    testsupport::pumpEvents();
    EXPECT_EQ(visiblePanel(), nullptr) << "the panel goes with the save";
    // The panel takes no activation: the document window stays the one keys and the toolbar
    // belong to (a window left inactive keeps its toolbar's controls disabled).
    EXPECT_EQ(QApplication::activeWindow(), &window);

    // A quick save shows none.
    bool seen = true;
    ZLDSaveProgress::run([&seen](const platform::PackageWriter::ProgressHandler& progress) {
        progress(1, 1);
        runOnMainDuringTheSave([&seen] { seen = visiblePanel() != nullptr; });
    });
    EXPECT_FALSE(seen);
}

// Everything that could reach a document comes while the panel is up and the main thread keeps
// turning; each arrives once, after the save.
TEST(ZLDSaveProgress, NothingReachesTheDocumentWhileItsSaveIsWritten)
{
    std::atomic<bool> writing {false};
    NotingWindow window;
    window.writing = &writing;
    window.show();
    testsupport::pumpEvents();
    std::vector<std::string> arrived;
    std::vector<std::string> arrivedWhileWriting;
    const auto note = [&](const char* what) {
        arrived.emplace_back(what);
        if (writing)
            arrivedWhileWriting.emplace_back(what);
    };
    const ZLDTerminationSignals signalsToLoop([&](int) { note("signal"); }, nullptr, std::chrono::minutes(1));
    ASSERT_TRUE(signalsToLoop.isInstalled());
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { note("timer"); });

    window.setAcceptDrops(true);
    bool dropRefused = false;
    QString panelText;
    ZLDSaveProgress::run([&](const platform::PackageWriter::ProgressHandler& progress) {
        writing = true;
        progress(1, 3);
        panelText = waitForThePanel();
        runOnMainDuringTheSave([&] { timer.start(0); });
        platform::dispatch::mainAsync([&] { note("queued call"); });
        // Made on the main thread, where the input devices they name live.
        runOnMainDuringTheSave([&] {
            QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
            QCoreApplication::postEvent(&window, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                                                 Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(&window, new QCloseEvent());
            QInputMethodEvent* typed = new QInputMethodEvent();
            typed->setCommitString(QStringLiteral("é"));
            QCoreApplication::postEvent(&window, typed);
        });
        // Sent, as the window system hands a drop on: it is refused, never held for later.
        runOnMainDuringTheSave([&] {
            QMimeData files;
            files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
            dropRefused = !enter.isAccepted() && !drop.isAccepted();
        });
        ::raise(SIGTERM);
        // The panel shows this step: the main thread has refreshed it since all of the above came.
        progress(2, 3);
        for (int look = 0; look < 600; ++look) {
            bool refreshed = false;
            runOnMainDuringTheSave([&] { refreshed = visiblePanel() && visiblePanel()->text().contains(QStringLiteral("2 of 3")); });
            if (refreshed)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        writing = false;
    });
    ASSERT_FALSE(panelText.isEmpty()) << "the panel never showed";
    testsupport::pumpEventsUntil([&] { return arrived.size() >= 3 && window.reached.size() >= 4; });
    EXPECT_TRUE(arrivedWhileWriting.empty()) << arrivedWhileWriting.front();
    EXPECT_TRUE(window.reachedWhileWriting.empty()) << window.reachedWhileWriting.front();
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string>{"queued call", "signal", "timer"}));
    EXPECT_EQ(window.reached, (std::vector<std::string>{"key", "click", "close", "typed text"}));
    EXPECT_TRUE(dropRefused) << "the drop was taken during the save";
}

// The application's keys pressed while a save is written (Quit above all) run their command once
// the save has ended, whether the panel is up or not yet: never during the save, never dropped.
// The key comes as the window system hands it on, to the window that has the keyboard.
TEST(ZLDSaveProgress, AnApplicationKeyPressedDuringTheSaveRunsItsCommandOnceTheSaveEnds)
{
    QWidget window;
    QAction quit(QStringLiteral("Quit"), &window);
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(&quit);
    std::atomic<bool> writing {false};
    int quitsDuringTheSave = 0;
    int quits = 0;
    QObject::connect(&quit, &QAction::triggered, [&] {
        ++quits;
        quitsDuringTheSave += writing ? 1 : 0;
    });
    window.show();
    window.activateWindow();
    testsupport::pumpEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    for (const bool panelUp : {false, true}) {
        SCOPED_TRACE(panelUp ? "pressed while the panel is up" : "pressed before the panel shows");
        quits = 0;
        quitsDuringTheSave = 0;
        QString panelText;
        ZLDSaveProgress::run([&](const platform::PackageWriter::ProgressHandler& progress) {
            writing = true;
            progress(1, 2);
            if (panelUp)
                panelText = waitForThePanel();
            runOnMainDuringTheSave([&] {
                QWindow* keyboard = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window.windowHandle();
                QTest::keyClick(keyboard, Qt::Key_Q, Qt::ControlModifier);
            });
            // The main thread has turned since the key came.
            runOnMainDuringTheSave([] {});
            writing = false;
        });
        EXPECT_EQ(panelText.isEmpty(), !panelUp);
        testsupport::pumpEventsUntil([&] { return quits > 0; });
        EXPECT_EQ(quitsDuringTheSave, 0) << "the command ran while the save was written";
        EXPECT_EQ(quits, 1) << "the key pressed during the save was dropped";
        EXPECT_EQ(QApplication::activeWindow(), &window);
    }
}
