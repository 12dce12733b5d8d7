#pragma once
// Named pasteboards of the process: each holds a list of items, an item being data under one
// or more type identifiers. The drag pasteboard is the one the element commands copy to and
// paste from; it never reaches the system clipboard.
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <vector>

namespace platform {

class Pasteboard {
public:
    using Item = QMap<QString, QByteArray>;

    static Pasteboard& drag();
    static Pasteboard& named(const QString& name);

    void clearContents();
    // Appends the items; answers the new change count.
    int64_t writeItems(const std::vector<Item>& items);
    std::vector<Item> items() const;
    // Counts every clear and write.
    int64_t changeCount() const;

private:
    Pasteboard() = default;
    mutable QMutex m_mutex;
    std::vector<Item> m_items;
    int64_t m_changeCount = 0;
};

} // namespace platform
