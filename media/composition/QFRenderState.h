#pragma once
// The one progress report of every long render or export: a run reports progress fractions from
// 0 to 1 and ends with exactly one final value: completed (carrying the result), cancelled (the
// user asked to stop) or failed (carrying the reason, for the user).
#include <QImage>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

template <class T>
class QFRenderState {
public:
    // The alternatives in their fixed order; the order is each one's index.
    enum class Kind { Progress = 0, Completed = 1, Cancelled = 2, Failed = 3 };

    static QFRenderState progress(float fraction) { return QFRenderState(Kind::Progress, fraction, T()); }
    static QFRenderState completed(T result) { return QFRenderState(Kind::Completed, 0.0f, std::move(result)); }
    static QFRenderState cancelled() { return QFRenderState(Kind::Cancelled, 0.0f, T()); }
    static QFRenderState failed(QString reason)
    {
        QFRenderState state(Kind::Failed, 0.0f, T());
        state.m_failureReason = std::move(reason);
        return state;
    }
    // A run that was refused before it began (what it would need is missing): failed, with why.
    static QFRenderState refused(QString reason)
    {
        QFRenderState state = failed(std::move(reason));
        state.m_refused = true;
        return state;
    }

    Kind kind() const { return m_kind; }
    bool isProgress() const { return m_kind == Kind::Progress; }
    bool isCompleted() const { return m_kind == Kind::Completed; }
    bool isCancelled() const { return m_kind == Kind::Cancelled; }
    bool isFailed() const { return m_kind == Kind::Failed; }
    // A failed run that never began.
    bool isRefused() const { return m_refused; }
    // Completed, cancelled and failed end a run.
    bool isFinal() const { return m_kind != Kind::Progress; }
    // Why a failed run failed; empty for the others.
    const QString& failureReason() const { return m_failureReason; }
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
    QString m_failureReason;
    bool m_refused = false;
};

// The consumer of a run's reports.
template <class T>
using QFRenderBlock = std::function<void(const QFRenderState<T>&)>;

// The rendered frames of a frame run, in time order.
using QFRenderedImages = std::vector<QImage>;
