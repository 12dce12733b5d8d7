#pragma once
// The innermost layer of an element's live layer: it has the element's size as its bounds and
// shows what the element shows. The image kind shows an image element's bitmap from the
// project's image library, or, for a group or the canvas, the element's background colour; it
// also answers the point test of hit testing, counting a point only where the image is visibly
// opaque. The text kind shows a text element's string.
//
// The back-reference to the live layer is non-owning: the live layer owns its contents layer and
// clears the reference when it goes away. Presentation copies start with an empty reference and
// reach the live layer through their model layer.
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"

#include <QString>
#include <functional>
#include <optional>

class ImageSet;
class ImageSetManager;
class ZLElement;
class ZLLayer;

class ZLContentsLayer {
public:
    virtual ~ZLContentsLayer() = default;

    // The live layer this layer belongs to; null for copies and after the live layer is gone.
    ZLLayer* zllayer() const { return m_zllayer; }
    // Copies the element's contents into the layer.
    virtual void syncContentsWithModel() = 0;
    // The same with the element at hand (a tick syncs thousands of layers; each looked its
    // element up already).
    virtual void syncContentsWith(const ZLElement& element) = 0;
    virtual QString debugDescription() const = 0;

protected:
    ZLContentsLayer() = default;
    // Copies keep an empty back-reference.
    ZLContentsLayer(const ZLContentsLayer&) {}
    ZLContentsLayer& operator=(const ZLContentsLayer&) = delete;

    // The back-reference of `layer` (a contents layer, or a copy of one, through its model layer).
    static ZLLayer* backReferenceOf(const platform::Layer& layer);

private:
    friend class ZLLayer;
    void setZllayer(ZLLayer* layer) { m_zllayer = layer; }

    ZLLayer* m_zllayer = nullptr;
};

class ZLImageContentsLayer : public platform::Layer, public ZLContentsLayer {
public:
    ZLImageContentsLayer() = default;
    QString className() const override { return QStringLiteral("ZLImageContentsLayer"); }
    bool laysOutSublayers() const override { return false; }

    // An image element's bitmap and its scale (1, 2 or 3) when its project's library holds its
    // image set (otherwise the previous bitmap stays); for any other element, or without a
    // back-reference, the background colour (none without a back-reference).
    void syncContentsWithModel() override;
    void syncContentsWith(const ZLElement& element) override;

    // A selected element is hit on and around its selection border; otherwise only inside the
    // bounds: a group (with the transparent-group preference on) or a mask anywhere, the canvas
    // and other groups never, any other element where its pixel's alpha is above 0.25.
    bool contains(const QPointF& point) const override;
    // The same for the layer as it shows at `when`: only where the answer depends on the pixel
    // is a copy of the layer with the values of `when` made, to read its colour.
    bool containsPresented(const QPointF& point, const QRectF& presentedBounds, platform::LayerTime when) const override;

    // While one lives (on its thread), a hit test of the live tree as it shows now, made below
    // `host`, knows the point in `host`'s space: the selection borders that lie in `host` read it
    // from there instead of converting each layer's point through the whole tree, once per
    // selected element.
    class BorderHostPoint {
    public:
        BorderHostPoint(const platform::Layer* host, const QPointF& pointInHost);
        ~BorderHostPoint();
        BorderHostPoint(const BorderHostPoint&) = delete;
        BorderHostPoint& operator=(const BorderHostPoint&) = delete;

        // The point in `border`'s space, when `border` lies in the host and the time is now.
        static std::optional<QPointF> inBorder(const platform::Layer& border, platform::LayerTime when);

    private:
        const platform::Layer* m_host;
        QPointF m_pointInHost;
        const BorderHostPoint* m_outer;
    };

    // While one lives (on its thread), the syncs of image layers ask the image library once per
    // run of layers showing the same image instead of once per layer: a tick syncs thousands of
    // layers, and the library does not change while they sync.
    class ImageLookups {
    public:
        ImageLookups();
        ~ImageLookups();
        ImageLookups(const ImageLookups&) = delete;
        ImageLookups& operator=(const ImageLookups&) = delete;

        // The image set `library` holds for `identifier`, from the last answer when it was the same question.
        static std::shared_ptr<ImageSet> imageSet(const ImageSetManager& library, const QString& identifier);

    private:
        const ImageSetManager* m_library = nullptr;
        QString m_identifier;
        std::shared_ptr<ImageSet> m_imageSet;
        ImageLookups* m_outer;
    };

    // "ZLImageContentsLayer." and the element's name.
    QString debugDescription() const override;

protected:
    ZLImageContentsLayer(const ZLImageContentsLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;
    bool assignOwnProperties(const platform::Layer& source) override;

private:
    bool borderContains(const ZLLayer& liveLayer, const QPointF& point) const;
    // The rules of contains() for bounds `bounds`, whether the point is on or around the selection
    // border, and the pixel's alpha there (read only when it decides).
    bool containsGiven(const QPointF& point, const QRectF& bounds, bool onBorder, const std::function<double()>& alphaAt) const;
};

class ZLTextContentsLayer : public platform::TextLayer, public ZLContentsLayer {
public:
    ZLTextContentsLayer() = default;
    QString className() const override { return QStringLiteral("ZLTextContentsLayer"); }
    bool laysOutSublayers() const override { return false; }

    // The text element's string, font name, size, colour and alignment; nothing for any other
    // element or without a back-reference. The font is looked up and the line measured again
    // only when the string, font name or size changed since the last sync.
    void syncContentsWithModel() override;
    void syncContentsWith(const ZLElement& element) override;

    // The layer's description, "." and the element's name.
    QString debugDescription() const override;

protected:
    ZLTextContentsLayer(const ZLTextContentsLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;
    bool assignOwnProperties(const platform::Layer& source) override;

private:
    bool m_fontSynced = false;
};
