#pragma once
// A timing curve: a cubic Bezier from (0, 0) to (1, 1) through two control points, which maps the
// linear progress of a keyframe segment (x) to the progress of its value (y). The control points
// are kept in single precision, as the platform keeps them; evaluation runs in double precision.
#include <QPointF>

#include <array>
#include <memory>

namespace platform {

class TimingFunction {
public:
    enum class Name {
        Linear,        // (0, 0), (1, 1)
        EaseIn,        // (0.42, 0), (1, 1)
        EaseOut,       // (0, 0), (0.58, 1)
        EaseInEaseOut, // (0.42, 0), (0.58, 1)
        Default,       // (0.25, 0.1), (0.25, 1)
    };

    TimingFunction() = default; // linear
    // The x coordinates are limited to 0..1 (so that the curve is a function of x); the y coordinates
    // may leave 0..1 (anticipation, overshoot). Non-finite coordinates make the curve linear.
    TimingFunction(float c1x, float c1y, float c2x, float c2y);
    static TimingFunction named(Name name);

    // Control point 0 is (0, 0), 1 and 2 are the two given points, 3 is (1, 1); others give (0, 0).
    QPointF controlPoint(int index) const;
    // The value progress for a time progress x; x is limited to 0..1 first. NaN gives 0.
    double evaluate(double x) const;

    friend bool operator==(const TimingFunction& a, const TimingFunction& b)
    {
        return a.m_c1x == b.m_c1x && a.m_c1y == b.m_c1y && a.m_c2x == b.m_c2x && a.m_c2y == b.m_c2y;
    }

    // The curve parameter s is tabulated at x = i / kTableSteps once per distinct curve, shared
    // by every function with the same control points; evaluation interpolates it and refines it
    // with one Newton step, so no frame solves a cubic.
    static constexpr int kTableSteps = 1024;
    using ParameterTable = std::array<double, kTableSteps + 1>;

private:
    void prepare();
    double solveForParameter(double x) const;
    double xAt(double s) const { return ((m_ax * s + m_bx) * s + m_cx) * s; }
    double yAt(double s) const { return ((m_ay * s + m_by) * s + m_cy) * s; }

    float m_c1x = 0.0f;
    float m_c1y = 0.0f;
    float m_c2x = 1.0f;
    float m_c2y = 1.0f;
    // Derived once: whether the curve is the diagonal, the polynomial coefficients of x(s) and y(s)
    // (((a s + b) s + c) s), and x(s) sampled at s = 0, 0.1, ..., 1 to start the solver close by.
    bool m_linear = true;
    double m_ax = 0.0, m_bx = 0.0, m_cx = 0.0;
    double m_ay = 0.0, m_by = 0.0, m_cy = 0.0;
    double m_samples[11] = {};
    std::shared_ptr<const ParameterTable> m_parameters;
};

} // namespace platform
