#include "kit/canvas/ZLPreviewPackage.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLTextAlignment.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/layers/TextLayer.h"

namespace {

std::shared_ptr<platform::Layer> textContentsLayer(const ZLTextElement& text)
{
    auto layer = std::make_shared<platform::TextLayer>();
    layer->setString(text.string().value_or(QString()));
    layer->setFontName(text.font());
    layer->setFontSize(text.fontSize());
    layer->setForegroundColor(text.foregroundColor());
    layer->setAlignmentMode(textAlignmentOf(text.alignmentMode()));
    return layer;
}

std::shared_ptr<platform::Layer> imageContentsLayer(const ZLImageElement& image)
{
    auto layer = std::make_shared<platform::Layer>();
    const auto project = image.project();
    const auto library = project ? project->imageSetManager() : nullptr;
    const auto imageSet = library ? library->imageSetByIdentifier(image.imageIdentifier()) : nullptr;
    if (!imageSet)
        return layer;
    layer->setContents(imageSet->cgImage());
    layer->setContentsScale(double(int(imageSet->scale())));
    return layer;
}

} // namespace

std::shared_ptr<platform::Layer> createContentsLayer(const ZLElement& element)
{
    if (const auto* text = dynamic_cast<const ZLTextElement*>(&element))
        return textContentsLayer(*text);
    if (const auto* image = dynamic_cast<const ZLImageElement*>(&element))
        return imageContentsLayer(*image);
    return std::make_shared<platform::Layer>();
}

namespace {

// The four layers of `element` and, under its contents layer, its mask's and children's, each
// entered in `table` as it is made: masks and children in tree order, so an identifier met twice
// keeps its last layers. One table for the whole subtree (a table per element merged upwards made
// and rehashed 20,000 small tables for a flat canvas).
ZLPreviewLayers addPreviewLayers(const ZLElement& element, QHash<QString, ZLPreviewLayers>& table)
{
    ZLPreviewLayers layers;
    layers.root = std::make_shared<platform::Layer>();
    layers.root->setOpacity(float(element.opacity()));
    layers.root->setPosition(element.position());
    layers.root->setTransform(platform::cg::makeRotation(element.zRotation()));

    layers.xscale = std::make_shared<platform::Layer>();
    layers.xscale->setTransform(QTransform::fromScale(element.scale().x(), 1.0));
    layers.yscale = std::make_shared<platform::Layer>();
    layers.yscale->setTransform(QTransform::fromScale(1.0, element.scale().y()));

    layers.contents = createContentsLayer(element);
    layers.contents->setContentsGravity(platform::ContentsGravity::Center);
    layers.contents->setBounds(QRectF(QPointF(0.0, 0.0), element.size()));
    layers.contents->setAnchorPoint(element.anchorPoint());
    layers.contents->setBackgroundColor(platform::Fill(element.backgroundColor()));

    layers.root->addSublayer(layers.xscale);
    layers.xscale->addSublayer(layers.yscale);
    layers.yscale->addSublayer(layers.contents);
    table.insert(element.identifier(), layers);

    if (const auto mask = element.mask())
        layers.contents->setMask(addPreviewLayers(*mask, table).root);
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        layers.contents->addSublayer(addPreviewLayers(*element.subelementAt(i), table).root);
    layers.root->removeAllAnimations();
    return layers;
}

} // namespace

ZLPreviewPackage createPreviewPackage(const ZLElement& element)
{
    ZLPreviewPackage package;
    package.previewLayersByIdentifier.reserve(qsizetype(element.subelementCount()) + 1);
    const ZLPreviewLayers layers = addPreviewLayers(element, package.previewLayersByIdentifier);
    package.rootLayer = layers.root;
    package.contentsLayer = layers.contents;
    return package;
}
