#pragma once
// Small operations of the media framework on layers: named points of the bounds, re-anchoring
// without moving, removing all sublayers, a wobble animation, control of a layer's own animation
// clock, transform components by key path, the colour of one pixel, and drawing a layer into a new
// bitmap. Each acts on the layer it is given on the caller's thread and keeps nothing.
// qf_middle (the centre of the bounds) is in media/utilities/QFGeometry.h.
#include "media/utilities/QFGeometry.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <tuple>

namespace platform {
class Layer;
}

// ---- named points of the bounds size (w, h), in the layer's own coordinates, y = 0 at the top ----
QPointF qf_topLeft(const platform::Layer& layer);
QPointF qf_topMiddle(const platform::Layer& layer);
QPointF qf_topRight(const platform::Layer& layer);
QPointF qf_leftMiddle(const platform::Layer& layer);
QPointF qf_rightMiddle(const platform::Layer& layer);
QPointF qf_bottomMiddle(const platform::Layer& layer);
QPointF qf_bottomRight(const platform::Layer& layer);
QPointF qf_bottomLeft(const platform::Layer& layer);
// (fractions.x * w, fractions.y * h).
QPointF qf_pointFromPercent(const platform::Layer& layer, const QPointF& fractions);
// The anchor point in the layer's own coordinates.
QPointF qf_anchorInLocalCoordinates(const platform::Layer& layer);

// ---- structure and geometry ---------------------------------------------------------------------
// Removes each sublayer the layer has at the call, in order.
void qf_removeAllSublayers(platform::Layer& layer);
// Sets the anchor point (unit coordinates) and moves the position so that the frame stays where
// it was; without a superlayer, or when the point cannot be converted, only the anchor changes.
void qf_setAnchorAndKeepFrame(platform::Layer& layer, const QPointF& anchor);

// ---- animation ----------------------------------------------------------------------------------
// The key of the wobble animation.
QString qf_simpleRotationKey();
// An endless wobble around the layer's current rotation: half the range one way, the whole range
// back, then home again, over one duration; replaces an earlier wobble.
void qf_addSimpleRotation(platform::Layer& layer, double duration = 0.5, double range = 0.39269908169872414);

// ---- the layer's own animation clock (now: the host clock) -------------------------------------
bool qf_isPlaying(const platform::Layer& layer);
// Playing: now - beginTime; stopped: timeOffset.
double qf_currentAnimationTime(const platform::Layer& layer);
// Runs the layer's animations on from `seconds`.
void qf_playAtAnimationTime(platform::Layer& layer, double seconds);
// Stops the clock (when it runs) and shows `seconds` (0 for a negative time or NaN).
void qf_scrubToAnimationTime(platform::Layer& layer, double seconds);
// Stops the clock at the current animation time and answers that time as read.
double qf_pause(platform::Layer& layer);
// Keeps the layer's current local time and runs on from it at `speed`.
void qf_setSpeedAndPreserveTimeOffset(platform::Layer& layer, float speed);

// ---- transform components by key path; 0 when there is no value or it is not a number ---------
double qf_scaleX(const platform::Layer& layer);
double qf_scaleY(const platform::Layer& layer);
double qf_rotationZ(const platform::Layer& layer);
double qf_translationX(const platform::Layer& layer);
double qf_translationY(const platform::Layer& layer);

// ---- pixels and images --------------------------------------------------------------------------
// (red, green, blue, alpha) from 0 to 1 of the layer's pixel at `point` as its model values draw
// it, premultiplied by alpha; (0, 0, 0, 0) where nothing is drawn.
std::tuple<double, double, double, double> qf_color(const platform::Layer& layer, const QPointF& point);

// A new premultiplied bitmap of the bounds size times `scale` (each side truncated), the layer's
// y = 0 edge on the top row, cleared and then drawn with the animated values of now (or the model
// values); a null image when it cannot be made (a zero width or height among others).
QImage qf_render(const platform::Layer& layer, double scale = 1.0, bool usePresentationLayer = true);
// The same, scaled down to fit `maximumSize` (never up).
QImage qf_render(const platform::Layer& layer, const std::optional<QSizeF>& maximumSize, bool usePresentationLayer = true);
// The scale at which a layer of `boundsSize` fits `maximumSize`: below 1 when it must shrink,
// else 1 (also without a maximum, and when the ratio is not a number).
double qf_scaleToFit(const QSizeF& boundsSize, const std::optional<QSizeF>& maximumSize);

// What qf_render draws, taken on the thread that owns the layer so that it can be drawn on
// another: a copy of the layer's tree with the values of that moment, and the layer's bounds size.
struct QFLayerSnapshot {
    std::shared_ptr<platform::Layer> tree;
    QSizeF boundsSize;
};
// `leaveOut`, when given, names layers the copy leaves out with their subtrees.
QFLayerSnapshot qf_snapshot(const platform::Layer& layer, bool usePresentationLayer = true,
                            bool (*leaveOut)(const platform::Layer&) = nullptr);
// Draws a snapshot as qf_render draws the layer; safe on any thread.
QImage qf_render(const QFLayerSnapshot& snapshot, double scale);
