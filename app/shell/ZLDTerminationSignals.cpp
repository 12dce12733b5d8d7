#include "app/shell/ZLDTerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end is read by the signal handler: a plain int set before the handler is installed.
volatile sig_atomic_t terminationSignalWriteEnd = -1;
int terminationSignalSockets[2] = {-1, -1};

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
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

ZLDTerminationSignals::~ZLDTerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signalNumber : handledSignals)
        ::signal(signalNumber, SIG_DFL);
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
    // The first signal ends the application; later ones find it shutting down already.
    if (m_handled)
        return;
    m_handled = true;
    if (m_handler)
        m_handler(int(byte));
}
