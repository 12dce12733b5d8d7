/*
 * Checks who receives a posted notification, when delivery stops, and that posting works from
 * several threads. An observer stays registered through the handle addObserver returns, so the
 * tests hold on to their handles for as long as they expect calls. The expectations are read
 * straight after posting, so they rely on observers having run by the time post returns.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSender)
{
    const auto center = NotificationCenter::create();
    const auto senderA = std::make_shared<int>(1);
    const auto senderB = std::make_shared<int>(2);
    QStringList seen;
    const auto any = center->addObserver("Changed", [&](const Notification& n) {
        seen << "any:" + n.userInfo.value("k").toString();
    });
    const auto onlyA = center->addObserver("Changed", [&](const Notification& n) {
        seen << "A:" + n.userInfo.value("k").toString();
    }, senderA.get());
    const auto other = center->addObserver("Other", [&](const Notification&) { seen << "other"; });

    center->post("Changed", senderA, {{"k", "1"}});
    center->post("Changed", senderB, {{"k", "2"}});
    center->post("Changed");

    // Observers run in the order they were added, so "any:1" precedes "A:1". The last post has
    // neither sender nor user info: it misses the observer bound to senderA, and its absent "k"
    // reads as empty text, giving "any:".
    EXPECT_EQ(seen, QStringList({"any:1", "A:1", "any:2", "any:"}));
}

TEST(NotificationCenter, DroppedHandleStopsDeliveryAlsoDuringAPost)
{
    const auto center = NotificationCenter::create();
    int firstCalls = 0;
    int secondCalls = 0;
    // Declared before the first observer because that lambda captures it by reference; it is
    // filled in below, before anything is posted.
    std::unique_ptr<NotificationCenter::ObserverHandle> second;
    const auto first = center->addObserver("N", [&](const Notification&) {
        ++firstCalls;
        second.reset();   // removed by an earlier observer of the same post
    });
    second = center->addObserver("N", [&](const Notification&) { ++secondCalls; });

    center->post("N");
    center->post("N");
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, HandleOutlivingItsCentreIsHarmless)
{
    auto center = NotificationCenter::create();
    auto handle = center->addObserver("N", [](const Notification&) {});
    center.reset();
    handle.reset();
    // Getting here without a crash is the whole check.
    SUCCEED();
}

TEST(NotificationCenter, PostsFromSeveralThreadsReachTheObserver)
{
    const auto center = NotificationCenter::create();
    // Atomic because the observer may run on several posting threads at once, where a plain int
    // could lose increments.
    std::atomic<int> calls{0};
    const auto handle = center->addObserver("N", [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 250; ++j)
                center->post("N");
        });
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 250 posts; joining first makes sure every post has returned.
    EXPECT_EQ(calls.load(), 1000);
}
