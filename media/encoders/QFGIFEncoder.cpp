/*
 * Writes GIFs in two ways: save() feeds a list through a QFGIFFrameStream, while the incremental
 * path holds a GifFileWriter between calls. There prepareToWriteToURL must come before
 * addImageFrame, which counts frames and finishes the file at m_numberOfFrames. When adding a
 * frame or finishing fails, failWriting drops the writer, so later frames are refused until
 * another prepare.
 */
#include "media/encoders/QFGIFEncoder.h"

#include "media/encoders/QFGIFFrameStream.h"
#include "media/encoders/GifFileWriter.h"
#include "media/utilities/QFFileURL.h"
#include "platform/foundation/Console.h"

#include <algorithm>

using platform::encoders::GifFileWriter;

namespace {

void printCannotCreate(const QString& path)
{
    platform::console::print(QStringLiteral("couldn't create image destination for url: ")
                             + qf_fileURLText(path));
}

QString cannotWriteLine(const QString& path)
{
    return QStringLiteral("couldn't write image to url: ") + qf_fileURLText(path);
}

} // namespace

// Defined here, where GifFileWriter is complete, because the header only forward-declares it for
// the unique_ptr.
QFGIFEncoder::QFGIFEncoder() = default;
QFGIFEncoder::~QFGIFEncoder() = default;

bool QFGIFEncoder::save(const std::vector<QImage>& images, double frameDelay, int64_t numberOfLoops, const QString& path)
{
    QFGIFFrameStream stream(path, frameDelay, numberOfLoops);
    if (!stream.open()) {
        printCannotCreate(path);
        return false;
    }
    // A null image anywhere in the list is found before any frame is reduced. Returning without
    // finish() leaves the destination untouched.
    const bool usable = !images.empty()
        && std::none_of(images.begin(), images.end(), [](const QImage& image) { return image.isNull(); });
    bool written = usable;
    for (size_t i = 0; written && i < images.size(); ++i)
        written = stream.addFrame(images[i]);
    if (!written || !stream.finish()) {
        platform::console::print(cannotWriteLine(path));
        return false;
    }
    return true;
}

bool QFGIFEncoder::prepareToWriteToURL(const QString& path)
{
    // The writer takes the loop count here, so a later setLoopCount does not affect the open file.
    m_imageDestination = std::make_unique<GifFileWriter>(path, m_loopCount);
    m_outputURL = path;
    if (!m_imageDestination->open()) {
        m_imageDestination.reset();
        printCannotCreate(path);
        return false;
    }
    return true;
}

bool QFGIFEncoder::addImageFrame(const QImage& image, std::optional<double> delay)
{
    // With the default of 0 frames this refuses even the first one, so setNumberOfFrames has to be
    // called beforehand.
    if (m_numberOfFramesWritten >= m_numberOfFrames) {
        platform::console::print(QStringLiteral("cannot write frame. max number of frames (%1) already reached.")
                                     .arg(m_numberOfFrames));
        return false;
    }
    if (!m_imageDestination) {
        platform::console::print(QStringLiteral("cannot write frame. no image destination is open."));
        return false;
    }
    if (!m_imageDestination->addFrame(image, delay.value_or(m_frameDelay))) {
        failWriting(cannotWriteLine(m_outputURL.value_or(QString())));
        return false;
    }
    // Reported before the count goes up: four frames give 0, 0.25, 0.5 and 0.75.
    if (std::shared_ptr<QFGIFEncoderDelegate> listener = m_delegate.lock())
        listener->gifEncoderDidUpdateProgress(*this, double(m_numberOfFramesWritten) / double(m_numberOfFrames));
    ++m_numberOfFramesWritten;
    if (m_numberOfFramesWritten == m_numberOfFrames)
        finishWriting();
    return true;
}

void QFGIFEncoder::finishWriting()
{
    if (!m_imageDestination->finish()) {
        failWriting(cannotWriteLine(m_outputURL.value_or(QString())));
        return;
    }
    // Released before the listener runs, so that a new file the listener opens with
    // prepareToWriteToURL is not dropped afterwards.
    m_imageDestination.reset();
    if (std::shared_ptr<QFGIFEncoderDelegate> listener = m_delegate.lock())
        listener->gifEncoderDidFinishWritingTo(*this, m_outputURL.value_or(QString()));
}

void QFGIFEncoder::failWriting(const QString& line)
{
    m_imageDestination.reset();
    platform::console::print(line);
    if (std::shared_ptr<QFGIFEncoderDelegate> listener = m_delegate.lock())
        listener->gifEncoderDidFailWritingTo(*this, m_outputURL.value_or(QString()));
}
