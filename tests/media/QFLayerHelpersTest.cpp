/*
 * Checks helpers that read and change layers: points within the bounds, the sublayer list, anchor
 * moves, a repeating rotation, a clock that can be paused and scrubbed, transform parts, and
 * colours and images drawn from a layer tree. The tests build small trees with layerWithBounds and
 * filledLayer and compare them with values worked out by hand. The later ones tell model values,
 * as set on the layer, from presentation values, which animations change with the layer's clock. A
 * speed of 0 freezes that clock at its time offset, which lets the image tests compare exact
 * pixels.
 */
#include "media/layers/QFLayerHelpers.h"

#include "platform/graphics/Color.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TimeSource.h"

#include <QRgb>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using platform::KeyframeAnimation;
using platform::Layer;

namespace {

std::shared_ptr<Layer> layerWithBounds(const QRectF& bounds)
{
    auto layer = std::make_shared<Layer>();
    layer->setBounds(bounds);
    return layer;
}

std::shared_ptr<Layer> filledLayer(const QRectF& frame, const QColor& color)
{
    auto layer = std::make_shared<Layer>();
    // Set before the frame, because a layer's frame follows from its position and anchor; changing
    // the anchor afterwards would move the frame.
    layer->setAnchorPoint(QPointF(0, 0));
    layer->setFrame(frame);
    layer->setBackgroundColor(platform::Fill(platform::Color::fromQColor(color)));
    return layer;
}

// The tolerance leaves room for 8-bit channels: half opacity is stored as 127 or 128 of 255, about
// 0.498 or 0.502.
void expectColor(const std::tuple<double, double, double, double>& actual, double r, double g, double b, double a)
{
    EXPECT_NEAR(std::get<0>(actual), r, 0.01);
    EXPECT_NEAR(std::get<1>(actual), g, 0.01);
    EXPECT_NEAR(std::get<2>(actual), b, 0.01);
    EXPECT_NEAR(std::get<3>(actual), a, 0.01);
}

TEST(QFLayerHelpersTest, NamedPointsAreFractionsOfTheBoundsSize)
{
    // The origin is not zero on purpose of the check: the expected points leave it out, so the
    // middle is (100, 50) and not (110, 70). The anchor works out as 0.25 * 200 = 50 and 0.75 *
    // 100 = 75.
    const auto layer = layerWithBounds(QRectF(10, 20, 200, 100));
    layer->setAnchorPoint(QPointF(0.25, 0.75));
    struct Case {
        const char* name;
        QPointF (*point)(const Layer&);
        QPointF expected;
    };
    const Case cases[] = {
        {"middle", [](const Layer& l) { return qf_middle(l); }, QPointF(100, 50)},
        {"top left", qf_topLeft, QPointF(0, 0)},
        {"top middle", qf_topMiddle, QPointF(100, 0)},
        {"top right", qf_topRight, QPointF(200, 0)},
        {"left middle", qf_leftMiddle, QPointF(0, 50)},
        {"right middle", qf_rightMiddle, QPointF(200, 50)},
        {"bottom middle", qf_bottomMiddle, QPointF(100, 100)},
        {"bottom right", qf_bottomRight, QPointF(200, 100)},
        {"bottom left", qf_bottomLeft, QPointF(0, 100)},
        {"anchor", qf_anchorInLocalCoordinates, QPointF(50, 75)},
        {"percent", [](const Layer& l) { return qf_pointFromPercent(l, QPointF(0.25, 0.5)); }, QPointF(50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.point(*layer), c.expected);
    }
}

TEST(QFLayerHelpersTest, RemoveAllSublayersEmptiesTheLayer)
{
    auto parent = layerWithBounds(QRectF(0, 0, 10, 10));
    // Holds its own references, so the children outlive their removal and can be asked for their
    // superlayer.
    std::vector<std::shared_ptr<Layer>> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(layerWithBounds(QRectF(0, 0, 1, 1)));
        parent->addSublayer(children.back());
    }
    qf_removeAllSublayers(*parent);
    EXPECT_EQ(parent->sublayerCount(), 0u);
    for (const auto& child : children) {
        EXPECT_EQ(child->superlayer(), nullptr);
    }
    qf_removeAllSublayers(*parent); // nothing to remove
}

TEST(QFLayerHelpersTest, SetAnchorAndKeepFrameMovesThePositionWithTheAnchor)
{
    struct Case {
        const char* name;
        QTransform transform;
        QPointF anchor;
        QPointF position;
    };
    // The position moves by the anchor's change times the size, taken through the transform. From
    // the centred anchor at (150, 150), going to (0, 0) gives 150 - 0.5 * 200 = 50 and 150 - 0.5 *
    // 100 = 100. At scale 2 the shift doubles, giving -50 and 50.
    const Case cases[] = {
        {"to the top-left corner", QTransform(), QPointF(0, 0), QPointF(50, 100)},
        {"to the bottom-right corner", QTransform(), QPointF(1, 1), QPointF(250, 200)},
        {"a scaled layer", QTransform::fromScale(2, 2), QPointF(0, 0), QPointF(-50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = layerWithBounds(QRectF(0, 0, 400, 400));
        auto layer = layerWithBounds(QRectF(0, 0, 200, 100));
        layer->setPosition(QPointF(150, 150));
        layer->setTransform(c.transform);
        parent->addSublayer(layer);
        const QRectF frame = layer->frame();
        qf_setAnchorAndKeepFrame(*layer, c.anchor);
        EXPECT_EQ(layer->anchorPoint(), c.anchor);
        EXPECT_EQ(layer->position(), c.position);
        EXPECT_EQ(layer->frame(), frame);
    }
}

TEST(QFLayerHelpersTest, SetAnchorAndKeepFrameWithoutAPlaceSetsOnlyTheAnchor)
{
    auto loose = layerWithBounds(QRectF(0, 0, 200, 100));
    loose->setPosition(QPointF(150, 150));
    // Without a superlayer there is no space to express the new position in, so the position stays
    // and the frame moves instead: its origin goes from (50, 100) to (150, 150).
    qf_setAnchorAndKeepFrame(*loose, QPointF(0, 0));
    EXPECT_EQ(loose->position(), QPointF(150, 150));
    EXPECT_EQ(loose->anchorPoint(), QPointF(0, 0));

    auto parent = layerWithBounds(QRectF(0, 0, 400, 400));
    parent->setTransform(QTransform::fromScale(0, 1)); // degenerate: no point converts into it
    auto flat = layerWithBounds(QRectF(0, 0, 200, 100));
    flat->setPosition(QPointF(150, 150));
    parent->addSublayer(flat);
    qf_setAnchorAndKeepFrame(*flat, QPointF(0, 0));
    EXPECT_EQ(flat->position(), QPointF(150, 150));
    EXPECT_EQ(flat->anchorPoint(), QPointF(0, 0));
}

TEST(QFLayerHelpersTest, SimpleRotationWobblesAroundTheCurrentAngle)
{
    struct Case {
        const char* name;
        double currentAngle;
        double duration;
        double range;
    };
    const Case cases[] = {
        {"defaults on an unrotated layer", 0.0, 0.5, std::numbers::pi / 8},
        {"a turned layer", 0.5, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerWithBounds(QRectF(0, 0, 10, 10));
        layer->setTransform(QTransform().rotateRadians(c.currentAngle));
        // The first case leaves the arguments out, so the checks below also pin the defaults of
        // 0.5 s and pi / 8.
        if (c.duration == 0.5)
            qf_addSimpleRotation(*layer);
        else
            qf_addSimpleRotation(*layer, c.duration, c.range);
        qf_addSimpleRotation(*layer, c.duration, c.range); // replaces the first
        // Both calls store their animation under the same key, so a single entry remains and the
        // rotations do not pile up.
        EXPECT_EQ(layer->animationKeys(), QStringList{QStringLiteral("qf_simpleRotationKey")});
        const auto wobble = layer->animationForKey(qf_simpleRotationKey());
        ASSERT_NE(wobble, nullptr);
        EXPECT_EQ(wobble->keyPath(), QStringLiteral("transform.rotation.z"));
        EXPECT_EQ(wobble->keyTimes(), (std::vector<double>{0, 0.25, 0.75, 1}));
        // The range is the full swing, half to each side: the turned layer goes 0.5, 1.0, 0.0,
        // 0.5. Half the range takes a quarter of the time and the full crossing takes half, so the
        // speed is even. Ending on the starting angle lets it repeat without a jump or
        // autoreverse.
        const double expected[] = {c.currentAngle, c.currentAngle + c.range / 2, c.currentAngle - c.range / 2, c.currentAngle};
        ASSERT_EQ(wobble->values().size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(std::get<double>(wobble->values()[std::size_t(i)]), expected[i], 1e-12) << i;
        }
        EXPECT_EQ(wobble->duration(), c.duration);
        EXPECT_FALSE(wobble->autoreverses());
        EXPECT_TRUE(std::isinf(wobble->repeatCount()));
    }
    EXPECT_DOUBLE_EQ(std::numbers::pi / 16, 0.19634954084936207);
}

TEST(QFLayerHelpersTest, AnimationClockPausesScrubsAndPlays)
{
    const double tolerance = 0.5; // generous for slow sanitised runs
    auto layer = layerWithBounds(QRectF(0, 0, 10, 10));
    // A begin time 2.5 s in the past puts a layer running at speed 1 at a local time of about 2.5.
    layer->setBeginTime(platform::HostClock::now() - 2.5);
    EXPECT_TRUE(qf_isPlaying(*layer));
    const double paused = qf_pause(*layer);
    EXPECT_NEAR(paused, 2.5, tolerance);
    EXPECT_FALSE(qf_isPlaying(*layer));
    EXPECT_EQ(layer->speed(), 0.0f);
    // At speed 0 the time since the begin time counts for nothing, so the offset alone holds the
    // paused time.
    EXPECT_EQ(layer->timeOffset(), paused);
    EXPECT_EQ(qf_currentAnimationTime(*layer), paused);

    struct Scrub {
        double to;
        double offset;
    };
    // Times below zero and not-a-number both land on 0, so no NaN reaches the layer's clock.
    for (const Scrub& s : {Scrub{1.25, 1.25}, Scrub{-1.0, 0.0}, Scrub{std::nan(""), 0.0}}) {
        SCOPED_TRACE(s.to);
        qf_scrubToAnimationTime(*layer, s.to);
        EXPECT_EQ(layer->timeOffset(), s.offset);
        EXPECT_EQ(layer->speed(), 0.0f);
    }

    qf_playAtAnimationTime(*layer, 1.0);
    EXPECT_TRUE(qf_isPlaying(*layer));
    EXPECT_EQ(layer->speed(), 1.0f);
    // The offset is cleared, so the starting time of 1.0 has to come from the begin time, set
    // about one second back.
    EXPECT_EQ(layer->timeOffset(), 0.0);
    EXPECT_NEAR(qf_currentAnimationTime(*layer), 1.0, tolerance);
    EXPECT_NEAR(layer->localTime(), 1.0, tolerance) << "the layer's animations run on from the time";

    // Scrubbing a playing layer stops its clock first.
    qf_scrubToAnimationTime(*layer, 3.0);
    EXPECT_FALSE(qf_isPlaying(*layer));
    EXPECT_NEAR(layer->beginTime(), platform::HostClock::now(), tolerance);
    EXPECT_EQ(layer->localTime(), 3.0);

    // Local time is the time since the begin time, multiplied by the speed, plus the offset.
    // Keeping 3.0 as the offset makes the layer run on from there at double speed instead of
    // jumping.
    qf_setSpeedAndPreserveTimeOffset(*layer, 2.0f);
    EXPECT_EQ(layer->speed(), 2.0f);
    EXPECT_NEAR(layer->timeOffset(), 3.0, 1e-9) << "the local time at the change is kept";
    EXPECT_NEAR(layer->localTime(), 3.0, tolerance);
}

TEST(QFLayerHelpersTest, TransformComponentsReadZeroWithoutValue)
{
    struct Case {
        const char* name;
        QTransform transform;
        double scaleX, scaleY, rotation, translationX, translationY;
    };
    // In a QTransform product the left factor applies first, so the layer turns and then moves,
    // and the translation stays (10, 20). Its scale must read 1 although the first matrix entry is
    // cos(0.5), about 0.88. With a NaN in the matrix everything reads 0, even scaleY, whose own
    // entries are 0 and 1.
    const Case cases[] = {
        {"untransformed", QTransform(), 1, 1, 0, 0, 0},
        {"scaled", QTransform::fromScale(2, 3), 2, 3, 0, 0, 0},
        {"turned and moved", QTransform().rotateRadians(0.5) * QTransform::fromTranslate(10, 20), 1, 1, 0.5, 10, 20},
        {"not a number", QTransform(std::nan(""), 0, 0, 1, std::nan(""), 0), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerWithBounds(QRectF(0, 0, 10, 10));
        layer->setTransform(c.transform);
        EXPECT_NEAR(qf_scaleX(*layer), c.scaleX, 1e-9);
        EXPECT_NEAR(qf_scaleY(*layer), c.scaleY, 1e-9);
        EXPECT_NEAR(qf_rotationZ(*layer), c.rotation, 1e-9);
        EXPECT_NEAR(qf_translationX(*layer), c.translationX, 1e-9);
        EXPECT_NEAR(qf_translationY(*layer), c.translationY, 1e-9);
    }
}

TEST(QFLayerHelpersTest, ColorAtReadsPremultipliedModelPixels)
{
    auto root = layerWithBounds(QRectF(0, 0, 100, 100));
    root->addSublayer(filledLayer(QRectF(0, 0, 50, 50), Qt::red));
    auto halfRed = filledLayer(QRectF(50, 50, 50, 50), Qt::red);
    halfRed->setOpacity(0.5f);
    root->addSublayer(halfRed);
    // An animation that hides the red square does not change what qf_color reads.
    KeyframeAnimation fade(QStringLiteral("opacity"));
    fade.setValues({0.0, 0.0});
    fade.setDuration(1000);
    fade.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    root->sublayers()[0]->addAnimation(fade, QStringLiteral("fade"));

    expectColor(qf_color(*root, QPointF(10, 10)), 1, 0, 0, 1);
    // Premultiplied: the red channel is 1 * 0.5 = 0.5, next to an alpha of 0.5. Unpremultiplied
    // red would read 1 here.
    expectColor(qf_color(*root, QPointF(75, 75)), 0.5, 0, 0, 0.5);
    // This point lies inside the root, which has no background, and reads as fully transparent. A
    // point outside the bounds gives the same answer rather than an error.
    expectColor(qf_color(*root, QPointF(75, 10)), 0, 0, 0, 0);
    expectColor(qf_color(*root, QPointF(500, 500)), 0, 0, 0, 0);
}

TEST(QFLayerHelpersTest, RenderSizesFollowTheScale)
{
    struct Case {
        const char* name;
        QSizeF bounds;
        std::variant<double, std::optional<QSizeF>> scaleOrMaximum;
        QSize expected; // empty: no image
    };
    // Sides are cut down, not rounded: 101 * 0.5 = 50.5 gives 50, and 10 * 0.05 = 0.5 gives 0 and
    // so no image. A maximum uses the smaller ratio: 50 / 200 = 0.25 turns 200 x 100 into 50 x 25.
    // For 400 x 400 the ratio would be 2, which is held at 1.
    const Case cases[] = {
        {"scale 2", QSizeF(100, 50), 2.0, QSize(200, 100)},
        {"sides truncated", QSizeF(101, 50), 0.5, QSize(50, 25)},
        {"scaled down to fit", QSizeF(200, 100), std::optional<QSizeF>(QSizeF(50, 50)), QSize(50, 25)},
        {"never scaled up", QSizeF(200, 100), std::optional<QSizeF>(QSizeF(400, 400)), QSize(200, 100)},
        {"no maximum", QSizeF(200, 100), std::optional<QSizeF>(), QSize(200, 100)},
        {"zero width", QSizeF(0, 100), 1.0, QSize()},
        {"less than a pixel", QSizeF(10, 10), 0.05, QSize()},
        {"an endless scale", QSizeF(10, 10), std::numeric_limits<double>::infinity(), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerWithBounds(QRectF(QPointF(0, 0), c.bounds));
        layer->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
        const QImage image = std::holds_alternative<double>(c.scaleOrMaximum)
            ? qf_render(*layer, std::get<double>(c.scaleOrMaximum))
            : qf_render(*layer, std::get<std::optional<QSizeF>>(c.scaleOrMaximum));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
        // The far corner shows that the drawing fills the image, also where a side was cut down.
        EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), qRgb(0, 0, 255));
    }
}

TEST(QFLayerHelpersTest, RenderShowsTheTopEdgeOnTheTopRowAndTheValuesOfNow)
{
    auto root = layerWithBounds(QRectF(0, 0, 100, 50));
    root->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
    auto band = filledLayer(QRectF(0, 0, 100, 10), Qt::red);
    root->addSublayer(band);
    // The band is hidden while the root's clock stands at 1 s.
    KeyframeAnimation fade(QStringLiteral("opacity"));
    fade.setValues({0.0, 0.0});
    fade.setDuration(10);
    fade.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    band->addAnimation(fade, QStringLiteral("fade"));
    // Stops the root's clock at 1 s, inside the 10 s fade, so renders made at different moments
    // can be compared exactly.
    root->setSpeed(0);
    root->setTimeOffset(1.0);

    // Passing false draws the model values and leaves the fade out. The band is 10 high, so at
    // scale 2 it covers rows 0 to 19 and row 20 is already blue.
    const QImage model = qf_render(*root, 2.0, false);
    ASSERT_EQ(model.size(), QSize(200, 100));
    EXPECT_EQ(model.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(model.pixel(199, 19), qRgb(255, 0, 0));
    EXPECT_EQ(model.pixel(0, 20), qRgb(0, 0, 255));
    EXPECT_EQ(model.pixel(199, 99), qRgb(0, 0, 255));

    // By default the values of the moment are drawn: the fade holds the band at opacity 0, so the
    // blue behind it shows on the top row.
    const QImage presentation = qf_render(*root, 2.0);
    EXPECT_EQ(presentation.pixel(0, 0), qRgb(0, 0, 255));

    // A snapshot keeps the values of the moment it was taken.
    const QFLayerSnapshot before = qf_snapshot(*root);
    root->setTimeOffset(20.0); // the fade is over: the band shows again
    // The clock now stands at 20 s, yet the snapshot still draws the hidden band of 1 s, while
    // rendering the layer itself gives the same image as the model.
    EXPECT_EQ(qf_render(before, 2.0), presentation);
    EXPECT_EQ(qf_render(*root, 2.0), model);
}

} // namespace
