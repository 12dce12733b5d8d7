#pragma once
// Which values of a layer tree an operation uses: the model values (animations ignored), the values
// that animations give now, or the values they give at a chosen time.
//
// "Now" reads each layer's time source (the host clock, or the player clock of the synchronized layer
// above it). A chosen time t stands for the reading of every time source in the tree: each layer's
// local time follows from t through the timing (beginTime, speed, timeOffset) of the layer and of
// its ancestors. Exports render frame n of a composition at LayerTime::at(n / fps).
namespace platform {

class LayerTime {
public:
    static LayerTime model() { return LayerTime(Kind::Model, 0.0); }
    static LayerTime now() { return LayerTime(Kind::Now, 0.0); }
    static LayerTime at(double seconds) { return LayerTime(Kind::Fixed, seconds); }

    bool isModel() const { return m_kind == Kind::Model; }
    bool isNow() const { return m_kind == Kind::Now; }
    bool isFixed() const { return m_kind == Kind::Fixed; }
    // The chosen time of at(); 0 for the others.
    double seconds() const { return m_seconds; }

private:
    enum class Kind { Model, Now, Fixed };
    LayerTime(Kind kind, double seconds) : m_kind(kind), m_seconds(seconds) {}
    Kind m_kind;
    double m_seconds;
};

} // namespace platform
