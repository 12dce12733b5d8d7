/*
 * Keeps named boards for the life of the process, each a list of runs behind a mutex, a run being
 * a shared future of items. Writers append a run and count it under the lock, so the order is set
 * by when they call, not by when the data is ready. Readers copy the list under the lock and wait
 * on the futures after letting it go.
 */
#include "platform/foundation/Pasteboard.h"

#include "platform/foundation/Dispatch.h"

#include <QMutexLocker>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

Pasteboard& Pasteboard::drag()
{
    return named(QStringLiteral("drag"));
}

Pasteboard& Pasteboard::named(const QString& name)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<Pasteboard>> boards;
    const std::lock_guard lock(mutex);
    // A new name gets a null pointer here, filled below. Boards are never taken out, so a
    // reference handed out stays good while others are added.
    std::unique_ptr<Pasteboard>& board = boards[name];
    if (!board)
        board.reset(new Pasteboard());
    return *board;
}

int64_t Pasteboard::clearContents()
{
    std::vector<Run> cleared;
    int64_t changeCount = 0;
    {
        const QMutexLocker lock(&m_mutex);
        cleared.swap(m_runs);
        changeCount = ++m_changeCount;
    }
    // Let go on a worker: the items of a large copy are freed one by one. Items still being made
    // are finished alone and let go there.
    if (!cleared.empty())
        dispatch::jobAsync([cleared = std::move(cleared)]() mutable { cleared.clear(); });
    return changeCount;
}

int64_t Pasteboard::writeItems(const std::vector<Item>& items)
{
    std::promise<std::vector<Item>> written;
    written.set_value(items);
    const QMutexLocker lock(&m_mutex);
    m_runs.push_back({written.get_future().share(), {}});
    return ++m_changeCount;
}

int64_t Pasteboard::writeItemsMadeApart(std::function<std::vector<Item>()> make, QStringList types)
{
    auto made = std::make_shared<std::promise<std::vector<Item>>>();
    int64_t changeCount = 0;
    {
        const QMutexLocker lock(&m_mutex);
        // Listed before the job starts, which fixes its place among the runs. A `make` that calls
        // items() on this same board would wait for itself.
        m_runs.push_back({made->get_future().share(), types});
        changeCount = ++m_changeCount;
    }
    dispatch::jobAsync([made, make = std::move(make), types = std::move(types)] {
        std::vector<Item> items;
        try {
            items = make();
        } catch (...) {
            items.clear();
        }
        // A reader of another type does not wait for these: none may carry it.
        if (!types.isEmpty()) {
            // One foreign type drops the whole item: with types {a}, an item holding a and b goes,
            // it is not trimmed to a.
            std::erase_if(items, [&types](const Item& item) {
                return std::any_of(item.keyBegin(), item.keyEnd(), [&types](const QString& type) { return !types.contains(type); });
            });
        }
        // Reached after a throw too: a promise dropped without a value would make get() throw in
        // the readers.
        made->set_value(std::move(items));
    });
    return changeCount;
}

std::vector<Pasteboard::Run> Pasteboard::runs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_runs;
}

std::vector<Pasteboard::Item> Pasteboard::items() const
{
    // Waited for without the lock: a writer need not wait for the items being made.
    std::vector<Item> items;
    for (const Run& run : runs()) {
        const std::vector<Item>& made = run.items.get();
        items.insert(items.end(), made.begin(), made.end());
    }
    return items;
}

std::vector<Pasteboard::Item> Pasteboard::items(const QString& type) const
{
    std::vector<Item> items;
    for (const Run& run : runs()) {
        // Tested before get(), the call that blocks. It only rules runs out: one named for a and b
        // may hold an item with a alone, hence the check of each item below.
        if (!run.mayCarry(type))
            continue;
        for (const Item& item : run.items.get()) {
            if (item.contains(type))
                items.push_back(item);
        }
    }
    return items;
}

int64_t Pasteboard::changeCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_changeCount;
}

} // namespace platform
