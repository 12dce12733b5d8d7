#pragma once
// The model's side of an inspector pane. The model holds its listeners as shared objects (some
// strongly, some weakly), while panes are widgets owned by their parents; so a pane registers
// this small forwarder, which hands every callback to the pane while the pane lives and drops it
// afterwards. A callback that arrives on another thread (the canvas video is set from the asset
// queue) is queued to the pane's own (GUI) thread before it reaches the pane.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElementSelectionManagerListener.h"
#include "kit/timelines/ZLProjectTimeManagerListeners.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ZLDocument;
class ZLElementSelectionManager;
class ZLProject;
class ZLProjectTimeManager;

class ZLInspectorListener final : public ZLChangeListener,
                                  public ZLElementSelectionManagerListener,
                                  public ZLAnimationsManagerChangeListener,
                                  public ZLProjectTimeManagerPlayheadListener {
public:
    // What the pane listens to; an absent target is not registered.
    struct Targets {
        ZLChangeListener* change = nullptr;
        ZLElementSelectionManagerListener* selection = nullptr;
        ZLAnimationsManagerChangeListener* animations = nullptr;
        ZLProjectTimeManagerPlayheadListener* playhead = nullptr;
    };

    ZLInspectorListener(QObject* owner, Targets targets);
    ~ZLInspectorListener() override;

    // Registers with the document's project, selection manager, animations manager and time
    // manager, as the targets ask, in that order; unregisters from what it was bound to before.
    void bind(const std::shared_ptr<ZLDocument>& document);
    void unbind();

    // --- ZLElementSelectionManagerListener
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager& manager, const ElementPtr& element) override;
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager& manager, const ElementPtr& element) override;
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager& manager,
                                                   const std::vector<ZLElementSelectionChange>& changes) override;
    // --- ZLAnimationsManagerChangeListener
    void animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidDeleteAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidAddAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    // --- ZLProjectTimeManagerPlayheadListener
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager& timeManager) override;
    // --- ZLChangeListener
    void elementClassTypeChanged(const ElementPtr& element) override;
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementsMoved(const ZLElementMoves& moves) override;
    void elementNameChanged(const ElementPtr& element) override;
    void elementLockStatusChanged(const ElementPtr& element) override;
    void elementHiddenStatusChanged(const ElementPtr& element) override;
    void elementsLockStatusChanged(const std::vector<ElementPtr>& elements) override;
    void elementsHiddenStatusChanged(const std::vector<ElementPtr>& elements) override;
    void elementsPositionChanged(const std::vector<ElementPtr>& elements) override;
    void elementsScaleChanged(const std::vector<ElementPtr>& elements) override;
    void elementsRotationChanged(const std::vector<ElementPtr>& elements) override;
    void elementExpansionStatusChanged(const ElementPtr& element) override;
    void elementPositionChanged(const ElementPtr& element) override;
    void elementBackgroundColorChanged(const ElementPtr& element) override;
    void elementAnchorPointChanged(const ElementPtr& element) override;
    void elementScaleChanged(const ElementPtr& element) override;
    void elementRotationChanged(const ElementPtr& element) override;
    void elementOpacityChanged(const ElementPtr& element) override;
    void elementContentsChanged(const ElementPtr& element) override;
    void elementChildrenZPositionChanged(const ElementPtr& element) override;
    void elementHasMaskChanged(const ElementPtr& element) override;
    void elementImageNameChanged(const ElementPtr& element) override;
    void elementSizeChanged(const ElementPtr& element) override;
    void timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedRepeatBehavior(const TimelinePtr& timeline) override;
    void textElementStringChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void textElementFontChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void textElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void textElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void textElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas) override;
    void canvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas) override;

private:
    // Runs `call` on the owner's thread while the owner lives: at once on that thread, else
    // queued to it.
    void forward(std::function<void()> call);
    void toChange(std::function<void(ZLChangeListener&)> call);
    // The change target when a callback can reach it at once (on the owner's thread while the
    // owner lives): a change of thousands of elements then wraps none of them in a closure.
    ZLChangeListener* changeTargetHere() const;
    // The owner lives and this runs on its thread.
    bool onOwnersThread() const;

    QPointer<QObject> m_owner;
    Targets m_targets;
    std::weak_ptr<ZLProject> m_project;
    std::weak_ptr<ZLElementSelectionManager> m_selectionManager;
    std::weak_ptr<ZLAnimationsManager> m_animationsManager;
    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
    std::weak_ptr<ZLInspectorListener> m_self;

public:
    // Made through this, so that bind() can hand the model a shared reference to itself.
    static std::shared_ptr<ZLInspectorListener> create(QObject* owner, Targets targets);
};
