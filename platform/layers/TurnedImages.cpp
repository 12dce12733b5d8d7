#include "platform/layers/TurnedImages.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Kept {
    qint64 key = 0; // the source image's cache key: a changed or new image has another
    QImage turned;
};

struct Store {
    std::mutex mutex;
    std::vector<Kept> kept; // the most recently used last
    std::size_t bytes = 0;
};

Store& store()
{
    static Store* kept = new Store(); // drawn from band threads up to the process's end
    return *kept;
}

std::size_t bytesOf(const QImage& image) { return std::size_t(image.sizeInBytes()); }

} // namespace

QImage TurnedImages::rowsReversed(const QImage& image)
{
    if (image.isNull())
        return image;
    // A frame draws the same few images many times in a row: the last one found on this thread
    // is answered without the shared store.
    thread_local Kept last;
    const qint64 key = image.cacheKey();
    if (last.key == key && !last.turned.isNull())
        return last.turned;

    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto found = std::find_if(s.kept.begin(), s.kept.end(), [key](const Kept& k) { return k.key == key; });
    if (found != s.kept.end()) {
        std::rotate(found, found + 1, s.kept.end());
        last = s.kept.back();
        return last.turned;
    }
    Kept made {key, image.mirrored(false, true)};
    s.bytes += bytesOf(made.turned);
    s.kept.push_back(made);
    while (s.bytes > kKeptBytes && s.kept.size() > 1) {
        s.bytes -= bytesOf(s.kept.front().turned);
        s.kept.erase(s.kept.begin());
    }
    last = made;
    return made.turned;
}

std::size_t TurnedImages::keptCount()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.kept.size();
}

} // namespace platform
