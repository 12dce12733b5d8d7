// Speed of the editor canvas while an animation plays: a 1920 x 1080 canvas with 200 image
// elements, each with animated position, rotation and scale, shown in the editor root layer at a
// magnification that fits a 1920 x 1080 view. One display-link tick re-syncs the dirty live
// layers (the selected element every tick, as the playhead marks it), places the ghosts and the
// anchor marker; then the view's visible 1920 x 1080 area is painted as the view paints it, in
// bands of rows on up to ZaltroEditor::paintThreads threads (no more than the cores the process may use).
//  - BM_TickAndPaint: the whole tick, with the sync and paint parts as counters (ms);
//  - BM_TickAllDirty: the tick when every layer is dirty (after an animation change);
//  - BM_PaintOnly: the paint alone.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZaltroEditor.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kElements = 200;

struct Canvas {
    std::shared_ptr<ZLDocument> document;
    std::shared_ptr<ZaltroEditor> editor;
    std::vector<std::shared_ptr<ZLElement>> elements;
    QImage frame{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    QRectF visible;
};

QImage picture(int index)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((index * 37) % 360, 200, 230));
    painter.drawEllipse(QRectF(4, 4, 88, 88));
    return image;
}

Canvas& canvas()
{
    static Canvas c = [] {
        Canvas made;
        made.document = ZLDocument::createWithType(QStringLiteral("package"));
        const std::shared_ptr<ZLProject> project = made.document->project();
        project->undoManager()->disableUndoRegistration();
        project->canvas()->setSize(QSizeF(kWidth, kHeight));
        std::vector<std::shared_ptr<ImageSet>> sets;
        for (int i = 0; i < 8; ++i) {
            auto set = std::make_shared<ImageSet>(picture(i), ImageSet::Scale::x1, ImageSet::Format::png);
            project->imageSetManager()->addImageSet(set);
            sets.push_back(set);
        }
        for (int i = 0; i < kElements; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("E%1").arg(i));
            project->canvas()->insertSubelement(element, project->canvas()->subelements().size());
            element->setImageIdentifier(sets[std::size_t(i) % sets.size()]->identifier());
            element->setPosition(QPointF(60 + (i % 20) * 90, 60 + (i / 20) * 100));
            made.elements.push_back(element);
        }
        auto animation = ZLAnimation::create();
        animation->setName(QStringLiteral("Play"));
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        for (int i = 0; i < kElements; ++i) {
            ZLElement& e = *made.elements[std::size_t(i)];
            for (int32_t t : {0, 2000, 4000}) {
                const double phase = (t / 1000.0) + i * 0.1;
                ZLElementKeyframes::setXTranslationAtTimeInMS(e, 40 * std::sin(phase), t, false);
                ZLElementKeyframes::setYTranslationAtTimeInMS(e, 30 * std::cos(phase), t, false);
                ZLElementKeyframes::setZRotationAtTimeInMS(e, 0.5 * phase, t, false);
                ZLElementKeyframes::setXScaleAtTimeInMS(e, 1.0 + 0.3 * std::sin(phase), t, false);
            }
        }
        project->undoManager()->enableUndoRegistration();
        made.document->selectionManager()->selectElements({made.elements.front()});

        // The editor as the canvas view shows it, zoomed so that the canvas fills the view.
        made.editor = std::make_shared<ZaltroEditor>(made.document);
        made.document->layerController()->setEditorLayer(made.editor);
        made.editor->setCanvasLayer(project->canvas()->canvasLayer());
        const float zoom = 0.8f;
        project->preferences()->setCanvasZoomLevel(zoom);
        const QRectF bounds = ZaltroEditor::boundsSizedForCanvasSize(project->canvas()->size(), zoom, QSizeF(kWidth, kHeight));
        made.editor->refreshBounds(bounds, zoom);
        made.visible = QRectF(bounds.center() - QPointF(kWidth / 2.0, kHeight / 2.0), QSizeF(kWidth, kHeight));
        for (const auto& element : made.elements)
            element->viewLayer()->setDirty(true);
        made.document->layerController()->displayLinkCall();
        made.document->timeManager()->setPlayback(true);
        return made;
    }();
    return c;
}

void paint(Canvas& c)
{
    QPainter painter(&c.frame);
    painter.translate(-c.visible.topLeft());
    painter.setClipRect(c.visible);
    c.editor->layoutIfNeeded();
    c.editor->renderInBands(painter, ZaltroEditor::paintThreads);
}

void tick(Canvas& c)
{
    c.elements.front()->viewLayer()->setDirty(true);
    c.document->layerController()->displayLinkCall();
}

void BM_TickAndPaint(benchmark::State& state)
{
    Canvas& c = canvas();
    double syncMs = 0.0;
    double paintMs = 0.0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        tick(c);
        syncMs += timer.nsecsElapsed() / 1e6;
        timer.start();
        paint(c);
        paintMs += timer.nsecsElapsed() / 1e6;
    }
    state.counters["sync_ms"] = syncMs / double(state.iterations());
    state.counters["paint_ms"] = paintMs / double(state.iterations());
}
BENCHMARK(BM_TickAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TickAllDirty(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        for (const auto& element : c.elements)
            element->viewLayer()->setDirty(true);
        c.document->layerController()->displayLinkCall();
    }
}
BENCHMARK(BM_TickAllDirty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintOnly(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state)
        paint(c);
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    canvas();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    canvas().document->close();
    return 0;
}
