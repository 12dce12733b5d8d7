#pragma once
// The image a painter draws into, when it is one whose pixels can be read and written directly:
// the painter's own image, or the image behind a widget's raster backing store.
class QImage;
class QPainter;

namespace platform {

// The target image of a raster painter in a 32-bit format (premultiplied ARGB, RGB32 and their
// byte-ordered kin); null for any other painter (a pixmap, a recording, another format).
QImage* rasterTarget(QPainter& painter);

} // namespace platform
