#include "app/shell/ZLDTerminationSignals.h"

#include "platform/foundation/Dispatch.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// The write end is read by the signal handler: a plain int set before the handler is installed.
volatile sig_atomic_t terminationSignalWriteEnd = -1;
int terminationSignalSockets[2] = {-1, -1};
// The dispositions found at installation, put back at removal.
struct sigaction terminationSignalPreviousActions[3];
// Counted by the signal handler: the signal that makes this count ends the process at once.
constexpr int kSignalsThatEndTheProcess = 3;
std::atomic<int> terminationSignalsArrived {0};
volatile sig_atomic_t lastTerminationSignal = 0;
// Posted by the signal handler once per signal, for the watchdog.
sem_t terminationSignalArrivals;
// Counted by work the main thread waits for (a save being written), for the watchdog.
std::atomic<std::uint64_t> progressNotes {0};
// How many saves the main thread is waiting for now.
std::atomic<int> savesUnderWay {0};

bool isIgnoredSignal(int signalNumber, struct sigaction& previous)
{
    return ::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

// Ends the process as `signalNumber` itself would have: its exit status is the signal's. Only
// async-signal-safe calls: it runs inside the signal handler too, where the raised signal stays
// pending until the handler returns.
void endProcessWithSignal(int signalNumber)
{
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
}

void writeTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(terminationSignalWriteEnd, &byte, 1);
    lastTerminationSignal = signalNumber;
    if (terminationSignalsArrived.fetch_add(1) + 1 >= kSignalsThatEndTheProcess)
        endProcessWithSignal(signalNumber);
    else
        ::sem_post(&terminationSignalArrivals);
    errno = savedErrno;
}

// The processor time the thread that made `clock` has spent; zero when it cannot be read.
std::chrono::nanoseconds threadProcessorTime(clockid_t clock)
{
    struct timespec spent {};
    if (::clock_gettime(clock, &spent) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

} // namespace

// A thread that waits for each signal to be picked up by the main thread: one not picked up in
// time, while no earlier one is being handled, ends the process. A signal that comes while the
// handler runs (writing recovery copies can take long) waits for it: the third signal ends that.
// So does one that comes while the main thread works, or waits for work that keeps making progress
// (a save writing its files): each wait that saw progress is followed by another; a main thread
// that only works is given a bounded number of waits.
class ZLDTerminationSignals::Watchdog {
public:
    // The processor time a main thread spends in a wait to count as working: a thread blocked for
    // good (a deadlock) spends none, one that only polls now and then spends far less.
    static constexpr int kWorkingShareOfWait = 100;   // 1 %
    // How many pick-up waits a main thread that works is given after a signal: one that still has
    // not picked it up by then never returns (a loop without end) and is ended as a stuck one.
    static constexpr int kWorkingPatienceFactor = 12;

    explicit Watchdog(std::chrono::milliseconds pickUpWait)
        : m_pickUpWait(pickUpWait)
        , m_mainThreadClock(mainThreadClock())
        , m_thread([this] { watch(); })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        ::sem_post(&terminationSignalArrivals);
        m_thread.join();
    }

    void beginHandling()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_pickedUp;
            ++m_handling;
        }
        m_changed.notify_all();
    }
    void endHandling()
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_handling;
        }
        m_changed.notify_all();
    }

    void setBeforeEnding(std::function<void()> finish)
    {
        const std::lock_guard lock(m_mutex);
        m_beforeEnding = std::move(finish);
    }

private:
    // Made on the thread that installs the signals: the main thread.
    static std::optional<clockid_t> mainThreadClock()
    {
        clockid_t clock {};
        if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0)
            return std::nullopt;
        return clock;
    }

    std::chrono::nanoseconds mainThreadWork() const
    {
        return m_mainThreadClock ? threadProcessorTime(*m_mainThreadClock) : std::chrono::nanoseconds(0);
    }

    void watch()
    {
        for (int watched = 1;; ++watched) {
            while (::sem_wait(&terminationSignalArrivals) != 0 && errno == EINTR) {
            }
            std::unique_lock lock(m_mutex);
            const auto arrived = std::chrono::steady_clock::now();
            for (;;) {
                const std::uint64_t progressBefore = progressNotes.load();
                const std::chrono::nanoseconds workBefore = mainThreadWork();
                const auto wait = savesUnderWay.load() > 0 ? m_pickUpWait * savePatienceFactor : m_pickUpWait;
                const bool answered = m_changed.wait_for(lock, wait, [this, watched] {
                    return m_stopping || m_pickedUp >= watched || m_handling > 0;
                });
                if (m_stopping)
                    return;
                if (answered)
                    break;
                const bool mainThreadWorked = mainThreadWork() - workBefore >= std::chrono::nanoseconds(wait) / kWorkingShareOfWait;
                const bool workingPatienceLeft = std::chrono::steady_clock::now() - arrived < m_pickUpWait * kWorkingPatienceFactor;
                if (progressNotes.load() != progressBefore || (mainThreadWorked && workingPatienceLeft))
                    continue;
                // The main thread is stuck: what can end without it ends, then the process,
                // unless the main thread picked the signal up meanwhile.
                if (const std::function<void()> finish = m_beforeEnding) {
                    lock.unlock();
                    finish();
                    lock.lock();
                }
                if (m_stopping)
                    return;
                if (m_pickedUp >= watched || m_handling > 0)
                    break;
                endProcessWithSignal(lastTerminationSignal);
            }
        }
    }

    const std::chrono::milliseconds m_pickUpWait;
    const std::optional<clockid_t> m_mainThreadClock;
    std::function<void()> m_beforeEnding;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pickedUp = 0;
    int m_handling = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the members above exist
};

const int ZLDTerminationSignals::handledSignals[3] = {SIGTERM, SIGINT, SIGHUP};

ZLDTerminationSignals::ZLDTerminationSignals(Handler handler, QObject* parent, std::chrono::milliseconds pickUpWait)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (terminationSignalWriteEnd != -1)
        return; // another instance owns the signals
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationSignalSockets) != 0)
        return;
    // A full socket (a burst of signals) must never block the handler.
    ::fcntl(terminationSignalSockets[0], F_SETFL, ::fcntl(terminationSignalSockets[0], F_GETFL) | O_NONBLOCK);
    terminationSignalWriteEnd = terminationSignalSockets[0];
    terminationSignalsArrived = 0;
    ::sem_init(&terminationSignalArrivals, 0, 0);
    m_watchdog = std::make_unique<Watchdog>(pickUpWait);
    m_notifier = new QSocketNotifier(terminationSignalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ZLDTerminationSignals::receive);
    struct sigaction action = {};
    action.sa_handler = writeTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Not reset by its first signal: one that comes while the first is handled, or before the
    // event loop runs, must find the handler still there instead of ending the process unsaved.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        // An ignored signal was chosen by whoever started the application (nohup): kept so.
        if (isIgnoredSignal(handledSignals[i], terminationSignalPreviousActions[i]))
            continue;
        if (::sigaction(handledSignals[i], &action, nullptr) == 0)
            m_installed.push_back(handledSignals[i]);
    }
}

bool ZLDTerminationSignals::handles(int signalNumber) const
{
    return std::find(m_installed.begin(), m_installed.end(), signalNumber) != m_installed.end();
}

ZLDTerminationSignals::~ZLDTerminationSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        if (handles(handledSignals[i]))
            ::sigaction(handledSignals[i], &terminationSignalPreviousActions[i], nullptr);
    }
    m_watchdog.reset();
    ::sem_destroy(&terminationSignalArrivals);
    delete m_notifier;
    terminationSignalWriteEnd = -1;
    ::close(terminationSignalSockets[0]);
    ::close(terminationSignalSockets[1]);
    terminationSignalSockets[0] = terminationSignalSockets[1] = -1;
}

void ZLDTerminationSignals::setBeforeEndingUnheard(std::function<void()> finish)
{
    if (m_watchdog)
        m_watchdog->setBeforeEnding(std::move(finish));
}

void ZLDTerminationSignals::noteProgress() { progressNotes.fetch_add(1, std::memory_order_relaxed); }

ZLDTerminationSignals::SaveUnderWay::SaveUnderWay()
{
    ++savesUnderWay;
    noteProgress();
}

ZLDTerminationSignals::SaveUnderWay::~SaveUnderWay() { --savesUnderWay; }

void ZLDTerminationSignals::receive()
{
    unsigned char byte = 0;
    if (::read(terminationSignalSockets[1], &byte, 1) != 1)
        return;
    // While the main thread must not touch the documents (a save is being written), the signal
    // waits with the other held calls; it is not picked up until then.
    if (platform::dispatch::MainQueueHold::isHolding()) {
        platform::dispatch::mainAsync([self = QPointer<ZLDTerminationSignals>(this), byte] {
            if (self)
                self->handOn(int(byte));
        });
        return;
    }
    handOn(int(byte));
}

void ZLDTerminationSignals::handOn(int signalNumber)
{
    // Every signal is handed on: the handler knows whether it is shutting down already.
    m_watchdog->beginHandling();
    if (m_handler)
        m_handler(signalNumber);
    m_watchdog->endHandling();
}
