/*
 * Runs closures on the main thread after a delay and lets them be cancelled by token. Scheduling
 * enters the token in two registries, one for its timer and one for its closure; firing or
 * cancelling takes it out of both. The registries need no lock because all access to them happens
 * on the main thread, to which calls from other threads are passed on while the caller waits.
 */
#include "media/utilities/QFDelay.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The entry owns the token, so a caller may drop its own copy and the closure still runs.
struct PendingTimer {
    std::shared_ptr<QFDelayToken> token;
    QTimer* timer = nullptr; // deleted later, since it may be the one firing
};

struct PendingCompletion {
    std::shared_ptr<QFDelayToken> token;
    std::function<void()> completion;
};

// The two registries, in the order tokens were scheduled. Made on first use and never
// destroyed: pending timers may outlive every owner but the process.
struct Registries {
    std::vector<PendingTimer> pendingTimers;
    std::vector<PendingCompletion> pendingCompletions;
};

Registries& registries()
{
    static Registries* instance = new Registries;
    return *instance;
}

// Finds an entry by the token's address; gives end() when the token has already fired or been
// cancelled.
template <class Entry>
auto findToken(std::vector<Entry>& entries, const QFDelayToken* token)
{
    return std::find_if(entries.begin(), entries.end(), [token](const Entry& entry) { return entry.token.get() == token; });
}

// Runs `work` on the main thread, waiting for it when called from elsewhere.
void onMain(const std::function<void()>& work)
{
    platform::dispatch::performOnMain(work, true);
}

// Rounds up so that a delay is not cut short: 0.0004 s becomes 1 ms and 0.25 s becomes 250 ms.
// Zero, negative and NaN delays all fail the comparison and give 0; very long ones are capped at
// the largest int.
int intervalMilliseconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    const double milliseconds = std::ceil(seconds * 1000.0);
    return milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(milliseconds);
}

} // namespace

QString QFDelayToken::description() const
{
    return QStringLiteral("<QFDelayToken: 0x%1>").arg(quintptr(this), 0, 16);
}

std::shared_ptr<QFDelayToken> QFDelay::qf_runAfterDelay(double seconds, std::function<void()> completion)
{
    auto token = std::make_shared<QFDelayToken>();
    // Capturing locals by reference is sound because onMain returns after the work has run.
    // Creating the timer here also ties it to the main thread, whose event loop fires it.
    onMain([&] {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(intervalMilliseconds(seconds));
        // The weak pointer leaves ownership of the token to the registries; a timer that is
        // waiting to be deleted does not prolong the token's life.
        QObject::connect(timer, &QTimer::timeout, [weakToken = std::weak_ptr<QFDelayToken>(token)] {
            if (std::shared_ptr<QFDelayToken> firing = weakToken.lock())
                timerDidFire(firing);
        });
        Registries& state = registries();
        state.pendingTimers.push_back({token, timer});
        state.pendingCompletions.push_back({token, std::move(completion)});
        token->m_state = QFDelayToken::State::waiting;
        timer->start();
    });
    return token;
}

void QFDelay::qf_cancel(const std::shared_ptr<QFDelayToken>& token)
{
    if (!token)
        return;
    onMain([&] {
        Registries& state = registries();
        // A missing closure passes silently here; whether the token is still valid is decided by
        // its timer entry below.
        if (auto completion = findToken(state.pendingCompletions, token.get()); completion != state.pendingCompletions.end())
            state.pendingCompletions.erase(completion);
        auto pending = findToken(state.pendingTimers, token.get());
        if (pending == state.pendingTimers.end()) {
            platform::console::print(QStringLiteral("* WARNING: invalid token: ") + token->description());
            return;
        }
        // Copied out first, since erasing the entry invalidates `pending`.
        QTimer* timer = pending->timer;
        state.pendingTimers.erase(pending);
        timer->stop();
        timer->deleteLater();
        token->m_state = QFDelayToken::State::cancelled;
    });
}

void QFDelay::qf_cancelAll()
{
    onMain([] {
        // The tokens are collected first because qf_cancel() erases from the very list being
        // walked.
        std::vector<std::shared_ptr<QFDelayToken>> tokens;
        for (const PendingCompletion& entry : registries().pendingCompletions)
            tokens.push_back(entry.token);
        for (const std::shared_ptr<QFDelayToken>& token : tokens)
            qf_cancel(token);
    });
}

void QFDelay::timerDidFire(const std::shared_ptr<QFDelayToken>& token)
{
    Registries& state = registries();
    if (auto completion = findToken(state.pendingCompletions, token.get()); completion != state.pendingCompletions.end()) {
        // The closure stays registered while it runs: it may cancel its own token.
        const std::function<void()> run = completion->completion;
        token->m_state = QFDelayToken::State::running;
        run();
        token->m_state = QFDelayToken::State::completed;
    } else {
        platform::console::print(QStringLiteral("* WARNING: no completion for token: ") + token->description());
    }
    // Both registries are searched afresh, since the closure may have scheduled or cancelled
    // delays and so invalidated earlier iterators. An entry it has already removed is simply not
    // found.
    if (auto completion = findToken(state.pendingCompletions, token.get()); completion != state.pendingCompletions.end())
        state.pendingCompletions.erase(completion);
    // The timer entry stays until the closure has returned, so a closure cancelling its own token
    // finds it and prints no warning.
    if (auto pending = findToken(state.pendingTimers, token.get()); pending != state.pendingTimers.end()) {
        pending->timer->deleteLater();
        state.pendingTimers.erase(pending);
    }
}
