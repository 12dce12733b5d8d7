#pragma once
// Writes an animated PNG: signature, IHDR, acTL, then per frame an fcTL followed by the image
// data (IDAT for the first frame, which is also the still image, fdAT for the others), and
// IEND. Every frame covers the whole canvas (the first frame's size) and replaces the one
// before it. Pixels are 8-bit RGB when every frame is opaque, else 8-bit RGBA; rows are
// filtered per row with the smallest-sum heuristic and deflated with zlib. The file is built
// in a temporary sibling and only replaces the destination when it is complete.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::encoders {

class ApngFileWriter {
public:
    enum class Result { Written, CannotCreateFile, NoFrames, BadFrame, WriteFailed };

    // `numberOfLoops` 0 repeats endlessly; a negative count plays once.
    static Result write(const QString& path, const std::vector<QImage>& frames, double delaySeconds, int64_t numberOfLoops);

    // The frame delay as a fraction (numerator, denominator) with both parts at most 65535:
    // the last continued-fraction convergent of `seconds` that fits; 0/1 for a delay that is
    // not positive.
    static std::pair<uint16_t, uint16_t> delayFraction(double seconds);

    // CRC-32 of PNG chunks (over the chunk type and data).
    static uint32_t crc32(const QByteArray& bytes);
};

} // namespace platform::encoders
