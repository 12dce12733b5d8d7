#pragma once
// Posting a notification to observers on the main thread from any thread.
#include "platform/foundation/NotificationCenter.h"

// On the main thread posts at once; elsewhere queues the post to the main thread (name, object
// and user info are kept until then) and returns at once.
void zld_postNotificationNameOnMainThread(const std::shared_ptr<platform::NotificationCenter>& center,
                                          const QString& name, std::shared_ptr<const void> object = nullptr,
                                          QVariantMap userInfo = {});
