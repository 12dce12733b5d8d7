#pragma once
// The welcome window's animated artwork: a fixed composition of bitmap layers, 803 x 472 points,
// scaled uniformly into the view and centred, with two animations: "PomeDown" (the stem sinks behind
// the cover) and "PomePopUp" (it springs back up). Each animation has five add variants and a
// remove method; a completion is called once with whether the animation ran to its end.
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/SynchronizedLayer.h"

#include <QHash>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class OnboardView : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(bool finished)>;

    explicit OnboardView(QWidget* parent = nullptr);
    ~OnboardView() override;

    static constexpr QSizeF kArtworkSize{803, 472};

    const QHash<QString, std::shared_ptr<platform::Layer>>& layersByName() const { return m_layersByName; }
    // The view's own layer, which carries the placeholder animations whose end calls completions.
    const std::shared_ptr<platform::SynchronizedLayer>& viewLayer() const { return m_viewLayer; }
    // The clock the artwork runs on (the host clock unless set).
    void setTimeSource(std::shared_ptr<const platform::TimeSource> source);

    void addPomeDownAnimation();
    void addPomeDownAnimationWithCompletion(Completion completion);
    void addPomeDownAnimationAndRemoveOnCompletion(bool removedOnCompletion);
    void addPomeDownAnimationAndRemoveOnCompletion(bool removedOnCompletion, Completion completion);
    void addPomeDownAnimationWithBeginTime(double beginTime, platform::FillMode fillMode, bool removedOnCompletion,
                                           Completion completion);
    void addPomePopUpAnimation();
    void addPomePopUpAnimationWithCompletion(Completion completion);
    void addPomePopUpAnimationAndRemoveOnCompletion(bool removedOnCompletion);
    void addPomePopUpAnimationAndRemoveOnCompletion(bool removedOnCompletion, Completion completion);
    void addPomePopUpAnimationWithBeginTime(double beginTime, platform::FillMode fillMode, bool removedOnCompletion,
                                            Completion completion);

    void removePomeDownAnimation();
    void removePomePopUpAnimation();
    void removeAllAnimations();

    // Reports finished animations (calling their completions) and repaints; runs on a timer while
    // anything animates, and tests call it after moving the clock.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Track {
        QString layer;
        QString key;
        QString keyPath;
        std::vector<double> values;
        std::vector<double> keyTimes;
        std::vector<platform::TimingFunction> timingFunctions;
    };
    class CompletionDelegate;

    void setupHierarchy();
    void frameDidChange();
    void addNamedAnimation(const QString& name, double duration, const std::vector<Track>& tracks, double beginTime,
                           platform::FillMode fillMode, bool removedOnCompletion, Completion completion);
    void animationDidStop(const CompletionDelegate* delegate, bool finished);
    void startTicking();

    std::shared_ptr<platform::SynchronizedLayer> m_viewLayer;
    QHash<QString, std::shared_ptr<platform::Layer>> m_layersByName;
    QHash<QString, QWidget*> m_viewsByName;
    std::map<const CompletionDelegate*, Completion> m_completionBlocksByAnimation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTimer m_ticker;
};
