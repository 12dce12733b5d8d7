#include "platform/layers/TimingFunction.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <functional>
#include <tuple>

namespace platform {

namespace {
constexpr int kSampleCount = 11;
constexpr double kEpsilon = 1e-9;

using CurveKey = std::tuple<float, float, float, float>;

// The parameter tables of the curves made so far, by control points. Few distinct curves exist
// (the named ones and those the editor's easing modes use).
std::shared_ptr<const TimingFunction::ParameterTable> sharedTable(
    const CurveKey& key, const std::function<std::shared_ptr<const TimingFunction::ParameterTable>()>& make)
{
    static std::mutex mutex;
    static std::map<CurveKey, std::shared_ptr<const TimingFunction::ParameterTable>> tables;
    std::lock_guard lock(mutex);
    auto& table = tables[key];
    if (!table)
        table = make();
    return table;
}
} // namespace

TimingFunction::TimingFunction(float c1x, float c1y, float c2x, float c2y)
{
    if (!std::isfinite(c1x) || !std::isfinite(c1y) || !std::isfinite(c2x) || !std::isfinite(c2y))
        return; // stays linear
    m_c1x = std::clamp(c1x, 0.0f, 1.0f);
    m_c1y = c1y;
    m_c2x = std::clamp(c2x, 0.0f, 1.0f);
    m_c2y = c2y;
    prepare();
}

void TimingFunction::prepare()
{
    // A curve whose control points lie on the diagonal is the straight line y = x.
    m_linear = m_c1x == m_c1y && m_c2x == m_c2y;
    // B(s) = 3(1-s)^2 s p1 + 3(1-s) s^2 p2 + s^3 = ((a s + b) s + c) s
    m_cx = 3.0 * m_c1x;
    m_bx = 3.0 * (double(m_c2x) - m_c1x) - m_cx;
    m_ax = 1.0 - m_cx - m_bx;
    m_cy = 3.0 * m_c1y;
    m_by = 3.0 * (double(m_c2y) - m_c1y) - m_cy;
    m_ay = 1.0 - m_cy - m_by;
    for (int i = 0; i < kSampleCount; ++i) {
        const double s = double(i) / (kSampleCount - 1);
        m_samples[i] = ((m_ax * s + m_bx) * s + m_cx) * s;
    }
    if (m_linear)
        return;
    m_parameters = sharedTable(CurveKey(m_c1x, m_c1y, m_c2x, m_c2y), [this] {
        auto table = std::make_shared<ParameterTable>();
        for (int i = 0; i <= kTableSteps; ++i)
            (*table)[std::size_t(i)] = solveForParameter(double(i) / kTableSteps);
        return std::shared_ptr<const ParameterTable>(std::move(table));
    });
}

// The curve parameter s at which x(s) == x, for x in 0..1 (x(s) does not decrease, since the control
// points' x lie in 0..1): Newton steps from the sampled neighbourhood, bisection when they stall.
double TimingFunction::solveForParameter(double x) const
{
    int i = 0;
    while (i < kSampleCount - 2 && m_samples[i + 1] <= x)
        ++i;
    const double step = 1.0 / (kSampleCount - 1);
    const double span = m_samples[i + 1] - m_samples[i];
    double s = (i + (span > 0.0 ? (x - m_samples[i]) / span : 0.0)) * step;
    for (int n = 0; n < 6; ++n) {
        const double error = ((m_ax * s + m_bx) * s + m_cx) * s - x;
        if (std::fabs(error) < kEpsilon)
            return s;
        const double slope = (3.0 * m_ax * s + 2.0 * m_bx) * s + m_cx;
        if (std::fabs(slope) < 1e-7)
            break;
        s -= error / slope;
        if (s < 0.0 || s > 1.0)
            break;
    }
    double low = 0.0;
    double high = 1.0;
    s = x;
    for (int n = 0; n < 64 && high - low > kEpsilon; ++n) {
        const double value = ((m_ax * s + m_bx) * s + m_cx) * s;
        if (std::fabs(value - x) < kEpsilon)
            return s;
        if (value < x)
            low = s;
        else
            high = s;
        s = (low + high) / 2.0;
    }
    return s;
}

TimingFunction TimingFunction::named(Name name)
{
    switch (name) {
    case Name::Linear:
        return TimingFunction();
    case Name::EaseIn:
        return TimingFunction(0.42f, 0.0f, 1.0f, 1.0f);
    case Name::EaseOut:
        return TimingFunction(0.0f, 0.0f, 0.58f, 1.0f);
    case Name::EaseInEaseOut:
        return TimingFunction(0.42f, 0.0f, 0.58f, 1.0f);
    case Name::Default:
        return TimingFunction(0.25f, 0.1f, 0.25f, 1.0f);
    }
    return TimingFunction();
}

QPointF TimingFunction::controlPoint(int index) const
{
    switch (index) {
    case 1:
        return QPointF(m_c1x, m_c1y);
    case 2:
        return QPointF(m_c2x, m_c2y);
    case 3:
        return QPointF(1.0, 1.0);
    default:
        return QPointF(0.0, 0.0);
    }
}

double TimingFunction::evaluate(double x) const
{
    if (!(x > 0.0))
        return 0.0; // also NaN
    if (x >= 1.0)
        return 1.0;
    if (m_linear)
        return x;
    if (!m_parameters)
        return yAt(solveForParameter(x));
    const double position = x * kTableSteps;
    const int i = std::min(int(position), kTableSteps - 1);
    const ParameterTable& table = *m_parameters;
    double s = table[std::size_t(i)] + (table[std::size_t(i) + 1] - table[std::size_t(i)]) * (position - i);
    // Newton steps from a start this close converge at once; two cover the flat ends.
    for (int step = 0; step < 2; ++step) {
        const double error = xAt(s) - x;
        const double slope = (3.0 * m_ax * s + 2.0 * m_bx) * s + m_cx;
        if (std::fabs(error) < kEpsilon || std::fabs(slope) < 1e-7)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    return yAt(s);
}

} // namespace platform
