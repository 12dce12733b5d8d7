// An export that the disks have no room for is refused before it writes anything, naming the
// folder, the room it needs and the room there: the temporary folder, where the output is
// assembled, and the folder chosen for it, where it is copied (twice the output when both lie on
// one disk). With room, the same exports complete. The disks are small file systems in memory,
// mounted where the test may mount them (as root).
#include "kit/assets/WorkingCopyRoom.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/ExportRoom.h"
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "platform/layers/KeyframeAnimation.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

using codegentest::Project;

namespace {

// A file system in memory of `size` ("1m") mounted over `folder` while it lives.
class SmallDisk {
public:
    SmallDisk(const QString& folder, const char* size)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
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

// A canvas of `size` whose animation moves a box for `durationMS`, with the composition the
// window would show for it (its blank video lasting the animation).
struct RoomProject {
    Project p;
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<QFAVComposition> composition;

    RoomProject(QSizeF size, int32_t durationMS)
        : p(QStringLiteral("Room"), size)
    {
        p.canvas()->setBackgroundColor(platform::Color::white());
        auto box = p.group(QStringLiteral("Box"));
        box->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
        animation = p.animation(QStringLiteral("Slide"));
        Project::keyframes(animation, box, codegentest::Type::XPosition, {{durationMS, 40.0, codegentest::Easing::Linear}});
        const auto package = createPreviewPackage(*p.canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
        composition = QFAVComposition::compositionWith(package.contentsLayer, double(durationMS) / 1000.0);
    }
};

QString noRoom(const QString& need)
{
    return QStringLiteral("There is no room for the export: %1. Make room there and export again.").arg(need);
}

} // namespace

TEST(ExportRoom, AnExportWithoutRoomIsRefusedNamingTheFolderAndTheSizes)
{
    enum class Destination { none, onTheTemporaryDisk, onADiskOfItsOwn };
    const QSizeF large(2000, 1000), small(64, 48);
    const struct {
        const char* name;
        ExportOptions options;
        QSizeF canvas;
        const char* temporaryDisk;
        Destination destination;
        const char* destinationDisk;
        // The estimate the request is weighed by; none where it fits.
        std::optional<qint64> refusedFor;
    } cases[] = {
        {"a movie", ExportOptions::video(), large, "1m", Destination::none, "", ExportRoom::movieBytes(large, 2.0, false)},
        {"a png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{30}), large, "1m", Destination::none, "",
         ExportRoom::pngSequenceBytes(large, 60, false)},
        {"a small png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{30}), small, "1m", Destination::none, "",
         std::nullopt},
        {"a small movie", ExportOptions::video(), small, "1m", Destination::onTheTemporaryDisk, "", std::nullopt},
        {"a page delivered on the temporary folder's disk", ExportOptions::html(HTMLExportOptions()), small, "6m",
         Destination::onTheTemporaryDisk, "", ExportRoom::textBytes(2, true)},
        {"a page with room for both copies", ExportOptions::html(HTMLExportOptions()), small, "16m",
         Destination::onTheTemporaryDisk, "", std::nullopt},
        {"code delivered on a full disk", ExportOptions::code(), small, "16m", Destination::onADiskOfItsOwn, "1m",
         ExportRoom::textBytes(2, false)},
        {"code delivered on a disk with room", ExportOptions::code(), small, "4m", Destination::onADiskOfItsOwn, "4m",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir elsewhere;
        exporttest::PrivateTemporaryFolder temporary;
        const SmallDisk temporaryDisk(temporary.path(), c.temporaryDisk);
        if (!temporaryDisk.mounted())
            GTEST_SKIP() << "cannot mount a small disk here (needs root)";
        std::optional<SmallDisk> destinationDisk;
        QString destination;
        if (c.destination == Destination::onTheTemporaryDisk)
            destination = QDir(temporary.path()).filePath(QStringLiteral("Chosen"));
        if (c.destination == Destination::onADiskOfItsOwn) {
            destination = elsewhere.path();
            destinationDisk.emplace(destination, c.destinationDisk);
            ASSERT_TRUE(destinationDisk->mounted());
        }
        const qint64 temporaryRoom = temporaryDisk.freeBytes();
        const qint64 destinationRoom = destinationDisk ? destinationDisk->freeBytes() : 0;

        RoomProject project(c.canvas, 2000);
        const auto exporter = ZaltroExporter::create(project.p.canvas(), project.animation, project.composition);
        if (!destination.isEmpty())
            exporter->setDestinationFolder(destination);
        const exporttest::Reports reports = exporttest::runExport(exporter, c.options);
        const QFRenderState<QUrl> last = reports.last();
        if (!c.refusedFor) {
            ASSERT_TRUE(last.isCompleted()) << last.failureReason().toStdString();
            ZaltroExporter::removeResult(last.result());
            continue;
        }
        ASSERT_TRUE(last.isRefused()) << (last.isCompleted() ? "completed" : last.failureReason().toStdString());
        const QString folder = QDir::cleanPath(temporary.path());
        QString told;
        if (c.destination == Destination::onTheTemporaryDisk) {
            const auto [needed, free] = WorkingCopyRoom::distinctSizeTexts(2 * *c.refusedFor, temporaryRoom);
            told = noRoom(QStringLiteral("it needs %1 in %2 and as much again in %3, %4 on their disk, which has room for %5")
                              .arg(WorkingCopyRoom::sizeText(*c.refusedFor), folder, destination, needed, free));
        } else if (c.destination == Destination::onADiskOfItsOwn) {
            told = noRoom(WorkingCopyRoom::needText(*c.refusedFor, destination, destinationRoom));
        } else {
            told = noRoom(WorkingCopyRoom::needText(*c.refusedFor, folder, temporaryRoom));
        }
        EXPECT_EQ(last.failureReason(), told);
        EXPECT_EQ(temporary.exportFolders(), QStringList()) << "a refused export writes nothing";
        EXPECT_EQ(temporaryDisk.freeBytes(), temporaryRoom);
    }
}
