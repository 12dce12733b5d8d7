#include "kit/timelines/ZLDisplaylinkAdapter.h"

#include "platform/foundation/Console.h"

namespace {
void warnNotImplemented(const char* method)
{
    platform::console::print(QStringLiteral("Warning method is not implemented: %1").arg(QLatin1String(method)));
}
} // namespace

std::shared_ptr<ZLDisplaylinkAdapter> ZLDisplaylinkAdapter::displayLinkWithTarget(std::weak_ptr<const void> target,
                                                                                   Action action,
                                                                                   platform::DisplayLink::Mode mode)
{
    return std::make_shared<ZLDisplaylinkAdapter>(std::move(target), std::move(action), mode);
}

ZLDisplaylinkAdapter::ZLDisplaylinkAdapter(std::weak_ptr<const void> target, Action action,
                                           platform::DisplayLink::Mode mode)
    : m_action(std::move(action))
    , m_target(std::move(target))
{
    // The link is owned by this object and its callback is dropped when the link goes, so the
    // captured pointer never outlives the adapter.
    m_internalDisplayLink = std::make_unique<platform::DisplayLink>(
        [this](const platform::DisplayLink::Tick& tick) { displayLinkOutput(tick); },
        platform::DisplayLink::defaultInterval(), mode);
}

ZLDisplaylinkAdapter::~ZLDisplaylinkAdapter()
{
    m_internalDisplayLink->stop();
}

void ZLDisplaylinkAdapter::removeFromRunLoop()
{
    warnNotImplemented("-[ZLDisplaylinkAdapter removeFromRunLoop:forMode:]");
}

void ZLDisplaylinkAdapter::invalidate()
{
    m_internalDisplayLink->stop();
    m_invalidated = true;
    m_target.reset();
    m_action = nullptr;
}

double ZLDisplaylinkAdapter::timestamp() const
{
    warnNotImplemented("-[ZLDisplaylinkAdapter timestamp]");
    return 0.0;
}

double ZLDisplaylinkAdapter::duration() const
{
    return m_internalDisplayLink->intervalSeconds();
}

void ZLDisplaylinkAdapter::setPaused(bool paused)
{
    if (paused) {
        m_internalDisplayLink->stop();
        return;
    }
    m_internalFrameCount = 0;
    m_lastFrameSeen = 0;
    m_internalDisplayLink->start();
}

bool ZLDisplaylinkAdapter::isPaused() const
{
    return m_internalDisplayLink->isPaused();
}

void ZLDisplaylinkAdapter::displayLinkOutput(const platform::DisplayLink::Tick& tick)
{
    // A tick carries the link's frame number; when ticks coalesced it is more than one frame
    // past the last tick. The target is called once for such a run of frames when the count
    // reaches the interval in it: a busy main thread gets no backlog of calls.
    const int64_t newFrames = tick.frame > m_lastFrameSeen ? tick.frame - m_lastFrameSeen : 0;
    m_lastFrameSeen = tick.frame;
    if (m_frameInterval <= 0 || newFrames == 0)
        return;
    m_internalFrameCount += newFrames;
    if (m_internalFrameCount < m_frameInterval)
        return;
    m_internalFrameCount %= m_frameInterval;
    callTarget();
}

void ZLDisplaylinkAdapter::callTarget()
{
    if (m_invalidated || !m_action)
        return;
    // Held for the call, so the target cannot go away while its action runs.
    const std::shared_ptr<const void> target = m_target.lock();
    if (!target)
        return;
    const Action action = m_action;
    action();
}
