// Sampling one property of a 1,000-keyframe timeline with mixed easing, beside a direct solve of
// the same cubic curves. The production path is the plain reader of a timeline shown on an
// element (the setup value comes from the element), sampled in time order as playback and export
// do, and in random order; the forms with the setup value or a cursor passed by the caller
// follow. Then inserting 10,000 to 1,000,000 keyframes in time order and in random order.
#include "bench/BenchMain.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Mode = ZLPropertyKeyframeEasingMode;
constexpr int kKeyframes = 1000;
constexpr int kSamples = 4096;

// 1,000 keyframes about 100 ms apart, every easing mode in turn.
std::shared_ptr<ZLKeyedPropertyTimeline> mixedTimeline(const std::shared_ptr<ZLElement>& element = nullptr)
{
    auto timeline = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::XScale, nullptr);
    std::mt19937 random(1);
    for (int i = 0; i < kKeyframes; ++i) {
        auto keyframe = timeline->retrieveOrCreateKeyframeAtTimeInMS(i * 100 + int32_t(random() % 50));
        keyframe->setFloatPropertyValue(0.5 + double(random() % 1000) / 500.0);
        keyframe->setEasingMode(Mode(i % 8 - 1));
    }
    return timeline;
}

std::vector<int32_t> randomTimes(int32_t end)
{
    std::mt19937 random(2);
    std::vector<int32_t> times(kSamples);
    for (int32_t& t : times)
        t = int32_t(random() % uint32_t(end));
    return times;
}

void BM_SampleRandom(benchmark::State& state)
{
    const auto timeline = mixedTimeline();
    const auto times = randomTimes(timeline->durationInMS());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline->floatValueAtTimeInMS(times[i], 1.25));
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_SampleRandom);

void BM_SampleSequential(benchmark::State& state)
{
    const auto timeline = mixedTimeline();
    const int32_t end = timeline->durationInMS();
    ZLTimelineCursor cursor;
    int32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline->floatValueAtTimeInMS(t, 1.25, &cursor));
        t += 17;   // about 60 frames per second
        if (t > end)
            t = 0;
    }
}
BENCHMARK(BM_SampleSequential);

void BM_SampleSequentialWithoutCursor(benchmark::State& state)
{
    const auto timeline = mixedTimeline();
    const int32_t end = timeline->durationInMS();
    int32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline->floatValueAtTimeInMS(t, 1.25));
        t += 17;
        if (t > end)
            t = 0;
    }
}
BENCHMARK(BM_SampleSequentialWithoutCursor);

// The production path: the general reader, which fetches the setup value from the element,
// sampled in time order at about 60 frames per second.
void BM_SampleSequentialThroughElement(benchmark::State& state)
{
    const auto element = ZLElement::create();
    const auto timeline = mixedTimeline(element);
    const int32_t end = timeline->durationInMS();
    int32_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline->floatValueAtTimeInMS(t));
        t += 17;
        if (t > end)
            t = 0;
    }
}
BENCHMARK(BM_SampleSequentialThroughElement);

// The general reader, which fetches the setup value from the element.
void BM_SampleRandomThroughElement(benchmark::State& state)
{
    const auto element = ZLElement::create();
    const auto timeline = mixedTimeline(element);
    const auto times = randomTimes(timeline->durationInMS());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeline->floatValueAtTimeInMS(times[i]));
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_SampleRandomThroughElement);

// What a sample would cost without the tables: solving the cubic for the time fraction (tolerant
// Newton with bisection fallback) and evaluating y, for the same mix of curves.
struct Cubic {
    double x1, y1, x2, y2;
};
const Cubic kCurves[] = {
    { 0.42, 0.0, 1.0, 1.0 }, { 0.0, 0.0, 0.58, 1.0 }, { 0.42, 0.0, 0.58, 1.0 },
    { 0.42, -0.3, 1.0, 1.0 }, { 0.0, 0.0, 0.58, 1.3 }, { 0.42, -0.3, 0.58, 1.3 },
};

double bezier(double s, double p1, double p2)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double solveCurve(const Cubic& c, double x)
{
    double s = x;
    for (int step = 0; step < 8; ++step) {
        const double error = bezier(s, c.x1, c.x2) - x;
        if (std::fabs(error) < 0.00001)
            return bezier(s, c.y1, c.y2);
        const double u = 1.0 - s;
        const double slope = 3.0 * u * u * c.x1 + 6.0 * u * s * (c.x2 - c.x1) + 3.0 * s * s * (1.0 - c.x2);
        if (std::fabs(slope) < 0.000001)
            break;
        s -= error / slope;
    }
    double lo = 0.0;
    double hi = 1.0;
    s = x;
    while (lo < hi) {
        const double value = bezier(s, c.x1, c.x2);
        if (std::fabs(value - x) < 0.00001)
            break;
        (x > value ? lo : hi) = s;
        s = lo + (hi - lo) / 2.0;
    }
    return bezier(s, c.y1, c.y2);
}

void BM_DirectNewtonSolve(benchmark::State& state)
{
    std::mt19937 random(3);
    std::vector<double> fractions(kSamples);
    for (double& f : fractions)
        f = double(random() % 100000) / 100000.0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveCurve(kCurves[i % 6], fractions[i]));
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_DirectNewtonSolve);

// The table's side of the same step: the eased interpolation between two values at a time.
void BM_EasedInterpolationWithTable(benchmark::State& state)
{
    std::mt19937 random(3);
    std::vector<int32_t> times(kSamples);
    for (int32_t& t : times)
        t = int32_t(random() % 100000);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
            times[i], 0, 1.0, 100000, 2.0, ZLKeyedPropertyType::XScale, Mode(1 + i % 6)));
        i = (i + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_EasedInterpolationWithTable);

// Inserting through the value writer of a timeline shown in a project: undo registration,
// change broadcast and relative storage included.
struct ShownTimeline {
    ShownTimeline()
    {
        project = ZLProject::newProjectForDocument(nullptr);
        project->undoManager()->setGroupsByEvent(false);
        element = ZLElement::create();
        project->canvas()->insertSubelement(element, 0);
        animation = std::make_shared<ZLAnimation>();
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        bundle = ZLElementTimelines::create();
        bundle->applyToElement(element);
        project->undoManager()->beginUndoGrouping();
    }
    ~ShownTimeline() { project->undoManager()->endUndoGrouping(); }
    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLElement> element;
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<ZLElementTimelines> bundle;
};

void insertKeyframes(benchmark::State& state, bool randomOrder, bool inProject)
{
    const int count = int(state.range(0));
    std::vector<int32_t> times(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        times[size_t(i)] = i * 10;
    if (randomOrder)
        std::shuffle(times.begin(), times.end(), std::mt19937(4));
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = inProject ? std::make_unique<ShownTimeline>() : nullptr;
        const auto timeline = inProject ? shown->bundle->xScale()
                                        : ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::XScale, nullptr);
        state.ResumeTiming();
        for (const int32_t t : times)
            timeline->setFloatPropertyValueAtTimeInMS(1.0 + t * 0.001, t);
        state.PauseTiming();
        if (timeline->keyframesCount() != count)
            state.SkipWithError("keyframes lost");
        shown.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// In a project (undo registration, change broadcast) and on a bare timeline (the list alone);
// 10,000 beside 100,000 shows the growth.
void BM_InsertInTimeOrder(benchmark::State& state) { insertKeyframes(state, false, true); }
void BM_InsertInRandomOrder(benchmark::State& state) { insertKeyframes(state, true, true); }
void BM_InsertInTimeOrderBare(benchmark::State& state) { insertKeyframes(state, false, false); }
void BM_InsertInRandomOrderBare(benchmark::State& state) { insertKeyframes(state, true, false); }
BENCHMARK(BM_InsertInTimeOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertInRandomOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertInTimeOrderBare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertInRandomOrderBare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
// A million keyframes: the growth from 100,000 shows whether inserting stays near linear.
BENCHMARK(BM_InsertInTimeOrder)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InsertInRandomOrder)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InsertInTimeOrderBare)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InsertInRandomOrderBare)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return runGoogleBenchmarks(argc, argv);
}
