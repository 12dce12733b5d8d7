#pragma once
// The animations of one project, kept in name order, and the one being edited: no selected
// animation means setup mode. Adding, duplicating, renaming, deleting and selecting register
// their inverses on the project's undo manager; listeners are held weakly and told afterwards,
// each notification going to a snapshot of the listener set.
#include "platform/foundation/WeakSet.h"

#include <QString>
#include <memory>
#include <vector>

class ZLAnimation;
class ZLAnimationsManager;
class ZLProject;

// All callbacks optional; each takes the manager and the animation concerned.
class ZLAnimationsManagerChangeListener {
public:
    using AnimationPtr = std::shared_ptr<ZLAnimation>;
    virtual ~ZLAnimationsManagerChangeListener() = default;
    // `animation` is the new selection, null for setup mode.
    virtual void animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) {}
    virtual void animationManagerDidDeleteAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) {}
    virtual void animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) {}
    virtual void animationManagerDidAddAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) {}
};

class ZLAnimationsManager : public std::enable_shared_from_this<ZLAnimationsManager> {
public:
    using AnimationPtr = std::shared_ptr<ZLAnimation>;

    // initWithProject: no animations, no selection, notifications on. The project's undo
    // registration is switched off around the set-up (a counted pair).
    static std::shared_ptr<ZLAnimationsManager> create(const std::shared_ptr<ZLProject>& project);
    ZLAnimationsManager(const ZLAnimationsManager&) = delete;
    ZLAnimationsManager& operator=(const ZLAnimationsManager&) = delete;

    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    // A copy of the list, sorted by name case-insensitively ("Walk 10" before "Walk 2").
    std::vector<AnimationPtr> allAnimations() const { return m_allAnimations; }

    // Exact, case-sensitive name equality.
    bool animationExistsWithName(const QString& name) const;
    // The first animation in list order with that identifier.
    AnimationPtr animationForIdentifier(const QString& identifier) const;

    // Links the animation to this manager and its project and inserts it in name order (its
    // name is kept, even when taken); undo deletes it.
    void addAnimation(const AnimationPtr& animation);
    // A new animation with a fresh identifier, named "Untitled Animation" or the next free
    // name from it ("Untitled Animation 2", ...), added.
    AnimationPtr addNewEmptyAnimation();
    // A copy through the animation's stored form, with a fresh identifier and the next free
    // name ("Walk" → "Walk 2"), added. The canvas keeps showing the selected animation.
    // Null when the source cannot be copied.
    AnimationPtr duplicateAnimation(const AnimationPtr& animation);
    // Gives the animation the next free name from `name` (its own current name counts as
    // taken) and re-sorts; the same name exactly changes nothing. Answers the animation.
    AnimationPtr renameAnimation(const AnimationPtr& animation, const QString& name);
    // Moves the selection off the animation first (to the next one, the first one, or setup
    // mode), then removes it; undo adds it back.
    void deleteAnimation(const AnimationPtr& animation);

    AnimationPtr selectedAnimation() const { return m_selectedAnimation; }
    // Shows the animation on the canvas (null: setup mode, playback stops). Undoable as
    // "Select Animation" once the undo stack holds something.
    void setSelectedAnimation(const AnimationPtr& animation);

    void addChangeListener(const std::shared_ptr<ZLAnimationsManagerChangeListener>& listener) { m_listeners.add(listener); }
    void removeChangeListener(const ZLAnimationsManagerChangeListener* listener) { m_listeners.remove(listener); }

    // While off no listener is told anything; nothing is replayed later.
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool enabled) { m_notificationsEnabled = enabled; }

    QString debugDescription() const;

private:
    ZLAnimationsManager() = default;
    template <class Callback>
    void notify(Callback callback);
    template <class Action>
    void registerUndo(Action action);
    QString nextFreeName(QString candidate) const;
    void sortAnimations();
    void showSelectedAnimation();

    std::vector<AnimationPtr> m_allAnimations;
    platform::WeakSet<ZLAnimationsManagerChangeListener> m_listeners;
    bool m_notificationsEnabled = true;
    std::weak_ptr<ZLProject> m_project;
    AnimationPtr m_selectedAnimation;
};
