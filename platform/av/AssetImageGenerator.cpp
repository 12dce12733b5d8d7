/*
 * Takes still pictures of an asset in two steps: decodeAt() checks the time, chooses the track and
 * transform and reads the video picture, and compose() draws the finished frame from that result.
 * Without a video composition the picture is only turned and shrunk to fit. With one it is drawn
 * straight at the output size and the layer tree is painted over it, unless the tree needs the
 * video inside one of its own layers; then the picture passes through that layer's contents under
 * m_treeMutex. The frame readers in m_readers are kept between calls, so decodeAt() calls must
 * come one at a time.
 */
#include "platform/av/AssetImageGenerator.h"

#include "platform/av/MediaError.h"
#include "platform/av/VideoDisplayGeometry.h"
#include "platform/av/VideoFrameReader.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/layers/Layer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The largest side of a picture we allocate.
constexpr int kMaximumPixels = 32767;

// Gives composedPlain() its picture where the video is blank. Sides are rounded to whole pixels
// first, so a side of 0.4 becomes 0 and is refused with MediaError.
QImage blackPicture(const QSizeF& size)
{
    const int width = int(std::round(size.width()));
    const int height = int(std::round(size.height()));
    if (!(width >= 1 && height >= 1 && width <= kMaximumPixels && height <= kMaximumPixels))
        throw MediaError(QStringLiteral("A video picture can't be %1 by %2 pixels").arg(size.width()).arg(size.height()));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

QImage newCanvas(const QSizeF& size)
{
    // The sides stay doubles until the range is checked, because converting a NaN or a huge value
    // to int is undefined. The negated condition also refuses NaN, which fails every comparison.
    const double width = std::round(size.width());
    const double height = std::round(size.height());
    if (!(width >= 1 && height >= 1 && width <= kMaximumPixels && height <= kMaximumPixels))
        throw MediaError(QStringLiteral("Can't draw pictures of %1 by %2 pixels").arg(size.width()).arg(size.height()));
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

} // namespace

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<const TrackedAsset> asset)
    : m_asset(std::move(asset))
{
}

// Defined here because the header only declares VideoFrameReader, and destroying the readers'
// unique_ptrs needs the complete type.
AssetImageGenerator::~AssetImageGenerator() = default;

QImage AssetImageGenerator::copyImageAt(const MediaTime& time)
{
    return compose(decodeAt(time));
}

AssetImageGenerator::DecodedPicture AssetImageGenerator::decodeAt(const MediaTime& time)
{
    if (!m_asset)
        throw MediaError(QStringLiteral("There is no asset to take pictures of"));
    const MediaTime duration = m_asset->duration();
    // A time equal to the duration is still accepted; videoPictureAt() lets the last piece of a
    // composition track cover its own end to match. An asset whose duration isn't numeric has no
    // upper limit.
    if (!time.isNumeric() || time < MediaTime::zero() || (duration.isNumeric() && time > duration))
        throw MediaError(QStringLiteral("The time %1 lies outside the asset").arg(time.debugDescription()));

    std::shared_ptr<AssetTrack> track;
    QTransform transform;
    bool transformKnown = false;
    if (m_videoComposition) {
        // The first layer instruction of the instruction that covers the time names the track.
        for (const VideoCompositionInstruction& instruction : m_videoComposition->instructions) {
            // Both ends count, so where two instructions meet, the earlier one in the list wins:
            // with 0 to 2 s and 2 to 4 s, the time 2 s takes the first. Instructions without
            // layers are passed over and the search goes on.
            const bool covers = instruction.timeRange.start <= time && time <= instruction.timeRange.end();
            if (!covers || instruction.layerInstructions.empty())
                continue;
            const VideoCompositionLayerInstruction& layer = instruction.layerInstructions.front();
            for (const std::shared_ptr<AssetTrack>& candidate : m_asset->tracks()) {
                if (candidate->trackID() == layer.trackID && candidate->mediaType() == MediaType::Video)
                    track = candidate;
            }
            // The layer's transform is kept even when no video track has its trackID; the first
            // video track found below is then drawn with it.
            transform = layer.transform;
            transformKnown = true;
            break;
        }
    }
    if (!track) {
        for (const std::shared_ptr<AssetTrack>& candidate : m_asset->tracks()) {
            if (candidate->mediaType() == MediaType::Video) {
                track = candidate;
                break;
            }
        }
    }
    if (!track)
        throw MediaError(QStringLiteral("The asset has no video"));
    // Reached without a video composition, and also when none of its instructions with layers
    // covers the time. A layer's transform is never combined with the track's own.
    if (!transformKnown && m_appliesPreferredTrackTransform)
        transform = nearestQuarterTurnOrFlip(track->preferredTransform());
    // A blank moment travels on as a null picture together with the size it should have, so
    // compose() can tell it from a decoded frame.
    const std::optional<QImage> picture = videoPictureAt(time, *track);
    return DecodedPicture{time, picture ? *picture : QImage(), blankSizeAt(time, *track), transform};
}

QImage AssetImageGenerator::compose(const DecodedPicture& decoded) const
{
    if (!m_videoComposition)
        return fitted(composedPlain(decoded));
    // composedThroughVideoLayer() puts each frame's picture into the shared video layer, so a
    // second call in the meantime would replace the picture before the first has rendered it. The
    // lock keeps setting, rendering and clearing together.
    if (!composesConcurrently()) {
        std::lock_guard lock(m_treeMutex);
        return fitted(composedThroughVideoLayer(decoded));
    }
    // Needs no fitted(), since composedWithLayers() already draws at the reduced size.
    return composedWithLayers(decoded);
}

// Decides which way compose() goes. A true result means that drawing only reads the layer tree; it
// also guarantees that a present animation tool has a parent layer, which composedWithLayers()
// relies on.
bool AssetImageGenerator::composesConcurrently() const
{
    if (!m_videoComposition || !m_videoComposition->animationTool)
        return true;
    // The video can be drawn under the tree instead of into it when its layer is an empty, plain
    // backdrop covering the whole frame beneath everything else.
    const VideoCompositionAnimationTool& tool = *m_videoComposition->animationTool;
    const std::shared_ptr<Layer>& video = tool.videoLayer;
    const std::shared_ptr<Layer>& parent = tool.parentLayer;
    if (!video || !parent || video->superlayer().get() != parent.get() || parent->sublayers().empty()
        || parent->sublayers().front() != video)
        return false;
    // A sibling with a lower zPosition would be drawn beneath the video, which painting the video
    // first can't reproduce. An equal zPosition is fine because the video layer is the first
    // sublayer.
    for (const std::shared_ptr<Layer>& sibling : parent->sublayers()) {
        if (sibling->zPosition() < video->zPosition())
            return false;
    }
    // The frame and bounds must equal the render size exactly. Any offset, scaling, fading, mask
    // or animation on either layer would change how the video looks inside the tree, and drawing
    // it underneath would miss that.
    const QRectF full(QPointF(0, 0), m_videoComposition->renderSize);
    return video->contents().isNull() && video->sublayers().empty() && !video->mask() && !video->isHidden()
        && video->opacity() == 1.0f && video->transform().isIdentity() && video->frame() == full
        && parent->bounds() == full && parent->transform().isIdentity() && parent->opacity() == 1.0f && !parent->mask()
        && video->animationKeys().isEmpty() && parent->animationKeys().isEmpty();
}

std::optional<QImage> AssetImageGenerator::videoPictureAt(const MediaTime& time, const AssetTrack& track)
{
    if (!track.isMutable()) {
        const std::shared_ptr<const TrackedAsset> owner = track.asset();
        if (!owner || !owner->mediaAsset())
            throw MediaError(QStringLiteral("The video track belongs to no media file"));
        return sourcePicture(owner->mediaAsset(), time);
    }
    const std::vector<MediaCompositionSegment>& pieces = track.pieces();
    // A piece covers its start but not its end, so a shared boundary belongs to the later piece;
    // only the last piece also owns its end. With pieces at 0 to 2 s and 2 to 5 s, the time 2 s
    // and the time 5 s both fall in the second.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const bool lastPiece = piece == pieces.rbegin();
        const MediaTime end = piece->destinationEnd();
        if (piece->destinationStart <= time && (time < end || (lastPiece && time == end))) {
            // Moves the time from the track's timeline to that of the media: for a piece placed at
            // 2 s whose source starts at 10 s, the time 3 s reads the media at 11 s.
            const MediaTime offset = subtractTimes(time, piece->destinationStart);
            return sourcePicture(piece->asset, addTimes(piece->source.start, offset));
        }
    }
    return std::nullopt; // a gap in the track
}

QSizeF AssetImageGenerator::blankSizeAt(const MediaTime& time, const AssetTrack& track) const
{
    // The first piece touching the time and having an asset gives the size. Gaps, and tracks
    // without pieces, fall through to the track's natural size.
    for (const MediaCompositionSegment& piece : track.pieces()) {
        if (piece.destinationStart <= time && time <= piece.destinationEnd() && piece.asset)
            return piece.asset->naturalSize();
    }
    return track.naturalSize();
}

std::optional<QImage> AssetImageGenerator::sourcePicture(const std::shared_ptr<const MediaAsset>& media,
                                                         const MediaTime& time)
{
    if (!media)
        throw MediaError(QStringLiteral("A piece of the video has no media"));
    if (media->path().isEmpty())
        return std::nullopt; // the file-less blank movie
    // Keeps one reader per path, shared by all pieces cut from the same file. The lookup creates
    // an empty slot first, so if opening the reader throws, the slot stays null and the next
    // request tries again.
    std::unique_ptr<VideoFrameReader>& reader = m_readers[media->path()];
    if (!reader)
        reader = std::make_unique<VideoFrameReader>(media->path());
    return reader->frameAt(time);
}

QImage AssetImageGenerator::composedPlain(const DecodedPicture& decoded) const
{
    const QImage picture = decoded.picture.isNull() ? blackPicture(decoded.blankSize) : decoded.picture;
    if (decoded.transform.isIdentity())
        return picture;
    // The turned picture, moved so that it starts at the top-left corner.
    const QRectF turned = decoded.transform.mapRect(QRectF(picture.rect()));
    // A turn about the origin can leave the picture at negative coordinates. A quarter turn (0, 1,
    // -1, 0, 0, 0) maps 1920 by 1080 to x from -1080 to 0 and y from 0 to 1920, so the canvas is
    // 1080 by 1920 and the drawing is moved right by 1080.
    QImage canvas = newCanvas(turned.size());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(decoded.transform * QTransform::fromTranslate(-turned.x(), -turned.y()));
    painter.drawImage(0, 0, picture);
    return canvas;
}

double AssetImageGenerator::outputScale(const QSizeF& size) const
{
    if (!m_maximumSize || !(m_maximumSize->width() > 0 && m_maximumSize->height() > 0) || size.isEmpty())
        return 1.0;
    // The tighter side decides, and 1.0 prevents enlarging: 1920 by 1080 into 640 by 640 gives the
    // smaller of 0.333 and 0.593, so 0.333.
    return std::min({1.0, m_maximumSize->width() / size.width(), m_maximumSize->height() / size.height()});
}

QImage AssetImageGenerator::composedWithLayers(const DecodedPicture& decoded) const
{
    const QSizeF renderSize = m_videoComposition->renderSize;
    // Checked before the scaling below divides by the render size. The upper limit is left to
    // newCanvas(), which sees the reduced size, so a very large render size can still pass when
    // the maximum size shrinks it.
    if (!(std::round(renderSize.width()) >= 1 && std::round(renderSize.height()) >= 1))
        throw MediaError(QStringLiteral("Can't draw pictures of %1 by %2 pixels").arg(renderSize.width()).arg(renderSize.height()));
    const double scale = outputScale(renderSize);
    // Rounding down keeps the frame within the maximum size, and neither side falls below one
    // pixel: 1000 by 302 into 250 by 250 has scale 0.25 and becomes 250 by 75.
    const QSizeF outputSize(std::max(1.0, std::floor(renderSize.width() * scale)), std::max(1.0, std::floor(renderSize.height() * scale)));
    QImage frame = newCanvas(outputSize);
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Each axis is scaled by its real ratio, not by the common factor, so the content still fills
    // the frame after rounding down; in that example the height uses 75/302 instead of 0.25.
    const QTransform scaling = QTransform::fromScale(outputSize.width() / renderSize.width(),
                                                     outputSize.height() / renderSize.height());
    // The layer's transform works in render-size units, so it has to come before the scaling.
    painter.setTransform(decoded.transform * scaling);
    if (!decoded.picture.isNull())
        painter.drawImage(0, 0, decoded.picture);
    if (!m_videoComposition->animationTool)
        return frame;
    const VideoCompositionAnimationTool& tool = *m_videoComposition->animationTool;
    // With y growing upwards the tree is drawn upside down over the upright video.
    const QTransform flip = tool.parentGeometryFlipped ? QTransform() : QTransform(1, 0, 0, -1, 0, renderSize.height());
    // The flip also works in render-size units: at a render height of 1080, y = 0 in the tree goes
    // to 1080 and is scaled to the output only afterwards.
    painter.setTransform(flip * scaling);
    tool.parentLayer->render(painter, LayerTime::at(decoded.time.seconds()));
    return frame;
}

QImage AssetImageGenerator::composedThroughVideoLayer(const DecodedPicture& decoded) const
{
    QImage video = newCanvas(m_videoComposition->renderSize);
    {
        // The inner scope ends the painter before the image is handed to the layer.
        QPainter painter(&video);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(decoded.transform);
        if (!decoded.picture.isNull())
            painter.drawImage(0, 0, decoded.picture);
    }
    const VideoCompositionAnimationTool& tool = *m_videoComposition->animationTool;
    if (!tool.parentLayer || !tool.videoLayer)
        throw MediaError(QStringLiteral("The animation tool has no layers to draw into"));
    const bool flipped = tool.parentGeometryFlipped;
    // With y growing upwards the tree is drawn upside down; the video itself stays upright.
    tool.videoLayer->setContents(flipped ? video : video.mirrored(false, true));
    QImage frame = newCanvas(m_videoComposition->renderSize);
    // The video arrives as part of the tree here, so the frame starts clear and places that no
    // layer covers stay transparent.
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        if (!flipped)
            painter.setTransform(QTransform(1, 0, 0, -1, 0, frame.height()));
        tool.parentLayer->render(painter, LayerTime::at(decoded.time.seconds()));
    }
    // Cleared so that the frame's picture isn't kept alive and the next composesConcurrently()
    // check doesn't find leftover contents.
    tool.videoLayer->setContents(QImage());
    return frame;
}

QImage AssetImageGenerator::fitted(const QImage& image) const
{
    if (!m_maximumSize || image.isNull())
        return image;
    const QSizeF maximum = *m_maximumSize;
    if (!(maximum.width() > 0 && maximum.height() > 0))
        return image;
    if (image.width() <= maximum.width() && image.height() <= maximum.height())
        return image;
    // Never zero, even for a maximum below one pixel. The bound is a box, not the final size: 1920
    // by 1080 in 640 by 640 becomes 640 by 360.
    const QSize bound(std::max(1, int(std::floor(maximum.width()))), std::max(1, int(std::floor(maximum.height()))));
    return image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace platform
