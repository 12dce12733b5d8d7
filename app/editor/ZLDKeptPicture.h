#pragma once
// The pixels a widget drew the last time it drew the whole of what it shows, kept so that a later
// paint of the same picture (a sheet, a dialog or a menu going away over it, the widgets around it
// restyled) copies them back instead of drawing everything again. The pixels are read from the
// image the widget's painter draws into (the window's raster backing store), so what is copied
// back is what was drawn, pixel for pixel. Whether the picture is still the same is the owner's
// to know.
#include <QImage>
#include <QPoint>
#include <QRegion>

class QPainter;

class ZLDKeptPicture {
public:
    // Keeps what `painter` has drawn over `region` (the painter's coordinates); keeps nothing when
    // the painter draws into no image it can read, or not at whole pixels.
    void keep(QPainter& painter, const QRegion& region);
    // Copies the kept pixels back over the part of `region` they cover, at the painter's scale,
    // and answers that part (empty, with nothing drawn, when the painter draws at another scale).
    QRegion restore(QPainter& painter, const QRegion& region) const;
    void forget();
    // Forgets the picture but keeps its memory for the next keep of the same size and format: a
    // large picture's fresh memory takes long to touch the first time.
    void forgetKeepingMemory();
    // The part of the painter's coordinates the kept pixels cover (empty when none are kept).
    const QRegion& region() const { return m_region; }

private:
    QImage m_pixels;   // the device pixels of m_region's bounding rectangle
    QRegion m_region;  // in the painter's coordinates
    QPoint m_origin;   // the painter's point of the first kept pixel
};
