/*
 * Keeps a canvas element's size, thumbnail and background video in step with its canvas layer, the
 * project's asset manager and the composition manager. A plain assignment goes through
 * setVideoIdentifier and videoIdentifierDidChange, which removes the old asset and marks the
 * project unsaved outside undo. A user's choice goes through chooseVideo, which withdraws the old
 * asset and gathers every change in one undo group. Undo and redo of that choice enter through
 * restoreVideo, which registers its own opposite before it changes anything. These routes all end
 * in showVideo, the one place that tells the composition manager, posts and marks the layer dirty.
 */
#include "kit/model/ZLCanvasElement.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/NullActions.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/KeyedCoderExtensions.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLProject.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>

namespace {
const QString kVideoNameKey = QStringLiteral("videoName");
}

ZLCanvasElement::ZLCanvasElement()
    : m_canvasLayer(std::make_shared<ZLCanvasLayer>())
{
}

std::shared_ptr<ZLCanvasElement> ZLCanvasElement::create()
{
    return initialized(makePooledSharedWith<ZLCanvasElement>([](void* block) { return new (block) ZLCanvasElement(); }));
}

std::shared_ptr<ZLCanvasElement> ZLCanvasElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(makePooledSharedWith<ZLCanvasElement>([](void* block) { return new (block) ZLCanvasElement(); }), coder);
}

void ZLCanvasElement::init()
{
    // The base init makes the live layer that setViewLayer is handed further down, so it has to
    // run first.
    ZLElement::init();
    setPosition(QPointF(0.0, 0.0));
    setScale(QPointF(1.0, 1.0));
    setZRotation(0.0);
    setOpacity(1.0);
    setAnchorPoint(QPointF(0.5, 0.5));
    setName(QStringLiteral("Canvas"));
    setHidden(false);
    setScalesLocked(false);
    setLocked(false);
    setSize(QSizeF(1500.0, 1500.0));
    setExpanded(true);
    m_canvasLayer->setViewLayer(viewLayer());
    m_canvasLayer->setActions(nullLayerActions());
}

void ZLCanvasElement::initWithCoder(const platform::KeyedDecoder& coder)
{
    ZLElement::initWithCoder(coder);
    m_videoIdentifier = stringForKey(coder, kVideoNameKey);
}

void ZLCanvasElement::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    ZLElement::encodeWithCoder(coder);
    encodeWithString(coder, m_videoIdentifier, kVideoNameKey);
}

void ZLCanvasElement::setSize(const QSizeF& size)
{
    // A size of 20000 x 900 goes on as 16384 x 900. NaN passes through std::min unchanged, because
    // the comparison is false, and the base setter then refuses it.
    ZLElement::setSize(QSizeF(std::min(size.width(), maximumSide), std::min(size.height(), maximumSide)));
    // Reads the stored size back instead of using the argument, since the base may have refused it
    // or raised a negative side to 0; the layers then match what the element really holds.
    const QRectF bounds(QPointF(0.0, 0.0), this->size());
    m_canvasLayer->setBounds(bounds);
    if (const std::shared_ptr<ZLLayer> layer = m_canvasLayer->viewLayer())
        layer->setFrame(bounds);
}

void ZLCanvasElement::setVideoThumbnail(const std::optional<QImage>& thumbnail)
{
    m_videoThumbnail = thumbnail;
    m_canvasLayer->setContents(thumbnail);
}

std::shared_ptr<Asset> ZLCanvasElement::asset() const
{
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project || !project->videoManager())
        return nullptr;
    return project->videoManager()->assetForIdentifier(m_videoIdentifier);
}

void ZLCanvasElement::setVideoIdentifier(std::optional<QString> identifier)
{
    // Re-assigning the video in use must not release its asset. Clearing an already empty
    // video still rebuilds and posts: no asset is involved.
    if (identifier && identifier == m_videoIdentifier)
        return;
    // The new identifier is in place before the handler runs, as the handler asks videoSet() about
    // the new video and gets the old one as its argument.
    const std::optional<QString> previous = std::exchange(m_videoIdentifier, std::move(identifier));
    videoIdentifierDidChange(previous);
}

void ZLCanvasElement::setStoredVideoIdentifier(const QString& identifier)
{
    if (project()) {
        setVideoIdentifier(identifier);
        return;
    }
    m_videoIdentifier = identifier;
    markViewLayerDirty();
}

void ZLCanvasElement::chooseVideo(const QString& identifier)
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<platform::UndoManager> undo = project ? project->undoManager() : nullptr;
    // Without undo the choice is made as any other change of the video: an unsaved change.
    if (!undo || !undo->isUndoRegistrationEnabled() || identifier == m_videoIdentifier) {
        setVideoIdentifier(identifier);
        return;
    }
    undo->beginUndoGrouping();
    // Must come before the exchange: the record captures whatever m_videoIdentifier names at this
    // moment, which has to be the video being replaced.
    registerVideoRestore(project->videoManager());
    const std::optional<QString> previous = std::exchange(m_videoIdentifier, identifier);
    if (const std::shared_ptr<AssetManager> assets = project->videoManager())
        assets->withdraw(assets->assetForIdentifier(previous));
    // Clearing the colour and sizing the canvas to the video register their own undo in the group.
    if (backgroundColor())
        setBackgroundColor(std::nullopt);
    showVideo(/*canvasTakesVideoSize=*/true);
    undo->endUndoGrouping();
}

void ZLCanvasElement::registerVideoRestore(const std::shared_ptr<AssetManager>& assets)
{
    // The record holds the asset itself as well as its identifier, so the asset outlives its
    // withdrawal from the manager and restoreVideo can enter it again.
    const std::optional<QString> identifier = m_videoIdentifier;
    const std::shared_ptr<Asset> asset = assets ? assets->assetForIdentifier(identifier) : nullptr;
    registerUndo([identifier, asset](ZLElement& self) { static_cast<ZLCanvasElement&>(self).restoreVideo(identifier, asset); });
}

void ZLCanvasElement::restoreVideo(const std::optional<QString>& identifier, const std::shared_ptr<Asset>& asset)
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<AssetManager> assets = project ? project->videoManager() : nullptr;
    // Registered while the current video is still set, so the step that reverses this one brings
    // that video back through the same method.
    registerVideoRestore(assets);
    const std::optional<QString> current = std::exchange(m_videoIdentifier, identifier);
    if (assets) {
        if (current != identifier)
            assets->withdraw(assets->assetForIdentifier(current));
        // The asset is entered only where the manager does not list its identifier already, which
        // avoids a second entry for the same video.
        if (asset && !assets->assetForIdentifier(asset->identifier()))
            assets->addAsset(asset);
    }
    showVideo(/*canvasTakesVideoSize=*/false);
}

void ZLCanvasElement::showVideo(bool canvasTakesVideoSize)
{
    if (const std::shared_ptr<ZLProject> project = this->project()) {
        const std::shared_ptr<ZaltroDocument> document = project->document();
        if (const std::shared_ptr<ZLCompositionManager> composition = document ? document->compositionManager() : nullptr) {
            if (canvasTakesVideoSize)
                composition->canvasVideoDidChange();
            else
                composition->canvasVideoDidArrive();
        }
        project->postCanvasVideoChanged(std::static_pointer_cast<ZLCanvasElement>(shared_from_this()));
    }
    markViewLayerDirty();
}

// QSizeF counts as empty when either side is 0 or less, so a canvas of 0 x 500 is unsized too. An
// unsized canvas with a 1920 x 1080 video becomes 1920 x 1080, within the limit that setSize
// applies.
void ZLCanvasElement::takeVideoSizeIfUnsized(const QSizeF& videoSize)
{
    if (!size().isEmpty() || videoSize.isEmpty())
        return;
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<platform::UndoManager> undo = project ? project->undoManager() : nullptr;
    // setSize registers an undo of its own, so registration is off around it. The two calls must
    // stay paired, or later edits would go unrecorded.
    if (undo)
        undo->disableUndoRegistration();
    setSize(videoSize);
    if (undo)
        undo->enableUndoRegistration();
}

void ZLCanvasElement::videoIdentifierDidChange(const std::optional<QString>& previous)
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<AssetManager> assets = project ? project->videoManager() : nullptr;
    // The old asset is looked up by the previous identifier, since m_videoIdentifier already names
    // the new one.
    if (previous && assets) {
        if (const std::shared_ptr<Asset> previousAsset = assets->assetForIdentifier(previous))
            assets->remove(previousAsset);
    }
    if (videoSet() && backgroundColor())
        setBackgroundColor(std::nullopt);
    showVideo(/*canvasTakesVideoSize=*/true);
    // No undo step takes the video back: not even the one that puts back the background colour
    // cleared above, which the video's change would otherwise count as.
    const std::shared_ptr<ZaltroDocument> document = project ? project->document() : nullptr;
    if (document && !project->isDetachedCopy())
        document->markProjectAsNeedsSaveOutsideUndo();
}
