#pragma once
// The pictures of the canvas cursors, drawn in code: "VerticalCursor", "HorizontalCursor",
// "DownwardDiagonalCursor", "UpwardDiagonalCursor", "AnchorPointCursor", "cursor_transform",
// "cursor_rotate", "cursor_select", "cursor_direct", "cursor_hand", "cursor_hand_closed".
#include <QImage>
#include <QString>

namespace ZLDCursorImages {

// The picture of that name (24 x 24 points at twice the pixels), a null image for any other name.
QImage imageNamed(const QString& name);

} // namespace ZLDCursorImages
