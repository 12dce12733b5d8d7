/*
 * Keeps a project's animations in name order and decides which one the canvas shows. Adding,
 * renaming and deleting change the list first, then register the opposite call with the project's
 * undo manager, then tell the listeners. The opposite is another method of this class, so undoing
 * runs the same steps and registers its own inverse in turn. A new selection goes through one path
 * that clears the timelines on the canvas, applies the chosen animation and moves the project's
 * change listening over to it. The name order holds only while names in the list change through
 * the rename method, because insertion relies on a sorted list.
 */
#include "kit/model/ZLAnimationsManager.h"

#include "kit/document/SerializationError.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>

namespace {

// Names that differ only in case compare as equal, so "walk" and "Walk" keep the relative order in
// which they entered the list.
bool precedesByName(const std::shared_ptr<ZLAnimation>& a, const std::shared_ptr<ZLAnimation>& b)
{
    return platform::strings::compareCaseInsensitive(a->name(), b->name()) < 0;
}

} // namespace

std::shared_ptr<ZLAnimationsManager> ZLAnimationsManager::create(const std::shared_ptr<ZLProject>& project)
{
    const std::shared_ptr<platform::UndoManager> undoManager = project ? project->undoManager() : nullptr;
    if (undoManager)
        undoManager->disableUndoRegistration();
    // The constructor is private, which rules out std::make_shared. The shared pointer must exist
    // before any edit, since adding uses shared_from_this().
    std::shared_ptr<ZLAnimationsManager> manager(new ZLAnimationsManager());
    manager->m_project = project;
    if (undoManager)
        undoManager->enableUndoRegistration();
    return manager;
}

template <class Callback>
void ZLAnimationsManager::notify(Callback callback)
{
    // The flag is read once per notification, so a listener that switches it off does not stop the
    // round already under way.
    if (!m_notificationsEnabled)
        return;
    for (const std::shared_ptr<ZLAnimationsManagerChangeListener>& listener : m_listeners.snapshot())
        callback(*listener);
}

// The action runs with the manager alive; it holds the manager weakly.
template <class Action>
void ZLAnimationsManager::registerUndo(Action action)
{
    const std::shared_ptr<ZLProject> owner = project();
    const std::shared_ptr<platform::UndoManager> undoManager = owner ? owner->undoManager() : nullptr;
    // Without a project or an undo manager the edit itself still goes ahead; it just cannot be
    // undone.
    if (!undoManager)
        return;
    undoManager->registerUndo(this, [weakSelf = weak_from_this(), action = std::move(action)] {
        if (const std::shared_ptr<ZLAnimationsManager> self = weakSelf.lock())
            action(*self);
    });
}

// ---------------------------------------------------------------------------------------------
// Look-ups

bool ZLAnimationsManager::animationExistsWithName(const QString& name) const
{
    return std::any_of(m_allAnimations.begin(), m_allAnimations.end(),
                       [&name](const AnimationPtr& animation) { return animation->name() == name; });
}

ZLAnimationsManager::AnimationPtr ZLAnimationsManager::animationForIdentifier(const QString& identifier) const
{
    const auto found = std::find_if(m_allAnimations.begin(), m_allAnimations.end(),
                                    [&identifier](const AnimationPtr& animation) { return animation->identifier() == identifier; });
    return found != m_allAnimations.end() ? *found : nullptr;
}

// Tries numbered names until one is free: with "Walk" and "Walk 2" in the list, "Walk" ends as
// "Walk 3". The test is case-sensitive, so "walk" counts as free beside "Walk".
QString ZLAnimationsManager::nextFreeName(QString candidate) const
{
    while (animationExistsWithName(candidate))
        candidate = zl_stringByGettingNextNumberedName(candidate);
    return candidate;
}

// Needed after a rename, which changes the sort key of an animation already in the list.
void ZLAnimationsManager::sortAnimations()
{
    std::stable_sort(m_allAnimations.begin(), m_allAnimations.end(), precedesByName);
}

// ---------------------------------------------------------------------------------------------
// Adding, duplicating, renaming, deleting

void ZLAnimationsManager::addAnimation(const AnimationPtr& animation)
{
    if (!animation)
        return;
    // Linked before insertion, so that listeners receive an animation that already knows its
    // manager and project.
    animation->setAnimationsManager(shared_from_this());
    animation->setProject(m_project.lock());
    // The upper bound puts an equal name after those present: adding "walk" to "Run", "Walk"
    // inserts it at index 2.
    const auto position = std::upper_bound(m_allAnimations.begin(), m_allAnimations.end(), animation, precedesByName);
    m_allAnimations.insert(position, animation);
    registerUndo([animation](ZLAnimationsManager& self) { self.deleteAnimation(animation); });
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidAddAnimation(*this, animation); });
}

ZLAnimationsManager::AnimationPtr ZLAnimationsManager::addNewEmptyAnimation()
{
    AnimationPtr animation = ZLAnimation::create();
    // Named before it is added, so that it is inserted by its final name and its own default name
    // does not count as taken.
    animation->setName(nextFreeName(animation->name()));
    addAnimation(animation);
    return animation;
}

ZLAnimationsManager::AnimationPtr ZLAnimationsManager::duplicateAnimation(const AnimationPtr& animation)
{
    if (!animation)
        return nullptr;
    platform::JsonObject json = animation->serialize();
    // The copy's identifier is fresh anyway; reading it is then independent of the source's.
    json.insert(QStringLiteral("identifier"), platform::newUuidString());
    AnimationPtr copy;
    // A copy that cannot be read back leaves the list, the undo stack and the listeners untouched.
    // Other exceptions pass through to the caller.
    try {
        copy = ZLAnimation::deserialize(json, project());
    } catch (const SerializationError&) {
        return nullptr;
    }
    copy->setName(nextFreeName(animation->name()));
    addAnimation(copy);
    return copy;
}

ZLAnimationsManager::AnimationPtr ZLAnimationsManager::renameAnimation(const AnimationPtr& animation, const QString& name)
{
    // Without this exit, renaming "Walk" to "Walk" would find its own name taken and give "Walk
    // 2".
    if (!animation || animation->name() == name)
        return animation;
    const QString oldName = animation->name();
    animation->setName(nextFreeName(name));
    registerUndo([animation, oldName](ZLAnimationsManager& self) { self.renameAnimation(animation, oldName); });
    sortAnimations();
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidRenameAnimation(*this, animation); });
    return animation;
}

void ZLAnimationsManager::deleteAnimation(const AnimationPtr& animation)
{
    const auto found = std::find(m_allAnimations.begin(), m_allAnimations.end(), animation);
    if (!animation || found == m_allAnimations.end())
        return;
    if (animation == m_selectedAnimation) {
        // With A, B and C in the list, deleting B selects C, deleting C selects A, and deleting
        // the only animation selects none.
        AnimationPtr next;
        if (found + 1 != m_allAnimations.end())
            next = *(found + 1);
        else if (m_allAnimations.size() >= 2)
            next = m_allAnimations.front();
        setSelectedAnimation(next);
    }
    // Selecting may have run listeners; look the animation up again.
    const auto position = std::find(m_allAnimations.begin(), m_allAnimations.end(), animation);
    if (position != m_allAnimations.end())
        m_allAnimations.erase(position);
    // The captured pointer keeps the deleted animation alive for undo. Any selection change was
    // registered earlier, so undoing in reverse adds the animation back before selecting it again.
    registerUndo([animation](ZLAnimationsManager& self) { self.addAnimation(animation); });
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidDeleteAnimation(*this, animation); });
}

// ---------------------------------------------------------------------------------------------
// Selecting

void ZLAnimationsManager::setSelectedAnimation(const AnimationPtr& animation)
{
    if (animation == m_selectedAnimation)
        return;
    const std::shared_ptr<ZLProject> owner = project();
    // This copy keeps the old selection alive past the assignment below, for the undo action that
    // returns to it.
    const AnimationPtr previous = m_selectedAnimation;
    if (previous && owner)
        owner->removeChangeListener(previous.get());
    // Set before the canvas is refreshed and listeners are told, because both may read the current
    // selection from the manager.
    m_selectedAnimation = animation;
    showSelectedAnimation();
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidSelectAnimation(*this, animation); });

    const std::shared_ptr<platform::UndoManager> undoManager = owner ? owner->undoManager() : nullptr;
    if (undoManager && undoManager->canUndo()) {
        registerUndo([previous](ZLAnimationsManager& self) { self.setSelectedAnimation(previous); });
        undoManager->setActionName(QStringLiteral("Select Animation"));
    }
    // Listening starts last, so project changes made while the canvas is refilled or listeners run
    // do not reach the new selection through this registration.
    if (animation && owner)
        owner->addChangeListener(animation);
}

// Brings the canvas in line with the current selection. Timelines are removed from the canvas and
// its descendants first, or those of the previous animation would remain beside the new ones.
void ZLAnimationsManager::showSelectedAnimation()
{
    const std::shared_ptr<ZLProject> owner = project();
    const std::shared_ptr<ZLCanvasElement> canvas = owner ? owner->canvas() : nullptr;
    if (canvas) {
        for (const std::shared_ptr<ZLElement>& element : canvas->elementAndAllDescendants())
            ZLElementKeyframes::removeAllTimelines(*element);
        if (m_selectedAnimation)
            m_selectedAnimation->applyAnimationWithRootElement(canvas);
    }
    // Playback stops only when nothing is selected; switching from one animation to another leaves
    // it alone. The document and its time manager may each be absent.
    if (!m_selectedAnimation && owner) {
        const std::shared_ptr<ZaltroDocument> document = owner->document();
        if (const std::shared_ptr<ZLProjectTimeManager> timeManager = document ? document->timeManager() : nullptr)
            timeManager->setPlayback(false);
    }
}

QString ZLAnimationsManager::debugDescription() const
{
    QString text = QStringLiteral("<ZLProjectAnimationsManager (count:%1)").arg(m_allAnimations.size());
    for (const AnimationPtr& animation : m_allAnimations)
        text += QStringLiteral("\n") + animation->name();
    text += QStringLiteral("\n/ZLProjectAnimationsManager>");
    return text;
}
