// The room of an export is weighed by what it writes, never guessed before: an export on a disk
// with room for it completes, whatever its frames show, and one without stops with a message that
// names the folder and leaves nothing behind. The table crosses the kinds with what the canvas
// shows (flat boxes, texts, a photo, grain, grain in the opening only, a canvas video) and two
// sizes. Each export is first run on an ample disk to learn its real need (its output; twice that
// where the temporary folder and the chosen folder share a disk), then on disks of 1.1 to 2 times
// that need, where it must complete (and, on a shared disk, its output must then copy into the
// chosen folder), and of 0.5 to 0.9 times it, where it must stop. The disks are small file systems
// in memory, mounted where the test may mount them (as root).
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/export/ExportRoom.h"
#include "kit/export/ExportRoomWatch.h"
#include "kit/export/FrameWriterHooks.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/LackOfRoom.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <sys/mount.h>
#include <sys/statvfs.h>

using codegentest::Project;

namespace roomtest {

// A file system in memory of `bytes` mounted over `folder` while it lives.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    qint64 freeBytes() const
    {
        struct statvfs disk {};
        ::statvfs(m_folder.constData(), &disk);
        return qint64(disk.f_bavail) * qint64(disk.f_frsize);
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

enum class Content { flat, texts, photo, grain, heavyOpening, canvasVideo, canvasVideoWithSound };

const char* nameOf(Content content)
{
    switch (content) {
    case Content::flat: return "flat";
    case Content::texts: return "texts";
    case Content::photo: return "a photo";
    case Content::grain: return "grain";
    case Content::heavyOpening: return "grain for the first quarter only";
    case Content::canvasVideo: return "a canvas video";
    case Content::canvasVideoWithSound: return "a canvas video with sound";
    }
    return "";
}

// A picture of `size`: smooth light and shade with a little noise (a photo), or noise alone.
QImage picture(QSize size, bool grain)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(grain ? 256 : 24));
            const int r = grain ? noise : int(127 + 100 * std::sin(x / 9.0)) + noise / 2;
            const int g = grain ? int(random.bounded(256)) : int(127 + 100 * std::cos(y / 7.0)) + noise / 2;
            const int b = grain ? int(random.bounded(256)) : (x + y) % 256;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// A movie of `size` lasting a second that changes every frame, with or without sound.
QString movie(const QTemporaryDir& folder, QSize size, bool sound)
{
    const QString path = folder.filePath(QStringLiteral("footage-%1x%2%3.mov").arg(size.width()).arg(size.height()).arg(sound ? "-sound" : ""));
    if (QFileInfo::exists(path))
        return path;
    QStringList arguments{"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%2:r=30:d=1,noise=alls=30:allf=t").arg(size.width()).arg(size.height())};
    if (sound)
        arguments << "-f" << "lavfi" << "-i" << "sine=f=440:d=1" << "-c:a" << "aac";
    arguments << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << "-f" << "mov";
    std::string log;
    EXPECT_TRUE(testsupport::runFfmpeg(arguments, path, &log)) << log;
    return path;
}

// A canvas of `size` showing `content`, a box sliding over it for a second, and the composition
// the export sheet makes for it.
struct RoomProject {
    Project p;
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<CoreQFAVComposition> composition;

    RoomProject(Content content, QSize size, const QTemporaryDir& footage, int32_t durationMS = 1000)
        : p(QStringLiteral("Room"), QSizeF(size))
    {
        p.canvas()->setBackgroundColor(platform::Color::white());
        const QSizeF whole(size);
        const bool grain = content == Content::grain || content == Content::heavyOpening;
        std::shared_ptr<ZLElement> shown;
        if (content == Content::photo || grain) {
            auto set = std::make_shared<ImageSet>(QStringLiteral("picture"), picture(size, grain),
                                                  ImageSet::Scale::scale1X, ImageSet::Format::png);
            set->setName(QStringLiteral("Picture"));
            p.project->imageSetManager()->add(set);
            auto image = p.image(QStringLiteral("Picture"), QStringLiteral("picture"));
            image->setSize(whole);
            image->setPosition(QPointF(whole.width() / 2, whole.height() / 2));
            shown = image;
        }
        if (content == Content::texts) {
            for (int line = 0; line < 4; ++line) {
                auto text = p.add(ZLTextElement::create(), QStringLiteral("Line %1").arg(line), nullptr,
                                  QPointF(whole.width() / 2, whole.height() * (line + 1) / 5), QSizeF(whole.width(), whole.height() / 5));
                text->setString(QStringLiteral("The quick brown fox %1 jumps over the lazy dog").arg(line));
            }
        }
        if (content == Content::canvasVideo || content == Content::canvasVideoWithSound) {
            std::optional<AddAssetResult> added;
            p.project->videoManager()->addAsset(movie(footage, size, content == Content::canvasVideoWithSound),
                                                [&added](const AddAssetResult& result) { added = result; });
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return added.has_value(); }, 20000));
            if (added && added->asset())
                p.canvas()->setVideoIdentifier(added->asset()->identifier());
        }
        auto box = p.group(QStringLiteral("Box"));
        box->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
        animation = p.animation(QStringLiteral("Slide"));
        Project::keyframes(animation, box, codegentest::Type::XPosition, {{durationMS, whole.width() / 2, codegentest::Easing::Linear}});
        // Frames far heavier at first than later: what the opening takes tells nothing of the rest.
        if (content == Content::heavyOpening)
            Project::keyframes(animation, shown, codegentest::Type::Opacity,
                               {{durationMS / 4, 1.0, codegentest::Easing::Linear}, {durationMS / 4 + 1, 0.0, codegentest::Easing::Linear}});
        composition = std::make_shared<CoreQFAVComposition>(p.project);
        composition->apply(*animation);
    }
};

struct Kind {
    const char* name;
    ExportOptions options;
    std::vector<Content> contents;
};

std::vector<Kind> kinds()
{
    using C = Content;
    const std::vector<Content> drawn{C::flat, C::texts, C::photo, C::grain, C::canvasVideo};
    std::vector<Content> drawnAndHeavyOpening = drawn;
    drawnAndHeavyOpening.push_back(C::heavyOpening);
    CodeExportOptions code;
    code.imageExportOption = CodeExportOptions::Image::Option::directory;
    return {
        {"movie", ExportOptions::video(), drawnAndHeavyOpening},
        {"movie with sound", ExportOptions::video(), {C::canvasVideoWithSound}},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10}), drawnAndHeavyOpening},
        {"gif", ExportOptions::gif(GIFExportOptions{10, std::nullopt}), drawn},
        {"still image", ExportOptions::image(), {C::flat, C::texts, C::photo, C::grain}},
        {"code", ExportOptions::code(code), {C::flat, C::texts, C::photo, C::grain}},
        {"code with a video", ExportOptions::code(code), {C::canvasVideo}},
        {"page", ExportOptions::html(HTMLExportOptions()), {C::flat, C::texts, C::photo, C::grain}},
    };
}

// Where the output goes: the temporary folder alone, or the temporary folder and a chosen folder
// on the same disk (the output is then copied there, as the window delivers it).
enum class Placement { temporaryOnly, sharedWithChosenFolder };

// What one run of an export gave.
struct ExportRun {
    QFRenderState<QUrl> last;
    qint64 outputBytes = 0;
};

ExportRun exportOn(const RoomProject& project, const Kind& kind, const QString& destination)
{
    const platform::console::Capture console;
    const auto exporter = ZaltroExporter::create(project.p.canvas(), project.animation, project.composition);
    if (!destination.isEmpty())
        exporter->setDestinationFolder(destination);
    const exporttest::Reports reports = exporttest::runExport(exporter, kind.options);
    ExportRun run{reports.last()};
    if (run.last.isCompleted())
        run.outputBytes = ExportRoom::takenBy(run.last.result().toLocalFile()).bytes;
    return run;
}

// Copies `item` (a file or a folder) into `folder`, as a delivery does; false when it does not fit.
bool copyInto(const QString& item, const QString& folder)
{
    const QFileInfo info(item);
    const QString target = QDir(folder).filePath(info.fileName());
    if (info.isFile())
        return QFile::copy(item, target);
    if (!QDir().mkpath(target))
        return false;
    for (const QFileInfo& child : QDir(item).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!copyInto(child.absoluteFilePath(), target))
            return false;
    return true;
}

constexpr qint64 kPage = 4096;

// A disk of whole pages: at least `times` the need when that is more than it, at most when less
// (none: an output of a page or two has no disk that much smaller).
std::optional<qint64> diskSizeFor(qint64 need, double times)
{
    const double pages = double(need) * times / double(kPage);
    const qint64 whole = times > 1.0 ? qint64(std::ceil(pages)) : qint64(std::floor(pages));
    if (whole < 1)
        return std::nullopt;
    return whole * kPage;
}

} // namespace roomtest

using namespace roomtest;

TEST(ExportRoom, ExportsCompleteOnDisksWithRoomAndStopNamingTheFolderOnDisksWithout)
{
    QTemporaryDir footage;
    const double roomy[] = {1.1, 1.5, 2.0};
    const double scant[] = {0.5, 0.7, 0.9};
    int turn = 0;
    for (const Kind& kind : kinds()) {
        for (const Content content : kind.contents) {
            for (const QSize size : {QSize(64, 48), QSize(240, 160)}) {
                const Placement placement = turn % 2 == 0 ? Placement::temporaryOnly : Placement::sharedWithChosenFolder;
                const double roomyTimes = roomy[turn % 3];
                const double scantTimes = scant[turn % 3];
                ++turn;
                const bool shared = placement == Placement::sharedWithChosenFolder;
                SCOPED_TRACE(std::string(kind.name) + " of " + nameOf(content) + " at " + std::to_string(size.width()) + "x"
                             + std::to_string(size.height()) + (shared ? ", the chosen folder on the temporary folder's disk" : ""));
                const RoomProject project(content, size, footage);

                // Its real need, on an ample disk of the same kind.
                qint64 output = 0;
                {
                    exporttest::PrivateTemporaryFolder temporary;
                    const SmallDisk ample(temporary.path(), 256 << 20);
                    if (!ample.mounted())
                        GTEST_SKIP() << "cannot mount a small disk here (needs root)";
                    const ExportRun run = exportOn(project, kind, QString());
                    ASSERT_TRUE(run.last.isCompleted()) << run.last.failureReason().toStdString();
                    output = run.outputBytes;
                    ZaltroExporter::removeResult(run.last.result());
                }
                const qint64 need = shared ? 2 * output : output;

                for (const double times : {roomyTimes, scantTimes}) {
                    const bool fits = times > 1.0;
                    SCOPED_TRACE(std::to_string(times) + " times its need of " + std::to_string(need) + " bytes");
                    const std::optional<qint64> diskSize = diskSizeFor(need, times);
                    if (!diskSize)
                        continue;
                    exporttest::PrivateTemporaryFolder temporary;
                    const SmallDisk disk(temporary.path(), *diskSize);
                    ASSERT_TRUE(disk.mounted());
                    const QString chosen = shared ? QDir(temporary.path()).filePath(QStringLiteral("Chosen")) : QString();
                    if (shared) {
                        ASSERT_TRUE(QDir().mkpath(chosen));
                    }
                    const qint64 room = disk.freeBytes();
                    const ExportRun run = exportOn(project, kind, chosen);
                    if (fits) {
                        ASSERT_TRUE(run.last.isCompleted()) << run.last.failureReason().toStdString();
                        if (shared) {
                            EXPECT_TRUE(copyInto(run.last.result().toLocalFile(), chosen)) << "the output copies into the chosen folder";
                        }
                        ZaltroExporter::removeResult(run.last.result());
                        continue;
                    }
                    ASSERT_FALSE(run.last.isCompleted());
                    ASSERT_TRUE(run.last.isFailed());
                    const QString reason = run.last.failureReason();
                    EXPECT_TRUE(reason.startsWith(QStringLiteral("There is no room for the export: "))) << reason.toStdString();
                    EXPECT_TRUE(reason.contains(QDir::cleanPath(shared ? chosen : temporary.path()))
                                || reason.contains(QDir::cleanPath(temporary.path())))
                        << reason.toStdString();
                    EXPECT_EQ(temporary.exportFolders(), QStringList()) << "nothing is left";
                    if (shared) {
                        EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
                    }
                    // A removed file's room comes back once its last writer has closed it, which
                    // may follow the report on a loaded machine.
                    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return disk.freeBytes() == room; }, 10000))
                        << disk.freeBytes() << " of " << room << " bytes free";
                }
            }
        }
    }
}

// A long frame export whose chosen folder cannot take its output is stopped once the frames
// written tell it, not after it wrote them all: the writers of its second half wait until the
// export is stopped (or a generous while), so that the test does not race the watch. Nothing of it
// is left.
TEST(ExportRoom, AFrameExportStopsOnceItsFramesTellThatTheRestCannotFit)
{
    QTemporaryDir footage;
    const RoomProject project(Content::grain, QSize(240, 160), footage, 6000);
    const ExportOptions options = ExportOptions::imageSequence(ImageSequenceExportOptions{10});
    const int frames = 60;
    exporttest::PrivateTemporaryFolder temporary;
    const SmallDisk ample(temporary.path(), 256 << 20);
    if (!ample.mounted())
        GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    const QString chosen = QDir(temporary.path()).filePath(QStringLiteral("Chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    const SmallDisk small(chosen, 64 * kPage);

    const auto exporter = ZaltroExporter::create(project.p.canvas(), project.animation, project.composition);
    exporter->setDestinationFolder(chosen);
    auto written = std::make_shared<std::atomic<int>>(0);
    FrameWriterHooks hooks;
    hooks.beforeWrite = [written, weak = std::weak_ptr<ZaltroExporter>(exporter), frames](const QString&) {
        if (written->fetch_add(1) < frames / 2)
            return;
        for (int wait = 0; wait < 3000; ++wait) {
            const auto held = weak.lock();
            if (!held || held->shouldCancelExport())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    FrameWriterHooks::install(std::move(hooks));
    const platform::console::Capture console;
    const exporttest::Reports reports = exporttest::runExport(exporter, options);
    FrameWriterHooks::install({});

    ASSERT_TRUE(reports.last().isFailed()) << (reports.last().isCompleted() ? "completed" : "cancelled");
    const QString reason = reports.last().failureReason();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("There is no room for the export: it needs at least "))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral(" in %1, as much as it has written so far, which has room for ").arg(QDir::cleanPath(chosen))))
        << reason.toStdString();
    EXPECT_LT(written->load(), frames);
    EXPECT_EQ(temporary.exportFolders(), QStringList());
    EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// What is written so far is the least the whole output holds: an export is stopped early only once
// the chosen folder has less room than that (on a disk of its own, or on the temporary folder's
// disk, whose room then no longer counts what was written), never on a guess of the rest.
TEST(ExportRoom, AnExportIsStoppedEarlyOnlyWhenWhatItWroteCannotBeCopied)
{
    const auto disk = [](qint64 free, uint64_t device) { return ExportRoom::Disk{free, device}; };
    const struct {
        const char* name;
        ExportRoomWatch::Sample sample;
        const char* told; // none: goes on
    } cases[] = {
        {"no chosen folder: a full temporary folder fails its write", {5000, disk(10, 1), std::nullopt}, nullptr},
        {"the chosen folder's disk has room for what is written", {1000, disk(10, 1), disk(1000, 2)}, nullptr},
        {"a heavy opening on a disk with room for less than it", {1300, disk(5000, 1), disk(1200, 2)},
         "it needs at least 1.3 kB in /out, as much as it has written so far, which has room for 1.2 kB"},
        {"one disk with room for another copy of what is written", {1000, disk(1000, 1), disk(1000, 1)}, nullptr},
        {"one disk without room for another copy of what is written", {1000, disk(999, 1), disk(999, 1)},
         "it needs at least 1.0 kB in /out, as much as it has written in /tmp on the same disk so far, and that disk has room for 999 bytes"},
        {"a chosen folder's disk that does not tell its room", {5000, disk(10, 1), ExportRoom::Disk{std::nullopt, 2}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto told = ExportRoomWatch::shortageShownByWhatIsWritten(c.sample, QStringLiteral("/tmp"), QStringLiteral("/out"));
        if (!c.told) {
            EXPECT_EQ(told, std::nullopt) << told->toStdString();
            continue;
        }
        ASSERT_TRUE(told);
        EXPECT_EQ(told->toStdString(), ExportRoom::noRoomText(QString::fromUtf8(c.told)).toStdString());
    }
}

// A failed export is told as lack of room only when its failed write said so, for a file in the
// request's folder (or a folder in it) or in the chosen folder; any other failure keeps its own
// reason, whatever room its disk has left.
TEST(ExportRoom, AFailureIsToldAsLackOfRoomOnlyWhenItsWriteFoundNoRoom)
{
    QTemporaryDir temporary;
    const QString request = QDir(temporary.path()).filePath(QStringLiteral("zaltro-export-1-abc"));
    // A chosen folder whose name holds what the message puts around it.
    const QString chosen = QDir(temporary.path()).filePath(QStringLiteral("Chosen (in x) \"y\""));
    ASSERT_TRUE(QDir().mkpath(request) && QDir().mkpath(chosen));
    const ExportRoomWatch watch(request, chosen);
    const auto never = [] { return false; };
    const QString noRoom = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const struct {
        const char* name;
        QString failure;
        QString folderNamed; // empty: the failure keeps its reason
    } cases[] = {
        {"a frame of a folder in the request's", platform::withFolderOfLackOfRoom(noRoom, ENOSPC, request + QStringLiteral("/Frames/f-1.png")),
         QDir::cleanPath(temporary.path())},
        {"the movie in the request's folder", QStringLiteral("Can't write the movie: ")
                                                  + platform::withFolderOfLackOfRoom(noRoom, ENOSPC, request + QStringLiteral("/m.mov")),
         QDir::cleanPath(temporary.path())},
        {"a sentence ended after the folder", QStringLiteral("The GIF file was not completed: %1.")
                                                  .arg(platform::withFolderOfLackOfRoom(noRoom, ENOSPC, request + QStringLiteral("/a.gif"))),
         QDir::cleanPath(temporary.path())},
        {"a file past the size limit", platform::withFolderOfLackOfRoom(QString::fromLocal8Bit(std::strerror(EFBIG)), EFBIG,
                                                                        request + QStringLiteral("/m.mov")),
         QString()},
        {"the copy into the chosen folder", platform::withFolderOfLackOfRoom(noRoom, EDQUOT, chosen + QStringLiteral("/m.mov")),
         QDir::cleanPath(chosen)},
        {"a folder beside the request's", platform::withFolderOfLackOfRoom(noRoom, ENOSPC, request + QStringLiteral("x/f.png")), QString()},
        {"another failure", QStringLiteral("There is no video to export."), QString()},
        {"another failure naming the folder", QStringLiteral("Permission denied (in %1)").arg(request), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> told = watch.shortageBehindFailure(c.failure, never);
        if (c.folderNamed.isEmpty()) {
            EXPECT_EQ(told, std::nullopt) << told->toStdString();
            continue;
        }
        ASSERT_TRUE(told) << c.failure.toStdString();
        EXPECT_TRUE(told->startsWith(QStringLiteral("There is no room for the export: ") + c.folderNamed
                                     + QStringLiteral(" ran out of room as it was written there")))
            << told->toStdString();
    }
}
