#pragma once
// A thin line of the editor that is never hit: a vertical guide is 1 point wide and 1,000,000 points
// long, a horizontal one 1,000,000 points wide and 1 point high, centred on its position, light
// blue, in front of everything (z position 1,000,000). Laid out inside a magnified layer it undoes
// that layer's transform, so it stays 1 screen point thick. Shown and hidden by opacity.
#include "kit/canvas/ZLNoHitLayer.h"

class ZLGuideLayer : public ZLNoHitLayer {
public:
    static constexpr double kLength = 1000000.0;
    static constexpr double kZPosition = 1000000.0;
    static platform::Color guideColor() { return {0.0, 0.75, 0.98, 1.0}; }

    // A guide with the guides' appearance and no size.
    static std::shared_ptr<ZLGuideLayer> layer();
    // Bounds (0, 0, 1, 1,000,000) at (x, 0).
    static std::shared_ptr<ZLGuideLayer> verticalGuideAtPoint(double x);
    // Bounds (0, 0, 1,000,000, 1) at (0, y).
    static std::shared_ptr<ZLGuideLayer> horizontalGuideAtPoint(double y);

    ZLGuideLayer();
    QString className() const override { return QStringLiteral("ZLGuideLayer"); }

    double xPosition() const { return position().x(); }
    // Moves the guide to (x, 0).
    void setXPosition(double x) { setPosition(QPointF(x, 0.0)); }
    double yPosition() const { return position().y(); }
    // Moves the guide to (0, y).
    void setYPosition(double y) { setPosition(QPointF(0.0, y)); }

    void show() { setOpacity(1.0f); }
    void hide() { setOpacity(0.0f); }

    // Takes the inverse of the superlayer's transform (kept as it is when that cannot be inverted).
    void layoutSublayers() override;

protected:
    ZLGuideLayer(const ZLGuideLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;
};
