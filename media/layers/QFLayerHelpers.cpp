/*
 * Computes points, times and images for a layer. Named points are fractions of the bounds size
 * worked out by pointAt, and transform components go through numberOrZero. The clock functions
 * work on speed, begin time and time offset: a running layer's time is read from the begin time, a
 * stopped one's from the offset. Rendering, from a live layer or a snapshot, ends in drawLayer.
 */
#include "media/layers/QFLayerHelpers.h"

#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TimeSource.h"

#include <QPainter>
#include <cmath>

using platform::Layer;
using platform::LayerTime;

namespace {

// Uses the size alone, not the bounds origin: in a 200 × 100 layer, (1, 0.5) gives (200, 50).
QPointF pointAt(const Layer& layer, double fx, double fy)
{
    const QSizeF size = layer.bounds().size();
    return QPointF(fx * size.width(), fy * size.height());
}

double numberOrZero(const Layer& layer, const char* keyPath)
{
    const std::optional<double> value = layer.numberForKeyPath(QString::fromLatin1(keyPath));
    return value && !std::isnan(*value) ? *value : 0.0;
}

// The largest side of a bitmap we allocate.
constexpr double kMaximumPixels = 32767.0;

QImage drawLayer(const Layer& source, const QSizeF& boundsSize, double scale, LayerTime when)
{
    // Sides are cut to whole pixels: 100.7 × 50 at scale 1.5 gives 151 × 75. The painter still
    // uses the exact scale, so the cut fraction falls off the far edges.
    const double width = std::trunc(boundsSize.width() * scale);
    const double height = std::trunc(boundsSize.height() * scale);
    // The range test has to precede the casts below, because converting an out-of-range double to
    // int is undefined.
    if (!(width >= 1.0 && height >= 1.0 && width <= kMaximumPixels && height <= kMaximumPixels))
        return QImage(); // NaN, infinite, empty or too large
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    source.render(painter, when);
    painter.end();
    return image;
}

} // namespace

QPointF qf_topLeft(const Layer& layer) { return pointAt(layer, 0.0, 0.0); }
QPointF qf_topMiddle(const Layer& layer) { return pointAt(layer, 0.5, 0.0); }
QPointF qf_topRight(const Layer& layer) { return pointAt(layer, 1.0, 0.0); }
QPointF qf_leftMiddle(const Layer& layer) { return pointAt(layer, 0.0, 0.5); }
QPointF qf_rightMiddle(const Layer& layer) { return pointAt(layer, 1.0, 0.5); }
QPointF qf_bottomMiddle(const Layer& layer) { return pointAt(layer, 0.5, 1.0); }
QPointF qf_bottomRight(const Layer& layer) { return pointAt(layer, 1.0, 1.0); }
QPointF qf_bottomLeft(const Layer& layer) { return pointAt(layer, 0.0, 1.0); }

QPointF qf_pointFromPercent(const Layer& layer, const QPointF& fractions)
{
    return pointAt(layer, fractions.x(), fractions.y());
}

QPointF qf_anchorInLocalCoordinates(const Layer& layer)
{
    return pointAt(layer, layer.anchorPoint().x(), layer.anchorPoint().y());
}

void qf_removeAllSublayers(Layer& layer)
{
    for (const std::shared_ptr<Layer>& sublayer : layer.sublayers())
        sublayer->removeFromSuperlayer();
}

void qf_setAnchorAndKeepFrame(Layer& layer, const QPointF& anchor)
{
    const QSizeF size = layer.bounds().size();
    const double width = std::fabs(size.width());
    const double height = std::fabs(size.height());
    if (const std::shared_ptr<Layer> superlayer = layer.superlayer()) {
        // The new position is where the new anchor lies in the superlayer now, so it is converted
        // before position or anchor changes. For an unrotated, unscaled 200 × 100 layer with its
        // frame at (10, 20) and bounds origin 0, anchor (1, 1) gives (210, 120).
        const QPointF position =
            layer.convertPointToLayer(QPointF(anchor.x() * width, anchor.y() * height), superlayer.get());
        if (!std::isnan(position.x()) && !std::isnan(position.y()))
            layer.setPosition(position);
    }
    layer.setAnchorPoint(anchor);
}

QString qf_simpleRotationKey()
{
    static const QString key = QStringLiteral("qf_simpleRotationKey");
    return key;
}

void qf_addSimpleRotation(Layer& layer, double duration, double range)
{
    // Takes the direction between two mapped points of the x axis, in which translation cancels
    // out. A quarter turn sends them to (0, -100) and (0, 100), so atan2(200, 0) gives π/2.
    const QTransform affine = layer.transform();
    const QPointF from = affine.map(QPointF(-100.0, 0.0));
    const QPointF to = affine.map(QPointF(100.0, 0.0));
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());

    platform::KeyframeAnimation wobble(QStringLiteral("transform.rotation.z"));
    // A quarter of the time for half the range and half the time for the whole range keep the
    // average speed equal on the three legs. Equal first and last values let it repeat without a
    // jump.
    wobble.setKeyTimes({0.0, 0.25, 0.75, 1.0});
    wobble.setValues({angle, angle + range / 2.0, angle - range / 2.0, angle});
    wobble.setDuration(duration);
    wobble.setAutoreverses(false);
    wobble.setRepeatCount(platform::KeyframeAnimation::kRepeatForever);
    layer.addAnimation(wobble, qf_simpleRotationKey());
}

// A speed of zero or below counts as stopped.
bool qf_isPlaying(const Layer& layer) { return layer.speed() > 0.0f; }

double qf_currentAnimationTime(const Layer& layer)
{
    if (qf_isPlaying(layer))
        return platform::HostClock::now() - layer.beginTime();
    return layer.timeOffset();
}

void qf_playAtAnimationTime(Layer& layer, double seconds)
{
    layer.setSpeed(1.0f);
    layer.setTimeOffset(0.0);
    // Makes qf_currentAnimationTime answer `seconds` at this moment: at host time 100 with 2.5 the
    // begin time is 97.5, and at 101 it reads 3.5.
    layer.setBeginTime(platform::HostClock::now() - seconds);
}

void qf_scrubToAnimationTime(Layer& layer, double seconds)
{
    // On a stopped layer only the offset changes, so repeated scrubbing leaves the begin time
    // alone.
    if (qf_isPlaying(layer)) {
        layer.setSpeed(0.0f);
        layer.setBeginTime(platform::HostClock::now());
    }
    layer.setTimeOffset(seconds < 0.0 || std::isnan(seconds) ? 0.0 : seconds);
}

double qf_pause(Layer& layer)
{
    // Read before the clock stops, because qf_currentAnimationTime then answers the offset
    // instead. A begin time one second ahead gives -1 here, while the layer is set to 0.
    const double seconds = qf_currentAnimationTime(layer);
    qf_scrubToAnimationTime(layer, seconds);
    return seconds;
}

void qf_setSpeedAndPreserveTimeOffset(Layer& layer, float speed)
{
    // Read first, because local time depends on the values changed below. From local time 4 at
    // speed 2, half a second later it is 5.
    const double localNow = layer.localTime(LayerTime::now());
    layer.setTimeOffset(localNow);
    layer.setBeginTime(platform::HostClock::now());
    layer.setSpeed(speed);
}

double qf_scaleX(const Layer& layer) { return numberOrZero(layer, "transform.scale.x"); }
double qf_scaleY(const Layer& layer) { return numberOrZero(layer, "transform.scale.y"); }
double qf_rotationZ(const Layer& layer) { return numberOrZero(layer, "transform.rotation.z"); }
double qf_translationX(const Layer& layer) { return numberOrZero(layer, "transform.translation.x"); }
double qf_translationY(const Layer& layer) { return numberOrZero(layer, "transform.translation.y"); }

std::tuple<double, double, double, double> qf_color(const Layer& layer, const QPointF& point)
{
    const platform::Color color = layer.colorAt(point, LayerTime::model());
    return {color.red, color.green, color.blue, color.alpha};
}

QImage qf_render(const Layer& layer, double scale, bool usePresentationLayer)
{
    return drawLayer(layer, layer.bounds().size(), scale, usePresentationLayer ? LayerTime::now() : LayerTime::model());
}

double qf_scaleToFit(const QSizeF& boundsSize, const std::optional<QSizeF>& maximumSize)
{
    if (!maximumSize)
        return 1.0;
    // The tighter side decides: 400 × 200 into 100 × 100 gives min(0.25, 0.5) = 0.25. The
    // comparison below turns an infinite or NaN result into 1.
    const double scale = std::min(maximumSize->width() / boundsSize.width(), maximumSize->height() / boundsSize.height());
    return scale < 1.0 ? scale : 1.0;
}

QImage qf_render(const Layer& layer, const std::optional<QSizeF>& maximumSize, bool usePresentationLayer)
{
    return qf_render(layer, qf_scaleToFit(layer.bounds().size(), maximumSize), usePresentationLayer);
}

QFLayerSnapshot qf_snapshot(const Layer& layer, bool usePresentationLayer, bool (*leaveOut)(const Layer&))
{
    // The size comes from the layer itself and not from the copy, as in qf_render, so both ways
    // give the same bitmap size at the same scale.
    return QFLayerSnapshot{layer.presentation(usePresentationLayer ? LayerTime::now() : LayerTime::model(), leaveOut),
                           layer.bounds().size()};
}

QImage qf_render(const QFLayerSnapshot& snapshot, double scale)
{
    if (!snapshot.tree)
        return QImage();
    // The copy already holds the values of its moment as its own, so it is drawn with model
    // values, whatever the time is now.
    return drawLayer(*snapshot.tree, snapshot.boundsSize, scale, LayerTime::model());
}
