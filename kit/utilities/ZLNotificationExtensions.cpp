/*
 * Builds the notification once, then either posts it synchronously or moves it into a closure for
 * the main thread. The closure holds a share of the center, keeping it alive until then; a null
 * center posts nothing.
 */
#include "kit/utilities/ZLNotificationExtensions.h"

#include "platform/foundation/Dispatch.h"

void zld_postNotificationNameOnMainThread(const std::shared_ptr<platform::NotificationCenter>& center,
                                          const QString& name, std::shared_ptr<const void> object,
                                          QVariantMap userInfo)
{
    if (!center)
        return;
    platform::Notification notification{name, std::move(object), std::move(userInfo)};
    if (platform::dispatch::isMainThread()) {
        center->post(notification);
        return;
    }
    platform::dispatch::mainAsync([center, notification = std::move(notification)] { center->post(notification); });
}
