#include "media/encoders/GifFileWriter.h"

#include "media/encoders/EncoderFrames.h"
#include "platform/foundation/FileWriting.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace platform::encoders {

namespace {

constexpr int64_t kMaxCentiseconds = 65535;
constexpr double kMaxDelaySeconds = 1.0e7; // far beyond what a GIF can hold; tames infinity

// GIF colour tables hold a power of two of entries, at least two.
int colorTableSize(size_t colors)
{
    int size = 2;
    while (size_t(size) < colors)
        size *= 2;
    return size;
}

double sanitizedDelay(double seconds)
{
    if (!(seconds > 0.0))
        return 0.0; // negative, zero or not a number
    return std::min(seconds, kMaxDelaySeconds);
}

} // namespace

GifFileWriter::GifFileWriter(const QString& path, std::optional<int64_t> loopCount)
    : m_file(path)
    , m_loopCount(loopCount)
{
    if (m_loopCount && *m_loopCount < 0)
        m_loopCount.reset();
}

GifFileWriter::~GifFileWriter()
{
    if (m_gif) {
        int error = 0;
        EGifCloseFile(m_gif, &error);
    }
    // An unfinished QSaveFile is discarded: the destination is left as it was.
}

bool GifFileWriter::open()
{
    // Unbuffered: a write the system takes only in part (a full disk) fails here, where a buffered
    // one would be cut short unnoticed by commit().
    errno = 0;
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    noteFileFailure(errno);
    return false;
}

int GifFileWriter::writeBytes(GifFileType* gif, const unsigned char* bytes, int length)
{
    auto* writer = static_cast<GifFileWriter*>(gif->UserData);
    errno = 0;
    if (writer->m_file.write(reinterpret_cast<const char*>(bytes), length) == length)
        return length;
    writer->noteFileFailure(errno);
    return 0;
}

void GifFileWriter::noteFileFailure(int systemError)
{
    if (m_fileError.isEmpty())
        m_fileError = fileFailureReason(m_file, systemError);
}

bool GifFileWriter::addFrame(const QImage& image, double delaySeconds)
{
    if (m_failed || image.isNull() || !m_file.isOpen()) {
        fail();
        return false;
    }
    const QSize canvas = m_canvas.value_or(image.size());
    const std::optional<GifPalettedFrame> frame = quantizeGifFrame(rgbaFrameOnCanvas(image, canvas));
    if (!frame) {
        fail();
        return false;
    }
    return addPalettedFrame(*frame, delaySeconds);
}

bool GifFileWriter::addPalettedFrame(const GifPalettedFrame& frame, double delaySeconds)
{
    const QSize size(frame.width, frame.height);
    const bool fits = size.width() > 0 && size.height() > 0 && frame.indices.size() == size_t(size.width()) * size_t(size.height())
        && !frame.palette.empty() && frame.palette.size() <= 256 && (!m_canvas || *m_canvas == size);
    if (m_failed || !m_file.isOpen() || !fits || size.width() > 65535 || size.height() > 65535) {
        fail();
        return false;
    }
    if (!m_gif && !writeHeader(size)) {
        fail();
        return false;
    }

    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_BACKGROUND; // transparent parts show nothing of the frame before
    control.UserInputFlag = false;
    control.DelayTime = nextDelayCentiseconds(delaySeconds);
    control.TransparentColor = frame.transparentIndex ? int(*frame.transparentIndex) : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);

    const int tableSize = colorTableSize(frame.palette.size());
    std::vector<GifColorType> colors(size_t(tableSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < frame.palette.size(); ++i)
        colors[i] = GifColorType{frame.palette[i].red, frame.palette[i].green, frame.palette[i].blue};
    ColorMapObject* colorMap = GifMakeMapObject(tableSize, colors.data());
    if (!colorMap) {
        fail();
        return false;
    }
    bool ok = EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK
        && EGifPutImageDesc(m_gif, 0, 0, size.width(), size.height(), false, colorMap) == GIF_OK;
    // giflib takes the pixels row by row; the indices are not changed by it.
    auto* pixels = const_cast<GifPixelType*>(frame.indices.data());
    for (int y = 0; ok && y < size.height(); ++y)
        ok = EGifPutLine(m_gif, pixels + size_t(y) * size_t(size.width()), size.width()) == GIF_OK;
    GifFreeMapObject(colorMap);
    if (!ok) {
        fail();
        return false;
    }
    ++m_framesWritten;
    return true;
}

bool GifFileWriter::finish()
{
    if (m_failed || !m_gif || m_framesWritten == 0) {
        fail();
        return false;
    }
    int error = 0;
    const bool closed = EGifCloseFile(m_gif, &error) == GIF_OK;
    m_gif = nullptr;
    errno = 0;
    if (!closed || !m_file.commit()) {
        if (closed)
            noteFileFailure(errno);
        fail();
        return false;
    }
    return true;
}

bool GifFileWriter::writeHeader(const QSize& canvas)
{
    int error = 0;
    m_gif = EGifOpen(this, writeBytes, &error);
    if (!m_gif)
        return false;
    EGifSetGifVersion(m_gif, true);
    if (EGifPutScreenDesc(m_gif, canvas.width(), canvas.height(), 8, 0, nullptr) != GIF_OK)
        return false;
    m_canvas = canvas;
    return writeLoopBlock();
}

bool GifFileWriter::writeLoopBlock()
{
    if (!m_loopCount)
        return true;
    const auto loops = uint16_t(std::min<int64_t>(*m_loopCount, 65535));
    static const char identifier[] = "NETSCAPE2.0";
    const GifByteType loopData[3] = {1, GifByteType(loops & 0xff), GifByteType(loops >> 8)};
    return EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(m_gif, 11, identifier) == GIF_OK && EGifPutExtensionBlock(m_gif, 3, loopData) == GIF_OK
        && EGifPutExtensionTrailer(m_gif) == GIF_OK;
}

uint16_t GifFileWriter::nextDelayCentiseconds(double delaySeconds)
{
    m_requestedSeconds += sanitizedDelay(delaySeconds);
    const int64_t target = std::llround(m_requestedSeconds * 100.0);
    int64_t centiseconds = target - m_writtenCentiseconds;
    if (centiseconds > kMaxCentiseconds || centiseconds < 0) {
        // A delay beyond what the file holds: store the most it holds and restart the running
        // total there, so later frames do not try to make up for it.
        centiseconds = std::clamp<int64_t>(centiseconds, 0, kMaxCentiseconds);
        m_writtenCentiseconds += centiseconds;
        m_requestedSeconds = double(m_writtenCentiseconds) / 100.0;
        return uint16_t(centiseconds);
    }
    m_writtenCentiseconds += centiseconds;
    return uint16_t(centiseconds);
}

void GifFileWriter::fail()
{
    m_failed = true;
}

} // namespace platform::encoders
