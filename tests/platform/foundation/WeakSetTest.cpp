#include "platform/foundation/WeakSet.h"

#include <QStringList>
#include <gtest/gtest.h>

using platform::WeakSet;

namespace {

struct Listener {
    QString name;
    std::function<void()> onNotify = [] {};
};

QStringList namesOf(const WeakSet<Listener>& set)
{
    QStringList names;
    for (const auto& listener : set.snapshot())
        names << listener->name;
    return names;
}

TEST(WeakSet, KeepsInsertionOrderAndHoldsEachItemOnce)
{
    WeakSet<Listener> set;
    auto a = std::make_shared<Listener>(Listener{"a"});
    auto b = std::make_shared<Listener>(Listener{"b"});
    set.add(b);
    set.add(a);
    set.add(b);
    set.add(nullptr);
    EXPECT_EQ(namesOf(set), (QStringList{"b", "a"}));
    EXPECT_EQ(set.count(), 2u);

    set.remove(b.get());
    EXPECT_FALSE(set.contains(b.get()));
    EXPECT_TRUE(set.contains(a.get()));
    set.add(b);
    EXPECT_EQ(namesOf(set), (QStringList{"a", "b"}));
    set.clear();
    EXPECT_EQ(set.count(), 0u);
}

TEST(WeakSet, DoesNotKeepItemsAliveAndSkipsDeadOnes)
{
    WeakSet<Listener> set;
    auto a = std::make_shared<Listener>(Listener{"a"});
    auto b = std::make_shared<Listener>(Listener{"b"});
    set.add(a);
    set.add(b);
    const Listener* deadAddress = a.get();
    std::weak_ptr<Listener> watch = a;
    a.reset();

    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(namesOf(set), QStringList{"b"});
    EXPECT_EQ(set.count(), 1u);
    EXPECT_FALSE(set.contains(deadAddress));
    set.remove(deadAddress);   // harmless
    EXPECT_EQ(set.count(), 1u);
}

// Listeners that remove themselves or others, or add new ones, while being notified:
// the running notification sees the snapshot; the next one sees the changes.
TEST(WeakSet, SnapshotIterationToleratesChangesFromCallbacks)
{
    WeakSet<Listener> set;
    QStringList notified;
    auto a = std::make_shared<Listener>(Listener{"a"});
    auto b = std::make_shared<Listener>(Listener{"b"});
    auto c = std::make_shared<Listener>(Listener{"c"});
    auto late = std::make_shared<Listener>(Listener{"late"});
    a->onNotify = [&] {
        set.remove(a.get());
        set.add(late);
    };
    b->onNotify = [&] {
        set.remove(c.get());
        c.reset();   // destroyed while the snapshot still holds it
    };
    set.add(a);
    set.add(b);
    set.add(c);

    for (const auto& listener : set.snapshot()) {
        notified << listener->name;
        listener->onNotify();
    }
    EXPECT_EQ(notified, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(namesOf(set), (QStringList{"b", "late"}));
}

} // namespace
