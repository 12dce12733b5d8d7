#pragma once
// One-shot delays on the main thread's event loop, cancellable through their token.
//
// The registries of pending timers and closures live for the whole process. A closure runs
// once, on the main thread, no earlier than its delay. Operations called from another thread
// run their work on the main thread and wait for it, so the registries are only touched there.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFDelay;

class QFDelayToken {
public:
    enum class State : uint8_t { initial = 0, waiting = 1, cancelled = 2, running = 3, completed = 4 };

    QFDelayToken() = default;
    QFDelayToken(const QFDelayToken&) = delete;
    QFDelayToken& operator=(const QFDelayToken&) = delete;

    // Where the token's delay stands.
    State state() const { return m_state; }
    // The token as warnings show it: its class name and address.
    QString description() const;

private:
    friend class QFDelay;
    State m_state = State::initial;
};

class QFDelay {
public:
    // Runs `completion` once on the main thread after `seconds` (at once for zero or less, on
    // a later turn of the event loop). The timer is precise to the millisecond and never
    // fires early.
    static std::shared_ptr<QFDelayToken> qf_runAfterDelay(double seconds, std::function<void()> completion);
    // Forgets the token's closure and stops its timer. A token with no pending timer (already
    // run, cancelled, or never scheduled) prints "* WARNING: invalid token: " and its
    // description and is left as it is.
    static void qf_cancel(const std::shared_ptr<QFDelayToken>& token);
    // Cancels every token whose closure is still pending, oldest first.
    static void qf_cancelAll();

private:
    static void timerDidFire(const std::shared_ptr<QFDelayToken>& token);
};
