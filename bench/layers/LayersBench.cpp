// Speed of the layer engine on an export-sized frame: 60 bitmap layers (256 x 256, each with
// animated position, rotation, scale and opacity over 10 s) and 10 text layers on a 1920 x 1080
// canvas.
//  - engine frame vs a hand-written QPainter loop drawing the same bitmaps with the same transforms,
//    both on a worker thread, frame by frame in turn (the figures printed after the cases; two
//    separate runs would each see a different machine state);
//  - whole-export throughput: one frame per QThreadPool task on every core;
//  - presentation evaluation alone for 1,000 animated layers;
//  - one frame of a canvas of 20,000 text elements (80,000 layers), whole and nearly all culled;
//  - a copy of a canvas of 10,000 and 100,000 elements brought up to date in steps after a move.
// Every figure printed is measured; none is extrapolated from CPU time.
#include "bench/BenchBitmaps.h"
#include "bench/BenchRuns.h"
#include "platform/graphics/FontTable.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"
#include "platform/graphics/TextBlendingTables.h"

#include <sys/resource.h>
#include <time.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>

using namespace platform;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kImages = 60;
constexpr int kTexts = 10;
constexpr double kDuration = 10.0;
constexpr int kExportFrames = 600; // 10 s at 60 frames per second

// What one bitmap layer does over the 10 seconds, keyframe by keyframe.
struct Motion {
    QPointF positions[3];
    double rotations[2];
    double scales[3];
    double opacities[3];
};

struct TextSpec {
    QString string;
    QPointF position;
};

struct Scene {
    std::vector<QImage> bitmaps;
    std::vector<Motion> motions;
    std::vector<TextSpec> texts;
    Font font = *FontTable::lookup(QStringLiteral("Helvetica-Bold"), 36.0);
    std::shared_ptr<Layer> root;
};

double lerp(double a, double b, double f) { return a + (b - a) * f; }

const TimingFunction& easeInOut()
{
    static const TimingFunction f = TimingFunction::named(TimingFunction::Name::EaseInEaseOut);
    return f;
}

// Three keyframes at 0, 5 and 10 s, eased in and out.
double threeKeys(const double (&v)[3], double t)
{
    const double progress = std::clamp(t / kDuration, 0.0, 1.0);
    const int segment = progress < 0.5 ? 0 : 1;
    const double f = easeInOut().evaluate((progress - 0.5 * segment) / 0.5);
    return lerp(v[segment], v[segment + 1], f);
}

KeyframeAnimation numberAnimation(const QString& keyPath, std::vector<double> values)
{
    KeyframeAnimation animation(keyPath);
    std::vector<AnimationValue> boxed(values.begin(), values.end());
    animation.setValues(boxed);
    if (values.size() == 3) {
        animation.setKeyTimes({0.0, 0.5, 1.0});
        animation.setTimingFunctions({easeInOut(), easeInOut()});
    }
    animation.setDuration(kDuration);
    animation.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    animation.setFillMode(FillMode::Both);
    animation.setRemovedOnCompletion(false);
    return animation;
}

std::shared_ptr<Layer> makeBitmapLayer(const QImage& bitmap, const Motion& m)
{
    auto layer = std::make_shared<Layer>();
    layer->setBounds(QRectF(0, 0, 256, 256));
    layer->setPosition(m.positions[0]);
    layer->setContents(bitmap);
    KeyframeAnimation position(QStringLiteral("position"));
    position.setValues({m.positions[0], m.positions[1], m.positions[2]});
    position.setKeyTimes({0.0, 0.5, 1.0});
    position.setTimingFunctions({easeInOut(), easeInOut()});
    position.setDuration(kDuration);
    position.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    position.setFillMode(FillMode::Both);
    position.setRemovedOnCompletion(false);
    layer->addAnimation(position, QStringLiteral("position"));
    layer->addAnimation(numberAnimation(QStringLiteral("transform.rotation.z"), {m.rotations[0], m.rotations[1]}),
                        QStringLiteral("rotation"));
    const std::vector<double> scales(std::begin(m.scales), std::end(m.scales));
    layer->addAnimation(numberAnimation(QStringLiteral("transform.scale.x"), scales), QStringLiteral("scale.x"));
    layer->addAnimation(numberAnimation(QStringLiteral("transform.scale.y"), scales), QStringLiteral("scale.y"));
    const std::vector<double> opacities(std::begin(m.opacities), std::end(m.opacities));
    layer->addAnimation(numberAnimation(QStringLiteral("opacity"), opacities), QStringLiteral("opacity"));
    return layer;
}

Scene makeScene()
{
    Scene scene;
    scene.root = std::make_shared<Layer>();
    scene.root->setBounds(QRectF(0, 0, kWidth, kHeight));
    scene.root->setAnchorPoint(QPointF(0, 0));
    for (int i = 0; i < kImages; ++i) {
        Motion m;
        const double x = 150 + (i % 10) * 180.0;
        const double y = 150 + (i / 10) * 160.0;
        m.positions[0] = QPointF(x, y);
        m.positions[1] = QPointF(kWidth - x, y + 60);
        m.positions[2] = QPointF(x + 40, kHeight - y);
        m.rotations[0] = 0.0;
        m.rotations[1] = (i % 2 ? 1 : -1) * 2 * M_PI;
        m.scales[0] = 0.6;
        m.scales[1] = 1.3;
        m.scales[2] = 0.9;
        m.opacities[0] = 0.5;
        m.opacities[1] = 1.0;
        m.opacities[2] = 0.7;
        scene.bitmaps.push_back(makeBenchBitmap(i));
        scene.motions.push_back(m);
        scene.root->addSublayer(makeBitmapLayer(scene.bitmaps.back(), m));
    }
    for (int i = 0; i < kTexts; ++i) {
        TextSpec spec{QStringLiteral("Layer engine title %1").arg(i + 1), QPointF(60 + (i % 2) * 900, 60 + i * 100)};
        auto text = std::make_shared<TextLayer>();
        text->setString(spec.string);
        text->setFontName(QStringLiteral("Helvetica-Bold"));
        text->setFontSize(36);
        text->setForegroundColor(Color::white());
        const QSizeF size = scene.font.measureSingleLine(spec.string);
        text->setBounds(QRectF(QPointF(0, 0), size));
        text->setAnchorPoint(QPointF(0, 0));
        text->setPosition(spec.position);
        scene.texts.push_back(spec);
        scene.root->addSublayer(text);
    }
    return scene;
}

const Scene& scene()
{
    static const Scene s = makeScene();
    return s;
}

void prepare(QPainter& painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

void engineFrame(QImage& target, double t)
{
    target.fill(Qt::transparent);
    QPainter painter(&target);
    prepare(painter);
    scene().root->render(painter, LayerTime::at(t));
}

// Draws `draw` clipped to strips of at most 88 device rows of `area` (mapped by the painter's
// transform): Qt hands blends of 96 or more spans to its GUI thread pool and waits, which costs more
// than the blend when many frames render at once. The engine does the same.
template <typename Draw>
void inStrips(QPainter& painter, const QRectF& area, const Draw& draw)
{
    const QTransform world = painter.worldTransform();
    const QRect device = world.mapRect(area).toAlignedRect() & QRect(0, 0, kWidth, kHeight);
    for (int y = device.top(); y <= device.bottom(); y += 88) {
        painter.resetTransform();
        painter.setClipRect(QRect(device.left(), y, device.width(), std::min(88, device.bottom() + 1 - y)));
        painter.setTransform(world);
        draw();
    }
    painter.setClipping(false);
}

// The same frame drawn directly: each bitmap with its own transform and opacity (bilinear filtering,
// edges not anti-aliased, as the engine draws layers), then the texts.
void handWrittenFrame(QImage& target, double t, bool strips = true)
{
    const Scene& s = scene();
    target.fill(Qt::transparent);
    QPainter painter(&target);
    prepare(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < kImages; ++i) {
        const Motion& m = s.motions[std::size_t(i)];
        const double xs[3] = {m.positions[0].x(), m.positions[1].x(), m.positions[2].x()};
        const double ys[3] = {m.positions[0].y(), m.positions[1].y(), m.positions[2].y()};
        const double progress = std::clamp(t / kDuration, 0.0, 1.0);
        const double rotation = lerp(m.rotations[0], m.rotations[1], progress);
        const double scale = threeKeys(m.scales, t);
        QTransform transform = QTransform::fromScale(scale, scale);
        transform *= QTransform().rotateRadians(rotation);
        transform *= QTransform::fromTranslate(threeKeys(xs, t), threeKeys(ys, t));
        painter.setTransform(transform);
        painter.setOpacity(threeKeys(m.opacities, t));
        const QImage& bitmap = s.bitmaps[std::size_t(i)];
        if (strips)
            inStrips(painter, QRectF(-128, -128, 256, 256), [&] { painter.drawImage(QPointF(-128, -128), bitmap); });
        else
            painter.drawImage(QPointF(-128, -128), bitmap);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(1.0);
    painter.setPen(Qt::white);
    for (const TextSpec& text : s.texts) {
        painter.setTransform(QTransform::fromTranslate(text.position.x(), text.position.y()));
        painter.setFont(s.font.toQFont(painter.device()));
        painter.drawText(QPointF(0, s.font.ascent()), text.string);
    }
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Runs `work` on a pool thread (Qt's raster engine is much slower driven from the main thread)
// and answers its duration in seconds, measured on that thread.
template <typename Work>
double onWorker(QThreadPool& pool, Work work)
{
    std::promise<double> done;
    std::future<double> result = done.get_future();
    pool.start([&] {
        const auto start = std::chrono::steady_clock::now();
        work();
        done.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
    return result.get();
}

QThreadPool& workerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Every frame of a 10-second export at 60 frames per second, one frame per pool task, each task
// with its own image.
double exportSeconds(int threads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::atomic<int> drawn{0};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kExportFrames; ++i) {
        pool.start([i, &drawn] {
            QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            engineFrame(target, i * kDuration / kExportFrames);
            benchmark::DoNotOptimize(target.constBits());
            drawn.fetch_add(1);
        });
    }
    pool.waitForDone();
    return timer.nsecsElapsed() / 1e9;
}

void BM_ExportThroughput(benchmark::State& state)
{
    const int threads = QThread::idealThreadCount();
    for (auto _ : state)
        state.SetIterationTime(exportSeconds(threads));
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kExportFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ExportThroughput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

struct ThousandLayers {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::vector<std::shared_ptr<Layer>> layers;
    ThousandLayers()
    {
        root->setBounds(QRectF(0, 0, kWidth, kHeight));
        const Motion m = scene().motions[0];
        for (int i = 0; i < 1000; ++i) {
            auto layer = makeBitmapLayer(scene().bitmaps[std::size_t(i % kImages)], m);
            root->addSublayer(layer);
            layers.push_back(layer);
        }
    }
};

const ThousandLayers& thousand()
{
    static const ThousandLayers t;
    return t;
}

void BM_Presentation1000Layers(benchmark::State& state)
{
    const ThousandLayers& t = thousand();
    int frame = 0;
    for (auto _ : state) {
        auto copy = t.root->presentation(LayerTime::at((frame++ % kExportFrames) * kDuration / kExportFrames));
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_Presentation1000Layers)->Unit(benchmark::kMicrosecond);

// A canvas of 20,000 elements as the editor shows them: each one a chain of three layers (its
// place, its x scale, its y scale) ending in a text layer, spread over 2000 x 2000 points. One
// frame drawn now, as the editor view draws it: the whole canvas at half size into 1000 x 1000
// pixels (arg 1), or only a 64 x 64 corner of it (arg 0), where the walk over the tree is
// nearly all of the cost.
struct LargeTree {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    LargeTree()
    {
        root->setBounds(QRectF(0, 0, 2000, 2000));
        root->setAnchorPoint(QPointF(0, 0));
        for (int i = 0; i < 20000; ++i) {
            auto place = std::make_shared<Layer>();
            place->setBounds(QRectF(0, 0, 40, 20));
            place->setPosition(QPointF(20 + (i % 100) * 19.5, 10 + (i / 100) * 9.9));
            auto xScale = std::make_shared<Layer>();
            auto yScale = std::make_shared<Layer>();
            auto text = std::make_shared<TextLayer>();
            for (const auto& layer : {xScale, yScale, std::static_pointer_cast<Layer>(text)}) {
                layer->setBounds(QRectF(0, 0, 40, 20));
                layer->setPosition(QPointF(20, 10));
            }
            text->setString(QStringLiteral("Text %1").arg(i));
            text->setFontSize(12);
            place->addSublayer(xScale);
            xScale->addSublayer(yScale);
            yScale->addSublayer(text);
            root->addSublayer(place);
        }
    }
};

void BM_LargeTreeFrame(benchmark::State& state)
{
    static const LargeTree tree;
    const bool whole = state.range(0) != 0;
    QImage image(whole ? 1000 : 64, whole ? 1000 : 64, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(0.5, 0.5);
        tree.root->renderInBands(painter, 1);
    }
}
BENCHMARK(BM_LargeTreeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A canvas of `count` elements, each a layer holding its contents beside a selection border that
// copies leave out.
bool isBorder(const Layer& layer) { return layer.zPosition() == 99.0; }

std::shared_ptr<Layer> canvasOfElements(int count, std::vector<std::shared_ptr<Layer>>& elements)
{
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, 4000, 4000));
    for (int i = 0; i < count; ++i) {
        auto element = std::make_shared<Layer>();
        element->setBounds(QRectF(0, 0, 20, 20));
        element->setPosition(QPointF(10 + (i % 200) * 20, 10 + (i / 200) * 8));
        auto contents = std::make_shared<Layer>();
        contents->setBounds(QRectF(0, 0, 20, 20));
        contents->setBackgroundColor(Color::black());
        element->addSublayer(contents);
        auto border = std::make_shared<Layer>();
        border->setZPosition(99.0);
        element->addSublayer(border);
        root->addSublayer(element);
        elements.push_back(element);
    }
    return root;
}

// The canvas's copy brought up to date in steps of 5,000 layers after every element moved, as the
// canvas preview copies ahead a second after a drag of all: the step's time (its mean and
// longest), which should not grow with the elements not reached yet.
void BM_CopyInStepsAfterAMoveOfAll(benchmark::State& state)
{
    std::vector<std::shared_ptr<Layer>> elements;
    const std::shared_ptr<Layer> root = canvasOfElements(int(state.range(0)), elements);
    std::shared_ptr<Layer> copy = root->presentation(LayerTime::model(), &isBorder);
    double longest = 0;
    double total = 0;
    std::size_t steps = 0;
    for (auto _ : state) {
        for (const auto& element : elements)
            element->setPosition(element->position() + QPointF(steps % 2 ? -1.0 : 1.0, 0.0));
        for (bool finished = false; !finished; ++steps) {
            QElapsedTimer timer;
            timer.start();
            Layer::PresentationRefresh refresh;
            refresh.limit = 5000;
            copy = root->refreshPresentation(copy, LayerTime::model(), &isBorder, refresh);
            finished = refresh.finished;
            const double ms = timer.nsecsElapsed() / 1e6;
            longest = std::max(longest, ms);
            total += ms;
        }
    }
    state.counters["step_ms"] = total / double(std::max<std::size_t>(steps, 1));
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_CopyInStepsAfterAMoveOfAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same canvas's copy brought up to date after one element moved, as the preview copies ahead
// a second after a drag of one: the cost should not grow with the elements that did not change.
void BM_CopyAfterAMoveOfOne(benchmark::State& state)
{
    std::vector<std::shared_ptr<Layer>> elements;
    const std::shared_ptr<Layer> root = canvasOfElements(int(state.range(0)), elements);
    std::shared_ptr<Layer> copy = root->refreshPresentation(nullptr, LayerTime::model(), &isBorder);
    std::size_t moves = 0;
    for (auto _ : state) {
        const auto& element = elements[(moves * 7919) % elements.size()];
        element->setPosition(element->position() + QPointF(moves++ % 2 ? -1.0 : 1.0, 0.0));
        copy = root->refreshPresentation(copy, LayerTime::model(), &isBorder);
    }
}
BENCHMARK(BM_CopyAfterAMoveOfOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Layers added one at a time beside the elements of a large canvas, each changed once it is in
// (as selecting every element gives each a border over the canvas), then all taken away, and a
// layer put in front followed by a move of every element: the tree's bookkeeping of which
// sublayers changed should cost each change about the same, however many sublayers there are.
void BM_SublayersAddedOneByOneAndChanged(benchmark::State& state)
{
    std::vector<std::shared_ptr<Layer>> elements;
    const std::shared_ptr<Layer> root = canvasOfElements(int(state.range(0)), elements);
    for (auto _ : state) {
        std::vector<std::shared_ptr<Layer>> borders;
        borders.reserve(elements.size());
        for (const auto& element : elements) {
            auto border = std::make_shared<Layer>();
            border->setZPosition(99.0);
            root->addSublayer(border);
            border->setPosition(element->position());
            borders.push_back(std::move(border));
        }
        Layer::removeFromSuperlayers(borders);
        auto front = std::make_shared<Layer>();
        root->insertSublayer(front, 0);
        for (const auto& element : elements)
            element->setPosition(element->position() + QPointF(1, 0));
        front->removeFromSuperlayer();
    }
}
BENCHMARK(BM_SublayersAddedOneByOneAndChanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PresentationValues1000Layers(benchmark::State& state)
{
    const ThousandLayers& t = thousand();
    int frame = 0;
    for (auto _ : state) {
        const LayerTime when = LayerTime::at((frame++ % kExportFrames) * kDuration / kExportFrames);
        for (const auto& layer : t.layers) {
            LayerValues values = layer->presentationValues(when);
            benchmark::DoNotOptimize(values.opacity);
        }
    }
}
BENCHMARK(BM_PresentationValues1000Layers)->Unit(benchmark::kMicrosecond);

struct Timing {
    double wall = 0.0; // seconds on the worker thread
    double cpu = 0.0;  // CPU seconds (see where measured)
    int frames = 0;
};

// One frame on the worker thread: wall time and the worker thread's own CPU time.
template <typename Frame>
void measureFrame(Timing& timing, QImage& target, double t, Frame frame)
{
    double cpu = 0.0;
    timing.wall += onWorker(workerPool(), [&] {
        const double before = threadCpuSeconds();
        frame(target, t);
        cpu = threadCpuSeconds() - before;
    });
    timing.cpu += cpu;
    ++timing.frames;
}

void printComparison()
{
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    auto hand = [](QImage& image, double t) { handWrittenFrame(image, t); };
    Timing engine, written, naive;
    // Warm-up, then the two in turn frame by frame, so that both see the same machine state.
    for (int i = 0; i < 10; ++i) {
        measureFrame(engine, target, i, engineFrame);
        measureFrame(written, target, i, hand);
    }
    engine = written = Timing();
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        const double t = (i * 7 % kExportFrames) * kDuration / kExportFrames;
        measureFrame(engine, target, t, engineFrame);
        measureFrame(written, target, t, hand);
    }
    // Without strips Qt blends on its own threads too: process CPU time tells what that costs.
    const double naiveCpuBefore = processCpuSeconds();
    for (int i = 0; i < 60; ++i)
        measureFrame(naive, target, (i * 7 % kExportFrames) * kDuration / kExportFrames,
                     [](QImage& image, double t) { handWrittenFrame(image, t, false); });
    naive.cpu = processCpuSeconds() - naiveCpuBefore;

    const int threads = QThread::idealThreadCount();
    exportSeconds(threads); // warm-up
    const double exportCpuBefore = processCpuSeconds();
    const double exportTime = exportSeconds(threads);
    const double exportCpu = processCpuSeconds() - exportCpuBefore;

    const ThousandLayers& t = thousand();
    QElapsedTimer timer;
    timer.start();
    constexpr int kEvaluations = 200;
    for (int i = 0; i < kEvaluations; ++i)
        benchmark::DoNotOptimize(t.root->presentation(LayerTime::at(i * 0.05)).get());
    const double presentationMicros = timer.nsecsElapsed() / 1e3 / kEvaluations;
    timer.restart();
    for (int i = 0; i < kEvaluations; ++i) {
        const LayerTime when = LayerTime::at(i * 0.05);
        for (const auto& layer : t.layers)
            benchmark::DoNotOptimize(layer->presentationValues(when).opacity);
    }
    const double valuesMicros = timer.nsecsElapsed() / 1e3 / kEvaluations;

    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1)
        load[0] = -1;
    auto ms = [](double seconds, int frames) { return seconds / frames * 1e3; };
    std::printf("\n== layer engine figures (load average %.1f on %d cores) ==\n", load[0], threads);
    std::printf("frame 1920x1080, %d bitmaps 256x256 + %d texts, one worker thread, %d frames each, alternating:\n",
                kImages, kTexts, engine.frames);
    std::printf("  engine                    %7.3f ms/frame wall, %7.3f ms/frame CPU of the thread\n",
                ms(engine.wall, engine.frames), ms(engine.cpu, engine.frames));
    std::printf("  hand-written              %7.3f ms/frame wall, %7.3f ms/frame CPU of the thread\n",
                ms(written.wall, written.frames), ms(written.cpu, written.frames));
    std::printf("  ratio engine/hand-written %.3f wall, %.3f CPU (goal <= 1.2)\n", engine.wall / written.wall,
                engine.cpu / written.cpu);
    std::printf("  hand-written, no strips   %7.3f ms/frame wall, %7.3f ms/frame CPU of the process "
                "(Qt hands large blends to its own threads)\n",
                ms(naive.wall, naive.frames), ms(naive.cpu, naive.frames));
    std::printf("export of %d frames, one frame per task on %d threads: %.1f frames/s measured, "
                "%.2f ms CPU per frame\n",
                kExportFrames, threads, kExportFrames / exportTime, exportCpu / kExportFrames * 1e3);
    std::printf("presentation of 1,000 animated layers (5 animations each): %.1f us/frame as a copied tree, "
                "%.1f us/frame as values only\n",
                presentationMicros, valuesMicros);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --no_figures skips the comparison run after the benchmark cases.
    bool figures = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no_figures") {
            figures = false;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    QGuiApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    scene(); // built on the main thread, before any render
    thousand();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures)
        printComparison();
    delete &workerPool();
    return 0;
}
