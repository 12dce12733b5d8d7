#include "platform/foundation/ReleaseQueue.h"

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace platform {

ReleaseQueue::ReleaseQueue(std::size_t releasedPerTurn)
    : m_releasedPerTurn(std::max<std::size_t>(releasedPerTurn, 1))
    , m_lifetime(std::make_shared<int>(0))
{
}

ReleaseQueue::~ReleaseQueue()
{
    while (!m_held.empty())
        releaseOldest();
}

ReleaseQueue& ReleaseQueue::main()
{
    // Never destroyed: what is let go during the program's exit still finds it. What it holds goes
    // with the application object, before the program's exit.
    static ReleaseQueue* const queue = [] {
        auto* made = new ReleaseQueue();
        qAddPostRoutine([] { main().releaseAll(); });
        return made;
    }();
    return *queue;
}

void ReleaseQueue::hold(std::shared_ptr<const void> held)
{
    if (!held)
        return;
    if (!QCoreApplication::instance() || !dispatch::isMainThread())
        return;   // let go here, at once
    m_held.push_back(std::move(held));
    scheduleSlice();
}

void ReleaseQueue::releaseAll()
{
    // What the queue holds was handed over on the main thread, and goes there.
    if (QCoreApplication::instance() && !dispatch::isMainThread())
        return;
    while (!m_held.empty())
        releaseOldest();
}

// A zero timer runs once the events already queued to this thread are processed: the slice comes
// in a later turn of the event loop, and the next slice in the turn after it.
void ReleaseQueue::scheduleSlice()
{
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (!alive.expired())
            releaseSlice();
    });
}

void ReleaseQueue::releaseSlice()
{
    m_sliceScheduled = false;
    std::size_t tornDown = 0;
    std::size_t letGo = 0;
    while (!m_held.empty() && tornDown < m_releasedPerTurn && letGo < m_releasedPerTurn * kSharedPerTornDown) {
        tornDown += releaseOldest() ? 1 : 0;
        ++letGo;
    }
    if (!m_held.empty())
        scheduleSlice();
}

bool ReleaseQueue::releaseOldest()
{
    // Taken out first: letting go of it may hand more to the queue.
    std::shared_ptr<const void> oldest = std::move(m_held.front());
    m_held.pop_front();
    const bool last = oldest.use_count() == 1;
    oldest.reset();
    return last;
}

} // namespace platform
