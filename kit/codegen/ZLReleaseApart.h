#pragma once
// Lets go of a large value (the stored form of a big project, a copy of one) on a job thread of its
// own: freeing 100,000 elements takes a while, and the job that held them should go on, or report
// its cancel, at once.
#include "platform/foundation/Dispatch.h"

#include <memory>
#include <type_traits>
#include <utility>

template <class T>
void zl_releaseApart(T&& value)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    platform::dispatch::jobAsync([held = std::move(held)]() mutable { held.reset(); });
}
