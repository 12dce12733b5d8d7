/*
 * Does the arithmetic of rational times in 128-bit integers, so that scaling a 64-bit value by a
 * 32-bit timescale cannot overflow midway. Results are narrowed to 64 bits only after a range
 * check where a time is rescaled. There is no negative infinity: a value too large becomes
 * positive infinity, one too small becomes invalid.
 */
#include "platform/av/MediaTime.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {
__extension__ typedef __int128 Wide;

// value / from rescaled to `to`, rounded half away from zero.
Wide rescaleRounded(int64_t value, int32_t from, int32_t to)
{
    const Wide scaled = Wide(value) * to;
    // Division truncates toward zero, so half the divisor is added away from zero first: 1/2 on
    // timescale 1 gives (1 + 1) / 2 = 1, and -1/2 gives -1.
    const Wide half = from / 2;
    return scaled >= 0 ? (scaled + half) / from : (scaled - half) / from;
}
} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return invalid();
    const double scaled = std::round(seconds * double(timescale));
    // 2^63 as a double: anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (scaled >= limit)
        return positiveInfinity();
    // Strictly below, because -2^63 itself still fits in 64 bits while +2^63 does not.
    if (scaled < -limit)
        return invalid();
    return MediaTime(int64_t(scaled), timescale);
}

double MediaTime::seconds() const
{
    switch (m_kind) {
    case Kind::Invalid: return std::numeric_limits<double>::quiet_NaN();
    case Kind::PositiveInfinity: return std::numeric_limits<double>::infinity();
    case Kind::Numeric: break;
    }
    return double(m_value) / double(m_timescale);
}

int64_t MediaTime::milliseconds() const
{
    if (!isNumeric())
        return 0;
    return int64_t(Wide(m_value) * 1000 / m_timescale);
}

MediaTime MediaTime::convertedToTimescale(int32_t timescale) const
{
    // A bad timescale wins over the special times: even positive infinity becomes invalid then.
    if (!isNumeric() || timescale <= 0)
        return timescale <= 0 ? invalid() : *this;
    const Wide converted = rescaleRounded(m_value, m_timescale, timescale);
    if (converted > std::numeric_limits<int64_t>::max())
        return positiveInfinity();
    if (converted < std::numeric_limits<int64_t>::min())
        return invalid();
    return MediaTime(int64_t(converted), timescale);
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const
{
    if (m_kind != other.m_kind)
        return m_kind == Kind::Numeric || (m_kind == Kind::PositiveInfinity && other.m_kind == Kind::Invalid)
                   ? std::strong_ordering::less
                   : std::strong_ordering::greater;
    if (m_kind != Kind::Numeric)
        return std::strong_ordering::equal;
    // Timescales of numeric times are positive, so cross-multiplying keeps the order without
    // rounding: 1/2 and 500/1000 both give 1000.
    const Wide left = Wide(m_value) * other.m_timescale;
    const Wide right = Wide(other.m_value) * m_timescale;
    return left < right ? std::strong_ordering::less
                        : (left > right ? std::strong_ordering::greater : std::strong_ordering::equal);
}

QString MediaTime::debugDescription() const
{
    switch (m_kind) {
    case Kind::Invalid: return QStringLiteral("invalid");
    case Kind::PositiveInfinity: return QStringLiteral("+infinity");
    case Kind::Numeric: break;
    }
    return QStringLiteral("%1/%2").arg(m_value).arg(m_timescale);
}

} // namespace platform
