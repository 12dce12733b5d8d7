#include "platform/graphics/CGGeometry.h"
#include "platform/layers/BoxSprites.h"
#include "platform/layers/FrameClocks.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/SynchronizedLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/TimeSource.h"
#include "platform/layers/TurnedImages.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

using namespace platform;
using namespace layertest;

namespace {

QImage draw(const LayerPtr& root, LayerTime when = LayerTime::model()) { return root->renderToImage(1.0, when); }

// A picture of `size` on white, drawn by `draw`.
QImage drawnOnWhite(QSize size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// How a picture drawn another way (in bands, under a clip) stands against the whole draw on white:
// the pixels inside `inside` that differ, and those outside it that were drawn at all.
struct PixelComparison {
    int differing = 0;
    int drawnOutside = 0;
};

PixelComparison comparePixels(const QImage& whole, const QImage& other, const QRegion& inside)
{
    PixelComparison result;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (inside.contains(QPoint(x, y)))
                result.differing += whole.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
            else
                result.drawnOutside += other.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    }
    return result;
}

KeyframeAnimation animation(const QString& keyPath, std::vector<AnimationValue> values, double duration = 1.0)
{
    KeyframeAnimation a(keyPath);
    a.setValues(std::move(values));
    a.setDuration(duration);
    a.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    a.setFillMode(FillMode::Both);
    a.setRemovedOnCompletion(false);
    return a;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF closest = a + t * ab;
    return std::hypot(p.x() - closest.x(), p.y() - closest.y());
}

// Compares every pixel that lies clearly inside or clearly outside the convex polygon `corners`
// (canvas coordinates, computed by hand): the anti-aliased pixels along the edges are skipped.
void expectCoverage(const QImage& image, const std::vector<QPointF>& corners)
{
    auto inside = [&](QPointF p) {
        int sign = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const QPointF a = corners[i];
            const QPointF b = corners[(i + 1) % corners.size()];
            const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
        return true;
    };
    int checked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            double edge = 1e9;
            for (std::size_t i = 0; i < corners.size(); ++i)
                edge = std::min(edge, distanceToSegment(centre, corners[i], corners[(i + 1) % corners.size()]));
            if (edge < 1.0)
                continue;
            ASSERT_EQ(alphaAt(image, x, y), inside(centre) ? 255 : 0) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, image.width() * image.height() / 2);
}

} // namespace

TEST(LayerRender, ALayerCoversThePixelsItsGeometrySays)
{
    struct Case {
        QPointF anchor;
        double rotation, sx, sy;
        QPointF position;
    };
    const Case cases[] = {
        {{0.5, 0.5}, 0.0, 1, 1, {60, 60}},
        {{0.5, 0.5}, M_PI / 2, 1, 1, {60, 60}},
        {{0, 0}, M_PI / 2, 1, 1, {60, 40}}, // pivots about the top-left corner
        {{1, 1}, 0.3, 1.5, 0.75, {70, 80}},
        {{0.25, 0.5}, -1.0, 2, 2, {50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        LayerPtr root = canvas(120, 120);
        LayerPtr layer = solidLayer(40, 20, c.position, red());
        layer->setAnchorPoint(c.anchor);
        layer->setTransform(cg::concat(cg::makeScale(c.sx, c.sy), cg::makeRotation(c.rotation)));
        root->addSublayer(layer);
        // By hand: each corner relative to the anchor, scaled, rotated (y down), then moved.
        std::vector<QPointF> corners;
        for (QPointF q : {QPointF(0, 0), QPointF(40, 0), QPointF(40, 20), QPointF(0, 20)}) {
            const double x = (q.x() - c.anchor.x() * 40) * c.sx;
            const double y = (q.y() - c.anchor.y() * 20) * c.sy;
            const double cosine = std::cos(c.rotation);
            const double sine = std::sin(c.rotation);
            corners.push_back(QPointF(x * cosine - y * sine, x * sine + y * cosine) + c.position);
        }
        expectCoverage(draw(root), corners);
    }
}

TEST(LayerRender, SublayersSitInTheirSuperlayersBoundsSpace)
{
    LayerPtr root = canvas(100, 100);
    LayerPtr parent = solidLayer(60, 60, QPointF(50, 50), Color::clear());
    parent->setBounds(QRectF(100, 200, 60, 60)); // sublayer coordinates start at (100, 200)
    LayerPtr child = solidLayer(10, 10, QPointF(105, 205), blue());
    parent->addSublayer(child);
    root->addSublayer(parent);
    // The parent's top-left corner is at (20, 20); the child's centre 5 points in from there.
    const QImage image = draw(root);
    EXPECT_EQ(alphaAt(image, 24, 24), 255);
    EXPECT_EQ(alphaAt(image, 21, 21), 255);
    EXPECT_EQ(alphaAt(image, 31, 31), 0);
}

TEST(LayerRender, OpacityMultipliesAndASubtreeWithSeveralPartsCompositesAsOne)
{
    LayerPtr root = canvas(100, 100);
    LayerPtr parent = solidLayer(100, 100, QPointF(50, 50), Color::clear());
    parent->setOpacity(0.5f);
    LayerPtr child = solidLayer(100, 100, QPointF(50, 50), red());
    child->setOpacity(0.5f);
    parent->addSublayer(child);
    root->addSublayer(parent);
    EXPECT_NEAR(alphaAt(draw(root), 50, 50), 64, 2);

    // Two overlapping opaque children under a half-transparent parent: the overlap shows the front
    // child at half strength, not a blend of both.
    child->setOpacity(1.0f);
    child->setBounds(QRectF(0, 0, 60, 100));
    child->setPosition(QPointF(30, 50));
    LayerPtr front = solidLayer(60, 100, QPointF(70, 50), blue());
    parent->addSublayer(front);
    const QImage image = draw(root);
    EXPECT_NEAR(qRed(rawAt(image, 20, 50)), 128, 2);
    EXPECT_NEAR(qAlpha(rawAt(image, 20, 50)), 128, 2);
    EXPECT_EQ(qRed(rawAt(image, 50, 50)), 0);
    EXPECT_NEAR(qBlue(rawAt(image, 50, 50)), 128, 2);
    EXPECT_NEAR(qAlpha(rawAt(image, 50, 50)), 128, 2);

    // One layer's background and bitmap are one group too.
    LayerPtr single = solidLayer(100, 100, QPointF(50, 50), red());
    single->setContents(bitmap(100, 100, Qt::green));
    single->setOpacity(0.5f);
    LayerPtr root2 = canvas(100, 100);
    root2->addSublayer(single);
    const QRgb mixed = rawAt(draw(root2), 50, 50);
    EXPECT_EQ(qRed(mixed), 0);
    EXPECT_NEAR(qGreen(mixed), 128, 2);
}

TEST(LayerRender, AMaskLetsItsOwnerShowOnlyThroughTheMasksAlpha)
{
    LayerPtr root = canvas(100, 100);
    LayerPtr owner = solidLayer(100, 100, QPointF(50, 50), red());
    root->addSublayer(owner);
    LayerPtr mask = solidLayer(100, 50, QPointF(0, 0), Color::black()); // the owner's top half
    mask->setAnchorPoint(QPointF(0, 0));
    owner->setMask(mask);
    QImage image = draw(root);
    EXPECT_EQ(alphaAt(image, 50, 25), 255);
    EXPECT_EQ(alphaAt(image, 50, 75), 0);

    // The mask lies in the owner's coordinates: turning the owner turns the mask with it.
    owner->setTransform(cg::makeRotation(M_PI / 2)); // the owner's top half now lies on the right
    image = draw(root);
    EXPECT_EQ(alphaAt(image, 75, 50), 255);
    EXPECT_EQ(alphaAt(image, 25, 50), 0);

    // Partial alpha masks partially; the mask's own opacity counts.
    mask->setBackgroundColor(Color{0, 0, 0, 0.5});
    EXPECT_NEAR(alphaAt(draw(root), 75, 50), 128, 2);
    mask->setBackgroundColor(Color::black());
    mask->setOpacity(0.25f);
    EXPECT_NEAR(alphaAt(draw(root), 75, 50), 64, 2);
    // A hidden mask shows nothing of its owner.
    mask->setHidden(true);
    EXPECT_EQ(alphaAt(draw(root), 75, 50), 0);
}

TEST(LayerRender, ZPositionOrdersSiblingsAndTiesKeepSublayerOrder)
{
    LayerPtr root = canvas(40, 40);
    LayerPtr first = solidLayer(40, 40, QPointF(20, 20), red());
    LayerPtr second = solidLayer(40, 40, QPointF(20, 20), blue());
    LayerPtr third = solidLayer(40, 40, QPointF(20, 20), green());
    for (const LayerPtr& l : {first, second, third})
        root->addSublayer(l);
    auto top = [&] { return draw(root).pixel(20, 20); };
    EXPECT_EQ(top(), qRgb(0, 255, 0));
    first->setZPosition(1);
    EXPECT_EQ(top(), qRgb(255, 0, 0));
    second->setZPosition(1); // tie with first: the later sublayer is in front
    EXPECT_EQ(top(), qRgb(0, 0, 255));
    third->setZPosition(NAN); // counts as 0
    EXPECT_EQ(top(), qRgb(0, 0, 255));

    // An animated zPosition reorders at its key times.
    first->addAnimation(animation("zPosition", {0.0, 5.0}), "z");
    EXPECT_EQ(draw(root, LayerTime::at(0.0)).pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(draw(root, LayerTime::at(1.0)).pixel(20, 20), qRgb(255, 0, 0));
}

TEST(LayerRender, ContentsFollowGravityAndScale)
{
    struct Case {
        ContentsGravity gravity;
        double scale;
        QRect expected; // where the green bitmap lands in the 40 x 40 layer
    };
    const Case cases[] = {
        {ContentsGravity::Resize, 1.0, QRect(0, 0, 40, 40)},
        {ContentsGravity::Center, 1.0, QRect(10, 15, 20, 10)},
        {ContentsGravity::Center, 2.0, QRect(15, 18, 10, 5)}, // 2 pixels per point: 10 x 5 points
        {ContentsGravity::ResizeAspect, 1.0, QRect(0, 10, 40, 20)},
        {ContentsGravity::ResizeAspectFill, 1.0, QRect(0, 0, 40, 40)},
    };
    for (const Case& c : cases) {
        LayerPtr root = canvas(40, 40);
        LayerPtr layer = solidLayer(40, 40, QPointF(20, 20), Color::clear());
        layer->setContents(bitmap(20, 10, Qt::green));
        layer->setContentsGravity(c.gravity);
        layer->setContentsScale(c.scale);
        root->addSublayer(layer);
        const QImage image = draw(root);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Center with scale 2 lands on half pixels (17.5 .. 22.5): skip that edge.
                if (c.scale == 2.0 && (y == 17 || y == 22))
                    continue;
                ASSERT_EQ(alphaAt(image, x, y), c.expected.contains(x, y) ? 255 : 0)
                    << int(c.gravity) << " " << x << "," << y;
            }
    }
}

TEST(LayerRender, BackgroundCornersBorderOnTopAndClippingToBounds)
{
    LayerPtr root = canvas(100, 100);
    LayerPtr layer = solidLayer(40, 40, QPointF(50, 50), red());
    layer->setCornerRadius(10);
    root->addSublayer(layer);
    QImage image = draw(root);
    EXPECT_EQ(alphaAt(image, 31, 31), 0); // the rounded corner
    EXPECT_EQ(alphaAt(image, 50, 50), 255);
    EXPECT_EQ(alphaAt(image, 50, 31), 255);

    // The border is drawn inside the bounds, above the sublayers.
    layer->setCornerRadius(0);
    layer->setBorderWidth(4);
    layer->setBorderColor(blue());
    LayerPtr cover = solidLayer(40, 40, QPointF(20, 20), green());
    layer->addSublayer(cover);
    image = draw(root);
    EXPECT_EQ(image.pixel(31, 50), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 255, 0));
    EXPECT_EQ(alphaAt(image, 29, 50), 0);

    // masksToBounds clips sublayers (and contents) to the bounds.
    cover->setBounds(QRectF(0, 0, 80, 80));
    EXPECT_EQ(alphaAt(draw(root), 15, 50), 255);
    layer->setMasksToBounds(true);
    image = draw(root);
    EXPECT_EQ(alphaAt(image, 15, 50), 0);
    EXPECT_EQ(image.pixel(40, 50), qRgb(0, 255, 0));
    layer->setCornerRadius(10); // rounded clip
    EXPECT_EQ(alphaAt(draw(root), 31, 31), 0);

    // Hidden layers draw nothing, nor do their sublayers.
    layer->setHidden(true);
    EXPECT_TRUE(draw(root).pixel(50, 50) == 0u);
}

TEST(LayerRender, SmallRoundedBoxesDrawAsTheirOutlinesDo)
{
    // Selection handles and the like are drawn from pictures kept between frames: whatever the
    // scale and sub-pixel position, they must match the outlines drawn directly, and a picture
    // must never stand in for a box of another look.
    struct BoxCase {
        const char* name;
        QSizeF size;
        double radius, edgeWidth, scale;
        QPointF position;
        Color fill, edge;
    };
    const BoxCase cases[] = {
        {"handle", {8, 8}, 2, 1, 1, {20, 20}, Color::white(), Color::black()},
        {"handle off the pixel grid", {8, 8}, 2, 1, 1, {20.3, 19.77}, Color::white(), Color::black()},
        {"handle at half zoom", {16, 16}, 4, 2, 0.5, {41.1, 40.6}, Color::white(), Color::black()},
        {"handle at double zoom", {8, 8}, 2, 1, 2, {10.45, 10.2}, red(), blue()},
        {"edge wider than the corner", {10, 6}, 2, 5, 1, {16.5, 16.5}, green(), red()},
        {"fill only", {12, 9}, 4, 0, 1.5, {14.25, 13.9}, blue(), Color::clear()},
        {"edge only", {12, 12}, 6, 1.5, 1, {22.6, 22.1}, Color::clear(), green()},
    };
    const auto paint = [](const BoxCase& c, bool antialiased, const std::function<void(QPainter&)>& draw) {
        QImage image(int(48 * c.scale), int(48 * c.scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.scale(c.scale, c.scale);
        draw(painter);
        return image;
    };
    const auto outline = [](const BoxCase& c, bool antialiased, QPainter& painter) {
        const QRectF bounds(c.position - QPointF(c.size.width() / 2, c.size.height() / 2), c.size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.fill.toQColor());
        painter.drawRoundedRect(bounds, c.radius, c.radius);
        if (c.edgeWidth > 0) {
            const double width = std::min(c.edgeWidth, std::min(c.size.width(), c.size.height()) / 2);
            QPen pen(c.edge.toQColor(), width);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const double inner = std::max(0.0, c.radius - width / 2);
            const QRectF inset = bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2);
            painter.setRenderHint(QPainter::Antialiasing, antialiased && inner > 0);
            if (inner > 0)
                painter.drawRoundedRect(inset, inner, inner);
            else
                painter.drawRect(inset);
        }
    };
    for (const BoxCase& c : cases) {
        for (const bool antialiased : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (antialiased ? ", anti-aliased" : ", aliased"));
            LayerPtr root = canvas(48, 48);
            LayerPtr box = solidLayer(c.size.width(), c.size.height(), c.position, c.fill);
            box->setCornerRadius(c.radius);
            box->setBorderWidth(c.edgeWidth);
            box->setBorderColor(c.edge);
            root->addSublayer(box);
            const QImage drawn = paint(c, antialiased, [&](QPainter& painter) { root->render(painter, LayerTime::model()); });
            const QImage expected = paint(c, antialiased, [&](QPainter& painter) { outline(c, antialiased, painter); });

            // Placed to within an eighth of a pixel: anti-aliased edge pixels may differ a little,
            // aliased ones flip only where a pixel's centre lies that close to the edge.
            // Whether a pixel of the expected picture lies on a boundary of its colours.
            const auto onABoundary = [&expected](int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (expected.rect().contains(x + dx, y + dy) && rawAt(expected, x + dx, y + dy) != rawAt(expected, x, y))
                            return true;
                return false;
            };
            int largest = 0;
            int differingInside = 0;
            long coverage[2] = {0, 0};
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = rawAt(drawn, x, y);
                    const QRgb b = rawAt(expected, x, y);
                    const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    largest = std::max(largest, difference);
                    differingInside += difference > 0 && !onABoundary(x, y) ? 1 : 0;
                    coverage[0] += qAlpha(a);
                    coverage[1] += qAlpha(b);
                }
            }
            EXPECT_EQ(differingInside, 0);
            if (antialiased) {
                EXPECT_LE(largest, 64);
            }
            EXPECT_NEAR(double(coverage[0]), double(coverage[1]), 0.06 * double(coverage[1]) + 255);
            const QPoint middle = QTransform::fromScale(c.scale, c.scale).map(c.position).toPoint();
            EXPECT_EQ(rawAt(drawn, middle.x(), middle.y()), rawAt(expected, middle.x(), middle.y()));
        }
    }
    EXPECT_GT(BoxSprites::keptCount(), 0u); // the boxes above came from pictures

    // Two boxes of one geometry and two colours, side by side and then swapped.
    LayerPtr root = canvas(48, 24);
    LayerPtr left = solidLayer(8, 8, QPointF(12, 12), red());
    LayerPtr right = solidLayer(8, 8, QPointF(36, 12), blue());
    for (const LayerPtr& box : {left, right}) {
        box->setCornerRadius(2);
        root->addSublayer(box);
    }
    for (int round = 0; round < 2; ++round) {
        const QImage image = root->renderToImage(1.0, LayerTime::model());
        EXPECT_EQ(image.pixel(12, 12), round == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(36, 12), round == 0 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
        left->setBackgroundColor(blue());
        right->setBackgroundColor(red());
    }
}

TEST(LayerRender, AnimationsShowTheirValuesAtTheChosenTime)
{
    LayerPtr root = canvas(200, 100);
    LayerPtr layer = solidLayer(20, 20, QPointF(20, 50), red());
    root->addSublayer(layer);
    layer->addAnimation(animation("position.x", {20.0, 180.0}, 2.0), "move");
    layer->addAnimation(animation("opacity", {1.0, 0.0}, 2.0), "fade");
    EXPECT_EQ(alphaAt(draw(root, LayerTime::at(0.0)), 20, 50), 255);
    const QImage middle = draw(root, LayerTime::at(1.0));
    EXPECT_EQ(alphaAt(middle, 20, 50), 0);
    EXPECT_NEAR(alphaAt(middle, 100, 50), 128, 2);
    EXPECT_EQ(alphaAt(draw(root, LayerTime::model()), 20, 50), 255); // model values ignore animations

    // A translation animated with a rotation moves in the superlayer's space, unrotated.
    LayerPtr turned = solidLayer(20, 20, QPointF(50, 50), blue());
    LayerPtr root2 = canvas(200, 100);
    root2->addSublayer(turned);
    turned->addAnimation(animation("transform.rotation.z", {0.0, M_PI / 2}), "turn");
    turned->addAnimation(animation("transform.translation.x", {0.0, 30.0}), "slide");
    const QImage end = draw(root2, LayerTime::at(1.0));
    EXPECT_EQ(alphaAt(end, 80, 50), 255); // centre (50 + 30, 50), not (50, 50 + 30)
    EXPECT_EQ(alphaAt(end, 71, 41), 255);
    EXPECT_EQ(alphaAt(end, 68, 50), 0);
    EXPECT_EQ(alphaAt(end, 92, 50), 0);
    EXPECT_EQ(alphaAt(end, 50, 80), 0);

    // Bitmaps switch at their key times.
    LayerPtr picture = solidLayer(20, 20, QPointF(10, 10), Color::clear());
    LayerPtr root3 = canvas(20, 20);
    root3->addSublayer(picture);
    KeyframeAnimation images = animation("contents", {bitmap(2, 2, Qt::red), bitmap(2, 2, Qt::blue)});
    images.setKeyTimes({0.0, 0.5});
    picture->addAnimation(images, "images");
    EXPECT_EQ(draw(root3, LayerTime::at(0.49)).pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(draw(root3, LayerTime::at(0.5)).pixel(10, 10), qRgb(0, 0, 255));
}

TEST(LayerRender, TimeComesFromTheNearestClockAndTheLayersOwnTiming)
{
    auto clock = std::make_shared<ManualClock>(0.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    sync->setBounds(QRectF(0, 0, 200, 100));
    sync->setAnchorPoint(QPointF(0, 0));
    LayerPtr layer = solidLayer(20, 20, QPointF(20, 50), red());
    sync->addSublayer(layer);
    layer->addAnimation(animation("position.x", {20.0, 180.0}, 2.0), "move");
    clock->setCurrentTime(1.0);
    EXPECT_EQ(alphaAt(sync->renderToImage(1.0, LayerTime::now()), 100, 50), 255);
    clock->setCurrentTime(2.0);
    EXPECT_EQ(alphaAt(sync->renderToImage(1.0, LayerTime::now()), 180, 50), 255);

    // A frame renderer stops the clock (speed 0) and steps the time offset.
    sync->setSpeed(0.0f);
    sync->setTimeOffset(0.5);
    EXPECT_EQ(alphaAt(sync->renderToImage(1.0, LayerTime::now()), 60, 50), 255);
    EXPECT_EQ(alphaAt(sync->renderToImage(1.0, LayerTime::at(123.0)), 60, 50), 255);
}

TEST(LayerRender, AFrameNamesTheClocksItsAnimatedLayersReadAndWhetherTheyMoved)
{
    auto clock = std::make_shared<ManualClock>(1.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    sync->setBounds(QRectF(0, 0, 100, 100));
    LayerPtr still = solidLayer(20, 20, QPointF(20, 50), red());
    LayerPtr moving = solidLayer(20, 20, QPointF(20, 50), red());
    sync->addSublayer(still);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    const auto drawnClocks = [&](const LayerPtr& root) {
        FrameClocks clocks;
        QPainter painter(&image);
        root->renderInBands(painter, 1, LayerTime::now(), &clocks);
        return clocks;
    };

    // Nothing animated: no clock matters.
    EXPECT_TRUE(drawnClocks(sync).empty());

    // An animated layer under the synchronized layer reads its clock, and only that one.
    sync->addSublayer(moving);
    moving->addAnimation(animation("position.x", {20.0, 80.0}, 2.0), "move");
    FrameClocks clocks = drawnClocks(sync);
    EXPECT_FALSE(clocks.empty());
    EXPECT_FALSE(clocks.moved());
    clock->setCurrentTime(1.5);
    EXPECT_TRUE(clocks.moved());

    // A stopped layer holds its subtree's time whatever the clock does.
    sync->setSpeed(0.0f);
    EXPECT_TRUE(drawnClocks(sync).empty());
    sync->setSpeed(1.0f);

    // Without a clock of its own, an animated tree follows the host clock, which always moves.
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, 100, 100));
    LayerPtr hosted = solidLayer(20, 20, QPointF(20, 50), red());
    root->addSublayer(hosted);
    hosted->addAnimation(animation("position.x", {20.0, 80.0}, 2.0), "move");
    clocks = drawnClocks(root);
    EXPECT_FALSE(clocks.empty());
    EXPECT_TRUE(clocks.moved());

    // Among thousands of sublayers, evaluated in parts on several threads, the one animated
    // layer at their end still names its clock.
    auto crowd = std::make_shared<SynchronizedLayer>(clock);
    crowd->setBounds(QRectF(0, 0, 100, 100));
    for (int i = 0; i < 5000; ++i)
        crowd->addSublayer(solidLayer(2, 2, QPointF(i % 100, i / 50), red()));
    FrameClocks crowdClocks;
    {
        QPainter painter(&image);
        crowd->renderInBands(painter, 4, LayerTime::now(), &crowdClocks);
    }
    EXPECT_TRUE(crowdClocks.empty());
    LayerPtr last = solidLayer(20, 20, QPointF(20, 50), red());
    last->addAnimation(animation("position.x", {20.0, 80.0}, 2.0), "move");
    crowd->addSublayer(last);
    {
        QPainter painter(&image);
        crowd->renderInBands(painter, 4, LayerTime::now(), &crowdClocks);
    }
    EXPECT_FALSE(crowdClocks.empty());
    EXPECT_FALSE(crowdClocks.moved());
    clock->setCurrentTime(1.75);
    EXPECT_TRUE(crowdClocks.moved());

    // A frame drawn at a chosen time reads no clock.
    FrameClocks fixed;
    {
        QPainter painter(&image);
        root->renderInBands(painter, 1, LayerTime::at(1.0), &fixed);
    }
    EXPECT_TRUE(fixed.empty());
}

TEST(LayerRender, BadValuesDrawNothingForThatLayerOnly)
{
    const std::vector<std::pair<const char*, std::function<void(Layer&)>>> faults = {
        {"NaN position", [](Layer& l) { l.setPosition(QPointF(NAN, 3)); }},
        {"infinite bounds", [](Layer& l) { l.setBounds(QRectF(0, 0, INFINITY, 10)); }},
        {"NaN anchor point", [](Layer& l) { l.setAnchorPoint(QPointF(0.5, NAN)); }},
        {"NaN opacity", [](Layer& l) { l.setOpacity(NAN); }},
        {"infinite transform", [](Layer& l) { l.setTransform(QTransform(INFINITY, 0, 0, 1, 0, 0)); }},
        {"singular transform", [](Layer& l) { l.setTransform(QTransform::fromScale(0, 0)); }},
        {"NaN animation", [](Layer& l) { l.addAnimation(animation("position.x", {NAN, NAN}), "x"); }},
        {"NaN bounds origin", [](Layer& l) { l.setBounds(QRectF(NAN, 0, 40, 40)); }},
        {"negative infinite position", [](Layer& l) { l.setPosition(QPointF(3, -INFINITY)); }},
        {"infinite opacity", [](Layer& l) { l.setOpacity(INFINITY); }},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        LayerPtr root = canvas(100, 50);
        LayerPtr good = solidLayer(40, 40, QPointF(25, 25), blue());
        LayerPtr bad = solidLayer(40, 40, QPointF(75, 25), red());
        LayerPtr badChild = solidLayer(10, 10, QPointF(20, 20), green());
        bad->addSublayer(badChild);
        root->addSublayer(good);
        root->addSublayer(bad);
        fault(*bad);
        const QImage image = draw(root, LayerTime::at(0.5));
        EXPECT_EQ(image.pixel(25, 25), qRgb(0, 0, 255));
        for (int y = 0; y < 50; ++y)
            for (int x = 50; x < 100; ++x)
                ASSERT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
    }

    // Empty and unusable bitmaps, zero durations, and a mask that would be its owner's ancestor
    // (refused: the owner draws unmasked).
    LayerPtr root = canvas(100, 50);
    LayerPtr owner = solidLayer(40, 40, QPointF(75, 25), red());
    LayerPtr sibling = solidLayer(40, 40, QPointF(25, 25), blue());
    sibling->setContents(QImage());
    sibling->addAnimation(animation("contents", {QImage(), QImage(0, 5, QImage::Format_RGB32)}, 0.0), "c");
    sibling->addAnimation(animation("opacity", {1.0, 1.0}, 0.0), "o");
    root->addSublayer(owner);
    root->addSublayer(sibling);
    owner->setMask(root);
    const QImage image = draw(root, LayerTime::at(0.1));
    EXPECT_EQ(image.pixel(25, 25), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(75, 25), qRgb(255, 0, 0));
    EXPECT_EQ(owner->mask(), nullptr);

    // Finite but enormous geometry, in a group with a mask, does no harm to what lies beside it.
    LayerPtr group = solidLayer(100, 50, QPointF(50, 25), Color::clear());
    group->setOpacity(0.5f);
    group->setMask(solidLayer(100, 50, QPointF(50, 25), Color::black()));
    LayerPtr huge = solidLayer(10, 10, QPointF(50, 25), red());
    huge->setTransform(QTransform::fromScale(1e15, 1e15));
    LayerPtr far = solidLayer(10, 10, QPointF(1e300, -1e300), red());
    group->addSublayer(solidLayer(10, 10, QPointF(20, 25), blue()));
    group->addSublayer(huge);
    group->addSublayer(far);
    LayerPtr root2 = canvas(100, 50);
    root2->addSublayer(group);
    const QRgb beside = rawAt(draw(root2), 20, 25);
    EXPECT_NEAR(qBlue(beside), 128, 2);
    EXPECT_NEAR(qAlpha(beside), 128, 2);
}

TEST(LayerRender, ImagesTurnedUpsideDownByAScaleDrawTheirRowsReversed)
{
    // Heights and offsets at which Qt's own nearest-pixel scaling of a flipped image read past its
    // rows (a crash in the editor during a scale through the opposite edge).
    QImage halves = bitmap(20, 20, QColor(255, 0, 0));
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    for (const double deviceHeight : {-0.3, -0.8, -1.2, -2.0, -3.0, -5.0, -40.0}) {
        for (const double offset : {0.0, 0.25, 0.5, 0.77}) {
            for (const double zoom : {1.0, 0.44}) {
                for (const bool smooth : {false, true}) {
                    SCOPED_TRACE(testing::Message() << deviceHeight << " px at " << offset << ", zoom " << zoom
                                                    << (smooth ? ", smooth" : ""));
                    LayerPtr root = canvas(400 / zoom, 300 / zoom);
                    for (int i = 0; i < 12; ++i) {
                        LayerPtr layer = solidLayer(20, 20, QPointF(20 + 30.7 * i + offset, 25 + 21.3 * i + offset), Color::clear());
                        layer->setContents(halves);
                        layer->setTransform(QTransform::fromScale(i % 2 ? -1.0 : 1.0, deviceHeight / 20.0 / zoom));
                        root->addSublayer(layer);
                    }
                    for (const int threads : {1, 4}) {
                        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
                        image.fill(Qt::white);
                        QPainter painter(&image);
                        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                        painter.scale(zoom, zoom);
                        root->renderInBands(painter, threads, LayerTime::model());
                        painter.end();
                        if (deviceHeight < -20.0 && zoom == 1.0 && !smooth) {
                            // Turned over about its centre: the blue lower half is drawn above.
                            const QPoint centre(int(20 + offset), int(25 + offset));
                            EXPECT_EQ(image.pixel(centre + QPoint(0, -15)), qRgb(0, 0, 255));
                            EXPECT_EQ(image.pixel(centre + QPoint(0, 15)), qRgb(255, 0, 0));
                        }
                    }
                }
            }
        }
    }
}

TEST(LayerRender, AnImageTurnedUpsideDownDrawsThePixelsOfItsTurnedCopyDrawnUpright)
{
    // Every pixel of the picture tells its row and column apart, so a row or column taken from a
    // neighbour shows.
    QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixel(x, y, qRgb(12 * x, 12 * y, (x * 7 + y * 3) % 256));
    const QImage turnedCopy = picture.mirrored(false, true);
    for (const double zoom : {1.0, 0.44}) {
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (smooth ? ", smooth" : ""));
            LayerPtr turned = canvas(400 / zoom, 300 / zoom);
            LayerPtr upright = canvas(400 / zoom, 300 / zoom);
            int i = 0;
            // Edges and sampling points clear of exact half pixels, where rounding alone decides.
            for (const double height : {0.3, 0.8, 1.2, 2.0, 3.0, 5.0, 9.4, 20.0, 33.3, 61.0}) {
                for (const double offset : {0.0, 0.13, 0.37, 0.77}) {
                    const QPointF position(20 + 37.1 * (i % 10) + offset, 25 + 61.3 * (i / 10) + offset);
                    const double widthScale = i % 3 == 1 ? -1.3 : 0.9;
                    for (const bool isTurned : {true, false}) {
                        LayerPtr layer = solidLayer(20, 20, position / zoom, Color::clear());
                        layer->setContents(isTurned ? picture : turnedCopy);
                        layer->setTransform(QTransform::fromScale(widthScale, (isTurned ? -height : height) / 20.0 / zoom));
                        (isTurned ? turned : upright)->addSublayer(layer);
                    }
                    ++i;
                }
            }
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(threads);
                QImage images[2];
                for (int which = 0; which < 2; ++which) {
                    images[which] = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
                    images[which].fill(Qt::white);
                    QPainter painter(&images[which]);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                    painter.scale(zoom, zoom);
                    (which == 0 ? turned : upright)->renderInBands(painter, threads, LayerTime::model());
                }
                int differing = 0;
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 400; ++x)
                        differing += images[0].pixel(x, y) != images[1].pixel(x, y) ? 1 : 0;
                // Floating-point rounding may still take one row of one layer from its neighbour
                // (a layer is 26 pixels wide at most); a sampling of its own differs all over.
                EXPECT_LE(differing, 26);
            }
        }
    }
}

TEST(LayerRender, APictureTooLargeToCopyIsDrawnTurnedWithoutACopy)
{
    // Top half red, bottom half blue, larger than the turned copies' limit: turned upside down it
    // shows blue on top, and no turned copy is kept for it.
    const int side = 2100;
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(TurnedImages::keepsTurnedCopiesOf(picture));
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, side, side / 2, Qt::red);
    LayerPtr root = canvas(400, 300);
    LayerPtr layer = solidLayer(side, side, QPointF(200, 150), Color::clear());
    layer->setContents(picture);
    layer->setTransform(QTransform::fromScale(0.1, -0.1));
    root->addSublayer(layer);
    const std::size_t keptBefore = TurnedImages::keptCount();
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        root->renderInBands(painter, threads, LayerTime::model());
        painter.end();
        EXPECT_EQ(image.pixel(200, 150 - 50), QColor(Qt::blue).rgba());
        EXPECT_EQ(image.pixel(200, 150 + 50), QColor(Qt::red).rgba());
    }
    EXPECT_EQ(TurnedImages::keptCount(), keptBefore);
}

TEST(LayerRender, ImagesAndPixelColours)
{
    LayerPtr layer = solidLayer(10.7, 5.2, QPointF(0, 0), Color{1, 0, 0, 0.5});
    EXPECT_EQ(layer->renderToImage(2.0).size(), QSize(21, 10));
    EXPECT_EQ(layer->renderToImage(2.0).format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(layer->renderToImage(0.05).isNull());
    EXPECT_TRUE(layer->renderToImage(NAN).isNull());
    layer->setBounds(QRectF(0, 0, INFINITY, 5));
    EXPECT_TRUE(layer->renderToImage(1.0).isNull());

    // colorAt reads premultiplied components of the model values.
    layer->setBounds(QRectF(0, 0, 10, 10));
    const Color inside = layer->colorAt(QPointF(5, 5));
    EXPECT_NEAR(inside.red, 0.5, 0.01);
    EXPECT_EQ(inside.green, 0.0);
    EXPECT_NEAR(inside.alpha, 0.5, 0.01);
    EXPECT_EQ(layer->colorAt(QPointF(20, 5)), Color::clear());
    EXPECT_EQ(layer->colorAt(QPointF(NAN, 5)), Color::clear());
    layer->addAnimation(animation("opacity", {0.0, 0.0}), "gone");
    EXPECT_NEAR(layer->colorAt(QPointF(5, 5)).alpha, 0.5, 0.01);
    EXPECT_EQ(layer->colorAt(QPointF(5, 5), LayerTime::at(0.5)).alpha, 0.0);
}

TEST(LayerRender, TextIsSetFromTheTopOfTheBoundsAlignedAndClipped)
{
    auto inkColumns = [](const QImage& image) {
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (alphaAt(image, x, y) > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    auto text = std::make_shared<TextLayer>();
    text->setString("HHHH");
    text->setFontName("Helvetica-Bold");
    text->setFontSize(20);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    text->setBounds(QRectF(0, 0, 200, 40));
    LayerPtr root = canvas(200, 40);
    root->addSublayer(text);

    const Font font = *FontTable::lookup("Helvetica-Bold", 20);
    const double width = font.measureSingleLine("HHHH").width();
    QRect ink = inkColumns(draw(root));
    EXPECT_NEAR(ink.left(), 1.5, 1.6);                          // H has a small side bearing
    EXPECT_NEAR(ink.bottom(), font.ascent(), 1.5);              // baseline one ascent below the top
    EXPECT_NEAR(ink.top(), font.ascent() - 0.72 * 20, 1.5);     // capital height of about 0.72 em
    text->setAlignmentMode(TextAlignment::Right);
    ink = inkColumns(draw(root));
    EXPECT_NEAR(ink.right(), 200 - 1.5, 1.6);
    text->setAlignmentMode(TextAlignment::Center);
    ink = inkColumns(draw(root));
    EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, 100, 1.0);
    EXPECT_NEAR(ink.width(), width - 3, 3);

    // Clipped to the bounds; unknown fonts fall back to Helvetica; nothing without a string or size.
    text->setBounds(QRectF(0, 0, 30, 40));
    text->setAlignmentMode(TextAlignment::Left);
    EXPECT_LT(inkColumns(draw(root)).right(), 30);
    text->setFontName("NoSuchFont");
    ASSERT_TRUE(text->resolvedFont().has_value());
    EXPECT_EQ(text->resolvedFont()->resolvedPostScriptName(), QString("NimbusSans-Regular"));
    text->setString(QString());
    EXPECT_TRUE(draw(root).pixel(5, 20) == 0u);
    text->setString("HHHH");
    text->setFontSize(0);
    EXPECT_FALSE(text->resolvedFont().has_value());
    EXPECT_EQ(inkColumns(draw(root)).right(), -1);
}

TEST(LayerRender, ShapesFillAndStrokeTheirPathWithDashes)
{
    auto shape = std::make_shared<ShapeLayer>();
    QPainterPath triangle;
    triangle.moveTo(10, 10);
    triangle.lineTo(90, 10);
    triangle.lineTo(10, 90);
    triangle.closeSubpath();
    shape->setPath(triangle);
    shape->setFillColor(red());
    shape->setAnchorPoint(QPointF(0, 0)); // zero bounds: the path is not limited to them
    LayerPtr root = canvas(100, 100);
    root->addSublayer(shape);
    expectCoverage(draw(root), {QPointF(10, 10), QPointF(90, 10), QPointF(10, 90)});

    QPainterPath line;
    line.moveTo(0, 50);
    line.lineTo(100, 50);
    shape->setPath(line);
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(blue());
    shape->setLineWidth(4);
    shape->setLineDashPattern({10, 10});
    QImage image = draw(root);
    EXPECT_EQ(alphaAt(image, 5, 50), 255);
    EXPECT_EQ(alphaAt(image, 15, 50), 0);
    EXPECT_EQ(alphaAt(image, 25, 50), 255);
    EXPECT_EQ(alphaAt(image, 25, 53), 0); // 2 points each side of the line
    shape->setLineDashPhase(10);
    image = draw(root);
    EXPECT_EQ(alphaAt(image, 5, 50), 0);
    EXPECT_EQ(alphaAt(image, 15, 50), 255);
    shape->setLineDashPattern({NAN, 3});
    EXPECT_EQ(alphaAt(draw(root), 15, 50), 255); // an unusable pattern draws a solid line
}

TEST(LayerRender, PresentationCopiesKeepClassesStructureAndTheValuesOfTheirTime)
{
    LayerPtr root = canvas(100, 100);
    auto text = std::make_shared<TextLayer>();
    text->setString("Hi");
    auto mask = std::make_shared<ShapeLayer>();
    LayerPtr child = solidLayer(10, 10, QPointF(5, 5), red());
    root->addSublayer(text);
    root->addSublayer(child);
    child->setMask(mask);
    child->addAnimation(animation("position", {QPointF(0, 0), QPointF(100, 50)}), "move");
    child->addAnimation(animation("bounds", {QRectF(0, 0, 10, 10), QRectF(0, 0, 30, 10)}), "grow");

    const LayerPtr copy = root->presentation(LayerTime::at(0.5));
    ASSERT_EQ(copy->sublayerCount(), 2u);
    const auto textCopy = std::dynamic_pointer_cast<TextLayer>(copy->sublayers()[0]);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(textCopy->string(), QString("Hi"));
    const LayerPtr childCopy = copy->sublayers()[1];
    EXPECT_EQ(childCopy->position(), QPointF(50, 25));
    EXPECT_EQ(childCopy->bounds(), QRectF(0, 0, 20, 10));
    EXPECT_TRUE(childCopy->animationKeys().isEmpty());
    EXPECT_EQ(childCopy->superlayer(), copy);
    ASSERT_NE(std::dynamic_pointer_cast<ShapeLayer>(childCopy->mask()), nullptr);
    EXPECT_EQ(childCopy->mask()->modelLayer(), mask);
    // The model is untouched; a copy of a copy still names the model layer.
    EXPECT_EQ(child->position(), QPointF(5, 5));
    EXPECT_EQ(childCopy->presentation(LayerTime::model())->modelLayer(), child);
    // Model values: presentation(model()) equals the model.
    EXPECT_EQ(root->presentation(LayerTime::model())->sublayers()[1]->position(), QPointF(5, 5));
}

// What a tree shows, layer by layer (masks included): the class, the layer copied, the values
// and what a text layer writes; two copies that list the same lines draw the same.
QStringList describedTree(const Layer& layer, int depth = 0)
{
    const QRectF b = layer.bounds();
    const auto* text = dynamic_cast<const TextLayer*>(&layer);
    QStringList lines{QStringLiteral("%1%2 of %3 at %4,%5 in %6,%7,%8,%9 z%10 o%11 h%12 bg%13 %14")
                          .arg(QString(depth * 2, QLatin1Char(' ')), layer.className())
                          .arg(quintptr(layer.modelLayer().get()))
                          .arg(layer.position().x())
                          .arg(layer.position().y())
                          .arg(b.x())
                          .arg(b.y())
                          .arg(b.width())
                          .arg(b.height())
                          .arg(layer.zPosition())
                          .arg(layer.opacity())
                          .arg(int(layer.isHidden()))
                          .arg(layer.backgroundColor().color().toQColor().name(QColor::HexArgb))
                          .arg(text ? text->string() : QString())};
    for (const LayerPtr& sublayer : layer.sublayers())
        lines += describedTree(*sublayer, depth + 1);
    if (const LayerPtr mask = layer.mask())
        lines += QStringLiteral("%1mask:").arg(QString(depth * 2, QLatin1Char(' '))) + describedTree(*mask, depth + 1).join('|');
    return lines;
}

// Whether every sublayer of the tree names its holder as its superlayer, and every mask its owner
// (through the mask's own sublayers: a mask has no superlayer).
bool linksHold(const Layer& layer)
{
    for (const LayerPtr& sublayer : layer.sublayers()) {
        if (sublayer->superlayer().get() != &layer || !linksHold(*sublayer))
            return false;
    }
    return !layer.mask() || (!layer.mask()->superlayer() && linksHold(*layer.mask()));
}

// Layers a preview leaves out, with their subtrees: here, those at z position 99.
bool atZ99(const Layer& layer) { return layer.zPosition() == 99.0; }

// Every layer of a copy, masks included.
void collectLayers(const LayerPtr& layer, std::vector<const Layer*>& into)
{
    into.push_back(layer.get());
    for (const LayerPtr& sublayer : layer->sublayers())
        collectLayers(sublayer, into);
    if (layer->mask())
        collectLayers(layer->mask(), into);
}

TEST(LayerRender, ARefreshedCopyShowsWhatAFreshCopyShowsAndMakesOnlyTheLayersItLacks)
{
    // A root with six children: plain layers with a sublayer each, a text layer, one child masked
    // by a shape layer (a class that is copied anew each time) and one left out.
    LayerPtr root = canvas(120, 80);
    std::vector<LayerPtr> children;
    for (int i = 0; i < 4; ++i) {
        LayerPtr child = solidLayer(10, 10, QPointF(10 + 20 * i, 20), i % 2 ? red() : blue());
        child->addSublayer(solidLayer(4, 4, QPointF(2, 2), green()));
        children.push_back(child);
    }
    auto text = std::make_shared<TextLayer>();
    text->setString("one");
    text->setBounds(QRectF(0, 0, 40, 20));
    children.push_back(text);
    LayerPtr hidden = solidLayer(30, 30, QPointF(60, 60), green());
    hidden->setZPosition(99);
    children.push_back(hidden);
    for (const LayerPtr& child : children)
        root->addSublayer(child);
    children[1]->setMask(std::make_shared<ShapeLayer>());

    LayerPtr holder; // a layer the cases move others into
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::size_t made; // a shape layer is made anew whenever it changed
    };
    QImage picture(6, 6, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, 0},
        {"every layer moved", [&] { for (const LayerPtr& child : children) child->setPosition(child->position() + QPointF(3, 1)); }, 0},
        {"a layer brought to the front", [&] { root->addSublayer(children[0]); }, 0},
        {"the text rewritten", [&] { text->setString("two"); }, 0},
        {"a layer removed, a new one added", [&] {
             children[2]->removeFromSuperlayer();
             root->insertSublayer(solidLayer(8, 8, QPointF(5, 5), red()), 1);
         }, 1},
        {"a layer left out now", [&] { children[3]->setZPosition(99); }, 0},
        {"a left-out layer shown again", [&] { hidden->setZPosition(0); }, 1},
        {"a sublayer taken away from its layer", [&] { children[0]->sublayerAt(0)->removeFromSuperlayer(); }, 0},
        {"two layers moved into a new layer", [&] {
             holder = solidLayer(60, 30, QPointF(30, 20), green());
             root->insertSublayer(holder, 0);
             holder->addSublayer(children[1]);
             holder->addSublayer(children[0]);
         }, 1},
        {"a layer moved into another layer", [&] { children[4]->addSublayer(children[5]); }, 0},
        {"a change deep in a subtree", [&] { children[1]->sublayerAt(0)->setBackgroundColor(Fill(red())); }, 0},
        {"the contents of a layer", [&] { children[2]->setContents(picture); }, 0},
        {"the mask changed", [&] { std::static_pointer_cast<ShapeLayer>(children[1]->mask())->setLineWidth(3); }, 1},
        {"a new mask", [&] { children[4]->setMask(std::make_shared<ShapeLayer>()); }, 1},
        {"a left-out layer changed", [&] { children[3]->setPosition(QPointF(1, 2)); }, 0},
        {"the layers moved out again", [&] {
             root->addSublayer(children[0]);
             root->addSublayer(children[1]);
             root->addSublayer(children[5]);
             holder->removeFromSuperlayer();
         }, 0},
    };

    LayerPtr copy = root->presentation(LayerTime::model(), &atZ99);
    LayerPtr copyOfCopy = copy->presentation(LayerTime::model());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::vector<const Layer*> before;
        collectLayers(copy, before);
        c.apply();
        std::size_t made = 0;
        const LayerPtr refreshed = root->refreshPresentation(copy, LayerTime::model(), &atZ99, &made);
        EXPECT_EQ(refreshed, copy) << "the copy itself is brought up to date";
        EXPECT_EQ(made, c.made) << "only the missing layers are made";
        const LayerPtr fresh = root->presentation(LayerTime::model(), &atZ99);
        EXPECT_EQ(describedTree(*refreshed), describedTree(*fresh));
        EXPECT_EQ(draw(refreshed), draw(fresh));
        EXPECT_TRUE(linksHold(*refreshed)) << "each layer's superlayer (or masked layer) is the one holding it";
        std::vector<const Layer*> after;
        collectLayers(refreshed, after);
        std::size_t kept = 0;
        for (const Layer* layer : after)
            kept += std::count(before.begin(), before.end(), layer);
        EXPECT_EQ(kept + made, after.size()) << "every other layer of the copy was there before";
        // A copy made of the copy follows the copy's own changes.
        copyOfCopy = refreshed->refreshPresentation(copyOfCopy, LayerTime::model(), nullptr);
        EXPECT_EQ(describedTree(*copyOfCopy), describedTree(*refreshed->presentation(LayerTime::model())));
        copy = refreshed;
    }
    // A layer that is no copy is never written over: a new copy is made instead.
    const LayerPtr fromModel = root->refreshPresentation(children[0], LayerTime::model(), &atZ99);
    EXPECT_NE(fromModel, children[0]);
    EXPECT_FALSE(children[0]->isPresentationCopy());
    EXPECT_EQ(describedTree(*fromModel), describedTree(*root->presentation(LayerTime::model(), &atZ99)));
}

// A root holding `count` layers of three each (a layer, its sublayer, and that one's sublayer)
// and, as an editor draws over them, a left-out layer beside each.
struct WideTree {
    LayerPtr root = canvas(200, 100);
    std::vector<LayerPtr> items;
    std::vector<LayerPtr> overlays;

    explicit WideTree(int count)
    {
        for (int i = 0; i < count; ++i) {
            LayerPtr item = solidLayer(6, 6, QPointF(4 + 7 * (i % 25), 4 + 7 * (i / 25)), i % 2 ? red() : blue());
            LayerPtr inner = solidLayer(4, 4, QPointF(3, 3), green());
            inner->addSublayer(solidLayer(2, 2, QPointF(2, 2), red()));
            item->addSublayer(inner);
            root->addSublayer(item);
            items.push_back(item);
            LayerPtr overlay = solidLayer(8, 8, item->position(), green());
            overlay->setZPosition(99);
            root->addSublayer(overlay);
            overlays.push_back(overlay);
        }
    }
};

// Brings `copy` up to date with the tree in steps of at most `limit` layers; the layers made anew.
// `afterFirstStep`, when given, changes the tree between the first step and the next.
std::size_t refreshInSteps(const WideTree& tree, LayerPtr& copy, std::size_t limit, const std::function<void()>& afterFirstStep = {})
{
    std::size_t made = 0;
    for (int step = 0; step < 1000; ++step) {
        Layer::PresentationRefresh steps;
        steps.limit = limit;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, steps);
        made += steps.made;
        if (step == 0 && afterFirstStep) {
            EXPECT_FALSE(steps.finished) << "the first step stops before the layers the change is about";
            afterFirstStep();
        } else if (steps.finished) {
            return made;
        }
    }
    ADD_FAILURE() << "the copy in steps never ends";
    return made;
}

// The copy shows what a fresh copy of the tree shows: the same layers, the same pixels, and its
// links hold.
void expectLikeAFreshCopy(const WideTree& tree, const LayerPtr& copy)
{
    const LayerPtr fresh = tree.root->presentation(LayerTime::model(), &atZ99);
    EXPECT_EQ(describedTree(*copy), describedTree(*fresh));
    EXPECT_EQ(draw(copy), draw(fresh));
    EXPECT_TRUE(linksHold(*copy));
}

TEST(LayerRender, ARefreshVisitsOnlyThePathsToWhatChanged)
{
    WideTree tree(40);
    LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::size_t visited;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, 0},
        {"the innermost layer of one item", [&] { tree.items[7]->sublayerAt(0)->sublayerAt(0)->setOpacity(0.5f); }, 4},
        {"one item moved", [&] { tree.items[3]->setPosition(QPointF(50, 50)); }, 2},
        {"every left-out layer moved", [&] { for (const LayerPtr& o : tree.overlays) o->setPosition(o->position() + QPointF(1, 0)); }, 1},
        {"a left-out layer added and one taken away", [&] {
             tree.overlays.front()->removeFromSuperlayer();
             LayerPtr more = solidLayer(3, 3, QPointF(1, 1), red());
             more->setZPosition(99);
             tree.root->addSublayer(more);
         }, 1},
        {"two items swapped", [&] { tree.root->insertSublayer(tree.items[1], 0); }, 1},
        {"an item moved into another", [&] { tree.items[5]->addSublayer(tree.items[6]); }, 2},
        {"an item's sublayer made its mask", [&] { tree.items[9]->setMask(tree.items[9]->sublayerAt(0)); }, 2},
        {"a layer deep in an item taken out, the item taken away", [&] {
             tree.root->addSublayer(tree.items[8]->sublayerAt(0)->sublayerAt(0));
             tree.items[8]->removeFromSuperlayer();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        Layer::PresentationRefresh steps;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, steps);
        EXPECT_TRUE(steps.finished);
        EXPECT_EQ(steps.visited, c.visited) << "unchanged subtrees are kept as they stand";
        EXPECT_EQ(steps.made, 0u);
        EXPECT_EQ(describedTree(*copy), describedTree(*tree.root->presentation(LayerTime::model(), &atZ99)));
        EXPECT_TRUE(linksHold(*copy));
    }
    // At any other time than the model's every layer is visited: animations move on their own.
    Layer::PresentationRefresh steps;
    LayerPtr timed = tree.root->presentation(LayerTime::at(1.0), &atZ99);
    timed = tree.root->refreshPresentation(timed, LayerTime::at(1.0), &atZ99, steps);
    std::vector<const Layer*> all;
    collectLayers(timed, all);
    EXPECT_EQ(steps.visited, all.size());
}

TEST(LayerRender, ARefreshInStepsEndsWithWhatAFreshCopyShows)
{
    // Each case: the most layers per step, whether the tree changes between steps, and how many
    // layers a move of everything into a new layer makes anew: the new layer, and the item taken
    // away while the first copy was made when no copy of it was made before it went (a copy made
    // of it is kept, and taken back when the item is put back).
    struct Case {
        std::size_t limit;
        bool changing;
        std::size_t madeByTheMove;
    };
    for (const Case c : {Case{1, false, 1}, Case{7, false, 1}, Case{7, true, 4}, Case{50, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.changing ? ", changing" : ""));
        WideTree tree(30);
        LayerPtr copy; // the first copy is made in steps too
        int step = 0;
        for (bool finished = false; !finished; ++step) {
            Layer::PresentationRefresh steps;
            steps.limit = c.limit;
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, steps);
            EXPECT_LE(steps.copied, c.limit + 2) << "a step stops near its limit";
            finished = steps.finished;
            if (c.changing && step < 12) {
                // A move, a layer taken away, one added, one put into another, a mask.
                const std::size_t i = std::size_t(step) % tree.items.size();
                tree.items[i]->setPosition(tree.items[i]->position() + QPointF(1, 1));
                if (step == 2)
                    tree.items[20]->removeFromSuperlayer();
                if (step == 4)
                    tree.root->insertSublayer(solidLayer(5, 5, QPointF(90, 90), green()), 3);
                if (step == 6)
                    tree.items[11]->addSublayer(tree.items[12]);
                if (step == 8)
                    tree.items[2]->setMask(solidLayer(3, 3, QPointF(1, 1), red()));
                finished = false;
            }
            ASSERT_LT(step, 1000);
        }
        EXPECT_GT(step, c.limit < 50 ? 2 : 0);
        // Everything moved into a new layer, then out of it again, the copy brought up to date in
        // steps each time: no layer but the new one is made anew.
        const LayerPtr group = solidLayer(150, 80, QPointF(80, 45), blue());
        tree.root->addSublayer(group);
        for (const LayerPtr& item : tree.items)
            group->addSublayer(item);
        EXPECT_EQ(refreshInSteps(tree, copy, c.limit), c.madeByTheMove);
        expectLikeAFreshCopy(tree, copy);
        for (const LayerPtr& item : tree.items)
            tree.root->addSublayer(item);
        group->removeFromSuperlayer();
        EXPECT_EQ(refreshInSteps(tree, copy, c.limit), 0u);
        expectLikeAFreshCopy(tree, copy);
    }
}

// How often a refresh asked whether to leave a layer out: once per layer it walks past.
std::size_t g_leaveOutAsked = 0;
bool atZ99Asked(const Layer& layer)
{
    ++g_leaveOutAsked;
    return atZ99(layer);
}

TEST(LayerRender, EachStepGoesOnWhereTheLastStoppedWhileNothingChanges)
{
    // A wide tree copied in steps, nothing changing between them: each step takes the copies the
    // steps before it finished as they stand, and walks only on from where the last one stopped.
    // The layers are asked about about once each, however many steps (walking the finished part
    // again each step asks about them as many times as there are steps).
    struct Case {
        const char* what;
        bool fromACopy; // else the first copy is made in steps
        std::size_t limit;
    };
    for (const Case c : {Case{"first copy", false, 1}, Case{"first copy", false, 7}, Case{"first copy", false, 60},
                         Case{"every item moved", true, 1}, Case{"every item moved", true, 7}}) {
        SCOPED_TRACE(testing::Message() << c.what << ", limit " << c.limit);
        WideTree tree(150);
        LayerPtr copy;
        if (c.fromACopy) {
            copy = tree.root->presentation(LayerTime::model(), &atZ99Asked);
            for (const LayerPtr& item : tree.items)
                item->setPosition(item->position() + QPointF(1, 0));
        }
        std::vector<const Layer*> layers;
        collectLayers(tree.root, layers);
        g_leaveOutAsked = 0;
        std::size_t stepsTaken = 0;
        for (bool finished = false; !finished; ++stepsTaken) {
            Layer::PresentationRefresh steps;
            steps.limit = c.limit;
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
            finished = steps.finished;
            ASSERT_LT(stepsTaken, 10000u);
        }
        EXPECT_GT(stepsTaken, 2u);
        // Each layer once, and on each step the few on the way down to where the last one stopped.
        EXPECT_LE(g_leaveOutAsked, layers.size() + 3 * stepsTaken);
        const LayerPtr fresh = tree.root->presentation(LayerTime::model(), &atZ99);
        EXPECT_EQ(describedTree(*copy), describedTree(*fresh));
        EXPECT_TRUE(linksHold(*copy));
    }
}

TEST(LayerRender, AStepWalksPastAtMostItsLimitOfSublayersWhereTheRestStaysInOrder)
{
    // A list of 300 sublayers changed without a layer to copy: a step walks past at most its
    // limit (and finishes the item it is in) and the next goes on from there, each sublayer
    // asked about once; where the copies no longer stand in their order the walk is not cut (the
    // copies not reached would have to be set aside, at the cost of all that is left, each step).
    struct Case {
        const char* change;
        std::function<void(WideTree&)> apply;
        bool inSteps;
    };
    const std::vector<Case> cases = {
        {"a left-out layer added at the end", [](WideTree& tree) {
             LayerPtr more = solidLayer(3, 3, QPointF(1, 1), red());
             more->setZPosition(99);
             tree.root->addSublayer(more);
         }, true},
        {"the left-out layers taken away", [](WideTree& tree) { Layer::removeFromSuperlayers(tree.overlays); }, true},
        {"an item moved to the front", [](WideTree& tree) { tree.root->insertSublayer(tree.items[90], 0); }, false},
    };
    const std::size_t walkLimit = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WideTree tree(150);
        LayerPtr copy = tree.root->refreshPresentation(nullptr, LayerTime::model(), &atZ99Asked);
        c.apply(tree);
        g_leaveOutAsked = 0;
        std::size_t stepsTaken = 0;
        for (bool finished = false; !finished; ++stepsTaken) {
            Layer::PresentationRefresh steps;
            steps.walkLimit = walkLimit;
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
            if (c.inSteps) {
                EXPECT_LE(steps.walked, walkLimit + 3) << "a step walks past its limit by the item it is in at most";
            }
            finished = steps.finished;
            ASSERT_LT(stepsTaken, 1000u);
        }
        if (c.inSteps) {
            EXPECT_GE(stepsTaken, tree.root->sublayerCount() / walkLimit);
            EXPECT_LE(g_leaveOutAsked, tree.root->sublayerCount() + 3 * stepsTaken) << "each sublayer asked about once";
        } else {
            EXPECT_EQ(stepsTaken, 1u);
        }
        const LayerPtr fresh = tree.root->presentation(LayerTime::model(), &atZ99);
        EXPECT_EQ(describedTree(*copy), describedTree(*fresh));
        EXPECT_TRUE(linksHold(*copy));
    }
}

// A change of a wide tree, and how many times a refresh of its copy after it asks whether to leave
// a layer out, and how many layers it makes anew.
struct AskedCase {
    const char* change;
    std::function<void(WideTree&)> apply;
    std::size_t asked;
    std::size_t made;
};

TEST(LayerRender, AMoveOfEveryItemLeavesWhatIsInsideThemUnvisited)
{
    // Every item moved (its own properties), and a change below some of them: a refresh asks
    // about the root's sublayers (40 items, 40 left-out layers) and below only the items whose
    // insides changed; the copy ends as a fresh one.
    const std::vector<AskedCase> cases = {
        {"nothing else", [](WideTree&) {}, 80, 0},
        {"an item's inner layer faded", [](WideTree& tree) { tree.items[3]->sublayerAt(0)->setOpacity(0.5f); }, 81, 0},
        {"the innermost layer of an item moved",
         [](WideTree& tree) { tree.items[4]->sublayerAt(0)->sublayerAt(0)->setPosition(QPointF(1, 1)); }, 82, 0},
        {"a layer added into an item", [](WideTree& tree) { tree.items[5]->addSublayer(solidLayer(2, 2, QPointF(1, 1), red())); }, 82, 1},
        {"an item's inner layer made its mask", [](WideTree& tree) { tree.items[6]->setMask(tree.items[6]->sublayerAt(0)); }, 81, 0},
        {"an item's inner layer moved into another item", [](WideTree& tree) { tree.items[8]->addSublayer(tree.items[7]->sublayerAt(0)); }, 82, 0},
    };
    for (const AskedCase& c : cases) {
        SCOPED_TRACE(c.change);
        WideTree tree(40);
        LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99Asked);
        for (const LayerPtr& item : tree.items)
            item->setPosition(item->position() + QPointF(1, 0));
        c.apply(tree);
        g_leaveOutAsked = 0;
        Layer::PresentationRefresh steps;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
        EXPECT_EQ(g_leaveOutAsked, c.asked);
        EXPECT_EQ(steps.made, c.made);
        const LayerPtr fresh = tree.root->presentation(LayerTime::model(), &atZ99Asked);
        EXPECT_EQ(describedTree(*copy), describedTree(*fresh));
        EXPECT_EQ(draw(copy), draw(fresh));
        EXPECT_TRUE(linksHold(*copy));
        // Brought up to date again after one more move of every item: still as a fresh copy.
        for (const LayerPtr& item : tree.items)
            item->setPosition(item->position() + QPointF(0, 1));
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
        EXPECT_EQ(describedTree(*copy), describedTree(*tree.root->presentation(LayerTime::model(), &atZ99Asked)));
    }
}

TEST(LayerRender, ACopyOfALayerWithManySublayersAsksOnlyAboutThoseThatChanged)
{
    // A root of 200 sublayers (100 items, 100 left-out layers), its copy brought up to date after
    // each change in turn: the refresh asks whether to leave out only the sublayers that changed
    // (it finds them without walking past the others), or all of them where the list of
    // sublayers changed or a sublayer is to be taken in or left out (and, below a sublayer that
    // changed, about the sublayers of each layer on the way down). The copy ends as a fresh one.
    const std::size_t all = 200;
    const std::vector<AskedCase> cases = {
        {"one item moved", [](WideTree& tree) { tree.items[7]->setPosition(QPointF(50, 50)); }, 1, 0},
        {"the same item moved again", [](WideTree& tree) { tree.items[7]->setPosition(QPointF(60, 40)); }, 1, 0},
        {"the same item moved twice more, and a left-out layer", [](WideTree& tree) {
             tree.items[7]->setPosition(QPointF(61, 40));
             tree.overlays[7]->setPosition(QPointF(61, 40));
             tree.items[7]->setPosition(QPointF(62, 40));
         }, 2, 0},
        {"an item's innermost layer faded", [](WideTree& tree) { tree.items[30]->sublayerAt(0)->sublayerAt(0)->setOpacity(0.5f); }, 3, 0},
        {"an item's inner layer moved into another item", [](WideTree& tree) { tree.items[41]->addSublayer(tree.items[40]->sublayerAt(0)); }, 4, 0},
        {"an item given a mask, then the mask moved", [](WideTree& tree) {
             tree.items[50]->setMask(solidLayer(3, 3, QPointF(1, 1), red()));
             tree.items[50]->mask()->setPosition(QPointF(2, 2));
         }, 3, 1},
        {"an item moved to the front of the list", [](WideTree& tree) { tree.root->insertSublayer(tree.items[60], 0); }, all, 0},
        {"an item moved after the list changed", [](WideTree& tree) { tree.items[61]->setPosition(QPointF(5, 5)); }, 1, 0},
        {"a left-out layer added, then moved", [](WideTree& tree) {
             LayerPtr more = solidLayer(3, 3, QPointF(1, 1), red());
             more->setZPosition(99);
             tree.root->addSublayer(more);
             more->setPosition(QPointF(2, 2));
             tree.overlays.push_back(more);
         }, all + 1, 0},
        {"that layer moved again, and an item", [](WideTree& tree) {
             tree.overlays.back()->setPosition(QPointF(3, 3));
             tree.items[62]->setPosition(QPointF(6, 6));
         }, 2, 0},
        {"an item to be left out", [](WideTree& tree) { tree.items[70]->setZPosition(99); }, 1 + all + 1, 0},
        {"a left-out layer to be taken in", [](WideTree& tree) { tree.overlays[71]->setZPosition(0); }, 1 + all + 1, 1},
        {"every item moved twice: more changes than sublayers", [](WideTree& tree) {
             for (int round = 0; round < 2; ++round) {
                 for (const LayerPtr& item : tree.items)
                     item->setPosition(item->position() + QPointF(1, 0));
                 for (const LayerPtr& overlay : tree.overlays)
                     overlay->setPosition(overlay->position() + QPointF(1, 0));
             }
         }, all + 1, 0},
        {"one item moved after that", [](WideTree& tree) { tree.items[80]->setPosition(QPointF(9, 9)); }, 1, 0},
    };
    WideTree tree(100);
    LayerPtr copy = tree.root->refreshPresentation(nullptr, LayerTime::model(), &atZ99Asked);
    LayerPtr second = tree.root->refreshPresentation(nullptr, LayerTime::model(), &atZ99Asked);
    for (const AskedCase& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(tree);
        g_leaveOutAsked = 0;
        Layer::PresentationRefresh steps;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
        EXPECT_TRUE(steps.finished);
        EXPECT_EQ(steps.made, c.made);
        EXPECT_EQ(g_leaveOutAsked, c.asked);
        const LayerPtr fresh = tree.root->presentation(LayerTime::model(), &atZ99);
        EXPECT_EQ(describedTree(*copy), describedTree(*fresh));
        EXPECT_EQ(draw(copy), draw(fresh));
        EXPECT_TRUE(linksHold(*copy));
    }
    // A second copy brought up to date only now takes in everything since it was made.
    second = tree.root->refreshPresentation(second, LayerTime::model(), &atZ99Asked);
    EXPECT_EQ(describedTree(*second), describedTree(*tree.root->presentation(LayerTime::model(), &atZ99)));
    EXPECT_TRUE(linksHold(*second));

    // In steps: every item moved, the copy brought up to date a few layers at a time with one
    // more move between the steps; then a move of one item is found at once again.
    for (const LayerPtr& item : tree.items)
        item->setPosition(item->position() + QPointF(0, 1));
    for (int step = 0;; ++step) {
        Layer::PresentationRefresh steps;
        steps.limit = 7;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked, steps);
        if (steps.finished)
            break;
        ASSERT_LT(step, 1000);
        tree.items[std::size_t(90 + step % 10)]->setPosition(QPointF(30, 30 + step));
    }
    expectLikeAFreshCopy(tree, copy);
    tree.items[3]->setPosition(QPointF(20, 20));
    g_leaveOutAsked = 0;
    copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99Asked);
    EXPECT_EQ(g_leaveOutAsked, 1u);
    expectLikeAFreshCopy(tree, copy);
}

TEST(LayerRender, CopiesSetAsideByOneStepAreTakenBackByTheNextAfterAChange)
{
    // Everything is moved into a new layer: the first step stops after a few items and sets the
    // copies of the others aside, for the steps after it. The change between the steps reaches
    // into those copies; the copy in steps still ends as a fresh one, with only the new layer
    // made anew.
    struct Case {
        const char* change;
        std::function<void(WideTree&, const LayerPtr& group)> apply;
    };
    const std::vector<Case> cases = {
        {"nothing", [](WideTree&, const LayerPtr&) {}},
        {"a layer deep in an item set aside taken out, the item taken away",
         [](WideTree& tree, const LayerPtr& group) {
             group->addSublayer(tree.items[20]->sublayerAt(0)->sublayerAt(0));
             tree.items[20]->removeFromSuperlayer();
         }},
        {"an item set aside moved into another one set aside",
         [](WideTree& tree, const LayerPtr&) { tree.items[25]->addSublayer(tree.items[17]); }},
        {"an item's inner layer made the mask of another item set aside",
         [](WideTree& tree, const LayerPtr&) { tree.items[22]->setMask(tree.items[23]->sublayerAt(0)); }},
        {"an item taken away and put back in front",
         [](WideTree& tree, const LayerPtr& group) {
             tree.items[19]->removeFromSuperlayer();
             group->insertSublayer(tree.items[19], 0);
         }},
        {"an item already placed moved into one set aside",
         [](WideTree& tree, const LayerPtr&) { tree.items[28]->addSublayer(tree.items[1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WideTree tree(30);
        LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
        const LayerPtr group = solidLayer(150, 80, QPointF(80, 45), blue());
        tree.root->addSublayer(group);
        for (const LayerPtr& item : tree.items)
            group->addSublayer(item);
        EXPECT_EQ(refreshInSteps(tree, copy, 5, [&] { c.apply(tree, group); }), 1u) << "the new layer only";
        expectLikeAFreshCopy(tree, copy);
    }
}

TEST(LayerRender, ALayerMovedBetweenGroupsIsLookedForInTheGroupsThatChangedOnly)
{
    // A canvas of 40 groups of 30 items (each with a layer inside). An item of a late group goes
    // into an early one and a few items change: the first step meets the moved item before the
    // group it left, so that the place waits for its copy, and stops among the groups, setting
    // those not reached aside. The moved item's copy is then looked for inside the copies of the
    // groups that changed, not inside every group set aside; the copy still ends as a fresh one,
    // with no layer made anew.
    LayerPtr root = canvas(400, 400);
    std::vector<LayerPtr> groups;
    for (int g = 0; g < 40; ++g) {
        LayerPtr group = canvas(400, 400);
        for (int i = 0; i < 30; ++i) {
            LayerPtr item = solidLayer(4, 4, QPointF(g * 9 + 2, i * 12 + 2), green());
            item->addSublayer(solidLayer(2, 2, QPointF(1, 1), red()));
            group->addSublayer(item);
        }
        root->addSublayer(group);
        groups.push_back(group);
    }
    LayerPtr copy = root->presentation(LayerTime::model(), nullptr);
    groups[2]->insertSublayer(groups[30]->sublayerAt(7), 3);
    for (int g = 3; g < 6; ++g) {
        for (int i = 0; i < 30; ++i)
            groups[std::size_t(g)]->sublayerAt(std::size_t(i))->setPosition(QPointF(g, i));
    }
    std::size_t indexed = 0;
    std::size_t made = 0;
    std::size_t stepsTaken = 0;
    for (bool finished = false; !finished; ++stepsTaken) {
        Layer::PresentationRefresh steps;
        steps.limit = 20;
        copy = root->refreshPresentation(copy, LayerTime::model(), nullptr, steps);
        indexed += steps.indexed;
        made += steps.made;
        finished = steps.finished;
        ASSERT_LT(stepsTaken, 1000u);
    }
    EXPECT_GT(stepsTaken, 2u);
    EXPECT_EQ(made, 0u);
    // At most the groups that changed (the one the item left, the three whose items moved), each
    // with its items and what is inside them; the 30-odd unchanged groups set aside are not walked.
    EXPECT_LE(indexed, 4u * 60);
    EXPECT_EQ(describedTree(*copy), describedTree(*root->presentation(LayerTime::model(), nullptr)));
    EXPECT_TRUE(linksHold(*copy));
}

// A group at `position` of `count` items in a row at height `y`, each with a layer inside holding
// another; the items are added to `items`.
LayerPtr groupOfItems(QPointF position, int count, double y, std::vector<LayerPtr>& items)
{
    LayerPtr group = solidLayer(140, 80, position, blue());
    for (int i = 0; i < count; ++i) {
        LayerPtr item = solidLayer(6, 6, QPointF(4 + 7 * i, y), i % 2 ? red() : green());
        LayerPtr inner = solidLayer(4, 4, QPointF(3, 3), green());
        inner->addSublayer(solidLayer(2, 2, QPointF(2, 2), red()));
        item->addSublayer(inner);
        group->addSublayer(item);
        items.push_back(item);
    }
    return group;
}

// A canvas of two groups of 20 items (each with a layer inside, holding another), and a copy.
struct GroupsOfItems {
    static constexpr std::size_t kItemsPerGroup = 20;
    // A change made besides, and how many places a refresh then notes inside the copies set aside.
    struct Change {
        const char* change;
        std::function<void(std::vector<LayerPtr>& items, const LayerPtr& root)> alsoChange;
        std::size_t indexed;
    };
    LayerPtr root = canvas(300, 200);
    std::vector<LayerPtr> groups;
    std::vector<LayerPtr> items;
    LayerPtr copy;

    GroupsOfItems()
    {
        for (int g = 0; g < 2; ++g) {
            groups.push_back(groupOfItems(QPointF(75 + 150 * g, 100), int(kItemsPerGroup), 10 + 9 * g, items));
            root->addSublayer(groups.back());
        }
        copy = root->presentation(LayerTime::model(), nullptr);
    }
    // Every item moves to the canvas where it shows, the groups go; answers the items' positions
    // in their groups.
    std::vector<QPointF> takeApart()
    {
        std::vector<QPointF> positions;
        for (const LayerPtr& item : items) {
            positions.push_back(item->position());
            item->setPosition(item->position() + item->superlayer()->position());
            root->addSublayer(item);
        }
        for (const LayerPtr& group : groups)
            group->removeFromSuperlayer();
        return positions;
    }
    // The groups come back with their items where they were (an undo of takeApart).
    void putBack(const std::vector<QPointF>& positions)
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i]->setPosition(positions[i]);
            groups[i / kItemsPerGroup]->addSublayer(items[i]);
        }
        for (const LayerPtr& group : groups)
            root->addSublayer(group);
    }
    // Brings the copy up to date: it shows what a fresh copy shows, with no layer made anew and
    // `indexed` places noted inside the copies set aside.
    void expectRefreshedAsFresh(std::size_t indexed, const char* noted)
    {
        Layer::PresentationRefresh steps;
        copy = root->refreshPresentation(copy, LayerTime::model(), nullptr, steps);
        EXPECT_EQ(steps.made, 0u);
        EXPECT_EQ(steps.indexed, indexed) << noted;
        EXPECT_EQ(describedTree(*copy), describedTree(*root->presentation(LayerTime::model(), nullptr)));
        EXPECT_TRUE(linksHold(*copy));
    }
};

TEST(LayerRender, ItemsOfGroupsTakenApartAreLookedForAmongTheItemsNotInsideThem)
{
    // Two groups of 20 items (each with a layer inside, holding another) taken apart: every item
    // moves to the canvas with a new position, the groups go. The copies of the items are found
    // inside the copies of the groups set aside, which notes where each item's copy lies; what
    // lies inside an item whose layer has nothing below it changed is not walked, as nothing
    // there stands anywhere else, and what still lies in its item is not noted, as it comes back
    // with the item. The copy ends as a fresh one, with no layer made anew.
    const std::vector<GroupsOfItems::Change> cases = {
        {"the groups taken apart", [](std::vector<LayerPtr>&, const LayerPtr&) {}, 40},
        {"an item's inner layer moved to the canvas too",
         [](std::vector<LayerPtr>& items, const LayerPtr& root) { root->addSublayer(items[7]->sublayerAt(0)); }, 41},
        {"a layer deep in an item changed",
         [](std::vector<LayerPtr>& items, const LayerPtr&) { items[12]->sublayerAt(0)->sublayerAt(0)->setOpacity(0.5f); }, 40},
    };
    for (const GroupsOfItems::Change& c : cases) {
        SCOPED_TRACE(c.change);
        GroupsOfItems tree;
        tree.takeApart();
        c.alsoChange(tree.items, tree.root);
        tree.expectRefreshedAsFresh(c.indexed, "the items, and the layers that left them");
    }
}

TEST(LayerRender, GroupsPutBackAroundTheirItemsNoteOnlyTheLayersThatLeftAnItem)
{
    // Two groups of 20 items (each with a layer inside, holding another) taken apart, the copy
    // brought up to date, then put back as they were (an undo): the items' copies, set aside from
    // the canvas, still hold the layers inside them, which lie in their items as before. A layer
    // that left its item since is looked for among those copies: only such layers have their
    // places noted, not every layer lying in its item, which comes back with the item's copy.
    const std::vector<GroupsOfItems::Change> cases = {
        {"an item's inner layer moved to the canvas",
         [](std::vector<LayerPtr>& items, const LayerPtr& root) { root->addSublayer(items[7]->sublayerAt(0)); }, 1},
        {"an item's inner layer moved to the canvas, a layer deep in another item changed",
         [](std::vector<LayerPtr>& items, const LayerPtr& root) {
             root->addSublayer(items[7]->sublayerAt(0));
             items[12]->sublayerAt(0)->sublayerAt(0)->setOpacity(0.5f);
         },
         1},
    };
    for (const GroupsOfItems::Change& c : cases) {
        SCOPED_TRACE(c.change);
        GroupsOfItems tree;
        const std::vector<QPointF> positions = tree.takeApart();
        tree.copy = tree.root->refreshPresentation(tree.copy, LayerTime::model(), nullptr);
        tree.putBack(positions);
        c.alsoChange(tree.items, tree.root);
        tree.expectRefreshedAsFresh(c.indexed, "the layers that left their items only");
    }
}

// A canvas holding a layer of 80 items (enough for it to note which of them change) and one of
// three, each item holding a layer; the last of the three masked by a layer of its own.
struct ItemsInTwoHolders {
    LayerPtr root = canvas(300, 200);
    LayerPtr large = solidLayer(280, 100, QPointF(150, 60), blue());
    LayerPtr small = solidLayer(280, 60, QPointF(150, 160), blue());
    std::vector<LayerPtr> items; // the large holder's, then the small one's
    LayerPtr mask = solidLayer(4, 4, QPointF(2, 2), green());

    ItemsInTwoHolders()
    {
        for (int i = 0; i < 83; ++i) {
            LayerPtr item = solidLayer(6, 6, QPointF(4 + 3 * (i % 80), 10 + (i % 7)), i % 2 ? red() : green());
            item->addSublayer(solidLayer(2, 2, QPointF(1, 1), blue()));
            (i < 80 ? large : small)->addSublayer(item);
            items.push_back(item);
        }
        items.back()->setMask(mask);
        root->addSublayer(large);
        root->addSublayer(small);
    }
};

TEST(LayerRender, ZPositionsSetTogetherChangeTheTreeAsSetOneByOne)
{
    // The same z positions given to two like trees, one layer after the other on the first and
    // together on the second, between two refreshes of a copy of each (the first of which visits
    // the large holder, so that the second visits only the items it noted as changed): both
    // count the same changes, and both copies end as fresh ones after the same visits.
    using ZPositions = std::vector<std::pair<std::size_t, double>>; // item (83: the mask), z
    const auto everyOther = [] {
        ZPositions z;
        for (std::size_t i = 0; i < 80; i += 2)
            z.emplace_back(i, 80.0 - double(i));
        return z;
    }();
    const std::vector<std::pair<const char*, ZPositions>> cases = {
        {"every other item of the large holder", everyOther},
        {"items of both holders one after the other", {{3, 5.0}, {81, 2.0}, {4, 1.0}, {82, 7.0}, {79, 0.5}}},
        {"a mask, then the layer it masks", {{83, 3.0}, {82, 4.0}}},
        {"values unchanged, then one changed", {{0, 0.0}, {1, 0.0}, {2, 9.0}}},
        {"not a number", {{5, std::numeric_limits<double>::quiet_NaN()}, {6, 1.0}}},
    };
    for (const auto& [change, zPositions] : cases) {
        SCOPED_TRACE(change);
        struct Outcome {
            std::uint64_t changes;
            std::size_t visited;
            std::size_t copied;
        };
        const auto outcome = [&zPositions](ItemsInTwoHolders& tree, bool together) {
            LayerPtr copy = tree.root->presentation(LayerTime::model(), nullptr);
            tree.items[40]->setOpacity(0.5f);
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), nullptr);
            const std::uint64_t before = Layer::changeCount();
            const auto layerOf = [&tree](std::size_t item) { return item == 83 ? tree.mask.get() : tree.items[item].get(); };
            if (together) {
                std::vector<std::pair<Layer*, double>> values;
                for (const auto& [item, z] : zPositions)
                    values.emplace_back(layerOf(item), z);
                Layer::setZPositions(values);
            } else {
                for (const auto& [item, z] : zPositions)
                    layerOf(item)->setZPosition(z);
            }
            const std::uint64_t changes = Layer::changeCount() - before;
            Layer::PresentationRefresh steps;
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), nullptr, steps);
            EXPECT_EQ(describedTree(*copy), describedTree(*tree.root->presentation(LayerTime::model(), nullptr)));
            EXPECT_TRUE(linksHold(*copy));
            return Outcome{changes, steps.visited, steps.copied};
        };
        ItemsInTwoHolders oneByOne;
        ItemsInTwoHolders together;
        const Outcome expected = outcome(oneByOne, false);
        const Outcome got = outcome(together, true);
        EXPECT_EQ(got.changes, expected.changes);
        EXPECT_EQ(got.visited, expected.visited);
        EXPECT_EQ(got.copied, expected.copied);
        for (std::size_t i = 0; i < oneByOne.items.size(); ++i) {
            const double z = oneByOne.items[i]->zPosition();
            EXPECT_TRUE(together.items[i]->zPosition() == z || (std::isnan(z) && std::isnan(together.items[i]->zPosition()))) << i;
        }
    }
}

TEST(LayerRender, ChangesSharingPathStampsChangeTheTreeAsMadeOneByOne)
{
    // The same changes made to two like trees between two refreshes of a copy of each, one after
    // the other on the first and while a SharedPathStamps lives on the second: both count the same
    // changes, both copies end as fresh ones after no more visits, and the second stamps fewer
    // holders where many layers below the same holders change (z positions set together share
    // their holders' stamps already).
    struct Case {
        const char* change;
        std::function<void(ItemsInTwoHolders&)> apply;
        bool fewerStamps;
    };
    const std::vector<Case> cases = {
        {"every item moved and its inner layer recoloured", [](ItemsInTwoHolders& tree) {
             for (const LayerPtr& item : tree.items) {
                 item->setPosition(item->position() + QPointF(1, 1));
                 item->sublayerAt(0)->setBackgroundColor(red());
             }
         }, true},
        {"z positions of items of both holders set together", [](ItemsInTwoHolders& tree) {
             std::vector<std::pair<Layer*, double>> z;
             for (std::size_t i = 0; i < tree.items.size(); i += 3)
                 z.emplace_back(tree.items[i].get(), 90.0 - double(i));
             Layer::setZPositions(z);
         }, false},
        {"a holder changed, then items below it, then the holder again", [](ItemsInTwoHolders& tree) {
             tree.large->setOpacity(0.5f);
             tree.items[7]->setPosition(QPointF(30, 30));
             tree.items[8]->setHidden(true);
             tree.large->setPosition(QPointF(140, 62));
             tree.items[9]->setOpacity(0.25f);
         }, false},
        {"an item moved to the other holder between changes of it", [](ItemsInTwoHolders& tree) {
             tree.items[3]->setPosition(QPointF(50, 20));
             tree.items[4]->setPosition(QPointF(60, 20));
             tree.small->addSublayer(tree.items[3]);
             tree.items[3]->setOpacity(0.5f);
             tree.items[3]->sublayerAt(0)->setPosition(QPointF(2, 2));
             tree.items[5]->setPosition(QPointF(70, 20));
         }, false},
        {"an item taken away between changes of its siblings", [](ItemsInTwoHolders& tree) {
             tree.items[10]->setPosition(QPointF(50, 20));
             tree.items[10]->removeFromSuperlayer();
             tree.items[10]->setPosition(QPointF(51, 20));
             tree.items[11]->setPosition(QPointF(60, 20));
         }, false},
        {"the mask, the layer it masks, and inside a second SharedPathStamps", [](ItemsInTwoHolders& tree) {
             tree.mask->setPosition(QPointF(3, 3));
             tree.items[82]->setOpacity(0.75f);
             const Layer::SharedPathStamps inner;
             tree.mask->setBackgroundColor(blue());
             tree.items[81]->setPosition(QPointF(40, 40));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        struct Outcome {
            std::uint64_t changes;
            std::uint64_t holderStamps;
            std::size_t visited;
        };
        const auto outcome = [&c](ItemsInTwoHolders& tree, bool shared) {
            LayerPtr copy = tree.root->presentation(LayerTime::model(), nullptr);
            tree.items[40]->setOpacity(0.5f);
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), nullptr);
            const std::uint64_t changesBefore = Layer::changeCount();
            const std::uint64_t stampsBefore = Layer::holderStampCount();
            {
                std::optional<Layer::SharedPathStamps> sharing;
                if (shared)
                    sharing.emplace();
                c.apply(tree);
            }
            const Outcome outcome{Layer::changeCount() - changesBefore, Layer::holderStampCount() - stampsBefore, 0};
            Layer::PresentationRefresh steps;
            copy = tree.root->refreshPresentation(copy, LayerTime::model(), nullptr, steps);
            EXPECT_EQ(describedTree(*copy), describedTree(*tree.root->presentation(LayerTime::model(), nullptr)));
            EXPECT_TRUE(linksHold(*copy));
            return Outcome{outcome.changes, outcome.holderStamps, steps.visited};
        };
        ItemsInTwoHolders oneByOne;
        ItemsInTwoHolders shared;
        const Outcome expected = outcome(oneByOne, false);
        const Outcome got = outcome(shared, true);
        EXPECT_EQ(got.changes, expected.changes);
        EXPECT_LE(got.visited, expected.visited);
        EXPECT_LE(got.holderStamps, expected.holderStamps);
        if (c.fewerStamps) {
            EXPECT_LT(got.holderStamps, expected.holderStamps);
        }
    }
}

TEST(LayerRender, CopiesNotReachedByAStepInOrderAreFoundByTheNextWhereverTheirLayersWent)
{
    // Every item moved: the first step meets the items in their order and stops after a few,
    // the copies of the others not reached yet. The change between the steps takes some of those
    // items elsewhere; the copy in steps still ends as a fresh one, with no layer made anew.
    struct Case {
        const char* change;
        std::function<void(WideTree&)> apply;
    };
    const std::vector<Case> cases = {
        {"nothing", [](WideTree&) {}},
        {"an item not reached moved into one already brought up to date",
         [](WideTree& tree) { tree.items[1]->addSublayer(tree.items[25]); }},
        {"an item not reached moved to the front", [](WideTree& tree) { tree.root->insertSublayer(tree.items[24], 0); }},
        {"an item not reached taken away", [](WideTree& tree) { tree.items[22]->removeFromSuperlayer(); }},
        {"an item not reached made the mask of one already brought up to date",
         [](WideTree& tree) { tree.items[0]->setMask(tree.items[27]); }},
        {"an item brought up to date moved behind those not reached",
         [](WideTree& tree) { tree.root->addSublayer(tree.items[0]); }},
        {"an inner layer of an item not reached moved into one brought up to date",
         [](WideTree& tree) { tree.items[2]->addSublayer(tree.items[26]->sublayerAt(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WideTree tree(30);
        LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
        for (const LayerPtr& item : tree.items)
            item->setPosition(item->position() + QPointF(1, 0));
        EXPECT_EQ(refreshInSteps(tree, copy, 5, [&] { c.apply(tree); }), 0u);
        expectLikeAFreshCopy(tree, copy);
    }
}

TEST(LayerRender, LayersPutBackTakeBackTheCopiesOfWhenTheyWereTakenAway)
{
    // Each case: what is taken away (each followed by a refresh of the copy), what is put back,
    // and how many layers the refresh after that makes anew. An item is three layers.
    struct Case {
        const char* change;
        std::function<void(WideTree&)> takeAway;
        std::function<void(WideTree&)> putBack;
        std::size_t limit;
        std::size_t made;
    };
    const auto unlimited = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases = {
        {"every item taken away and put back", [](WideTree& tree) { for (const LayerPtr& item : tree.items) item->removeFromSuperlayer(); },
         [](WideTree& tree) { for (const LayerPtr& item : tree.items) tree.root->addSublayer(item); }, unlimited, 0},
        {"the same, put back in steps", [](WideTree& tree) { for (const LayerPtr& item : tree.items) item->removeFromSuperlayer(); },
         [](WideTree& tree) { for (const LayerPtr& item : tree.items) tree.root->addSublayer(item); }, 4, 0},
        {"an item taken away, changed while away, put back",
         [](WideTree& tree) {
             tree.items[3]->removeFromSuperlayer();
             tree.items[3]->sublayerAt(0)->setOpacity(0.25f);
         },
         [](WideTree& tree) { tree.root->insertSublayer(tree.items[3], 0); }, unlimited, 0},
        {"an item taken away, another change refreshed, the item put back",
         [](WideTree& tree) { tree.items[3]->removeFromSuperlayer(); },
         [](WideTree& tree) {
             tree.items[4]->setPosition(QPointF(60, 60));
             tree.root->refreshPresentation(nullptr, LayerTime::model(), &atZ99); // another copy: no effect on this one
             tree.root->addSublayer(tree.items[3]);
         }, unlimited, 0},
        {"an inner layer taken out of an item, put into another item",
         [](WideTree& tree) {
             tree.overlays.push_back(tree.items[5]->sublayerAt(0)); // held, as an undo holds it
             tree.overlays.back()->removeFromSuperlayer();
         },
         [](WideTree& tree) { tree.items[9]->addSublayer(tree.overlays.back()); }, unlimited, 0},
        {"an item taken away, its inner layer put back alone (looked for among what was taken away only)",
         [](WideTree& tree) { tree.items[5]->removeFromSuperlayer(); },
         [](WideTree& tree) { tree.items[9]->addSublayer(tree.items[5]->sublayerAt(0)); }, unlimited, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WideTree tree(30);
        LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
        c.takeAway(tree);
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99);
        c.putBack(tree);
        EXPECT_EQ(refreshInSteps(tree, copy, c.limit), c.made);
        expectLikeAFreshCopy(tree, copy);
    }
}

TEST(LayerRender, LayersPutBackTakeBackTheirCopiesAfterTheirHoldersWentWithOrWithoutThem)
{
    // A canvas holding a group of ten items (each with a layer inside, holding another). Two
    // changes, each followed by a refresh of the copy; then what was taken away is put back and
    // the refresh after that makes no layer anew: the copies come back from where the refreshes
    // before kept them.
    struct Case {
        const char* change;
        std::function<void(const LayerPtr& root, const LayerPtr& group, const std::vector<LayerPtr>& items)> first;
        std::function<void(const LayerPtr& root, const LayerPtr& group, const std::vector<LayerPtr>& items)> second;
        std::function<void(const LayerPtr& root, const LayerPtr& group, const std::vector<LayerPtr>& items)> putBack;
    };
    const std::vector<Case> cases = {
        {"an item taken away, put back, and the group taken away with it",
         [](const LayerPtr&, const LayerPtr&, const std::vector<LayerPtr>& items) { items[3]->removeFromSuperlayer(); },
         [](const LayerPtr&, const LayerPtr& group, const std::vector<LayerPtr>& items) {
             group->insertSublayer(items[3], 3);
             group->removeFromSuperlayer();
         },
         [](const LayerPtr& root, const LayerPtr& group, const std::vector<LayerPtr>&) { root->addSublayer(group); }},
        {"items taken out of the group and away, the group taken away too",
         [](const LayerPtr&, const LayerPtr&, const std::vector<LayerPtr>& items) { items[0]->setOpacity(0.5f); },
         [](const LayerPtr&, const LayerPtr& group, const std::vector<LayerPtr>& items) {
             items[2]->removeFromSuperlayer();
             items[5]->removeFromSuperlayer();
             group->removeFromSuperlayer();
         },
         [](const LayerPtr& root, const LayerPtr&, const std::vector<LayerPtr>& items) {
             root->addSublayer(items[2]);
             root->addSublayer(items[5]);
         }},
        {"items taken out of a layer of the group and away, that layer gone for good, the group taken away",
         [](const LayerPtr&, const LayerPtr& group, const std::vector<LayerPtr>& items) {
             const LayerPtr holder = solidLayer(60, 20, QPointF(30, 10), blue());
             group->addSublayer(holder);
             holder->addSublayer(items[2]);
             holder->addSublayer(items[5]);
         },
         [](const LayerPtr&, const LayerPtr& group, const std::vector<LayerPtr>& items) {
             const LayerPtr holder = items[2]->superlayer();
             items[2]->removeFromSuperlayer();
             items[5]->removeFromSuperlayer();
             holder->removeFromSuperlayer(); // and freed: no copy can tell where its layers lay
             group->removeFromSuperlayer();
         },
         [](const LayerPtr& root, const LayerPtr&, const std::vector<LayerPtr>& items) {
             root->addSublayer(items[2]);
             root->addSublayer(items[5]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        LayerPtr root = canvas(200, 100);
        std::vector<LayerPtr> items;
        const LayerPtr group = groupOfItems(QPointF(100, 50), 10, 10, items);
        root->addSublayer(group);
        LayerPtr copy = root->presentation(LayerTime::model(), nullptr);
        c.first(root, group, items);
        copy = root->refreshPresentation(copy, LayerTime::model(), nullptr);
        c.second(root, group, items);
        copy = root->refreshPresentation(copy, LayerTime::model(), nullptr);
        c.putBack(root, group, items);
        std::size_t made = 0;
        copy = root->refreshPresentation(copy, LayerTime::model(), nullptr, &made);
        EXPECT_EQ(made, 0u);
        EXPECT_EQ(describedTree(*copy), describedTree(*root->presentation(LayerTime::model(), nullptr)));
        EXPECT_TRUE(linksHold(*copy));
    }
}

TEST(LayerRender, OnlyTheCopiesOfTheLastLayersTakenAwayAreKept)
{
    // Two items taken away by two changes, each copy brought up to date: both put back, the one
    // taken away first is made anew (three layers), the other taken back.
    WideTree tree(10);
    LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
    for (const int item : {2, 6}) {
        tree.items[std::size_t(item)]->removeFromSuperlayer();
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99);
    }
    tree.root->addSublayer(tree.items[2]);
    tree.root->addSublayer(tree.items[6]);
    std::size_t made = 0;
    copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, &made);
    EXPECT_EQ(made, 3u);
    EXPECT_EQ(describedTree(*copy), describedTree(*tree.root->presentation(LayerTime::model(), &atZ99)));
    EXPECT_TRUE(linksHold(*copy));
}

TEST(LayerRender, CopiesKeptOfLayersFreedSinceAreLookedThroughOnceThenLetGo)
{
    // Every item taken away (held, as an undo holds them) and the copy brought up to date: their
    // copies are kept. Then the items are freed (a new change lets the undo go), but for the layer
    // inside one of them, still held. The next refresh looks through the items' copies for layers
    // that left them, once, and lets the copies go with what it releases; the refreshes after it
    // look through none. The layer held, put back, takes its copy back.
    WideTree tree(40);
    LayerPtr copy = tree.root->presentation(LayerTime::model(), &atZ99);
    std::vector<std::weak_ptr<Layer>> itemCopies;
    for (std::size_t i = 0; i < copy->sublayerCount(); ++i) {
        const LayerPtr model = copy->sublayerAt(i)->modelLayer();
        if (std::find(tree.items.begin(), tree.items.end(), model) != tree.items.end())
            itemCopies.push_back(copy->sublayerAt(i));
    }
    ASSERT_EQ(itemCopies.size(), tree.items.size());
    for (const LayerPtr& item : tree.items)
        item->removeFromSuperlayer();
    copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99);
    const LayerPtr held = tree.items[5]->sublayerAt(0);
    tree.items.clear();
    for (int refresh = 0; refresh < 3; ++refresh) {
        tree.overlays[0]->setPosition(QPointF(10 + refresh, 10));
        Layer::PresentationRefresh steps;
        copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, steps);
        if (refresh == 0)
            EXPECT_GE(steps.lookedThrough, 40u) << "each item's copy looked through for layers that left it";
        else
            EXPECT_EQ(steps.lookedThrough, 0u) << refresh;
    }
    for (const std::weak_ptr<Layer>& itemCopy : itemCopies)
        EXPECT_TRUE(itemCopy.expired());
    tree.root->addSublayer(held);
    std::size_t made = 0;
    copy = tree.root->refreshPresentation(copy, LayerTime::model(), &atZ99, &made);
    EXPECT_EQ(made, 0u);
    expectLikeAFreshCopy(tree, copy);
}

TEST(LayerRender, ConcurrentRendersOfOneTreeMatchRendersOneByOne)
{
    LayerPtr root = canvas(160, 120);
    root->setBackgroundColor(Color{0.9, 0.9, 0.9, 1});
    for (int i = 0; i < 12; ++i) {
        LayerPtr layer = solidLayer(24, 24, QPointF(20 + 10 * i, 60), Color{i / 12.0, 0.3, 1 - i / 12.0, 1});
        layer->setContents(bitmap(8, 8, QColor(i * 20, 200, 100)));
        layer->addAnimation(animation("transform.rotation.z", {0.0, 2 * M_PI}, 1.0 + i * 0.1), "turn");
        layer->addAnimation(animation("opacity", {1.0, 0.3}, 0.7), "fade");
        if (i % 3 == 0)
            layer->addSublayer(solidLayer(10, 10, QPointF(0, 0), green()));
        if (i % 4 == 1)
            layer->setMask(solidLayer(12, 24, QPointF(6, 12), Color::black()));
        root->addSublayer(layer);
    }
    auto text = std::make_shared<TextLayer>();
    text->setString("Frames");
    text->setFontSize(18);
    text->setBounds(QRectF(0, 0, 100, 30));
    text->setPosition(QPointF(80, 20));
    root->addSublayer(text);
    auto shape = std::make_shared<ShapeLayer>();
    QPainterPath path;
    path.addEllipse(QRectF(10, 90, 40, 20));
    shape->setPath(path);
    shape->setStrokeColor(red());
    shape->setLineDashPattern({4, 2});
    root->addSublayer(shape);

    std::vector<double> times;
    for (int i = 0; i < 16; ++i)
        times.push_back(i * 0.11);
    std::vector<QImage> serial;
    for (double t : times)
        serial.push_back(root->renderToImage(1.0, LayerTime::at(t)));

    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int round = 0; round < 3; ++round) {
        std::vector<QImage> parallel(times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            pool.start([&, i] { parallel[i] = root->renderToImage(1.0, LayerTime::at(times[i])); });
        pool.waitForDone();
        for (std::size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(parallel[i], serial[i]) << "frame " << i;
        }
    }
}

TEST(LayerRender, LargeAreasDrawTheSamePixelsAsOnePlainDraw)
{
    // A bitmap larger than one strip of rows, turned and scaled, inside a clipping superlayer:
    // compared with the same drawing made by hand in one call.
    QImage picture(300, 260, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, (x * y) % 256, 128 + (x + y) % 128)));
    const QTransform turn = cg::concat(cg::makeScale(1.2, 0.9), cg::makeRotation(0.4));
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped);
        LayerPtr root = canvas(400, 400);
        LayerPtr frame = solidLayer(360, 340, QPointF(200, 200), Color::clear());
        frame->setMasksToBounds(clipped);
        LayerPtr layer = std::make_shared<Layer>();
        layer->setBounds(QRectF(0, 0, 300, 260));
        layer->setPosition(QPointF(180, 170));
        layer->setTransform(turn);
        layer->setContents(picture);
        layer->setOpacity(0.8f);
        frame->addSublayer(layer);
        root->addSublayer(frame);

        QImage expected(400, 400, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::SmoothPixmapTransform);
        if (clipped)
            painter.setClipRect(QRect(20, 30, 360, 340));
        painter.setTransform(QTransform::fromTranslate(-150, -130) * turn * QTransform::fromTranslate(200, 200));
        painter.setOpacity(0.8);
        painter.drawImage(QPointF(0, 0), picture);
        painter.end();
        EXPECT_EQ(draw(root), expected);
    }
}

TEST(LayerRender, AClipOfSeveralRectanglesDrawsInsideItWhatAnUnclippedDrawDoes)
{
    // A view under widgets laid over its corners is drawn under a clip of several rectangles:
    // inside them the pixels are those of a draw without the clip, outside them none changes.
    QImage stripes(20, 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            stripes.setPixel(x, y, (x + 2 * y) % 3 ? qRgb(200, 40, 10 * x) : qRgb(10 * y, 90, 220));
    LayerPtr root = canvas(320 / 0.44, 300 / 0.44);
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 26; ++column) {
            LayerPtr layer = solidLayer(20, 20, QPointF(14 + 27.3 * column, 13 + 28.1 * row), Color::clear());
            layer->setContents(stripes);
            layer->setCornerRadius(column % 4 == 3 ? 5 : 0);
            layer->setBackgroundColor(row % 5 == 4 ? Color{0.1, 0.6, 0.2, 0.5} : Color::clear());
            root->addSublayer(layer);
        }
    }
    const QRegion corners = QRegion(0, 0, 320, 300) - QRect(250, 0, 70, 40) - QRect(0, 240, 50, 60) - QRect(140, 120, 30, 30);
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        QImage whole(320, 300, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        QImage clipped = whole.copy();
        for (QImage* image : {&whole, &clipped}) {
            QPainter painter(image);
            if (image == &clipped)
                painter.setClipRegion(corners);
            painter.scale(0.44, 0.44);
            root->renderInBands(painter, threads, LayerTime::model());
        }
        const PixelComparison compared = comparePixels(whole, clipped, corners);
        EXPECT_EQ(compared.differing, 0);
        EXPECT_EQ(compared.drawnOutside, 0);
    }
}

TEST(LayerRender, ALayerOfThousandsOfSublayersDrawsInBandsAsInOneDraw)
{
    // Enough sublayers to be evaluated in parts on several threads: their drawing order (by z
    // position, then in order), masks, groups and hidden ones come out as in one pass.
    LayerPtr root = canvas(320, 300);
    LayerPtr many = canvas(320, 300);
    root->addSublayer(many);
    const int count = 6000;
    for (int i = 0; i < count; ++i) {
        LayerPtr layer = solidLayer(9 + i % 7, 8 + i % 5, QPointF(5 + (i * 37) % 310, 5 + (i * 53 + i / 97) % 290),
                                    Color{(i % 11) / 11.0, (i % 5) / 5.0, (i % 3) / 3.0, i % 4 ? 1.0 : 0.6});
        layer->setZPosition(i % 13 == 0 ? 1.0 : (i % 17 == 0 ? -1.0 : 0.0));
        layer->setHidden(i % 29 == 0);
        if (i % 7 == 0)
            layer->setContents(bitmap(4, 4, QColor(i % 256, 90, 200)));
        if (i % 31 == 0)
            layer->setMask(solidLayer(5, 5, QPointF(3, 3), Color::black()));
        if (i % 19 == 0) {
            layer->setOpacity(0.5f);
            layer->addSublayer(solidLayer(4, 4, QPointF(2, 2), green()));
        }
        if (i == 3 || i == count - 3) {
            // Thousands more inside one of them, early and late in the list.
            for (int j = 0; j < 4500; ++j)
                layer->addSublayer(solidLayer(1, 1, QPointF(j % 60 - 20, j / 60 - 20), Color{j % 2 ? 1.0 : 0.0, 0.5, 0.5, 1}));
        }
        many->addSublayer(layer);
    }
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const QImage whole = drawnOnWhite({320, 300}, [&](QPainter& painter) { root->render(painter, LayerTime::model()); });
        const QImage banded = drawnOnWhite({320, 300}, [&](QPainter& painter) { root->renderInBands(painter, threads, LayerTime::model()); });
        // Groups cut by a band's edge may differ by a pixel there, as in any draw in bands.
        EXPECT_LE(comparePixels(whole, banded, whole.rect()).differing, whole.width() * whole.height() / 10000);
    }
}

namespace {

// The threads a frame evaluates layers of this class on (drawing asks too). While `waitForAnother`
// is set, the first evaluation on the thread drawing waits (a while at most) until one happens on
// another thread, so that a frame that shares its layers out among threads is seen to, however
// busy the machine: the layers are evaluated before any is drawn.
struct EvaluatingThreads {
    std::mutex mutex;
    std::condition_variable seen;
    std::thread::id drawing;
    std::set<std::thread::id> others;
    bool waitForAnother = false;
    bool anotherWhileWaiting = false; // another thread evaluated layers while the thread drawing waited
};

class ThreadNotingLayer : public Layer {
public:
    explicit ThreadNotingLayer(EvaluatingThreads& threads)
        : m_threads(threads)
    {
    }

protected:
    int contentPrimitiveCount() const override
    {
        std::unique_lock<std::mutex> lock(m_threads.mutex);
        if (std::this_thread::get_id() != m_threads.drawing) {
            m_threads.others.insert(std::this_thread::get_id());
            m_threads.seen.notify_all();
        } else if (m_threads.waitForAnother) {
            m_threads.waitForAnother = false;
            m_threads.anotherWhileWaiting
                = m_threads.seen.wait_for(lock, std::chrono::seconds(30), [this] { return !m_threads.others.empty(); });
        }
        return 0;
    }

private:
    EvaluatingThreads& m_threads;
};

} // namespace

TEST(LayerRender, AFrameOfManyGroupsSharesTheirLayersOutAndDrawsAsInOneDraw)
{
    // A canvas of 40 groups of 120 layers: far fewer sublayers per layer than a layer needs to be
    // shared out for, thousands of layers below the canvas. After a first frame, frames share the
    // groups out among threads (beside the canvas, two small layers: the canvas, holding nearly
    // everything, is shared out below the root); the pixels stay those of one draw whatever the
    // tree became since the frame before (moves between groups, reorders, layers added and taken
    // away, hidden and masked groups, a group emptied).
    EvaluatingThreads threads;
    threads.drawing = std::this_thread::get_id();
    LayerPtr root = canvas(320, 300);
    LayerPtr groupsCanvas = canvas(320, 300);
    root->addSublayer(solidLayer(30, 30, QPointF(20, 20), red()));
    root->addSublayer(groupsCanvas);
    root->addSublayer(solidLayer(30, 30, QPointF(290, 270), blue()));
    std::vector<LayerPtr> groups;
    int made = 0;
    const auto makeLayer = [&] {
        const int i = made++;
        auto layer = std::make_shared<ThreadNotingLayer>(threads);
        layer->setBounds(QRectF(0, 0, 6 + i % 7, 5 + i % 5));
        layer->setPosition(QPointF((i * 37) % 300 - 140, (i * 53 + i / 97) % 280 - 130));
        layer->setBackgroundColor(Color{(i % 11) / 11.0, (i % 5) / 5.0, (i % 3) / 3.0, i % 4 ? 1.0 : 0.6});
        layer->setZPosition(i % 13 == 0 ? 1.0 : 0.0);
        layer->setHidden(i % 29 == 0);
        return layer;
    };
    for (int g = 0; g < 40; ++g) {
        LayerPtr group = canvas(320, 300);
        group->setAnchorPoint(QPointF(0.5, 0.5));
        group->setPosition(QPointF(160 + g % 5, 150 + g % 3));
        for (int i = 0; i < 120; ++i)
            group->addSublayer(makeLayer());
        groupsCanvas->addSublayer(group);
        groups.push_back(group);
    }
    const auto expectDrawnAsInOneDraw = [&](const char* what) {
        SCOPED_TRACE(what);
        const QImage banded = drawnOnWhite({320, 300}, [&](QPainter& painter) { root->renderInBands(painter, 4, LayerTime::model()); });
        const QImage whole = drawnOnWhite({320, 300}, [&](QPainter& painter) { root->render(painter, LayerTime::model()); });
        // Groups cut by a band's edge may differ by a pixel there, as in any draw in bands.
        EXPECT_LE(comparePixels(whole, banded, whole.rect()).differing, whole.width() * whole.height() / 10000);
    };
    expectDrawnAsInOneDraw("the first frame");
    const bool severalThreads = QThread::idealThreadCount() > 1; // frames are drawn by one alone on one processor
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        threads.others.clear();
        threads.waitForAnother = severalThreads;
    }
    expectDrawnAsInOneDraw("the frame after it");
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        EXPECT_EQ(threads.anotherWhileWaiting, severalThreads);
        threads.waitForAnother = false;
    }

    struct Change {
        const char* what;
        std::function<void()> change;
    };
    const Change changes[] = {
        {"layers moved between groups", [&] {
             for (int g = 0; g + 1 < 40; g += 2) {
                 for (int i = 0; i < 30; ++i)
                     groups[std::size_t(g + 1)]->insertSublayer(groups[std::size_t(g)]->sublayerAt(std::size_t(i)), std::size_t(i * 3));
             }
         }},
        {"layers reordered in their groups", [&] {
             for (const LayerPtr& group : groups)
                 group->insertSublayer(group->sublayerAt(0), group->sublayerCount());
         }},
        {"groups reordered", [&] {
             for (int i = 0; i < 10; ++i)
                 groupsCanvas->insertSublayer(groups[std::size_t(i * 3)], 0);
         }},
        {"layers added", [&] {
             for (const LayerPtr& group : groups)
                 group->insertSublayer(makeLayer(), 5);
         }},
        {"layers taken away", [&] {
             for (int g = 0; g < 40; g += 3) {
                 while (groups[std::size_t(g)]->sublayerCount() > 20)
                     groups[std::size_t(g)]->sublayerAt(0)->removeFromSuperlayer();
             }
         }},
        {"groups hidden", [&] {
             for (int g = 0; g < 40; g += 4)
                 groups[std::size_t(g)]->setHidden(true);
         }},
        {"groups masked", [&] {
             for (int g = 1; g < 40; g += 4)
                 groups[std::size_t(g)]->setMask(solidLayer(150, 140, QPointF(140, 160), Color::black()));
         }},
        {"a group emptied", [&] {
             while (groups[2]->sublayerCount() > 0)
                 groups[2]->sublayerAt(0)->removeFromSuperlayer();
         }},
        {"half of the groups taken away", [&] {
             for (int g = 0; g < 40; g += 2)
                 groups[std::size_t(g)]->removeFromSuperlayer();
         }},
    };
    for (const Change& c : changes) {
        c.change();
        expectDrawnAsInOneDraw(c.what);
    }
}

TEST(LayerRender, SublayersCutByTheEdgeOfTheAreaDrawnDrawAsInAWholeDraw)
{
    // Thousands of small sublayers at fractional places in a layer scaled as a zoomed canvas is,
    // drawn under clips whose edges cut through them (one-pixel strips included), as the editor
    // draws the parts of its view: inside the clip every pixel is the one a draw of the whole
    // gives, and nothing is drawn outside it.
    LayerPtr root = canvas(400, 300);
    LayerPtr many = canvas(400, 300);
    root->addSublayer(many);
    for (int i = 0; i < 3000; ++i) {
        many->addSublayer(solidLayer(1.3 + i % 4, 0.9 + i % 3, QPointF(std::fmod(i * 7.31, 399.0), std::fmod(i * 3.17 + i / 53, 299.0)),
                                     Color{(i % 7) / 7.0, (i % 3) / 3.0, (i % 5) / 5.0, i % 4 ? 1.0 : 0.5}));
    }
    struct Case {
        double scale;
        QRect clip; // device pixels
    };
    const std::vector<Case> cases = {{0.44, QRect(13, 9, 47, 31)}, {0.44, QRect(100, 3, 1, 120)}, {0.44, QRect(7, 77, 150, 1)},
                                     {1.0, QRect(61, 40, 33, 90)},   {2.5, QRect(5, 211, 200, 2)},   {2.5, QRect(199, 0, 3, 300)}};
    for (const Case& c : cases) {
        many->setPosition(QPointF(0.37, 0.61));
        many->setTransform(QTransform::fromScale(c.scale, c.scale));
        for (const int bands : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.scale << " " << bands << " bands, clip " << c.clip.x() << "," << c.clip.y() << " "
                                            << c.clip.width() << "x" << c.clip.height());
            const QImage whole = drawnOnWhite({400, 300}, [&](QPainter& painter) { root->render(painter, LayerTime::model()); });
            const QImage clipped = drawnOnWhite({400, 300}, [&](QPainter& painter) {
                painter.setClipRect(c.clip);
                root->renderInBands(painter, bands, LayerTime::model());
            });
            const PixelComparison compared = comparePixels(whole, clipped, c.clip);
            EXPECT_EQ(compared.differing, 0);
            EXPECT_EQ(compared.drawnOutside, 0);
        }
    }
}

TEST(LayerRender, DrawingInBandsGivesThePixelsOfOneDraw)
{
    // Turning, fading, masked and clipped layers, text and a dashed shape that cross the borders
    // between bands, drawn through several painter set-ups.
    LayerPtr root = canvas(320, 300);
    root->setBackgroundColor(Color{0.9, 0.9, 0.9, 1});
    for (int i = 0; i < 24; ++i) {
        LayerPtr layer = solidLayer(60, 44, QPointF(30 + 12 * i, 20 + 11 * i), Color{i / 24.0, 0.3, 1 - i / 24.0, 1});
        layer->setContents(bitmap(16, 16, QColor(i * 10, 200, 100)));
        layer->setCornerRadius(i % 2 ? 9 : 0);
        layer->setMasksToBounds(i % 5 == 0);
        layer->addAnimation(animation("transform.rotation.z", {0.0, 2 * M_PI}, 1.0 + i * 0.1), "turn");
        layer->addAnimation(animation("opacity", {1.0, 0.3}, 0.7), "fade");
        if (i % 3 == 0)
            layer->addSublayer(solidLayer(30, 30, QPointF(0, 0), green()));
        if (i % 4 == 1)
            layer->setMask(solidLayer(30, 44, QPointF(15, 22), Color::black()));
        root->addSublayer(layer);
    }
    auto text = std::make_shared<TextLayer>();
    text->setString("Frames in bands");
    text->setFontSize(40);
    text->setBounds(QRectF(0, 0, 300, 140));
    text->setPosition(QPointF(160, 150));
    root->addSublayer(text);
    auto shape = std::make_shared<ShapeLayer>();
    QPainterPath path;
    path.addEllipse(QRectF(10, 40, 280, 220));
    shape->setPath(path);
    shape->setStrokeColor(red());
    shape->setLineWidth(3);
    shape->setLineDashPattern({4, 2});
    shape->setFillColor(Color{0, 0, 1, 0.2});
    root->addSublayer(shape);

    struct Setup {
        const char* what;
        double ratio;
        QTransform transform;
        std::optional<QRect> clip;
        double opacity;
        bool antialiased;
    };
    const Setup setups[] = {
        {"plain", 1.0, {}, std::nullopt, 1.0, true},
        {"twice the pixels", 2.0, {}, std::nullopt, 1.0, true},
        {"moved, scaled and clipped", 1.0, QTransform::fromTranslate(-30, 12).scale(1.3, 1.1), QRect(20, 35, 250, 190), 1.0, false},
        {"faded", 1.0, {}, QRect(0, 100, 320, 40), 0.6, true},
    };
    for (const Setup& setup : setups) {
        for (double t : {0.0, 0.37, 0.9}) {
            QImage whole(QSize(320, 300) * setup.ratio, QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(setup.ratio);
            whole.fill(Qt::white);
            QImage banded = whole.copy();
            for (const int threads : {1, 4}) {
                QImage& image = threads == 1 ? whole : banded;
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, setup.antialiased);
                painter.setTransform(setup.transform);
                if (setup.clip)
                    painter.setClipRect(*setup.clip);
                painter.setOpacity(setup.opacity);
                if (threads == 1)
                    root->render(painter, LayerTime::at(t));
                else
                    root->renderInBands(painter, threads, LayerTime::at(t));
            }
            // Images turned by nearest-pixel sampling may pick a neighbouring source pixel where a
            // band's clip starts their spans: a handful of pixels in ten thousand, no more.
            ASSERT_EQ(banded.size(), whole.size());
            EXPECT_LE(comparePixels(whole, banded, whole.rect()).differing, whole.width() * whole.height() / 10000)
                << setup.what << " at " << t;
        }
    }
}
