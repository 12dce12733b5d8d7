/*
 * Builds guides at fixed sizes and counters the superlayer's transform at layout, so their
 * thickness holds only once laid out there.
 */
#include "kit/canvas/ZLGuideLayer.h"

#include "kit/model/ZLGeometryFunctions.h"

ZLGuideLayer::ZLGuideLayer()
{
    setBackgroundColor(guideColor());
    setZPosition(kZPosition);
    setActions(ZLLayerNullActions());
}

std::shared_ptr<ZLGuideLayer> ZLGuideLayer::layer()
{
    return std::make_shared<ZLGuideLayer>();
}

std::shared_ptr<ZLGuideLayer> ZLGuideLayer::verticalGuideAtPoint(double x)
{
    auto guide = layer();
    // Centred on y = 0, the line spans -500,000 to 500,000.
    guide->setBounds(QRectF(0.0, 0.0, 1.0, kLength));
    guide->setXPosition(x);
    return guide;
}

std::shared_ptr<ZLGuideLayer> ZLGuideLayer::horizontalGuideAtPoint(double y)
{
    auto guide = layer();
    guide->setBounds(QRectF(0.0, 0.0, kLength, 1.0));
    guide->setYPosition(y);
    return guide;
}

void ZLGuideLayer::layoutSublayers()
{
    const auto superlayer = this->superlayer();
    if (!superlayer)
        return;
    bool invertible = false;
    // At a superlayer scale of 4 the inverse scales by 0.25, so the width shows as 0.25 * 4 = 1;
    // scales further up stay.
    const QTransform inverse = superlayer->transform().inverted(&invertible);
    if (invertible)
        setTransform(inverse);
}

std::shared_ptr<platform::Layer> ZLGuideLayer::makeCopy() const
{
    // The copy constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<platform::Layer>(new ZLGuideLayer(*this));
}
