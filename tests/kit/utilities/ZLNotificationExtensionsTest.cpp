/*
 * Checks that notifications reach their observers on the main thread, whichever thread posts them,
 * and that undo stacks can be listed for debugging. The posting tests record what the observer saw
 * and control when events are processed, so that immediate and queued delivery can be told apart.
 */
#include "kit/utilities/ZLNotificationExtensions.h"
#include "kit/utilities/ZLUndoManagerDebug.h"

#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;

TEST(ZLNotificationExtensions, PostOnMainThreadRunsObserversBeforeReturning)
{
    const auto center = NotificationCenter::create();
    bool ranOnMain = false;
    const auto handle = center->addObserver("ThemeChanged", [&](const Notification&) {
        ranOnMain = QThread::currentThread() == qApp->thread();
    });
    // No events are pumped before the check, so a queued delivery would leave the flag false.
    zld_postNotificationNameOnMainThread(center, "ThemeChanged");
    EXPECT_TRUE(ranOnMain);
}

TEST(ZLNotificationExtensions, PostFromBackgroundReturnsFirstThenRunsOnMainKeepingTheSender)
{
    const auto center = NotificationCenter::create();
    // Atomic because the worker reads it while the observer sets it on the main thread. It is set
    // last, after the other results are stored.
    std::atomic<bool> observed{false};
    bool onMain = false;
    std::weak_ptr<const void> weakSender;
    QString value;
    const auto handle = center->addObserver("Done", [&](const Notification& n) {
        onMain = QThread::currentThread() == qApp->thread();
        value = n.userInfo.value("k").toString();
        observed = true;
    });
    // Starts as true, so a false at the end proves that the worker read the flag.
    bool observedBeforeReturn = true;
    std::thread worker([&] {
        auto sender = std::make_shared<int>(7);
        weakSender = sender;
        // Moving the sender gives up the worker's only strong reference; from here the post alone
        // can keep it alive.
        zld_postNotificationNameOnMainThread(center, "Done", std::move(sender), {{"k", "v"}});
        observedBeforeReturn = observed.load();
    });
    // join() blocks the main thread without processing events, so the queued post cannot run until
    // the pumping below.
    worker.join();
    EXPECT_FALSE(observedBeforeReturn);
    EXPECT_FALSE(weakSender.expired());   // held by the queued post
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return observed.load(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(value, "v");
    testsupport::pumpEvents();
    EXPECT_TRUE(weakSender.expired());
}

TEST(ZLUndoManagerDebug, SaysHiAndListsTheStacks)
{
    platform::UndoManager undo;
    // With automatic grouping off, the explicit begin and end put the two actions into one named
    // group.
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [] {});
    undo.registerUndo(nullptr, [] {});
    undo.setActionName("Move");
    undo.endUndoGrouping();
    // This later action is on top of the stack, so undo() takes it and leaves the "Move" group
    // with its 2 actions.
    undo.registerUndo(nullptr, [] {});
    undo.undo();

    platform::console::Capture capture;
    sayHi(undo);
    EXPECT_EQ(capture.lines(), QStringList({"Hi"}));
    const auto undoGroups = undoStack(undo);
    ASSERT_EQ(undoGroups.size(), 1u);
    EXPECT_EQ(undoGroups[0].actionName, "Move");
    EXPECT_EQ(undoGroups[0].actionCount, 2u);
    EXPECT_EQ(redoStack(undo).size(), 0u);   // the undone step registered nothing
}
