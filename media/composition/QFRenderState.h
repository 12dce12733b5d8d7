#pragma once
// The one progress report of every long render or export: a run reports progress fractions from
// 0 to 1 and ends with at most one completed value (carrying the result) or one cancelled value.
// There is no failure alternative.
#include <QImage>
#include <functional>
#include <utility>
#include <vector>

template <class T>
class QFRenderState {
public:
    // The alternatives in their fixed order; the order is each one's index.
    enum class Kind { Progress = 0, Completed = 1, Cancelled = 2 };

    static QFRenderState progress(float fraction) { return QFRenderState(Kind::Progress, fraction, T()); }
    static QFRenderState completed(T result) { return QFRenderState(Kind::Completed, 0.0f, std::move(result)); }
    static QFRenderState cancelled() { return QFRenderState(Kind::Cancelled, 0.0f, T()); }

    Kind kind() const { return m_kind; }
    bool isProgress() const { return m_kind == Kind::Progress; }
    bool isCompleted() const { return m_kind == Kind::Completed; }
    bool isCancelled() const { return m_kind == Kind::Cancelled; }
    // The fraction of a progress value; 0 for the others.
    float fraction() const { return m_fraction; }
    // The result of a completed value; an empty value for the others.
    const T& result() const { return m_result; }

private:
    QFRenderState(Kind kind, float fraction, T result)
        : m_kind(kind)
        , m_fraction(fraction)
        , m_result(std::move(result))
    {
    }
    Kind m_kind;
    float m_fraction;
    T m_result;
};

// The consumer of a run's reports.
template <class T>
using QFRenderBlock = std::function<void(const QFRenderState<T>&)>;

// The rendered frames of a frame run, in time order.
using QFRenderedImages = std::vector<QImage>;
