#pragma once
// Copies of images with their rows in reverse order, kept for the frames that draw them turned
// upside down. The raster engine's nearest-pixel scaling reads past an image's rows when the
// scale turns them over, so such images are drawn as their turned copy under a scale that does
// not turn it: a copy made once per image, not per draw. Safe to use from any thread.
#include <QImage>

#include <cstddef>

namespace platform {

class TurnedImages {
public:
    // The image with its rows in reverse order (the same image each time for the same image).
    static QImage rowsReversed(const QImage& image);

    // The copies kept in memory at most, together, in bytes; older ones go first.
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
    // Images larger than this get no turned copy: a second copy of a very large picture (hundreds
    // of megabytes) would double its memory. The renderer draws those through a slower path.
    static constexpr std::size_t kLargestTurned = kKeptBytes / 4;
    static bool keepsTurnedCopiesOf(const QImage& image) { return std::size_t(image.sizeInBytes()) <= kLargestTurned; }
    // Copies kept now (for tests).
    static std::size_t keptCount();
};

} // namespace platform
