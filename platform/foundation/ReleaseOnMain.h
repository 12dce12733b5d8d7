#pragma once
// Letting go, on the main thread, of what the main thread made (a document, its timers, widgets)
// when another thread may hold the last reference.
#include "platform/foundation/Dispatch.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

// Lets go of `held` on the main thread: at once when called there, else after the calls queued to
// it before. Without an application it is let go on the caller.
template <class T>
void releaseOnMain(T&& held)
{
    auto owned = std::make_shared<std::decay_t<T>>(std::forward<T>(held));
    if (isMainThread())
        return;
    mainAsync([owned = std::move(owned)] {});
}

} // namespace platform::dispatch
