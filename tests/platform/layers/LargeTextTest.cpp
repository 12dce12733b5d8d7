// Text at sizes and scales far beyond the device: what is drawn stays within the device, and the
// part that shows is the text's.
#include "platform/graphics/FontTable.h"
#include "platform/layers/ClippedOutline.h"
#include "platform/layers/TextLayer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Notes how far, in device pixels, each thing painted on it reaches.
class ReachEngine : public QPaintEngine {
public:
    ReachEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    QRectF farthest; // the union of every reach
    int drawn = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPath(const QPainterPath& path) override { note(path.controlPointRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        note(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            note(rects[i]);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        note(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { note(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { note(r); }

private:
    void note(const QRectF& r)
    {
        ++drawn;
        farthest = farthest.united(m_transform.mapRect(r));
    }
    QTransform m_transform;
};

class ReachDevice : public QPaintDevice {
public:
    explicit ReachDevice(QSize size)
        : m_size(size)
    {
    }
    mutable ReachEngine engine;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmDepth: return 32;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

std::shared_ptr<TextLayer> textLayer(const QString& string, double size, const QString& font = QStringLiteral("Helvetica"))
{
    auto text = std::make_shared<TextLayer>();
    text->setString(string);
    text->setFontName(font);
    text->setFontSize(size);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    // Measured at 100 points and scaled: the font engines cannot measure the largest sizes.
    const QSizeF measured = FontTable::lookup(font, 100)->measureLines(string) * (size / 100);
    text->setBounds(QRectF(QPointF(0, 0), measured * 1.01));
    return text;
}

// The text layer drawn on `device` under `world` (layer units to device pixels), clipped to the
// device as a window's paint is.
void drawOn(QPaintDevice& device, const TextLayer& text, const QTransform& world)
{
    QPainter painter(&device);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(QRect(0, 0, device.width(), device.height()));
    painter.setWorldTransform(world);
    text.render(painter, LayerTime::model());
}

// Along the row `height` em above the baseline of `string` set at `size` (baseline at 0): the point
// halfway between the outline's crossings `crossing` and `crossing` + 1, counted from the left.
QPointF pointAlongRow(const QString& string, double size, double height, int crossing)
{
    const std::optional<Font> font = FontTable::lookup(QStringLiteral("Helvetica"), size);
    QPainterPath outline;
    outline.addText(QPointF(0, 0), font->toQFont(), string);
    outline.setFillRule(Qt::WindingFill);
    const double y = -height * size;
    const double step = size / 1000.0;
    bool was = false;
    int crossings = 0;
    double start = 0.0;
    for (double x = 0.0; x < outline.boundingRect().right(); x += step) {
        const bool is = outline.contains(QPointF(x, y));
        if (is != was) {
            if (crossings == crossing)
                start = x;
            if (crossings == crossing + 1)
                return QPointF((start + x) / 2.0, y);
            ++crossings;
            was = is;
        }
    }
    return QPointF(start, y);
}

} // namespace

TEST(LargeText, TextFarBeyondTheDeviceDrawsOnlyWithinIt)
{
    struct Case {
        const char* what;
        double fontSize;
        QTransform world;
    };
    const QSize size(337, 405);
    const Case cases[] = {
        // The editor's picture that held the window: 200 points at a scale of 0.33 by 331,001, zoomed out.
        {"stretched a million times", 200, QTransform(0.0415473, 0, 0, 42545.6, 142.919, -6.6964e6)},
        {"the largest size typed, scaled by a million", 10000, QTransform(1e6, 0, 0, 1e6, -1e9, -5e9)},
        {"the largest scale typed", 200, QTransform(4.6e16, 0, 0, 4.6e16, -2e18, -4e18)},
        {"a stored size of a billion", 1e9, QTransform::fromTranslate(-1e8, -5e8)},
        {"a stored size of 1e300", 1e300, QTransform::fromTranslate(-1e299, -5e299)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = textLayer(QStringLiteral("Add New Text"), c.fontSize);
        ReachDevice device(size);
        drawOn(device, *text, c.world);
        const QRectF allowed = QRectF(QPointF(0, 0), size).adjusted(-4, -4, 4, 4);
        EXPECT_TRUE(allowed.contains(device.engine.farthest) || device.engine.drawn == 0)
            << "drawn out to " << device.engine.farthest.x() << ", " << device.engine.farthest.y() << " "
            << device.engine.farthest.width() << " x " << device.engine.farthest.height();
    }
}

TEST(LargeText, ALineCutToTheDeviceShowsThePixelsOfTheWholeLineDrawn)
{
    // At 12 times 200 points the text reaches thousands of pixels past a 400 x 300 picture of the
    // edge of the g's bowl: its outline is cut to the picture, which must not show.
    const double scale = 12.0;
    const auto text = textLayer(QStringLiteral("Hg"), 200);
    const double ascent = text->resolvedFont()->ascent();
    const QPointF edge = pointAlongRow(QStringLiteral("Hg"), 200, 0.25, 4) + QPointF(0, ascent);
    const QSize size(400, 300);
    const QTransform world = QTransform::fromTranslate(-edge.x() * scale + 200, -edge.y() * scale + 150);
    const QTransform placed = QTransform::fromScale(scale, scale) * world;

    QImage cut(size, QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::white);
    drawOn(cut, *text, placed);
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setWorldTransform(placed);
        painter.setPen(Qt::black);
        painter.setFont(text->resolvedFont()->toQFont(&whole));
        painter.drawText(QPointF(0, ascent), QStringLiteral("Hg"));
    }
    int inked = 0;
    int largest = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            inked += qGray(whole.pixel(x, y)) < 128 ? 1 : 0;
            largest = std::max(largest, std::abs(qGray(cut.pixel(x, y)) - qGray(whole.pixel(x, y))));
        }
    }
    EXPECT_GT(inked, size.width() * size.height() / 10) << "the picture shows part of the g";
    EXPECT_LT(inked, size.width() * size.height() * 9 / 10) << "and part of what is around it";
    // The engine flattens a whole curve and a piece of it into slightly different lines: edge
    // pixels may differ by an eighth of a pixel's coverage, no more.
    EXPECT_LE(largest, 32) << "grey levels apart at most";
}

TEST(LargeText, AStoredHugeSizeDrawsTheGlyphsAtThatSize)
{
    // A billion points: the font engines draw boxes there. The picture looks at the middle of the H's
    // left stem, then at the gap between its stems above the bar.
    const double size = 1e9;
    const auto text = textLayer(QStringLiteral("H"), size);
    const double ascent = FontTable::lookup(QStringLiteral("Helvetica"), 100)->ascent() * (size / 100);
    const QPointF stem = pointAlongRow(QStringLiteral("H"), 100, 0.3, 0) * (size / 100) + QPointF(0, ascent);
    const QPointF gap = pointAlongRow(QStringLiteral("H"), 100, 0.6, 1) * (size / 100) + QPointF(0, ascent);
    const QSize picture(64, 64);
    for (const auto& [point, inked] : {std::pair{stem, true}, std::pair{gap, false}}) {
        QImage image(picture, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        drawOn(image, *text, QTransform::fromTranslate(-point.x() + 32, -point.y() + 32));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                ASSERT_EQ(qGray(image.pixel(x, y)), inked ? 0 : 255) << "at " << x << ", " << y << (inked ? " in the stem" : " in the gap");
            }
        }
    }
}

TEST(LargeText, ACutOutlineFillsWhatTheWholeFillsInsideTheRectangle)
{
    const QRectF rect(100, 100, 200, 150);
    QPainterPath ring; // two circles the other way round: a hole
    ring.addEllipse(QPointF(200, 175), 1e7, 1e7);
    ring.addEllipse(QPointF(200, 175), 60, 60);
    QPainterPath through; // curves crossing the rectangle back and forth
    through.moveTo(-1e6, 0);
    through.cubicTo(3e6, 1e6, -3e6, 2e2, 5e6, 1.8e2);
    through.cubicTo(1e5, -1e6, 150, 1e5, -1e6, 0);
    QPainterPath star; // a line-only outline crossing itself
    star.moveTo(200, -1e8);
    star.lineTo(1e8, 5e7);
    star.lineTo(-1e8, 160);
    star.lineTo(1e8, 170);
    star.lineTo(-1e8, 5e7);
    star.closeSubpath();
    QPainterPath beside; // wholly outside
    beside.addEllipse(QPointF(-500, -500), 100, 100);
    const std::pair<const char*, QPainterPath> cases[] = {{"ring", ring}, {"through", through}, {"star", star}, {"beside", beside}};
    for (auto [what, outline] : cases) {
        SCOPED_TRACE(what);
        outline.setFillRule(Qt::WindingFill);
        const QPainterPath cut = clippedOutline(outline, rect);
        if (!cut.isEmpty()) {
            EXPECT_TRUE(rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(cut.controlPointRect()));
        }
        int differ = 0;
        for (double y = rect.top() + 0.5; y < rect.bottom(); y += 3.0) {
            for (double x = rect.left() + 0.5; x < rect.right(); x += 3.0)
                differ += outline.contains(QPointF(x, y)) != cut.contains(QPointF(x, y)) ? 1 : 0;
        }
        EXPECT_EQ(differ, 0);
    }
}

namespace {

// Runs `work` in a child process that an alarm ends after `seconds` (a guard against a hang, not a
// measure): whether it returned.
bool returnsInChild(const std::function<void()>& work, unsigned seconds = 60)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(LargeText, ACutOutlineOfAnySizeIsMadeOfBoundedPieces)
{
    // Curves crossing the rectangle scaled until their halves overflow to infinity, whose points
    // or rectangle are not numbers, or tiny: each cut ends, in pieces far fewer than halving every
    // curve to the limit would make. (A path takes such points only from a transform's mapping.)
    const QRectF view(-2, -2, 740, 470);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto scaledAbout = [](double scale) {
        return QTransform::fromTranslate(-368, -233) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(368, 233);
    };
    const struct {
        const char* what;
        QTransform map;
        QRectF rect;
    } cases[] = {
        {"1e298", scaledAbout(1e298), view},
        {"1e308", scaledAbout(1e308), view},
        {"the largest numbers, whose halves overflow", scaledAbout(std::numeric_limits<double>::max() / 4), view},
        {"points at infinity", scaledAbout(1e308) * QTransform::fromScale(10, 1), view},
        {"points that are not numbers", QTransform(nan, 0, 0, 1, 0, 0), view},
        {"1e298 wide and 1e-298 tall", QTransform::fromScale(1e298, 1e-298) * QTransform::fromTranslate(368, 233), view},
        {"tiny, on the rectangle's corner", QTransform::fromScale(1e-300, 1e-300) * QTransform::fromTranslate(-2, -2), view},
        {"a rectangle whose size is not a number", scaledAbout(1e298), QRectF(-2, -2, nan, nan)},
        {"an endless rectangle", scaledAbout(1e298), QRectF(QPointF(-inf, -inf), QPointF(inf, inf))},
        {"a rectangle of 1e300", scaledAbout(1e298), QRectF(-1e300, -1e300, 2e300, 2e300)},
    };
    QPainterPath across; // curves through the view's middle, back and forth, a view across
    across.moveTo(-300, 200);
    for (int i = 0; i < 8; ++i)
        across.cubicTo(1200, -900 + 20 * i, -700, 1300, 1000 + 10 * i, 300 - 20 * i);
    across.closeSubpath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPainterPath outline = c.map.map(across);
        ASSERT_EQ(outline.elementCount(), across.elementCount());
        EXPECT_TRUE(returnsInChild([&] {
            const QPainterPath cut = clippedOutline(outline, c.rect);
            ::_exit(cut.elementCount() <= 8 * 4096 ? 0 : 1);
        })) << "the cut ends in a bounded number of pieces";
    }
}

TEST(LargeText, AHugeTextStretchedAndTurnedFinishesDrawing)
{
    // A stored size of 1e298 points, scaled 2.08 by 16,052 and turned 289.6 degrees, in a view of
    // 736 x 466 at a zoom of 16.7: its outline's coordinates overflow to infinity as it is cut.
    struct Case {
        const char* what;
        double fontSize, xScale, yScale, degrees, zoom;
    };
    const Case cases[] = {
        {"the case met", 1e298, 2.08, 16052, 289.6, 16.7},
        {"1e300, turned 45 degrees", 1e300, 1, 1, 45, 1},
        {"1e308", 1e308, 1, 1, 10, 1},
        {"1e306 stretched by 1e3", 1e306, 1e3, 1, 30, 10},
        {"1e-300", 1e-300, 1, 1, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = textLayer(QStringLiteral("Add New Text"), c.fontSize);
        const QSize view(736, 466);
        for (const double along : {0.1, 1.0 / 3.0, 0.5, 0.9}) {
            const QPointF seen(text->bounds().width() * along, text->bounds().height() / 2.0);
            QTransform world;
            world.translate(view.width() / 2.0, view.height() / 2.0);
            world.scale(c.zoom, c.zoom);
            world.rotate(c.degrees);
            world.scale(c.xScale, c.yScale);
            world.translate(-seen.x(), -seen.y());
            EXPECT_TRUE(returnsInChild([&] {
                QImage image(view, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                drawOn(image, *text, world);
            })) << "looking at the point " << along << " of the way along";
        }
    }
}
