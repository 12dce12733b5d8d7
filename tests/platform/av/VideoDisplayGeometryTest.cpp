// A video is shown as players show it: its stored pictures widened by their pixel aspect, then
// turned by the quarter turn or flip of its display matrix. Fixtures are made by the ffmpeg tool;
// hostile display matrices are written into a small movie's track header byte by byte.
#include "platform/av/VideoDisplayGeometry.h"

#include "platform/av/MediaAsset.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoTrackFrames.h"
#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

using platform::MediaAsset;
using platform::MediaTime;
using platform::TrackedAsset;
using platform::VideoTrackFrames;

namespace {

// The first video track's picture at time 0 as every view gets it: widened and turned upright.
QImage uprightPicture(const QString& path)
{
    const std::shared_ptr<TrackedAsset> asset = TrackedAsset::openFile(path);
    VideoTrackFrames frames(asset);
    return frames.frameAt(MediaTime::zero()).image;
}

// The movie with the pixel aspect of its first "pasp" box (horizontal, then vertical spacing)
// set to `across`:1; empty without one.
QByteArray withContainerPixelAspect(QByteArray movie, int across)
{
    const qsizetype at = movie.indexOf("pasp");
    if (at < 0)
        return {};
    const uint32_t spacing[2] = {uint32_t(across), 1};
    for (int i = 0; i < 2; ++i) {
        for (int b = 0; b < 4; ++b)
            movie[at + 4 + 4 * i + b] = char(spacing[i] >> (24 - 8 * b));
    }
    return movie;
}

// How many pixels of the line through the middle, across or down, are light.
int lightRun(const QImage& picture, bool across)
{
    int count = 0;
    const int length = across ? picture.width() : picture.height();
    for (int i = 0; i < length; ++i) {
        const QRgb pixel = across ? picture.pixel(i, picture.height() / 2) : picture.pixel(picture.width() / 2, i);
        count += qGray(pixel) > 128 ? 1 : 0;
    }
    return count;
}

} // namespace

// A disc drawn round at the display shape and stored squeezed (as a camera stores it) comes out
// round again, in a picture of the display size, which MediaAsset and the tracks report.
TEST(VideoDisplayGeometry, PicturesAreShownWidenedByTheirPixelAspect)
{
    struct Case {
        const char* name;
        QSize stored;
        const char* pixelAspect; // as the setsar filter takes it
        QSize shown;             // before the turn: the width scaled, rounded to the nearest pixel
        bool turned;             // a quarter turn in the display matrix
        int containerAspect;     // n: the container's pixel aspect ("pasp") made n:1 afterwards
        bool refused;            // an aspect beyond what is shown: square pixels and a warning
    };
    const Case cases[] = {
        {"DV and DVD: 32:27", QSize(720, 480), "32/27", QSize(853, 480), false, 0, false},
        {"8:9", QSize(720, 480), "8/9", QSize(640, 480), false, 0, false},
        {"HDV: 4:3", QSize(1440, 1080), "4/3", QSize(1920, 1080), false, 0, false},
        {"square pixels", QSize(64, 48), "1", QSize(64, 48), false, 0, false},
        {"32:27 turned a quarter", QSize(720, 480), "32/27", QSize(853, 480), true, 0, false},
        {"an odd width whose half rounds away from zero", QSize(99, 51), "3/2", QSize(149, 51), false, 0, false},
        {"a container's pixel aspect of 1000:1", QSize(64, 48), "1", QSize(64, 48), false, 1000, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '-') + QStringLiteral(".mov"));
        const QSize drawn = c.refused ? c.stored : c.shown;
        const QString picture = QStringLiteral("color=black:s=%1x%2:r=10:d=0.2,format=gray,"
                                               "geq=lum='255*lt(hypot(X-W/2\\,Y-H/2)\\,H/3)',scale=%3:%4,setsar=%5,format=%6")
                                    .arg(drawn.width())
                                    .arg(drawn.height())
                                    .arg(c.stored.width())
                                    .arg(c.stored.height())
                                    .arg(QLatin1String(c.pixelAspect))
                                    // (4:2:0 needs an even width)
                                    .arg(c.stored.width() % 2 ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p"));
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "ultrafast"}, path, &log)) << log;
        if (c.turned) {
            const QString stored = dir.filePath(QStringLiteral("stored.mov"));
            ASSERT_TRUE(QFile::rename(path, stored));
            ASSERT_TRUE(testsupport::runFfmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, path, &log)) << log;
        }
        if (c.containerAspect) {
            const QByteArray patched = withContainerPixelAspect(testsupport::readFile(path), c.containerAspect);
            ASSERT_FALSE(patched.isEmpty()) << "no pixel aspect box in the movie";
            testsupport::writeFile(path, patched);
        }

        platform::console::Capture console;
        const MediaAsset media = MediaAsset::open(path);
        EXPECT_EQ(media.naturalSize(), QSizeF(c.shown));
        const QStringList expectedLines =
            c.refused ? QStringList{QStringLiteral("WARNING: the video \"%1\" has a pixel aspect of %2:1, beyond what is shown (1:8 to 8:1, "
                                                   "at most 16384 pixels wide); its pixels are shown square")
                                        .arg(path)
                                        .arg(c.containerAspect)}
                      : QStringList{};
        EXPECT_EQ(console.lines(), expectedLines);

        const std::shared_ptr<TrackedAsset> asset = TrackedAsset::openFile(path);
        ASSERT_FALSE(asset->tracks().empty());
        EXPECT_EQ(asset->tracks().front()->naturalSize(), QSizeF(c.shown));

        const QImage upright = uprightPicture(path);
        const QSize uprightSize = c.turned ? c.shown.transposed() : c.shown;
        EXPECT_EQ(upright.size(), uprightSize);
        if (upright.size() != uprightSize)
            continue;
        // Round: as wide as high, two thirds of the picture's stored height across.
        const int across = lightRun(upright, true);
        const int down = lightRun(upright, false);
        EXPECT_NEAR(across, down, 3);
        EXPECT_NEAR(c.turned ? across : down, 2 * drawn.height() / 3, 3);
    }
}

TEST(VideoDisplayGeometry, PixelAspectsBeyondTheShownRangeGiveSquarePixels)
{
    struct Case {
        int num;
        int den;
        QSize stored;
        QSize shown;
        bool refused;
    };
    const Case cases[] = {
        {0, 1, QSize(720, 480), QSize(720, 480), false},       // unset
        {-4, 3, QSize(720, 480), QSize(720, 480), false},      // not an aspect
        {64, 8, QSize(720, 480), QSize(5760, 480), false},     // 8:1, the widest shown
        {9, 1, QSize(64, 48), QSize(64, 48), true},            // wider still
        {1, 8, QSize(720, 480), QSize(90, 480), false},        // the narrowest
        {1, 9, QSize(720, 480), QSize(720, 480), true},
        {2, 1, QSize(8200, 16), QSize(8200, 16), true},        // over 16384 pixels wide
        {1, 2, QSize(20000, 16), QSize(10000, 16), false},     // narrower than stored
        {1, 8, QSize(3, 3), QSize(1, 3), false},               // never narrower than a pixel
        {0x7fffffff, 0x7ffffffe, QSize(720, 480), QSize(720, 480), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << ":" << c.den << " at " << c.stored.width() << "x" << c.stored.height());
        bool refused = !c.refused;
        const platform::PixelAspect aspect = platform::shownPixelAspect(c.num, c.den, c.stored, &refused);
        EXPECT_EQ(aspect.widened(c.stored), c.shown);
        EXPECT_EQ(refused, c.refused);
    }
}

namespace {

// The movie with the display matrix of its first track header ("tkhd", version 0: the matrix
// follows 40 bytes of times, identifiers, layer and volume) set to a b c d (16.16 fixed point),
// no translation, w = 1.
QByteArray withTrackMatrix(QByteArray movie, const std::array<int32_t, 4>& abcd)
{
    const qsizetype at = movie.indexOf("tkhd");
    if (at < 0 || movie.at(at + 4) != 0)
        return {};
    const int32_t matrix[9] = {abcd[0], abcd[1], 0, abcd[2], abcd[3], 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i) {
        for (int b = 0; b < 4; ++b)
            movie[at + 44 + 4 * i + b] = char(uint32_t(matrix[i]) >> (24 - 8 * b));
    }
    return movie;
}

// Which of the four colours of the quarters picture `pixel` is nearest to.
QString quarterColour(QRgb pixel)
{
    const std::pair<QString, QRgb> colours[] = {
        {"red", qRgb(255, 0, 0)}, {"lime", qRgb(0, 255, 0)}, {"blue", qRgb(0, 0, 255)}, {"white", qRgb(255, 255, 255)}};
    QString nearest;
    int smallest = INT_MAX;
    for (const auto& [name, colour] : colours) {
        const int distance = std::abs(qRed(pixel) - qRed(colour)) + std::abs(qGreen(pixel) - qGreen(colour))
            + std::abs(qBlue(pixel) - qBlue(colour));
        if (distance < smallest) {
            smallest = distance;
            nearest = name;
        }
    }
    return nearest;
}

constexpr int32_t kOne = 1 << 16;

} // namespace

// Matrices seen only in hostile files: a turn by another angle, a shear, huge scales, nothing at
// all, garbage. Each is shown as the nearest quarter turn or flip (or as stored where none is
// nearest) with one line saying so; the picture keeps its pixels whatever the matrix asks. Each
// file is read in a child process bound in memory, so that a picture blown up by a matrix fails
// the case instead of filling the machine.
TEST(VideoDisplayGeometry, DisplayMatricesOtherThanQuarterTurnsAndFlipsAreShownAsTheNearest)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("quarters.mov");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i",
                                        "color=c=red:s=64x48:r=10:d=0.2,drawbox=x=32:y=0:w=32:h=24:color=lime:t=fill,"
                                        "drawbox=x=0:y=24:w=32:h=24:color=blue:t=fill,drawbox=x=32:y=24:w=32:h=24:color=white:t=fill",
                                        "-c:v", "libx264", "-qp", "0"},
                                       plain, &log))
        << log;
    const QByteArray movie = testsupport::readFile(plain);

    struct Case {
        const char* name;
        std::array<int32_t, 4> matrix;
        QSize upright;
        const char* topLeft; // the quarter shown at the top-left corner
        const char* turn;    // how the warning says it is shown; null: no warning about the matrix
    };
    const int32_t cos45 = 46341, cos100 = -11380, sin100 = 64540;
    const Case cases[] = {
        {"an exact flip", {-kOne, 0, 0, kOne}, QSize(64, 48), "lime", nullptr},
        {"an exact quarter turn", {0, -kOne, kOne, 0}, QSize(48, 64), "lime", nullptr},
        {"45 degrees, halfway between two", {cos45, -cos45, cos45, cos45}, QSize(64, 48), "red", "as stored"},
        {"100 degrees", {cos100, -sin100, sin100, cos100}, QSize(48, 64), "lime",
         "turned a quarter turn counter-clockwise"},
        {"a quarter turn scaled by two", {0, 2 * kOne, -2 * kOne, 0}, QSize(48, 64), "blue",
         "turned a quarter turn clockwise"},
        {"a shear", {kOne, 0, kOne / 2, kOne}, QSize(64, 48), "red", "as stored"},
        {"a scale of 300", {300 * kOne, 0, 0, 300 * kOne}, QSize(64, 48), "red", "as stored"},
        {"the largest scale", {INT32_MAX, 0, 0, INT32_MAX}, QSize(64, 48), "red", "as stored"},
        {"a mirrored scale of 20000", {-20000 * kOne, 0, 0, -20000 * kOne}, QSize(64, 48), "white",
         "turned half a turn"},
        {"nothing at all", {0, 0, 0, 0}, QSize(64, 48), "red", "as stored"},
        {"a stretch of 200 across", {200 * kOne, 0, 0, kOne}, QSize(64, 48), "red", "as stored"},
        {"garbage", {INT32_MAX, INT32_MIN, 1, 1 << 30}, QSize(64, 48), "red", "as stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '-') + QStringLiteral(".mov"));
        const QByteArray patched = withTrackMatrix(movie, c.matrix);
        ASSERT_FALSE(patched.isEmpty()) << "no version 0 track header in the movie";
        testsupport::writeFile(path, patched);

        QString why;
        const std::optional<QVariantMap> seen = testsupport::runInChild(
            [&path] {
                platform::console::Capture console;
                const MediaAsset media = MediaAsset::open(path);
                const QImage upright = uprightPicture(path);
                return QVariantMap{{"shown", media.naturalSize()},
                                   {"upright", upright.size()},
                                   {"topLeft", quarterColour(upright.pixel(2, 2))},
                                   {"lines", console.lines()}};
            },
            &why);
        EXPECT_TRUE(seen.has_value()) << why.toStdString();
        if (!seen)
            continue;
        // (The movie's own pixel aspect box says 1:1, which the demuxer prefers to any stretch.)
        EXPECT_EQ(seen->value("shown").toSizeF(), QSizeF(64, 48));
        EXPECT_EQ(seen->value("upright").toSize(), c.upright);
        EXPECT_EQ(seen->value("topLeft").toString(), QLatin1String(c.topLeft));

        const QStringList lines = seen->value("lines").toStringList();
        const QString prefix = QStringLiteral("WARNING: the video \"%1\" ").arg(path);
        const int expectedLines = c.turn ? 1 : 0;
        EXPECT_EQ(lines.size(), expectedLines) << lines.join('\n').toStdString();
        if (lines.size() != expectedLines)
            continue;
        if (c.turn) {
            const QString line = lines.back();
            EXPECT_TRUE(line.startsWith(prefix + QStringLiteral("has a display matrix that is not a quarter turn or a flip (")))
                << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral("); it is shown ") + QLatin1String(c.turn))) << line.toStdString();
        }
    }
}

TEST(VideoDisplayGeometry, TheWarningNamesTheMatrixAndWhatIsShown)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.mov");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:r=10:d=0.2", "-c:v", "libx264"}, plain, &log)) << log;
    const QString sheared = dir.filePath("sheared.mov");
    testsupport::writeFile(sheared, withTrackMatrix(testsupport::readFile(plain), {kOne, kOne / 4, 0, -kOne}));
    platform::console::Capture console;
    MediaAsset::open(sheared);
    EXPECT_EQ(console.lines(),
              QStringList{QStringLiteral("WARNING: the video \"%1\" has a display matrix that is not a quarter turn or a flip "
                                         "(1 0.25 0 -1); it is shown flipped upside down")
                              .arg(sheared)});
}
