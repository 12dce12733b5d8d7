#pragma once
// Runs fuzzed sessions, each in a process of its own (this program in "play" mode) with a home,
// settings, data, runtime and temporary folder of its own, so that quitting and termination
// signals are real. A relaunch line starts the application again in the same folders once the
// process before has ended (by a quit, a signal or a kill the session asked for), playing on
// from there. A session fails when a process ends other than with status 0 or that kill, when a
// sanitizer or a check of the player reports, when it outlives its time, or when the temporary
// folder holds what an export left once it has ended. A failing sequence is shortened (steps
// after the failing one dropped, then runs of steps, halves first, while it still fails the same
// way) and stored with the log of its last failing run.
#include "fuzz/session/BackgroundLoad.h"
#include "fuzz/session/SessionVideos.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace sessionfuzz {

struct Outcome {
    bool failed = false;
    // What failed, the same for two runs that failed the same way: the player's rule, the
    // sanitizer's report and the first frame of the application in it, or the exit.
    QString signature;
    int stepsStarted = 0;
    QString log;
};

struct RunOptions {
    QString program;  // this executable
    QString source;   // the source tree (samples)
    QString output;   // where failing sequences and logs go
    int holdLimitSeconds = 60;
    int shrinkSeconds = 900;
    bool shrink = true;
    // Beside the sessions while they play (run, replay, shrink).
    LoadOptions load;
};

class SessionRunner {
public:
    explicit SessionRunner(RunOptions options);

    // Plays the lines in a new process and judges the run.
    Outcome run(const QStringList& lines) const;
    // The shortest sequence found that still fails with `signature`.
    QStringList shrink(QStringList lines, const Outcome& failure) const;
    // Runs `steps` steps of each seed on `jobs` processes at once; writes failing and shrunk
    // sequences into the output folder. Answers the number of failing seeds.
    int runSeeds(std::uint32_t first, std::uint32_t last, int steps, int jobs) const;
    // Plays each sequence file and shrinks the failing ones; answers how many failed.
    int shrinkFiles(const QStringList& files) const;
    // Plays each sequence file, `jobs` at once; answers how many failed.
    int replay(const QStringList& files, int jobs = 1) const;

private:
    // Calls `work` with each index below `count`, on `jobs` threads at once, beside the load the
    // options ask for.
    void underLoad(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) const;
    // Calls `work` with each index below `count`, on `jobs` threads at once.
    static void inParallel(std::size_t count, int jobs, const std::function<void(std::size_t)>& work);

    struct ProcessEnd {
        int exitStatus = 0;
        bool crashed = false;
        bool timedOut = false;
        QString log;
    };
    QString prepareWorkFolder(const QString& folder) const;
    // One process of a session in the work folder, playing from line `first`.
    ProcessEnd runProcess(const QString& work, qsizetype first, const QDeadlineTimer& deadline) const;
    static qsizetype nextRelaunch(const QStringList& lines, qsizetype began, int lastStarted, bool killed);
    static int lastStepStarted(const QString& log);
    // `temporaryFolder` empty: the application was killed, and what it left there is the next
    // launch's to remove.
    static Outcome judge(int exitStatus, bool crashed, bool timedOut, const QString& log, const QString& temporaryFolder);
    void store(const QString& name, const QStringList& lines, const Outcome& outcome) const;
    void shrinkAndStore(const QString& label, const QString& name, const QStringList& lines,
                        const Outcome& outcome) const;

    RunOptions m_options;
    SessionVideos m_videos;
};

} // namespace sessionfuzz
