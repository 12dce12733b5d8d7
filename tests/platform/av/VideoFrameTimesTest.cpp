// The picture read at any time is the one FFmpeg's own decode shows then: every frame decoded in
// order, the last one whose time stamp (from the stream's start) is at or before the time, the
// first one for earlier times. Small movies of every kind a chooser lists are made by ffmpeg, each
// picture carrying its frame number in ten black or white columns; the frames ffmpeg decodes from
// each, and the times it reports for them, are the reference. Chosen times and a few drawn at random
// (a fixed seed) are asked of the frame reader going forward, going backward, jumping between the
// ends, and each of a fresh reader; and of the editor's canvas video and the exports' picture
// generator, which read through it.
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaError.h"
#include "platform/av/MovieFileTypes.h"
#include "platform/av/VideoFrameReader.h"
#include "platform/av/VideoTrackFrames.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using platform::MediaTime;

namespace {

constexpr int kNumberColumns = 10; // frame numbers up to 1023

// Frame N of the source shows bit i of N in column i (from the left): white for 1, black for 0.
// The columns are drawn one pixel each and widened, which costs ffmpeg little at any size.
QString numberedSource(const QString& size, const QString& rate, const QString& seconds)
{
    return QStringLiteral("color=c=black:s=%4x2:r=%2:d=%3,format=gray,geq=lum='if(bitand(floor(N/pow(2,X)),1),235,16)',"
                          "scale=%1:flags=neighbor,format=yuv420p")
        .arg(QString(size).replace(u'x', u':'), rate, seconds)
        .arg(kNumberColumns);
}

// How one movie is made: its source, the codec and container its makers use, and what is done to
// it afterwards.
struct MovieRecipe {
    const char* name;
    QString extension;
    QString rate;
    QStringList encoding;
    // Options of a second pass that copies the streams (an input option first, then output ones),
    // for cuts and moved starts; empty for none.
    QStringList copyInput = {};
    QStringList copyOutput = {};
    // Written through a pipe: the muxer cannot go back to write an index.
    bool streamed = false;
    QString size = QStringLiteral("160x32");
    QString seconds = QStringLiteral("3");
};

const std::vector<MovieRecipe>& recipes()
{
    // B-frames in every interval, even where the flat pictures would need none.
    const QStringList x264 = {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "b-adapt=0", "-pix_fmt", "yuv420p", "-bf", "3"};
    // Refreshed by intra slices spread over the pictures: no intra picture after the first.
    const QStringList x264IntraRefresh = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-x264-params", "intra-refresh=1:keyint=30"};
    const QStringList x265 = {"-c:v", "libx265", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    static const std::vector<MovieRecipe> all = {
        {.name = "H.264 with B-frames, 30 fps (an edit list hides the delay)", .extension = "mov", .rate = "30",
         .encoding = x264 + QStringList{"-g", "60", "-f", "mov"}},
        {.name = "H.264 cut in its first key interval (an edit list starts mid-interval)", .extension = "mov", .rate = "25",
         .encoding = x264 + QStringList{"-g", "50", "-f", "mov"}, .copyInput = {"-ss", "0.5"}, .copyOutput = {"-f", "mov"}},
        {.name = "H.264, 29.97 fps, one key frame", .extension = "mp4", .rate = "30000/1001",
         .encoding = x264 + QStringList{"-g", "300", "-f", "mp4"}},
        {.name = "H.264, fragmented", .extension = "mp4", .rate = "25",
         .encoding = x264 + QStringList{"-g", "40", "-movflags", "frag_keyframe+empty_moov", "-f", "mp4"}},
        {.name = "MPEG-4 with B-frames", .extension = "m4v", .rate = "25",
         .encoding = {"-c:v", "mpeg4", "-q:v", "3", "-bf", "2", "-g", "50", "-f", "mp4"}},
        {.name = "Xvid with B-frames", .extension = "avi", .rate = "25",
         .encoding = {"-c:v", "libxvid", "-q:v", "3", "-bf", "2", "-g", "50", "-f", "avi"}},
        {.name = "DivX with B-frames, 29.97 fps", .extension = "avi", .rate = "30000/1001",
         .encoding = {"-c:v", "mpeg4", "-vtag", "DIVX", "-q:v", "3", "-bf", "2", "-g", "60", "-f", "avi"}},
        {.name = "H.264 with B-frames", .extension = "avi", .rate = "25", .encoding = x264 + QStringList{"-g", "50", "-f", "avi"}},
        {.name = "Xvid with B-frames unpacked from one packet each", .extension = "avi", .rate = "25",
         .encoding = {"-c:v", "libxvid", "-q:v", "3", "-bf", "2", "-g", "50", "-f", "avi"},
         .copyOutput = {"-bsf:v", "mpeg4_unpack_bframes", "-f", "avi"}, .seconds = "5"},
        {.name = "MPEG-4 with B-frames, no index", .extension = "avi", .rate = "25",
         .encoding = {"-c:v", "mpeg4", "-q:v", "3", "-bf", "2", "-g", "50", "-f", "avi"}, .streamed = true},
        {.name = "H.264 with B-frames, 60 fps", .extension = "mkv", .rate = "60", .encoding = x264 + QStringList{"-g", "120", "-f", "matroska"}},
        {.name = "H.264 starting at 1.4 s", .extension = "mkv", .rate = "25", .encoding = x264 + QStringList{"-g", "50", "-f", "matroska"},
         .copyOutput = {"-output_ts_offset", "1.4", "-f", "matroska"}},
        {.name = "H.264, no index", .extension = "mkv", .rate = "30", .encoding = x264 + QStringList{"-g", "75", "-f", "matroska"},
         .streamed = true},
        {.name = "VP9, long key interval", .extension = "webm", .rate = "30",
         .encoding = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "100", "-f", "webm"}},
        {.name = "VP8 with hidden reference pictures", .extension = "webm", .rate = "25",
         .encoding = {"-c:v", "libvpx", "-auto-alt-ref", "1", "-lag-in-frames", "16", "-deadline", "good", "-cpu-used", "8", "-g", "60",
                      "-f", "webm"}},
        {.name = "MPEG-1 with B-frames", .extension = "mpg", .rate = "25",
         .encoding = {"-c:v", "mpeg1video", "-q:v", "3", "-bf", "2", "-g", "15", "-f", "mpeg"}},
        {.name = "MPEG-2 with B-frames, 29.97 fps", .extension = "mpeg", .rate = "30000/1001",
         .encoding = {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "2", "-g", "18", "-f", "vob"}},
        {.name = "H.264 with B-frames", .extension = "3gp", .rate = "30", .encoding = x264 + QStringList{"-g", "30", "-f", "3gp"}},
        {.name = "DV, PAL", .extension = "dv", .rate = "25", .encoding = {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-f", "dv"},
         .size = "720x576", .seconds = "2.6"},
        {.name = "MPEG-2 with B-frames, 1.7 s key interval", .extension = "m2t", .rate = "25",
         .encoding = {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "2", "-g", "43", "-f", "mpegts"}},
        {.name = "H.264 with B-frames, 1.7 s key interval", .extension = "ts", .rate = "25",
         .encoding = x264 + QStringList{"-g", "43", "-keyint_min", "43", "-f", "mpegts"}, .seconds = "5"},
        {.name = "HEVC with B-frames, 2 s key interval", .extension = "ts", .rate = "25",
         .encoding = x265 + QStringList{"-x265-params", "log-level=error:keyint=50:bframes=3", "-f", "mpegts"}, .seconds = "5"},
        {.name = "HEVC without B-frames, closed key intervals", .extension = "ts", .rate = "25",
         .encoding = x265 + QStringList{"-x265-params", "log-level=error:keyint=40:bframes=0:open-gop=0", "-f", "mpegts"},
         .seconds = "5"},
        {.name = "HEVC with B-frames, 29.97 fps", .extension = "m2ts", .rate = "30000/1001",
         .encoding = x265 + QStringList{"-x265-params", "log-level=error:keyint=60:bframes=4", "-f", "mpegts", "-mpegts_m2ts_mode", "1"},
         .seconds = "5"},
        {.name = "HEVC without B-frames", .extension = "m2ts", .rate = "25",
         .encoding = x265 + QStringList{"-x265-params", "log-level=error:keyint=50:bframes=0", "-f", "mpegts", "-mpegts_m2ts_mode", "1"},
         .seconds = "5"},
        {.name = "H.264, 60 fps", .extension = "ts", .rate = "60", .encoding = x264 + QStringList{"-g", "120", "-f", "mpegts"}},
        {.name = "H.264 with B-frames, 29.97 fps, 1 s key interval", .extension = "mts", .rate = "30000/1001",
         .encoding = x264 + QStringList{"-g", "30", "-f", "mpegts", "-mpegts_m2ts_mode", "1"}},
        {.name = "H.264 with B-frames, 60 fps", .extension = "m2ts", .rate = "60",
         .encoding = x264 + QStringList{"-g", "60", "-f", "mpegts", "-mpegts_m2ts_mode", "1"}},
        {.name = "MPEG-2 with B-frames", .extension = "vob", .rate = "25",
         .encoding = {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "2", "-g", "15", "-f", "vob"}},
        {.name = "MPEG-2 with B-frames", .extension = "mxf", .rate = "25",
         .encoding = {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "2", "-g", "12", "-f", "mxf"}},
        {.name = "H.264 with B-frames", .extension = "flv", .rate = "25", .encoding = x264 + QStringList{"-g", "50", "-f", "flv"},
         .seconds = "5"},
        {.name = "Sorenson Spark", .extension = "flv", .rate = "30", .encoding = {"-c:v", "flv1", "-q:v", "3", "-g", "60", "-f", "flv"}},
        {.name = "Windows Media 8", .extension = "wmv", .rate = "25", .encoding = {"-c:v", "wmv2", "-q:v", "3", "-g", "50", "-f", "asf"}},
        {.name = "Theora, long key interval", .extension = "ogv", .rate = "30",
         .encoding = {"-c:v", "libtheora", "-q:v", "7", "-g", "90", "-f", "ogg"}},
        // Rows added later go last: each row's random times come from its place in the table.
        {.name = "H.264 refreshed by intra slices", .extension = "mp4", .rate = "25",
         .encoding = x264IntraRefresh + QStringList{"-f", "mp4"}, .seconds = "5"},
        {.name = "H.264 refreshed by intra slices", .extension = "mkv", .rate = "30",
         .encoding = x264IntraRefresh + QStringList{"-f", "matroska"}, .seconds = "5"},
        {.name = "H.264 refreshed by intra slices", .extension = "ts", .rate = "25",
         .encoding = x264IntraRefresh + QStringList{"-f", "mpegts"}, .seconds = "5"},
    };
    return all;
}

// A run of ffmpeg, started at once so that several run side by side.
class FfmpegRun {
public:
    explicit FfmpegRun(const QStringList& arguments, const QString& outputFile = {})
    {
        if (!outputFile.isEmpty())
            m_process.setStandardOutputFile(outputFile);
        m_process.start("ffmpeg", QStringList{"-nostdin", "-nostats", "-y"} + arguments);
    }
    // Waits for it; answers whether it succeeded, with what it printed in `log`.
    bool finished(std::string* log)
    {
        const bool ran = m_process.waitForFinished(120000) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        *log = m_process.readAllStandardError().toStdString();
        return ran;
    }

private:
    QProcess m_process;
};

// Makes every movie in three runs of ffmpeg: the encoded ones at once, each streamed one through
// its own pipe, then the copies of those that are cut or moved.
bool makeMovies(const std::vector<MovieRecipe>& movies, const QStringList& paths, std::string* log)
{
    QStringList encodeAll = {"-v", "error"};
    for (const MovieRecipe& recipe : movies)
        encodeAll += QStringList{"-f", "lavfi", "-i", numberedSource(recipe.size, recipe.rate, recipe.seconds)};
    QStringList copyAll = {"-v", "error"};
    QStringList copyOutputs;
    std::vector<std::unique_ptr<FfmpegRun>> streamed;
    for (size_t i = 0; i < movies.size(); ++i) {
        const MovieRecipe& recipe = movies[i];
        const bool copied = !recipe.copyInput.isEmpty() || !recipe.copyOutput.isEmpty();
        const QString encoded = copied ? paths[qsizetype(i)] + QStringLiteral(".source.") + recipe.extension : paths[qsizetype(i)];
        if (recipe.streamed) {
            streamed.push_back(std::make_unique<FfmpegRun>(
                QStringList{"-v", "error", "-f", "lavfi", "-i", numberedSource(recipe.size, recipe.rate, recipe.seconds)} + recipe.encoding
                    + QStringList{"pipe:1"},
                encoded));
            continue;
        }
        encodeAll += QStringList{"-map", QStringLiteral("%1:v").arg(i), "-threads", "1", "-filter_threads", "1"} + recipe.encoding
            + QStringList{encoded};
        if (copied) {
            copyAll += recipe.copyInput + QStringList{"-i", encoded};
            copyOutputs += QStringList{"-map", QStringLiteral("%1:v").arg(copyOutputs.count(QStringLiteral("-map")))} + QStringList{"-c", "copy"}
                + recipe.copyOutput + QStringList{paths[qsizetype(i)]};
        }
    }
    bool made = FfmpegRun(encodeAll).finished(log);
    for (const auto& run : streamed) {
        std::string more;
        made = run->finished(&more) && made;
        *log += more;
    }
    return made && FfmpegRun(copyAll + copyOutputs).finished(log);
}

// What ffmpeg decodes from a movie: the frame number each picture shows and its time stamp, in
// the stream's time base from ffmpeg's time zero, in the order they come out of the decoder.
struct DecodedMovie {
    int64_t timeBaseNum = 0;
    int64_t timeBaseDen = 1;
    std::vector<int64_t> stamps;
    std::vector<int> numbers;

    // The number of the picture shown at `time`, with the stamp of that time rounded down.
    int numberAt(const MediaTime& time) const
    {
        // Small movies: the products stay far inside 64 bits.
        const int64_t units = time.value() * timeBaseDen;
        const int64_t per = int64_t(time.timescale()) * timeBaseNum;
        const int64_t target = units >= 0 ? units / per : -((-units + per - 1) / per);
        size_t shown = 0;
        for (size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i] <= target)
                shown = i;
        }
        return numbers[shown];
    }
    MediaTime timeOf(int64_t stamp) const { return MediaTime(stamp * timeBaseNum, int32_t(timeBaseDen)); }
};

int numberInColumns(const std::vector<int>& levels)
{
    int number = 0;
    for (int column = 0; column < kNumberColumns; ++column)
        number |= (levels[size_t(column)] > 128 ? 1 : 0) << column;
    return number;
}

// Decodes every movie in one run of ffmpeg: each picture shrunk to its ten columns' mean levels,
// and its time from ffmpeg's own report of the frames (times from the file's start, as ffmpeg
// counts them; the movies have no other stream).
std::optional<std::vector<DecodedMovie>> ffmpegsDecode(const QStringList& paths, std::string* log)
{
    QStringList arguments = {"-v", "info"};
    for (const QString& path : paths)
        arguments += QStringList{"-threads", "1", "-i", path};
    for (qsizetype i = 0; i < paths.size(); ++i) {
        arguments += QStringList{"-map", QStringLiteral("%1:v:0").arg(i), "-fps_mode", "passthrough", "-filter_threads", "1", "-vf",
                                 QStringLiteral("scale=%1:1:flags=area,showinfo@movie%2").arg(kNumberColumns).arg(i),
                                 "-pix_fmt", "gray", "-f", "rawvideo", paths[i] + QStringLiteral(".columns")};
    }
    if (!FfmpegRun(arguments).finished(log))
        return std::nullopt;
    std::vector<DecodedMovie> movies(size_t(paths.size()));
    static const QRegularExpression reported(QStringLiteral(R"(^\[showinfo@movie(\d+) @ [^\]]*\] (?:config in time_base: (\d+)/(\d+)|n: *\d+ pts: *(-?\d+) ))"),
                                             QRegularExpression::MultilineOption);
    for (auto line = reported.globalMatch(QString::fromStdString(*log)); line.hasNext();) {
        const QRegularExpressionMatch match = line.next();
        DecodedMovie& movie = movies.at(match.captured(1).toULongLong());
        if (match.capturedLength(2) > 0) {
            movie.timeBaseNum = match.captured(2).toLongLong();
            movie.timeBaseDen = match.captured(3).toLongLong();
        } else {
            movie.stamps.push_back(match.captured(4).toLongLong());
        }
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        DecodedMovie& movie = movies[size_t(i)];
        const QByteArray columns = testsupport::readFile(paths[i] + QStringLiteral(".columns"));
        for (qsizetype at = 0; at + kNumberColumns <= columns.size(); at += kNumberColumns) {
            std::vector<int> levels;
            for (int column = 0; column < kNumberColumns; ++column)
                levels.push_back(uint8_t(columns.at(at + column)));
            movie.numbers.push_back(numberInColumns(levels));
        }
        if (movie.numbers.size() != movie.stamps.size() || movie.stamps.empty() || movie.timeBaseNum <= 0) {
            *log = "ffmpeg's report and pictures disagree on the frames of " + paths[i].toStdString() + "\n" + *log;
            return std::nullopt;
        }
    }
    return movies;
}

// The frame number a picture read by the reader shows: each column's mean level over its middle.
int numberShownBy(const QImage& picture)
{
    std::vector<int> levels;
    for (int column = 0; column < kNumberColumns; ++column) {
        const int left = picture.width() * (4 * column + 1) / (4 * kNumberColumns);
        const int right = picture.width() * (4 * column + 3) / (4 * kNumberColumns);
        int64_t sum = 0, count = 0;
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
            for (int x = left; x < right; ++x, ++count)
                sum += qGray(picture.pixel(x, y));
        }
        levels.push_back(count > 0 ? int(sum / count) : 0);
    }
    return numberInColumns(levels);
}

// Times in milliseconds drawn at random (a fixed seed per movie) before the last picture's.
std::set<int64_t> randomMilliseconds(const DecodedMovie& movie, unsigned seed)
{
    const int64_t lastMs = movie.timeOf(*std::max_element(movie.stamps.begin(), movie.stamps.end())).milliseconds();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> at(0, std::max<int64_t>(0, lastMs - 1));
    std::set<int64_t> milliseconds;
    for (int i = 0; i < 6; ++i)
        milliseconds.insert(at(random));
    return milliseconds;
}

// The times asked of a movie: its start, near it, within and across key intervals, the times seen
// failing in the field, late, the last picture's own time, and `more`.
std::vector<MediaTime> timesToAsk(const DecodedMovie& movie, const std::set<int64_t>& more)
{
    const int64_t lastStamp = *std::max_element(movie.stamps.begin(), movie.stamps.end());
    const MediaTime last = movie.timeOf(lastStamp);
    const int64_t lastMs = last.milliseconds();
    std::set<int64_t> milliseconds = {0, 130, 500, 900, 2100, 3500, 4900, lastMs - 300};
    milliseconds.insert(more.begin(), more.end());
    std::vector<MediaTime> times;
    for (const int64_t ms : milliseconds) {
        if (ms >= 0 && ms < lastMs)
            times.push_back(MediaTime::fromMilliseconds(ms));
    }
    times.push_back(last);
    return times;
}

// What picks a file's pictures by time: opened on a file, answers the picture at a time.
using PictureAt = std::function<QImage(const MediaTime&)>;
using PicturePicker = std::function<PictureAt(const QString& path)>;

// The frame reader itself.
PictureAt readerOf(const QString& path)
{
    auto reader = std::make_shared<platform::VideoFrameReader>(path);
    return [reader](const MediaTime& time) { return reader->frameAt(time); };
}

// The frame reader once the scan of its key pictures has read the whole file.
PictureAt scannedReaderOf(const QString& path)
{
    auto reader = std::make_shared<platform::VideoFrameReader>(path);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&reader] { return reader->keyPicturesScanned(); }, 60000)) << "the scan never ended";
    return [reader](const MediaTime& time) { return reader->frameAt(time); };
}

// The editor's canvas video: the pictures of the file's track with their spans.
PictureAt canvasVideoOf(const QString& path)
{
    auto frames = std::make_shared<platform::VideoTrackFrames>(platform::TrackedAsset::openFile(path));
    return [frames](const MediaTime& time) {
        const platform::TimedVideoFrame frame = frames->frameAt(time);
        if (frame.damaged)
            throw platform::MediaError("damaged");
        return frame.image;
    };
}

// The export sheet's preview and the exports: pictures composed from the file's track.
PictureAt exportedPicturesOf(const QString& path)
{
    auto generator = std::make_shared<platform::AssetImageGenerator>(platform::TrackedAsset::openFile(path));
    return [generator](const MediaTime& time) { return generator->copyImageAt(time); };
}

// Asks for `times` in order, of one picker or (`fresh`) of a new one each time; answers each time
// whose picture is not ffmpeg's.
std::string misreadings(const QString& path, const DecodedMovie& movie, const std::vector<MediaTime>& times, const char* order,
                        const PicturePicker& open, bool fresh = false)
{
    std::string wrong;
    PictureAt pictureAt;
    for (const MediaTime& time : times) {
        const int wanted = movie.numberAt(time);
        std::string seen;
        try {
            if (!pictureAt || fresh)
                pictureAt = open(path);
            const int number = numberShownBy(pictureAt(time));
            if (number != wanted)
                seen = "#" + std::to_string(number);
        } catch (const platform::MediaError& error) {
            seen = error.what();
        }
        if (!seen.empty())
            wrong += std::string(order) + " " + QString::number(time.seconds(), 'f', 3).toStdString() + " s: " + seen + " for #"
                + std::to_string(wanted) + "\n";
    }
    return wrong;
}

} // namespace

TEST(VideoFrameTimes, EveryListedKindShowsFfmpegsPictureAtEachTime)
{
    std::set<QString> made;
    for (const MovieRecipe& recipe : recipes())
        made.insert(recipe.extension);
    for (const QString& extension : platform::movieFileExtensions())
        EXPECT_TRUE(made.count(extension)) << extension.toStdString() << " is listed, so a movie of it is made below";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList paths;
    for (const MovieRecipe& recipe : recipes())
        paths.append(folder.filePath(QStringLiteral("movie%1.").arg(paths.size()) + recipe.extension));
    std::string log;
    ASSERT_TRUE(makeMovies(recipes(), paths, &log)) << log;
    const std::optional<std::vector<DecodedMovie>> decoded = ffmpegsDecode(paths, &log);
    ASSERT_TRUE(decoded) << log;

    for (size_t index = 0; index < recipes().size(); ++index) {
        const MovieRecipe& recipe = recipes()[index];
        SCOPED_TRACE(recipe.extension.toStdString() + ": " + recipe.name);
        const QString path = paths[qsizetype(index)];
        const DecodedMovie* movie = &(*decoded)[index];
        const std::set<int64_t> random = randomMilliseconds(*movie, 20261218u + unsigned(index));
        const std::vector<MediaTime> forward = timesToAsk(*movie, random);
        const std::vector<MediaTime> backward(forward.rbegin(), forward.rend());
        std::vector<MediaTime> jumping; // last, first, second last, second, ...
        for (size_t low = 0, high = forward.size(); low < high;) {
            jumping.push_back(forward[--high]);
            if (low < high)
                jumping.push_back(forward[low++]);
        }
        std::string wrong = misreadings(path, *movie, forward, "forward", readerOf);
        wrong += misreadings(path, *movie, backward, "backward", readerOf);
        wrong += misreadings(path, *movie, jumping, "jumping", readerOf);
        // A fresh reader (each costs an open) at the start, near it, past a key interval, at the
        // random times, late and last.
        std::vector<MediaTime> fresh;
        std::copy_if(forward.begin(), forward.end(), std::back_inserter(fresh), [&](const MediaTime& time) {
            const int64_t ms = time.milliseconds();
            return ms == 0 || ms == 130 || ms == 2100 || random.count(ms) || time == forward[forward.size() - 2]
                || time == forward.back();
        });
        wrong += misreadings(path, *movie, fresh, "fresh", readerOf, true);
        // Transport and program streams are sought by byte with the index of their key pictures
        // once its scan has got there (before, a transport stream searches for them and a program
        // stream is read on from its start); without the index, by the demuxer's times.
        if (QStringList{"ts", "m2ts", "mts", "m2t", "mpg", "mpeg", "vob"}.contains(recipe.extension)) {
            wrong += misreadings(path, *movie, backward, "scanned backward", scannedReaderOf);
            wrong += misreadings(path, *movie, jumping, "scanned jumping", scannedReaderOf);
            wrong += misreadings(path, *movie, fresh, "scanned fresh", scannedReaderOf, true);
            platform::VideoFrameReader::setKeyPictureIndexes(false);
            wrong += misreadings(path, *movie, backward, "unindexed backward", readerOf);
            wrong += misreadings(path, *movie, jumping, "unindexed jumping", readerOf);
            wrong += misreadings(path, *movie, fresh, "unindexed fresh", readerOf, true);
            platform::VideoFrameReader::setKeyPictureIndexes(true);
        }
        // Every other picker goes through the reader: the playhead of the editor runs forward, the
        // export sheet's preview and the exports jump back and forth; all within the length the file
        // claims, which bounds the playhead (a file whose length cannot be read is refused when
        // it is chosen).
        const auto inside = [&path](std::vector<MediaTime> times) {
            try {
                const MediaTime length = platform::MediaAsset::open(path).duration();
                times.erase(std::remove_if(times.begin(), times.end(), [&](const MediaTime& time) { return !(time < length); }),
                            times.end());
            } catch (const platform::MediaError&) {
                times.clear();
            }
            return times;
        };
        wrong += misreadings(path, *movie, inside(forward), "editor forward", canvasVideoOf);
        wrong += misreadings(path, *movie, inside(jumping), "export jumping", exportedPicturesOf);
        EXPECT_EQ(wrong, "");
    }
}
