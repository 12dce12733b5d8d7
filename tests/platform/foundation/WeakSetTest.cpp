/*
 * Checks a set that refers to its items weakly: an item is held once and in the order it was
 * added, null is ignored, and a destroyed item drops out of the snapshot and the count. Each test
 * owns its listeners through shared_ptr and reads the set's order back with namesOf. The last test
 * runs one scenario over both ways of walking the set, taken from the table in notifyWays, while
 * the callbacks change the set under the walk.
 */
#include "platform/foundation/WeakSet.h"

#include <QStringList>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

using platform::WeakSet;

namespace {

struct Listener {
    QString name;
    // Does nothing by default, so a test can call it on every listener: calling an empty
    // std::function would throw.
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
    // Adding b again leaves it in front; moving it to the end would give a, b.
    set.add(b);
    set.add(nullptr);
    EXPECT_EQ(namesOf(set), (QStringList{"b", "a"}));
    EXPECT_EQ(set.count(), 2u);

    set.remove(b.get());
    EXPECT_FALSE(set.contains(b.get()));
    EXPECT_TRUE(set.contains(a.get()));
    // Removal gave up b's old place, so it comes back behind a.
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
    // Kept as a bare address for the lookups below, and not dereferenced once the listener is
    // gone.
    const Listener* deadAddress = a.get();
    std::weak_ptr<Listener> watch = a;
    // Drops the last owning pointer, so the listener dies here unless the set keeps it alive.
    a.reset();

    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(namesOf(set), QStringList{"b"});
    EXPECT_EQ(set.count(), 1u);
    EXPECT_FALSE(set.contains(deadAddress));
    set.remove(deadAddress);   // harmless
    EXPECT_EQ(set.count(), 1u);
}

// Both ways of notifying every listener: through a snapshot, and in place.
using Notify = std::function<void(const WeakSet<Listener>&, const std::function<void(const std::shared_ptr<Listener>&)>&)>;
const std::vector<std::pair<const char*, Notify>>& notifyWays()
{
    static const std::vector<std::pair<const char*, Notify>> ways{
        {"snapshot",
         [](const WeakSet<Listener>& set, const auto& fn) {
             for (const auto& listener : set.snapshot())
                 fn(listener);
         }},
        {"forEachLive", [](const WeakSet<Listener>& set, const auto& fn) { set.forEachLive(fn); }},
    };
    return ways;
}

// Listeners that remove themselves or others, or add new ones, while being notified:
// the running notification sees the listeners of its start; the next one sees the changes. With
// more listeners than fit on the stack as well.
TEST(WeakSet, NotificationsTolerateChangesFromCallbacks)
{
    for (const auto& [way, notify] : notifyWays()) {
        // Added to a, b and c, these make walks of 3, 23 and 73 listeners.
        for (const int extra : {0, 20, 70}) {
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
                // The set is asked to remove c first because c.get() is null after the reset.
                c.reset(); // destroyed while the running notification still holds it
            };
            set.add(a);
            set.add(b);
            set.add(c);
            // Owns the extra listeners: the set does not, so without this each would die at the
            // end of its loop pass.
            std::vector<std::shared_ptr<Listener>> others;
            for (int i = 0; i < extra; ++i) {
                others.push_back(std::make_shared<Listener>(Listener{QString::number(i)}));
                set.add(others.back());
            }

            notify(set, [&](const std::shared_ptr<Listener>& listener) {
                notified << listener->name;
                listener->onNotify();
            });
            QStringList expected{"a", "b", "c"};
            QStringList after{"b"};
            for (const auto& other : others) {
                expected << other->name;
                after << other->name;
            }
            // Added from a's callback, when the extras were already in the set, so it stands
            // behind them.
            after << "late";
            EXPECT_EQ(notified, expected) << way << " with " << extra << " more";
            EXPECT_EQ(namesOf(set), after) << way << " with " << extra << " more";
        }
    }
}

} // namespace
