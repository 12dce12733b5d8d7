#pragma once
// Following the main thread to idle after an interaction: the event loop run until nothing is
// left of the work before it, and on until it has turned for a while without a long turn (the
// work a change starts a second later included), adding up the long turns.
#include "bench/BenchRuns.h"

#include <QTimer>
#include <time.h>

inline double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the event loop until nothing is left from the work before it (its repaint included); what
// that work queues for later turns (a queue letting go of what a command dropped, a slice per
// turn) is left to them, where input and painting come in between.
inline void settle()
{
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    waitFor([&] { return idle; });
    QCoreApplication::processEvents();
}

// The main thread's work after a frame until it was idle again.
struct WorkUntilIdle {
    double busy = 0;    // wall time of the turns longer than kBusyTurnSeconds
    double busyCpu = 0; // the main thread's processor time of those turns
    double longest = 0; // the longest of them
    double until = 0;   // the end of the last of them, on the monotonic clock
};

// The main thread is idle once its event loop has turned for kQuietSeconds without a turn longer
// than kBusyTurnSeconds: long enough to take in the work a change starts a second later (the
// preview for the next save). A turn of the display link or the canvas at rest stays below it.
constexpr double kQuietSeconds = 1.25;
constexpr double kBusyTurnSeconds = 0.004;

inline WorkUntilIdle runUntilIdle()
{
    WorkUntilIdle work;
    double quietSince = monotonicSeconds();
    while (monotonicSeconds() - quietSince < kQuietSeconds) {
        const double turnStart = monotonicSeconds();
        const double cpuStart = threadCpuSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double turnEnd = monotonicSeconds();
        if (turnEnd - turnStart > kBusyTurnSeconds) {
            work.busy += turnEnd - turnStart;
            work.busyCpu += threadCpuSeconds() - cpuStart;
            work.longest = std::max(work.longest, turnEnd - turnStart);
            work.until = quietSince = turnEnd;
        }
        QThread::msleep(1);
    }
    return work;
}
