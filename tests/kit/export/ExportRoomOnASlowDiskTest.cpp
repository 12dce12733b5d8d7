// The room of an export is asked of the disks off the main thread: an export whose chosen folder
// lies on a disk that answers late (a slowfs mount whose room is told after a delay), or not at
// all, starts at once and leaves the main thread answering; it completes once the disk answers,
// and a cancel ends it while the disk still has not, leaving nothing behind and nothing that the
// end of the application's work would wait for.
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/export/ZaltroExporter.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/SlowfsMount.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using codegentest::Project;

namespace {

// A small canvas whose animation moves a box for half a second, with its export composition.
struct SlowDiskProject {
    Project p{QStringLiteral("Slow"), QSizeF(64, 48)};
    std::shared_ptr<ZLAnimation> animation = p.animation(QStringLiteral("Slide"));
    std::shared_ptr<CoreQFAVComposition> composition;

    SlowDiskProject()
    {
        auto box = p.group(QStringLiteral("Box"));
        Project::keyframes(animation, box, codegentest::Type::XPosition, {{500, 40.0, codegentest::Easing::Linear}});
        composition = std::make_shared<CoreQFAVComposition>(p.project);
        composition->apply(*animation);
    }
};

struct SlowKind {
    const char* name;
    ExportOptions options;
};

const SlowKind kSlowKinds[] = {
    {"code", ExportOptions::code()},
    {"page", ExportOptions::html(HTMLExportOptions())},
    {"movie", ExportOptions::video()},
    {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10})},
};

// Starts `kind` of the project, its output to go to `chosen`, and answers its exporter.
std::shared_ptr<ZaltroExporter> startExport(const SlowDiskProject& project, const SlowKind& kind, const QString& chosen,
                                            const exporttest::Reports& reports)
{
    const auto exporter = ZaltroExporter::create(project.p.canvas(), project.animation, project.composition);
    exporter->setDestinationFolder(chosen);
    exporter->exportWith(kind.options, reports.block());
    return exporter;
}

// Whether the main thread runs a call queued to it now, within the pumping of the test.
bool mainThreadAnswers()
{
    bool ran = false;
    platform::dispatch::mainAsync([&ran] { ran = true; });
    return testsupport::pumpEventsUntil([&ran] { return ran; }, 10000);
}

} // namespace

TEST(ExportRoomOnASlowDisk, AnExportStartsAtOnceAndCompletesOnceTheDiskAnswersOrEndsAtACancel)
{
    const struct {
        const char* name;
        const char* delay;
        bool cancelled; // else it completes
    } disks[] = {
        // Its room told after ten minutes: longer than any run of the test.
        {"a disk that does not answer", "--statfs-ms=600000", true},
        {"a disk that answers late", "--statfs-ms=1000", false},
    };
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.name);
        testsupport::SlowfsMount mount({QString::fromLatin1(disk.delay), QStringLiteral("--write-ms=0")});
        if (!mount.notMounted().isEmpty())
            GTEST_SKIP() << mount.notMounted().toStdString();
        const SlowDiskProject project;
        for (const SlowKind& kind : kSlowKinds) {
            SCOPED_TRACE(kind.name);
            exporttest::PrivateTemporaryFolder temporary;
            const platform::console::Capture console;
            const QString chosen = QDir(mount.mountPoint()).filePath(QString::fromLatin1(kind.name));
            const exporttest::Reports reports;
            const auto exporter = startExport(project, kind, chosen, reports);
            EXPECT_TRUE(mainThreadAnswers());
            if (!disk.cancelled) {
                ASSERT_TRUE(reports.waitForFinal(60000));
                ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
                EXPECT_TRUE(reports.allOnMain());
                ZaltroExporter::removeResult(reports.last().result());
                continue;
            }
            // It cannot end before the disk tells its room: its output is weighed against it first.
            EXPECT_FALSE(reports.waitForFinal(1000)) << "ended before the disk answered";
            EXPECT_TRUE(mainThreadAnswers());
            exporter->cancelExport();
            ASSERT_TRUE(reports.waitForFinal(20000));
            EXPECT_TRUE(reports.last().isCancelled()) << reports.last().failureReason().toStdString();
            EXPECT_EQ(reports.finals(), 1);
            EXPECT_FALSE(exporter->exportInProgress());
            EXPECT_EQ(temporary.exportFolders(), QStringList());
            EXPECT_FALSE(QFileInfo::exists(QDir(mount.source()).filePath(QString::fromLatin1(kind.name))));
            // Nothing the export started keeps the end of the application's work waiting on the disk.
            EXPECT_TRUE(platform::dispatch::stopAllWork(10000));
        }
    }
}
