#pragma once
// The pictures of the canvas cursors, drawn in code: "VerticalCursor", "HorizontalCursor",
// "DownwardDiagonalCursor", "UpwardDiagonalCursor", "AnchorPointCursor", "cursor_transform",
// "cursor_rotate", "cursor_select", "cursor_direct", "cursor_hand", "cursor_hand_closed".
#include <QImage>
#include <QString>

namespace ZLDCursorImages {

// The picture of that name (24 x 24 points at twice the pixels), a null image for any other name.
QImage imageNamed(const QString& name);

// The image turned counter-clockwise on screen about its centre by `degrees`: the image itself
// for multiples of 360; width and height exchanged for 90 and 270; the same size for 180; a
// square of side max(width, height) + 20 for every other angle. Sizes are in points.
QImage imageRotatedByDegrees(const QImage& image, double degrees);

} // namespace ZLDCursorImages
