#pragma once
// Helpers the benchmarks share: waiting on the event loop, a thread's processor time, peak memory,
// running a tool, timing and medians.
#include <sys/resource.h>
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

// The processor time of the calling thread so far, in seconds.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the event loop until `done` answers true, a pass at a time as the window's own loop turns,
// asking after each pass: work that queues its next part from the one before (a slice per turn)
// is not run on past the moment `done` holds. It sleeps a millisecond after a pass with nothing to
// do, while the answer waits on another thread.
inline void waitFor(const std::function<bool()>& done)
{
    QAbstractEventDispatcher* const dispatcher = QThread::currentThread()->eventDispatcher();
    while (!done()) {
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
            QThread::msleep(1);
    }
}

// Runs a program to its end with its output passed on (or its error output kept in `errors`);
// answers its exit code, -1 when it crashed.
inline int runTool(const QString& program, const QStringList& arguments, QString* errors = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(errors ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The main of a benchmark program: "--memory-run <kind> <seconds>" runs `memoryRun` in this
// process (the memory parts start the program again for each run); otherwise each part named on
// the command line runs in order, all of them when none is named. A part gets the program's path.
using BenchPart = std::pair<const char*, std::function<void(const QString& self)>>;
inline int runBenchParts(int argc, char** argv, const std::function<int(const QString& kind, double seconds)>& memoryRun,
                         const std::vector<BenchPart>& parts)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == "--memory-run")
        return memoryRun(arguments[1], arguments[2].toDouble());
    std::printf("cores available: %d\n", QThread::idealThreadCount());
    for (const auto& [name, run] : parts)
        if (arguments.isEmpty() || arguments.contains(QString::fromLatin1(name)))
            run(app.applicationFilePath());
    return 0;
}
