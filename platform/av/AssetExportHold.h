#pragma once
// A point in the movie export sessions where tests hold them, so that a test whose premise is
// "a movie export is running" makes it so itself instead of leaving it to the machine's speed.
// Nothing held (the default) costs one atomic read per frame.
#include <cstdint>
#include <functional>
#include <optional>

namespace platform::assetexporthold {

// From now on every movie export waits before writing frame `frame`, or any after it, until it
// is let go (none) or cancelled: a cancel ends a held export as it ends a running one.
void holdBeforeFrame(std::optional<int64_t> frame);
// Waits while frame `frame` is held; false when `cancelled` answered true meanwhile.
bool waitUntilWritable(int64_t frame, const std::function<bool()>& cancelled);

} // namespace platform::assetexporthold
