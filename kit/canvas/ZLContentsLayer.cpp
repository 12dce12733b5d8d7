/*
 * Fills the layers that show an element's image, colour or text from the model, and decides
 * whether a click lands on an image layer. Syncing runs from the live layer's element into the
 * layer's own properties; the text layer lays its text out again only when something relevant
 * changed. Hit tests combine the selection border, the bounds, the kind of element and finally the
 * pixel's alpha, for live layers as well as presentation copies. Two scope objects, each the
 * innermost on its thread, let a caller share a known border point or the last image look-up
 * across many layers.
 */
#include "kit/canvas/ZLContentsLayer.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZLTextAlignment.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/graphics/CGGeometry.h"

#include <cmath>
#include <cstring>

namespace {

// Pixels at most this opaque let clicks through to what lies below.
constexpr double kHitAlphaThreshold = 0.25;

// Accepts a null live layer, so callers can pass a back-reference on without testing it first.
std::shared_ptr<ZLElement> elementOf(const ZLLayer* liveLayer)
{
    return liveLayer ? liveLayer->element() : nullptr;
}

QString elementNameOf(const ZLLayer* liveLayer)
{
    const std::shared_ptr<ZLElement> element = elementOf(liveLayer);
    return element ? element->name() : QString();
}

// The top of the tree that `layer` belongs to (through superlayers and masked layers).
const platform::Layer* rootOf(const platform::Layer* layer)
{
    const platform::Layer* root = layer;
    for (std::shared_ptr<platform::Layer> up = layer->superlayer(); up; up = up->superlayer())
        root = up.get();
    return root;
}

// The layer of `tree` (or below it) that was copied from `model`; null when none was.
const platform::Layer* copyOf(const platform::Layer* tree, const platform::Layer* model)
{
    // Depth first: the layer itself, then its sublayers, then its mask, which is not among the
    // sublayers and would otherwise be missed.
    if (tree->modelLayer().get() == model)
        return tree;
    for (const std::shared_ptr<platform::Layer>& sublayer : tree->sublayers()) {
        if (const platform::Layer* found = copyOf(sublayer.get(), model))
            return found;
    }
    if (const std::shared_ptr<platform::Layer> mask = tree->mask())
        return copyOf(mask.get(), model);
    return nullptr;
}

} // namespace

// ---- ZLContentsLayer ---------------------------------------------------------------------------

ZLLayer* ZLContentsLayer::backReferenceOf(const platform::Layer& layer)
{
    // Asks the model layer because a copy's own back-reference is empty; this way a copy and its
    // original lead to the same live layer.
    const std::shared_ptr<platform::Layer> model = layer.modelLayer();
    const auto* contents = dynamic_cast<const ZLContentsLayer*>(model.get());
    return contents ? contents->zllayer() : nullptr;
}

// ---- ZLImageContentsLayer ----------------------------------------------------------------------

std::shared_ptr<platform::Layer> ZLImageContentsLayer::makeCopy() const
{
    return makePooledSharedWith<ZLImageContentsLayer>([this](void* block) { return new (block) ZLImageContentsLayer(*this); });
}

// The exact type is required, so a source of a derived or different class is refused; false tells
// the caller that nothing was assigned.
bool ZLImageContentsLayer::assignOwnProperties(const platform::Layer& source)
{
    // A copy keeps an empty back-reference: only the layer's own properties are taken.
    if (!isExactly<ZLImageContentsLayer>(source))
        return false;
    assignLayerProperties(source);
    return true;
}

// Without an element the background fill is cleared, but a bitmap set earlier stays.
void ZLImageContentsLayer::syncContentsWithModel()
{
    if (const std::shared_ptr<ZLElement> element = elementOf(zllayer()))
        syncContentsWith(*element);
    else
        setBackgroundColor(platform::Fill());
}

// An image element whose project, library or image set can't be found keeps what the layer showed
// before. Only elements of other kinds take the background colour.
void ZLImageContentsLayer::syncContentsWith(const ZLElement& element)
{
    if (const auto* image = dynamic_cast<const ZLImageElement*>(&element)) {
        const std::shared_ptr<ZLProject> project = image->project();
        const ImageSetManager* library = project ? project->imageSetManager().get() : nullptr;
        // Every selected layer syncs on each move of a gesture: one look-up per image, not per layer.
        const std::shared_ptr<ImageSet> imageSet = library ? ImageLookups::imageSet(*library, image->imageIdentifier()) : nullptr;
        if (!imageSet)
            return;
        setContents(imageSet->cgImage());
        setContentsScale(ImageSet::factor(imageSet->scale()));
        return;
    }
    setBackgroundColor(platform::Fill(element.backgroundColor()));
}

// Tests against the model values. The border layer is checked for null here because borderContains
// dereferences it, and the alpha is passed as a function so that the pixel is read only if no
// earlier rule decides.
bool ZLImageContentsLayer::contains(const QPointF& point) const
{
    const ZLLayer* liveLayer = backReferenceOf(*this);
    return containsGiven(point, bounds(), liveLayer && liveLayer->borderLayer() && borderContains(*liveLayer, point),
                         [&] { return colorAt(point, platform::LayerTime::model()).alpha; });
}

// Lets a live layer be tested as it appears at `when` without copying it up front: the
// presentation is requested only inside the alpha function. Copies and model time take the plain
// test instead.
bool ZLImageContentsLayer::containsPresented(const QPointF& point, const QRectF& presentedBounds, platform::LayerTime when) const
{
    if (isPresentationCopy() || when.isModel())
        return contains(point);
    const ZLLayer* liveLayer = backReferenceOf(*this);
    bool onBorder = false;
    if (const std::shared_ptr<SelectionBorderLayer> border = liveLayer ? liveLayer->borderLayer() : nullptr) {
        // A point prepared by the caller saves the conversion through the layer tree; without one
        // the point is converted from this layer.
        const std::optional<QPointF> fromHost = BorderHostPoint::inBorder(*border, when);
        const QPointF inBorder = fromHost ? *fromHost : border->convertPointFromLayer(point, this, when);
        onBorder = std::isfinite(inBorder.x()) && std::isfinite(inBorder.y()) && border->contains(inBorder);
    }
    return containsGiven(point, presentedBounds, onBorder, [&] { return presentation(when)->colorAt(point, platform::LayerTime::model()).alpha; });
}

namespace {
// Innermost active scope of this thread. Each scope remembers the one it replaced, so scopes may
// nest but must end in reverse order of their creation.
thread_local const ZLImageContentsLayer::BorderHostPoint* currentBorderHostPoint = nullptr;
}

ZLImageContentsLayer::BorderHostPoint::BorderHostPoint(const platform::Layer* host, const QPointF& pointInHost)
    : m_host(host)
    , m_pointInHost(pointInHost)
    , m_outer(currentBorderHostPoint)
{
    currentBorderHostPoint = this;
}

ZLImageContentsLayer::BorderHostPoint::~BorderHostPoint() { currentBorderHostPoint = m_outer; }

// The two kinds of failure differ: no value means that the prepared point doesn't apply (no scope,
// another time than now, or a border not directly under the host) and the caller converts by
// itself. A NaN point means that it applies but the border can't be mapped, for example when
// scaled to zero, and the caller then counts it as a miss.
std::optional<QPointF> ZLImageContentsLayer::BorderHostPoint::inBorder(const platform::Layer& border, platform::LayerTime when)
{
    const BorderHostPoint* known = currentBorderHostPoint;
    if (!known || !known->m_host || !when.isNow() || border.superlayer().get() != known->m_host)
        return std::nullopt;
    bool invertible = false;
    const QTransform fromHost = border.presentationValues(when).toSuperlayer().inverted(&invertible);
    const QPointF inBorder = fromHost.map(known->m_pointInHost);
    return invertible && platform::cg::isFinite(inBorder) ? inBorder : QPointF(std::nan(""), std::nan(""));
}

namespace {
thread_local ZLImageContentsLayer::ImageLookups* currentImageLookups = nullptr;
}

ZLImageContentsLayer::ImageLookups::ImageLookups()
    : m_outer(currentImageLookups)
{
    currentImageLookups = this;
}

ZLImageContentsLayer::ImageLookups::~ImageLookups() { currentImageLookups = m_outer; }

// Remembers just the last look-up, which suits runs of layers with the same image: identifiers A,
// A, B ask the library twice, but A, B, A three times. A null result is remembered too, so an
// image added meanwhile stays unseen until a different identifier or library is asked for.
std::shared_ptr<ImageSet> ZLImageContentsLayer::ImageLookups::imageSet(const ImageSetManager& library, const QString& identifier)
{
    ImageLookups* lookups = currentImageLookups;
    if (!lookups)
        return library.imageSetByIdentifier(identifier);
    // Identifiers copied from one another share their characters: no need to compare them.
    // Others (each element read from a package has its own) are compared as plain memory, which
    // costs a fraction of a general string comparison on every move of a gesture of thousands.
    const qsizetype length = identifier.size();
    // The lengths are compared first, so memcmp never reads past the shorter identifier; 36
    // characters compare as 72 bytes.
    const bool sameIdentifier = lookups->m_identifier.size() == length
                             && (lookups->m_identifier.constData() == identifier.constData()
                                 || std::memcmp(lookups->m_identifier.constData(), identifier.constData(), std::size_t(length) * sizeof(QChar)) == 0);
    if (lookups->m_library != &library || !sameIdentifier) {
        lookups->m_library = &library;
        lookups->m_identifier = identifier;
        lookups->m_imageSet = library.imageSetByIdentifier(identifier);
    }
    return lookups->m_imageSet;
}

// The order of the rules matters. The border comes before the bounds because its band reaches
// outside the element: with an unscaled, selected element 100 wide, a point 10 beyond its edge
// still hits, as the band is 20 wide. The alpha comes last, being the only rule that needs a
// pixel.
bool ZLImageContentsLayer::containsGiven(const QPointF& point, const QRectF& bounds, bool onBorder, const std::function<double()>& alphaAt) const
{
    const std::shared_ptr<ZLElement> element = elementOf(backReferenceOf(*this));
    if (!element)
        return false;
    if (onBorder)
        return true;
    if (!platform::cg::containsPoint(bounds, point))
        return false;
    if (element->isGroup() && ZLAppPreferences::allowsSelectionOfTransparentGroupRegions())
        return true;
    // Reached by groups only when the preference is off; a canvas or such a group can then be hit
    // through its border alone, never through its area.
    if (element->isCanvas() || element->isGroup())
        return false;
    // A mask is hit anywhere in its bounds, even where its pixels are transparent.
    if (element->isMask())
        return true;
    // Strictly greater: an alpha of exactly 0.25 lets the click through, 0.3 takes it.
    return alphaAt() > kHitAlphaThreshold;
}

// Both ends of the conversion must belong to the same moment: model with model, copy with copy,
// or, where the copied tree lacks the border, both live layers as shown now. The caller makes sure
// that the live layer has a border.
bool ZLImageContentsLayer::borderContains(const ZLLayer& liveLayer, const QPointF& point) const
{
    const std::shared_ptr<SelectionBorderLayer> border = liveLayer.borderLayer();
    QPointF inBorder;
    if (!isPresentationCopy()) {
        inBorder = border->convertPointFromLayer(point, this, platform::LayerTime::model());
    } else if (const platform::Layer* borderCopy = copyOf(rootOf(this), border.get())) {
        // Both copies hold the values of the moment the tree was copied.
        inBorder = borderCopy->convertPointFromLayer(point, this, platform::LayerTime::model());
    } else {
        // The copied tree does not reach the border: convert with what the layers show now.
        const std::shared_ptr<platform::Layer> model = modelLayer();
        inBorder = border->convertPointFromLayer(point, model.get(), platform::LayerTime::now());
    }
    // A transform that can't be inverted may give infinite or NaN coordinates; they count as a
    // miss.
    if (!std::isfinite(inBorder.x()) || !std::isfinite(inBorder.y()))
        return false;
    // Asks the original border even when the point was converted through its copy: a copy has no
    // data source, so it can't tell whether the element is selected.
    return border->contains(inBorder);
}

QString ZLImageContentsLayer::debugDescription() const
{
    return QStringLiteral("ZLImageContentsLayer.") + elementNameOf(backReferenceOf(*this));
}

// ---- ZLTextContentsLayer -----------------------------------------------------------------------

std::shared_ptr<platform::Layer> ZLTextContentsLayer::makeCopy() const
{
    return makePooledSharedWith<ZLTextContentsLayer>([this](void* block) { return new (block) ZLTextContentsLayer(*this); });
}

bool ZLTextContentsLayer::assignOwnProperties(const platform::Layer& source)
{
    if (!isExactly<ZLTextContentsLayer>(source))
        return false;
    const auto& text = static_cast<const ZLTextContentsLayer&>(source);
    assignTextProperties(text);
    // Taken along with the text, so that the next sync doesn't set an unchanged text again.
    m_fontSynced = text.m_fontSynced;
    return true;
}

// Without an element the layer keeps its last text, font and colours.
void ZLTextContentsLayer::syncContentsWithModel()
{
    if (const std::shared_ptr<ZLElement> element = elementOf(zllayer()))
        syncContentsWith(*element);
}

void ZLTextContentsLayer::syncContentsWith(const ZLElement& element)
{
    const auto* text = dynamic_cast<const ZLTextElement*>(&element);
    if (!text)
        return;
    const QString string = text->string().value_or(QString());
    // The flag forces the first call through: a new layer whose string, font and size already
    // equal the element's would otherwise never have them set explicitly.
    if (!m_fontSynced || string != this->string() || text->font() != fontName() || text->fontSize() != fontSize()) {
        setText(string, text->font(), text->fontSize());
        m_fontSynced = true;
    }
    // Colour and alignment lie outside the comparison above, so a change in them alone takes
    // effect without setting the text again.
    setForegroundColor(text->foregroundColor());
    setAlignmentMode(textAlignmentOf(text->alignmentMode()));
}

QString ZLTextContentsLayer::debugDescription() const
{
    return description() + QStringLiteral(".") + elementNameOf(backReferenceOf(*this));
}
