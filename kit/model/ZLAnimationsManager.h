#pragma once
// The animations of one project, kept in name order, and the one being edited: no selected
// animation means setup mode. Listeners are held weakly and told after each change.
#include "platform/foundation/WeakSet.h"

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
    // Sorted by name, case-insensitively.
    const std::vector<AnimationPtr>& allAnimations() const { return m_allAnimations; }

    // Links the animation to this manager and its project, inserts it in name order and tells
    // the listeners.
    void addAnimation(const AnimationPtr& animation);

    AnimationPtr selectedAnimation() const { return m_selectedAnimation; }
    // Selecting the selected animation does nothing; otherwise stores it and tells a snapshot
    // of the listeners.
    void setSelectedAnimation(const AnimationPtr& animation);

    void addChangeListener(const std::shared_ptr<ZLAnimationsManagerChangeListener>& listener) { m_listeners.add(listener); }
    void removeChangeListener(const ZLAnimationsManagerChangeListener* listener) { m_listeners.remove(listener); }

    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool enabled) { m_notificationsEnabled = enabled; }

private:
    ZLAnimationsManager() = default;
    template <class Callback>
    void notify(Callback callback);

    std::vector<AnimationPtr> m_allAnimations;
    platform::WeakSet<ZLAnimationsManagerChangeListener> m_listeners;
    bool m_notificationsEnabled = true;
    std::weak_ptr<ZLProject> m_project;
    AnimationPtr m_selectedAnimation;
};
