// Accepting, refusing and ending export requests: one export at a time per exporter and per
// process, exactly one final report, the busy flag cleared on every path.
#include "kit/export/WebPublishingConfiguration.h"
#include "media/render/QFAVCompositionExporter.h"
#include "media/render/QFAnimatedLayerRenderer.h"
#include "platform/foundation/Console.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <mutex>

using codegentest::Project;
using exporttest::PrivateTemporaryFolder;
using exporttest::Reports;
using exporttest::runExport;

namespace {

// A web page writer that waits until released, then fails: keeps a web publish running.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written only under the mutex. They share one condition variable, so
    // each wait checks its own flag and each change wakes all waiters.
    bool started = false;
    bool released = false;

    // The callable holds a bare pointer to this struct, so the struct has to live until the job
    // that runs the writer has ended.
    ZaltroExporter::HTMLExportFolderWriter writer()
    {
        return [this](const std::shared_ptr<ZLProject>&, const HTMLExportOptions&, const QString&) {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets waitUntilStarted() and release() take it
            // meanwhile. A release that came before this point is not lost, because the flag is
            // checked before sleeping.
            changed.wait(lock, [this] { return released; });
            throw std::runtime_error("the page writer was stopped");
        };
    }
    bool waitUntilStarted()
    {
        std::unique_lock lock(mutex);
        // This blocks the calling thread without pumping events, so the writer has to be reached
        // on another thread. After ten seconds without a start it returns false, and the test
        // fails instead of hanging.
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return started; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The endpoint is on the loopback interface, so a publish that got past the page writer would
// still not leave this machine.
WebPublishingConfiguration localConfiguration()
{
    return {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("test-bucket"), QStringLiteral("us-east-1"),
            QStringLiteral("AKIDTEST"), QStringLiteral("secret"), QString()};
}

// Can be called again for a folder that already holds a marker. The function returns void because
// ASSERT_TRUE needs that; a failure here is recorded but does not by itself stop the calling test.
void writeMarker(const QString& folder)
{
    QDir().mkpath(folder);
    QFile marker(QDir(folder).filePath(QStringLiteral("marker")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
}

// Points TMPDIR below a file and the working directory at an empty folder while it lives.
class UnusableTemporaryFolder {
public:
    UnusableTemporaryFolder()
        : m_hadTemporary(qEnvironmentVariableIsSet("TMPDIR"))
        , m_oldTemporary(qgetenv("TMPDIR"))
        , m_oldWorkingDirectory(QDir::currentPath())
    {
        // A regular file stands where a parent folder would be needed, so nobody can create the
        // folder below it, whatever their permissions.
        QFile blocker(m_base.filePath(QStringLiteral("file")));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", m_base.filePath(QStringLiteral("file/below")).toUtf8());
        // An export that fell back to a relative path would now write into this empty folder,
        // where the test can look for it.
        EXPECT_TRUE(QDir::setCurrent(m_workingDirectory.path()));
    }
    ~UnusableTemporaryFolder()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag decides whether to restore the value or remove the variable.
        if (m_hadTemporary)
            qputenv("TMPDIR", m_oldTemporary);
        else
            qunsetenv("TMPDIR");
        // Leaves the temporary working directory before the members are destroyed, which is when
        // that directory is deleted.
        QDir::setCurrent(m_oldWorkingDirectory);
    }
    QString inWorkingDirectory(const QString& name) const { return QDir(m_workingDirectory.path()).filePath(name); }

private:
    // Members are initialised in this order, so both folders are created while TMPDIR still has
    // its old value; the constructor's body changes it only afterwards.
    QTemporaryDir m_base;
    QTemporaryDir m_workingDirectory;
    bool m_hadTemporary;
    QByteArray m_oldTemporary;
    QString m_oldWorkingDirectory;
};

} // namespace

TEST(ZaltroExporter, ASecondRequestWhileOneRunsIsDroppedAndTouchesNothing)
{
    PrivateTemporaryFolder temporary;
    Project fixture;
    auto exporter = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
    exporter->setWebPublishingConfiguration(localConfiguration());
    HeldWriter held;
    exporter->setHTMLExportFolderWriter(held.writer());

    Reports first;
    exporter->exportWith(ExportOptions::web(), first.block());
    EXPECT_TRUE(exporter->exportInProgress());
    ASSERT_TRUE(held.waitUntilStarted());
    // Another instance's folder (or an older version's shared one): no export touches it.
    writeMarker(temporary.foreign());
    // The writer has been entered, so the job's export folder exists by now. The foreign folder
    // exists too but is not counted, which leaves one entry to compare with later.
    const QStringList running = temporary.exportFolders();
    ASSERT_EQ(running.size(), 1);

    // This exporter has no animation, so a GIF request that was taken up would end in a failed
    // report. A dropped request gives no report at all, not even that one.
    const ExportOptions others[] = {ExportOptions::code(), ExportOptions::web(), ExportOptions::gif(),
                                    ExportOptions::video(), ExportOptions::image()};
    Reports dropped;
    for (const ExportOptions& options : others)
        exporter->exportWith(options, dropped.block());
    // The condition is never true, so events are pumped for the full 50 ms and a report queued for
    // the main thread has time to arrive before the check.
    testsupport::pumpEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(dropped.all().empty());
    EXPECT_EQ(temporary.exportFolders(), running);

    // Another exporter runs beside it, in a folder of its own, and leaves the running one's alone.
    auto other = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
    const Reports beside = runExport(other, ExportOptions::code());
    ASSERT_TRUE(beside.last().isCompleted()) << beside.last().failureReason().toStdString();
    EXPECT_FALSE(running.contains(QFileInfo(ExportLeftovers::temporaryFolderHolding(beside.last().result().toLocalFile())).fileName()));
    // A completed export's folder stays until its result is removed; without this the list below
    // would hold one folder more than the running job's.
    ZaltroExporter::removeResult(beside.last().result());
    EXPECT_EQ(temporary.exportFolders(), running);

    held.release();
    ASSERT_TRUE(first.waitForFinal());
    EXPECT_EQ(first.finals(), 1);
    EXPECT_TRUE(first.last().isFailed());
    EXPECT_FALSE(exporter->exportInProgress());
    EXPECT_EQ(temporary.exportFolders(), QStringList());

    // Idle again: the next request is accepted.
    const auto next = runExport(exporter, ExportOptions::code());
    EXPECT_TRUE(next.last().isCompleted());
    EXPECT_TRUE(QFile::exists(QDir(temporary.foreign()).filePath(QStringLiteral("marker"))));
}

TEST(ZaltroExporter, AnExporterLetGoWhileItsJobRunsStillFreesTheExportFolder)
{
    PrivateTemporaryFolder temporary;
    Project fixture;
    // Declared outside the block because reports still arrive after the test has let go of its
    // exporter.
    Reports first;
    {
        auto exporter = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
        exporter->exportWith(ExportOptions::code(), first.block());
    }
    ASSERT_TRUE(first.waitForFinal());
    EXPECT_TRUE(first.last().isCompleted());
    auto next = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
    // The first result has not been removed, so this export has to succeed beside it.
    const auto reports = runExport(next, ExportOptions::code());
    EXPECT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
}

TEST(ZaltroExporter, BadRequestsFailBeforeAnyEngineStarts)
{
    PrivateTemporaryFolder temporary;
    Project fixture;
    auto animation = fixture.animation(QStringLiteral("Spin"));
    GIFExportOptions stillGif;
    stillGif.fps = 0;
    ImageSequenceExportOptions backwards;
    backwards.fps = -24;
    // The animation's name becomes the file name, and with a slash it would read as a file "b.gif"
    // inside a folder "a".
    auto slash = fixture.animation(QStringLiteral("a/b"));
    const struct {
        const char* name;
        std::shared_ptr<ZLAnimation> animation;
        ExportOptions options;
    } cases[] = {
        {"gif at 0 fps", animation, ExportOptions::gif(stillGif)},
        {"sequence at -24 fps", animation, ExportOptions::imageSequence(backwards)},
        {"gif without animation", nullptr, ExportOptions::gif()},
        {"sequence without animation", nullptr, ExportOptions::imageSequence()},
        {"animation name with a slash", slash, ExportOptions::gif()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        writeMarker(temporary.foreign());
        auto exporter = ZaltroExporter::create(fixture.canvas(), entry.animation, std::make_shared<QFAVComposition>());
        const auto reports = runExport(exporter, entry.options);
        EXPECT_TRUE(reports.last().isFailed());
        EXPECT_FALSE(reports.last().failureReason().isEmpty());
        // Both engines still being null shows that the request was refused before either was
        // created, not that one started and then failed.
        EXPECT_EQ(exporter->animatedLayerRenderer(), nullptr);
        EXPECT_EQ(exporter->avCompositionExporter(), nullptr);
        EXPECT_TRUE(QFile::exists(QDir(temporary.foreign()).filePath(QStringLiteral("marker"))));
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}

// The process's temporary folder names something that cannot be a folder (a path below a
// file): every kind of export fails, and none of them writes an export folder anywhere else.
TEST(ZaltroExporter, AnUnusableTemporaryFolderFailsEveryExport)
{
    UnusableTemporaryFolder temporary;
    Project fixture;
    // GIF and sequence requests fail without an animation anyway, so one is supplied to leave the
    // temporary folder as the cause.
    auto animation = fixture.animation(QStringLiteral("Spin"));
    const platform::console::Capture console;
    const struct {
        const char* name;
        ExportOptions options;
    } cases[] = {
        {"playground", ExportOptions::playground()}, {"html", ExportOptions::html()},
        {"code", ExportOptions::code()},             {"image", ExportOptions::image()},
        {"gif", ExportOptions::gif()},               {"sequence", ExportOptions::imageSequence()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto exporter = ZaltroExporter::create(fixture.canvas(), animation, std::make_shared<QFAVComposition>());
        const auto reports = runExport(exporter, entry.options);
        ASSERT_FALSE(reports.all().empty());
        EXPECT_TRUE(reports.last().isFailed());
        EXPECT_FALSE(reports.last().failureReason().isEmpty());
        // The empty name stands for the working directory itself, and it is searched after every
        // case.
        EXPECT_EQ(QDir(temporary.inWorkingDirectory(QString())).entryList({QStringLiteral("zaltro-export-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

TEST(ZaltroExporter, CancellingAnIdleExporterChangesNothing)
{
    Project fixture;
    auto exporter = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
    exporter->cancelExport();
    // The cancel must not be remembered, or a later export could find it still pending.
    EXPECT_FALSE(exporter->shouldCancelExport());
    EXPECT_FALSE(exporter->exportInProgress());
}

TEST(ZaltroExporter, MediaBaseName)
{
    Project saved(QStringLiteral("Intro"));
    auto spin = saved.animation(QStringLiteral("Spin"));
    auto untitled = saved.animation(QStringLiteral("Untitled Animation"));
    // Created outside any project, so there is no project name to fall back on.
    auto orphan = ZLAnimation::create();
    orphan->setName(QStringLiteral("Untitled Animation"));
    Project neverSaved(QStringLiteral("Untitled"));
    auto fresh = neverSaved.animation(QStringLiteral("Untitled Animation"));
    // A name given to the animation wins: "Spin" stays "Spin". The default "Untitled Animation"
    // gives way to the project's name, here "Intro" or "Untitled", and is kept only when there is
    // no project.
    const struct {
        std::shared_ptr<ZLAnimation> animation;
        const char* baseName;
    } cases[] = {{spin, "Spin"}, {untitled, "Intro"}, {orphan, "Untitled Animation"}, {fresh, "Untitled"}};
    for (const auto& entry : cases) {
        EXPECT_EQ(ZaltroExporter::mediaBaseName(*entry.animation), QString::fromUtf8(entry.baseName));
    }
}
