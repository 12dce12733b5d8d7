#include "fuzz/session/SessionRunner.h"

#include "fuzz/session/SessionScript.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace sessionfuzz {
namespace {

std::mutex& printing()
{
    static std::mutex mutex;
    return mutex;
}

void print(const QString& text)
{
    const std::lock_guard lock(printing());
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// A sanitizer report that the web engine's library makes of itself: it deletes one of its own
// objects with a size of another type, within its own frames (seen as its page is destroyed,
// however the page is deleted). Only that report of that library is passed over.
bool isWebEngineOwnReport(const QString& log, qsizetype reportStart)
{
    static const QRegularExpression report(QStringLiteral("\\GERROR: AddressSanitizer: new-delete-type-mismatch[^\\n]*\\n(?:[^#][^\\n]*\\n)*"
                                                          "\\s*#0 [^\\n]*\\n\\s*#1 [^\\n]*libQt6WebEngineCore"));
    return report.match(log, reportStart).hasMatch();
}

// What the sanitizers and the player wrote, as the signature of the failure: the player's rule,
// the first runtime error, the first sanitizer report that is not the web engine's own.
QString signatureOf(const QString& log)
{
    static const QRegularExpression check(QStringLiteral("^fuzz check failed: ([^:]*)"), QRegularExpression::MultilineOption);
    static const QRegularExpression sanitizer(QStringLiteral("ERROR: (AddressSanitizer|LeakSanitizer): ([\\w-]+)"));
    static const QRegularExpression undefined(QStringLiteral("([\\w/.]+:\\d+):\\d+: runtime error: ([\\w ]+)"));
    static const QRegularExpression frame(QStringLiteral("#\\d+ 0x[0-9a-f]+ in ([^\\n]*?) (/\\S*/(app|kit|media|platform)/\\S+)"));
    QString signature;
    if (const auto found = check.match(log); found.hasMatch())
        signature = found.captured(1);
    if (const auto found = undefined.match(log); found.hasMatch())
        signature = QStringLiteral("runtime error: %1 at %2").arg(found.captured(2), found.captured(1));
    for (auto reports = sanitizer.globalMatch(log); reports.hasNext();) {
        const auto found = reports.next();
        if (isWebEngineOwnReport(log, found.capturedStart()))
            continue;
        signature += (signature.isEmpty() ? QString() : QStringLiteral(" / ")) + found.captured(1) + u' ' + found.captured(2);
        const auto where = frame.match(log, found.capturedEnd());
        if (where.hasMatch())
            signature += QStringLiteral(" in ") + QString(where.captured(1)).left(160);
        break;
    }
    // ThreadSanitizer's reports (a build with ZALTRO_TSAN) name a frame without its address.
    static const QRegularExpression threads(QStringLiteral("WARNING: ThreadSanitizer: ([\\w-]+(?: race)?)"));
    static const QRegularExpression threadsFrame(QStringLiteral("#\\d+ (\\S[^\\n]*?) (?:\\S*/)?(?:app|kit|media|platform)/\\S+"));
    if (const auto found = threads.match(log); found.hasMatch()) {
        signature += (signature.isEmpty() ? QString() : QStringLiteral(" / ")) + QStringLiteral("ThreadSanitizer ") + found.captured(1);
        if (const auto where = threadsFrame.match(log, found.capturedEnd()); where.hasMatch())
            signature += QStringLiteral(" in ") + QString(where.captured(1)).left(160);
    }
    return signature;
}

} // namespace

SessionRunner::SessionRunner(RunOptions options)
    : m_options(std::move(options))
    , m_videos(m_options.source + QStringLiteral("/resources/samples"))
{
    if (!m_videos.error().isEmpty())
        print(QStringLiteral("session fuzzer: Choose Video… offers only the sample; the other videos could not be made: %1")
                  .arg(m_videos.error()));
}

QString SessionRunner::prepareWorkFolder(const QString& folder) const
{
    const QDir work(folder);
    for (const char* sub : {"bin", "projects", "images", "exports-a", "exports-b", "saves", "tmp", "home", "data", "config", "cache", "runtime"})
        work.mkpath(QLatin1String(sub));
    QFile::setPermissions(work.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString samples = m_options.source + QStringLiteral("/resources/samples/");
    for (const char* sample : {"Bouncing Ball.zaltro", "Hello Text.zaltro"})
        copyFolder(samples + QLatin1String(sample), work.filePath(QStringLiteral("projects/")) + QLatin1String(sample));
    QFile::copy(samples + QStringLiteral("sample_bouncing_ball.png"), work.filePath(QStringLiteral("images/a.png")));
    QFile::copy(samples + QStringLiteral("sample_hello_text.png"), work.filePath(QStringLiteral("images/b.png")));
    QFile::copy(samples + QStringLiteral("Bouncing Ball.mov"), work.filePath(QStringLiteral("images/movie.mov")));
    m_videos.copyInto(work.filePath(QStringLiteral("images")));
    // The desktop's opener (sample videos, help) stands in: it opens nothing and succeeds.
    QFile opener(work.filePath(QStringLiteral("bin/xdg-open")));
    if (opener.open(QIODevice::WriteOnly))
        opener.write("#!/bin/sh\nexit 0\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile broken(work.filePath(QStringLiteral("images/broken.png")));
    if (broken.open(QIODevice::WriteOnly))
        broken.write("\x89PNG\r\n\x1a\n this is no picture");
    return folder;
}

Outcome SessionRunner::run(const QStringList& lines) const
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/zaltro-session-XXXXXX"));
    prepareWorkFolder(work.path());
    const QString script = work.filePath(QStringLiteral("script.txt"));
    QFile out(script);
    if (!out.open(QIODevice::WriteOnly) || out.write((lines.join(u'\n') + u'\n').toUtf8()) < 0)
        return {true, QStringLiteral("cannot write the script"), 0, {}};
    out.close();

    // Generous: the sanitizers make the application several times slower, and other runs share
    // the processors.
    const QDeadlineTimer deadline(qint64(60 + 2 * int(lines.size())) * 1000);
    QString log;
    qsizetype first = 0;
    for (int number = 1;; ++number) {
        const ProcessEnd end = runProcess(work.path(), first, deadline);
        if (number > 1)
            log += QStringLiteral("fuzz process %1 (from step %2)\n").arg(number).arg(first + 1);
        log += end.log;
        // A kill the session asked for ends the process as planned; the next launch sweeps what it left.
        const bool killed = end.crashed && end.log.contains(QStringLiteral("fuzz kill: now"));
        const bool failed = end.timedOut || (end.crashed ? !killed : end.exitStatus != 0) || !signatureOf(end.log).isEmpty();
        const qsizetype relaunch = failed ? -1 : nextRelaunch(lines, first, lastStepStarted(end.log), killed);
        if (relaunch < 0)
            return judge(killed ? 0 : end.exitStatus, end.crashed && !killed, end.timedOut, log,
                         killed ? QString() : work.filePath(QStringLiteral("tmp")));
        first = relaunch;
    }
}

// The line that starts the next process: the first relaunch after the last step played, or that
// step itself when the process was killed during it (a relaunch step waits there for a kill under
// way), after the line the process began at.
qsizetype SessionRunner::nextRelaunch(const QStringList& lines, qsizetype began, int lastStarted, bool killed)
{
    for (qsizetype i = std::max<qsizetype>(killed ? lastStarted - 1 : lastStarted, began + 1); i < lines.size(); ++i)
        if (commandOf(lines[i]) == u"relaunch")
            return i;
    return -1;
}

int SessionRunner::lastStepStarted(const QString& log)
{
    static const QRegularExpression step(QStringLiteral("^fuzz step (\\d+):"), QRegularExpression::MultilineOption);
    int started = 0;
    for (auto it = step.globalMatch(log); it.hasNext();)
        started = it.next().captured(1).toInt();
    return started;
}

SessionRunner::ProcessEnd SessionRunner::runProcess(const QString& workPath, qsizetype first, const QDeadlineTimer& deadline) const
{
    const QDir work(workPath);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("bin:")) + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("TMPDIR"), work.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("runtime")));
    // The application's resources (page templates, images, sounds) from the source tree, wherever
    // this executable was copied to: without them every HTML export fails.
    if (!environment.contains(QStringLiteral("ZALTRO_RESOURCES_DIR")))
        environment.insert(QStringLiteral("ZALTRO_RESOURCES_DIR"), m_options.source + QStringLiteral("/resources"));
    // A held event loop aborts the process: the sanitizer prints where the main thread was. A
    // report that the sanitizer's runtime makes (a delete of the wrong size, say, not a bad access
    // in instrumented code) lets the session go on: every report is judged from the log, and the
    // web engine's report of itself (passed over) no longer ends the session half-way, leaving what
    // its exports and windows would have cleaned up. Freed memory is filled: the libraries are not
    // instrumented, and an object of theirs used after its delete (a window the player still
    // addressed) would otherwise read its old contents from quarantine and pass unseen.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=1"))
                           + QStringLiteral(":handle_abort=1:halt_on_error=0:max_free_fill_size=4096:free_fill_byte=190"));
    if (!environment.contains(QStringLiteral("UBSAN_OPTIONS")))
        environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=1:halt_on_error=1"));

    QProcess process;
    process.setProcessEnvironment(environment);
    // Signals this runner ignores (started in the background) are the session's to handle.
    process.setChildProcessModifier([] {
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(number, SIG_DFL);
    });
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString logPath = work.filePath(QStringLiteral("log.txt"));
    process.setStandardOutputFile(logPath);
    process.start(m_options.program, {QStringLiteral("play"), work.filePath(QStringLiteral("script.txt")), work.path(),
                                      QString::number(m_options.holdLimitSeconds), QString::number(first)});
    ProcessEnd end;
    if (!process.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
        end.timedOut = true;
        process.kill();
        process.waitForFinished(10000);
    }
    end.exitStatus = process.exitCode();
    end.crashed = process.exitStatus() == QProcess::CrashExit;
    QFile logFile(logPath);
    end.log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
    return end;
}

Outcome SessionRunner::judge(int exitStatus, bool crashed, bool timedOut, const QString& log, const QString& temporaryFolder)
{
    Outcome outcome;
    outcome.log = log;
    outcome.stepsStarted = lastStepStarted(log);
    outcome.signature = signatureOf(log);
    if (outcome.signature.isEmpty() && timedOut)
        outcome.signature = QStringLiteral("the session outlived its time");
    if (outcome.signature.isEmpty() && crashed)
        outcome.signature = QStringLiteral("crashed");
    if (outcome.signature.isEmpty() && exitStatus != 0)
        outcome.signature = QStringLiteral("exit status %1").arg(exitStatus);
    if (outcome.signature.isEmpty() && !temporaryFolder.isEmpty()) {
        const QStringList left = QDir(temporaryFolder).entryList({QStringLiteral("zaltro-export-*"), QStringLiteral("*.mov"), QStringLiteral(".*.partial")},
                                                                 QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            outcome.signature = QStringLiteral("export left files in the temporary folder after the application ended");
    }
    outcome.failed = !outcome.signature.isEmpty();
    return outcome;
}

QStringList SessionRunner::shrink(QStringList lines, const Outcome& failure) const
{
    const QDeadlineTimer deadline(qint64(m_options.shrinkSeconds) * 1000);
    const auto stillFails = [&](const QStringList& candidate, int* started) {
        const Outcome outcome = run(candidate);
        *started = outcome.stepsStarted;
        return outcome.failed && outcome.signature == failure.signature;
    };
    // The steps after the failing one never ran.
    if (failure.stepsStarted > 0 && failure.stepsStarted < lines.size())
        lines = lines.mid(0, failure.stepsStarted);
    for (qsizetype chunk = lines.size() / 2; chunk >= 1 && !deadline.hasExpired(); chunk /= 2) {
        for (qsizetype at = 0; at < lines.size() && !deadline.hasExpired();) {
            QStringList candidate = lines;
            candidate.remove(at, std::min(chunk, lines.size() - at));
            int started = 0;
            if (!candidate.isEmpty() && stillFails(candidate, &started)) {
                lines = started > 0 && started < candidate.size() ? candidate.mid(0, started) : candidate;
                print(QStringLiteral("  shrunk to %1 steps").arg(lines.size()));
            } else {
                at += chunk;
            }
        }
    }
    return lines;
}

void SessionRunner::store(const QString& name, const QStringList& lines, const Outcome& outcome) const
{
    QDir().mkpath(m_options.output);
    QFile script(m_options.output + u'/' + name + QStringLiteral(".txt"));
    if (script.open(QIODevice::WriteOnly))
        script.write((QStringLiteral("# fails with: ") + outcome.signature + u'\n' + lines.join(u'\n') + u'\n').toUtf8());
    QFile log(m_options.output + u'/' + name + QStringLiteral(".log"));
    if (log.open(QIODevice::WriteOnly))
        log.write(outcome.log.toUtf8());
}

void SessionRunner::inParallel(std::size_t count, int jobs, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next {0};
    std::vector<std::thread> workers;
    for (int job = 0; job < std::max(1, jobs); ++job) {
        workers.emplace_back([&] {
            for (std::size_t index = next++; index < count; index = next++)
                work(index);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

void SessionRunner::underLoad(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) const
{
    if (!m_options.load.any()) {
        inParallel(count, jobs, work);
        return;
    }
    const BackgroundLoad load(m_options.load, QDir::tempPath());
    inParallel(count, jobs, work);
    print(QStringLiteral("played beside %1 disk writers (%2 syncs) and %3 busy threads")
              .arg(m_options.load.diskWriters)
              .arg(load.syncs())
              .arg(m_options.load.busyThreads));
}

int SessionRunner::runSeeds(std::uint32_t first, std::uint32_t last, int steps, int jobs) const
{
    // The count of seeds is taken as last - first + 1: a reversed range would wrap to billions.
    if (last < first) {
        print(QStringLiteral("no seeds run: the first seed, %1, is after the last, %2").arg(first).arg(last));
        return 1;
    }
    std::atomic<int> failures {0};
    std::atomic<long long> played {0};
    underLoad(std::size_t(last - first) + 1, jobs, [&](std::size_t index) {
        const std::uint32_t seed = first + std::uint32_t(index);
        const QStringList lines = generateSteps(seed, steps);
        const Outcome outcome = run(lines);
        played += outcome.stepsStarted;
        if (!outcome.failed) {
            print(QStringLiteral("seed %1: passed (%2 steps)").arg(seed).arg(outcome.stepsStarted));
            return;
        }
        ++failures;
        print(QStringLiteral("seed %1: FAILED at step %2: %3").arg(seed).arg(outcome.stepsStarted).arg(outcome.signature));
        const QString name = QStringLiteral("seed-%1").arg(seed);
        store(name, lines, outcome);
        if (m_options.shrink)
            shrinkAndStore(QStringLiteral("seed %1").arg(seed), name, lines, outcome);
    });
    print(QStringLiteral("%1 seeds, %2 steps played, %3 failed").arg(last - first + 1).arg(played.load()).arg(failures.load()));
    return failures.load();
}

int SessionRunner::shrinkFiles(const QStringList& files) const
{
    int failed = 0;
    for (const QString& file : files) {
        const QStringList lines = readScript(file);
        const Outcome outcome = run(lines);
        const QString name = QFileInfo(file).completeBaseName();
        if (!outcome.failed) {
            print(QStringLiteral("%1: passed (%2 steps)").arg(file).arg(outcome.stepsStarted));
            continue;
        }
        ++failed;
        print(QStringLiteral("%1: FAILED at step %2: %3").arg(file).arg(outcome.stepsStarted).arg(outcome.signature));
        shrinkAndStore(file, name, lines, outcome);
    }
    return failed;
}

// Shrinks a failing sequence, keeps the shortest as NAME-shrunk.txt and prints it under LABEL.
void SessionRunner::shrinkAndStore(const QString& label, const QString& name, const QStringList& lines,
                                   const Outcome& outcome) const
{
    const QStringList shortest = shrink(lines, outcome);
    const Outcome last = run(shortest);
    store(name + QStringLiteral("-shrunk"), shortest, last.failed ? last : outcome);
    print(QStringLiteral("%1: shortest sequence, %2 steps: %3/%4-shrunk.txt\n  %5")
              .arg(label)
              .arg(shortest.size())
              .arg(m_options.output, name, shortest.join(QStringLiteral("\n  "))));
}

int SessionRunner::replay(const QStringList& files, int jobs) const
{
    std::atomic<int> failed {0};
    QDir().mkpath(m_options.output);
    underLoad(std::size_t(files.size()), jobs, [&](std::size_t index) {
        const QString& file = files[qsizetype(index)];
        const QStringList lines = readScript(file);
        const Outcome outcome = lines.isEmpty() ? Outcome {true, QStringLiteral("no steps"), 0, {}} : run(lines);
        QFile log(m_options.output + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(outcome.log.toUtf8());
        if (outcome.failed) {
            ++failed;
            print(QStringLiteral("%1: FAILED at step %2: %3\n%4").arg(file).arg(outcome.stepsStarted).arg(outcome.signature, outcome.log.right(20000)));
        } else {
            print(QStringLiteral("%1: passed (%2 steps)").arg(file).arg(outcome.stepsStarted));
        }
    });
    return failed.load();
}

} // namespace sessionfuzz
