// What an opened package leaves out: the canvas video checked like an image, and parts left out
// by the thousand counted by reason, with one console line per reason.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/WorkingCopyRoom.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/kit/document/PackageTestSupport.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProcessReads.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using packagetest::FixtureCopy;
using packagetest::Hostile;
using packagetest::entryExists;
using packagetest::putHostileEntry;

namespace {

const QString kVideo = QStringLiteral("00000000-0000-4000-8000-00000000004D.mov");
constexpr qint64 kMiB = qint64(1) << 20;
constexpr const char* kCannotBePlayed = "it cannot be played: the file is damaged, cut short or not a movie. The project keeps it as it is.";

// A sparse file of `bytes` bytes made by ftruncate, with a little data at its start.
void makeSparseMovie(const QString& path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ASSERT_EQ(::pwrite(fd, "movie header", 12, 0), 12);
    ::close(fd);
}

// A one-second movie made by ffmpeg at `path`, its index written last (as movies usually are):
// a copy cut short has no index. Answers whether it was made.
bool makeMovie(const QString& path)
{
    std::string log;
    const bool made = testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", "-f", "mov"}, path, &log);
    EXPECT_TRUE(made) << log;
    return made;
}

// A one-second tone with no picture, in a movie container, at `path`.
bool makeSoundOnly(const QString& path)
{
    std::string log;
    const bool made = testsupport::runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac", "-f", "mov"}, path, &log);
    EXPECT_TRUE(made) << log;
    return made;
}

// The canvas's video identifier in the package's canvas file; none when absent or null.
std::optional<QString> storedVideoIdentifier(const QString& package)
{
    const platform::JsonValue json = platform::JsonReader::parse(testsupport::readFile(package + QStringLiteral("/canvas.json")));
    const platform::JsonObject* canvas = json.object();
    if (!canvas)
        return std::nullopt;
    const platform::JsonValue* value = canvas->find(QStringLiteral("videoIdentifier"));
    return value ? value->string() : std::nullopt;
}

const ZLLeftOutParts::Group* groupWithSummary(const ZLLeftOutParts& parts, const QString& summary)
{
    for (const ZLLeftOutParts::Group& group : parts.groups()) {
        if (group.summary() == summary)
            return &group;
    }
    return nullptr;
}

// A canvas video that cannot be used is named at open, a damaged one too, and one with no picture. A save keeps what it
// can (the entry and the canvas's reference to it, so that a mended file plays when the project
// is opened again) and drops the reference to what no save can keep (a pipe, a link), so the
// canvas file never names a video that a save dropped. A large sparse video is copied, at open
// and by saves, without reading its holes.
TEST(PackageLeftOutParts, CanvasVideosAreCheckedAtOpenAndSavesKeepTheCanvasAndTheVideosInStep)
{
    enum class Entry { Fifo, LinkToDevZero, Folder, Missing, SparseMovie, TooLarge, Movie, MovieCutShort, SoundOnly };
    struct Case {
        const char* what;
        Entry entry;
        const char* named; // null: the video is not left out
        bool referenceKept;
        bool entryKept;
    };
    const Case cases[] = {
        {"a FIFO", Entry::Fifo, "is a named pipe (FIFO), not a regular file. Its reference goes at the next save.", false, false},
        {"a link to /dev/zero", Entry::LinkToDevZero, "is a symbolic link, not a regular file. Its reference goes at the next save.", false,
         false},
        {"a folder", Entry::Folder, "is a folder, not a regular file.", true, true},
        {"missing", Entry::Missing, "it is missing from the videos folder.", true, false},
        {"a 2 GB sparse file that is no movie", Entry::SparseMovie, kCannotBePlayed, true, true},
        {"a 70 GB sparse file", Entry::TooLarge, "is 70.00 GB; a video file can hold at most 64 GB.", true, true},
        {"a movie", Entry::Movie, nullptr, true, true},
        {"a movie cut short", Entry::MovieCutShort, kCannotBePlayed, true, true},
        {"sound with no picture", Entry::SoundOnly, "it has no picture. The project keeps it as it is.", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureCopy copy(QStringLiteral("images.zaltro"));
        ASSERT_TRUE(QDir().mkpath(copy.path + QStringLiteral("/videos")));
        const QString path = copy.path + QStringLiteral("/videos/") + kVideo;
        switch (c.entry) {
        case Entry::Fifo:
            putHostileEntry(path, Hostile::Fifo);
            break;
        case Entry::LinkToDevZero:
            putHostileEntry(path, Hostile::LinkToDevZero);
            break;
        case Entry::Folder:
            putHostileEntry(path, Hostile::Folder);
            break;
        case Entry::Missing:
            break;
        case Entry::SparseMovie:
            makeSparseMovie(path, qint64(2) << 30);
            break;
        case Entry::TooLarge:
            makeSparseMovie(path, 70'000'000'000);
            break;
        case Entry::Movie:
            ASSERT_TRUE(makeMovie(path)) << "ffmpeg could not make the movie";
            break;
        case Entry::MovieCutShort:
            ASSERT_TRUE(makeMovie(path)) << "ffmpeg could not make the movie";
            ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
            break;
        case Entry::SoundOnly:
            ASSERT_TRUE(makeSoundOnly(path)) << "ffmpeg could not make the sound";
            break;
        }
        const platform::console::Capture console;
        const qint64 readBefore = testsupport::bytesReadByProcess();
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readHeldFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        project->videoManager()->waitForPendingReads();

        const QStringList named = project->leftOutAtOpen().lines().filter(QStringLiteral("The canvas video \"%1\": ").arg(kVideo));
        if (c.named) {
            ASSERT_EQ(named.size(), 1) << project->leftOutAtOpen().lines().join('\n').toStdString();
            EXPECT_TRUE(named.front().contains(QLatin1String(c.named))) << named.front().toStdString();
            EXPECT_EQ(named.front().count(kVideo), 1) << "the line names the file once: " << named.front().toStdString();
            EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the canvas video \"%1\" is left out: ").arg(kVideo)).size(), 1)
                << console.lines().join('\n').toStdString();
        } else {
            EXPECT_TRUE(named.isEmpty()) << named.join('\n').toStdString();
            const auto asset = project->videoManager()->assetForIdentifier(kVideo);
            EXPECT_TRUE(asset && asset->avAsset()) << "the movie is the canvas's video";
        }
        EXPECT_EQ(project->canvas()->videoIdentifier().has_value(), c.referenceKept);

        // A save in place, then a save to another place.
        QString error;
        ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(&error)) << error.toStdString();
        platform::PackageWriter().write(*project->fileWrapper(), copy.path);
        const QString elsewhere = copy.directory.filePath(QStringLiteral("Elsewhere.zaltro"));
        platform::PackageWriter().write(*project->fileWrapper(), elsewhere);
        EXPECT_LT(testsupport::bytesReadByProcess() - readBefore, 64 * kMiB) << "the holes of a sparse file are not read";

        for (const QString& package : {copy.path, elsewhere}) {
            SCOPED_TRACE(package.toStdString());
            EXPECT_EQ(storedVideoIdentifier(package), c.referenceKept ? std::optional(kVideo) : std::nullopt);
            EXPECT_EQ(entryExists(package + QStringLiteral("/videos/") + kVideo), c.entryKept);
        }
        if (c.entry == Entry::SparseMovie) {
            EXPECT_EQ(QFileInfo(elsewhere + QStringLiteral("/videos/") + kVideo).size(), qint64(2) << 30);
        }
    }
}

// A canvas video whose working copy cannot fit (a file size limit fails writes as a full disk
// does) is named in the open alert with the room it needs and where; the canvas and the package
// keep it, and an export that draws it is refused naming it and why. With room it opens as ever.
TEST(PackageLeftOutParts, ACanvasVideoWithoutRoomForItsWorkingCopyIsNamedAtOpenAndRefusedByExports)
{
    FixtureCopy copy(QStringLiteral("images.zaltro"));
    ASSERT_TRUE(QDir().mkpath(copy.path + QStringLiteral("/videos")));
    const QString video = copy.path + QStringLiteral("/videos/") + kVideo;
    ASSERT_TRUE(makeMovie(video));
    const qint64 size = QFileInfo(video).size();
    const QString temporary = QDir::cleanPath(QFileInfo(QDir::tempPath()).absoluteFilePath());
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "with room" : "without room");
        const platform::console::Capture console;
        std::optional<testsupport::FileSizeLimit> limited;
        if (!room)
            limited.emplace(rlim_t(size / 2));
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readHeldFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        project->videoManager()->waitForPendingReads();
        limited.reset();
        const QStringList named = project->leftOutAtOpen().lines().filter(QStringLiteral("The canvas video \"%1\": ").arg(kVideo));
        EXPECT_EQ(project->canvas()->videoIdentifier(), std::optional(kVideo));
        if (room) {
            EXPECT_TRUE(named.isEmpty()) << named.join('\n').toStdString();
            const auto asset = project->videoManager()->assetForIdentifier(kVideo);
            EXPECT_TRUE(asset && asset->avAsset());
            continue;
        }
        const QString needs = QStringLiteral("there is no room for its working copy: it needs %1 in %2, which has room for %3. "
                                             "Make room there and open the project again.")
                                  .arg(WorkingCopyRoom::sizeText(size), temporary, WorkingCopyRoom::sizeText(size / 2));
        EXPECT_EQ(named, QStringList{QStringLiteral("The canvas video \"%1\": %2 The project keeps it as it is.").arg(kVideo, needs)});
        EXPECT_FALSE(project->videoManager()->assetForIdentifier(kVideo));
        EXPECT_EQ(testsupport::readFile(video).size(), size) << "the package keeps the video";

        const auto exporter = ZaltroExporter::create(project->canvas(), nullptr, std::make_shared<QFAVComposition>());
        const exporttest::Reports reports = exporttest::runExport(exporter, ExportOptions::video());
        ASSERT_TRUE(reports.last().isFailed());
        EXPECT_EQ(reports.last().failureReason(),
                  QStringLiteral("The canvas video \"%1\" cannot be drawn: %2 Or take it off the canvas with Remove Video, beside "
                                 "Choose Video… in the canvas's inspector.")
                      .arg(kVideo, needs));
    }
}

// Warnings about a video that the open reads through the package's open file name the file in
// the package, never the descriptor's path in /proc.
TEST(PackageLeftOutParts, WarningsAboutACanvasVideoNameItsFileInThePackage)
{
    FixtureCopy copy(QStringLiteral("images.zaltro"));
    ASSERT_TRUE(QDir().mkpath(copy.path + QStringLiteral("/videos")));
    const QString video = copy.path + QStringLiteral("/videos/") + kVideo;
    std::string log;
    // Pixels ten times as tall as wide: beyond the pixel aspects that are shown as they are.
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-vf", "setsar=1/10", "-c:v", "mpeg4", "-f", "mov"},
                                       video, &log))
        << log;
    const platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readHeldFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    project->videoManager()->waitForPendingReads();
    testsupport::pumpEvents();
    const QStringList warnings = console.lines().filter(QStringLiteral("WARNING: the video "));
    ASSERT_FALSE(warnings.isEmpty()) << console.lines().join('\n').toStdString();
    for (const QString& warning : warnings) {
        EXPECT_TRUE(warning.startsWith(QStringLiteral("WARNING: the video \"%1\" has a pixel aspect of 1:10").arg(video)))
            << warning.toStdString();
    }
}

// An images list of many records whose files are missing and an animation of many keyframes at
// one time.
void putManyPartsThatAreLeftOut(const QString& package, int missingImages, int keyframesAtOneTime)
{
    QStringList records;
    for (int i = 0; i < missingImages; ++i) {
        const QString identifier = QStringLiteral("1A000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        records.append(QStringLiteral("\"%1.png\": {\"identifier\": \"%1\", \"name\": \"image %2\", \"scale\": 1, \"format\": \"png\", "
                                      "\"imageType\": {\"type\": 0}}")
                           .arg(identifier)
                           .arg(i));
    }
    testsupport::writeFile(package + QStringLiteral("/images.json"), ("{" + records.join(QStringLiteral(",\n")) + "}").toUtf8());
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/images")));

    QStringList keyframes;
    for (int i = 0; i < keyframesAtOneTime; ++i) {
        keyframes.append(QStringLiteral("{\"time_in_ms\": 0, \"easing_mode\": \"linear\", \"identifier\": \"B0000000-0000-4000-8000-%1\", "
                                        "\"recorded\": false, \"recorded_start\": false, \"recorded_end\": false, "
                                        "\"value_type\": \"float\", \"float_value\": 0.5}")
                             .arg(i, 12, 10, QLatin1Char('0')));
    }
    const QString animation = QStringLiteral("{\"identifier\": \"A0000000-0000-4000-8000-0000000000A1\", \"name\": \"Fade\", "
                                             "\"keyall_timeline\": null, \"element_timelines\": {\"00000000-0000-4000-8000-000000000003\": "
                                             "{\"opacity\": {\"repeat_behavior\": \"never\", \"property_type\": \"opacity\", \"keyframes\": [%1]}}}}")
                                  .arg(keyframes.join(QStringLiteral(",\n")));
    testsupport::writeFile(package + QStringLiteral("/animations/A0000000-0000-4000-8000-0000000000A1.json"), animation.toUtf8());
}

// Parts left out by the thousand: the console names the first of each reason in its own words
// and then gives one line with the count; the project counts every part by its reason and keeps
// the sentences of the first ones only.
TEST(PackageLeftOutParts, PartsLeftOutForOneReasonGiveOneConsoleLineWithTheirCount)
{
    const int missingImages = int(ZLLeftOutParts::kLinesKeptPerReason) + 200;
    const int keyframes = 2500;
    FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
    putManyPartsThatAreLeftOut(copy.path, missingImages, keyframes);

    const platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const QStringList lines = console.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("error: Cannot find ")).size(), 1) << lines.size();
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: dropped a second opacity keyframe at 0 ms")).size(), 1) << lines.size();
    const QString imagesSummary = QStringLiteral("1,200 images are missing from the images folder");
    const QString keyframesSummary = QStringLiteral("2,499 keyframes were left out: their timelines have another keyframe at the same time");
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: ") + imagesSummary + QStringLiteral(" (the first is named above)")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: ") + keyframesSummary + QStringLiteral(" (the first is named above)")).size(), 1);
    EXPECT_LT(lines.size(), 40) << lines.join('\n').toStdString();

    const ZLLeftOutParts& leftOut = project->leftOutAtOpen();
    for (const auto& [summary, count] : {std::pair{imagesSummary, qint64(missingImages)}, std::pair{keyframesSummary, qint64(keyframes - 1)}}) {
        SCOPED_TRACE(summary.toStdString());
        const ZLLeftOutParts::Group* group = groupWithSummary(leftOut, summary);
        ASSERT_TRUE(group) << leftOut.lines().join('\n').toStdString();
        EXPECT_EQ(group->count, count);
        EXPECT_EQ(group->lines.size(), std::min<qint64>(count, ZLLeftOutParts::kLinesKeptPerReason));
    }
    EXPECT_TRUE(leftOut.lines().contains(QStringLiteral("The image file \"1A000000-0000-4000-8000-000000000000.png\": it is missing from the images folder.")));
    EXPECT_TRUE(leftOut.lines().contains(QStringLiteral("A second opacity keyframe at 0 ms.")));
}

} // namespace
