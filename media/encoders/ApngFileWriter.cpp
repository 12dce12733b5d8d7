/*
 * Encodes a list of images as an animated PNG. write() checks the frames, settles one pixel format
 * for the whole file, then works in batches: the frames of a batch are fitted, filtered and
 * deflated on several threads, and the calling thread writes the results in frame order. The chunk
 * helpers build each piece as bytes in memory, all through chunk(). One sequence counter runs
 * through the control and data chunks of all frames, so these must be built in exactly the order
 * they are written.
 */
#include "media/encoders/ApngFileWriter.h"

#include "media/encoders/EncoderFrames.h"
#include "platform/foundation/ThreadHandOver.h"

#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::encoders {

namespace {

// Limits the compressed bytes per chunk to 16777216; an fdAT chunk holds 4 more for its sequence
// number.
constexpr qsizetype kMaxChunkData = 1 << 24;

void appendU32(QByteArray& out, uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray& out, uint16_t value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// The length field counts the data alone, while the CRC covers type and data. The 8 extra bytes
// reserved are those two fields.
QByteArray chunk(const char type[4], const QByteArray& data)
{
    QByteArray typed(type, 4);
    typed.append(data);
    QByteArray out;
    out.reserve(typed.size() + 8);
    appendU32(out, uint32_t(data.size()));
    out.append(typed);
    appendU32(out, ApngFileWriter::crc32(typed));
    return out;
}

// Whether every pixel of every frame, once fitted to the canvas, is opaque.
bool allOpaque(const std::vector<QImage>& frames, const QSize& canvas)
{
    for (const QImage& frame : frames) {
        if (frame.width() < canvas.width() || frame.height() < canvas.height())
            return false; // the uncovered part is transparent
        if (!frame.hasAlphaChannel())
            continue;
        const QImage rgba = rgbaFrameOnCanvas(frame, canvas);
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar* row = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x) {
                // RGBA8888 stores four bytes per pixel in the order R, G, B, A, so offset 3 is the
                // alpha.
                if (row[x * 4 + 3] != 255)
                    return false;
            }
        }
    }
    return true;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With 10, 20
// and 10 the estimate is 20, so b is returned. Ties go to a, then b, then c; a decoder repeats
// this choice, so the order must not change.
uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// One filtered row: the filter type byte, then the row filtered with the type whose output
// has the smallest sum of absolute values (bytes read as signed).
void appendFilteredRow(QByteArray& out, const uint8_t* row, const uint8_t* previous, size_t length, size_t bpp,
                       std::array<std::vector<uint8_t>, 5>& candidates)
{
    // The caller passes the same buffers for every row, so they are allocated once per frame.
    for (auto& candidate : candidates)
        candidate.resize(length);
    for (size_t i = 0; i < length; ++i) {
        // Stepping back by bpp compares a byte with the same channel of the pixel to the left.
        // Neighbours outside the picture count as 0.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = previous ? previous[i] : 0;
        const int c = previous && i >= bpp ? previous[i - bpp] : 0;
        candidates[0][i] = row[i];
        // The differences wrap modulo 256: 5 - 10 is stored as 251, which the sum below reads as
        // -5 and counts as 5.
        candidates[1][i] = uint8_t(row[i] - a);
        candidates[2][i] = uint8_t(row[i] - b);
        candidates[3][i] = uint8_t(row[i] - ((a + b) >> 1));
        candidates[4][i] = uint8_t(row[i] - paeth(a, b, c));
    }
    size_t best = 0;
    uint64_t bestSum = std::numeric_limits<uint64_t>::max();
    for (size_t type = 0; type < candidates.size(); ++type) {
        uint64_t sum = 0;
        for (uint8_t byte : candidates[type])
            sum += uint64_t(std::abs(int(int8_t(byte))));
        // The strict comparison keeps the lowest type on a tie, so an all-zero row stays
        // unfiltered.
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    // The index in the candidates is itself the PNG filter type, so their order is part of the
    // format.
    out.append(char(best));
    out.append(reinterpret_cast<const char*>(candidates[best].data()), qsizetype(length));
}

// The frame's rows, filtered, then deflated (zlib stream). Empty when deflating fails.
QByteArray compressedFrame(const QImage& rgba, bool opaque)
{
    const size_t bpp = opaque ? 3 : 4;
    const size_t length = size_t(rgba.width()) * bpp;
    QByteArray raw;
    // Each row takes one more byte for its filter type: an opaque 640x480 frame needs (1920 + 1) *
    // 480 = 922080 bytes.
    raw.reserve(qsizetype((length + 1) * size_t(rgba.height())));
    std::vector<uint8_t> row(length);
    std::vector<uint8_t> previous;
    std::array<std::vector<uint8_t>, 5> candidates;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* source = rgba.constScanLine(y);
        if (opaque) {
            for (int x = 0; x < rgba.width(); ++x)
                std::copy_n(source + x * 4, 3, row.begin() + ptrdiff_t(size_t(x) * 3));
        } else {
            std::copy_n(source, length, row.begin());
        }
        appendFilteredRow(raw, row.data(), previous.empty() ? nullptr : previous.data(), length, bpp, candidates);
        // The unfiltered row is kept, since the filters predict from the original bytes.
        previous = row;
    }
    // qCompress gives a zlib stream behind a 4-byte length of the input.
    QByteArray compressed = qCompress(raw, 9);
    if (compressed.size() <= 4)
        return {};
    return compressed.mid(4);
}

// Filters and deflates frames[first, first + count) side by side on a private pool (never the
// caller's pool, which may be the one running this very call).
std::vector<QByteArray> compressBatch(const std::vector<QImage>& frames, size_t first, size_t count, const QSize& canvas,
                                      bool opaque, int threads)
{
    // Sized before any task starts: each task writes only its own element, so the vector needs no
    // lock and must not grow meanwhile.
    std::vector<QByteArray> compressed(count);
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    for (size_t i = 0; i < count; ++i) {
        pool.start(platform::handover::handedOver<platform::handover::Queue::exportWork>([&frames, &compressed, &canvas, first, i, opaque] {
            compressed[i] = compressedFrame(rgbaFrameOnCanvas(frames[first + i], canvas), opaque);
        }));
    }
    // The tasks hold references to the locals and arguments of this call, so it may not return
    // before they have all ended.
    pool.waitForDone();
    platform::handover::takeOver<platform::handover::Queue::exportWork>();
    return compressed;
}

QByteArray headerChunk(const QSize& canvas, bool opaque)
{
    QByteArray data;
    appendU32(data, uint32_t(canvas.width()));
    appendU32(data, uint32_t(canvas.height()));
    data.append(char(8));              // bits per sample
    data.append(char(opaque ? 2 : 6)); // RGB or RGBA
    data.append(char(0));              // deflate
    data.append(char(0));              // adaptive filtering
    data.append(char(0));              // not interlaced
    return chunk("IHDR", data);
}

QByteArray animationControlChunk(size_t frames, int64_t numberOfLoops)
{
    // Zero passes through and means endless play; counts beyond 32 bits are capped, not wrapped.
    const int64_t plays = numberOfLoops < 0 ? 1 : std::min<int64_t>(numberOfLoops, std::numeric_limits<uint32_t>::max());
    QByteArray data;
    appendU32(data, uint32_t(frames));
    appendU32(data, uint32_t(plays));
    return chunk("acTL", data);
}

QByteArray frameControlChunk(uint32_t sequence, const QSize& canvas, std::pair<uint16_t, uint16_t> delay)
{
    QByteArray data;
    appendU32(data, sequence);
    appendU32(data, uint32_t(canvas.width()));
    appendU32(data, uint32_t(canvas.height()));
    appendU32(data, 0); // x offset
    appendU32(data, 0); // y offset
    appendU16(data, delay.first);
    appendU16(data, delay.second);
    data.append(char(0)); // dispose: none
    data.append(char(0)); // blend: source (the frame replaces the canvas)
    return chunk("fcTL", data);
}

// IDAT chunks for the first frame, else fdAT chunks each carrying the next sequence number.
QByteArray frameDataChunks(const QByteArray& compressed, bool firstFrame, uint32_t& sequence)
{
    QByteArray out;
    // 40000000 compressed bytes become two chunks of 16777216 and one of 6445568.
    for (qsizetype offset = 0; offset < compressed.size(); offset += kMaxChunkData) {
        const QByteArray part = compressed.mid(offset, kMaxChunkData);
        if (firstFrame) {
            out.append(chunk("IDAT", part));
        } else {
            QByteArray data;
            // The counter is shared with the fcTL chunks. With one data chunk per frame, the first
            // frame uses 0 for its fcTL and none for IDAT, the second uses 1 and 2, the third 3
            // and 4.
            appendU32(data, sequence++);
            data.append(part);
            out.append(chunk("fdAT", data));
        }
    }
    return out;
}

} // namespace

uint32_t ApngFileWriter::crc32(const QByteArray& bytes)
{
    // Holds the CRC step for each byte value, built once on the first call; the loop below then
    // handles a whole byte per lookup.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xffffffffu;
    for (char byte : bytes)
        crc = table[(crc ^ uint8_t(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

std::pair<uint16_t, uint16_t> ApngFileWriter::delayFraction(double seconds)
{
    // Written as a negation so that NaN is caught here too.
    if (!(seconds > 0.0))
        return {0, 1};
    if (seconds >= 65535.0)
        return {65535, 1};
    // Continued-fraction convergents, the last one whose parts both fit in 16 bits.
    uint64_t numerator = 1, denominator = 0, previousNumerator = 0, previousDenominator = 1;
    double x = seconds;
    // For 0.1 the first step gives 0/1 and leaves x = 10, the second gives 1/10 and no rest. For
    // 0.000001 the second quotient is too large, so the result stays 0/1.
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(x);
        const uint64_t a = uint64_t(whole);
        const uint64_t nextNumerator = a * numerator + previousNumerator;
        const uint64_t nextDenominator = a * denominator + previousDenominator;
        if (whole > 65535.0 || nextNumerator > 65535 || nextDenominator > 65535)
            break;
        previousNumerator = numerator;
        previousDenominator = denominator;
        numerator = nextNumerator;
        denominator = nextDenominator;
        const double rest = x - whole;
        // Stopping at a tiny rest also keeps the next quotient near 1e12 at most, so the 64-bit
        // products above cannot overflow.
        if (rest < 1e-12)
            break;
        x = 1.0 / rest;
    }
    if (denominator == 0)
        return {0, 1};
    return {uint16_t(numerator), uint16_t(denominator)};
}

ApngFileWriter::Result ApngFileWriter::write(const QString& path, const std::vector<QImage>& frames, double delaySeconds,
                                             int64_t numberOfLoops)
{
    QSaveFile file(path);
    // Unbuffered: a write the system takes only in part (a full disk) fails here, where a buffered
    // one would be cut short unnoticed by commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Result::CannotCreateFile;
    // Returning before commit() discards the temporary file, so an existing file at the path
    // survives this and every later failure.
    if (frames.empty())
        return Result::NoFrames;
    if (std::any_of(frames.begin(), frames.end(), [](const QImage& frame) { return frame.isNull(); }))
        return Result::BadFrame;
    const QSize canvas = frames.front().size();
    // The header states one colour type for all frames and comes first, so every frame has to be
    // judged before anything is written.
    const bool opaque = allOpaque(frames, canvas);
    const std::pair<uint16_t, uint16_t> delay = delayFraction(delaySeconds);

    static const char signature[] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
    bool ok = file.write(signature, sizeof signature) == qint64(sizeof signature);
    ok = ok && file.write(headerChunk(canvas, opaque)) >= 0;
    ok = ok && file.write(animationControlChunk(frames.size(), numberOfLoops)) >= 0;
    uint32_t sequence = 0;
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    // With 8 threads a batch is 16 frames, so 20 frames are handled as 16 and then 4.
    const size_t batch = size_t(threads) * 2; // bounds the compressed frames held at once
    for (size_t first = 0; ok && first < frames.size(); first += batch) {
        const size_t count = std::min(batch, frames.size() - first);
        const std::vector<QByteArray> compressed = compressBatch(frames, first, count, canvas, opaque, threads);
        for (size_t i = 0; ok && i < count; ++i) {
            // An empty result is how compressedFrame() reports that deflating failed.
            if (compressed[i].isEmpty())
                return Result::WriteFailed;
            ok = file.write(frameControlChunk(sequence++, canvas, delay)) >= 0;
            // The index counts over all batches, so only the very first frame becomes IDAT. The
            // call also advances the sequence for the next fcTL.
            ok = ok && file.write(frameDataChunks(compressed[i], first + i == 0, sequence)) >= 0;
        }
    }
    ok = ok && file.write(chunk("IEND", QByteArray())) >= 0;
    if (!ok || !file.commit())
        return Result::WriteFailed;
    return Result::Written;
}

} // namespace platform::encoders
