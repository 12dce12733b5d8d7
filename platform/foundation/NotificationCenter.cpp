/*
 * Keeps a mutex-guarded list of observers and calls the matching ones in registration order.
 * Registering returns a handle that refers to its centre weakly, and destroying the handle takes
 * the entry out again by id. A post copies the matches under the lock and looks up each id again
 * just before its call, so a callback may itself add, remove or post without deadlock.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter::ObserverHandle::~ObserverHandle()
{
    if (const std::shared_ptr<NotificationCenter> center = m_center.lock())
        center->removeObserver(m_id);
}

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    // std::make_shared cannot reach the private constructor; weak_from_this() in addObserver needs
    // the shared owner made here.
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

const std::shared_ptr<NotificationCenter>& NotificationCenter::defaultCenter()
{
    static const std::shared_ptr<NotificationCenter> center = create();
    return center;
}

std::unique_ptr<NotificationCenter::ObserverHandle> NotificationCenter::addObserver(
    const QString& name, Callback callback, const void* sender)
{
    const std::lock_guard lock(m_mutex);
    // Ids only count up, so a removed observer's id does not match a later one.
    const std::uint64_t id = m_nextId++;
    // Shared with the snapshot in post, so a callback that drops its own handle stays alive until
    // it returns.
    m_observers.push_back({id, name, sender, std::make_shared<Callback>(std::move(callback))});
    return std::unique_ptr<ObserverHandle>(new ObserverHandle(weak_from_this(), id));
}

void NotificationCenter::removeObserver(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](const Observer& observer) { return observer.id == id; });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Callback>>> matching;
    {
        const std::lock_guard lock(m_mutex);
        for (const Observer& observer : m_observers) {
            if (observer.name != notification.name)
                continue;
            // A null sender matches any object; otherwise only the addresses are compared.
            if (observer.sender && observer.sender != notification.object.get())
                continue;
            matching.emplace_back(observer.id, observer.callback);
        }
    }
    for (const auto& [id, callback] : matching) {
        // An observer removed by an earlier callback of this post is not called.
        bool stillRegistered = false;
        {
            const std::lock_guard lock(m_mutex);
            stillRegistered = std::any_of(m_observers.begin(), m_observers.end(),
                                          [id = id](const Observer& observer) { return observer.id == id; });
        }
        // With observers 1 and 2 matched, if 1 drops the handle of 2, then 2 is skipped; an
        // observer 3 added by 1 waits for the next post.
        if (stillRegistered)
            (*callback)(notification);
    }
}

void NotificationCenter::post(const QString& name, std::shared_ptr<const void> object, QVariantMap userInfo)
{
    post(Notification{name, std::move(object), std::move(userInfo)});
}

} // namespace platform
