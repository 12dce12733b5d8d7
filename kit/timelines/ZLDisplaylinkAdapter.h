#pragma once
// A frame timer with a target-and-action interface: once every `frameInterval` display frames
// it calls an action on the main thread while its target is alive. Underneath is a
// platform::DisplayLink, which counts frames on its own thread and hands ticks to the main
// thread; ticks coalesce there, so one tick can stand for several frames.
//
// Created, driven and destroyed on the main thread; the action runs there too.
#include "platform/foundation/DisplayLink.h"

#include <cstdint>
#include <functional>
#include <memory>

class ZLDisplaylinkAdapter {
public:
    using Action = std::function<void()>;

    // `target` is held weakly: the action is called only while it lives, and never after
    // invalidate(). The link starts paused.
    static std::shared_ptr<ZLDisplaylinkAdapter> displayLinkWithTarget(
        std::weak_ptr<const void> target, Action action,
        platform::DisplayLink::Mode mode = platform::DisplayLink::Mode::Timer);

    // The target's member function as the action.
    template <class T>
    static std::shared_ptr<ZLDisplaylinkAdapter> displayLinkWithTarget(
        const std::shared_ptr<T>& target, void (T::*selector)(),
        platform::DisplayLink::Mode mode = platform::DisplayLink::Mode::Timer)
    {
        std::weak_ptr<T> weakTarget = target;
        return displayLinkWithTarget(
            std::weak_ptr<const void>(target),
            [weakTarget, selector] {
                if (const std::shared_ptr<T> strong = weakTarget.lock())
                    ((*strong).*selector)();
            },
            mode);
    }

    ZLDisplaylinkAdapter(std::weak_ptr<const void> target, Action action,
                         platform::DisplayLink::Mode mode = platform::DisplayLink::Mode::Timer);
    ~ZLDisplaylinkAdapter();
    ZLDisplaylinkAdapter(const ZLDisplaylinkAdapter&) = delete;
    ZLDisplaylinkAdapter& operator=(const ZLDisplaylinkAdapter&) = delete;

    // Nothing to do: the link runs on a thread of its own.
    void addToRunLoop() {}
    // Not offered: prints the not-implemented warning.
    void removeFromRunLoop();

    // Stops the link and cuts it from its target for good.
    void invalidate();

    // Not offered: prints the not-implemented warning and answers 0.
    double timestamp() const;
    // The display's refresh period in seconds.
    double duration() const;

    // Unpausing restarts the frame count; pausing stops the link.
    void setPaused(bool paused);
    bool isPaused() const;

    // The action runs on every frameInterval-th frame; 0 or a negative interval never calls it.
    int64_t frameInterval() const { return m_frameInterval; }
    void setFrameInterval(int64_t frameInterval) { m_frameInterval = frameInterval; }

    int64_t internalFrameCount() const { return m_internalFrameCount; }
    platform::DisplayLink& internalDisplayLink() { return *m_internalDisplayLink; }

private:
    void displayLinkOutput(const platform::DisplayLink::Tick& tick);
    void callTarget();

    int64_t m_frameInterval = 1;
    std::unique_ptr<platform::DisplayLink> m_internalDisplayLink;
    Action m_action;
    std::weak_ptr<const void> m_target;
    bool m_invalidated = false;
    // Frames counted since the last call of the target, and the link's frame number when the
    // last tick arrived (the link numbers frames from 1 after each start). Both main thread only.
    int64_t m_internalFrameCount = 0;
    int64_t m_lastFrameSeen = 0;
};
