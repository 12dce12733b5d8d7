/*
 * Checks delayed closures and the tokens that follow them from waiting through running to
 * completed or cancelled. Delays fire from the main thread's event loop, so nothing runs until a
 * test pumps events. Cancelling a token that is no longer or was never registered leaves its state
 * alone and prints a warning, which invalidToken rebuilds for comparison. The closures refer to
 * locals of their test, so each delay has to have run or been cancelled before the test returns.
 */
#include "media/utilities/QFDelay.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

using State = QFDelayToken::State;

QString invalidToken(const std::shared_ptr<QFDelayToken>& token)
{
    return QStringLiteral("* WARNING: invalid token: ") + token->description();
}

// Lets every timer of the given delay (and a margin) fire.
void waitPast(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The clock ends the wait; the extra second is only a limit.
    testsupport::pumpEventsUntil([&] { return clock.elapsed() > milliseconds; }, milliseconds + 1000);
}

TEST(QFDelayTest, RunsOnceOnTheMainThreadNoEarlierThanItsDelay)
{
    int runs = 0;
    bool onMain = false;
    qint64 elapsedAtRun = -1;
    QElapsedTimer clock;
    clock.start();
    const auto token = QFDelay::qf_runAfterDelay(0.15, [&] {
        ++runs;
        onMain = platform::dispatch::isMainThread();
        elapsedAtRun = clock.elapsed();
    });
    EXPECT_EQ(token->state(), State::waiting);
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return runs > 0; }));
    // A second run would show up in this further wait.
    waitPast(100);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);
    // The clock was started before the delay was scheduled, so a reading under 150 ms means that
    // it fired early.
    EXPECT_GE(elapsedAtRun, 150);
    EXPECT_EQ(token->state(), State::completed);

    platform::console::Capture capture;
    // A completed token is no longer registered, so this only warns and does not turn it into a
    // cancelled one.
    QFDelay::qf_cancel(token);
    EXPECT_EQ(capture.lines(), QStringList{invalidToken(token)});
    EXPECT_EQ(token->state(), State::completed);
}

TEST(QFDelayTest, ACancelledDelayNeverRuns)
{
    bool ran = false;
    const auto token = QFDelay::qf_runAfterDelay(0.02, [&] { ran = true; });
    platform::console::Capture capture;
    QFDelay::qf_cancel(token);
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_EQ(token->state(), State::cancelled);
    // Three times the delay of 20 ms, so a closure that was still scheduled would have run.
    waitPast(60);
    EXPECT_FALSE(ran);
    QFDelay::qf_cancel(token);
    EXPECT_EQ(capture.lines(), QStringList{invalidToken(token)});
    EXPECT_EQ(token->state(), State::cancelled);
}

TEST(QFDelayTest, CancelAllCancelsEveryWaitingTokenAndIsQuietWithNone)
{
    platform::console::Capture capture;
    QFDelay::qf_cancelAll();
    EXPECT_TRUE(capture.lines().isEmpty());

    int runs = 0;
    std::vector<std::shared_ptr<QFDelayToken>> tokens;
    for (int i = 0; i < 3; ++i)
        tokens.push_back(QFDelay::qf_runAfterDelay(0.02, [&] { ++runs; }));
    QFDelay::qf_cancelAll();
    waitPast(60);
    EXPECT_EQ(runs, 0);
    for (const auto& token : tokens) {
        EXPECT_EQ(token->state(), State::cancelled);
    }
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(QFDelayTest, ATokenNeverScheduledOnlyWarns)
{
    // Made directly rather than by qf_runAfterDelay, so it was never registered and stays in its
    // initial state.
    const auto token = std::make_shared<QFDelayToken>();
    platform::console::Capture capture;
    QFDelay::qf_cancel(token);
    EXPECT_EQ(capture.lines(), QStringList{invalidToken(token)});
    EXPECT_EQ(token->state(), State::initial);
    EXPECT_TRUE(token->description().startsWith(QStringLiteral("<QFDelayToken: 0x")));
}

TEST(QFDelayTest, DelaysForTheSameMomentAreIndependent)
{
    std::vector<int> ran;
    const auto first = QFDelay::qf_runAfterDelay(0.03, [&] { ran.push_back(1); });
    const auto second = QFDelay::qf_runAfterDelay(0.03, [&] { ran.push_back(2); });
    const auto third = QFDelay::qf_runAfterDelay(0.03, [&] { ran.push_back(3); });
    QFDelay::qf_cancel(second);
    waitPast(90);
    // The order among equal delays is not part of the check, so the numbers are sorted before they
    // are compared.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(first->state(), State::completed);
    EXPECT_EQ(second->state(), State::cancelled);
}

TEST(QFDelayTest, AClosureThatCancelsItsOwnTokenEndsCompleted)
{
    std::shared_ptr<QFDelayToken> token;
    State seenInside = State::initial;
    platform::console::Capture capture;
    // Even with no delay the closure waits for the event loop, so token is assigned before the
    // closure reads it.
    token = QFDelay::qf_runAfterDelay(0.0, [&] {
        seenInside = token->state();
        QFDelay::qf_cancel(token);
    });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return token->state() == State::completed; }));
    // The cancel is accepted while the closure runs, yet the token ends as completed once the
    // closure returns.
    EXPECT_EQ(seenInside, State::running);
    EXPECT_TRUE(capture.lines().isEmpty()) << "the token was still registered while its closure ran";
}

TEST(QFDelayTest, ADelayAskedForOnAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    std::shared_ptr<QFDelayToken> token;
    std::atomic<bool> scheduled{false};
    platform::dispatch::globalAsync([&] {
        token = QFDelay::qf_runAfterDelay(0.01, [&] { ranOnMain = platform::dispatch::isMainThread(); });
        // Set last, because token is a plain pointer written on another thread. The wait below
        // reads this flag first and touches the token only after it is true.
        scheduled = true;
    });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return scheduled && token->state() == State::completed; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(QFDelayTest, DelaysFireInsideANestedEventLoop)
{
    // A modal dialog or a menu runs its own event loop; delays keep firing there.
    QEventLoop modal;
    bool ran = false;
    const auto token = QFDelay::qf_runAfterDelay(0.02, [&] {
        ran = true;
        modal.quit();
    });
    // Ends the loop after two seconds if the delay does not fire, so the test fails instead of
    // hanging. With modal as its receiver the timer does nothing once the loop object is gone.
    QTimer::singleShot(2000, &modal, &QEventLoop::quit);
    modal.exec();
    EXPECT_TRUE(ran);
    EXPECT_EQ(token->state(), State::completed);
}

} // namespace
