// Every movie type a chooser lists opens through the media readers: a small movie of each kind,
// made by ffmpeg, is read by its name and by its descriptor alone (as a project's package reads
// it), and shows its picture.
#include "platform/av/MovieFileTypes.h"

#include "platform/av/MediaAsset.h"
#include "platform/av/MediaError.h"
#include "platform/av/VideoFrameReader.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <utility>
#include <unistd.h>

namespace {

// Movies of a red first picture and blue pictures after it, of each kind as its makers write it.
// The pictures are grainy, as filmed ones are: a file of flat pictures is so small that its
// container cannot tell its length (a programme stream of one packet) or its streams (a
// transport stream under a second long).
constexpr QRgb kFirst = qRgb(0xC0, 0x20, 0x20);
constexpr QRgb kLater = qRgb(0x20, 0x20, 0xC0);

QStringList movieOfKind(const QStringList& encoding, const char* size = "64x48", const char* length = "1")
{
    return QStringList{"-f", "lavfi", "-i",
                       QStringLiteral("color=c=0xC02020:s=%1:r=25:d=%2,drawbox=c=0x2020C0:t=fill:enable='gte(n,1)',noise=alls=30:allf=t+u")
                           .arg(size, length)}
        + encoding;
}

// How a movie of each listed kind is made: by the codec and container its makers use.
const std::map<QString, QStringList>& moviesByExtension()
{
    static const std::map<QString, QStringList> movies = {
        {"mov", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mov"})},
        {"mp4", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4"})},
        {"m4v", movieOfKind({"-c:v", "mpeg4", "-f", "mp4"})},
        {"avi", movieOfKind({"-c:v", "mpeg4", "-f", "avi"})},
        {"mkv", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "matroska"})},
        {"webm", movieOfKind({"-c:v", "libvpx", "-f", "webm"})},
        {"mpg", movieOfKind({"-c:v", "mpeg1video", "-f", "mpeg"})},
        {"mpeg", movieOfKind({"-c:v", "mpeg2video", "-f", "vob"})},
        {"3gp", movieOfKind({"-c:v", "mpeg4", "-f", "3gp"})},
        // DV has fixed picture sizes: two PAL frames.
        {"dv", movieOfKind({"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-f", "dv"}, "720x576", "0.08")},
        {"m2t", movieOfKind({"-c:v", "mpeg2video", "-f", "mpegts"})},
        {"ts", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mpegts"})},
        {"mts", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mpegts", "-mpegts_m2ts_mode", "1"})},
        {"m2ts", movieOfKind({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mpegts", "-mpegts_m2ts_mode", "1"})},
        {"vob", movieOfKind({"-c:v", "mpeg2video", "-f", "vob"})},
        {"mxf", movieOfKind({"-c:v", "mpeg2video", "-f", "mxf"})},
        {"flv", movieOfKind({"-c:v", "flv1", "-f", "flv"})},
        {"wmv", movieOfKind({"-c:v", "wmv2", "-f", "asf"})},
        {"ogv", movieOfKind({"-c:v", "libtheora", "-f", "ogg"})},
    };
    return movies;
}

// The mean colour of the middle of a picture (a quarter of each side), the grain averaged out.
QRgb middleColour(const QImage& picture)
{
    const QRect middle(picture.width() * 3 / 8, picture.height() * 3 / 8, std::max(1, picture.width() / 4),
                       std::max(1, picture.height() / 4));
    int64_t red = 0, green = 0, blue = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    const int64_t count = int64_t(middle.width()) * middle.height();
    return qRgb(int(red / count), int(green / count), int(blue / count));
}

bool looksLike(QRgb seen, QRgb wanted)
{
    return std::abs(qRed(seen) - qRed(wanted)) <= 24 && std::abs(qGreen(seen) - qGreen(wanted)) <= 24
        && std::abs(qBlue(seen) - qBlue(wanted)) <= 24;
}

// What the reader makes of the movie at `path`: empty when it opens and shows its first picture,
// a later one, and the first again (read back from the start), else what went wrong.
std::string readingProblem(const QString& path)
{
    try {
        const platform::MediaAsset asset = platform::MediaAsset::open(path);
        if (!asset.hasVideo() || asset.naturalSize().isEmpty())
            return "no picture";
        if (!(asset.duration() > platform::MediaTime::zero()))
            return "no length";
        platform::VideoFrameReader reader(path);
        const platform::MediaTime later(asset.duration().value() / 2, asset.duration().timescale());
        std::string shown;
        for (const auto& [time, wanted] : {std::pair{platform::MediaTime::zero(), kFirst}, std::pair{later, kLater},
                                           std::pair{platform::MediaTime::zero(), kFirst}}) {
            const QImage picture = reader.frameAt(time);
            const QRgb centre = middleColour(picture);
            shown += (shown.empty() ? "" : ", ") + QColor(centre).name().toStdString() + (looksLike(centre, wanted) ? "" : " (wrong)");
        }
        return shown.find("wrong") == std::string::npos ? std::string() : "shows " + shown;
    } catch (const platform::MediaError& error) {
        return error.what();
    }
}

} // namespace

TEST(MovieFileTypes, EveryListedTypeOpensAndShowsItsPicture)
{
    QStringList made;
    for (const auto& [extension, arguments] : moviesByExtension())
        made.append(extension);
    QStringList listed = platform::movieFileExtensions();
    listed.sort();
    made.sort();
    EXPECT_EQ(listed.join(u' ').toStdString(), made.join(u' ').toStdString()) << "a movie of each listed type is made below";

    QTemporaryDir folder;
    for (const QString& extension : platform::movieFileExtensions()) {
        SCOPED_TRACE(extension.toStdString());
        const auto movie = moviesByExtension().find(extension);
        if (movie == moviesByExtension().end())
            continue;
        const QString path = folder.filePath(QStringLiteral("clip.") + extension);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg(movie->second, path, &log)) << log;
        EXPECT_EQ(readingProblem(path), "") << "by its name";
        const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        EXPECT_EQ(readingProblem(QStringLiteral("/proc/self/fd/%1").arg(held)), "") << "by its descriptor";
        ::close(held);
    }
}
