/*
 * Draws each cursor picture as a vector path on a 24-point square and renders it into an image at
 * twice the pixels. A lookup table ties each name to a function that builds the path, turns it if
 * needed and passes it to drawn(). The coordinates are in points with y growing downwards, and the
 * controller's hot spots rely on them, so moving a shape may mean moving its hot spot too.
 */
#include "app/editor/ZLDCursorImages.h"

#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <functional>

namespace {

constexpr int kSide = 24;
constexpr int kPixelRatio = 2;

QImage blankImage(QSizeF pointSize)
{
    QImage image(QSize(int(std::ceil(pointSize.width() * kPixelRatio)), int(std::ceil(pointSize.height() * kPixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    // Lets a painter on this image work in points: x = 12 lands on pixel 24.
    image.setDevicePixelRatio(kPixelRatio);
    return image;
}

// A double-headed arrow along the x axis through the centre of the square.
QPainterPath doubleArrow()
{
    QPainterPath path;
    path.moveTo(2, 12);
    path.lineTo(8, 6);
    path.lineTo(8, 10);
    path.lineTo(16, 10);
    path.lineTo(16, 6);
    path.lineTo(22, 12);
    path.lineTo(16, 18);
    path.lineTo(16, 14);
    path.lineTo(8, 14);
    path.lineTo(8, 18);
    path.closeSubpath();
    return path;
}

QPainterPath turned(const QPainterPath& path, double degrees)
{
    // The last call applies first: the point moves to the origin, turns, then moves back. At 90
    // degrees (22, 12) becomes (10, 0), then (0, 10), then (12, 22).
    QTransform t;
    t.translate(12, 12);
    t.rotate(degrees);
    t.translate(-12, -12);
    return t.map(path);
}

QPainterPath pointer()
{
    QPainterPath path;
    path.moveTo(5, 5);
    path.lineTo(5, 21);
    path.lineTo(9, 17);
    path.lineTo(12, 23);
    path.lineTo(15, 22);
    path.lineTo(12, 16);
    path.lineTo(18, 16);
    path.closeSubpath();
    return path;
}

QPainterPath hand(bool closed)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(5, 10, 14, 11), 4, 4);
    // An open finger starts at y = 2, a closed one at y = 7. Both end at y = 12, two points inside
    // the palm, so that they join it.
    const double fingerLength = closed ? 3.0 : 8.0;
    for (int i = 0; i < 4; ++i)
        path.addRoundedRect(QRectF(5.5 + i * 3.4, 10 - fingerLength, 3, fingerLength + 2), 1.5, 1.5);
    path.addRoundedRect(QRectF(1, 12, 6, 3), 1.5, 1.5);
    // Merges the overlapping shapes into one outline; otherwise the pen would draw the edges
    // inside the hand.
    return path.simplified();
}

QPainterPath rotateArrow()
{
    QPainterPath path;
    path.arcMoveTo(QRectF(4, 4, 16, 16), 200);
    // Qt counts angles anticlockwise, so -150 runs clockwise from 200 to 50 degrees, ending at the
    // upper right.
    path.arcTo(QRectF(4, 4, 16, 16), 200, -150);
    QPainterPathStroker stroker;
    stroker.setWidth(3);
    QPainterPath arrow = stroker.createStroke(path);
    QPainterPath head;
    // Taken from the bare arc, not its stroked outline, so the head sits on the centre line.
    const QPointF end = path.currentPosition();
    head.moveTo(end + QPointF(-5, -3));
    head.lineTo(end + QPointF(4, -1));
    head.lineTo(end + QPointF(1, 7));
    head.closeSubpath();
    return arrow.united(head);
}

QPainterPath anchorMarker()
{
    QPainterPath path;
    // The path's default odd-even rule leaves areas covered an even number of times clear. The
    // inner disc lies in both circles and is clear, and a single bar crossing it makes three
    // layers and is filled.
    path.addEllipse(QPointF(12, 12), 7, 7);
    path.addEllipse(QPointF(12, 12), 4, 4);
    path.addRect(QRectF(11, 1, 2, 22));
    path.addRect(QRectF(1, 11, 22, 2));
    return path;
}

QImage drawn(const QPainterPath& path, bool hollow = false)
{
    QImage image = blankImage(QSizeF(kSide, kSide));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outline and fill contrast, so the shape stays visible over both light and dark content.
    painter.setPen(QPen(hollow ? Qt::black : Qt::white, 1.5));
    painter.setBrush(hollow ? Qt::white : Qt::black);
    painter.drawPath(path);
    return image;
}

} // namespace

namespace ZLDCursorImages {

QImage imageNamed(const QString& name)
{
    // The table is built once, but it holds functions, so each lookup draws a fresh image.
    static const QHash<QString, std::function<QImage()>> makers = {
        {QStringLiteral("VerticalCursor"), [] { return drawn(turned(doubleArrow(), 90)); }},
        {QStringLiteral("HorizontalCursor"), [] { return drawn(doubleArrow()); }},
        {QStringLiteral("DownwardDiagonalCursor"), [] { return drawn(turned(doubleArrow(), 45)); }},
        {QStringLiteral("UpwardDiagonalCursor"), [] { return drawn(turned(doubleArrow(), -45)); }},
        {QStringLiteral("AnchorPointCursor"), [] { return drawn(anchorMarker()); }},
        {QStringLiteral("cursor_transform"), [] { return drawn(doubleArrow()); }},
        {QStringLiteral("cursor_rotate"), [] { return drawn(rotateArrow()); }},
        {QStringLiteral("cursor_select"), [] { return drawn(pointer()); }},
        {QStringLiteral("cursor_direct"), [] { return drawn(pointer(), true); }},
        {QStringLiteral("cursor_hand"), [] { return drawn(hand(false), true); }},
        {QStringLiteral("cursor_hand_closed"), [] { return drawn(hand(true), true); }},
    };
    const auto maker = makers.find(name);
    return maker == makers.end() ? QImage() : maker.value()();
}

} // namespace ZLDCursorImages
