#include "platform/foundation/Pasteboard.h"

#include <QMutexLocker>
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
    std::unique_ptr<Pasteboard>& board = boards[name];
    if (!board)
        board.reset(new Pasteboard());
    return *board;
}

void Pasteboard::clearContents()
{
    const QMutexLocker lock(&m_mutex);
    m_items.clear();
    ++m_changeCount;
}

int64_t Pasteboard::writeItems(const std::vector<Item>& items)
{
    const QMutexLocker lock(&m_mutex);
    m_items.insert(m_items.end(), items.begin(), items.end());
    return ++m_changeCount;
}

std::vector<Pasteboard::Item> Pasteboard::items() const
{
    const QMutexLocker lock(&m_mutex);
    return m_items;
}

int64_t Pasteboard::changeCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_changeCount;
}

} // namespace platform
