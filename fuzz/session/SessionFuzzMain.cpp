// The session fuzzer: long seeded sequences of what a user does, played on the real application
// (see fuzz/README.md).
//   zaltro_session_fuzz run [--seeds A-B] [--steps N] [--jobs J] [--out DIR] [--hold S]
//                           [--shrink-seconds S] [--no-shrink] [LOAD]
//   zaltro_session_fuzz replay FILE... [--jobs J] [LOAD]  plays stored sequences, J at once; fails when
//                                             one fails
//   LOAD: --load (two disk writers that sync, one busy thread), --disk-writers N, --busy-threads N:
//   played beside them (see BackgroundLoad)
//   zaltro_session_fuzz shrink FILE...        plays stored sequences and shrinks the failing ones
//   zaltro_session_fuzz print SEED STEPS      writes the sequence of a seed
//   zaltro_session_fuzz play SCRIPT WORK HOLD FIRST (a process of one session from line FIRST,
//                                             started by the above)
#include "fuzz/session/SessionPlayer.h"
#include "fuzz/session/SessionRunner.h"
#include "fuzz/session/SessionScript.h"

#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDApplicationRun.h"
#include "app/shell/ZLDRecoveryKeeper.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <optional>

#ifndef ZALTRO_SOURCE_DIR
#define ZALTRO_SOURCE_DIR "."
#endif

namespace {

// One session: the application as its executable runs it, the player on its event loop.
int play(int argc, char** argv)
{
    QApplication application(argc, argv);
    platform::prepareTextBlendingTables(); // as the application's main() does
    ZLDApplicationRun run(application);
    // What the recovery copies were taken from and when, beside the states noted (SessionRecords):
    // a recovered document that holds no noted moment names the change its copy was written from.
    // Also told on the copies' own thread: each line is written whole.
    run.delegate().recoveryKeeper().setTrace([](const QString& line) {
        std::printf("fuzz keeper: %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    const QStringList arguments = QApplication::arguments();
    const QStringList lines = sessionfuzz::readScript(arguments.value(2));
    const QString work = arguments.value(3);
    const int holdLimit = arguments.value(4).toInt() > 0 ? arguments.value(4).toInt() : 60;
    // A relaunch goes on from its line, in the folders the process before used.
    const int first = std::clamp(arguments.value(5).toInt(), 0, int(lines.size()));
    const QString firstLine = lines.value(first);
    const bool relaunch = sessionfuzz::commandOf(firstLine) == u"relaunch";
    QStringList paths;
    if (first == 0 && firstLine.startsWith(QStringLiteral("launch ")))
        paths << work + QStringLiteral("/projects/") + sessionfuzz::commandOf(firstLine).mid(7);
    const bool started = relaunch || !paths.isEmpty();
    if (started)
        std::printf("fuzz step %d: %s\n", first + 1, firstLine.toUtf8().constData());
    // Answers whatever asks, from the launch on.
    sessionfuzz::SessionPlayer player(lines.mid(started ? first + 1 : first), work, holdLimit, started ? first + 2 : first + 1);
    if (relaunch)
        player.relaunched(sessionfuzz::answerSeedOf(firstLine));
    ZLDAlertPresenter::routeDocumentAlerts();
    const int status = run.exec(paths, [&player] { player.start(); });
    std::printf("fuzz session ended with status %d\n", status);
    std::fflush(stdout);
    sessionfuzz::SessionPlayer::checkTemporaryFolder(QStringLiteral("after the application ended"));
    return status;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zaltro_session_fuzz run [--seeds A-B] [--steps N] [--jobs J] [--out DIR] [--hold S]\n"
                 "                               [--shrink-seconds S] [--no-shrink] [LOAD]\n"
                 "       zaltro_session_fuzz replay FILE... [--jobs J] [--out DIR] [LOAD]\n"
                 "       LOAD: --load | --disk-writers N | --busy-threads N\n"
                 "       zaltro_session_fuzz shrink FILE... [--out DIR] [--shrink-seconds S]\n"
                 "       zaltro_session_fuzz print SEED STEPS\n");
    return 2;
}

// Reads "A-B" or "A" (seeds from 0 to 4294967295, the first not after the last) into `first`
// and `last`; answers what is wrong with it otherwise.
std::optional<QString> readSeedRange(const QString& text, std::uint32_t& first, std::uint32_t& last)
{
    static const QRegularExpression range(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    const QRegularExpressionMatch match = range.match(text);
    bool firstRead = false;
    bool lastRead = false;
    const std::uint32_t from = match.hasMatch() ? match.captured(1).toUInt(&firstRead) : 0;
    const std::uint32_t to = match.hasMatch() && match.hasCaptured(2) ? match.captured(2).toUInt(&lastRead) : from;
    if (!firstRead || (match.hasCaptured(2) && !lastRead))
        return QStringLiteral("--seeds %1: not a seed or a range of seeds A-B (seeds go from 0 to 4294967295)").arg(text);
    if (to < from)
        return QStringLiteral("--seeds %1: the first seed is after the last; write the range from the lower seed (%2-%3)").arg(text).arg(to).arg(from);
    first = from;
    last = to;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"play")
        return play(argc, argv);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (mode == u"print" && arguments.size() == 4) {
        for (const QString& line : sessionfuzz::generateSteps(arguments[2].toUInt(), arguments[3].toInt()))
            std::printf("%s\n", line.toUtf8().constData());
        return 0;
    }
    sessionfuzz::RunOptions options;
    options.program = QCoreApplication::applicationFilePath();
    options.source = QStringLiteral(ZALTRO_SOURCE_DIR);
    options.output = QDir::currentPath() + QStringLiteral("/session-fuzz");
    std::uint32_t first = 1;
    std::uint32_t last = 10;
    int steps = 200;
    int jobs = 1;
    QStringList files;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString value = arguments.value(i + 1);
        if (argument == u"--seeds") {
            if (const std::optional<QString> problem = readSeedRange(value, first, last)) {
                std::fprintf(stderr, "zaltro_session_fuzz: %s\n", problem->toUtf8().constData());
                return 2;
            }
            ++i;
        } else if (argument == u"--steps") {
            steps = value.toInt();
            ++i;
        } else if (argument == u"--jobs") {
            jobs = value.toInt();
            ++i;
        } else if (argument == u"--out") {
            options.output = QFileInfo(value).absoluteFilePath();
            ++i;
        } else if (argument == u"--hold") {
            options.holdLimitSeconds = value.toInt();
            ++i;
        } else if (argument == u"--shrink-seconds") {
            options.shrinkSeconds = value.toInt();
            ++i;
        } else if (argument == u"--no-shrink") {
            options.shrink = false;
        } else if (argument == u"--load") {
            options.load.diskWriters = std::max(options.load.diskWriters, 2);
            options.load.busyThreads = std::max(options.load.busyThreads, 1);
        } else if (argument == u"--disk-writers") {
            options.load.diskWriters = value.toInt();
            ++i;
        } else if (argument == u"--busy-threads") {
            options.load.busyThreads = value.toInt();
            ++i;
        } else if (mode == u"replay" || mode == u"shrink") {
            files << argument;
        } else {
            return usage();
        }
    }
    const sessionfuzz::SessionRunner runner(options);
    if (mode == u"run" && last >= first && steps > 0)
        return runner.runSeeds(first, last, steps, jobs) == 0 ? 0 : 1;
    if (mode == u"shrink" && !files.isEmpty())
        return runner.shrinkFiles(files) == 0 ? 0 : 1;
    if (mode == u"replay" && !files.isEmpty())
        return runner.replay(files, jobs) == 0 ? 0 : 1;
    return usage();
}
