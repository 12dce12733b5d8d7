#pragma once
// A time on a media timeline as a rational number: a 64-bit value over a 32-bit timescale
// (value / timescale seconds), or one of the special times invalid and positive infinity.
// Comparisons are exact across timescales: 1/2 equals 500/1000.
#include <QString>
#include <compare>
#include <cstdint>

namespace platform {

class MediaTime {
public:
    // The invalid time.
    constexpr MediaTime() = default;
    // A timescale that is not positive makes the invalid time.
    constexpr MediaTime(int64_t value, int32_t timescale)
        : m_value(value)
        , m_timescale(timescale)
        , m_kind(timescale > 0 ? Kind::Numeric : Kind::Invalid)
    {
        if (m_kind == Kind::Invalid) {
            m_value = 0;
            m_timescale = 0;
        }
    }

    static constexpr MediaTime invalid() { return MediaTime(); }
    static constexpr MediaTime zero() { return MediaTime(0, 1); }
    static constexpr MediaTime positiveInfinity()
    {
        MediaTime time;
        time.m_kind = Kind::PositiveInfinity;
        return time;
    }
    static constexpr MediaTime fromMilliseconds(int64_t milliseconds) { return MediaTime(milliseconds, 1000); }
    // The nearest time on `timescale` (invalid for NaN; positive infinity for +inf and for
    // values beyond the 64-bit range).
    static MediaTime fromSeconds(double seconds, int32_t timescale);

    bool isValid() const { return m_kind != Kind::Invalid; }
    bool isNumeric() const { return m_kind == Kind::Numeric; }
    bool isPositiveInfinity() const { return m_kind == Kind::PositiveInfinity; }

    int64_t value() const { return m_value; }
    int32_t timescale() const { return m_timescale; }

    // Seconds as a double; NaN when invalid, +inf for positive infinity.
    double seconds() const;
    // Whole milliseconds, truncated toward zero; 0 when not numeric.
    int64_t milliseconds() const;
    // The same time on another timescale, rounded to the nearest value (halves away from
    // zero); positive infinity when the value no longer fits.
    MediaTime convertedToTimescale(int32_t timescale) const;

    // Exact order: every numeric time < positive infinity < invalid; invalid equals invalid.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == std::strong_ordering::equal; }

    QString debugDescription() const;

private:
    enum class Kind : uint8_t { Invalid, Numeric, PositiveInfinity };
    int64_t m_value = 0;
    int32_t m_timescale = 0;
    Kind m_kind = Kind::Invalid;
};

} // namespace platform
