#pragma once
// How a video stream's stored pictures are shown, as players show them: widened by the stream's
// pixel aspect (the width scaled, the height kept), then turned by its display matrix. Only
// quarter turns and flips are shown: any other matrix (a turn by another angle, a shear, a scale)
// is taken as the nearest quarter turn or flip, or as none where no one is nearest, so that the
// turned picture always has the pixels of the widened one.
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace platform {

// The widest picture a pixel aspect may widen a stored one to.
inline constexpr int kLargestWidenedWidth = 16384;

// A stored pixel's width over its height.
struct PixelAspect {
    int num = 1;
    int den = 1;

    bool isSquare() const { return num == den; }
    // `stored` with its width scaled by num / den, rounded to the nearest whole pixel (halves
    // away from zero) and at least 1; its height kept.
    QSize widened(const QSize& stored) const;
};

// How the stored pictures of one video stream are shown.
struct VideoDisplayGeometry {
    QSize storedSize;
    // The pixel aspect the pictures are shown at: the stream's, or square when it has none or one
    // that cannot be shown (see `notes`).
    PixelAspect pixelAspect;
    // The stored size widened by the pixel aspect: the size of the pictures before their turn.
    QSize shownSize;
    // The quarter turn or flip of the display matrix, moved so that the turned picture starts
    // at (0, 0); identity without one.
    QTransform turn;
    // Why the stream's pixel aspect or display matrix is not used as it stands, one clause each
    // ("has a pixel aspect of …; …"); empty when both are.
    QStringList notes;

    // Reads the stream's pixel aspect (the container's, else the codec's) and display matrix.
    static VideoDisplayGeometry ofStream(const AVFormatContext* format, const AVStream* stream);
};

// The pixel aspect `num`:`den` as it is shown: itself when it is between 1:8 and 8:1 and widens
// `stored` to at most kLargestWidenedWidth; square otherwise (`refused` tells which, where given),
// and square without a refusal for a missing or unset aspect (0 or negative terms).
PixelAspect shownPixelAspect(int num, int den, const QSize& stored, bool* refused = nullptr);

// The quarter turn or flip nearest to the linear part of `transform` (m11, m12, m21, m22; the
// translation is left out): the one whose matrix lies closest in direction to it. Identity when
// two are equally near (a turn of 45 degrees) or the matrix is degenerate. `exact`, where given,
// tells whether the linear part already was that quarter turn or flip.
QTransform nearestQuarterTurnOrFlip(const QTransform& transform, bool* exact = nullptr);

// What a quarter turn or flip does, in words: "as stored", "turned a quarter turn clockwise", …
QString quarterTurnOrFlipText(const QTransform& turn);

// `turn` (a quarter turn or flip) moved so that the turned picture of `size` starts at (0, 0).
QTransform turnStartingAtOrigin(const QTransform& turn, const QSizeF& size);

} // namespace platform
