/*
 * Works out how a stream's pictures are shown, from its pixel aspect and its display matrix.
 * ofStream drives the steps in a fixed order: it checks and reduces the aspect, widens the stored
 * size by it, snaps the matrix to one of eight quarter turns and flips, and moves that turn by the
 * widened size. What cannot be used as it stands falls back to square pixels or the nearest turn,
 * with a note saying so.
 */
#include "platform/av/VideoDisplayGeometry.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numeric>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform {

namespace {

// The widest and narrowest pixels shown as the file says (real footage keeps within 1:2 to 3:1).
constexpr double kWidestPixelAspect = 8.0;

struct QuarterTurnOrFlip {
    QTransform matrix;
    const char* text;
};

// In y-down coordinates and QTransform's row-vector convention (x' = m11 x + m21 y).
const std::array<QuarterTurnOrFlip, 8>& quarterTurnsAndFlips()
{
    static const std::array<QuarterTurnOrFlip, 8> all{{
        {QTransform(1, 0, 0, 1, 0, 0), "as stored"},
        {QTransform(0, 1, -1, 0, 0, 0), "turned a quarter turn clockwise"},
        {QTransform(-1, 0, 0, -1, 0, 0), "turned half a turn"},
        {QTransform(0, -1, 1, 0, 0, 0), "turned a quarter turn counter-clockwise"},
        {QTransform(-1, 0, 0, 1, 0, 0), "flipped left to right"},
        {QTransform(1, 0, 0, -1, 0, 0), "flipped upside down"},
        {QTransform(0, 1, 1, 0, 0, 0), "flipped over its top-left to bottom-right diagonal"},
        {QTransform(0, -1, -1, 0, 0, 0), "flipped over its top-right to bottom-left diagonal"},
    }};
    return all;
}

// The dot product of the two linear parts. The eight candidates all have the same length, so the
// largest product marks the closest direction whatever the scale of the other matrix: a clockwise
// turn of 30 degrees scores 1.73 with "as stored" and 1 with the clockwise quarter turn.
double alignment(const QTransform& a, const QTransform& b)
{
    return a.m11() * b.m11() + a.m12() * b.m12() + a.m21() * b.m21() + a.m22() * b.m22();
}

QString numberText(double value) { return QString::number(value, 'g', 6); }

// The display matrix side data of the stream as a transform (its linear part and translation);
// none without one.
std::optional<QTransform> displayMatrix(const AVStream* stream)
{
    size_t length = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &length);
    if (!data || length < 9 * sizeof(int32_t))
        return std::nullopt;
    int32_t m[9];
    std::copy_n(reinterpret_cast<const int32_t*>(data), 9, m);
    auto fixed = [](int32_t v) { return double(v) / 65536.0; };
    // The entries are 16.16 fixed point, so 65536 becomes exactly 1.0. Entries 2 and 5 belong to
    // the perspective column and are skipped; the translation in 6 and 7 is dropped, as
    // turnStartingAtOrigin works out its own.
    return QTransform(fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), 0.0, 0.0);
}

} // namespace

QSize PixelAspect::widened(const QSize& stored) const
{
    if (stored.width() <= 0 || isSquare() || num <= 0 || den <= 0)
        return stored;
    const double width = std::round(double(stored.width()) * num / den);
    // 720x576 at 16:15 becomes 768x576. The clamp keeps a very narrow picture from rounding to
    // width 0 and a huge one from overflowing int.
    return QSize(int(std::clamp(width, 1.0, double(INT_MAX))), stored.height());
}

PixelAspect shownPixelAspect(int num, int den, const QSize& stored, bool* refused)
{
    if (refused)
        *refused = false;
    if (num <= 0 || den <= 0)
        return PixelAspect{};
    const int common = std::gcd(num, den);
    const PixelAspect aspect{num / common, den / common};
    const double ratio = double(num) / den;
    const int widenedWidth = aspect.widened(stored).width();
    // Only widening can be refused here: a stored width of 20000 with square pixels passes, while
    // 4096 at 8:1 would give 32768 and is refused.
    const bool tooWide = widenedWidth > kLargestWidenedWidth && widenedWidth > stored.width();
    if (ratio > kWidestPixelAspect || ratio < 1.0 / kWidestPixelAspect || tooWide) {
        if (refused)
            *refused = true;
        return PixelAspect{};
    }
    return aspect;
}

QTransform nearestQuarterTurnOrFlip(const QTransform& transform, bool* exact)
{
    double best = 0.0;
    int bestIndex = -1;
    bool tied = false;
    const auto& candidates = quarterTurnsAndFlips();
    for (int i = 0; i < int(candidates.size()); ++i) {
        const double score = alignment(transform, candidates[i].matrix);
        if (!std::isfinite(score))
            continue;
        // The small relative margin keeps rounding noise from deciding between equal scores. At 45
        // degrees two candidates both score 1.41, which counts as a tie and ends in identity; a
        // clearly better score later clears the tie. An all-zero matrix never gets past 0 and also
        // ends in identity.
        if (score > best * (1.0 + 1e-12) && score > 0.0) {
            best = score;
            bestIndex = i;
            tied = false;
        } else if (bestIndex >= 0 && std::fabs(score - best) <= best * 1e-12) {
            tied = true;
        }
    }
    const QTransform chosen = bestIndex >= 0 && !tied ? candidates[bestIndex].matrix : QTransform();
    if (exact) {
        *exact = transform.m11() == chosen.m11() && transform.m12() == chosen.m12() && transform.m21() == chosen.m21()
            && transform.m22() == chosen.m22();
    }
    return chosen;
}

QString quarterTurnOrFlipText(const QTransform& turn)
{
    // Compares the linear part alone, so a turn already moved to the origin still finds its text.
    for (const QuarterTurnOrFlip& candidate : quarterTurnsAndFlips()) {
        if (turn.m11() == candidate.matrix.m11() && turn.m12() == candidate.matrix.m12()
            && turn.m21() == candidate.matrix.m21() && turn.m22() == candidate.matrix.m22())
            return QString::fromLatin1(candidate.text);
    }
    return QStringLiteral("turned otherwise");
}

QTransform turnStartingAtOrigin(const QTransform& turn, const QSizeF& size)
{
    if (turn.isIdentity())
        return turn;
    // A 1920x1080 picture turned clockwise lands at x from -1080 to 0, so it is moved right by
    // 1080.
    const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), size));
    // With row vectors the left factor applies first: turn, then move.
    return turn * QTransform::fromTranslate(-turned.x(), -turned.y());
}

VideoDisplayGeometry VideoDisplayGeometry::ofStream(const AVFormatContext* format, const AVStream* stream)
{
    VideoDisplayGeometry geometry;
    geometry.storedSize = QSize(stream->codecpar->width, stream->codecpar->height);
    // The container's aspect where it gives one, else the codec's (FFmpeg's own choice).
    const AVRational aspect =
        av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(format), const_cast<AVStream*>(stream), nullptr);
    bool refused = false;
    // An unknown aspect arrives as 0:1 and gives square pixels without a refusal, hence without a
    // note.
    geometry.pixelAspect = shownPixelAspect(aspect.num, aspect.den, geometry.storedSize, &refused);
    if (refused) {
        geometry.notes << QStringLiteral("has a pixel aspect of %1:%2, beyond what is shown (1:8 to 8:1, at most %3 pixels wide); "
                                         "its pixels are shown square")
                              .arg(aspect.num)
                              .arg(aspect.den)
                              .arg(kLargestWidenedWidth);
    }
    geometry.shownSize = geometry.pixelAspect.widened(geometry.storedSize);

    if (const std::optional<QTransform> matrix = displayMatrix(stream)) {
        bool exact = false;
        const QTransform turn = nearestQuarterTurnOrFlip(*matrix, &exact);
        if (!exact) {
            geometry.notes << QStringLiteral("has a display matrix that is not a quarter turn or a flip (%1 %2 %3 %4); it is shown %5")
                                  .arg(numberText(matrix->m11()), numberText(matrix->m12()), numberText(matrix->m21()),
                                       numberText(matrix->m22()), quarterTurnOrFlipText(turn));
        }
        geometry.turn = turnStartingAtOrigin(turn, QSizeF(geometry.shownSize));
    }
    return geometry;
}

} // namespace platform
