#include "app/shell/ZLDTerminationSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end is read by the signal handler: a plain int set before the handler is installed.
volatile sig_atomic_t terminationSignalWriteEnd = -1;
int terminationSignalSockets[2] = {-1, -1};
// The dispositions found at installation, put back at removal.
struct sigaction terminationSignalPreviousActions[3];

bool isIgnoredSignal(int signalNumber, struct sigaction& previous)
{
    return ::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

void writeTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(terminationSignalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

const int ZLDTerminationSignals::handledSignals[3] = {SIGTERM, SIGINT, SIGHUP};

ZLDTerminationSignals::ZLDTerminationSignals(Handler handler, QObject* parent)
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
    delete m_notifier;
    terminationSignalWriteEnd = -1;
    ::close(terminationSignalSockets[0]);
    ::close(terminationSignalSockets[1]);
    terminationSignalSockets[0] = terminationSignalSockets[1] = -1;
}

void ZLDTerminationSignals::receive()
{
    unsigned char byte = 0;
    if (::read(terminationSignalSockets[1], &byte, 1) != 1)
        return;
    // Every signal is handed on: the handler knows whether it is shutting down already.
    if (m_handler)
        m_handler(int(byte));
}
