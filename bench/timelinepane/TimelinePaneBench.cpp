// Speed of the timeline pane on a large animation: 100 elements with 8 animated properties each
// (800 property rows) and 20,000 keyframes spread over them, in a 1400 x 600 pane.
//  - BM_ScrollAndRedraw: one scroll step (down three rows and right 40 points, wrapping) and the
//    synchronous repaint of the whole pane;
//  - BM_KeyframeDragUpdate: one mouse-move of a keyframe drag (the selection shifts by one tick
//    through the model) and the synchronous repaint of the pane, i.e. one drag update;
//  - BM_SelectEveryRowDeleteAndUndo: every label row selected (all keyframes with them), Delete
//    and Undo, each to the end of its event-loop turn and the deferred work after it; wall and
//    main-thread processor time of each step.
#include "app/shell/ZLDWindowController.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineTable.h"
#include "app/timeline/ZLTimelineViewController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Builds one document, window controller and filled timeline pane on the first call of pane(), and
// lets three benchmarks work on it in turn. They share that pane, so the scroll position,
// selection and undo stack one leaves behind are what the next one finds. Each benchmark drives
// the pane from the calling thread, times its own steps and hands the result to the library as
// manual time, which keeps the building of the pane out of the figures. main has to let the pane
// go while the application object still exists.
constexpr int kElements = 100;
constexpr int kKeyframesPerRow = 25; // 800 rows x 25 = 20,000 keyframes
constexpr int kSpacingMS = 400;

// Members are initialised from top to bottom, so document must stand before wc, which is built
// from it. The pane itself is made late in the constructor, once there is something to show.
struct Pane {
    std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(QStringLiteral("package"));
    std::unique_ptr<ZLDWindowController> wc = std::make_unique<ZLDWindowController>(document);
    std::unique_ptr<ZLTimelineViewController> pane;
    int keyframes = 0;

    Pane()
    {
        const auto project = document->project();
        auto animation = ZLAnimation::create();
        animation->setName(QStringLiteral("Bench"));
        project->animationsManager()->addAnimation(animation);
        // Keeps the 20,000 writes below off the undo stack. Registration comes back on before the
        // pane is made, because the delete benchmark relies on undo.
        project->undoManager()->disableUndoRegistration();
        std::vector<std::shared_ptr<ZLElement>> elements;
        for (int i = 0; i < kElements; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("Element %1").arg(i));
            project->canvas()->insertSubelement(element, project->canvas()->subelements().size());
            element->setSize(QSizeF(50, 50));
            element->setPosition(QPointF(100 + i, 100 + i));
            elements.push_back(element);
        }
        // The keyframe setters below take an element and a time but no animation, so the animation
        // is selected before the first write.
        project->animationsManager()->setSelectedAnimation(animation);
        for (int i = 0; i < kElements; ++i) {
            ZLElement& e = *elements[size_t(i)];
            for (int k = 0; k < kKeyframesPerRow; ++k) {
                // Shifts the rows of neighbouring elements against each other by 0 to 300 ms, less
                // than the spacing. Element 8 has i % 7 = 1, so its keyframes stand at 50, 450,
                // 850 ms and so on up to 9650.
                const int32_t t = k * kSpacingMS + (i % 7) * 50;
                // Changes sign from keyframe to keyframe and grows, so neighbours differ: k = 0,
                // 1, 2 gives -10, 11, -12, and the x scale becomes 0.9, 1.11, 0.88.
                const double v = (k % 2 ? 1.0 : -1.0) * (10 + k);
                const auto writes = {
                    ZLElementKeyframes::setXTranslationAtTimeInMS(e, v, t, false),
                    ZLElementKeyframes::setYTranslationAtTimeInMS(e, -v, t, false),
                    ZLElementKeyframes::setXScaleAtTimeInMS(e, 1.0 + v / 100, t, false),
                    ZLElementKeyframes::setYScaleAtTimeInMS(e, 1.0 - v / 100, t, false),
                    ZLElementKeyframes::setZRotationAtTimeInMS(e, v / 50, t, false),
                    ZLElementKeyframes::setOpacityAtTimeInMS(e, k % 2 ? 0.3 : 0.9, t, false),
                    ZLElementKeyframes::setImageContentsAtTimeInMS(e, QStringLiteral("image%1").arg(k % 3), t),
                    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(e, { QStringLiteral("c%1").arg(k % 2) }, t),
                };
                // Counts the writes that gave a true result, so the printed total shows whether
                // the full 100 x 8 x 25 were made.
                for (const auto& written : writes)
                    keyframes += written ? 1 : 0;
            }
        }
        project->undoManager()->enableUndoRegistration();
        pane = std::make_unique<ZLTimelineViewController>();
        pane->resize(1400, 600);
        pane->setWc(wc.get());
        pane->show();
        QApplication::processEvents();
        std::printf("rows %zu, keyframes %d\n", pane->datasource().size(), keyframes);
    }
    ~Pane()
    {
        // The pane was given a bare pointer to the window controller, so it is detached and
        // destroyed before the controller goes. The document, which the controller was built from,
        // is closed last.
        pane->setWc(nullptr);
        pane.reset();
        wc.reset();
        document->close();
    }
};

// Made on first use and let go before the application object (a static would outlive it).
std::unique_ptr<Pane> sharedPane;

Pane& pane()
{
    if (!sharedPane)
        sharedPane = std::make_unique<Pane>();
    return *sharedPane;
}

void BM_ScrollAndRedraw(benchmark::State& state)
{
    Pane& p = pane();
    QScrollBar* vertical = p.pane->trackScrollView()->verticalScrollBar();
    QScrollBar* horizontal = p.pane->trackScrollView()->horizontalScrollBar();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int y = vertical->value() + 3 * ZLTimelineViewController::rowHeight;
        // Past the end the bar jumps to 0. Left at its maximum, it would no longer move, and the
        // step would measure a repaint without a scroll.
        vertical->setValue(y > vertical->maximum() ? 0 : y);
        const int x = horizontal->value() + 40;
        horizontal->setValue(x > horizontal->maximum() ? 0 : x);
        // repaint() paints before it returns, so the time read below includes the painting;
        // update() would just queue it.
        p.pane->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["ms_per_frame"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// With manual time the library reports what SetIterationTime was given. The fixed count spares it
// the trial runs by which it would otherwise look for one.
BENCHMARK(BM_ScrollAndRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The event is handled by the time sendEvent returns, so it can live on the stack. The held
// buttons are those after the event, as Qt reports them: left during a press or move, none at the
// release.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void BM_KeyframeDragUpdate(benchmark::State& state)
{
    Pane& p = pane();
    p.pane->trackScrollView()->verticalScrollBar()->setValue(0);
    p.pane->trackScrollView()->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    // The second keyframe of the first x-translation row (row 2: canvas, element, x).
    const auto& rows = p.pane->datasource();
    const auto timeline = rows[2].timeline;
    // Index 1 leaves a keyframe on both sides, 400 ms away, so the moves of up to 100 ms below do
    // not reach a neighbour.
    const auto keyframe = timeline->keyframesSortedByTime()[1];
    auto& time = *p.document->timeManager();
    ZLTimelineMarkersOverlay* overlay = p.pane->markersOverlay();
    // Goes by way of global coordinates, since the table and the overlay each have an origin of
    // their own. The row is looked up anew for each event, so the position follows the table's
    // current layout.
    const auto toOverlay = [&](int32_t t) {
        const QRect row = p.pane->tableView()->rectOfRow(2);
        const QPoint inTable(int(time.pointValueFromMS(t)), row.center().y());
        return overlay->mapFromGlobal(p.pane->tableView()->mapToGlobal(inTable));
    };
    // Kept from before the press, because the drag changes the keyframe's own time. The moves are
    // offsets from this fixed point and so do not add up.
    const int32_t start = keyframe->timeInMS();
    sendMouse(overlay, QEvent::MouseButtonPress, toOverlay(start));
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        step = (step + 1) % 4; // back and forth between the neighbours
        // step runs 1, 2, 3, 0, which gives offsets of 50, 100, 50 and 0 ms. Consecutive moves
        // differ, so each has a shift to apply.
        sendMouse(overlay, QEvent::MouseMove, toOverlay(start + (step < 2 ? step : 4 - step) * 50));
        p.pane->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    // Releases over the starting time, so the drag ends without a net shift for whatever runs next
    // on the shared pane.
    sendMouse(overlay, QEvent::MouseButtonRelease, toOverlay(start));
    state.counters["updates_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyframeDragUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// Counts the calling thread alone, so work on other threads shows in the wall time but not here. 1
// s and 500,000,000 ns give 1500 ms.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_SelectEveryRowDeleteAndUndo(benchmark::State& state)
{
    Pane& p = pane();
    double wall[3] = {}, cpu[3] = {};
    size_t selected = 0;
    // Adds the times of one step to its slot: 0 select, 1 delete, 2 undo. The sums are divided by
    // the number of iterations at the end.
    const auto timed = [&](int step, const std::function<void()>& action) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        action();
        QApplication::processEvents();
        // Picks up work the first call put off, so that it is charged to this step and not to the
        // next.
        QApplication::processEvents();
        wall[step] += double(timer.nsecsElapsed()) / 1e6;
        cpu[step] += threadCpuMs() - cpuStart;
    };
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::set<int> rows;
        // Row 0 is the canvas and stays out. Building the set counts towards the iteration time
        // but not towards the three step times.
        for (int row = 1; row < int(p.pane->datasource().size()); ++row)
            rows.insert(row);
        timed(0, [&] { p.pane->labelTableView()->selectRowIndexes(rows, false); });
        // Taken between the two steps, while the selection still stands.
        selected = p.document->keyframeManager()->selectedKeyframes().size();
        timed(1, [&] { p.pane->timelineViewShouldDelete(); });
        // Puts the deleted keyframes back, so the next iteration has the same work to do.
        timed(2, [&] { p.document->project()->undoManager()->undo(); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["keyframes"] = double(selected);
    const char* names[3] = { "select", "delete", "undo" };
    for (int step = 0; step < 3; ++step) {
        state.counters[std::string(names[step]) + "_ms"] = wall[step] / n;
        state.counters[std::string(names[step]) + "_cpu_ms"] = cpu[step] / n;
    }
}
BENCHMARK(BM_SelectEveryRowDeleteAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when the application object is made, so this has to come
    // first. With this plugin no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedPane.reset();
    return 0;
}
