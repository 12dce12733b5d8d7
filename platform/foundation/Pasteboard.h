#pragma once
// Named pasteboards of the process: each holds a list of items, an item being data under one
// or more type identifiers. The drag pasteboard is the one the element commands copy to and
// paste from; it never reaches the system clipboard. Items may be written from a function that
// makes their data on a thread of its own (a copy of thousands of elements writes megabytes of
// text): a reader waits for them, and finds them after the items written before. A writer may
// name the types such items carry, so that a reader of another type need not wait for them.
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

namespace platform {

class Pasteboard {
public:
    using Item = QMap<QString, QByteArray>;

    static Pasteboard& drag();
    static Pasteboard& named(const QString& name);

    // Answers the new change count.
    int64_t clearContents();
    // Appends the items; answers the new change count.
    int64_t writeItems(const std::vector<Item>& items);
    // Appends the items `make` answers, run on a thread of its own from what it holds (nothing
    // it shares with the caller); answers the new change count at once. A `make` that throws
    // adds no items. With `types`, the items carry no other types (those that do are dropped).
    int64_t writeItemsMadeApart(std::function<std::vector<Item>()> make, QStringList types = {});
    // Every item in the order written, waiting for those still being made.
    std::vector<Item> items() const;
    // The items that carry `type`, in the order written, waiting only for those still being made
    // that may carry it.
    std::vector<Item> items(const QString& type) const;
    // Counts every clear and write.
    int64_t changeCount() const;

private:
    Pasteboard() = default;
    mutable QMutex m_mutex;
    // The items in runs, each run written at once or made apart (ready when written at once),
    // with the types its items carry (none named: any).
    struct Run {
        std::shared_future<std::vector<Item>> items;
        QStringList types;

        bool mayCarry(const QString& type) const { return types.isEmpty() || types.contains(type); }
    };
    std::vector<Run> runs() const;
    std::vector<Run> m_runs;
    int64_t m_changeCount = 0;
};

} // namespace platform
