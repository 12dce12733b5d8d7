/*
 * Copies an element subtree into a flat list of values and builds a separate layer tree from that
 * list. The first step walks the model depth first and appends one entry per element, storing in
 * each the index where its subtree ends. The second step recurses over the list alone, using those
 * indices to find the mask and the children, and records each element's four layers in one shared
 * table. Because the second step never touches an element, it does not depend on the model's
 * thread.
 */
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

using Source = ZLPreviewPackageSource;

Source::Contents contentsOf(const ZLElement& element)
{
    Source::Contents contents;
    if (const auto* text = dynamic_cast<const ZLTextElement*>(&element)) {
        contents.kind = Source::Contents::Kind::text;
        contents.string = text->string().value_or(QString());
        contents.font = text->font();
        contents.fontSize = text->fontSize();
        contents.foregroundColor = text->foregroundColor();
        contents.alignment = textAlignmentOf(text->alignmentMode());
    } else if (const auto* image = dynamic_cast<const ZLImageElement*>(&element)) {
        contents.kind = Source::Contents::Kind::image;
        const auto project = image->project();
        const auto library = project ? project->imageSetManager() : nullptr;
        // A missing project gives a null library and a null library gives a null set, so a break
        // anywhere leaves imageFound false while the kind stays image; contentsLayerShowing then
        // sets neither image nor scale.
        if (const auto imageSet = library ? library->imageSetByIdentifier(image->imageIdentifier()) : nullptr) {
            contents.imageFound = true;
            contents.image = imageSet->cgImage();
            contents.imageScale = double(int(imageSet->scale()));
        }
    }
    return contents;
}

// Works from the copied values alone, so it can run on any thread. Geometry and background are
// left to the caller.
std::shared_ptr<platform::Layer> contentsLayerShowing(const Source::Contents& contents)
{
    if (contents.kind == Source::Contents::Kind::text) {
        auto layer = std::make_shared<platform::TextLayer>();
        layer->setString(contents.string);
        layer->setFontName(contents.font);
        layer->setFontSize(contents.fontSize);
        layer->setForegroundColor(contents.foregroundColor);
        layer->setAlignmentMode(contents.alignment);
        return layer;
    }
    auto layer = std::make_shared<platform::Layer>();
    if (contents.kind == Source::Contents::Kind::image && contents.imageFound) {
        layer->setContents(contents.image);
        layer->setContentsScale(contents.imageScale);
    }
    return layer;
}

// `element`'s entry and, after it, its mask's and children's, in the order the package visits them.
void addSourceEntries(const ZLElement& element, std::vector<Source::Entry>& entries)
{
    const std::size_t index = entries.size();
    Source::Entry& entry = entries.emplace_back();
    entry.identifier = element.identifier();
    entry.opacity = float(element.opacity());
    entry.position = element.position();
    entry.zRotation = element.zRotation();
    entry.scale = element.scale();
    entry.size = element.size();
    entry.anchorPoint = element.anchorPoint();
    entry.backgroundColor = element.backgroundColor();
    entry.contents = contentsOf(element);
    const auto mask = element.mask();
    // This is the last write through the reference: the recursive calls below append to the same
    // vector and may reallocate it, so afterwards the entry is reached by index.
    entry.hasMask = bool(mask);
    if (mask)
        addSourceEntries(*mask, entries);
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        addSourceEntries(*element.subelementAt(i), entries);
    // Example: A with mask M and children B and D, where B has child C, gives the order A, M, B,
    // C, D at 0 to 4. The ends are then A 5, M 2, B 4, C 4 and D 5.
    entries[index].subtreeEnd = int(entries.size()); // `entry` may have moved as the list grew
}

// The four layers of the entry at `index` and, under its contents layer, its mask's and children's,
// each entered in `table` as it is made: masks and children in tree order, so an identifier met
// twice keeps its last layers. One table for the whole subtree (a table per element merged upwards
// made and rehashed 20,000 small tables for a flat canvas).
ZLPreviewLayers addPreviewLayers(const Source& source, int index, QHash<QString, ZLPreviewLayers>& table)
{
    const Source::Entry& entry = source.entries[std::size_t(index)];
    ZLPreviewLayers layers;
    layers.root = std::make_shared<platform::Layer>();
    layers.root->setOpacity(entry.opacity);
    layers.root->setPosition(entry.position);
    layers.root->setTransform(platform::cg::makeRotation(entry.zRotation));

    layers.xscale = std::make_shared<platform::Layer>();
    // One layer per axis lets x and y scale be animated independently. A scale of (2, 0.5) becomes
    // (2, 1) here and (1, 0.5) on the nested layer, which combine to the full scale.
    layers.xscale->setTransform(QTransform::fromScale(entry.scale.x(), 1.0));
    layers.yscale = std::make_shared<platform::Layer>();
    layers.yscale->setTransform(QTransform::fromScale(1.0, entry.scale.y()));

    layers.contents = contentsLayerShowing(entry.contents);
    layers.contents->setContentsGravity(platform::ContentsGravity::Center);
    layers.contents->setBounds(QRectF(QPointF(0.0, 0.0), entry.size));
    layers.contents->setAnchorPoint(entry.anchorPoint);
    layers.contents->setBackgroundColor(platform::Fill(entry.backgroundColor));

    layers.root->addSublayer(layers.xscale);
    layers.xscale->addSublayer(layers.yscale);
    layers.yscale->addSublayer(layers.contents);
    // The table receives copies of the pointers, so the mask and children attached below also show
    // through this entry.
    table.insert(entry.identifier, layers);

    int next = index + 1;
    // A mask's subtree starts right after its element and must be stepped over here, or the loop
    // below would add the mask as a child too.
    if (entry.hasMask) {
        layers.contents->setMask(addPreviewLayers(source, next, table).root);
        next = source.entries[std::size_t(next)].subtreeEnd;
    }
    while (next < entry.subtreeEnd) {
        layers.contents->addSublayer(addPreviewLayers(source, next, table).root);
        // Jumping to the child's subtree end skips its descendants, which the recursive call has
        // already built. With ends 4 for B at 2 and 5 for D at 4, A's loop visits 2 and 4, then
        // stops at 5.
        next = source.entries[std::size_t(next)].subtreeEnd;
    }
    layers.root->removeAllAnimations();
    return layers;
}

} // namespace

std::shared_ptr<platform::Layer> createContentsLayer(const ZLElement& element)
{
    // Uses the same two helpers as the package, so both show an element's contents alike.
    return contentsLayerShowing(contentsOf(element));
}

ZLPreviewPackageSource previewPackageSourceOf(const ZLElement& element)
{
    ZLPreviewPackageSource source;
    // Exact for a flat element without masks; deeper subtrees make the list grow during the walk.
    source.entries.reserve(element.subelementCount() + 1);
    addSourceEntries(element, source.entries);
    return source;
}

ZLPreviewPackage createPreviewPackage(const ZLPreviewPackageSource& source)
{
    ZLPreviewPackage package;
    // Without entries there is no index 0 to start from, so the package keeps null layers and an
    // empty table.
    if (source.entries.empty())
        return package;
    package.previewLayersByIdentifier.reserve(qsizetype(source.entries.size()));
    const ZLPreviewLayers layers = addPreviewLayers(source, 0, package.previewLayersByIdentifier);
    package.rootLayer = layers.root;
    package.contentsLayer = layers.contents;
    return package;
}

ZLPreviewPackage createPreviewPackage(const ZLElement& element)
{
    return createPreviewPackage(previewPackageSourceOf(element));
}
