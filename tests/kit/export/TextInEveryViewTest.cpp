// A text looks the same in every view of the canvas: the editor's canvas, the export sheet's
// preview and the PNG sequence (drawn as the movie's frames are); a ticker line running far past the canvas keeps its
// colour emoji and the weight of its glyphs.
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/player/QFAVCompositionPlayerLayer.h"
#include "tests/kit/assets/CompositionTestDocument.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/canvas/CanvasVideoTicks.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>

using compositiontest::CompositionDocument;
using codegentest::Easing;
using codegentest::Project;
using codegentest::Type;
using exporttest::PrivateTemporaryFolder;
using exporttest::runExport;

namespace {

// Pixels of a strong colour away from the text's blue: the emoji's.
int emojiPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.hsvSaturation() > 128 && (colour.hsvHue() < 180 || colour.hsvHue() > 280) ? 1 : 0;
        }
    }
    return count;
}

// The largest difference of a colour channel.
int channelDifference(const QImage& a, const QImage& b)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb s = p.pixel(x, y), t = q.pixel(x, y);
            const int channels[] = {std::abs(qRed(s) - qRed(t)), std::abs(qGreen(s) - qGreen(t)), std::abs(qBlue(s) - qBlue(t))};
            largest = std::max(largest, *std::max_element(std::begin(channels), std::end(channels)));
        }
    }
    return largest;
}

} // namespace

TEST(TextInEveryView, ATickerWithAnEmojiRunningPastTheCanvasIsDrawnAlikeEverywhere)
{
    const QSize canvasSize(320, 120);
    const auto document = CompositionDocument::make(std::make_shared<platform::ManualHostClock>());
    const std::shared_ptr<ZLCanvasElement> canvas = document->m_project->canvas();
    canvas->setSize(QSizeF(canvasSize));
    canvas->setBackgroundColor(platform::Color::white());
    QString line;
    while (line.size() < 600)
        line += QStringLiteral("Party \U0001F389 time! Breaking news: the quick brown fox jumps over the lazy dog. ");
    auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Ticker"));
    canvas->insertSubelement(text, 0);
    text->setString(line);
    text->setFontSize(36);
    text->setForegroundColor(platform::Color{0.1, 0.2, 0.6, 1.0});
    // About 11,000 points long, starting 10 points in: it runs far past the canvas's right edge.
    const double length = 11500;
    text->setSize(QSizeF(length, 50));
    text->setPosition(QPointF(10 + length / 2, 60));
    // A second in which the text stays where it is.
    auto animation = ZLAnimation::create();
    animation->setName(QStringLiteral("Clip"));
    document->m_project->animationsManager()->addAnimation(animation);
    Project::keyframes(animation, text, Type::XPosition, {{0, 10 + length / 2, Easing::Linear}, {1000, 10 + length / 2, Easing::Linear}});

    std::vector<std::pair<const char*, QImage>> views;
    // The editor's canvas layer, showing the canvas element's live layer as a document's does.
    const std::shared_ptr<ZLCanvasLayer> canvasLayer = canvas->canvasLayer();
    if (!canvas->viewLayer()->superlayer())
        canvasLayer->addSublayer(canvas->viewLayer());
    text->viewLayer()->syncWithModel();
    canvasLayer->layoutIfNeeded();
    testsupport::tickUntilTheExactPictureShows(*canvasLayer);
    // The editor draws the canvas's colour, then its layer over it.
    QImage editorView(canvasSize, QImage::Format_ARGB32_Premultiplied);
    editorView.fill(Qt::white);
    {
        QPainter painter(&editorView);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        canvasLayer->render(painter);
    }
    views.emplace_back("editor", editorView);
    const auto composition = std::make_shared<CoreQFAVComposition>(document->m_project);
    const auto preview = QFAVCompositionPlayerLayer::create(std::make_shared<platform::ManualHostClock>());
    preview->setComposition(composition);
    views.emplace_back("preview", preview->renderFrame(canvasSize));

    PrivateTemporaryFolder temporary;
    const auto exporter = ZaltroExporter::create(canvas, animation, composition);
    const auto frames = runExport(exporter, ExportOptions::imageSequence(ImageSequenceExportOptions{10}));
    ASSERT_TRUE(frames.last().isCompleted()) << frames.last().failureReason().toStdString();
    views.emplace_back("png sequence", QImage(QDir(frames.last().result().toLocalFile()).filePath("Clip 1.png")));

    const QImage& editor = views.front().second;
    ASSERT_EQ(editor.size(), canvasSize);
    EXPECT_GT(emojiPixels(editor), 200) << "the editor shows the emoji";
    for (const auto& [view, picture] : views) {
        SCOPED_TRACE(view);
        ASSERT_EQ(picture.size(), canvasSize);
        EXPECT_GT(emojiPixels(picture), emojiPixels(editor) / 2) << "the emoji shows";
        EXPECT_LE(channelDifference(picture, editor), 2) << "the same pixels as the editor's but for rounding";
    }
    ZaltroExporter::removeResult(frames.last().result());
}
