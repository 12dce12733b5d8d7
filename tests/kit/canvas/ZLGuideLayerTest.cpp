// Layers that are never hit, and the editor's guides built on them.
#include "kit/canvas/ZLGuideLayer.h"
#include "kit/canvas/ZLNoHitLayer.h"
#include "kit/model/ZLGeometryFunctions.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A 100 x 100 root with a no-hit layer covering (10, 10, 50, 50) that has a sublayer reaching out
// to (60..80, 60..80) in root coordinates.
struct NoHitScene {
    std::shared_ptr<platform::Layer> root = std::make_shared<platform::Layer>();
    std::shared_ptr<platform::Layer> target = std::make_shared<platform::Layer>();
    std::shared_ptr<ZLNoHitLayer> noHit;
    std::shared_ptr<platform::Layer> child = std::make_shared<platform::Layer>();

    // The hit layer may be null, which means that hits go to no target and fall through to what
    // lies beneath.
    explicit NoHitScene(const std::shared_ptr<platform::Layer>& hitLayer)
    {
        root->setBounds(QRectF(0, 0, 100, 100));
        // With the anchor in the middle, this position puts the root's frame at (0, 0, 100, 100),
        // so points given to hitTest() equal root coordinates.
        root->setPosition(QPointF(50, 50));
        noHit = ZLNoHitLayer::layerWithHitLayer(hitLayer);
        noHit->setFrame(QRectF(10, 10, 50, 50));
        // This frame is in the no-hit layer's coordinates: its origin of 50 plus the layer's own
        // 10 gives 60 in the root, just past the layer's edge.
        child->setFrame(QRectF(50, 50, 20, 20));
        noHit->addSublayer(child);
        root->addSublayer(noHit);
    }
};

TEST(ZLNoHitLayer, HitsOnTheLayerOrItsSublayersGoToItsTargetOrNowhere)
{
    // The no-hit layer covers 10 to 60 and its sublayer 60 to 80, so (20, 20) is on the layer
    // alone, (75, 75) on the sublayer alone, and (90, 20) on neither.
    const QPointF onLayer(20, 20);
    const QPointF onSublayerOutsideLayer(75, 75);
    const QPointF besideBoth(90, 20);

    NoHitScene withoutTarget(nullptr);
    for (const QPointF& p : {onLayer, onSublayerOutsideLayer}) {
        const auto hit = withoutTarget.root->hitTest(p);
        // The root itself is under the point; neither the no-hit layer nor its sublayer is hit.
        EXPECT_EQ(hit, withoutTarget.root) << p.x();
    }

    const auto target = std::make_shared<platform::Layer>();
    NoHitScene withTarget(target);
    EXPECT_EQ(withTarget.noHit->layerToHit(), target);
    EXPECT_EQ(withTarget.root->hitTest(onLayer), target);
    EXPECT_EQ(withTarget.root->hitTest(onSublayerOutsideLayer), target);
    EXPECT_EQ(withTarget.root->hitTest(besideBoth), withTarget.root);
    // Asked directly about a point outside itself and its sublayer, the layer answers null and not
    // its target. The target stands in only for hits that the layer or its sublayers would have
    // taken.
    EXPECT_EQ(withTarget.noHit->hitTest(besideBoth), nullptr);
}

TEST(ZLNoHitLayer, TargetIsHeldWeakly)
{
    auto target = std::make_shared<platform::Layer>();
    NoHitScene scene(target);
    // This was the only owning reference, so the target is destroyed here and the scene behaves as
    // if it had been made without one.
    target.reset();
    EXPECT_EQ(scene.noHit->layerToHit(), nullptr);
    EXPECT_EQ(scene.root->hitTest(QPointF(20, 20)), scene.root);
}

TEST(ZLGuideLayer, FactoriesGiveTheGuidesAppearanceAndGeometry)
{
    const auto plain = ZLGuideLayer::layer();
    const auto vertical = ZLGuideLayer::verticalGuideAtPoint(40.5);
    const auto horizontal = ZLGuideLayer::horizontalGuideAtPoint(-12);
    for (const auto& guide : {plain, vertical, horizontal}) {
        EXPECT_EQ(guide->backgroundColor(), platform::Fill(platform::Color{0.0, 0.75, 0.98, 1.0}));
        EXPECT_EQ(guide->zPosition(), 1000000.0);
        EXPECT_EQ(guide->actions(), ZLLayerNullActions());
        EXPECT_EQ(guide->layerToHit(), nullptr);
    }
    EXPECT_EQ(plain->bounds(), QRectF());
    // The position is the middle of the guide, so a guide 1 point wide at 40.5 covers 40 to 41 and
    // reaches 500000 points each way from y = 0.
    EXPECT_EQ(vertical->bounds(), QRectF(0, 0, 1, 1000000));
    EXPECT_EQ(vertical->position(), QPointF(40.5, 0));
    EXPECT_EQ(horizontal->bounds(), QRectF(0, 0, 1000000, 1));
    EXPECT_EQ(horizontal->position(), QPointF(0, -12));
    // Centred on its position.
    EXPECT_EQ(vertical->frame(), QRectF(40, -500000, 1, 1000000));
}

TEST(ZLGuideLayer, SettingOneCoordinateResetsTheOther)
{
    const auto guide = ZLGuideLayer::layer();
    // The y position is set first so that there is a value to lose: setting x to 40 must put y
    // back to 0, not keep the 10.
    guide->setYPosition(10);
    guide->setXPosition(40);
    EXPECT_EQ(guide->position(), QPointF(40, 0));
    guide->setYPosition(7);
    EXPECT_EQ(guide->position(), QPointF(0, 7));
    EXPECT_EQ(guide->yPosition(), 7.0);
    EXPECT_EQ(guide->xPosition(), 0.0);
}

TEST(ZLGuideLayer, ShowAndHideByOpacityAndAGuideIsNeverHit)
{
    const auto root = std::make_shared<platform::Layer>();
    root->setBounds(QRectF(0, 0, 100, 100));
    root->setPosition(QPointF(50, 50));
    const auto guide = ZLGuideLayer::verticalGuideAtPoint(50);
    root->addSublayer(guide);
    guide->hide();
    EXPECT_EQ(guide->opacity(), 0.0f);
    guide->show();
    EXPECT_EQ(guide->opacity(), 1.0f);
    // The guide is fully opaque again and lies right under this point, so the root is hit because
    // the guide refuses hits, not because it is hidden.
    EXPECT_EQ(root->hitTest(QPointF(50, 50)), root);
}

TEST(ZLGuideLayer, StaysOneScreenPointThickInsideAMagnifiedLayer)
{
    // A canvas layer magnified 4 times, drawn into a 200 x 200 image: the guide's line covers one
    // pixel column, not four.
    const auto scene = std::make_shared<platform::Layer>();
    scene->setBounds(QRectF(0, 0, 200, 200));
    const auto canvas = std::make_shared<platform::Layer>();
    canvas->setBounds(QRectF(0, 0, 50, 50));
    // Anchored at its corner, the canvas grows from the origin when scaled, so its 50 x 50 points
    // fill the 200 x 200 scene exactly.
    canvas->setAnchorPoint(QPointF(0, 0));
    canvas->setPosition(QPointF(0, 0));
    canvas->setTransform(QTransform::fromScale(4, 4));
    scene->addSublayer(canvas);
    const auto guide = ZLGuideLayer::verticalGuideAtPoint(25);
    canvas->addSublayer(guide);
    // Layout is what gives the guide its inverse scale, 1/4 for a magnification of 4, so it has to
    // run before the transform is read and the scene is drawn.
    scene->layoutIfNeeded();
    EXPECT_EQ(guide->transform(), QTransform::fromScale(0.25, 0.25));

    const QImage image = scene->renderToImage(1.0, platform::LayerTime::model());
    int coloured = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Any trace of colour counts, so a line smeared faintly over two columns would give 2 and
        // fail.
        if (qAlpha(image.pixel(x, 100)) > 0)
            ++coloured;
    }
    EXPECT_EQ(coloured, 1);
    // The guide sits at 25 x 4 = 100 and is one pixel wide, so it spans 99.5 to 100.5. Rounding
    // may put it in column 99 or column 100, and the sum accepts either.
    EXPECT_GT(qAlpha(image.pixel(100, 100)) + qAlpha(image.pixel(99, 100)), 0);
}

} // namespace
