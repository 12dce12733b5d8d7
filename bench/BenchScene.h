/*
 * Builds a layer tree in memory: a root holding the bitmap layers, then the text layers, with
 * every animation made by one helper so that all share duration and fill settings. Nothing is
 * random, so equal arguments lay out the same scene.
 */
#pragma once
// The layers benchmark scene: 60 animated 256 x 256 bitmaps (moving, turning, scaling and fading
// over the whole run) and 10 texts, laid out for 1920 x 1080 and scaled to the canvas asked for.
#include "bench/BenchBitmaps.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/TimingFunction.h"

#include <cmath>
#include <memory>

inline platform::KeyframeAnimation benchAnimation(const QString& keyPath, std::vector<platform::AnimationValue> values,
                                                  double seconds)
{
    using namespace platform;
    static const TimingFunction ease = TimingFunction::named(TimingFunction::Name::EaseInEaseOut);
    KeyframeAnimation result(keyPath);
    // Three values get explicit times and one easing for each of the two segments between them;
    // the two-value rotation sets neither. The count is read here, before the values are moved
    // away below.
    if (values.size() == 3) {
        result.setKeyTimes({0.0, 0.5, 1.0});
        result.setTimingFunctions({ease, ease});
    }
    result.setValues(std::move(values));
    result.setDuration(seconds);
    result.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    // Filling both ways and staying attached keeps the last value in force once the duration has
    // passed.
    result.setFillMode(FillMode::Both);
    result.setRemovedOnCompletion(false);
    return result;
}

// The scene laid out on a canvas of `width` x `height`, its motions lasting `seconds`.
inline std::shared_ptr<platform::Layer> makeBenchScene(double width, double height, double seconds)
{
    using namespace platform;
    // Sizes scale with the width alone: 960 wide gives 0.5, so bitmaps of 128. The height enters
    // only the root's bounds and the last position of each path.
    const double unit = width / 1920.0;
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, width, height));
    for (int i = 0; i < 60; ++i) {
        // Ten columns by six rows; at 1920 wide, x runs from 150 to 1770 and y from 150 to 950.
        const double x = (150 + (i % 10) * 180.0) * unit;
        const double y = (150 + (i / 10) * 160.0) * unit;
        auto layer = std::make_shared<Layer>();
        layer->setBounds(QRectF(0, 0, 256 * unit, 256 * unit));
        layer->setPosition(QPointF(x, y));
        layer->setContents(makeBenchBitmap(i));
        // At 1920 x 1080, layer 0 goes from (150, 150) through (1770, 210) to (190, 930).
        layer->addAnimation(benchAnimation("position", {QPointF(x, y), QPointF(width - x, y + 60 * unit), QPointF(x + 40 * unit, height - y)},
                                           seconds),
                            "position");
        // One full turn, in opposite directions for odd and even layers.
        layer->addAnimation(benchAnimation("transform.rotation.z", {0.0, (i % 2 ? 1 : -1) * 2 * M_PI}, seconds), "rotation");
        layer->addAnimation(benchAnimation("transform.scale.x", {0.6, 1.3, 0.9}, seconds), "scale.x");
        layer->addAnimation(benchAnimation("transform.scale.y", {0.6, 1.3, 0.9}, seconds), "scale.y");
        layer->addAnimation(benchAnimation("opacity", {0.5, 1.0, 0.7}, seconds), "opacity");
        root->addSublayer(layer);
    }
    for (int i = 0; i < 10; ++i) {
        auto text = std::make_shared<TextLayer>();
        text->setString(QStringLiteral("Layer engine title %1").arg(i + 1));
        text->setFontName(QStringLiteral("Helvetica-Bold"));
        text->setFontSize(36 * unit);
        text->setForegroundColor(Color::white());
        text->setBounds(QRectF(0, 0, 420 * unit, 48 * unit));
        text->setAnchorPoint(QPointF(0, 0));
        text->setPosition(QPointF((60 + (i % 2) * 900) * unit, (60 + i * 100) * unit));
        root->addSublayer(text);
    }
    return root;
}
