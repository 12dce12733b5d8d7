/*
 * Relays model notifications to the targets of one pane. bind registers a shared reference to this
 * object with up to four sources and remembers them weakly, and unbind uses those weak references
 * to take it off again. A callback whose target is absent is dropped; the others reach the target
 * directly or through forward, which runs a closure at once on the owner's thread and queues it
 * from any other. Closures copy the elements, lists and indexes they carry, because a queued call
 * runs after the callback's reference parameters have ended. Registration works only for an object
 * made by create.
 */
#include "app/inspector/ZLInspectorListener.h"

#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QMetaObject>
#include <QThread>

std::shared_ptr<ZLInspectorListener> ZLInspectorListener::create(QObject* owner, Targets targets)
{
    auto listener = std::make_shared<ZLInspectorListener>(owner, targets);
    // Set after construction, since no shared owner exists while the constructor runs. The
    // reference is weak so that the listener does not keep itself alive.
    listener->m_self = listener;
    return listener;
}

ZLInspectorListener::ZLInspectorListener(QObject* owner, Targets targets)
    : m_owner(owner)
    , m_targets(targets)
{
}

ZLInspectorListener::~ZLInspectorListener() = default;

// Unbinding first means that a second bind does not leave the listener registered twice, and that
// binding a null document amounts to unbind. A source is remembered only in the branch that
// registers with it, so unbind takes the listener off just those.
void ZLInspectorListener::bind(const std::shared_ptr<ZLDocument>& document)
{
    unbind();
    const std::shared_ptr<ZLInspectorListener> self = m_self.lock();
    // An object made by the constructor alone has an empty m_self, so it has no shared reference
    // to hand out and stays unregistered.
    if (!document || !self)
        return;
    const std::shared_ptr<ZLProject> project = document->project();
    if (m_targets.animations && project && project->animationsManager()) {
        project->animationsManager()->addChangeListener(self);
        m_animationsManager = project->animationsManager();
    }
    if (m_targets.change && project) {
        project->addChangeListener(self);
        m_project = project;
    }
    if (m_targets.selection && document->selectionManager()) {
        document->selectionManager()->addSelectionListener(self);
        m_selectionManager = document->selectionManager();
    }
    if (m_targets.playhead && document->timeManager()) {
        document->timeManager()->addPlayheadTimeListener(self);
        m_timeManager = document->timeManager();
    }
}

// A weak reference that no longer locks belongs to a source that is gone, so there is nothing to
// take the listener off. Resetting all four makes a second call do nothing. Registration hands
// over a shared reference, while removal identifies the listener by its plain address.
void ZLInspectorListener::unbind()
{
    if (const auto project = m_project.lock())
        project->removeChangeListener(this);
    if (const auto selection = m_selectionManager.lock())
        selection->removeSelectionListener(this);
    if (const auto animations = m_animationsManager.lock())
        animations->removeChangeListener(this);
    if (const auto time = m_timeManager.lock())
        time->removePlayheadTimeListener(this);
    m_project.reset();
    m_selectionManager.reset();
    m_animationsManager.reset();
    m_timeManager.reset();
}

// The owner's lifetime stands in for that of the targets: closures carry plain target pointers,
// and only the owner is checked. Each target must therefore live at least as long as the owner, as
// it does when the pane is both.
void ZLInspectorListener::forward(std::function<void()> call)
{
    QObject* owner = m_owner.data();
    if (!owner)
        return;
    // On the owner's thread the call finishes before forward returns, so the pane sees the model
    // as it was when it sent the notification. A queued call runs later from the owner's event
    // loop and sees whatever state the model has by then.
    if (QThread::currentThread() == owner->thread()) {
        call();
        return;
    }
    // The owner may be gone when the queued call runs: Qt drops calls queued to a deleted object.
    QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

// False also when the owner is gone. Callers then take the closure route, where forward finds no
// owner and drops the call.
bool ZLInspectorListener::onOwnersThread() const
{
    const QObject* owner = m_owner.data();
    return owner && QThread::currentThread() == owner->thread();
}

// Null has three causes: no change target, no owner, or another thread. Callers need not tell them
// apart, because toChange and forward drop the first two and queue the third.
ZLChangeListener* ZLInspectorListener::changeTargetHere() const
{
    return onOwnersThread() ? m_targets.change : nullptr;
}

void ZLInspectorListener::toChange(std::function<void(ZLChangeListener&)> call)
{
    if (!m_targets.change)
        return;
    // The closure captures the target pointer and not this, so a queued call does not touch the
    // listener, which may have been destroyed in the meantime.
    forward([target = m_targets.change, call = std::move(call)] { call(*target); });
}

void ZLInspectorListener::elementSelectionManagerDidSelectElement(ZLElementSelectionManager& manager, const ElementPtr& element)
{
    // The element is captured by value, since the parameter is only a reference into the caller.
    // The manager is passed on by reference and is not copied.
    if (m_targets.selection)
        forward([target = m_targets.selection, &manager, element] {
            target->elementSelectionManagerDidSelectElement(manager, element);
        });
}

void ZLInspectorListener::elementSelectionManagerDidDeselectElement(ZLElementSelectionManager& manager, const ElementPtr& element)
{
    if (m_targets.selection)
        forward([target = m_targets.selection, &manager, element] {
            target->elementSelectionManagerDidDeselectElement(manager, element);
        });
}

void ZLInspectorListener::elementSelectionManagerDidChangeSelection(ZLElementSelectionManager& manager,
                                                                    const std::vector<ZLElementSelectionChange>& changes)
{
    if (!m_targets.selection)
        return;
    // On the owner's thread the changes reach the pane as they are: a selection of thousands of
    // elements is not copied once for every pane.
    if (onOwnersThread()) {
        m_targets.selection->elementSelectionManagerDidChangeSelection(manager, changes);
        return;
    }
    // Off the owner's thread the whole vector is copied into the closure, because the caller's
    // vector may be gone before the queued call runs.
    forward([target = m_targets.selection, &manager, changes] {
        target->elementSelectionManagerDidChangeSelection(manager, changes);
    });
}

void ZLInspectorListener::animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    // The animation callbacks have no separate direct path. On the owner's thread forward still
    // runs the closure before this returns, so the pane is told in step with the manager.
    if (m_targets.animations)
        forward([target = m_targets.animations, &manager, animation] {
            target->animationManagerDidSelectAnimation(manager, animation);
        });
}

void ZLInspectorListener::animationManagerDidDeleteAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    if (m_targets.animations)
        forward([target = m_targets.animations, &manager, animation] {
            target->animationManagerDidDeleteAnimation(manager, animation);
        });
}

void ZLInspectorListener::animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    if (m_targets.animations)
        forward([target = m_targets.animations, &manager, animation] {
            target->animationManagerDidRenameAnimation(manager, animation);
        });
}

void ZLInspectorListener::animationManagerDidAddAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    if (m_targets.animations)
        forward([target = m_targets.animations, &manager, animation] {
            target->animationManagerDidAddAnimation(manager, animation);
        });
}

void ZLInspectorListener::timeManagerDidUpdatePlayhead(ZLProjectTimeManager& timeManager)
{
    // No time travels with the call. A queued target is handed the manager and finds whatever
    // position it holds when the call runs.
    if (m_targets.playhead)
        forward([target = m_targets.playhead, &timeManager] { target->timeManagerDidUpdatePlayhead(timeManager); });
}

// Each change (of one element, or of many as one batch call) reaches the target as it came.
#define ZL_FORWARD_ELEMENT(method, Argument)                                                                  \
    void ZLInspectorListener::method(const Argument& argument)                                                \
    {                                                                                                         \
        if (ZLChangeListener* target = changeTargetHere())                                                    \
            target->method(argument);                                                                         \
        else                                                                                                  \
            toChange([argument](ZLChangeListener& target) { target.method(argument); });                      \
    }
// Each line defines one callback. On the owner's thread elementNameChanged becomes a plain call
// with the same reference; otherwise the argument, a single ElementPtr or a whole vector, is
// copied into a closure. In the macro's else branch the outer target is null, and the lambda's
// parameter of the same name is the one called. A new callback with one such argument needs a line
// here and a declaration in the class.
ZL_FORWARD_ELEMENT(elementClassTypeChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementNameChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementLockStatusChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementHiddenStatusChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementExpansionStatusChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementPositionChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementBackgroundColorChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementAnchorPointChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementScaleChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementRotationChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementOpacityChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementContentsChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementChildrenZPositionChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementHasMaskChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementImageNameChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementSizeChanged, ElementPtr)
ZL_FORWARD_ELEMENT(elementsLockStatusChanged, std::vector<ElementPtr>)
ZL_FORWARD_ELEMENT(elementsHiddenStatusChanged, std::vector<ElementPtr>)
ZL_FORWARD_ELEMENT(elementsPositionChanged, std::vector<ElementPtr>)
ZL_FORWARD_ELEMENT(elementsScaleChanged, std::vector<ElementPtr>)
ZL_FORWARD_ELEMENT(elementsRotationChanged, std::vector<ElementPtr>)
#undef ZL_FORWARD_ELEMENT

// Sent once per element when thousands are removed or inserted at once: on the owner's thread the
// pane is called directly, without wrapping each call.
void ZLInspectorListener::elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    if (ZLChangeListener* target = changeTargetHere()) {
        target->elementRemovedSubelementFromIndex(parent, child, index);
        return;
    }
    toChange([parent, child, index](ZLChangeListener& target) { target.elementRemovedSubelementFromIndex(parent, child, index); });
}

void ZLInspectorListener::elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    if (ZLChangeListener* target = changeTargetHere()) {
        target->elementInsertedSubelementAtIndex(parent, child, index);
        return;
    }
    // The index describes the moment of the insertion. When this call is queued, the parent may
    // already have other children by the time the pane receives it.
    toChange([parent, child, index](ZLChangeListener& target) { target.elementInsertedSubelementAtIndex(parent, child, index); });
}

void ZLInspectorListener::elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    if (ZLChangeListener* target = changeTargetHere()) {
        target->elementRemovedSubelements(parent, children);
        return;
    }
    // One closure carries the whole batch, and the pairs keep each child together with its own
    // index.
    toChange([parent, children](ZLChangeListener& target) { target.elementRemovedSubelements(parent, children); });
}

void ZLInspectorListener::elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    if (ZLChangeListener* target = changeTargetHere()) {
        target->elementInsertedSubelements(parent, children);
        return;
    }
    toChange([parent, children](ZLChangeListener& target) { target.elementInsertedSubelements(parent, children); });
}

void ZLInspectorListener::elementsMoved(const ZLElementMoves& moves)
{
    if (ZLChangeListener* target = changeTargetHere()) {
        target->elementsMoved(moves);
        return;
    }
    // The moves are copied once into a shared constant object. std::function may copy its closure,
    // and such a copy then duplicates a pointer instead of every move.
    toChange([moved = std::make_shared<const ZLElementMoves>(moves)](ZLChangeListener& target) { target.elementsMoved(*moved); });
}

// Keyframe callbacks skip changeTargetHere and build a closure even on the owner's thread, where
// it still runs before the callback returns. Both pointers are captured by value for the queued
// case.
#define ZL_FORWARD_KEYFRAME(method)                                                                           \
    void ZLInspectorListener::method(const TimelinePtr& timeline, const KeyframePtr& keyframe)                \
    {                                                                                                         \
        toChange([timeline, keyframe](ZLChangeListener& target) { target.method(timeline, keyframe); });      \
    }
ZL_FORWARD_KEYFRAME(timelineAddedKeyframe)
ZL_FORWARD_KEYFRAME(timelineChangedKeyframe)
ZL_FORWARD_KEYFRAME(timelineDeletedKeyframe)
#undef ZL_FORWARD_KEYFRAME

void ZLInspectorListener::timelineChangedRepeatBehavior(const TimelinePtr& timeline)
{
    // Takes the same route as the keyframe callbacks, with the timeline alone.
    toChange([timeline](ZLChangeListener& target) { target.timelineChangedRepeatBehavior(timeline); });
}

// Text callbacks also go through toChange on every thread. The captured shared pointer keeps the
// text element alive until a queued call has run.
#define ZL_FORWARD_TEXT(method)                                                                               \
    void ZLInspectorListener::method(const std::shared_ptr<ZLTextElement>& element)                           \
    {                                                                                                         \
        toChange([element](ZLChangeListener& target) { target.method(element); });                            \
    }
ZL_FORWARD_TEXT(textElementStringChanged)
ZL_FORWARD_TEXT(textElementFontChanged)
ZL_FORWARD_TEXT(textElementFontSizeChanged)
ZL_FORWARD_TEXT(textElementForegroundColorChanged)
ZL_FORWARD_TEXT(textElementAlignmentModeChanged)
#undef ZL_FORWARD_TEXT

void ZLInspectorListener::canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas)
{
    // Called from another thread, this returns before the pane has been told. The captured shared
    // pointer keeps the canvas alive until the queued call has run or been dropped.
    toChange([canvas](ZLChangeListener& target) { target.canvasVideoChanged(canvas); });
}

void ZLInspectorListener::canvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas)
{
    toChange([canvas](ZLChangeListener& target) { target.canvasVideoVolumeChanged(canvas); });
}
