// Recovery copies of large documents kept current in the background. A package is opened into a
// window, one element is moved (and, in the animated project, one keyframe), and the keeper looks
// as its timer does once the work the edit starts of its own is done: the first look sees the
// change, the second begins the snapshot, whose parts the event loop then takes a turn at a time.
// Measured per edit:
//  - the longest main-thread turn from the second look until the snapshot is complete;
//  - the main thread's wall and processor time over all those turns, and how many there were;
//  - the processor time of the other threads (the copy's own thread) until the copy is written;
//  - how far behind the copy is: from the second look to the copy's package written (the looks
//    themselves add one to two seconds before it: the keeper looks every second);
//  - beside them, the whole snapshot taken in one call, as it was taken before it came in parts.
// `bench_recovery` runs flat canvases of 20,000 and 100,000 elements, one group of 20,000 alone
// on its canvas, the project of 200 elements with 100,000 keyframes (a keyframe edited), and
// 15,000 elements of an image each (a picture imported), each in a process of its own;
// `bench_recovery flat N`, `group N`, `keyframes` or `images N` runs one. ZALTRO_BENCH_RUNS sets
// the number of edits (3).
// `bench_recovery save N` (a flat canvas of N elements), `save N all` (every element of it moved
// before each save, as after a drag of all) and `save keyframes` (run with the others: 20,000
// elements) measure Save of the same documents after the same edits instead: the main thread's wall and processor time from
// the command until the package's writer starts, and from its end until the command returns
// (the window's events go on in between), beside the writer's own times.
// `bench_recovery killed N [BUSY]` kills (-9) a process editing a flat canvas of N elements every
// 100 ms, five times or more, with BUSY busy processes beside it on its core (ZALTRO_BENCH_CORE,
// 0 unless set), and tells how old the oldest edit the next launch does not find was at the kill,
// with the machine's load then and when its first copy was written. A run that lost more than
// 5 s of edits, or found no copy, is told
// in full: the editing process's lines (its edits, its console, the keeper's account of each look,
// snapshot and write) with their times, and the recovery places as the process left them.
// ZALTRO_BENCH_LOGS names a folder to keep that account of every run in.
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDRecoveryKeeper.h"
#include "app/shell/ZLDocumentController.h"
#include "bench/BenchApplication.h"
#include "bench/BenchFlatProject.h"
#include "bench/BenchIdle.h"
#include "bench/BenchProject.h"
#include "bench/BenchRuns.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int kRuns = qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") : 3;

// The processor time of every thread of the process.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Figures {
    double longestTurn = 0;
    double partsWall = 0;
    double partsCpu = 0;
    int turns = 0;
    double behind = 0;
    double copyCpu = 0;
    double wholeWall = 0;
    double wholeCpu = 0;
};

// Writes a package of `count` image elements, each showing an image of its own.
void writeImagesProject(const QString& path, int count)
{
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(2000, 2000));
    const auto project = ZLProject::newProjectForDocument(nullptr);
    for (int i = 0; i < count; ++i) {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(QColor::fromRgb(QRgb(0xff000000u | unsigned(i * 2654435761u))));
        const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
        project->imageSetManager()->addImageSet(imageSet);
        canvas->insertSubelement(benchImageElement(i, imageSet->identifier(), 16), canvas->subelementCount());
    }
    writeBenchPackage(project, canvas, path);
}

enum class Edit { Move, MoveAndKeyframe, MoveAndImport, MoveAll };

// An imported picture of 1600 x 1200, as a photo would be.
std::shared_ptr<ImageSet> importedPicture(int run)
{
    QImage picture(1600, 1200, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 7 + run) & 255, (y * 3 + x) & 255, (x ^ y) & 255);
    }
    return std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
}

void editOnce(ZLDocument& document, int run, Edit edit)
{
    const std::shared_ptr<ZLCanvasElement> canvas = document.project()->canvas();
    if (edit == Edit::MoveAll) {
        // As a drag of everything selected: every element of the canvas moved at once.
        for (std::size_t i = 0; i < canvas->subelementCount(); ++i) {
            const std::shared_ptr<ZLElement> element = canvas->subelementAt(i);
            element->setPosition(element->position() + QPointF(1, 1));
        }
        return;
    }
    const std::shared_ptr<ZLElement> element = canvas->subelementAt(std::size_t(run * 7919) % canvas->subelementCount());
    element->setPosition(element->position() + QPointF(1, 1));
    if (edit == Edit::MoveAndKeyframe)
        element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(run + 0.5, 33);
    if (edit == Edit::MoveAndImport)
        document.project()->imageSetManager()->addImageSet(importedPicture(run));
}

Figures copyAfterAnEdit(ZLDRecoveryKeeper& keeper, const std::shared_ptr<ZLDocument>& document, int run, Edit edit)
{
    Figures figures;
    editOnce(*document, run, edit);
    // What the edit starts of its own (the canvas drawn, the previews for the next save a second
    // later) is done before the keeper looks.
    runUntilIdle();
    keeper.lookAtDocuments();
    const double cpuFrom = threadCpuSeconds();
    const double processCpuFrom = processCpuSeconds();
    const double from = monotonicSeconds();
    figures.longestTurn = timed([&] { keeper.lookAtDocuments(); });
    figures.turns = 1;
    while (keeper.isTakingSnapshot()) {
        const double turn = timed([] { QCoreApplication::processEvents(); });
        figures.longestTurn = std::max(figures.longestTurn, turn);
        ++figures.turns;
    }
    figures.partsWall = monotonicSeconds() - from;
    figures.partsCpu = threadCpuSeconds() - cpuFrom;
    keeper.waitForWrites();
    figures.behind = monotonicSeconds() - from;
    figures.copyCpu = processCpuSeconds() - processCpuFrom - (threadCpuSeconds() - cpuFrom);
    if (!keeper.copyOf(document))
        std::printf("  NO COPY WRITTEN\n");

    // As it was: the whole snapshot in one call on the main thread.
    const double wholeCpuFrom = threadCpuSeconds();
    figures.wholeWall = timed([&] {
        const platform::console::Capture quiet;
        ZLDRecoveryCopies::snapshotOf(document);
    });
    figures.wholeCpu = threadCpuSeconds() - wholeCpuFrom;
    return figures;
}

void measure(const QString& label, const QString& package, Edit edit)
{
    ZLAppDelegate delegate;
    delegate.setQuitHandler([] {});
    delegate.applicationDidFinishLaunching({package});
    ZLDRecoveryKeeper& keeper = delegate.recoveryKeeper();
    keeper.stop();
    const std::shared_ptr<ZLDocument> document = ZLDocumentController::shared().documents().front();
    runUntilIdle();
    std::printf("%s (ms; the copy's delay adds the keeper's 1-2 s of looks)\n", qPrintable(label));
    std::printf("  %-6s %12s %10s %10s %7s %12s %10s %12s %12s\n", "edit", "longest turn", "parts wall", "parts cpu", "turns",
                "copy behind", "copy cpu", "whole wall", "whole cpu");
    for (int run = 0; run < kRuns; ++run) {
        const Figures f = copyAfterAnEdit(keeper, document, run, edit);
        std::printf("  %-6d %12.1f %10.1f %10.1f %7d %12.1f %10.1f %12.1f %12.1f\n", run + 1, f.longestTurn * 1e3, f.partsWall * 1e3,
                    f.partsCpu * 1e3, f.turns, f.behind * 1e3, f.copyCpu * 1e3, f.wholeWall * 1e3, f.wholeCpu * 1e3);
        std::fflush(stdout);
    }
    keeper.discardAllCopies();
    ZLDocumentController::shared().closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SaveFigures {
    double mainWall = 0;   // the command's main-thread part: before the writer and after it
    double mainCpu = 0;
    double beforeWall = 0; // of which before the writer starts
    double beforeCpu = 0;
    double writerWall = 0;
    double writerCpu = 0;
};

// Save after an edit, the package written on a thread of its own while the main thread waits
// (the application's runner turns the event loop then, which is not counted here).
SaveFigures saveAfterAnEdit(const std::shared_ptr<ZLDocument>& document, int run, Edit edit)
{
    editOnce(*document, run, edit);
    document->updateChangeCount(platform::Document::ChangeType::Done);
    runUntilIdle();
    SaveFigures figures;
    double writerFrom = 0;
    double writerFromCpu = 0;
    double waitingCpu = 0;
    const double from = monotonicSeconds();
    const double fromCpu = threadCpuSeconds();
    platform::Document::setWriteRunner([&](const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write) {
        writerFrom = monotonicSeconds();
        writerFromCpu = threadCpuSeconds();
        std::exception_ptr failure;
        std::thread writer([&] {
            try {
                write({});
            } catch (...) {
                failure = std::current_exception();
            }
            figures.writerCpu = threadCpuSeconds();
        });
        writer.join();
        figures.writerWall = monotonicSeconds() - writerFrom;
        waitingCpu = threadCpuSeconds() - writerFromCpu;
        if (failure)
            std::rethrow_exception(failure);
    });
    bool saved = false;
    {
        const platform::console::Capture quiet;
        saved = ZLDocumentController::shared().saveDocument(document);
    }
    const double wall = monotonicSeconds() - from;
    const double cpu = threadCpuSeconds() - fromCpu;
    platform::Document::setWriteRunner(nullptr);
    if (!saved || document->isDocumentEdited())
        std::printf("  NOT SAVED\n");
    figures.beforeWall = writerFrom - from;
    figures.beforeCpu = writerFromCpu - fromCpu;
    figures.mainWall = wall - figures.writerWall;
    figures.mainCpu = cpu - waitingCpu;
    return figures;
}

void measureSave(const QString& label, const QString& package, Edit edit)
{
    ZLAppDelegate delegate;
    delegate.setQuitHandler([] {});
    delegate.applicationDidFinishLaunching({package});
    delegate.recoveryKeeper().stop();
    const std::shared_ptr<ZLDocument> document = ZLDocumentController::shared().documents().front();
    runUntilIdle();
    std::printf("Save, %s (ms)\n", qPrintable(label));
    std::printf("  %-6s %10s %10s %12s %12s %12s %11s\n", "edit", "main wall", "main cpu", "before wall", "before cpu", "writer wall",
                "writer cpu");
    for (int run = 0; run < kRuns; ++run) {
        const SaveFigures f = saveAfterAnEdit(document, run, edit);
        std::printf("  %-6d %10.1f %10.1f %12.1f %12.1f %12.1f %11.1f\n", run + 1, f.mainWall * 1e3, f.mainCpu * 1e3, f.beforeWall * 1e3,
                    f.beforeCpu * 1e3, f.writerWall * 1e3, f.writerCpu * 1e3);
        std::fflush(stdout);
    }
    ZLDocumentController::shared().closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The child of `killed`: opens the package with the keeper running as in the application and
// edits it every 100 ms (an element moved, the canvas's width set to 1000 + the edit's number),
// telling each edit on its output, until it is killed.
int editUntilKilled(const QString& package)
{
    ZLAppDelegate delegate;
    delegate.setQuitHandler([] {});
    delegate.applicationDidFinishLaunching({package});
    // What the keeper does, on this output with the time it was told (from any thread).
    delegate.recoveryKeeper().setTrace([](const QString& line) {
        std::printf("keeper %.3f: %s\n", monotonicSeconds(), qPrintable(line));
        std::fflush(stdout);
    });
    const std::shared_ptr<ZLDocument> document = ZLDocumentController::shared().documents().front();
    int edit = 0;
    QTimer editing;
    QObject::connect(&editing, &QTimer::timeout, [&] {
        ++edit;
        editOnce(*document, edit, Edit::Move);
        document->project()->canvas()->setSize(QSizeF(1000 + edit, 700));
        document->updateChangeCount(platform::Document::ChangeType::Done);
        std::printf("edit %d\n", edit);
        std::fflush(stdout);
    });
    editing.start(100);
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The canvas width a copy holds, as a document reads it; 0 when it cannot be read.
double canvasWidthOf(const QString& package)
{
    const platform::console::Capture quiet;
    const std::shared_ptr<ZLDocument> document = ZLDocumentController::shared().openDocumentWithContentsOfURL(package, false);
    if (!document)
        return 0;
    const double width = document->project()->canvas()->size().width();
    ZLDocumentController::shared().closeDocument(document);
    return width;
}

// The machine's load over the last minute.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

// Every file and folder in the recovery places, with its size and age at `killedAt` (the
// monotonic clock's seconds), and each copy's record: what a launch would find.
QStringList recoveryPlacesListing(double killedAt)
{
    const double wallAtKill = double(QDateTime::currentMSecsSinceEpoch()) / 1e3 - (monotonicSeconds() - killedAt);
    QStringList listing;
    for (const QString& place : ZLDRecoveryCopies::folders()) {
        if (!QFileInfo(place).isDir())
            continue;
        listing.append(place + QLatin1Char(':'));
        QDirIterator entries(place, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        QStringList lines;
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            const QString relative = QDir(place).relativeFilePath(entry.filePath());
            // The package's own files are many: its top level tells whether it is whole.
            if (relative.count(QLatin1Char('/')) > 2)
                continue;
            const double age = wallAtKill - double(entry.lastModified().toMSecsSinceEpoch()) / 1e3;
            lines.append(QStringLiteral("  %1 %2 bytes, written %3 s before the kill")
                             .arg(relative + (entry.isDir() ? QStringLiteral("/") : QString()))
                             .arg(entry.isDir() ? 0 : entry.size())
                             .arg(age, 0, 'f', 1));
            if (entry.fileName() == ZLDRecoveryCopies::originFileName()) {
                QFile record(entry.filePath());
                if (record.open(QIODevice::ReadOnly))
                    lines.append(QStringLiteral("    ") + QString::fromUtf8(record.readAll()).simplified());
            }
        }
        lines.sort();
        listing += lines;
    }
    return listing;
}

// What a run leaves to explain it: the editing process's lines with their times (the monotonic
// clock's), told from its first edit, and how the recovery places were once it ended.
struct RunAccount {
    std::vector<std::pair<double, QString>> told;
    QStringList listing;
    void add(double at, const QString& line) { told.emplace_back(at, line); }
    void keep(int run, double origin, bool tell) const
    {
        QStringList lines;
        for (const auto& [at, line] : told)
            lines.append(QStringLiteral("[%1] %2").arg(at - origin, 8, 'f', 3).arg(line));
        lines += listing;
        const QString folder = qEnvironmentVariable("ZALTRO_BENCH_LOGS");
        if (!folder.isEmpty() && QDir().mkpath(folder)) {
            QFile file(QDir(folder).filePath(QStringLiteral("run-%1.log").arg(run, 2, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        if (tell)
            for (const QString& line : lines)
                std::printf("    %s\n", qPrintable(line));
    }
};

// kill -9 during continuous editing, `busy` busy processes beside the editing one on one core:
// how old the oldest edit the next launch does not find was when the process was killed.
void measureKilled(const QString& package, int busy)
{
    const bool pinned = !QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty();
    const QString core = QString::number(qEnvironmentVariableIntValue("ZALTRO_BENCH_CORE"));
    std::printf("kill -9 during continuous editing, %d busy processes %s (s)\n", busy,
                pinned ? qPrintable(QStringLiteral("on the same core (%1)").arg(core)) : "(no taskset)");
    std::printf("  %-4s %10s %12s %12s %6s %11s\n", "run", "killed at", "last edit", "edits lost", "load", "first copy");
    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < busy; ++i) {
        load.push_back(std::make_unique<QProcess>());
        load.back()->setStandardOutputFile(QProcess::nullDevice());
        if (pinned)
            load.back()->start(QStringLiteral("taskset"), {QStringLiteral("-c"), core, QStringLiteral("yes")});
        else
            load.back()->start(QStringLiteral("yes"), {});
    }
    double worst = 0;
    for (int run = 0; run < std::max(kRuns, 5); ++run) {
        QProcess child;
        // Its warnings too, in the run's account.
        child.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments {QCoreApplication::applicationFilePath(), QStringLiteral("edit-until-killed"), package};
        if (pinned)
            child.start(QStringLiteral("taskset"), QStringList {QStringLiteral("-c"), core} + arguments);
        else
            child.start(arguments.takeFirst(), arguments);
        const double startedAt = monotonicSeconds();
        const qint64 childProcess = child.processId();   // taskset runs it in its own process
        RunAccount account;
        std::map<int, double> editedAt;
        double firstEdit = 0;
        double firstCopy = 0;   // when the keeper told the first copy written
        const double killAfter = 25.0 + 3.1 * run;   // seconds of editing, the first copy long written
        QByteArray pending;
        const auto readLines = [&] {
            pending += child.readAllStandardOutput();
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                const double now = monotonicSeconds();
                if (line.startsWith("edit ")) {
                    editedAt[line.mid(5).toInt()] = now;
                    if (firstEdit == 0)
                        firstEdit = now;
                }
                // The keeper's lines carry the time they were told.
                double at = now;
                QByteArray text = line;
                if (line.startsWith("keeper ") && line.indexOf(':') > 7) {
                    at = line.mid(7, line.indexOf(':') - 7).toDouble();
                    text = "keeper:" + line.mid(line.indexOf(':') + 1);
                }
                if (firstCopy == 0 && text.startsWith("keeper: the copy holds change"))
                    firstCopy = at;
                account.add(at, QString::fromUtf8(text));
            }
        };
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(50);
            readLines();
            // Killed all the same when it never begins editing.
            if (monotonicSeconds() - (firstEdit > 0 ? firstEdit : startedAt) >= (firstEdit > 0 ? killAfter : 300))
                break;
        }
        const bool endedByItself = child.state() == QProcess::NotRunning;
        const double killedAt = monotonicSeconds();
        child.kill();
        // A process killed while it waits for the disk (a copy's sync) ends once that wait is
        // over, and holds its copy until then: its end is waited for, however long it takes.
        child.waitForFinished(-1);
        const double endedAfter = monotonicSeconds() - killedAt;
        readLines();
        const double origin = firstEdit > 0 ? firstEdit : startedAt;
        account.add(killedAt, endedByItself ? QStringLiteral("the editing process ended by itself (exit status %1, code %2)")
                                                           .arg(int(child.exitStatus()))
                                                           .arg(child.exitCode())
                                                     : QStringLiteral("killed"));
        account.add(killedAt + endedAfter, QStringLiteral("ended; the recovery places then:"));
        account.listing = recoveryPlacesListing(killedAt);
        const QString loadAtKill = loadAverage();
        // The editing process's copies only ("<time>-<process>-<n>"): the places after the data
        // folder are shared with every other process of the machine.
        std::vector<ZLDRecoveryCopies::Copy> copies;
        for (ZLDRecoveryCopies::Copy& copy : ZLDRecoveryCopies::pendingCopies()) {
            if (QFileInfo(copy.folder).fileName().section(QLatin1Char('-'), 2, 2).toLongLong() == childProcess)
                copies.push_back(std::move(copy));
            else
                ZLDRecoveryCopies::release(copy.folder);
        }
        const int kept = copies.empty() ? 0 : int(canvasWidthOf(copies.front().package)) - 1000;
        for (const ZLDRecoveryCopies::Copy& copy : copies)
            ZLDRecoveryCopies::discard(copy);
        const auto firstLost = editedAt.upper_bound(kept);
        const double lost = firstLost == editedAt.end() ? 0 : killedAt - firstLost->second;
        worst = std::max(worst, lost);
        std::printf("  %-4d %10.1f %12d %12.1f %6s %11s%s", run + 1, killedAt - firstEdit, kept, lost, qPrintable(loadAtKill),
                    qPrintable(firstCopy > 0 ? QString::number(firstCopy - firstEdit, 'f', 1) : QStringLiteral("none")),
                    copies.empty() ? " (no copy)" : "");
        if (endedAfter >= 1)
            std::printf(" (ended %.1f s after the kill)", endedAfter);
        if (endedByItself)
            std::printf(" (the editing process ended before the kill)");
        std::printf("\n");
        account.keep(run + 1, origin, lost > 5 || copies.empty() || endedByItself);
        std::fflush(stdout);
    }
    std::printf("  worst: %.1f s of edits lost\n", worst);
    for (const auto& process : load) {
        process->kill();
        process->waitForFinished();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The copies go to a data folder of this run (the editing child's are its parent's).
    const QTemporaryDir data;
    if (argc < 2 || std::strcmp(argv[1], "edit-until-killed") != 0)
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
    BenchApplication bench(argc, argv);
    QApplication& application = bench.application();
    const QStringList arguments = application.arguments().mid(1);
    const QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Bench.zaltro"));
    if (arguments.size() == 2 && arguments[0] == QLatin1String("edit-until-killed"))
        return editUntilKilled(arguments[1]);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("save") && arguments[2] == QLatin1String("all")) {
        writeFlatProject(package, arguments[1].toInt());
        measureSave(QStringLiteral("flat canvas of %1 elements, every one moved before each save").arg(arguments[1]), package, Edit::MoveAll);
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("save")) {
        if (arguments[1] == QLatin1String("keyframes")) {
            const BenchProject written(package);
            measureSave(QStringLiteral("%1 elements, %2 animations, 100,000 keyframes").arg(BenchProject::kElements).arg(BenchProject::kAnimations),
                        package, Edit::MoveAndKeyframe);
        } else {
            writeFlatProject(package, arguments[1].toInt());
            measureSave(QStringLiteral("flat canvas of %1 elements").arg(arguments[1]), package, Edit::Move);
        }
        return 0;
    }
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("killed")) {
        writeFlatProject(package, arguments[1].toInt());
        measureKilled(package, arguments.size() > 2 ? arguments[2].toInt() : 0);
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("flat")) {
        writeFlatProject(package, arguments[1].toInt());
        measure(QStringLiteral("flat canvas of %1 elements").arg(arguments[1]), package, Edit::Move);
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("group")) {
        writeFlatProject(package, arguments[1].toInt(), /*inOneGroup=*/true);
        measure(QStringLiteral("one group of %1 elements").arg(arguments[1]), package, Edit::Move);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == QLatin1String("keyframes")) {
        const BenchProject written(package);
        measure(QStringLiteral("%1 elements, %2 animations, 100,000 keyframes").arg(BenchProject::kElements).arg(BenchProject::kAnimations),
                package, Edit::MoveAndKeyframe);
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("images")) {
        writeImagesProject(package, arguments[1].toInt());
        measure(QStringLiteral("%1 elements of an image each, a 1600 x 1200 picture imported").arg(arguments[1]), package, Edit::MoveAndImport);
        return 0;
    }
    std::printf("cores available: %d\n", QThread::idealThreadCount());
    for (const QStringList& run : {QStringList {"flat", "20000"}, QStringList {"flat", "100000"}, QStringList {"group", "20000"}, QStringList {"keyframes"},
                                  QStringList {"images", "15000"}, QStringList {"save", "20000"}, QStringList {"save", "keyframes"}}) {
        std::fflush(stdout);
        runTool(application.applicationFilePath(), run);
    }
    return 0;
}
