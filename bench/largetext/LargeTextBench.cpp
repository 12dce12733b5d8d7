// One paint of a window-sized picture (1600 x 1000, clipped to itself as a widget's paint is) of
// a text layer at the largest values the inspector's fields accept and at the values that once held
// the window: wall time and the painting thread's CPU time per paint, after one paint unmeasured.
// The text is "Add New Text" in Helvetica, or a line of about 2,000 characters (a ticker with an
// emoji); each case looks at a point inside the text's lines.
// Then the long-text scene (bench/BenchTextProject.h: 2,000 texts of 200 to 2,000 characters at 12
// to 24 points, one in ten turned, over 4,000 x 3,000, on one line each, wrapped into lines of 40
// to 80, or on one line with every other text in several scripts): one paint of a 1000 x 700
// window of it at the zoom that fits the canvas and zoomed in twice, by the text layers and by drawText called for every line as they were drawn before,
// interleaved paint by paint; the same for 20,000 short texts (8 to 24 characters). Before those, the
// first paint of new layers of the texts that once held the window (heldTextsFirstPaints), and
// typing in and scrolling along the line of a million characters (megaLineTypedAndScrolled).
#include "bench/BenchRuns.h"
#include "bench/BenchTextProject.h"
#include "platform/graphics/FontTable.h"
#include "platform/layers/TextLayer.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace platform;

namespace {

struct Case {
    const char* what;
    bool longLine;
    double fontSize;
    double xScale; // layer units to pixels, zoom included
    double yScale;
};

QString longLine()
{
    QString line;
    while (line.size() < 2000)
        line += QStringLiteral("Party \U0001F389 time! Breaking news: the quick brown fox jumps over the lazy dog. ");
    return line;
}

std::shared_ptr<TextLayer> textLayer(double size, bool longLine)
{
    auto text = std::make_shared<TextLayer>();
    const QString string = longLine ? ::longLine() : QStringLiteral("Add New Text");
    text->setString(string);
    text->setFontSize(size);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    // Measured at 100 points and scaled, as the text's own layout is beyond 4096 points.
    const QSizeF measured = FontTable::lookup(QStringLiteral("Helvetica"), 100)->measureSingleLine(string) * (size / 100);
    text->setBounds(QRectF(QPointF(0, 0), measured * 1.01));
    return text;
}

void paint(QImage& window, const TextLayer& text, const QTransform& world)
{
    window.fill(Qt::white);
    QPainter painter(&window);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(window.rect());
    painter.setWorldTransform(world);
    text.render(painter, LayerTime::model());
}

// The layers of the long-text scene under one root, each text as the editor places it.
std::shared_ptr<Layer> textScene(BenchTexts texts, int count)
{
    auto root = std::make_shared<Layer>();
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(0, 0, 4000, 3000));
    for (int i = 0; i < count; ++i) {
        const auto element = benchTextElement(i, texts);
        auto text = std::make_shared<TextLayer>();
        text->setString(*element->string());
        text->setFontSize(element->fontSize());
        text->setForegroundColor(element->foregroundColor());
        text->setAnchorPoint(QPointF(0, 0));
        text->setPosition(element->position());
        text->setBounds(QRectF(QPointF(0, 0), element->size()));
        text->setTransform(QTransform().rotateRadians(element->zRotation()));
        root->addSublayer(text);
    }
    return root;
}

// The same lines, each drawn by drawText whole.
void drawEveryLine(QPainter& painter, const Layer& root)
{
    for (const std::shared_ptr<Layer>& layer : root.sublayers()) {
        const auto& text = static_cast<const TextLayer&>(*layer);
        painter.save();
        painter.translate(layer->position());
        painter.setWorldTransform(layer->transform() * painter.worldTransform());
        painter.setFont(text.resolvedFont()->toQFont(painter.device()));
        double baseline = text.resolvedFont()->ascent();
        for (const QString& line : Font::lines(text.string())) {
            painter.drawText(QPointF(0.0, baseline), line);
            baseline += text.resolvedFont()->lineHeight();
        }
        painter.restore();
    }
}

// `only`: the name of the one scene to paint ("one line", "wrapped", "scripts" or "short"), or
// empty for all.
void longTextScenes(const QString& only = {})
{
    constexpr int kPaints = 5;
    QImage window(1000, 700, QImage::Format_ARGB32_Premultiplied);
    std::printf("one paint of a 1000 x 700 window of the long-text scene, median of %d, interleaved (ms of the painting thread's CPU):\n", kPaints);
    const std::pair<BenchTexts, const char*> scenes[] = {
        {BenchTexts::oneLine, "one line"}, {BenchTexts::wrapped, "wrapped"}, {BenchTexts::mixedScripts, "scripts"}, {BenchTexts::shortLines, "short"}};
    for (const auto& [texts, name] : scenes) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        const auto root = textScene(texts, texts == BenchTexts::shortLines ? 20000 : 2000);
        for (const double zoom : {0.24, 0.48, 0.96}) {
            const QTransform world = QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(10, 10);
            const auto paintWith = [&](const std::function<void(QPainter&)>& draw) {
                window.fill(Qt::white);
                QPainter painter(&window);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.setClipRect(window.rect());
                painter.setWorldTransform(world);
                painter.setPen(Qt::black);
                const double before = threadCpuSeconds();
                draw(painter);
                return threadCpuSeconds() - before;
            };
            const auto layers = [&](QPainter& painter) { root->render(painter, LayerTime::model()); };
            const auto drawText = [&](QPainter& painter) { drawEveryLine(painter, *root); };
            paintWith(layers); // unmeasured: shaping the lines in sight, fonts and caches
            paintWith(drawText);
            std::vector<double> ours, plain;
            for (int i = 0; i < kPaints; ++i) {
                ours.push_back(paintWith(layers));
                plain.push_back(paintWith(drawText));
            }
            std::printf("  %-8s zoom %.2f: text layers %8.2f ms, drawText of every line %8.2f ms\n", name, zoom,
                        median(ours) * 1e3, median(plain) * 1e3);
        }
    }
}

// The first paint of a new layer of each text that once held the window, its lines measured
// and shaped then: sizes below half a point (set at half a point and scaled), and a line of a
// million characters; a 1600 x 1000 window at a zoom that shows the text's first line.
void heldTextsFirstPaints()
{
    const struct {
        const char* what;
        QString string;
        double points;
        double zoom;
    } cases[] = {
        {"\"Hello\" at 0.4 pt, zoom 250", QStringLiteral("Hello"), 0.4, 250},
        {"several scripts at 0.01 pt, zoom 10,000", benchMixedScripts(), 0.01, 10000},
        {"several scripts at 0.4 pt, zoom 250", benchMixedScripts(), 0.4, 250},
        {"several scripts at 0.49 pt, zoom 204", benchMixedScripts(), 0.49, 204},
        {"a line of a million characters at 18 pt, zoom 1", benchMegaLine(), 18, 1},
    };
    QImage window(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    std::printf("the first paint of a new text layer, its line measured and shaped then:\n");
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuSeconds();
        auto text = std::make_shared<TextLayer>();
        text->setText(c.string, QStringLiteral("Helvetica"), c.points);
        text->setForegroundColor(Color::black());
        text->setAnchorPoint(QPointF(0, 0));
        text->setBounds(QRectF(QPointF(0, 0), text->resolvedFont()->measureSingleLine(c.string)));
        paint(window, *text, QTransform::fromScale(c.zoom, c.zoom));
        const double cpu = threadCpuSeconds() - cpuBefore;
        std::printf("  %-62s %9.1f ms wall, %9.1f ms CPU of the painting thread\n", c.what, timer.nsecsElapsed() / 1e6, cpu * 1e3);
    }
}

// The line of a million characters once its layer is shown: a character typed at its start (the
// new line measured, the layer sized to it and painted), and paints along it as a window scrolls
// (each place's first paint shapes what comes into sight, its second draws it).
void megaLineTypedAndScrolled()
{
    QImage window(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QString line = benchMegaLine();
    auto text = std::make_shared<TextLayer>();
    text->setText(line, QStringLiteral("Helvetica"), 18);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    text->setBounds(QRectF(QPointF(0, 0), text->resolvedFont()->measureSingleLine(line)));
    paint(window, *text, QTransform()); // unmeasured: shown once
    std::printf("the line of a million characters at 18 pt, shown (ms of the painting thread's CPU):\n");
    std::vector<double> typed;
    for (int key = 0; key < 3; ++key) {
        const QString string = QString(key + 1, QLatin1Char('x')) + line;
        const double before = threadCpuSeconds();
        text->setString(string);
        text->setBounds(QRectF(QPointF(0, 0), text->resolvedFont()->measureSingleLine(string)));
        paint(window, *text, QTransform());
        typed.push_back(threadCpuSeconds() - before);
    }
    std::printf("  a key typed at its start: measured, sized and painted          %9.1f ms (median of 3)\n", median(typed) * 1e3);
    std::vector<double> first, again;
    const double length = text->bounds().width();
    for (int place = 1; place <= 20; ++place) {
        const QTransform world = QTransform::fromTranslate(-length * place / 21.0, 0);
        double before = threadCpuSeconds();
        paint(window, *text, world);
        first.push_back(threadCpuSeconds() - before);
        before = threadCpuSeconds();
        paint(window, *text, world);
        again.push_back(threadCpuSeconds() - before);
    }
    std::printf("  scrolled to 20 places along it: first paint of a place          %9.1f ms (median)\n", median(first) * 1e3);
    std::printf("                                  second paint of a place         %9.1f ms (median)\n", median(again) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    // "scenes [NAME]": the long-text scenes only (all, or the one named).
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("scenes")) {
        longTextScenes(argc > 2 ? QString::fromUtf8(argv[2]) : QString());
        return 0;
    }
    const Case cases[] = {
        {"200 pt, scale 0.33 x 331,001, zoom 0.1285 (the held window)", false, 200, 0.0415473, 42545.6},
        {"200 pt at the largest zoom (100)", false, 200, 100, 100},
        {"10,000 pt (largest size field value) at zoom 1", false, 10000, 1, 1},
        {"10,000 pt at the largest zoom (100)", false, 10000, 100, 100},
        {"10,000 pt, scale 4.6e16 (largest scale field value)", false, 10000, 4.6e16, 4.6e16},
        {"a stored size of 1e9 at zoom 1", false, 1e9, 1, 1},
        {"2,000 characters at 18 pt, zoom 1", true, 18, 1, 1},
        {"2,000 characters at 36 pt, zoom 1", true, 36, 1, 1},
        {"2,000 characters at 18 pt, zoom 10", true, 18, 10, 10},
        {"2,000 characters at 400 pt, scale 10 (4,000 px glyphs)", true, 400, 10, 10},
        {"2,000 characters at 400 pt, scale 20 (8,000 px glyphs)", true, 400, 20, 20},
        {"2,000 characters at 400 pt, scale 21 (8,400 px glyphs)", true, 400, 21, 21},
        {"2,000 characters at 18 pt squeezed into 1,600 px, 8,000 px tall", true, 18, 0.046, 444},
    };
    constexpr int kPaints = 10;
    QImage window(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1)
        load[0] = -1;
    std::printf("one paint of a 1600 x 1000 window of a text layer, %d paints each (load average %.1f):\n", kPaints, load[0]);
    for (const Case& c : cases) {
        const auto text = textLayer(c.fontSize, c.longLine);
        // The window shows the point a third of the way along the line, half way down the text.
        const QPointF seen(text->bounds().width() / (c.xScale * text->bounds().width() < 1600 ? 2.0 : 3.0), text->bounds().height() / 2.0);
        const QTransform world(c.xScale, 0, 0, c.yScale, 800 - seen.x() * c.xScale, 500 - seen.y() * c.yScale);
        paint(window, *text, world); // unmeasured: fonts and caches
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuSeconds();
        for (int i = 0; i < kPaints; ++i)
            paint(window, *text, world);
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double wall = timer.nsecsElapsed() / 1e9;
        std::printf("  %-62s %8.3f ms wall, %8.3f ms CPU of the painting thread\n", c.what, wall / kPaints * 1e3, cpu / kPaints * 1e3);
    }
    heldTextsFirstPaints();
    megaLineTypedAndScrolled();
    longTextScenes();
    return 0;
}
