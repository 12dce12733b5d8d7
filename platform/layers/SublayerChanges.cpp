/*
 * Keeps an append-only list of changed indexes, tagged with a history number. A copy stores the
 * position from now() and later passes it to changedSince(), which returns the entries appended
 * since, or refuses a position from another history.
 */
#include "platform/layers/SublayerChanges.h"

#include <algorithm>

namespace platform {

namespace {
std::atomic<std::uint64_t> s_histories{0};
}

void SublayerChanges::restart()
{
    // Numbers start at 1, so a default Position, with history 0, never matches.
    m_history = s_histories.fetch_add(1, std::memory_order_relaxed) + 1; // unique across layers: a copy is never
                                                                          // taken for one of another history
    m_changed.clear();
    m_read.store(0, std::memory_order_relaxed);
    m_searches = 0;
}

bool SublayerChanges::maySearch() { return m_searches++ < kSearchesPerList; }

void SublayerChanges::note(std::uint32_t index, std::size_t count)
{
    if (!m_changed.empty() && m_changed.back() == index && m_read.load(std::memory_order_relaxed) < m_changed.size())
        return; // noted last, and no copy read it since
    // With 100 sublayers, the list holds at most 99 entries; the next note starts a new history.
    if (m_changed.size() + 1 >= std::max(count, kFewestSublayers))
        restart();
    m_changed.push_back(index);
}

SublayerChanges::Position SublayerChanges::now() const
{
    const std::size_t end = m_changed.size();
    std::size_t read = m_read.load(std::memory_order_relaxed);
    // Copies may read concurrently: the loop only ever raises the mark.
    while (read < end && !m_read.compare_exchange_weak(read, end, std::memory_order_relaxed)) {
    }
    return Position{m_history, end};
}

bool SublayerChanges::changedSince(const Position& from, std::vector<std::uint32_t>& changed) const
{
    if (from.history != m_history || from.end > m_changed.size())
        return false;
    changed.assign(m_changed.begin() + std::ptrdiff_t(from.end), m_changed.end());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return true;
}

} // namespace platform
