#include "platform/graphics/CGGeometry.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/SynchronizedLayer.h"
#include "platform/layers/TimeSource.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace platform;
using layertest::LayerPtr;

namespace {

// root (400 x 400) > parent (rotated, scaled, at (200, 150)) > child (anchor (0, 0), offset bounds)
struct Tree {
    LayerPtr root = layertest::canvas(400, 400);
    LayerPtr parent = std::make_shared<Layer>();
    LayerPtr child = std::make_shared<Layer>();
    Tree(double rotation, double sx, double sy)
    {
        parent->setBounds(QRectF(-20, 10, 100, 60));
        parent->setPosition(QPointF(200, 150));
        parent->setAnchorPoint(QPointF(0.25, 0.75));
        parent->setTransform(cg::concat(cg::makeScale(sx, sy), cg::makeRotation(rotation))); // scale, then rotate
        child->setBounds(QRectF(5, 5, 30, 20));
        child->setAnchorPoint(QPointF(0, 0));
        child->setPosition(QPointF(10, 20));
        root->addSublayer(parent);
        parent->addSublayer(child);
    }
};

// The child's point p in root coordinates, computed by hand from the documented formula.
QPointF byHand(const Tree& t, const QPointF& p, double rotation, double sx, double sy)
{
    // child -> parent: (p - bounds.origin - anchor * size) + position; anchor (0, 0).
    const QPointF inParent = p - QPointF(5, 5) + QPointF(10, 20);
    // parent -> root: scale, rotate (y down: x' = x cos - y sin, y' = x sin + y cos), move.
    const QPointF a = inParent - QPointF(-20 + 0.25 * 100, 10 + 0.75 * 60);
    const double x = a.x() * sx;
    const double y = a.y() * sy;
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    Q_UNUSED(t);
    return QPointF(x * c - y * s, x * s + y * c) + QPointF(200, 150);
}

void expectNear(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace

TEST(LayerGeometry, PointsConvertThroughPositionAnchorPointBoundsAndTransformAndBack)
{
    struct Case {
        double rotation, sx, sy;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{M_PI / 2, 1, 1}, Case{0.7, 2, 0.5}, Case{-2.5, -1, 3}}) {
        SCOPED_TRACE(c.rotation);
        Tree tree(c.rotation, c.sx, c.sy);
        for (const QPointF p : {QPointF(5, 5), QPointF(35, 25), QPointF(-3, 12.5)}) {
            const QPointF inRoot = tree.child->convertPointToLayer(p, tree.root.get());
            expectNear(inRoot, byHand(tree, p, c.rotation, c.sx, c.sy));
            expectNear(tree.root->convertPointToLayer(inRoot, tree.child.get()), p);
            expectNear(tree.child->convertPointFromLayer(inRoot, tree.root.get()), p);
            // Between siblings' subtrees and to the root's superlayer space (null).
            expectNear(tree.parent->convertPointFromLayer(p, tree.child.get()), p - QPointF(5, 5) + QPointF(10, 20));
            expectNear(tree.child->convertPointToLayer(p, nullptr), inRoot + tree.root->frame().topLeft());
        }
        const QRectF rect = tree.child->convertRectToLayer(QRectF(5, 5, 30, 20), tree.root.get());
        const QRectF back = tree.root->convertRectToLayer(rect, tree.child.get());
        EXPECT_TRUE(back.contains(QRectF(5.01, 5.01, 29.98, 19.98)));
    }
}

TEST(LayerGeometry, PresentationGeometryFollowsAnimationsAndUnconvertiblePointsAreNaN)
{
    auto clock = std::make_shared<ManualClock>(0.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    LayerPtr layer = layertest::solidLayer(10, 10, QPointF(0, 0), layertest::red());
    sync->addSublayer(layer);
    KeyframeAnimation move("position.x");
    move.setValues({0.0, 100.0});
    move.setDuration(1.0);
    move.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    layer->addAnimation(move, "move");

    clock->setCurrentTime(0.5);
    expectNear(layer->convertPointToLayer(QPointF(5, 5), sync.get(), LayerTime::now()), QPointF(50, 0));
    expectNear(layer->convertPointToLayer(QPointF(5, 5), sync.get(), LayerTime::at(0.25)), QPointF(25, 0));
    expectNear(layer->convertPointToLayer(QPointF(5, 5), sync.get(), LayerTime::model()), QPointF(0, 0));

    layer->setTransform(QTransform::fromScale(0, 1));
    const QPointF lost = layer->convertPointFromLayer(QPointF(1, 1), sync.get());
    EXPECT_TRUE(std::isnan(lost.x()) && std::isnan(lost.y()));
    layer->setTransform(QTransform());
    layer->setPosition(QPointF(NAN, 0));
    EXPECT_TRUE(std::isnan(layer->convertPointToLayer(QPointF(1, 1), sync.get()).x()));
    EXPECT_TRUE(std::isinf(layer->convertRectToLayer(QRectF(0, 0, 1, 1), sync.get()).x())); // null rect
}

TEST(LayerGeometry, HitTestingFindsTheFrontmostDeepestLayerUnderRotationAndScale)
{
    Tree tree(M_PI / 2, 2, 1);
    tree.parent->setBackgroundColor(layertest::green());
    // A point in the middle of the child hits the child; a point of the parent outside it, the parent.
    const QPointF childMiddle = tree.child->convertPointToLayer(QPointF(20, 15), tree.root.get());
    EXPECT_EQ(tree.root->hitTest(childMiddle), tree.child);
    const QPointF parentOnly = tree.parent->convertPointToLayer(QPointF(70, 60), tree.root.get());
    EXPECT_EQ(tree.root->hitTest(parentOnly), tree.parent);
    EXPECT_EQ(tree.root->hitTest(QPointF(-5, -5)), nullptr);
    // hitTest takes points in the superlayer's space: the root's frame is at the origin here.
    EXPECT_EQ(tree.root->hitTest(QPointF(399, 399)), tree.root);

    // Siblings: the higher zPosition wins whatever the order; equal values: the later sublayer.
    LayerPtr root = layertest::canvas(100, 100);
    LayerPtr first = layertest::solidLayer(50, 50, QPointF(50, 50), layertest::red());
    LayerPtr second = layertest::solidLayer(50, 50, QPointF(50, 50), layertest::blue());
    root->addSublayer(first);
    root->addSublayer(second);
    EXPECT_EQ(root->hitTest(QPointF(50, 50)), second);
    first->setZPosition(1);
    EXPECT_EQ(root->hitTest(QPointF(50, 50)), first);
    // Hidden layers are not hit, nor is anything outside a clipping superlayer's bounds.
    first->setHidden(true);
    EXPECT_EQ(root->hitTest(QPointF(50, 50)), second);
    second->setPosition(QPointF(120, 50));
    EXPECT_EQ(root->hitTest(QPointF(110, 50)), second);
    root->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest(QPointF(110, 50)), nullptr);
    // A singular transform hits nothing.
    second->setTransform(QTransform::fromScale(0, 0));
    root->setMasksToBounds(false);
    EXPECT_EQ(root->hitTest(QPointF(120, 50)), nullptr);
}

TEST(LayerGeometry, PresentationCopiesHitWhereTheAnimationShowsTheLayerAndNameTheirModel)
{
    auto clock = std::make_shared<ManualClock>(1.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    sync->setBounds(QRectF(0, 0, 300, 100));
    sync->setAnchorPoint(QPointF(0, 0));
    LayerPtr layer = layertest::solidLayer(20, 20, QPointF(10, 50), layertest::red());
    sync->addSublayer(layer);
    KeyframeAnimation move("position");
    move.setValues({QPointF(10, 50), QPointF(210, 50)});
    move.setDuration(2.0);
    move.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    layer->addAnimation(move, "move");

    EXPECT_EQ(sync->hitTest(QPointF(110, 50)), sync); // the model is still at x = 10
    const LayerPtr shown = sync->presentation();
    const LayerPtr hit = shown->hitTest(QPointF(110, 50));
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, layer);
    EXPECT_EQ(hit->modelLayer(), layer);
    EXPECT_TRUE(hit->isPresentationCopy());
    EXPECT_EQ(layer->modelLayer(), layer);
}

TEST(LayerGeometry, ShapeLayersContainTheirFilledAreaAndTheirStrokedOutline)
{
    auto shape = std::make_shared<ShapeLayer>();
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    shape->setPath(line);
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(Color::black());
    shape->setLineWidth(40); // 20 each side, as a band of 20 around the line
    EXPECT_TRUE(shape->contains(QPointF(50, 15)));
    EXPECT_FALSE(shape->contains(QPointF(50, 25)));
    EXPECT_FALSE(shape->contains(QPointF(121, 0)));

    QPainterPath square;
    square.addRect(0, 0, 100, 100);
    shape->setPath(square);
    EXPECT_FALSE(shape->contains(QPointF(50, 50))); // not filled: only near the outline
    EXPECT_TRUE(shape->contains(QPointF(10, 50)));
    shape->setFillColor(Color::black());
    EXPECT_TRUE(shape->contains(QPointF(50, 50)));
    EXPECT_FALSE(shape->contains(QPointF(NAN, 50)));
}

// Hit testing the tree as its animations show it without copying it must answer what a hit test
// of its presentation copy answers, over a grid of points and at several times: moving layers, a
// z order that animations swap, a layer hidden for a while, animated bounds inside a clipping
// parent, and rotated and scaled layers.
TEST(LayerGeometry, HitTestingTheShownTreeInPlaceAnswersWhatItsPresentationCopyAnswers)
{
    LayerPtr root = layertest::canvas(300, 300);
    LayerPtr mover = layertest::solidLayer(40, 40, QPointF(50, 50), layertest::red());
    LayerPtr low = layertest::solidLayer(80, 80, QPointF(150, 150), layertest::green());
    LayerPtr high = layertest::solidLayer(80, 80, QPointF(170, 170), layertest::blue());
    LayerPtr clip = layertest::solidLayer(100, 100, QPointF(240, 60), layertest::green());
    LayerPtr grower = layertest::solidLayer(20, 20, QPointF(50, 50), layertest::red());
    LayerPtr turned = layertest::solidLayer(60, 20, QPointF(70, 230), layertest::blue());
    LayerPtr inner = layertest::solidLayer(10, 10, QPointF(5, 5), layertest::red());
    clip->setMasksToBounds(true);
    clip->addSublayer(grower);
    turned->setTransform(cg::concat(cg::makeScale(1.5, 0.5), cg::makeRotation(0.7)));
    turned->addSublayer(inner);
    for (const LayerPtr& layer : {mover, low, high, clip, turned})
        root->addSublayer(layer);

    const auto animate = [](const LayerPtr& layer, const QString& keyPath, std::vector<AnimationValue> values) {
        KeyframeAnimation animation(keyPath);
        animation.setValues(std::move(values));
        animation.setDuration(2.0);
        animation.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
        layer->addAnimation(animation, keyPath);
    };
    animate(mover, "position", {QPointF(50, 50), QPointF(250, 250)});
    animate(low, "zPosition", {0.0, 10.0}); // passes in front of `high` half way
    animate(high, "hidden", {0.0, 0.0, 1.0, 1.0});
    animate(grower, "bounds", {QRectF(0, 0, 20, 20), QRectF(0, 0, 300, 300)});
    animate(turned, "transform.rotation", {0.0, 3.0});

    int hits = 0;
    for (const double t : {0.0, 0.4, 0.9, 1.1, 1.6, 1.99}) {
        const LayerTime when = LayerTime::at(t);
        const LayerPtr shown = root->presentation(when);
        for (int x = 0; x < 300; x += 7) {
            for (int y = 0; y < 300; y += 7) {
                const QPointF point(x, y);
                const LayerPtr copyHit = shown->hitTest(point);
                const LayerPtr expected = copyHit ? copyHit->modelLayer() : nullptr;
                const LayerPtr inPlace = root->hitTestPresented(point, when);
                ASSERT_EQ(inPlace, expected) << "at " << t << " s, (" << x << ", " << y << ")";
                hits += inPlace && inPlace != root;
            }
        }
    }
    EXPECT_GT(hits, 500); // the grid hits the layers, not only the root
    // At the model time, it answers what hitTest on the tree itself answers.
    EXPECT_EQ(root->hitTestPresented(QPointF(60, 60), LayerTime::model()), root->hitTest(QPointF(60, 60)));
}
