// The canvas preview of a package: it shows the canvas's elements as they lie, never the selection
// borders the editor draws over them, and its copy of the tree leaves those borders out.
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/document/ZLCanvasPreviewRenderer.h"
#include "kit/model/ZLCanvasElement.h"
#include "platform/av/PlayerClock.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <atomic>

#include <gtest/gtest.h>

namespace {

using layertest::LayerFixture;

// A layer that counts the copies made of it: put into a tree, it tells how often the tree was
// copied (for presentation copies, snapshots).
class CopyCountingLayer : public platform::Layer {
public:
    explicit CopyCountingLayer(int& copies)
        : m_copies(copies)
    {
    }

protected:
    std::shared_ptr<platform::Layer> makeCopy() const override
    {
        ++m_copies;
        return std::make_shared<platform::Layer>();
    }

private:
    int& m_copies;
};

// A white canvas of 200 x 200 with elements that draw nothing of their own, each selected, its
// border placed at zoom 1; the canvas layer holds the element tree as a document's does.
struct PreviewFixture : LayerFixture {
    std::vector<std::shared_ptr<ZLElement>> elements;

    PreviewFixture()
    {
        canvas()->setSize(QSizeF(200, 200));
        canvas()->setBackgroundColor(platform::Color{1.0, 1.0, 1.0, 1.0});
        canvas()->canvasLayer()->setPlayer(std::make_shared<platform::PlayerClock>(), std::nullopt);
        for (const QPointF position : {QPointF(60, 60), QPointF(140, 120)}) {
            auto element = addPlaced(ZLElement::create(), QStringLiteral("E"), position, QSizeF(60, 40));
            element->viewLayer()->syncWithModel();
            element->viewLayer()->setSelected(true);
            element->viewLayer()->borderLayer()->syncWithBorderedLayer(1.0);
            elements.push_back(element);
        }
    }
};

TEST(ZLCanvasPreviewRendererTest, ThePreviewShowsNoSelectionBorder)
{
    PreviewFixture fx;
    ZLCanvasPreviewRenderer preview;
    preview.start(*fx.canvas());
    const std::optional<ZLCanvasPreviewFiles> files = preview.take();
    ASSERT_TRUE(files.has_value());
    const QImage image = QImage::fromData(files->preview, "JPG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(200, 200));
    // The borders' outlines are blue and their handles have black edges: on a white canvas
    // whose elements draw nothing, every pixel of the preview stays (nearly) white.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            darkest = std::min({darkest, qRed(pixel), qGreen(pixel), qBlue(pixel)});
        }
    }
    EXPECT_GE(darkest, 235) << "a selection border was drawn into the preview";
}

TEST(ZLCanvasPreviewRendererTest, TheSnapshotLeavesTheSelectionBordersUncopied)
{
    PreviewFixture fx;
    int elementCopies = 0;
    int borderCopies = 0;
    fx.elements.front()->viewLayer()->contentsLayer()->addSublayer(std::make_shared<CopyCountingLayer>(elementCopies));
    for (const std::shared_ptr<ZLElement>& element : fx.elements)
        element->viewLayer()->borderLayer()->addSublayer(std::make_shared<CopyCountingLayer>(borderCopies));

    ZLCanvasPreviewRenderer preview;
    preview.start(*fx.canvas());
    EXPECT_EQ(elementCopies, 1) << "the elements are copied once";
    EXPECT_EQ(borderCopies, 0) << "the selection borders are not copied";
    preview.take();
}

// The colour of the preview's pixel at a canvas point (the preview is at one pixel per point).
QRgb previewPixel(const ZLCanvasPreviewFiles& files, QPoint at)
{
    return QImage::fromData(files.preview, "JPG").convertToFormat(QImage::Format_RGB32).pixel(at);
}

TEST(ZLCanvasPreviewRendererTest, ANextStartBringsTheLastCopyUpToDateInsteadOfMakingItAnew)
{
    PreviewFixture fx;
    for (const std::shared_ptr<ZLElement>& element : fx.elements) {
        element->setBackgroundColor(platform::Color{0.0, 0.0, 0.0, 1.0});
        element->viewLayer()->syncWithModel();
    }
    ZLCanvasPreviewRenderer preview;
    preview.start(*fx.canvas());
    const std::size_t wholeTree = preview.layersMadeByLastStart();
    EXPECT_GT(wholeTree, fx.elements.size()) << "the first start copies the canvas and every element";
    ASSERT_TRUE(preview.take().has_value());
    // Nothing changed: only the layers of classes that are always copied anew (the canvas's own)
    // are made again.
    preview.start(*fx.canvas());
    const std::size_t alwaysMade = preview.layersMadeByLastStart();
    EXPECT_LT(alwaysMade, wholeTree / 2);
    ASSERT_TRUE(preview.take().has_value());

    // Every element moved, as a drag of all of them leaves them: the copy taken next reuses every
    // element's layers and shows them where they lie now.
    for (const std::shared_ptr<ZLElement>& element : fx.elements) {
        element->setPosition(element->position() + QPointF(0, 50));
        element->viewLayer()->syncWithModel();
    }
    preview.start(*fx.canvas());
    EXPECT_EQ(preview.layersMadeByLastStart(), alwaysMade);
    const std::optional<ZLCanvasPreviewFiles> moved = preview.take();
    ASSERT_TRUE(moved.has_value());
    EXPECT_LT(qGray(previewPixel(*moved, QPoint(60, 110))), 40) << "drawn where the element lies now";
    EXPECT_GT(qGray(previewPixel(*moved, QPoint(60, 55))), 215) << "not where it lay before";

    // A start while the drawing of the last one may still run copies afresh: nothing the worker
    // may read is written over.
    preview.start(*fx.canvas());
    preview.start(*fx.canvas());
    EXPECT_TRUE(preview.layersMadeByLastStart() == alwaysMade || preview.layersMadeByLastStart() == wholeTree);
    EXPECT_TRUE(preview.take().has_value());
}

// Turns the event loop until the copy in steps is complete (a bound far above what it needs).
void finishSteps(ZLCanvasPreviewRenderer& preview)
{
    for (int turn = 0; turn < 100000 && preview.isCopyingInSteps(); ++turn)
        QCoreApplication::processEvents();
}

TEST(ZLCanvasPreviewRendererTest, AStartInStepsCopiesAPartPerTurnAndShowsTheCanvasTheLastStepSaw)
{
    PreviewFixture fx;
    for (const std::shared_ptr<ZLElement>& element : fx.elements) {
        element->setBackgroundColor(platform::Color{0.0, 0.0, 0.0, 1.0});
        element->viewLayer()->syncWithModel();
    }
    ZLCanvasPreviewRenderer whole;
    whole.start(*fx.canvas());
    const std::size_t wholeTree = whole.layersMadeByLastStart();
    whole.take();

    ZLCanvasPreviewRenderer preview;
    preview.setLayersPerStep(2);
    preview.startInSteps(*fx.canvas());
    EXPECT_EQ(preview.layersMadeByLastStart(), 0u) << "nothing is copied before the event loop turns";
    EXPECT_FALSE(preview.hasStarted());
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview.isCopyingInSteps()) << "one turn copies one step";
    EXPECT_GT(preview.layersMadeByLastStart(), 0u);
    EXPECT_LT(preview.layersMadeByLastStart(), wholeTree);

    // A change between steps (the steps paused meanwhile, as a change of the document does) is
    // taken in; the steps go on from where they stopped.
    preview.discard();
    for (const std::shared_ptr<ZLElement>& element : fx.elements) {
        element->setPosition(element->position() + QPointF(0, 50));
        element->viewLayer()->syncWithModel();
    }
    preview.startInSteps(*fx.canvas());
    finishSteps(preview);
    ASSERT_TRUE(preview.hasStarted());
    EXPECT_EQ(preview.layersMadeByLastStart(), wholeTree) << "each layer is made once over all the steps";
    const std::optional<ZLCanvasPreviewFiles> moved = preview.take();
    ASSERT_TRUE(moved.has_value());
    EXPECT_LT(qGray(previewPixel(*moved, QPoint(60, 110))), 40) << "drawn where the element lies now";
    EXPECT_GT(qGray(previewPixel(*moved, QPoint(60, 55))), 215) << "not where it lay before";

    // A start while copying in steps (a save) finishes the copy at once.
    fx.elements.front()->setPosition(QPointF(60, 60));
    fx.elements.front()->viewLayer()->syncWithModel();
    preview.startInSteps(*fx.canvas());
    EXPECT_TRUE(preview.isCopyingInSteps());
    preview.start(*fx.canvas());
    EXPECT_FALSE(preview.isCopyingInSteps());
    const std::optional<ZLCanvasPreviewFiles> saved = preview.take();
    ASSERT_TRUE(saved.has_value());
    EXPECT_LT(qGray(previewPixel(*saved, QPoint(60, 55))), 40);
}

TEST(ZLCanvasPreviewRendererTest, ACopyMadeAheadIsWhatTheNextStartBringsUpToDate)
{
    PreviewFixture fx;
    ZLCanvasPreviewRenderer preview;
    preview.setLayersPerStep(2);
    preview.copyAheadInSteps(*fx.canvas());
    finishSteps(preview);
    EXPECT_FALSE(preview.hasStarted()) << "no images are made";
    const std::size_t ahead = preview.layersMadeByLastStart();
    EXPECT_GT(ahead, fx.elements.size());

    fx.elements.front()->setPosition(QPointF(70, 70));
    fx.elements.front()->viewLayer()->syncWithModel();
    preview.start(*fx.canvas());
    EXPECT_EQ(preview.layersMadeByLastStart(), 0u) << "the copy made ahead is brought up to date";
    EXPECT_TRUE(preview.take().has_value());
}

} // namespace

namespace {

// A layer whose copy, drawn in the background, draws until its work is asked to stop; it counts
// the drawings begun.
class DrawingUntilStoppedLayer : public platform::Layer {
public:
    explicit DrawingUntilStoppedLayer(std::shared_ptr<std::atomic<int>> begun)
        : m_begun(std::move(begun))
    {
    }
    int contentPrimitiveCount() const override { return 1; }
    void drawContent(QPainter& painter, const QRectF& bounds) const override
    {
        if (!platform::dispatch::isMainThread()) {
            ++*m_begun;
            while (!platform::dispatch::stopRequested())
                QThread::msleep(1);
        }
        painter.fillRect(bounds, Qt::black);
    }

protected:
    std::shared_ptr<platform::Layer> makeCopy() const override
    {
        return std::shared_ptr<platform::Layer>(new DrawingUntilStoppedLayer(*this));
    }

private:
    DrawingUntilStoppedLayer(const DrawingUntilStoppedLayer&) = default;
    std::shared_ptr<std::atomic<int>> m_begun;
};

// The images of a canvas whose renderer went (its document closed) are of no use: the drawing
// stops in the layer it was drawing, the layers after it never begun, and the job ends.
TEST(ZLCanvasPreviewRendererTest, TheDrawingStopsWhenItsRendererGoes)
{
    PreviewFixture fx;
    auto begun = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 3; ++i) {
        auto layer = std::make_shared<DrawingUntilStoppedLayer>(begun);
        layer->setBounds(QRectF(0, 0, 20, 20));
        layer->setPosition(QPointF(30 + 40 * i, 30));
        fx.canvas()->canvasLayer()->addSublayer(layer);
    }
    {
        ZLCanvasPreviewRenderer preview;
        preview.start(*fx.canvas());
        QElapsedTimer waited;
        waited.start();
        while (begun->load() == 0 && waited.elapsed() < 30000)
            QThread::msleep(1);
        ASSERT_EQ(begun->load(), 1);
    }
    EXPECT_TRUE(platform::dispatch::waitForJobs(30000));
    EXPECT_EQ(begun->load(), 1);
}

} // namespace
