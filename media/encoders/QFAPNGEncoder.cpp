/*
 * Passes the frame list to ApngFileWriter and turns its result into true or false, with one
 * console line for a failure. A file that cannot be created has its own message; no frames, a bad
 * frame and a failed write share the one printed after the switch.
 */
#include "media/encoders/QFAPNGEncoder.h"

#include "media/encoders/ApngFileWriter.h"
#include "media/utilities/QFFileURL.h"
#include "platform/foundation/Console.h"

using platform::encoders::ApngFileWriter;

bool QFAPNGEncoder::save(const std::vector<QImage>& images, double frameDelay, int64_t numberOfLoops, const QString& path)
{
    const ApngFileWriter::Result result = ApngFileWriter::write(path, images, frameDelay, numberOfLoops);
    const QString url = qf_fileURLText(path);
    switch (result) {
    case ApngFileWriter::Result::Written:
        return true;
    case ApngFileWriter::Result::CannotCreateFile:
        platform::console::print(QStringLiteral("couldn't create image destination for url: ") + url);
        return false;
    case ApngFileWriter::Result::NoFrames:
    case ApngFileWriter::Result::BadFrame:
    case ApngFileWriter::Result::WriteFailed:
        break;
    }
    platform::console::print(QStringLiteral("couldn't write image to url: ") + url);
    return false;
}
