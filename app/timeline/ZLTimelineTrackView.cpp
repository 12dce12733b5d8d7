/*
 * Paints one property row from its timeline's time-sorted keyframes: tweens first, then the
 * live-record waves and diamonds over them, and the loop mark last. paintEvent gathers colour, row
 * height, managers and the exposed x range into one Painting that the draw helpers share. Times
 * become x through the document's time manager. Document and timeline are held weakly, so a row
 * whose model is gone paints nothing. The hover flag only decides whether the loop mark shows its
 * caption.
 */
#include "app/timeline/ZLTimelineTrackView.h"

#include "app/timeline/ZLTimelineWindow.h"
#include "app/ui/support/ZLDGeometryHelpers.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <cmath>
#include <numbers>

namespace {
// One tween curve. The end points are row coordinates, while the control points are fractions: x
// of the span between the ends, y of the whole row height. A y below 0 or above 1 pulls the curve
// towards a point outside the row.
struct TweenShape {
    QPointF from; // in units resolved below
    QPointF to;
    QPointF cp1;
    QPointF cp2;
    bool guide;
};
} // namespace

// Lives for one paintEvent only, as it refers to that call's painter.
struct ZLTimelineTrackView::Painting {
    QPainter& painter;
    QColor color;
    double h;
    double keyframeWidth;
    std::shared_ptr<ZLKeyframeManager> keyframes;
    std::shared_ptr<ZLProjectTimeManager> time;
    // The exposed x range; tweens, diamonds and waves outside it are skipped.
    double minX;
    double maxX;
};

ZLTimelineTrackView::ZLTimelineTrackView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLTimelineTrackView"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<QColor> ZLTimelineTrackView::colorForPropertyType(int64_t propertyType)
{
    const auto color = ZaltroStyle::colorForPropertyType(propertyType);
    if (!color)
        return std::nullopt;
    return color->toQColor();
}

void ZLTimelineTrackView::setWc(ZLTimelineWindow* wc)
{
    m_document = wc ? wc->document() : nullptr;
}

void ZLTimelineTrackView::setTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    m_timeline = timeline;
    // Track cells are reused for other rows, so hover left from the former timeline is dropped.
    m_mouseInLoop = false;
    updateLayout();
}

double ZLTimelineTrackView::xOfTime(int32_t timeInMS) const
{
    const auto document = m_document.lock();
    const auto tm = document ? document->timeManager() : nullptr;
    return tm ? tm->pointValueFromMS(timeInMS) : 0.0;
}

double ZLTimelineTrackView::loopMarkX() const
{
    const auto timeline = m_timeline.lock();
    if (!timeline || timeline->isEmpty())
        return loopMarkGap;
    // With the last keyframe at x = 200 the mark starts at 215; an empty timeline puts it at 15.
    return xOfTime(timeline->keyframesSortedByTime().back()->timeInMS()) + loopMarkGap;
}

QRectF ZLTimelineTrackView::loopMarkRect() const
{
    const auto timeline = m_timeline.lock();
    if (!timeline || timeline->repeatBehavior() == ZLKeyedPropertyTimelineRepeatBehavior::Never)
        return {};
    // Centred on the row's middle as in drawLoop, so the area tested for hover is the area
    // painted.
    return QRectF(loopMarkX(), height() / 2.0 - loopMarkHeight / 2.0, loopMarkWidth, loopMarkHeight);
}

void ZLTimelineTrackView::setMouseInLoop(bool inLoop)
{
    // Pointer moves come in a stream; only a real change of state repaints.
    if (inLoop == m_mouseInLoop)
        return;
    m_mouseInLoop = inLoop;
    update();
}

void ZLTimelineTrackView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    setMouseInLoop(loopMarkRect().contains(event->position()));
}

void ZLTimelineTrackView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setMouseInLoop(false);
}

void ZLTimelineTrackView::paintEvent(QPaintEvent* event)
{
    const auto timeline = m_timeline.lock();
    const auto document = m_document.lock();
    if (!timeline || !document || !document->timeManager())
        return;
    const auto color = colorForPropertyType(int64_t(timeline->propertyType()));
    if (!color)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = float(height());
    // The last two values turn the exposed rectangle into an x range; QRect::right() is the last
    // pixel inside, hence the + 1.
    Painting p{ painter, *color, h, float(h * 0.75f), document->keyframeManager(), document->timeManager(),
                double(event->rect().left()), double(event->rect().right() + 1) };
    // y-up: the row's bottom edge is y = 0.
    painter.translate(0, h);
    painter.scale(1, -1);

    const auto keyframes = timeline->keyframesSortedByTime();
    const ZLPropertyKeyframe* previous = nullptr;
    for (const auto& keyframe : keyframes) {
        // Two neighbouring live-recorded keyframes get no tween between them.
        if (!(previous && previous->liveRecorded() && keyframe->liveRecorded()))
            drawTween(p, previous, keyframe);
        previous = keyframe.get();
    }
    // A second pass, so that a diamond is not crossed by the tween drawn for the keyframe after
    // it.
    for (const auto& keyframe : keyframes) {
        if (keyframe->liveRecordedStart()) {
            const auto last = keyframe->liveRecordedLastKF();
            // A run still being recorded has no closing keyframe yet: it reaches the playhead.
            const int32_t end = last ? last->timeInMS() : p.time->playheadPositionInMS();
            drawLiveRecord(p, keyframe->timeInMS(), end, p.keyframes && p.keyframes->keyframeIsSelected(keyframe));
        }
        if (!keyframe->liveRecorded())
            drawKeyframe(p, keyframe);
    }
    // Back to y-down before the loop mark, whose image and caption would otherwise come out upside
    // down.
    painter.resetTransform();
    drawLoop(p, loopMarkX());
}

void ZLTimelineTrackView::drawTween(Painting& p, const ZLPropertyKeyframe* previous,
                                    const std::shared_ptr<ZLPropertyKeyframe>& tween) const
{
    const ZLPropertyKeyframe& keyframe = *tween;
    // The first keyframe has nothing before it: its tween runs from x = 0 and is compared with the
    // setup value instead.
    const double S = previous ? xOfTime(previous->timeInMS()) : 0.0;
    const double E = xOfTime(keyframe.timeInMS());
    // The margin of one point keeps the pen's width at the edge of the exposed range from being
    // cut off.
    if (S >= E || E < p.minX - 1.0 || S > p.maxX + 1.0)
        return;
    // A tween that changes nothing, or that jumps at its end, has no curve.
    const bool flat = previous ? keyframe.valueIsEqualToKeyframeValue(*previous) : keyframe.isEqualToSetupValue();
    const auto mode = keyframe.easingMode();
    if (flat || mode == ZLPropertyKeyframeEasingMode::Instant)
        return;
    const double h = p.h;
    const double w = p.keyframeWidth;
    // Half a diamond further on, at the right tip of the previous keyframe: with that keyframe at
    // x = 100 in a row 24 high, w is 18 and s0 is 109.
    const double s0 = previous ? S + w / 2 : S;
    TweenShape shape;
    switch (mode) {
    case ZLPropertyKeyframeEasingMode::EaseIn:
        shape = { { S, 1 }, { E, h - 1 }, { 0.75, 0 }, { 1, 1 }, true };
        break;
    case ZLPropertyKeyframeEasingMode::EaseOut:
        shape = { { S, 1 }, { E, h - 1 }, { 0, 0 }, { 0.25, 1 }, true };
        break;
    case ZLPropertyKeyframeEasingMode::EaseInOut:
        shape = { { S, 1 }, { E, h - 1 }, { 0.25, 0 }, { 0.75, 1 }, true };
        break;
    case ZLPropertyKeyframeEasingMode::Anticipate:
        // The first control point lies below the row, so the curve dips before it rises; in a row
        // 24 high its y is -18.
        shape = { { S + w / 2, h / 2 }, { E, h }, { 0.25, -0.75 }, { 1, 1 }, true };
        break;
    case ZLPropertyKeyframeEasingMode::Overshoot:
        shape = { { S, 0 }, { E - w / 2, h / 2 }, { 0, 0 }, { 0.75, 1.75 }, true };
        break;
    case ZLPropertyKeyframeEasingMode::AnticOver:
        shape = { { S + w / 2, h / 2 }, { E - w / 2, h / 2 }, { 0.25, -0.75 }, { 0.75, 1.75 }, true };
        break;
    // Both control points sit in the middle of the row, which makes the curve a straight line. It
    // runs where the guide would, so no guide is drawn.
    default: // linear
        shape = { { s0, h / 2 }, { E - w / 2, h / 2 }, { 0.5, 0.5 }, { 0.5, 0.5 }, false };
        break;
    }
    QPainter& painter = p.painter;
    if (shape.guide) {
        QColor guide = p.color;
        guide.setAlphaF(0.5);
        QPen pen(guide, 1.0);
        pen.setDashPattern({ 10.0, 3.0 });
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(s0, h / 2), QPointF(E - w / 2, h / 2));
    }
    const bool selected = p.keyframes && p.keyframes->tweenIsSelected(tween);
    // Turns control fractions into row coordinates: with the ends at x = 100 and 200, the fraction
    // (0.25, 0) becomes (125, 0).
    const auto place = [&](QPointF c) {
        return QPointF(shape.from.x() + c.x() * (shape.to.x() - shape.from.x()), h * c.y());
    };
    QPainterPath curve(shape.from);
    curve.cubicTo(place(shape.cp1), place(shape.cp2), shape.to);
    painter.setPen(QPen(p.color, selected ? 2.0 : 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
}

void ZLTimelineTrackView::drawKeyframe(Painting& p, const std::shared_ptr<ZLPropertyKeyframe>& keyframe) const
{
    const double X = xOfTime(keyframe->timeInMS());
    const double h = p.h;
    const double d = h * 0.75;
    // Tests a whole width to each side although the diamond reaches only half a width, which
    // leaves room for its outline.
    if (X + d < p.minX || X - d > p.maxX)
        return;
    const double left = X - d / 2;
    QPainterPath outer = ZLKeyframeDiamondPath(float(h), left, 0).path;
    const bool instant = keyframe->easingMode() == ZLPropertyKeyframeEasingMode::Instant;
    QPainterPath shape = outer;
    if (instant) {
        // The smaller diamond of an instant keyframe is centred across the outer one: an outer
        // width of 18 puts it 5.25 in. The odd-even rule then makes it a hole, also when the shape
        // is filled for a selected keyframe.
        shape.addPath(ZLKeyframeDiamondPath(10.0f, left + (d - 7.5) / 2, 3.5).path);
        shape.setFillRule(Qt::OddEvenFill);
    }
    const bool selected = p.keyframes && p.keyframes->keyframeIsSelected(keyframe);
    QPainter& painter = p.painter;
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.color);
        painter.drawPath(shape);
    } else {
        painter.setPen(QPen(p.color, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

// Draws a sine between the two times and closes it with a vertical bar at each end. A run of no
// length gets the bars alone, which also keeps the division by L away from zero.
void ZLTimelineTrackView::drawLiveRecord(Painting& p, int32_t start, int32_t end, bool selected) const
{
    const double x1 = xOfTime(start);
    const double x2 = xOfTime(end);
    const double L = x2 - x1;
    const double h = p.h;
    QPainter& painter = p.painter;
    if (L > 0) {
        // One period per 250 ms of recording, drawn only over the exposed part.
        const double periods = (double(end) - double(start)) / 250.0;
        QPainterPath wave;
        // Sampling starts on the half-point grid counted from x1, so a partial repaint uses the
        // same points as a full one. With x1 = 10 and minX = 30.3 the first offset is 20.
        const double first = std::max(0.0, std::floor((p.minX - x1) * 2.0) / 2.0);
        const double last = std::min(L, p.maxX - x1 + 1.0);
        bool started = false;
        for (double s = first; s < L && s <= last; s += 0.5) {
            const QPointF point(x1 + s, h / 2 + (h / 2 - 4) * std::sin((s / L) * 2 * std::numbers::pi * periods));
            if (!started)
                wave.moveTo(point);
            else
                wave.lineTo(point);
            started = true;
        }
        QPen pen(p.color, selected ? 2.0 : 1.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wave);
    }
    painter.setPen(QPen(p.color, 1.0));
    painter.drawLine(QPointF(x1 - 0.5, 0), QPointF(x1 - 0.5, h));
    painter.drawLine(QPointF(x2 - 0.5, 0), QPointF(x2 - 0.5, h));
}

// Expects the painter in y-down coordinates. A timeline that does not repeat falls into the
// default case and draws nothing.
void ZLTimelineTrackView::drawLoop(Painting& p, double x) const
{
    const auto timeline = m_timeline.lock();
    const auto theme = ZLDThemeManager::currentTheme();
    if (!timeline || !theme)
        return;
    QImage image;
    QString label;
    QColor color = Qt::black;
    switch (timeline->repeatBehavior()) {
    case ZLKeyedPropertyTimelineRepeatBehavior::ForeverAutoreverse:
        image = theme->loopReverseIMG();
        label = QStringLiteral("autoreverse");
        color = theme->autoreverseColor();
        break;
    case ZLKeyedPropertyTimelineRepeatBehavior::Forever:
        image = theme->loopIconIMG();
        label = QStringLiteral("loop");
        color = theme->loopColor();
        break;
    default:
        return;
    }
    const QRectF rect(x, p.h / 2 - loopMarkHeight / 2, loopMarkWidth, loopMarkHeight);
    if (!image.isNull())
        p.painter.drawImage(rect, image);
    // The caption appears only under the pointer; without the style font the painter keeps its
    // own.
    if (m_mouseInLoop) {
        if (const auto font = ZaltroStyle::regularFontWithSize(11))
            p.painter.setFont(font->toQFont(this));
        p.painter.setPen(color);
        p.painter.drawText(QRectF(x + loopMarkWidth + 5, rect.top(), 200, loopMarkHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}
