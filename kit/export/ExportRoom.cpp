#include "kit/export/ExportRoom.h"

#include "kit/assets/WorkingCopyRoom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// H.264 at the movie presets: under half a bit a pixel for drawn animation and most footage.
constexpr double kMovieBytesPerPixel = 1.0 / 16.0;
constexpr double kMovieFramesPerSecond = 30.0;
// AAC stereo at the most the encoder is given.
constexpr double kSoundBytesPerSecond = 40000.0;
// PNG frames: opaque ones are written as RGB, 3 bytes a pixel before compression; drawings keep
// a small part of it, camera pictures about half.
constexpr double kPNGFrameBytesPerPixel = 0.25;
constexpr double kPNGFrameOverVideoBytesPerPixel = 1.5;
// GIF frames: a palette index a pixel before compression.
constexpr double kGIFBytesPerPixel = 0.5;
// Image files: PNG at most about its 4 bytes a pixel, JPEG far less.
constexpr double kPNGImageBytesPerPixel = 4.0;
constexpr double kJPEGImageBytesPerPixel = 1.0;
// Source and page text: the fixed part (the page's script), and what each element adds.
constexpr double kTextBytes = 1 << 20;
constexpr double kPageTextBytes = 4 << 20;
constexpr double kTextBytesPerElement = 4096.0;
// Files and folders take whole blocks, and containers add their own records.
constexpr double kSlackBytes = 64 << 10;

qint64 bytesOf(double estimate)
{
    if (!std::isfinite(estimate) || estimate <= 0.0)
        return 0;
    return qint64(std::min(estimate + kSlackBytes, double(std::numeric_limits<qint64>::max() / 4)));
}

double pixelsOf(const QSizeF& size)
{
    return std::max(0.0, size.width()) * std::max(0.0, size.height());
}

// The folder itself, or the nearest folder above it that exists (a destination made on delivery).
QString existingFolderAtOrAbove(const QString& path)
{
    QFileInfo folder(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    return folder.absoluteFilePath();
}

std::optional<dev_t> diskOf(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

QString noRoomText(const QString& need)
{
    return QStringLiteral("There is no room for the export: %1. Make room there and export again.").arg(need);
}

} // namespace

qint64 ExportRoom::movieBytes(const QSizeF& frameSize, double seconds, bool sound)
{
    const double frames = std::ceil(std::max(0.0, seconds) * kMovieFramesPerSecond);
    return bytesOf(pixelsOf(frameSize) * kMovieBytesPerPixel * frames + (sound ? kSoundBytesPerSecond * seconds : 0.0));
}

qint64 ExportRoom::pngSequenceBytes(const QSizeF& frameSize, int64_t frames, bool overVideo)
{
    const double perPixel = overVideo ? kPNGFrameOverVideoBytesPerPixel : kPNGFrameBytesPerPixel;
    return bytesOf(pixelsOf(frameSize) * perPixel * double(std::max<int64_t>(frames, 0)));
}

qint64 ExportRoom::gifBytes(const QSizeF& frameSize, int64_t frames)
{
    return bytesOf(pixelsOf(frameSize) * kGIFBytesPerPixel * double(std::max<int64_t>(frames, 0)));
}

qint64 ExportRoom::imageFileBytes(const QSizeF& pixels, bool jpeg)
{
    return bytesOf(pixelsOf(pixels) * (jpeg ? kJPEGImageBytesPerPixel : kPNGImageBytesPerPixel));
}

qint64 ExportRoom::textBytes(int64_t elements, bool page)
{
    return bytesOf((page ? kPageTextBytes : kTextBytes) + kTextBytesPerElement * double(std::max<int64_t>(elements, 0)));
}

std::optional<QString> ExportRoom::shortage(qint64 bytes, const QString& temporaryFolder, const QString& destination)
{
    const QString temporary = QDir::cleanPath(QFileInfo(temporaryFolder).absoluteFilePath());
    const QString chosen = destination.isEmpty() ? QString() : existingFolderAtOrAbove(destination);
    const std::optional<dev_t> temporaryDisk = diskOf(temporary);
    const bool oneDisk = !chosen.isEmpty() && temporaryDisk && temporaryDisk == diskOf(chosen);
    // The size limit of a file is not weighed here: a file past it fails as it is written, naming
    // its folder, as does one that finds the disk fuller than estimated.
    if (oneDisk) {
        const auto lack = WorkingCopyRoom::shortage(temporary, 2 * bytes, 0);
        if (!lack)
            return std::nullopt;
        const auto [needed, free] = WorkingCopyRoom::distinctSizeTexts(lack->bytesNeeded, lack->bytesFree);
        return noRoomText(QStringLiteral("it needs %1 in %2 and as much again in %3, %4 on their disk, which has room for %5")
                              .arg(WorkingCopyRoom::sizeText(bytes), temporary, QDir::cleanPath(destination), needed, free));
    }
    if (const auto lack = WorkingCopyRoom::shortage(temporary, bytes, 0))
        return noRoomText(WorkingCopyRoom::needText(lack->bytesNeeded, temporary, lack->bytesFree));
    if (chosen.isEmpty())
        return std::nullopt;
    if (const auto lack = WorkingCopyRoom::shortage(chosen, bytes, 0))
        return noRoomText(WorkingCopyRoom::needText(lack->bytesNeeded, QDir::cleanPath(destination), lack->bytesFree));
    return std::nullopt;
}
