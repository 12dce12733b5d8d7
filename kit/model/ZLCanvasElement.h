#pragma once
// The root of a project's element tree: named "Canvas", its size is the canvas size, it owns
// the canvas layer, and it names the project's optional background video by the identifier
// of an asset of the project's asset manager, with a thumbnail of that video.
#include "kit/model/ZLElement.h"

#include <QImage>
#include <optional>

class Asset;
class AssetManager;
class ZLCanvasLayer;

class ZLCanvasElement : public ZLElement {
public:
    ZLType elementType() const final { return ZLType::canvas; }
    // 1500 x 1500 points, named "Canvas", expanded; the canvas layer is linked to the live
    // layer and animates nothing implicitly.
    static std::shared_ptr<ZLCanvasElement> create();
    // Reads "videoName" as the video identifier without touching any asset.
    static std::shared_ptr<ZLCanvasElement> createWithCoder(const platform::KeyedDecoder& coder);

    const std::shared_ptr<ZLCanvasLayer>& canvasLayer() const { return m_canvasLayer; }

    // The canvas has no parent.
    ElementPtr parentElement() const override { return nullptr; }
    // The largest width and height of a canvas, in points. Whatever sets the size (panes,
    // gestures, scaling, a video, a stored package) is held to it, so the canvas can always be
    // drawn into one image, as previews and exports do, without an outsized allocation.
    static constexpr double maximumSide = 16384.0;
    // Limits each side to maximumSide, then sets the size as every element does and sets the
    // canvas layer's bounds (and its view layer's frame) to the canvas rectangle.
    void setSize(const QSizeF& size) override;

    const std::optional<QImage>& videoThumbnail() const { return m_videoThumbnail; }
    // Shows the image as the canvas layer's contents (clears them for none).
    void setVideoThumbnail(const std::optional<QImage>& thumbnail);

    const std::optional<QString>& videoIdentifier() const { return m_videoIdentifier; }
    // Releases the previous video's asset, clears the background colour when a video is set,
    // asks the composition manager to rebuild the canvas video, posts and marks the layer dirty.
    // Assigning the identifier already set does nothing: its asset stays in use.
    void setVideoIdentifier(std::optional<QString> identifier);
    // The video a stored canvas names, taken as stored: a background colour stored beside it stays
    // (undoing the colour's removal that choosing a video made keeps the video, and a save stores
    // both). On a canvas of a project, the same as setVideoIdentifier.
    void setStoredVideoIdentifier(const QString& identifier);
    // The video the user chose, entered in its asset manager already: set as setVideoIdentifier
    // does, as one undo step that takes back the whole choice (the video before it, or none, the
    // background colour it cleared and the size it gave the canvas); redo makes it again. The
    // video it replaces leaves the asset manager with its working copy kept for the undo.
    void chooseVideo(const QString& identifier);
    // A canvas without an area (older packages archived none; it reads as 0 x 0) takes the size
    // of its video once the video is read, as part of the read: no undo step. A sized canvas
    // keeps its size, which may differ from its video's.
    void takeVideoSizeIfUnsized(const QSizeF& videoSize);
    bool videoSet() const { return m_videoIdentifier.has_value(); }
    // The asset of videoIdentifier in the project's asset manager; none without a project.
    std::shared_ptr<Asset> asset() const;

    void encodeWithCoder(platform::KeyedEncoder& coder) const override;

protected:
    ZLCanvasElement();
    void init() override;
    void initWithCoder(const platform::KeyedDecoder& coder) override;

private:
    void videoIdentifierDidChange(const std::optional<QString>& previous);
    // Puts `identifier` back with its asset (entered again in the asset manager), withdrawing the
    // current video's asset with its working copy kept, and registers the opposite; the size and
    // colour come back through their own undo steps.
    void restoreVideo(const std::optional<QString>& identifier, const std::shared_ptr<Asset>& asset);
    void registerVideoRestore(const std::shared_ptr<AssetManager>& assets);
    // Rebuilds the canvas video (sizing the canvas to it when asked), posts and marks the layer dirty.
    void showVideo(bool canvasTakesVideoSize);

    std::shared_ptr<ZLCanvasLayer> m_canvasLayer;
    std::optional<QImage> m_videoThumbnail;
    std::optional<QString> m_videoIdentifier;
};
