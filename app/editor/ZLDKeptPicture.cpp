#include "app/editor/ZLDKeptPicture.h"

#include "platform/graphics/RasterTarget.h"

#include <QPainter>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The painter's coordinates to its device's pixels as a whole-pixel offset at `ratio` pixels per
// unit, when that is all the painter's transform does.
std::optional<QPoint> wholePixelOffset(const QPainter& painter, double ratio)
{
    const QTransform toPixels = painter.deviceTransform();
    if (toPixels.type() > QTransform::TxScale || toPixels.m11() != ratio || toPixels.m22() != ratio)
        return std::nullopt;
    const double dx = toPixels.dx();
    const double dy = toPixels.dy();
    if (dx != std::round(dx) || dy != std::round(dy))
        return std::nullopt;
    return QPoint(int(dx), int(dy));
}

// The device pixels of `logical` at `ratio` pixels per unit, moved by `offset`.
QRect toPixels(const QRect& logical, double ratio, const QPoint& offset)
{
    const QPoint topLeft(int(std::lround(logical.left() * ratio)), int(std::lround(logical.top() * ratio)));
    const QSize size(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
    return QRect(topLeft + offset, size);
}

} // namespace

void ZLDKeptPicture::keep(QPainter& painter, const QRegion& region)
{
    const QImage* target = platform::rasterTarget(painter);
    const double ratio = target ? target->devicePixelRatio() : 1.0;
    const std::optional<QPoint> offset = target ? wholePixelOffset(painter, ratio) : std::nullopt;
    // Whole units at a ratio that is not whole would start between pixels.
    if (!offset || ratio != std::round(ratio) || region.isEmpty()) {
        forget();
        return;
    }
    // Only what lies on the target is kept.
    const QRect onTarget = QRect(QPoint(0, 0), target->size()).translated(-*offset);
    const QRegion kept = region & QRect(QPoint(int(std::ceil(onTarget.left() / ratio)), int(std::ceil(onTarget.top() / ratio))),
                                        QPoint(int(std::floor((onTarget.right() + 1) / ratio)) - 1, int(std::floor((onTarget.bottom() + 1) / ratio)) - 1));
    if (kept.isEmpty()) {
        forget();
        return;
    }
    const QRect box = kept.boundingRect();
    const QRect pixels = toPixels(box, ratio, *offset);
    // The kept image is reused while its size and format stay: a copy per frame then touches no
    // fresh memory.
    if (m_pixels.size() != pixels.size() || m_pixels.format() != target->format())
        m_pixels = QImage(pixels.size(), target->format());
    if (m_pixels.isNull()) {
        forget();
        return;
    }
    const qsizetype rowBytes = qsizetype(pixels.width()) * (target->depth() / 8);
    for (int row = 0; row < pixels.height(); ++row)
        std::memcpy(m_pixels.scanLine(row), target->constScanLine(pixels.top() + row) + qsizetype(pixels.left()) * (target->depth() / 8), size_t(rowBytes));
    m_pixels.setDevicePixelRatio(ratio);
    m_region = kept;
    m_origin = box.topLeft();
}

QRegion ZLDKeptPicture::restore(QPainter& painter, const QRegion& region) const
{
    const QRegion covered = m_pixels.isNull() ? QRegion() : region & m_region;
    if (covered.isEmpty() || !wholePixelOffset(painter, m_pixels.devicePixelRatio()))
        return QRegion();
    painter.save();
    painter.setClipRegion(covered, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_origin, m_pixels);
    painter.restore();
    return covered;
}

void ZLDKeptPicture::forget()
{
    m_pixels = QImage();
    m_region = QRegion();
    m_origin = QPoint();
}

void ZLDKeptPicture::forgetKeepingMemory()
{
    m_region = QRegion();
    m_origin = QPoint();
}
