// Commands that make or remove every selected element, sent as the user sends them: key events
// to the real document window (its own shortcuts and handling), each timed to the end of the
// event loop turn that shows it and on to the moment the main thread is idle again (what the
// change starts later included: the preview for the next save a second after it), with the
// main thread's processor time beside the wall time and the longest turn after the command's own.
// A package of N image elements flat on the canvas is opened into a window; with everything
// selected:
//  - Ctrl+D (duplicate), Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z;
//  - Backspace (delete), Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z;
//  - Ctrl+C, then with nothing selected Ctrl+V (paste), Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z;
//  - Ctrl+G (group), Ctrl+Z, Ctrl+Shift+Z; then with the group selected Ctrl+Shift+G (ungroup),
//    Ctrl+Z, Ctrl+Shift+Z.
// (The application has no Cut command.)
// Last, the block pools' memory with the document open and once it closed and freed memory was
// released.
// `bench_commands` runs 10,000, 20,000 and 100,000 elements, each in a process of its own;
// `bench_commands N` runs one of them. ZALTRO_BENCH_RUNS sets the number of runs (2).
// `bench_commands --write N path` only writes the package (for a check in the real window).
// `bench_commands images N K` measures instead the copy and paste of N image elements that show
// K distinct pictures between them (the pasteboard carries each picture once, as PNG made on the
// copy's worker): Ctrl+C with everything selected, the waits for the copy's workers when a paste
// comes at once (for the elements' text, then for the pictures), Ctrl+V into the same project and its undo, and Ctrl+V into a new project (which
// adds the K pictures to its library) and its undo.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "bench/BenchApplication.h"
#include "bench/BenchFlatProject.h"
#include "bench/BenchIdle.h"
#include "bench/BenchRuns.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/Pasteboard.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const int kRuns = qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") : 2;

struct Timing {
    double shown = 0;        // the key event to the end of the turn that shows its result
    double busy = 0;         // wall time of the main thread's work until idle, `shown` included
    double busyCpu = 0;      // the main thread's processor time of that work
    double longestAfter = 0; // the longest turn after the frame
};

struct Window {
    std::shared_ptr<ZLDocument> document;
    ZLDWindowController* wc = nullptr;
    ZLDEditorView* canvas = nullptr;
};

// The block pools' memory: all their chunks, and the spare ones among them.
void printPoolMemory(const char* when)
{
    const auto mib = [](std::size_t chunks) { return chunks * (ZLBlockPool::chunkSize >> 20); };
    std::printf("  block pools %s: %zu MiB, %zu MiB of it spare\n", when, mib(ZLBlockPool::chunkCountOfAllPools()),
                mib(ZLBlockPool::spareChunkCountOfAllPools()));
}

// A key with its modifiers sent to the canvas, which has the focus, timed to its frame and on to idle.
Timing keyTimed(const Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    Timing timing;
    const double cpuFrom = threadCpuSeconds();
    timing.shown = timed([&] {
        QTest::keyClick(window.canvas, key, modifiers);
        window.document->layerController()->displayLinkCall();
        if (window.canvas->pictureIsOutOfDate())
            window.canvas->repaint();
        settle();
    });
    timing.busyCpu = threadCpuSeconds() - cpuFrom;
    const WorkUntilIdle after = runUntilIdle();
    timing.busy = timing.shown + after.busy;
    timing.busyCpu += after.busyCpu;
    timing.longestAfter = after.longest;
    return timing;
}

struct Figures {
    std::vector<std::pair<QString, std::vector<Timing>>> rows;

    void add(const QString& name, const Timing& timing)
    {
        for (auto& row : rows) {
            if (row.first == name) {
                row.second.push_back(timing);
                return;
            }
        }
        rows.emplace_back(name, std::vector<Timing>{timing});
    }
    void print() const
    {
        std::printf("  %-36s %9s %9s %9s %9s %9s\n", "(median of runs, ms)", "shown", "to idle", "main CPU", "max CPU", "later");
        for (const auto& [name, timings] : rows) {
            std::vector<double> shown, busy, cpu, later;
            for (const Timing& timing : timings) {
                shown.push_back(timing.shown);
                busy.push_back(timing.busy);
                cpu.push_back(timing.busyCpu);
                later.push_back(timing.longestAfter);
            }
            std::printf("  %-36s %9.1f %9.1f %9.1f %9.1f %9.1f\n", qPrintable(name), median(shown) * 1e3, median(busy) * 1e3,
                        median(cpu) * 1e3, *std::max_element(cpu.begin(), cpu.end()) * 1e3, median(later) * 1e3);
        }
    }
};

// Element counts that tell what a command did, printed when they differ from what it should do.
void expectCount(const char* after, std::size_t actual, std::size_t expected)
{
    if (actual != expected)
        std::printf("  (after %s: %zu top-level elements, expected %zu)\n", after, actual, expected);
}

void measure(int count)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Commands.zaltro"));
    writeFlatProject(path, count);
    std::printf("%d elements flat\n", count);
    const auto document = ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
    ZLDWindowController* wc = document ? ZLDocumentController::shared().windowControllerOf(document) : nullptr;
    if (!wc || !wc->window()) {
        std::printf("  the project did not open into a window\n");
        return;
    }
    wc->window()->resize(1400, 900);
    settle();
    auto* editor = dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC());
    const Window window{document, wc, editor ? editor->editorView() : nullptr};
    if (!window.canvas) {
        std::printf("  the window has no canvas view\n");
        return;
    }
    window.canvas->setFocus(Qt::OtherFocusReason);
    const auto canvas = document->project()->canvas();
    const auto selection = document->selectionManager();
    const std::size_t n = std::size_t(count);
    const auto selectAll = [&] {
        QTest::keyClick(window.canvas, Qt::Key_A, Qt::ControlModifier);
        settle();
        if (selection->selectedElementsCount() != canvas->subelementCount())
            std::printf("  (Ctrl+A selected %llu of %zu)\n", (unsigned long long)selection->selectedElementsCount(),
                        canvas->subelementCount());
    };
    // Undo and redo of the command just timed, the undo back to `before` top-level elements.
    const auto undoRedoOnly = [&](Figures& figures, const QString& command, std::size_t before) {
        figures.add(QStringLiteral("  undo ") + command, keyTimed(window, Qt::Key_Z, Qt::ControlModifier));
        expectCount("undo", canvas->subelementCount(), before);
        figures.add(QStringLiteral("  redo ") + command, keyTimed(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    };
    // The same, then undo again, back to `n` elements.
    const auto undoRedo = [&](Figures& figures, const QString& command) {
        undoRedoOnly(figures, command, n);
        keyTimed(window, Qt::Key_Z, Qt::ControlModifier);
        expectCount("undo after redo", canvas->subelementCount(), n);
    };

    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        selectAll();
        figures.add(QStringLiteral("Ctrl+D duplicate all"), keyTimed(window, Qt::Key_D, Qt::ControlModifier));
        expectCount("duplicate", canvas->subelementCount(), 2 * n);
        undoRedo(figures, QStringLiteral("duplicate"));

        selectAll();
        figures.add(QStringLiteral("Backspace delete all"), keyTimed(window, Qt::Key_Backspace, Qt::NoModifier));
        expectCount("delete", canvas->subelementCount(), 0);
        undoRedo(figures, QStringLiteral("delete"));

        selectAll();
        QTest::keyClick(window.canvas, Qt::Key_C, Qt::ControlModifier);
        selection->deselectAllElements();
        settle();
        figures.add(QStringLiteral("Ctrl+V paste all"), keyTimed(window, Qt::Key_V, Qt::ControlModifier));
        expectCount("paste", canvas->subelementCount(), 2 * n);
        undoRedo(figures, QStringLiteral("paste"));
        std::printf(" run %d of %d, before Group:\n", run + 1, kRuns);
        figures.print();
        std::fflush(stdout);

        selectAll();
        figures.add(QStringLiteral("Ctrl+G group all"), keyTimed(window, Qt::Key_G, Qt::ControlModifier));
        expectCount("group", canvas->subelementCount(), 1);
        undoRedoOnly(figures, QStringLiteral("group"), n);
        expectCount("redo group", canvas->subelementCount(), 1);
        selectAll();
        figures.add(QStringLiteral("Ctrl+Shift+G ungroup all"), keyTimed(window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier));
        expectCount("ungroup", canvas->subelementCount(), n);
        undoRedoOnly(figures, QStringLiteral("ungroup"), 1);
        expectCount("redo ungroup", canvas->subelementCount(), n);

        std::printf(" after run %d of %d:\n", run + 1, kRuns);
        figures.print();
        std::fflush(stdout);
    }
    printPoolMemory("with the document open");
    ZLDocumentController::shared().closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Picture `k` of `distinct`: 64 x 64, drawn so that each differs and its PNG is not trivial.
std::shared_ptr<ImageSet> distinctPicture(int k)
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba((x * 4 + k * 37) & 0xff, (y * 4 + k * 11) & 0xff, ((x ^ y) * 8 + k) & 0xff, 255));
    }
    auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
    imageSet->setName(QStringLiteral("Picture %1").arg(k));
    return imageSet;
}

// A package of `count` image elements flat on the canvas, element i showing picture i % distinct.
void writeImagesProject(const QString& path, int count, int distinct)
{
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(2000, 2000));
    std::vector<std::shared_ptr<ImageSet>> pictures;
    for (int k = 0; k < distinct; ++k)
        pictures.push_back(distinctPicture(k));
    for (int i = 0; i < count; ++i)
        canvas->insertSubelement(benchImageElement(i, pictures[std::size_t(i % distinct)]->identifier()), canvas->subelementCount());
    const auto project = ZLProject::newProjectForDocument(nullptr);
    for (const auto& picture : pictures)
        project->imageSetManager()->addImageSet(picture);
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(nullptr);
    writeBenchPackage(project, canvas, path);
}

// The window made the active one (its commands' keys reach it only then), its canvas focused.
void focusCanvasOf(const Window& window)
{
    if (!window.canvas)
        return;
    QApplication::setActiveWindow(window.wc->window());
    window.canvas->setFocus(Qt::OtherFocusReason);
    settle();
}

// The document's window, sized as the user has it, its canvas focused.
Window windowOf(const std::shared_ptr<ZLDocument>& document)
{
    ZLDWindowController* wc = document ? ZLDocumentController::shared().windowControllerOf(document) : nullptr;
    if (!wc || !wc->window())
        return {};
    wc->window()->resize(1400, 900);
    settle();
    auto* editor = dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC());
    Window window{document, wc, editor ? editor->editorView() : nullptr};
    focusCanvasOf(window);
    return window;
}

void measureImagePaste(int count, int distinct)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Images.zaltro"));
    writeImagesProject(path, count, distinct);
    std::printf("%d image elements showing %d distinct pictures\n", count, distinct);
    const auto document = ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
    const Window window = windowOf(document);
    if (!window.canvas) {
        std::printf("  the project did not open into a window with a canvas\n");
        return;
    }
    const auto canvas = document->project()->canvas();
    const std::size_t n = std::size_t(count);
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        QTest::keyClick(window.canvas, Qt::Key_A, Qt::ControlModifier);
        settle();
        figures.add(QStringLiteral("Ctrl+C copy all"), keyTimed(window, Qt::Key_C, Qt::ControlModifier));
        // A paste at once waits on the main thread for what the copy's workers still make: the
        // elements' text (every paste), then the pictures' PNGs (a paste into another project).
        const auto waitedFor = [&](const QString& row, const QString& type, std::size_t expected) {
            Timing wait;
            const double cpuFrom = threadCpuSeconds();
            std::size_t items = 0;
            wait.shown = timed([&] { items = platform::Pasteboard::drag().items(type).size(); });
            wait.busy = wait.shown;
            wait.busyCpu = threadCpuSeconds() - cpuFrom;
            figures.add(row, wait);
            if (items != expected)
                std::printf("  (the pasteboard holds %zu items of %s, expected %zu)\n", items, qPrintable(type), expected);
        };
        waitedFor(QStringLiteral("  the copy's elements ready (waited)"), ZLElementPasteboard::elementType(), n);
        waitedFor(QStringLiteral("  the copy's pictures ready (waited)"), ZLElementPasteboard::imageType(), std::size_t(distinct));
        document->selectionManager()->deselectAllElements();
        settle();
        figures.add(QStringLiteral("Ctrl+V paste, same project"), keyTimed(window, Qt::Key_V, Qt::ControlModifier));
        expectCount("paste", canvas->subelementCount(), 2 * n);
        figures.add(QStringLiteral("  its undo (same project)"), keyTimed(window, Qt::Key_Z, Qt::ControlModifier));
        expectCount("undo", canvas->subelementCount(), n);

        const auto other = ZLDocumentController::shared().newDocument(true);
        const Window otherWindow = windowOf(other);
        if (!otherWindow.canvas) {
            std::printf("  the new project has no window with a canvas\n");
            return;
        }
        figures.add(QStringLiteral("Ctrl+V paste, another project"), keyTimed(otherWindow, Qt::Key_V, Qt::ControlModifier));
        expectCount("paste into another project", other->project()->canvas()->subelementCount(), n);
        const std::size_t pictures = other->project()->imageSetManager()->allImageSets().size();
        if (pictures < std::size_t(distinct))
            std::printf("  (the other project holds %zu pictures, expected %d)\n", pictures, distinct);
        figures.add(QStringLiteral("  its undo (another project)"), keyTimed(otherWindow, Qt::Key_Z, Qt::ControlModifier));
        ZLDocumentController::shared().closeDocument(other);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runUntilIdle();
        focusCanvasOf(window);
        std::printf(" after run %d of %d:\n", run + 1, kRuns);
        figures.print();
        std::fflush(stdout);
    }
    ZLDocumentController::shared().closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication bench(argc, argv);
    QApplication& application = bench.application();
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--write")) {
        writeFlatProject(arguments[2], arguments[1].toInt());
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("images")) {
        ZLAppDelegate delegate;
        measureImagePaste(arguments[1].toInt(), std::max(1, arguments[2].toInt()));
        return 0;
    }
    if (arguments.size() == 1) {
        ZLAppDelegate delegate;
        measure(arguments[0].toInt());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runUntilIdle();
        platform::releaseFreedMemory(); // what the process does a moment after a document closes
        printPoolMemory("once the document closed and freed memory was released");
        return 0;
    }
    for (const char* count : {"10000", "20000", "100000"}) {
        std::fflush(stdout);
        runTool(application.applicationFilePath(), {QString::fromLatin1(count)});
    }
    return 0;
}
