// Opening the large benchmark project (200 elements, 20 animations, 100,000 keyframes) the way
// the application does, several times in one process:
//  - read: the package read into a document (no window);
//  - open into a window: the document controller opens the package and shows its window, timed
//    to the return of the open (model read, window and panes built), to the window's first paint,
//    and to the first turn of the event loop with nothing left queued from the open.
// With DISPLAY set the window goes to that X server (as under Xvfb); otherwise offscreen.
//  - identifiers: a package of 100,000 elements read with sound identifiers and with shared
//    ones that the open replaces (`bench_open identifiers`).
// `bench_open --package PATH` keeps the project at PATH: written there when nothing is there yet,
// opened from there as it is otherwise (to profile the open alone, or to open it in the application).
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "bench/BenchApplication.h"
#include "bench/BenchProject.h"
#include "bench/BenchRuns.h"
#include "bench/open/SharedIdentifierPackage.h"
#include "kit/document/ZLDocument.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr int kRuns = 7;

// The first run is the one a user waits for (the process's first open: fresh memory, code and
// caches never touched yet); the later ones show the work alone.
void printFigure(const char* name, const std::vector<double>& seconds)
{
    const std::vector<double> later(seconds.begin() + 1, seconds.end());
    std::printf("%-28s first %7.1f ms   later: median %7.1f ms (min %.1f, max %.1f, %zu runs)\n", name, seconds.front() * 1e3,
                median(later) * 1e3, *std::min_element(later.begin(), later.end()) * 1e3,
                *std::max_element(later.begin(), later.end()) * 1e3, later.size());
}

// The processor time and the page faults of this process so far: less sensitive to the load of
// a shared machine than the wall clock, and fresh memory (each page's first touch faults) is a
// large part of a first open.
struct Usage {
    double cpuSeconds = 0;
    long pageFaults = 0;

    static Usage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
    }
};

void printFirstRunUsage(const char* name, const Usage& before, const Usage& after)
{
    std::printf("%-28s first: processor %7.1f ms, page faults %ld\n", name, (after.cpuSeconds - before.cpuSeconds) * 1e3,
                after.pageFaults - before.pageFaults);
}

void measureRead(const QString& path)
{
    platform::console::Capture quiet;
    std::vector<double> read;
    Usage before, afterFirst;
    for (int run = 0; run < kRuns; ++run) {
        before = run == 0 ? Usage::now() : before;
        read.push_back(timed([&] {
            const auto document = ZLDocument::create();
            document->readFromURL(path, ZLDocumentController::documentTypeName());
        }));
        afterFirst = run == 0 ? Usage::now() : afterFirst;
    }
    printFigure("read", read);
    printFirstRunUsage("read", before, afterFirst);
}

// The repair of shared element identifiers at open: the same package of 100,000 elements in 100
// groups, animated in three animations, once with sound identifiers and once with one child in
// fifty repeating its sibling's; each read three times, wall and processor time.
void measureIdentifierRepair()
{
    constexpr int kGroups = 100;
    constexpr int kChildren = 999;
    constexpr int kAnimations = 3;
    QTemporaryDir directory;
    for (const bool shared : {false, true}) {
        const QString path = directory.filePath(shared ? QStringLiteral("Shared.zaltro") : QStringLiteral("Sound.zaltro"));
        sharedidentifiers::write(path, kGroups, kChildren, kAnimations, shared);
        platform::console::Capture quiet;
        std::vector<double> wall, processor;
        for (int run = 0; run < 3; ++run) {
            const Usage before = Usage::now();
            wall.push_back(timed([&] {
                const auto document = ZLDocument::create();
                document->readFromURL(path, ZLDocumentController::documentTypeName());
            }));
            processor.push_back(Usage::now().cpuSeconds - before.cpuSeconds);
        }
        std::printf("%-28s wall: median %7.1f ms (min %.1f)   processor: median %7.1f ms\n",
                    shared ? "read, shared identifiers" : "read, sound identifiers", median(wall) * 1e3,
                    *std::min_element(wall.begin(), wall.end()) * 1e3, median(processor) * 1e3);
    }
}

// Watches a window for its first paint.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void closeAll()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    while (!documents.documents().empty())
        documents.closeDocument(documents.documents().front());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void measureOpenIntoWindow(const QString& path)
{
    std::vector<double> opened, painted, settled;
    Usage before, afterFirst;
    for (int run = 0; run < kRuns; ++run) {
        before = run == 0 ? Usage::now() : before;
        QElapsedTimer timer;
        timer.start();
        const auto document = ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
        opened.push_back(timer.nsecsElapsed() / 1e9);
        ZLDWindowController* wc = document ? ZLDocumentController::shared().windowControllerOf(document) : nullptr;
        if (!wc || !wc->window()) {
            std::printf("the project did not open into a window\n");
            return;
        }
        FirstPaint watcher;
        wc->window()->installEventFilter(&watcher);
        waitFor([&] { return watcher.painted; });
        painted.push_back(timer.nsecsElapsed() / 1e9);
        wc->window()->removeEventFilter(&watcher);
        bool idle = false;
        QTimer::singleShot(0, [&idle] { idle = true; });
        waitFor([&] { return idle; });
        QCoreApplication::processEvents();
        settled.push_back(timer.nsecsElapsed() / 1e9);
        afterFirst = run == 0 ? Usage::now() : afterFirst;
        closeAll();
    }
    printFigure("open: controller returned", opened);
    printFigure("open: window painted", painted);
    printFigure("open: event loop settled", settled);
    printFirstRunUsage("open: to settled", before, afterFirst);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication bench(argc, argv);
    QApplication& application = bench.application();
    QStringList arguments = application.arguments().mid(1);
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("Bench.zaltro"));
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--package")); at >= 0 && at + 1 < arguments.size()) {
        path = arguments[at + 1];
        arguments.remove(at, 2);
    }
    if (!QFileInfo::exists(path))
        BenchProject written(path);
    if (arguments.isEmpty())
        std::printf("cores available: %d\n", QThread::idealThreadCount());
    if (arguments.isEmpty()) {
        // Each part in a process of its own, so that each one's first run is a process's first open.
        for (const char* part : {"read", "window", "identifiers"})
            std::fflush(stdout), runTool(application.applicationFilePath(), {QStringLiteral("--package"), path, QString::fromLatin1(part)});
        return 0;
    }
    ZLAppDelegate delegate;
    if (arguments.contains(QLatin1String("read")))
        measureRead(path);
    if (arguments.contains(QLatin1String("window")))
        measureOpenIntoWindow(path);
    if (arguments.contains(QLatin1String("identifiers")))
        measureIdentifierRepair();
    closeAll();
    return 0;
}
