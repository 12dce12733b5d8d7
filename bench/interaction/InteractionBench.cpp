// Interaction with a large project through the real document window under the offscreen (or the
// X) platform: a package of N elements, flat on the canvas or in groups of 100, is opened into a
// window, then each interaction is timed to the end of the event loop turn that paints it, and on
// to the moment the main thread is idle again (what the change starts later included: the preview
// for the next save a second after it), with the main thread's own processor time until then (a
// loaded machine shows as wall time well above it):
//  - select one element by a canvas click and by an outline click;
//  - Select All, and a rubber band over 200 elements;
//  - insert one element (add text, paste) and undo it;
//  - switch to animate mode and back, select another animation;
//  - scroll the outline by a page (its call is the outline's own frame: scroll, then its rows
//    and cells drawn);
//  - the preview snapshot a save takes a second after the last change (its main-thread part), made
//    anew and kept and brought up to date after every element moved;
//  - the snapshot a recovery copy kept in the background takes after a change of the canvas;
//  - the anonymous memory a Select All takes, per selected element.
// These call the window's and the selection's functions directly. Then the same through what a
// user does, events sent to the real widgets, each timed from the event to the canvas's frame
// and to idle (the moves of a drag to their frames only):
//  - a click on an element on the canvas, on a row of the outline; Ctrl+A;
//  - dragging one element, and dragging everything selected (each mouse move to its frame);
//  - a click on the Animate switch with one element and with everything selected, and back;
//    Ctrl+A in animate mode and Select None there;
//  - the first Ctrl+A of the session (before anything else selected everything);
//  - with everything selected, every command of the menus that has keys (lock, unlock, copy,
//    duplicate, duplicate in place, paste, delete, the four front/back moves, zoom in and out,
//    centre, the three panes hidden and shown, ungroup, group), each followed by Undo and Redo
//    where it makes an undo step, then Undo again (the first duplicate of the session a row of
//    its own); those without keys picked from their menus (delete mask, hide mask, rename, the
//    cursor modes, play/pause, guidelines, the two themes);
//  - the outline's lock and eye buttons of one group holding everything, and their undo and redo;
//  - Ctrl+S after a drag of all, and Select None by a click beside the canvas;
//  - a scale and a rotation of everything selected by a drag of a handle and of the rotation band;
//  - the export sheet opened by its keys and from its menu, and closed by Escape and by Done.
// `bench_interaction` runs 10,000, 20,000 and 100,000 elements in both layouts, each in a
// process of its own; `bench_interaction N flat|groups` runs one of them, and
// `bench_interaction write N flat|groups PATH` only writes the package (for the real window);
// `longtext` and `wrapped` in place of flat|groups: N texts of 200 to 2,000 characters on one line
// each, or wrapped into lines of 40 to 80; `shorttext`: N texts of 8 to 24 characters
// (bench/BenchTextProject.h); `write 1 tinytext|megaline PATH`: texts below half a point, or a
// line of a million characters;
// `bench_interaction N flat|groups events` runs only the rows of the user's own events (`sheet`:
// only the export sheet's rows; `scale`: only those up to the gestures of all at the opening zoom;
// `commands`: only the menu commands typed with everything selected, with their undos and redos;
// `spread`: only the commands that walk the tree per selected element, with 1,000 and 10,000
// selected spread over every group, see spreadSelectionCommands).
// ZALTRO_BENCH_RUNS sets the number of runs (3); ZALTRO_BENCH_MARKS writes each row's times for a profile (markRow);
// ZALTRO_BENCH_SPREAD=Duplicate,Paste runs only the spread commands whose names hold one of the words.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDElementDragGesture.h"
#include "app/editor/ZLDRotateGesture.h"
#include "app/editor/ZLDScaleGesture.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/editor/ZLElementsViewController.h"
#include "app/editor/ZLLockTableCell.h"
#include "app/editor/ZLVisibilityTableViewCell.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDSaveProgress.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDToolbar.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/shell/ZLDWindowController.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/shell/ZLDocumentController.h"
#include "app/shell/export/ExportAnimationsViewController.h"
#include "app/shell/export/ExportPreviewViewController.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "app/shell/export/ExportViewController.h"
#include "app/shell/export/ExportWindow.h"
#include "app/shell/export/ShareAnimationCellView.h"
#include "bench/BenchApplication.h"
#include "bench/BenchFlatProject.h"
#include "bench/BenchIdle.h"
#include "bench/BenchRuns.h"
#include "bench/BenchTextProject.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLCanvasPreviewRenderer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Dispatch.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <utility>

namespace {

// Only the rows driven by the user's own events (`bench_interaction N flat|groups events`).
bool eventsOnly = false;
// Only the export sheet's rows (`bench_interaction N flat|groups sheet`).
bool sheetOnly = false;
// Only the gestures of all selected and their undos (`bench_interaction N flat|groups gestures`).
bool gesturesOnly = false;
// Only the rows up to the gestures of all at the opening zoom (`bench_interaction N flat|groups scale`).
bool scaleOnly = false;
// Only the folder exports of the window and its sheet (`bench_interaction N flat|groups exports`).
bool exportsOnly = false;
// Only the menu commands typed with everything selected, with their undos and redos
// (`bench_interaction N flat|groups commands`).
bool commandsOnly = false;
// Only the commands with a selection spread over every group (`bench_interaction N groups spread`).
bool spreadOnly = false;

const int kRuns = qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("ZALTRO_BENCH_RUNS") : 3;
constexpr int kGroupSize = 100;

// Writes a package of `count` image elements, flat or in groups of 100, with two animations;
// `longtext`, `wrapped` and `shorttext`: the text projects of that many texts; `tinytext` and
// `megaline`: the texts that once held the window, whatever the count (BenchTextProject.h).
// The tree is built before it joins the project, so that building it costs no name checks.
void writeLargeProject(const QString& path, int count, const QString& layout)
{
    if (layout == QLatin1String("tinytext") || layout == QLatin1String("megaline")) {
        writeHeldTextProject(path, layout == QLatin1String("tinytext") ? BenchHeldTexts::tiny : BenchHeldTexts::megaline);
        return;
    }
    if (layout == QLatin1String("longtext") || layout == QLatin1String("wrapped") || layout == QLatin1String("shorttext")) {
        writeTextProject(path, count,
                         layout == QLatin1String("wrapped")     ? BenchTexts::wrapped
                         : layout == QLatin1String("shorttext") ? BenchTexts::shortLines
                                                                : BenchTexts::oneLine);
        return;
    }
    const bool grouped = layout == QLatin1String("groups");
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(2000, 2000));
    // One opaque picture shown by every element, so that each is seen and hit where it lies.
    const auto imageSet = benchPicture();
    const auto element = [&imageSet](int i) { return benchImageElement(i, imageSet->identifier()); };
    if (grouped) {
        for (int g = 0; g < count / kGroupSize; ++g) {
            auto group = ZLGroupElement::create();
            group->setName(QStringLiteral("Group %1").arg(g));
            for (int i = 0; i < kGroupSize; ++i)
                group->insertSubelement(element(g * kGroupSize + i), group->subelementCount());
            canvas->insertSubelement(group, canvas->subelementCount());
        }
    } else {
        for (int i = 0; i < count; ++i)
            canvas->insertSubelement(element(i), canvas->subelementCount());
    }
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->setCanvas(canvas);
    canvas->setProject(project);
    project->imageSetManager()->addImageSet(imageSet);
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(nullptr);
    project->updateDocFileWrapper();
    platform::PackageWriter().write(*project->fileWrapper(), path);
}

// Per interaction: the time of the call itself, the time until its result is on screen (the
// layer controller's next tick syncs the canvas's layers, the canvas draws them if they changed,
// and the event loop turn ends with every other view drawn), and the main thread's work until it
// is idle again, with what the change starts later (the preview for the next save a second
// after it): the wall time of that work, its processor time, and its longest stretch after the
// frame. The wait for later work is not counted, nor what the display link does at rest.
struct Timing {
    double call = 0;
    double shown = 0;
    double busy = 0;    // wall time of the main thread's work to idle, the frame included
    double busyCpu = 0; // the main thread's processor time of that work
    double longestAfter = 0; // the longest stretch of that work after the frame
    double from = 0;    // on the monotonic clock, for matching a profile's samples to the row
    double until = 0;   // the end of the last stretch of work, on the same clock
};

// The process's anonymous resident memory (RssAnon), in KiB.
double anonymousMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble();
    }
    return 0.0;
}

// With ZALTRO_BENCH_MARKS set, each timed row is also written to the error output with its start
// and end on the monotonic clock (what `perf record -k CLOCK_MONOTONIC` stamps samples with), so
// that a profile of the whole run can be cut to one interaction (`perf report --time a,b`).
void markRow(const QString& name, const Timing& timing)
{
    static const bool marks = qEnvironmentVariableIsSet("ZALTRO_BENCH_MARKS");
    if (marks)
        std::fprintf(stderr, "mark\t%s\t%.6f,%.6f\n", qPrintable(name), timing.from, std::max(timing.from + timing.shown, timing.until));
}

struct Figures {
    std::vector<std::pair<QString, std::vector<Timing>>> rows;
    std::vector<std::pair<QString, std::vector<double>>> rates;   // per second, the higher the better
    std::vector<std::pair<QString, std::vector<double>>> amounts; // KiB

    void addRate(const QString& name, double perSecond) { addTo(rates, name, perSecond); }
    void addAmount(const QString& name, double kib) { addTo(amounts, name, kib); }
    void add(const QString& name, Timing timing)
    {
        markRow(name, timing);
        // Each row as it comes too, so that a run cut short (or a row that takes minutes) still
        // leaves what came before it.
        std::printf("    . %-44s shown %9.2f  to idle %9.2f  main CPU %9.2f ms\n", qPrintable(name), timing.shown * 1e3,
                    timing.busy * 1e3, timing.busyCpu * 1e3);
        std::fflush(stdout);
        addTo(rows, name, timing);
    }
    template <class Value>
    static void addTo(std::vector<std::pair<QString, std::vector<Value>>>& list, const QString& name, Value value)
    {
        for (auto& row : list) {
            if (row.first == name) {
                row.second.push_back(value);
                return;
            }
        }
        list.emplace_back(name, std::vector<Value>{value});
    }
    void print() const
    {
        std::printf("  %-34s %9s %9s %9s %9s %9s %9s\n", "(median of runs, ms)", "call", "shown", "to idle", "main CPU",
                    "max CPU", "later");
        for (const auto& [name, timings] : rows) {
            std::vector<double> calls, shown, busy, cpu, later;
            for (const Timing& timing : timings) {
                calls.push_back(timing.call);
                shown.push_back(timing.shown);
                busy.push_back(timing.busy);
                cpu.push_back(timing.busyCpu);
                later.push_back(timing.longestAfter);
            }
            std::printf("  %-34s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", qPrintable(name), median(calls) * 1e3, median(shown) * 1e3,
                        median(busy) * 1e3, median(cpu) * 1e3, *std::max_element(cpu.begin(), cpu.end()) * 1e3, median(later) * 1e3);
        }
        for (const auto& [name, values] : rates)
            std::printf("  %-34s %11.1f /s (lowest %.1f /s)\n", qPrintable(name), median(values),
                        *std::min_element(values.begin(), values.end()));
        for (const auto& [name, values] : amounts)
            std::printf("  %-34s %11.2f KiB (largest %.2f KiB)\n", qPrintable(name), median(values),
                        *std::max_element(values.begin(), values.end()));
    }
};

// Runs the event loop until the main thread is idle, adding its work to the row's.
void runUntilIdle(Timing& timing)
{
    const WorkUntilIdle work = ::runUntilIdle();
    timing.busy += work.busy;
    timing.busyCpu += work.busyCpu;
    timing.longestAfter = std::max(timing.longestAfter, work.longest);
    if (work.until > 0)
        timing.until = work.until;
}

// The processor time the main thread spends while the event loop runs `seconds` with nothing
// to do but what runs by itself.
double mainThreadBusyWhileIdle(double seconds)
{
    settle();
    const double before = threadCpuSeconds();
    bool over = false;
    QTimer::singleShot(int(seconds * 1000), [&over] { over = true; });
    waitFor([&] { return over; });
    return threadCpuSeconds() - before;
}

struct Screen {
    std::shared_ptr<ZLDocument> document;
    ZLDWindowController* wc = nullptr;
    ZLDEditorView* canvas = nullptr;
};
Screen screen;

// How far a row is followed: to its frame only (the moves of a drag, one after the other), or
// on to the main thread's idle.
enum class Until { frame, idle };

Timing shown(const std::function<void()>& work, Until until = Until::idle)
{
    Timing timing;
    const double cpuFrom = threadCpuSeconds();
    timing.from = monotonicSeconds();
    timing.shown = timed([&] {
        timing.call = timed(work);
        screen.document->layerController()->displayLinkCall();
        if (screen.canvas->pictureIsOutOfDate())
            screen.canvas->repaint();
        settle();
    });
    timing.busy = timing.shown;
    timing.busyCpu = threadCpuSeconds() - cpuFrom;
    timing.until = timing.from + timing.shown;
    if (until == Until::idle)
        runUntilIdle(timing);
    return timing;
}

// A call timed in place, all of it on the main thread (its wall and processor times).
Timing inPlace(const std::function<void()>& work)
{
    Timing timing;
    const double cpuFrom = threadCpuSeconds();
    timing.from = monotonicSeconds();
    timing.call = timing.shown = timing.busy = timed(work);
    timing.busyCpu = threadCpuSeconds() - cpuFrom;
    timing.until = timing.from + timing.busy;
    return timing;
}

// The time from `event` until its result is on the canvas: the event sent, the event loop run
// until `ready` (a control may act on a later turn), the layers synced and the canvas drawn.
Timing eventShown(
    const std::function<void()>& event, const std::function<bool()>& ready = [] { return true; }, Until until = Until::idle)
{
    return shown(
        [&] {
            event();
            waitFor(ready);
        },
        until);
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Where the centre of a top-level element lies in the canvas view.
QPointF viewPointOf(const ZLElement& element)
{
    return screen.canvas->editorLayer()->convertCanvasPointToEditor(element.convertToCanvas(
        QPointF(element.size().width() / 2.0, element.size().height() / 2.0)));
}

// Where a press takes hold of a top-level element: its centre; for a group, whose own size may be
// none (its centre then lies on no element), the centre of its first member.
QPointF grabPointOf(const ZLElement& element)
{
    return viewPointOf(element.subelementCount() > 0 ? *element.subelementAt(0) : element);
}

// A top-level element whose grab point lies in the part of the canvas view in sight, the n-th such.
std::shared_ptr<ZLElement> elementInSight(const ZLCanvasElement& canvas, std::size_t n)
{
    const QRectF sight = screen.canvas->visibleRect().adjusted(40, 40, -40, -40);
    for (std::size_t i = 0, found = 0; i < canvas.subelementCount(); ++i) {
        const std::shared_ptr<ZLElement>& element = canvas.subelementAt(i);
        if (sight.contains(grabPointOf(*element)) && found++ == n)
            return element;
    }
    return canvas.subelementAt(n % canvas.subelementCount());
}

// A point in sight where a press lands on the body of a selected element (not on a handle, the
// anchor point or the rotation band of any): a press there drags; `fallback` when none is found.
// With many selected, a point inside several outlines answers for the last selected of them: a
// point of the last selected element is taken, and the canvas scrolled to it.
QPointF bodyPointInSight(const ZLElementSelectionManager& selection, QPointF fallback)
{
    const std::shared_ptr<ZaltroEditor>& editor = screen.canvas->editorLayer();
    const std::vector<std::shared_ptr<ZLElement>> selected = selection.selectedElements();
    if (selected.empty())
        return fallback;
    const ZLElement& last = *selected.back();
    // Points across the element between its middle and its edges (where no handle of its own lies;
    // on a crowded canvas the handles of others, drawn over it, cover many of them); in a group,
    // the middles of its first elements (a group's own border may be a single point).
    std::vector<QPointF> candidates;
    for (const double y : {0.75, 0.25, 0.6, 0.4, 0.85, 0.15})
        for (const double x : {0.75, 0.25, 0.6, 0.4, 0.85, 0.15})
            candidates.push_back(last.convertToCanvas(QPointF(last.size().width() * x, last.size().height() * y)));
    for (std::size_t i = 0; i < std::min<std::size_t>(last.subelementCount(), 16); ++i) {
        const ZLElement& child = *last.subelementAt(i);
        candidates.push_back(child.convertToCanvas(QPointF(child.size().width() / 2.0, child.size().height() / 2.0)));
    }
    for (const QPointF& onCanvas : candidates) {
        const QRectF sight = screen.canvas->visibleRect();
        const QPointF before = editor->convertCanvasPointToEditor(onCanvas);
        screen.canvas->scrollPoint(before - QPointF(sight.width() / 2.0, sight.height() / 2.0));
        settle();
        const QPointF at = editor->convertCanvasPointToEditor(onCanvas);
        const std::shared_ptr<ZLLayer> layer = editor->layerAtLocationInEditor(at, selected, false);
        if (layer && screen.canvas->visibleRect().contains(at)
            && editor->locationAtPosition(editor->convertEditorPointToCanvas(at), layer, selected.size()) == ZaltroEditorLocations::body)
            return at;
    }
    return fallback;
}

// A point in sight where a press lands on a handle or the rotation band of the last selected
// element, as `wanted` tells from its location code: a grid over its border and a margin around
// it, the canvas scrolled to it first; `fallback` when none is found.
QPointF borderPointInSight(const ZLElementSelectionManager& selection, bool (*wanted)(ZaltroEditorLocation), QPointF fallback)
{
    const std::shared_ptr<ZaltroEditor>& editor = screen.canvas->editorLayer();
    const std::vector<std::shared_ptr<ZLElement>> selected = selection.selectedElements();
    if (selected.empty())
        return fallback;
    const ZLElement& last = *selected.back();
    const QPointF middle = last.convertToCanvas(QPointF(last.size().width() / 2.0, last.size().height() / 2.0));
    const QRectF sight = screen.canvas->visibleRect();
    screen.canvas->scrollPoint(editor->convertCanvasPointToEditor(middle) - QPointF(sight.width() / 2.0, sight.height() / 2.0));
    settle();
    QRectF box;
    for (const QPointF corner : {QPointF(0, 0), QPointF(last.size().width(), 0), QPointF(0, last.size().height()),
                                 QPointF(last.size().width(), last.size().height())})
        box |= QRectF(editor->convertCanvasPointToEditor(last.convertToCanvas(corner)), QSizeF(0.001, 0.001));
    box.adjust(-24, -24, 24, 24);
    for (double y = box.top(); y <= box.bottom(); y += 2.0) {
        for (double x = box.left(); x <= box.right(); x += 2.0) {
            const QPointF at(x, y);
            const std::shared_ptr<ZLLayer> layer = editor->layerAtLocationInEditor(at, selected, false);
            if (layer && screen.canvas->visibleRect().contains(at)
                && wanted(editor->locationAtPosition(editor->convertEditorPointToCanvas(at), layer, selected.size())))
                return at;
        }
    }
    return fallback;
}

bool isScalingHandle(ZaltroEditorLocation location)
{
    return location >= ZaltroEditorLocations::firstHandle && location <= ZaltroEditorLocations::lastHandle;
}
bool isRotationBand(ZaltroEditorLocation location) { return location == ZaltroEditorLocations::rotation; }

// Which gesture a press is expected to start.
template <class Gesture>
bool startedGesture()
{
    return dynamic_cast<const Gesture*>(screen.canvas->currentGesture()) != nullptr;
}

// The figures of a drag: each mouse move to its frame; the press and the release on their own.
void dragThroughEvents(Figures& figures, const QString& name, QPointF from, int moves, bool (*expected)() = &startedGesture<ZLDElementDragGesture>)
{
    figures.add(name + QStringLiteral(": press"), eventShown([&] {
                    sendMouse(screen.canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
                }));
    if (!expected())
        std::printf("  (%s: the press started another gesture than the one meant)\n", qPrintable(name));
    std::vector<double> frames;
    for (int move = 1; move <= moves; ++move) {
        const QPointF to = from + QPointF(3.0 * move, 2.0 * move);
        const Timing timing = eventShown([&] { sendMouse(screen.canvas, QEvent::MouseMove, to, Qt::LeftButton); }, [] { return true; }, Until::frame);
        figures.add(name + QStringLiteral(": a move"), timing);
        frames.push_back(timing.shown);
    }
    figures.addRate(name + QStringLiteral(": moves"), median(frames) > 0 ? 1.0 / median(frames) : 0.0);
    figures.add(name + QStringLiteral(": release"), eventShown([&] {
                    sendMouse(screen.canvas, QEvent::MouseButtonRelease, from + QPointF(3.0 * moves, 2.0 * moves), Qt::NoButton);
                }));
}

// The longest stretch of the main thread without turning to the window system (what a window
// manager's ping waits for) from its making until asked: a command that waits for a thread of its
// own on the event loop answers meanwhile, though its event ends only with that thread's work.
class WindowAnswers {
public:
    WindowAnswers()
        : m_since(monotonicSeconds())
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        m_blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { close(); });
        m_waking = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            const double now = monotonicSeconds();
            m_waited += now - m_since;
            m_since = now;
        });
    }
    ~WindowAnswers()
    {
        QObject::disconnect(m_blocking);
        QObject::disconnect(m_waking);
    }
    double longestUnanswered()
    {
        close();
        return m_longest;
    }
    // The time spent waiting for events.
    double waited() const { return m_waited; }

private:
    void close()
    {
        const double now = monotonicSeconds();
        m_longest = std::max(m_longest, now - m_since);
        m_since = now;
    }

    double m_since;
    double m_longest = 0;
    double m_waited = 0;
    QMetaObject::Connection m_blocking;
    QMetaObject::Connection m_waking;
};

// A key press on the canvas as the user types it (a menu command's shortcut).
void typeOnCanvas(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    screen.canvas->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(screen.canvas, key, modifiers);
}

// Every command of the Arrange and View menus by its keys, with everything selected: each that
// makes an undo step followed by its Undo, Redo and Undo again, so that the next starts from the
// same canvas. Ctrl+A again after each, as a command may change the selection.
void menuCommandsThroughKeys(Figures& figures)
{
    struct Command {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool undoable;
        // A command typed first (unmeasured) and undone after when it made an undo step:
        // everything put into one group first, locked first, or copied first.
        Qt::Key firstKey = Qt::Key_unknown;
        Qt::KeyboardModifiers firstModifiers = {};
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const std::vector<Command> commands = {
        {"Lock (Ctrl+L)", Qt::Key_L, ctrl, true},
        {"Unlock (Ctrl+Shift+L)", Qt::Key_L, ctrlShift, true, Qt::Key_L, ctrl},
        {"Copy (Ctrl+C)", Qt::Key_C, ctrl, false},
        // Commands that make or remove every element: the first Duplicate of the process gets a
        // row of its own (what it makes for the first time shows there only).
        {"Duplicate (Ctrl+D)", Qt::Key_D, ctrl, true},
        {"Duplicate in Place (Ctrl+Alt+D)", Qt::Key_D, ctrlAlt, true},
        {"Paste (Ctrl+V)", Qt::Key_V, ctrl, true, Qt::Key_C, ctrl},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, true},
        {"Bring to Front (Ctrl+Shift+])", Qt::Key_BracketRight, ctrlShift, true},
        {"Bring Forward (Ctrl+])", Qt::Key_BracketRight, ctrl, true},
        {"Send Backward (Ctrl+[)", Qt::Key_BracketLeft, ctrl, true},
        {"Send to Back (Ctrl+Shift+[)", Qt::Key_BracketLeft, ctrlShift, true},
        {"Zoom In (Ctrl+=)", Qt::Key_Equal, ctrl, false},
        {"Zoom Out (Ctrl+-)", Qt::Key_Minus, ctrl, false},
        {"Center Canvas (Ctrl+0)", Qt::Key_0, ctrl, false},
        {"Hide Left Pane (Ctrl+Alt+1)", Qt::Key_1, ctrlAlt, false},
        {"Show Left Pane (Ctrl+Alt+1)", Qt::Key_1, ctrlAlt, false},
        {"Show Bottom Pane (Ctrl+Alt+2)", Qt::Key_2, ctrlAlt, false},
        {"Hide Bottom Pane (Ctrl+Alt+2)", Qt::Key_2, ctrlAlt, false},
        {"Hide Right Pane (Ctrl+Alt+3)", Qt::Key_3, ctrlAlt, false},
        {"Show Right Pane (Ctrl+Alt+3)", Qt::Key_3, ctrlAlt, false},
        // Last: undoing a group of thousands puts each element back into the outline one by one.
        {"Ungroup (Ctrl+Shift+G)", Qt::Key_G, ctrlShift, true},
        {"Group (Ctrl+G)", Qt::Key_G, ctrl, true},
        {"Ungroup one group of all", Qt::Key_G, ctrlShift, true, Qt::Key_G, ctrl},
    };
    const auto undo = screen.document->project()->undoManager();
    static bool duplicatedBefore = false;
    for (const Command& command : commands) {
        typeOnCanvas(Qt::Key_A, ctrl);
        settle();
        const std::uint64_t historyBeforeFirst = undo->historyState();
        if (command.firstKey != Qt::Key_unknown) {
            typeOnCanvas(command.firstKey, command.firstModifiers);
            settle();
            typeOnCanvas(Qt::Key_A, ctrl); // a group is made unselected
            settle();
        }
        const bool firstUndoable = undo->historyState() != historyBeforeFirst;
        const bool firstDuplicate = command.key == Qt::Key_D && command.modifiers == ctrl && !std::exchange(duplicatedBefore, true);
        const QString name = QStringLiteral("[event] ") + QString::fromLatin1(command.name)
            + (firstDuplicate ? QStringLiteral(", first of the session") : QString()) + QStringLiteral(", all selected");
        const std::uint64_t historyBefore = undo->historyState();
        figures.add(name, eventShown([&] { typeOnCanvas(command.key, command.modifiers); }));
        if (command.undoable && undo->historyState() == historyBefore)
            std::printf("  (%s made no undo step)\n", command.name);
        else if (command.undoable) {
            figures.add(QStringLiteral("  ") + QString::fromLatin1(command.name) + QStringLiteral(": its Undo"),
                        eventShown([&] { typeOnCanvas(Qt::Key_Z, ctrl); }));
            figures.add(QStringLiteral("  ") + QString::fromLatin1(command.name) + QStringLiteral(": its Redo"),
                        eventShown([&] { typeOnCanvas(Qt::Key_Z, ctrlShift); }));
            typeOnCanvas(Qt::Key_Z, ctrl);
            settle();
        }
        if (firstUndoable) {
            typeOnCanvas(Qt::Key_Z, ctrl);
            settle();
        }
    }
}

// The action of a menu item as the menu bar holds it, found by its title (without its "&").
QAction* menuItemTitled(const QString& title)
{
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) -> QAction* {
        for (QAction* action : actions) {
            if (action->text().remove(QLatin1Char('&')) == title)
                return action;
            if (action->menu())
                if (QAction* inside = find(action->menu()->actions()))
                    return inside;
        }
        return nullptr;
    };
    return find(screen.wc->window()->menuBar()->actions());
}

// A menu item picked as the user picks it: its menu shown (which brings every item of it up to
// date), the item triggered, the menu closed.
void pickMenuItem(QAction* item)
{
    for (QAction* top : screen.wc->window()->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !menu->actions().contains(item))
            continue;
        emit menu->aboutToShow();
        item->trigger();
        emit menu->aboutToHide();
        return;
    }
    item->trigger();
}

// The commands of every menu that have no keys, with everything selected, each picked from its
// menu; those that make an undo step are undone after (unmeasured).
void menuCommandsFromMenus(Figures& figures)
{
    struct Item {
        const char* title;
        bool twice; // picked twice, the second time measured too (a switch on, then off)
    };
    const std::vector<Item> items = {
        {"Delete Mask", false},  {"Hide Mask", false},      {"Rename", false},       {"Direct", false},
        {"Hand", false},         {"Select", false},         {"Play/Pause", true},    {"Show Guidelines", true},
        {"Dark Theme", false},   {"Light Theme", false},
    };
    const auto undo = screen.document->project()->undoManager();
    for (const Item& item : items) {
        QAction* action = menuItemTitled(QString::fromLatin1(item.title));
        if (!action) {
            std::printf("  (no menu item \"%s\")\n", item.title);
            continue;
        }
        typeOnCanvas(Qt::Key_A, Qt::ControlModifier);
        settle();
        const std::uint64_t historyBefore = undo->historyState();
        for (int pick = 0; pick < (item.twice ? 2 : 1); ++pick)
            figures.add(QStringLiteral("[menu] ") + QString::fromLatin1(item.title) + (pick ? QStringLiteral(" again") : QString())
                            + QStringLiteral(", all selected"),
                        eventShown([&] { pickMenuItem(action); }));
        if (QWidget* editing = QApplication::focusWidget(); editing && editing != screen.canvas)
            QTest::keyClick(editing, Qt::Key_Escape);
        if (undo->historyState() != historyBefore)
            undo->undo();
        settle();
    }
}

// The outline's lock and eye buttons of one group that holds every element: each click locks or
// hides (then unlocks or shows) all of them; each followed by its Undo and Redo.
void outlineButtonsOfGroupOfAll(Figures& figures)
{
    auto* outline = dynamic_cast<ZLElementsViewController*>(screen.wc->documentSplitView()->elementsVC());
    const auto project = screen.document->project();
    const auto undo = project->undoManager();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    typeOnCanvas(Qt::Key_A, ctrl);
    settle();
    typeOnCanvas(Qt::Key_G, ctrl);
    settle();
    const std::shared_ptr<ZLElement> group = project->canvas()->subelementCount() == 1 ? project->canvas()->subelementAt(0) : nullptr;
    if (!outline || !group) {
        std::printf("  (no group of all to lock and hide)\n");
        return;
    }
    outline->outlineView()->scrollToTop();
    settle();
    const auto clickButton = [&](QAbstractButton* button) {
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    const auto lockButton = [&] {
        ZLLockTableCell* cell = outline->lockCellForElement(group.get());
        return cell ? static_cast<QAbstractButton*>(cell->lockButton()) : nullptr;
    };
    const auto eyeButton = [&] {
        ZLVisibilityTableViewCell* cell = outline->visibilityCellForElement(group.get());
        return cell ? static_cast<QAbstractButton*>(cell->visibilityButton()) : nullptr;
    };
    struct Click {
        const char* name;
        std::function<QAbstractButton*()> button;
        std::function<bool()> done;
    };
    const std::vector<Click> clicks = {
        {"Lock a group of all", lockButton, [&] { return group->locked(); }},
        {"Unlock a group of all", lockButton, [&] { return !group->locked(); }},
        {"Hide a group of all", eyeButton, [&] { return group->hidden(); }},
        {"Show a group of all", eyeButton, [&] { return !group->hidden(); }},
    };
    for (const Click& click : clicks) {
        const QString name = QStringLiteral("[outline] ") + QString::fromLatin1(click.name);
        figures.add(name, eventShown([&] { clickButton(click.button()); }));
        if (!click.done())
            std::printf("  (%s: the click did not change the group)\n", click.name);
        figures.add(QStringLiteral("  ") + QString::fromLatin1(click.name) + QStringLiteral(": its Undo"),
                    eventShown([&] { typeOnCanvas(Qt::Key_Z, ctrl); }));
        figures.add(QStringLiteral("  ") + QString::fromLatin1(click.name) + QStringLiteral(": its Redo"),
                    eventShown([&] { typeOnCanvas(Qt::Key_Z, ctrl | Qt::ShiftModifier); }));
    }
    typeOnCanvas(Qt::Key_A, ctrl);
    settle();
    typeOnCanvas(Qt::Key_G, ctrl | Qt::ShiftModifier);
    settle();
}

// The export sheet of the window, once it was made.
ExportWindow* exportSheet()
{
    return screen.wc->window()->findChild<ExportWindow*>(QStringLiteral("ExportWindowIdentifier"));
}

// The export sheet opened with everything selected, by its keys (Ctrl+Return) and from the File
// menu, each time closed again: by Escape, and by its Done button. Each timed from the event to
// the sheet shown and on to idle (the sheet's preview of the canvas included).
void exportSheetOpenedAndClosed(Figures& figures)
{
    // The window is active again once a sheet closed (its keys reach the window's commands only
    // then), as the window system makes it.
    screen.wc->window()->activateWindow();
    settle();
    typeOnCanvas(Qt::Key_A, Qt::ControlModifier);
    settle();
    const auto sheetShown = [] { return exportSheet() && exportSheet()->isVisible(); };
    const auto sheetHidden = [] { return !exportSheet() || !exportSheet()->isVisible(); };
    // A key the window did not take leaves no sheet: the wait gives up after a while.
    QElapsedTimer waiting;
    const auto sheetShownOrGivenUp = [&] { return sheetShown() || waiting.elapsed() > 10000; };
    figures.add(QStringLiteral("[event] Export sheet (Ctrl+Return), all selected"), eventShown([&] {
                    waiting.start();
                    typeOnCanvas(Qt::Key_Return, Qt::ControlModifier);
                }, sheetShownOrGivenUp));
    if (!sheetShown()) {
        std::printf("  (Ctrl+Return did not open the export sheet)\n");
        return;
    }
    figures.add(QStringLiteral("  the export sheet's Escape"), eventShown([] { QTest::keyClick(exportSheet(), Qt::Key_Escape); }, sheetHidden));
    QAction* item = menuItemTitled(QStringLiteral("Export…"));
    if (!item) {
        std::printf("  (no menu item \"Export…\")\n");
        return;
    }
    figures.add(QStringLiteral("[menu] Export…, all selected"), eventShown([&] { pickMenuItem(item); }, sheetShown));
    QPushButton* done = exportSheet() ? exportSheet()->contentViewController()->dismissButton() : nullptr;
    if (!done || !sheetShown()) {
        std::printf("  (the menu item did not open the export sheet)\n");
        return;
    }
    figures.add(QStringLiteral("  the export sheet's Done"),
                eventShown([&] { QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center()); }, sheetHidden));
    if (!sheetHidden())
        std::printf("  (Done left the export sheet open)\n");
}

// --- The folder exports of the window and of its export sheet, as the user runs them

// The progress panel shown over the window or the sheet, or null.
ExportProgressViewController* shownExportProgress()
{
    for (ExportProgressViewController* panel : screen.wc->window()->findChildren<ExportProgressViewController*>())
        if (panel->isVisible())
            return panel;
    return nullptr;
}

// Export folders of this process left in the temporary folder.
bool exportFoldersInTemporaryFolder()
{
    const QString pattern = QStringLiteral("zaltro-export-%1-*").arg(QCoreApplication::applicationPid());
    return !QDir(QDir::tempPath()).entryList({pattern}, QDir::Dirs | QDir::Hidden).isEmpty();
}

enum class ExportEnd { completes, cancelled, sheetClosed };

struct WindowExport {
    const char* name;
    std::function<void()> prepare; // before the clock starts
    std::function<void(const QString& folder)> start;
    std::function<bool(const QString& folder)> delivered;
};

// One run of `kind` into a new folder, ended as `end` asks `after` seconds after its start (the
// Cancel of its progress panel, or the sheet closed by Escape); prints one line and answers how
// long it ran. The main thread's longest hold is the longest gap of a 2 ms timer, from the start
// until 0.3 s after the end, printed with the main thread's processor time within it (on a loaded
// machine the gap is well above it); its processor time is counted over the same span.
double runWindowExport(const WindowExport& kind, ExportEnd end, double after)
{
    QTemporaryDir folder;
    QElapsedTimer clock;
    double progressShown = -1.0, endAsked = -1.0, ended = -1.0, longestHold = 0.0, longestHoldEnd = 0.0, lastTick = 0.0;
    double longestHoldCpu = 0.0, lastTickCpu = 0.0;
    bool noPanel = false;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        const double cpu = threadCpuSeconds();
        if (now - lastTick > longestHold) {
            longestHold = now - lastTick;
            longestHoldEnd = now;
            longestHoldCpu = cpu - lastTickCpu;
        }
        lastTick = now;
        lastTickCpu = cpu;
        if (progressShown < 0.0 && shownExportProgress())
            progressShown = now;
    });
    if (kind.prepare)
        kind.prepare();
    settle();
    ::runUntilIdle();
    const double cpuBefore = threadCpuSeconds();
    clock.start();
    ticks.start();
    kind.start(folder.path());
    const double called = clock.nsecsElapsed() / 1e9;
    longestHold = longestHoldEnd = called;
    lastTick = called;
    lastTickCpu = threadCpuSeconds();
    longestHoldCpu = lastTickCpu - cpuBefore;
    const auto over = [&] {
        return !shownExportProgress() && !exportFoldersInTemporaryFolder() && (kind.delivered(folder.path()) || endAsked >= 0.0);
    };
    waitFor([&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (end != ExportEnd::completes && endAsked < 0.0 && now >= after) {
            endAsked = now;
            if (end == ExportEnd::sheetClosed) {
                QTest::keyClick(exportSheet(), Qt::Key_Escape);
            } else if (ExportProgressViewController* panel = shownExportProgress()) {
                panel->cancelButton()->click();
            } else {
                noPanel = true;
                endAsked = -1.0;
                return true;
            }
        }
        if (over())
            ended = now;
        return ended >= 0.0 || now > 120.0;
    });
    if (noPanel) {
        // No Cancel to press: let the export end on its own before the next run.
        waitFor([&] { return over() || clock.nsecsElapsed() / 1e9 > 120.0; });
    }
    const double settleUntil = clock.nsecsElapsed() / 1e9 + 0.3;
    waitFor([&] { return clock.nsecsElapsed() / 1e9 >= settleUntil; });
    ticks.stop();
    const double mainCpu = threadCpuSeconds() - cpuBefore;
    const bool delivered = kind.delivered(folder.path());
    std::printf("  %-12s %-22s progress shown %6.3f s, longest main-thread hold %6.3f s (CPU %5.3f s, ending at %.2f s), main-thread CPU %5.2f s, ",
                kind.name, end == ExportEnd::completes ? "to its end" : end == ExportEnd::cancelled ? "Cancel pressed" : "sheet closed (Escape)",
                progressShown, longestHold, longestHoldCpu, longestHoldEnd, mainCpu);
    if (noPanel)
        std::printf("no Cancel shown at %.2f s; ended %.2f s, %s\n", after, clock.nsecsElapsed() / 1e9, delivered ? "delivered" : "nothing delivered");
    else if (endAsked >= 0.0)
        std::printf("asked at %.2f s, to its end %.3f s, %s\n", endAsked, ended - endAsked, delivered ? "delivered" : "nothing delivered");
    else
        std::printf("ended %.2f s, %s\n", ended, delivered ? "delivered" : "nothing delivered");
    std::fflush(stdout);
    return ended;
}

// The first animation made to slide every image element a little over a second (once), so that
// the export sheet lists it and its Mov button exports it.
void animateEveryImageElement()
{
    static bool animated = false;
    if (std::exchange(animated, true))
        return;
    platform::console::Capture quiet;
    const auto project = screen.document->project();
    const auto animation = project->animationsManager()->allAnimations().front();
    project->animationsManager()->setSelectedAnimation(animation);
    project->undoManager()->disableUndoRegistration();
    std::function<void(const std::shared_ptr<ZLElement>&)> animate = [&](const std::shared_ptr<ZLElement>& element) {
        for (const auto& child : element->subelements()) {
            if (child->isGroup()) {
                animate(child);
                continue;
            }
            const double x = child->position().x();
            child->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(0, x);
            child->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(1200, x + 40);
        }
    };
    animate(project->canvas());
    project->undoManager()->enableUndoRegistration();
    project->animationsManager()->setSelectedAnimation(nullptr);
    settle();
}

// "Export HTML…" of the window, the export sheet's code export (Swift, the sheet's default) and
// its movie export of an animation of every element (Mov), each to its end, then cancelled at a
// tenth, a half and nine tenths of that time, and the sheet's export with the sheet closed by
// Escape after a tenth of it (`bench_interaction N flat|groups exports`;
// ZALTRO_BENCH_EXPORTS=html,swift,movie,png picks the kinds, png being the sheet's PNG frames of
// that animation; html,swift when unset).
void windowExports()
{
    platform::console::Capture quiet;
    QString chosen;
    ZLDOpenPanel::setChooser([&chosen](const ZLDOpenPanel::Options&) { return QStringList{chosen}; });
    const auto hasFile = [](const QString& folder, const QString& pattern) {
        return !QDir(folder).entryList({pattern}, QDir::Files).isEmpty();
    };
    const WindowExport html{"HTML", nullptr, [](const QString& folder) { screen.wc->exportHTMLToFolder(folder); },
                            [&](const QString& folder) { return hasFile(folder, QStringLiteral("index.html")); }};
    // The sheet is opened (and its preview made) before the clock starts.
    const auto openSheet = [] {
        if (!exportSheet() || !exportSheet()->isVisible())
            screen.wc->exportGeneratedCode();
        ExportPreviewViewController* preview = exportSheet()->contentViewController()->exportPreviewVC();
        waitFor([preview] { return preview->compositionReady(); });
    };
    const WindowExport swift{"sheet Swift", openSheet,
                             [&](const QString& folder) {
                                 chosen = folder;
                                 exportSheet()->contentViewController()->exportButton()->click();
                             },
                             [&](const QString& folder) { return hasFile(folder, QStringLiteral("*.swift")); }};
    // The sheet is opened once the animation is there (its list is made as it opens).
    const WindowExport movie{"sheet Mov",
                             [&openSheet] {
                                 if (exportSheet() && exportSheet()->isVisible() && exportSheet()->contentViewController()->exportAnimationsVC()->animations().empty())
                                     QTest::keyClick(exportSheet(), Qt::Key_Escape);
                                 animateEveryImageElement();
                                 openSheet();
                             },
                             [&](const QString& folder) {
                                 chosen = folder;
                                 exportSheet()->contentViewController()->exportAnimationsVC()->shareCellAtRow(0)->movButton()->click();
                             },
                             [&](const QString& folder) { return hasFile(folder, QStringLiteral("*.mov")); }};
    // The frames go into a folder of their own in the one chosen, at the frame rate the panel offers.
    const WindowExport frames{"sheet PNG", movie.prepare,
                              [&](const QString& folder) {
                                  chosen = folder;
                                  exportSheet()->contentViewController()->exportAnimationsVC()->shareCellAtRow(0)->pngButton()->click();
                              },
                              [](const QString& folder) {
                                  return QDirIterator(folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories).hasNext();
                              }};
    // ZALTRO_BENCH_EXPORTS picks the kinds ("html,swift" when unset).
    const QStringList picked = qEnvironmentVariable("ZALTRO_BENCH_EXPORTS", QStringLiteral("html,swift")).split(',');
    const std::pair<const WindowExport*, QString> kinds[] = {
        {&html, QStringLiteral("html")}, {&swift, QStringLiteral("swift")}, {&movie, QStringLiteral("movie")}, {&frames, QStringLiteral("png")}};
    for (const auto& [kind, word] : kinds) {
        if (!picked.contains(word))
            continue;
        for (int run = 0; run < kRuns; ++run) {
            const double whole = runWindowExport(*kind, ExportEnd::completes, 0.0);
            for (const double share : {0.1, 0.5, 0.9})
                runWindowExport(*kind, ExportEnd::cancelled, whole * share);
            if (kind != &html)
                runWindowExport(*kind, ExportEnd::sheetClosed, whole * 0.1);
        }
        if (exportSheet() && exportSheet()->isVisible())
            QTest::keyClick(exportSheet(), Qt::Key_Escape);
        settle();
    }
    ZLDOpenPanel::setChooser(nullptr);
}

// With every group expanded and a selection spread over every group (every 20th element of each
// group, then every other one: 1,000 and 10,000 of 20,000), each command that steps through the
// outline's rows or the tree per selected element, typed (or clicked in the outline), followed by
// its Undo and Redo, then Undo again; the selection is made again before each.
// Whether ZALTRO_BENCH_SPREAD (a comma-separated list of words) is unset or names a word of `name`.
bool pickedByName(const char* name)
{
    static const QStringList words = qEnvironmentVariable("ZALTRO_BENCH_SPREAD").split(',', Qt::SkipEmptyParts);
    return words.isEmpty()
        || std::any_of(words.begin(), words.end(), [name](const QString& word) { return QString::fromLatin1(name).contains(word); });
}

void spreadSelectionCommands(Figures& figures)
{
    const auto project = screen.document->project();
    const auto canvas = project->canvas();
    const auto selection = screen.document->selectionManager();
    const auto undo = project->undoManager();
    auto* outline = dynamic_cast<ZLElementsViewController*>(screen.wc->documentSplitView()->elementsVC());
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    for (std::size_t i = 0; i < canvas->subelementCount(); ++i)
        canvas->subelementAt(i)->setExpanded(true);
    settle();
    struct Command {
        const char* name;
        std::function<void()> act;
        bool undoable;
        std::function<void()> before = {}; // unmeasured, after the selection is made
    };
    const auto typed = [](Qt::Key key, Qt::KeyboardModifiers modifiers) { return [=] { typeOnCanvas(key, modifiers); }; };
    const auto firstGroup = [&] { return canvas->subelementAt(0); };
    const auto clickButton = [](QAbstractButton* button) {
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    const std::vector<Command> commands = {
        {"Bring Forward (Ctrl+])", typed(Qt::Key_BracketRight, ctrl), true},
        {"Send Backward (Ctrl+[)", typed(Qt::Key_BracketLeft, ctrl), true},
        {"Bring to Front (Ctrl+Shift+])", typed(Qt::Key_BracketRight, ctrlShift), true},
        {"Send to Back (Ctrl+Shift+[)", typed(Qt::Key_BracketLeft, ctrlShift), true},
        {"Group (Ctrl+G)", typed(Qt::Key_G, ctrl), true},
        {"Delete", typed(Qt::Key_Delete, Qt::NoModifier), true},
        {"Duplicate (Ctrl+D)", typed(Qt::Key_D, ctrl), true},
        {"Paste into a group (Ctrl+V)", typed(Qt::Key_V, ctrl), true, typed(Qt::Key_C, ctrl)},
        {"Lock (Ctrl+L)", typed(Qt::Key_L, ctrl), true},
        {"[outline] lock of a group's row",
         [&] {
             ZLLockTableCell* cell = outline ? outline->lockCellForElement(firstGroup().get()) : nullptr;
             clickButton(cell ? cell->lockButton() : nullptr);
         },
         true, [&] { outline->outlineView()->scrollToTop(); }},
        {"[outline] eye of a group's row",
         [&] {
             ZLVisibilityTableViewCell* cell = outline ? outline->visibilityCellForElement(firstGroup().get()) : nullptr;
             clickButton(cell ? cell->visibilityButton() : nullptr);
         },
         true, [&] { outline->outlineView()->scrollToTop(); }},
        {"Select All (Ctrl+A)", typed(Qt::Key_A, ctrl), false},
        {"Ungroup every group (Ctrl+Shift+G)", typed(Qt::Key_G, ctrlShift), true,
         [&] {
             selection->deselectAllElements();
             typeOnCanvas(Qt::Key_A, ctrl); // the 200 groups alone
         }},
    };
    const std::size_t topLevel = canvas->subelementCount();
    const std::size_t everything = canvas->elementAndAllDescendants().size();
    // Every 20th and every other element of each group; then the outline's rows of the front-most
    // half of the groups, each group with its elements (a click and a Shift-click in the outline).
    for (const std::size_t every : {std::size_t(20), std::size_t(2), std::size_t(0)}) {
        std::vector<std::shared_ptr<ZLElement>> spread;
        for (std::size_t g = 0; g < canvas->subelementCount(); ++g) {
            const auto group = canvas->subelementAt(g);
            if (every == 0 && g >= canvas->subelementCount() / 2)
                spread.push_back(group);
            for (std::size_t i = 0; i < group->subelementCount() && (every > 0 || g >= canvas->subelementCount() / 2); i += std::max<std::size_t>(every, 1))
                spread.push_back(group->subelementAt(i));
        }
        const QString selected = QStringLiteral(", %1 selected").arg(spread.size()) + (every == 0 ? QStringLiteral(" (rows)") : QString());
        for (const Command& command : commands) {
            if (!pickedByName(command.name))
                continue;
            selection->selectElements(spread);
            settle();
            const std::uint64_t historyBeforeFirst = undo->historyState();
            if (command.before) {
                command.before();
                settle();
            }
            const bool firstUndoable = undo->historyState() != historyBeforeFirst;
            const std::uint64_t historyBefore = undo->historyState();
            const QString name = QString::fromLatin1(command.name);
            figures.add(QStringLiteral("[spread] ") + name + selected, eventShown(command.act));
            if (command.undoable && undo->historyState() == historyBefore) {
                std::printf("  (%s made no undo step)\n", command.name);
            } else if (command.undoable) {
                figures.add(QStringLiteral("  ") + name + QStringLiteral(": its Undo") + selected, eventShown(typed(Qt::Key_Z, ctrl)));
                figures.add(QStringLiteral("  ") + name + QStringLiteral(": its Redo") + selected, eventShown(typed(Qt::Key_Z, ctrlShift)));
                typeOnCanvas(Qt::Key_Z, ctrl);
                settle();
            }
            if (firstUndoable) {
                typeOnCanvas(Qt::Key_Z, ctrl);
                settle();
            }
            if (canvas->subelementCount() != topLevel || canvas->elementAndAllDescendants().size() != everything)
                std::printf("  (after %s and its undo the canvas holds %zu top-level elements, %zu in all)\n", command.name,
                            canvas->subelementCount(), canvas->elementAndAllDescendants().size());
        }
    }
    selection->deselectAllElements();
    settle();
}

// The user's own events: clicks, Ctrl+A, drags and the mode switch, each timed to its frame.
void measureThroughEvents(Figures& figures, int run)
{
    ZLDWindowController* wc = screen.wc;
    auto* outline = dynamic_cast<ZLElementsViewController*>(wc->documentSplitView()->elementsVC());
    const auto selection = screen.document->selectionManager();
    const auto project = screen.document->project();
    const auto canvas = project->canvas();
    ZLDSegmentedControl* modeSwitch = wc->toolbar() ? wc->toolbar()->modeButton() : nullptr;
    const auto clickCanvasAt = [&](QPointF at) {
        sendMouse(screen.canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(screen.canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    const auto clickMode = [&](int segment) {
        const QRect r = modeSwitch->rect();
        const QPoint at(segment == 0 ? r.width() / 4 : r.width() * 3 / 4, r.height() / 2);
        QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, at);
    };
    const auto inMode = [&](bool setup) { return [&, setup] { return project->isSetupMode() == setup; }; };
    // The undo of a gesture by its keys, timed to idle as a row of its own: what it starts (the
    // preview's copy a second later) is its work, not that of the gesture timed next.
    const auto undoTheGesture = [&](const QString& gesture) {
        figures.add(QStringLiteral("  ") + gesture + QStringLiteral(": its Undo"),
                    eventShown([] { typeOnCanvas(Qt::Key_Z, Qt::ControlModifier); }));
    };

    const std::shared_ptr<ZLElement> target = elementInSight(*canvas, std::size_t(run) * 3 + 1);
    figures.add(QStringLiteral("[event] canvas click"), eventShown([&] { clickCanvasAt(grabPointOf(*target)); }));
    figures.add(QStringLiteral("[event] outline click"), eventShown([&] {
                    const QModelIndex row = outline->outlineView()->indexAt(QPoint(60, 10 + run * 20));
                    QTest::mouseClick(outline->outlineView()->viewport(), Qt::LeftButton, {},
                                      outline->outlineView()->visualRect(row).center());
                }));
    screen.canvas->setFocus(Qt::MouseFocusReason);
    figures.add(QStringLiteral("[event] Ctrl+A"), eventShown([&] { QTest::keyClick(screen.canvas, Qt::Key_A, Qt::ControlModifier); }));
    if (selection->selectedElementsCount() != canvas->subelementCount())
        std::printf("  (Ctrl+A selected %llu of %llu)\n", (unsigned long long)selection->selectedElementsCount(),
                    (unsigned long long)canvas->subelementCount());

    // Everything selected, at the zoom the project opened at (every element and its border in
    // sight): a scale of all of it from a handle of the last selected. (Small elements are all
    // handles at this zoom: a press anywhere on one scales.)
    dragThroughEvents(figures, QStringLiteral("[event] scale all selected (opening zoom)"),
                      borderPointInSight(*selection, &isScalingHandle, grabPointOf(*target)), 6, &startedGesture<ZLDScaleGesture>);
    undoTheGesture(QStringLiteral("scale all selected (opening zoom)"));
    // The same turned by the rotation band: every border turned with its element.
    dragThroughEvents(figures, QStringLiteral("[event] rotate all selected (opening zoom)"),
                      borderPointInSight(*selection, &isRotationBand, grabPointOf(*target)), 6, &startedGesture<ZLDRotateGesture>);
    undoTheGesture(QStringLiteral("rotate all selected (opening zoom)"));
    if (scaleOnly)
        return;

    // Everything selected: a drag of all of it, then the mode switch with all of it selected.
    // Zoomed out to fit, every handle and rotation band on so crowded a canvas covers the elements
    // next to it: the drag is taken zoomed in to 100 %, where the last selected element's middle
    // is its own body, as a user zooms in to take hold of one.
    auto* editorPane = dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC());
    int zoomSteps = 0;
    const double zoomBefore = editorPane ? editorPane->magnificationFactor() : 1.0;
    while (editorPane && editorPane->magnificationFactor() < 0.999 && zoomSteps < 20) {
        editorPane->zoomIn();
        ++zoomSteps;
    }
    settle();
    const std::shared_ptr<ZLElement> grip = elementInSight(*canvas, std::size_t(run) * 3 + 2);
    const QRectF sightBefore = screen.canvas->visibleRect();
    dragThroughEvents(figures, QStringLiteral("[event] drag all selected (at 100 %)"), bodyPointInSight(*selection, grabPointOf(*grip)), 6);
    {
        // A save waits for its writing thread on the event loop, answering the window system
        // meanwhile (the window paints, input waits for the save): its row counts the main
        // thread's own work, without those waits; the save's whole time and the longest stretch
        // without an answer are told beside it.
        double whole = 0;
        double waited = 0;
        double unanswered = 0;
        Timing timing = eventShown([&] {
            WindowAnswers answers;
            whole = timed([&] { QTest::keyClick(screen.canvas, Qt::Key_S, Qt::ControlModifier); });
            unanswered = answers.longestUnanswered();
            waited = answers.waited();
        });
        timing.shown -= waited;
        timing.busy -= waited;
        figures.add(QStringLiteral("[event] Ctrl+S after a drag of all"), timing);
        std::printf("      (the save took %.2f ms, %.2f ms of it waiting on the event loop; the window unanswered for at most %.2f ms)\n",
                    whole * 1e3, waited * 1e3, unanswered * 1e3);
    }
    undoTheGesture(QStringLiteral("drag all selected (at 100 %)"));
    dragThroughEvents(figures, QStringLiteral("[event] scale all selected (at 100 %)"),
                      borderPointInSight(*selection, &isScalingHandle, grabPointOf(*grip)), 6, &startedGesture<ZLDScaleGesture>);
    undoTheGesture(QStringLiteral("scale all selected (at 100 %)"));
    dragThroughEvents(figures, QStringLiteral("[event] rotate all selected (at 100 %)"),
                      borderPointInSight(*selection, &isRotationBand, grabPointOf(*grip)), 6, &startedGesture<ZLDRotateGesture>);
    undoTheGesture(QStringLiteral("rotate all selected (at 100 %)"));
    for (int step = 0; editorPane && step < zoomSteps; ++step)
        editorPane->zoomOut();
    if (editorPane && std::abs(editorPane->magnificationFactor() - zoomBefore) > 1e-6)
        editorPane->zoomCanvasToFill(); // the project opened filling the pane, between two steps
    settle();
    screen.canvas->scrollPoint(sightBefore.topLeft());
    settle();
    if (gesturesOnly) {
        selection->deselectAllElements();
        settle();
        return;
    }
    if (modeSwitch) {
        // The undo of the rotation above moved every layer: the preview's copy it starts a second
        // later is that undo's work, not the switch's; it is let run before the switch is timed.
        (void)::runUntilIdle();
        figures.add(QStringLiteral("[event] Animate, all selected"), eventShown([&] { clickMode(1); }, inMode(false)));
        // The switch emptied the selection: everything selected again in animate mode, where each
        // selected element is shown still at the current time, then nothing selected again.
        figures.add(QStringLiteral("[event] Ctrl+A in Animate"), eventShown([&] { typeOnCanvas(Qt::Key_A, Qt::ControlModifier); }));
        figures.add(QStringLiteral("[event] Select None in Animate (click beside the canvas)"),
                    eventShown([&] { clickCanvasAt(QPointF(5, 5)); }));
        typeOnCanvas(Qt::Key_A, Qt::ControlModifier);
        settle();
        figures.add(QStringLiteral("[event] Setup, all selected"), eventShown([&] { clickMode(0); }, inMode(true)));
    }
    typeOnCanvas(Qt::Key_A, Qt::ControlModifier);
    settle();
    figures.add(QStringLiteral("[event] Select None (click beside the canvas)"), eventShown([&] { clickCanvasAt(QPointF(5, 5)); }));
    if (selection->selectedElementsCount() != 0)
        std::printf("  (the click beside the canvas left %llu selected)\n", (unsigned long long)selection->selectedElementsCount());

    // One element selected by a click on it, then dragged.
    const std::shared_ptr<ZLElement> one = elementInSight(*canvas, std::size_t(run) * 3 + 3);
    clickCanvasAt(QPointF(5, 5));
    settle();
    dragThroughEvents(figures, QStringLiteral("[event] drag one"), grabPointOf(*one), 12);
    screen.document->project()->undoManager()->undo();
    settle();
    if (modeSwitch) {
        figures.add(QStringLiteral("[event] Animate, one selected"), eventShown([&] { clickMode(1); }, inMode(false)));
        figures.add(QStringLiteral("[event] Setup, one selected"), eventShown([&] { clickMode(0); }, inMode(true)));
    }
    menuCommandsThroughKeys(figures);
    menuCommandsFromMenus(figures);
    outlineButtonsOfGroupOfAll(figures);
    exportSheetOpenedAndClosed(figures);
    selection->deselectAllElements();
    settle();
}

void measure(int count, const QString& layout)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Large.zaltro"));
    writeLargeProject(path, count, layout);
    std::printf("%d elements %s\n", count, layout == QLatin1String("groups") ? "in groups of 100" : qPrintable(layout));

    QElapsedTimer timer;
    timer.start();
    const auto document = ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
    ZLDWindowController* wc = document ? ZLDocumentController::shared().windowControllerOf(document) : nullptr;
    if (!wc || !wc->window()) {
        std::printf("  the project did not open into a window\n");
        return;
    }
    wc->window()->resize(1400, 900);
    settle();
    auto* editor = dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC());
    screen = Screen{document, wc, editor ? editor->editorView() : nullptr};
    if (!screen.canvas) {
        std::printf("  the window has no canvas view\n");
        return;
    }
    std::printf("  %-34s %9.2f ms\n", "open into a painted window", timer.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    if (exportsOnly) {
        windowExports();
        screen = Screen{};
        ZLDocumentController::shared().closeDocument(document);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }

    auto* outline = dynamic_cast<ZLElementsViewController*>(wc->documentSplitView()->elementsVC());
    const auto selection = document->selectionManager();
    const auto project = document->project();
    const auto undo = project->undoManager();
    const auto canvas = project->canvas();
    const auto topLevel = [&](std::size_t i) { return canvas->subelementAt(i % canvas->subelementCount()); };
    Figures figures;
    // The first Select All of the session, before anything else selected everything: what it
    // makes for the first time (the selection borders and their memory) shows in this row only.
    screen.canvas->setFocus(Qt::MouseFocusReason);
    figures.add(QStringLiteral("[event] Ctrl+A, first of the session"),
                eventShown([&] { QTest::keyClick(screen.canvas, Qt::Key_A, Qt::ControlModifier); }));
    selection->deselectAllElements();
    settle();
    for (int run = 0; run < kRuns; ++run) {
        if (!eventsOnly) {
            // A canvas click: the editor view deselects everything, then selects the element.
            figures.add(QStringLiteral("select one (canvas click)"), shown([&] {
                            const ZLElementSelectionManager::Batch oneChange(*selection);
                            selection->deselectAllElements();
                            selection->selectElement(topLevel(std::size_t(run) * 37 + 5));
                        }));
            // An outline click on a row in sight: the view makes it the only selected row.
            figures.add(QStringLiteral("select one (outline click)"), shown([&] {
                            const QModelIndex row = outline->outlineView()->indexAt(QPoint(60, 10 + run * 20));
                            outline->outlineView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect
                                                                                      | QItemSelectionModel::Rows);
                        }));
            const double anonymousBefore = anonymousMemoryKiB();
            figures.add(QStringLiteral("Select All"), shown([&] { wc->selectAll(); }));
            const double selectedCount = double(std::max<uint64_t>(selection->selectedElementsCount(), 1));
            figures.addAmount(QStringLiteral("Select All: memory per selected"), (anonymousMemoryKiB() - anonymousBefore) / selectedCount);
            figures.add(QStringLiteral("deselect all (after Select All)"), shown([&] { selection->deselectAllElements(); }));
            figures.add(QStringLiteral("rubber band over 200"), shown([&] {
                            std::vector<std::shared_ptr<ZLElement>> hit;
                            for (std::size_t i = 0; i < 200; ++i)
                                hit.push_back(topLevel(std::size_t(run) * 200 + i));
                            selection->selectElements(hit);
                        }));
            figures.add(QStringLiteral("insert one (add text)"), shown([&] { wc->addTextElement(); }));
            figures.add(QStringLiteral("  its undo (add text)"), shown([&] { undo->undo(); }));
            wc->copyElements({topLevel(3)});
            selection->deselectAllElements();
            settle();
            figures.add(QStringLiteral("insert one (paste)"), shown([&] { wc->paste(); }));
            figures.add(QStringLiteral("  its undo (paste)"), shown([&] { undo->undo(); }));
            figures.add(QStringLiteral("switch to animate"), shown([&] { wc->toolbarDidSwitchToAnimationMode(nullptr); }));
            figures.add(QStringLiteral("select another animation"), shown([&] {
                            const auto animations = project->animationsManager()->allAnimations();
                            const auto current = project->animationsManager()->selectedAnimation();
                            project->animationsManager()->setSelectedAnimation(animations.front() == current ? animations.back()
                                                                                                              : animations.front());
                        }));
            figures.add(QStringLiteral("switch to setup"), shown([&] { wc->toolbarDidSwitchToSetupMode(nullptr); }));
            // The canvas drawn again as a whole, its layers unchanged (an expose, a scroll of the canvas).
            for (int frame = 0; frame < 5; ++frame)
                figures.add(QStringLiteral("canvas frame (all of it drawn)"), inPlace([&] { screen.canvas->repaint(); }));
            // The copy of the canvas's layers that the preview for the next save takes on the main
            // thread, a second after the last change (drawing and encoding run on a worker).
            for (int copy = 0; copy < 3; ++copy) {
                ZLCanvasPreviewRenderer preview;
                figures.add(QStringLiteral("preview snapshot (main thread)"), inPlace([&] { preview.start(*canvas); }));
                preview.take();
                // The drawing job frees the copy after it is taken: the next copy should not compete
                // with that for the allocator, as it never does a second after a change.
                platform::dispatch::waitForJobs(-1);
                QThreadPool::globalInstance()->waitForDone();
            }
            // The same copy kept and brought up to date after every element's layer moved (as a drag
            // of all leaves them), and after nothing changed.
            {
                ZLCanvasPreviewRenderer preview;
                preview.start(*canvas);
                preview.take();
                for (int copy = 0; copy < 4; ++copy) { // moved back and forth: left as the model has them
                    for (std::size_t i = 0; i < canvas->subelementCount(); ++i) {
                        const std::shared_ptr<ZLLayer> layer = canvas->subelementAt(i)->viewLayer();
                        layer->setPosition(layer->position() + QPointF(copy % 2 ? -1.0 : 1.0, 0.0));
                    }
                    figures.add(QStringLiteral("preview copy brought up to date (all moved)"), inPlace([&] { preview.start(*canvas); }));
                    preview.take();
                    figures.add(QStringLiteral("preview copy brought up to date (no change)"), inPlace([&] { preview.start(*canvas); }));
                    preview.take();
                }
                platform::dispatch::waitForJobs(-1);
            }
            // The main thread's part of a recovery copy kept in the background after a change of the
            // canvas: the package entries the change dropped made again, and the tree's snapshot.
            for (int copy = 0; copy < 3; ++copy) {
                project->clearCanvasFileWrapper();
                figures.add(QStringLiteral("recovery copy snapshot (main thread)"), inPlace([&] { ZLDRecoveryCopies::snapshotOf(document); }));
            }
            // Nothing happening for half a second (the display link and the canvas's redraw timer
            // keep running): the main thread's processor time over that time.
            {
                Timing idle;
                idle.call = idle.shown = idle.busy = idle.busyCpu = mainThreadBusyWhileIdle(0.5);
                figures.add(QStringLiteral("idle: main thread busy (of 0.5 s)"), idle);
            }
            QScrollBar* scroll = outline->outlineView()->verticalScrollBar();
            for (int frame = 0; frame < 5; ++frame)
                figures.add(QStringLiteral("outline scroll frame (a page)"), shown([&] {
                                scroll->setValue(scroll->value() + scroll->pageStep());
                                outline->outlineView()->viewport()->grab();
                            }));
        }
        if (sheetOnly)
            exportSheetOpenedAndClosed(figures);
        else if (spreadOnly)
            spreadSelectionCommands(figures);
        else if (commandsOnly)
            menuCommandsThroughKeys(figures);
        else
            measureThroughEvents(figures, run);
        // After every run, so that a run cut short still leaves figures.
        std::printf(" after run %d of %d:\n", run + 1, kRuns);
        figures.print();
        std::fflush(stdout);
    }
    screen = Screen{};
    ZLDocumentController::shared().closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication bench(argc, argv);
    QApplication& application = bench.application();
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 4 && arguments[0] == QLatin1String("write")) {
        // The package alone, for the real window (freeze-probe): write N flat|groups PATH.
        writeLargeProject(arguments[3], arguments[1].toInt(), arguments[2]);
        return 0;
    }
    const QString only = arguments.size() == 3 ? arguments[2] : QString();
    if (arguments.size() == 2 || only == QLatin1String("events") || only == QLatin1String("sheet")
        || only == QLatin1String("gestures") || only == QLatin1String("scale") || only == QLatin1String("exports")
        || only == QLatin1String("commands") || only == QLatin1String("spread")) {
        eventsOnly = arguments.size() == 3;
        sheetOnly = only == QLatin1String("sheet");
        gesturesOnly = only == QLatin1String("gestures");
        scaleOnly = only == QLatin1String("scale");
        exportsOnly = only == QLatin1String("exports");
        commandsOnly = only == QLatin1String("commands");
        spreadOnly = only == QLatin1String("spread");
        // A save is written as the application writes it: on a thread of its own while the
        // window goes on painting.
        ZLDSaveProgress::install();
        ZLAppDelegate delegate;
        measure(arguments[0].toInt(), arguments[1]);
        return 0;
    }
    for (const char* layout : {"flat", "groups"}) {
        for (const char* count : {"10000", "20000", "100000"}) {
            std::fflush(stdout);
            runTool(application.applicationFilePath(), {QString::fromLatin1(count), QString::fromLatin1(layout)});
        }
    }
    return 0;
}
