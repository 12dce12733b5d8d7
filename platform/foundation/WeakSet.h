#pragma once
// A set of weakly held objects in insertion order, for listener tables: it never keeps an
// object alive, skips and prunes dead entries, and is iterated through a snapshot so that
// callbacks may add or remove entries while a notification runs.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T>
class WeakSet {
public:
    // Held once however often added; the first insertion decides the position.
    void add(const std::shared_ptr<T>& item)
    {
        if (!item)
            return;
        prune();
        if (indexOf(item.get()) < 0)
            m_entries.push_back(item);
    }

    void remove(const T* item)
    {
        prune();
        const std::ptrdiff_t index = indexOf(item);
        if (index >= 0)
            m_entries.erase(m_entries.begin() + index);
    }

    bool contains(const T* item) const { return item && indexOf(item) >= 0; }

    // The live entries in insertion order.
    std::vector<std::shared_ptr<T>> snapshot() const
    {
        prune();
        std::vector<std::shared_ptr<T>> live;
        live.reserve(m_entries.size());
        for (const std::weak_ptr<T>& entry : m_entries) {
            if (std::shared_ptr<T> strong = entry.lock())
                live.push_back(std::move(strong));
        }
        return live;
    }

    // Calls `fn` with each live entry (a const std::shared_ptr<T>&) in insertion order. The entries
    // are taken first, as a snapshot is, but on the stack for up to a few dozen (a document window
    // has about twenty listeners on its project): a change of thousands of objects notifies each
    // listener thousands of times, and must not take memory for every notification.
    template <class Fn>
    void forEachLive(Fn&& fn) const
    {
        prune();
        constexpr std::size_t kOnStack = 64;
        if (m_entries.size() > kOnStack) {
            for (const std::shared_ptr<T>& item : snapshot())
                fn(item);
            return;
        }
        std::array<std::shared_ptr<T>, kOnStack> live;
        std::size_t count = 0;
        for (const std::weak_ptr<T>& entry : m_entries) {
            if (std::shared_ptr<T> strong = entry.lock())
                live[count++] = std::move(strong);
        }
        for (std::size_t i = 0; i < count; ++i)
            fn(live[i]);
    }

    std::size_t count() const
    {
        prune();
        return m_entries.size();
    }

    bool isEmpty() const { return count() == 0; }

    void clear() { m_entries.clear(); }

private:
    // Compares with locked pointers only, so a dead entry never matches a new object that
    // happens to live at the same address.
    std::ptrdiff_t indexOf(const T* item) const
    {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const std::shared_ptr<T> strong = m_entries[i].lock();
            if (strong && strong.get() == item)
                return std::ptrdiff_t(i);
        }
        return -1;
    }

    void prune() const
    {
        std::erase_if(m_entries, [](const std::weak_ptr<T>& entry) { return entry.expired(); });
    }

    mutable std::vector<std::weak_ptr<T>> m_entries;
};

} // namespace platform
