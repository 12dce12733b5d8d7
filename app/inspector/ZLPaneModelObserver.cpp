/*
 * Passes model events on to a pane's observer in a smaller vocabulary: many callbacks collapse
 * into one observer call, and details such as the keyframe or the child index are dropped. The
 * registration owns the adapter and an inspector listener; the listener holds raw pointers to the
 * adapter and is bound to one document at a time. Attaching unbinds first, rebuilds the listener
 * only if the set of sources changed, then binds the document. Detaching only unbinds, so both
 * objects remain for the next attach.
 */
#include "app/inspector/ZLPaneModelObserver.h"

#include "app/inspector/ZLInspectorListener.h"
#include "kit/model/ZLElementMoves.h"

// Turns the model's callbacks into the pane's; the inspector listener has already brought each
// call to the GUI thread.
class ZLPaneModelRegistration::Adapter final : public ZLChangeListener,
                                               public ZLElementSelectionManagerListener,
                                               public ZLAnimationsManagerChangeListener,
                                               public ZLProjectTimeManagerPlayheadListener {
public:
    // The observer is kept as a raw pointer and used without a null check, so it must be non-null
    // and outlive any delivery of callbacks.
    explicit Adapter(ZLPaneModelObserver* observer) : m_observer(observer) {}

    void elementClassTypeChanged(const ElementPtr& e) override { m_observer->elementClassTypeChanged(e); }
    void elementBackgroundColorChanged(const ElementPtr& e) override { m_observer->elementBackgroundColorChanged(e); }
    void elementHasMaskChanged(const ElementPtr& e) override { m_observer->elementHasMaskChanged(e); }
    void elementImageNameChanged(const ElementPtr& e) override { m_observer->elementImageNameChanged(e); }
    void timelineAddedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { m_observer->keyframeChanged(t); }
    void timelineChangedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { m_observer->keyframeChanged(t); }
    void timelineDeletedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { m_observer->keyframeChanged(t); }
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr&, uint64_t) override
    {
        m_observer->childrenChanged(parent);
    }
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr&, uint64_t) override
    {
        m_observer->childrenChanged(parent);
    }
    // One call goes out per run, first for the runs that leave and then for those that arrive.
    // With one run leaving parent A and two arriving under B, the observer hears A, B, B, so its
    // handler must tolerate the same parent repeatedly.
    void elementsMoved(const ZLElementMoves& moves) override
    {
        for (const auto* runs : {&moves.leaving, &moves.arriving}) {
            for (const ZLElementMoves::Run& run : *runs)
                m_observer->childrenChanged(run.parent);
        }
    }
    void textElementStringChanged(const std::shared_ptr<ZLTextElement>&) override { m_observer->textElementChanged(); }
    void textElementFontChanged(const std::shared_ptr<ZLTextElement>&) override { m_observer->textElementChanged(); }
    void textElementFontSizeChanged(const std::shared_ptr<ZLTextElement>&) override { m_observer->textElementChanged(); }
    void textElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>&) override { m_observer->textElementChanged(); }
    void textElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>&) override { m_observer->textElementChanged(); }
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>&) override { m_observer->canvasVideoChanged(); }
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { m_observer->selectionChanged(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override
    {
        m_observer->selectionChanged();
    }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        m_observer->selectionChanged();
    }
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr& animation) override
    {
        m_observer->animationSelected(animation);
    }
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override { m_observer->playheadMoved(); }

private:
    ZLPaneModelObserver* m_observer;
};

ZLPaneModelRegistration::ZLPaneModelRegistration() = default;

// Unbinds before the members are destroyed, while the adapter that the listener points to still
// exists.
ZLPaneModelRegistration::~ZLPaneModelRegistration() { detach(); }

void ZLPaneModelRegistration::attach(QWidget* guard, ZLPaneModelObserver* observer, const std::shared_ptr<ZLDocument>& document,
                                     unsigned sources)
{
    detach();
    // The adapter is created once and keeps its first observer, so later calls on the same
    // registration must pass that same observer.
    if (!m_adapter)
        m_adapter = std::make_unique<Adapter>(observer);
    if (!m_listener || sources != m_sources) {
        // A source that was not asked for gets a null target. For example, Selection | Playhead is
        // 2 + 8 = 10: 10 & 1 and 10 & 4 give 0, so project and animation targets stay null, while
        // the other two point to the adapter.
        ZLInspectorListener::Targets targets;
        targets.change = (sources & Project) ? m_adapter.get() : nullptr;
        targets.selection = (sources & Selection) ? m_adapter.get() : nullptr;
        targets.animations = (sources & Animations) ? m_adapter.get() : nullptr;
        targets.playhead = (sources & Playhead) ? m_adapter.get() : nullptr;
        // The guard is handed over only here, so a later attach with unchanged sources keeps the
        // earlier guard.
        m_listener = ZLInspectorListener::create(guard, targets);
        m_sources = sources;
    }
    m_listener->bind(document);
}

void ZLPaneModelRegistration::detach()
{
    if (m_listener)
        m_listener->unbind();
}
