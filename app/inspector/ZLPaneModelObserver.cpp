#include "app/inspector/ZLPaneModelObserver.h"

#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLProjectTimeManagerListeners.h"
#include "platform/foundation/Dispatch.h"

#include <functional>

class ZLPaneModelRegistration::Forwarder final : public ZLChangeListener,
                                                 public ZLElementSelectionManagerListener,
                                                 public ZLAnimationsManagerChangeListener,
                                                 public ZLProjectTimeManagerPlayheadListener {
public:
    Forwarder(QWidget* guard, ZLPaneModelObserver* observer) : m_guard(guard), m_observer(observer) {}

    // Called before the registration lets go, so late deliveries find nobody.
    void disconnect() { m_guard = nullptr; }

    void elementClassTypeChanged(const ElementPtr& e) override { forward([e](ZLPaneModelObserver& o) { o.elementClassTypeChanged(e); }); }
    void elementBackgroundColorChanged(const ElementPtr& e) override
    {
        forward([e](ZLPaneModelObserver& o) { o.elementBackgroundColorChanged(e); });
    }
    void elementHasMaskChanged(const ElementPtr& e) override { forward([e](ZLPaneModelObserver& o) { o.elementHasMaskChanged(e); }); }
    void elementImageNameChanged(const ElementPtr& e) override { forward([e](ZLPaneModelObserver& o) { o.elementImageNameChanged(e); }); }
    void timelineAddedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { keyframe(t); }
    void timelineChangedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { keyframe(t); }
    void timelineDeletedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { keyframe(t); }
    void textElementStringChanged(const std::shared_ptr<ZLTextElement>&) override { text(); }
    void textElementFontChanged(const std::shared_ptr<ZLTextElement>&) override { text(); }
    void textElementFontSizeChanged(const std::shared_ptr<ZLTextElement>&) override { text(); }
    void textElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>&) override { text(); }
    void textElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>&) override { text(); }
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>&) override
    {
        forward([](ZLPaneModelObserver& o) { o.canvasVideoChanged(); });
    }
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override
    {
        forward([](ZLPaneModelObserver& o) { o.selectionChanged(); });
    }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override
    {
        forward([](ZLPaneModelObserver& o) { o.selectionChanged(); });
    }
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr& animation) override
    {
        forward([animation](ZLPaneModelObserver& o) { o.animationSelected(animation); });
    }
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override
    {
        forward([](ZLPaneModelObserver& o) { o.playheadMoved(); });
    }

private:
    void keyframe(const TimelinePtr& timeline)
    {
        forward([timeline](ZLPaneModelObserver& o) { o.keyframeChanged(timeline); });
    }
    void text()
    {
        forward([](ZLPaneModelObserver& o) { o.textElementChanged(); });
    }
    // At once on the GUI thread; from any other thread the call is posted there and dropped
    // when the pane is gone by then.
    void forward(std::function<void(ZLPaneModelObserver&)> call)
    {
        if (platform::dispatch::isMainThread()) {
            if (m_guard)
                call(*m_observer);
            return;
        }
        QPointer<QWidget> guard = m_guard;
        ZLPaneModelObserver* observer = m_observer;
        platform::dispatch::mainAsync([guard, observer, call = std::move(call)] {
            if (guard)
                call(*observer);
        });
    }

    QPointer<QWidget> m_guard;
    ZLPaneModelObserver* m_observer;
};

void ZLPaneModelRegistration::attach(QWidget* guard, ZLPaneModelObserver* observer, const std::shared_ptr<ZLDocument>& document,
                                     unsigned sources)
{
    detach();
    if (!document || !document->project())
        return;
    m_forwarder = std::make_shared<Forwarder>(guard, observer);
    const std::shared_ptr<ZLProject> project = document->project();
    if (sources & Project) {
        project->addChangeListener(m_forwarder);
        m_project = project;
    }
    if ((sources & Animations) && project->animationsManager()) {
        project->animationsManager()->addChangeListener(m_forwarder);
        m_animations = project->animationsManager();
    }
    if ((sources & Selection) && document->selectionManager()) {
        document->selectionManager()->addSelectionListener(m_forwarder);
        m_selection = document->selectionManager();
    }
    if ((sources & Playhead) && document->timeManager()) {
        document->timeManager()->addPlayheadTimeListener(m_forwarder);
        m_timeManager = document->timeManager();
    }
}

void ZLPaneModelRegistration::detach()
{
    if (!m_forwarder)
        return;
    m_forwarder->disconnect();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->removeChangeListener(m_forwarder.get());
    if (const std::shared_ptr<ZLAnimationsManager> animations = m_animations.lock())
        animations->removeChangeListener(m_forwarder.get());
    if (const std::shared_ptr<ZLElementSelectionManager> selection = m_selection.lock())
        selection->removeSelectionListener(m_forwarder.get());
    if (const std::shared_ptr<ZLProjectTimeManager> time = m_timeManager.lock())
        time->removePlayheadTimeListener(m_forwarder.get());
    m_forwarder.reset();
    m_project.reset();
    m_animations.reset();
    m_selection.reset();
    m_timeManager.reset();
}
