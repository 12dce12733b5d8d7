#pragma once
// Refreshes a pane after a change of selected elements: at once while few are selected, and once
// at the end of the event loop's turn when many are, since a change of all of thousands of
// elements (a drag, a scale) tells each element apart and a refresh reads the whole selection.
#include <QObject>
#include <cstdint>
#include <functional>

class ZLSelectionChangeRefresh {
public:
    // Up to this many selected elements, reading them all for each change costs little.
    static constexpr uint64_t kRefreshAtOnceUpTo = 100;

    ZLSelectionChangeRefresh(QObject* owner, std::function<void()> refresh);
    // One element of a selection of `selectedCount` changed.
    void elementChanged(uint64_t selectedCount);
    // How many refreshes ran (for tests that count them).
    uint64_t refreshes() const { return m_refreshes; }

private:
    void refreshNow();

    QObject* m_owner;
    std::function<void()> m_refresh;
    bool m_pending = false;
    uint64_t m_refreshes = 0;
};
