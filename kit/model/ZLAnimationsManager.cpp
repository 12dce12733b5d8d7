#include "kit/model/ZLAnimationsManager.h"

#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>

std::shared_ptr<ZLAnimationsManager> ZLAnimationsManager::create(const std::shared_ptr<ZLProject>& project)
{
    const std::shared_ptr<platform::UndoManager> undoManager = project ? project->undoManager() : nullptr;
    if (undoManager)
        undoManager->disableUndoRegistration();
    std::shared_ptr<ZLAnimationsManager> manager(new ZLAnimationsManager());
    manager->m_project = project;
    if (undoManager)
        undoManager->enableUndoRegistration();
    return manager;
}

template <class Callback>
void ZLAnimationsManager::notify(Callback callback)
{
    if (!m_notificationsEnabled)
        return;
    for (const std::shared_ptr<ZLAnimationsManagerChangeListener>& listener : m_listeners.snapshot())
        callback(*listener);
}

void ZLAnimationsManager::addAnimation(const AnimationPtr& animation)
{
    if (!animation)
        return;
    animation->setAnimationsManager(shared_from_this());
    animation->setProject(m_project.lock());
    const auto position = std::upper_bound(m_allAnimations.begin(), m_allAnimations.end(), animation,
                                           [](const AnimationPtr& a, const AnimationPtr& b) {
                                               return platform::strings::compareCaseInsensitive(a->name(), b->name()) < 0;
                                           });
    m_allAnimations.insert(position, animation);
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidAddAnimation(*this, animation); });
}

void ZLAnimationsManager::setSelectedAnimation(const AnimationPtr& animation)
{
    if (animation == m_selectedAnimation)
        return;
    m_selectedAnimation = animation;
    notify([&](ZLAnimationsManagerChangeListener& listener) { listener.animationManagerDidSelectAnimation(*this, animation); });
}
