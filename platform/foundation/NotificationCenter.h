#pragma once
// Named notifications delivered to observers on the posting thread. An observer registers a
// callback for a name (and optionally one sender) and is removed when its handle is dropped.
// Posting may come from any thread; callbacks run synchronously on that thread, outside the
// centre's lock, over a snapshot of the observers.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    // The sender; kept alive for as long as the notification is.
    std::shared_ptr<const void> object;
    QVariantMap userInfo;
};

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Callback = std::function<void(const Notification&)>;

    // Unregisters its observer when destroyed.
    class ObserverHandle {
    public:
        ~ObserverHandle();
        ObserverHandle(const ObserverHandle&) = delete;
        ObserverHandle& operator=(const ObserverHandle&) = delete;

    private:
        friend class NotificationCenter;
        ObserverHandle(std::weak_ptr<NotificationCenter> center, std::uint64_t id)
            : m_center(std::move(center)), m_id(id) {}
        std::weak_ptr<NotificationCenter> m_center;
        std::uint64_t m_id;
    };

    static std::shared_ptr<NotificationCenter> create();
    // The process-wide centre.
    static const std::shared_ptr<NotificationCenter>& defaultCenter();

    // Calls `callback` for every notification named `name`; with a `sender`, only for those
    // whose object is that sender.
    [[nodiscard]] std::unique_ptr<ObserverHandle> addObserver(
        const QString& name, Callback callback, const void* sender = nullptr);

    void post(const Notification& notification);
    void post(const QString& name, std::shared_ptr<const void> object = nullptr, QVariantMap userInfo = {});

private:
    NotificationCenter() = default;
    struct Observer {
        std::uint64_t id;
        QString name;
        const void* sender;
        std::shared_ptr<Callback> callback;
    };
    void removeObserver(std::uint64_t id);

    std::mutex m_mutex;
    std::vector<Observer> m_observers;
    std::uint64_t m_nextId = 1;
};

} // namespace platform
