// One paint of a window-sized picture (1600 x 1000, clipped to itself as a widget's paint is) of
// a text layer at the largest values the inspector's fields accept and at the values that once held
// the window: wall time and the painting thread's CPU time per paint, after one paint unmeasured.
// The text is "Add New Text" in Helvetica, or a line of about 2,000 characters (a ticker with an
// emoji); each case looks at a point inside the text's lines.
#include "bench/BenchRuns.h"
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::prepareTextBlendingTables();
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
    return 0;
}
