/*
 * Sends printed lines to the innermost live capture, else to standard output; one mutex guards the
 * capture chain and the collected lines.
 */
#include "platform/foundation/Console.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace platform::console {

namespace {
QMutex g_mutex;
Capture* g_capture = nullptr;
} // namespace

struct Capture::State {
    QStringList lines;
};

Capture::Capture()
    : m_state(new State)
{
    QMutexLocker lock(&g_mutex);
    m_outer = g_capture;
    g_capture = this;
}

Capture::~Capture()
{
    {
        QMutexLocker lock(&g_mutex);
        // Captures must end in reverse order of creation, or g_capture could be left pointing to a
        // destroyed one.
        g_capture = m_outer;
    }
    delete m_state;
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return m_state->lines;
}

// Takes no lock because print() already holds the non-recursive g_mutex.
void Capture::append(const QString& line) { m_state->lines.append(line); }

void print(const QString& line)
{
    QMutexLocker lock(&g_mutex);
    if (g_capture) {
        g_capture->append(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace platform::console
