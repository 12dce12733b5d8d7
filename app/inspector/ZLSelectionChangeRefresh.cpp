/*
 * Runs a refresh callback directly or through a zero-delay timer, where a flag folds a burst of
 * changes into one queued run.
 */
#include "app/inspector/ZLSelectionChangeRefresh.h"

#include <QTimer>
#include <utility>

ZLSelectionChangeRefresh::ZLSelectionChangeRefresh(QObject* owner, std::function<void()> refresh)
    : m_owner(owner)
    , m_refresh(std::move(refresh))
{
}

void ZLSelectionChangeRefresh::elementChanged(uint64_t selectedCount)
{
    if (selectedCount <= kRefreshAtOnceUpTo) {
        refreshNow();
        return;
    }
    if (std::exchange(m_pending, true))
        return;
    // Destroying the owner cancels the queued call; until then this object must stay alive.
    QTimer::singleShot(0, m_owner, [this] {
        if (std::exchange(m_pending, false))
            refreshNow();
    });
}

void ZLSelectionChangeRefresh::refreshNow()
{
    ++m_refreshes;
    m_refresh();
}
