// Delivering an export's result into the user's folder: replaced and merged items, refused names,
// and clashes that leave the folder exactly as it was.
#include "app/shell/export/ExportDelivery.h"
#include "app/shell/export/ExportEndGuard.h"
#include "kit/export/ExportLeftovers.h"
#include "platform/foundation/Console.h"
#include "tests/app/shell/export/ExportSheetFixture.h"
#include "tests/support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QThread>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

using namespace exportsheettest;

namespace {

// Every item under `folder` with the contents of its files, for before/after comparisons.
QStringList treeOf(const QString& folder)
{
    // A folder has no contents to read, so it appears as its path with nothing after the equals
    // sign, such as "images=". Empty folders and hidden entries count too, so a leftover staging
    // folder would show up in a comparison.
    QStringList items;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        items << QDir(folder).relativeFilePath(path) + "=" + QString::fromUtf8(readFile(path));
    }
    // QDirIterator promises no order, so without the sort two equal folders could give different
    // lists.
    items.sort();
    return items;
}

} // namespace

// The two trees overlap in one top-level file and one folder, and each side also has items the
// other lacks. That way replacing, adding and keeping are all seen in a single merge, at the top
// and inside "images".
TEST(ExportDelivery, MergesReplacingFilesAndKeepingEverythingElse)
{
    QTemporaryDir result, destination;
    QDir(result.path()).mkpath("images/sub");
    writeFile(result.filePath("index.html"), "new page");
    writeFile(result.filePath("images/a.png"), "new a");
    writeFile(result.filePath("images/sub/b.png"), "new b");
    QDir(destination.path()).mkpath("images");
    writeFile(destination.filePath("index.html"), "old page");
    writeFile(destination.filePath("images/a.png"), "old a");
    writeFile(destination.filePath("images/mine.png"), "mine");
    writeFile(destination.filePath("notes.txt"), "mine");

    QString error;
    ASSERT_TRUE(ExportDelivery::mergeFolder(result.path(), destination.path(), &error)) << error.toStdString();
    // The expected list follows the sorted order of treeOf. A slash sorts before an equals sign,
    // so "images/sub/b.png=new b" comes before "images/sub=", and that before "images=".
    EXPECT_EQ(treeOf(destination.path()),
              (QStringList {"images/a.png=new a", "images/mine.png=mine", "images/sub/b.png=new b", "images/sub=", "images=",
                            "index.html=new page", "notes.txt=mine"}));
}

TEST(ExportDelivery, AClashLeavesTheFolderAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(const QString& destination)> prepare;
    };
    // The third case has "images" as a folder on both sides, so the clash appears only one level
    // down, at "images/sub". A check of the top-level names alone would miss it.
    const Case cases[] = {
        {"a file where the result has a folder",
         [](const QString& d) { writeFile(d + "/images", "a file"); }},
        {"a folder where the result has a file",
         [](const QString& d) { QDir(d).mkpath("index.html/inside"); }},
        {"a file in the way of a nested folder",
         [](const QString& d) { QDir(d).mkpath("images"); writeFile(d + "/images/sub", "a file"); }},
    };
    for (const Case& c : cases) {
        // Both folders are made anew for each case, so one case's clash cannot carry over into the
        // next.
        QTemporaryDir result, destination;
        QDir(result.path()).mkpath("images/sub");
        writeFile(result.filePath("index.html"), "new page");
        writeFile(result.filePath("images/sub/b.png"), "new b");
        writeFile(destination.filePath("keep.txt"), "mine");
        c.prepare(destination.path());
        // The snapshot is taken after the clashing item is in place, because that item has to
        // survive the refused merge as well.
        const QStringList before = treeOf(destination.path());
        bool cleared = false;
        QString error;
        // The callback stands for the moment just before items are moved into place. It must not
        // run here, since by then the clash should already have ended the merge.
        EXPECT_FALSE(ExportDelivery::mergeFolder(result.path(), destination.path(), &error, [&] { cleared = true; })) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_FALSE(cleared) << c.what << ": nothing is removed before the clash is known";
        EXPECT_EQ(treeOf(destination.path()), before) << c.what;
    }
}

TEST(ExportDelivery, DeliversAFileUnderItsOwnNameOnly)
{
    QTemporaryDir source, destination;
    writeFile(source.filePath("Spin.mov"), "new movie");
    writeFile(destination.filePath("Spin.mov"), "old movie");
    writeFile(destination.filePath("Other.mov"), "mine");
    QString error;
    // The returned path is the delivered file's place in the destination. An empty string stands
    // for failure, as the refused cases below check.
    EXPECT_EQ(ExportDelivery::deliverFile(source.filePath("Spin.mov"), destination.path(), &error),
              destination.filePath("Spin.mov"));
    EXPECT_EQ(treeOf(destination.path()), (QStringList {"Other.mov=mine", "Spin.mov=new movie"}));

    struct Case {
        const char* what;
        QString result;
        QString folder;
    };
    // One case each for a result that does not exist, a result of the wrong kind and a destination
    // that does not exist. The last one also shows that a missing destination is refused and not
    // created.
    const Case refused[] = {
        {"a missing result", source.filePath("Gone.mov"), destination.path()},
        {"a result that is a folder", source.path(), destination.path()},
        {"a missing destination", source.filePath("Spin.mov"), destination.filePath("nowhere")},
    };
    for (const Case& c : refused) {
        // Cleared for each case, so that a message left by the case before cannot pass for this
        // one's.
        error.clear();
        EXPECT_TRUE(ExportDelivery::deliverFile(c.result, c.folder, &error).isEmpty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Compared after all the refusals together: the earlier delivery is still intact, and since
    // treeOf lists hidden entries, no staging folder was left either.
    EXPECT_EQ(treeOf(destination.path()), (QStringList {"Other.mov=mine", "Spin.mov=new movie"}));
}

TEST(ExportDelivery, RefusesNamesThatLeaveTheFolder)
{
    // Besides absolute paths and those with "..", a path is refused when it is empty, is "." or
    // has an empty part: "a//b" has one in the middle and "a/" one at the end.
    const struct {
        const char* path;
        bool plain;
    } cases[] = {{"index.html", true}, {"images/a.png", true}, {"..", false}, {"../x", false}, {"images/../../x", false},
                 {"/etc/passwd", false}, {"", false}, {".", false}, {"a//b", false}, {"a/", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExportDelivery::isPlainRelativePath(QString::fromUtf8(c.path)), c.plain) << c.path;
    }

    // The destination is a folder inside the temporary one, so "../escaped.h" would land in
    // `parent`, where the test can look for it and where it is removed with the rest.
    QTemporaryDir parent;
    const QString destination = parent.filePath("chosen");
    QDir().mkpath(destination);
    QString error;
    // The acceptable "a.h" comes before the refused name. A writer that checked each name only on
    // reaching it would already have left "a.h" behind, and the emptiness check below would find
    // it.
    EXPECT_FALSE(ExportDelivery::writeFiles({{"a.h", "ok"}, {"../escaped.h", "no"}}, {"images"}, destination, &error));
    EXPECT_FALSE(QFileInfo::exists(parent.filePath("escaped.h")));
    EXPECT_TRUE(QDir(destination).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "all together or not at all";
}

TEST(ExportDelivery, FailuresNameTheSystemsReason)
{
    QTemporaryDir result, destination;
    // 4096 bytes against the limit of 1024 in the first case: the write starts and then fails
    // partway, as it does when a disk fills up. The other cases use RLIM_INFINITY, so the size
    // plays no part in them.
    writeFile(result.filePath("Show.mov"), QByteArray(4096, 'm'));
    writeFile(destination.filePath("a file"), "not a folder");
    const struct {
        const char* name;
        QString folder;
        rlim_t fileSizeLimit;
        const char* reason;
    } cases[] = {
        {"a full disk", destination.path(), 1024, "Could not write Show.mov: File too large"},
        {"a file as the folder", destination.filePath("a file"), RLIM_INFINITY, "is not a folder"},
        {"a folder that is not there", destination.filePath("gone"), RLIM_INFINITY, "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        QString delivered;
        {
            // The limit lives only in this block, around the delivery, so that it is gone before
            // the checks run and write their own output.
            const testsupport::FileSizeLimit limit(c.fileSizeLimit);
            delivered = ExportDelivery::deliverFile(result.filePath("Show.mov"), c.folder, &error);
        }
        EXPECT_TRUE(delivered.isEmpty());
        // Only part of the message is compared, as the rest may hold the temporary folder's path,
        // which differs from run to run.
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination.filePath("Show.mov")));
    }
    // "a file" was put there by the test itself and is the one entry that may remain after the
    // three failures.
    const QStringList left = QDir(destination.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{"a file"}) << "no staging folder stays behind";
}

// Which staging folders go is decided from the process id in the name or, where there is none,
// from whether the folder is empty. The dead id is one above pid_max and at least 32769: a pid_max
// of 4194304 gives 4194305, while text that is not a number counts as 0 and gives 32769.
TEST(ExportDelivery, StagingFoldersLeftByKilledDeliveriesAreSwept)
{
    QTemporaryDir result, destination;
    writeFile(result.filePath("page.html"), "page");
    // A process id that names no process: the largest id the system hands out, plus one.
    const QString deadPid = QString::number(std::max<qint64>(readFile("/proc/sys/kernel/pid_max").trimmed().toLongLong(), 32768) + 1);
    // Process 1 runs as long as the system does. The test's own id would not do for a live writer,
    // because its folders count as ended below, so 2 is taken when the test itself is process 1.
    const QString livePid = QString::number(QCoreApplication::applicationPid() == 1 ? 2 : 1);
    const struct {
        QString name;
        bool withFile;
        bool stays;
    } cases[] = {
        {".zaltro-export-" + deadPid + "-a1B2c3", true, false},   // its writer is gone
        {".zaltro-export-" + livePid + "-d4E5f6", true, true},    // its writer still runs
        {".zaltro-export-" + QString::number(QCoreApplication::applicationPid()) + "-r1S2t3", true, false},   // ours, ended
        {".zaltro-export-g7H8i9", false, false},                  // an older, empty one
        {".zaltro-export-j1K2l3", true, true},                    // an older one with something in it
        {".zaltro-exports", false, true},                         // not ours
    };
    for (const auto& c : cases) {
        QDir(destination.path()).mkpath(c.name);
        // The file makes the folder non-empty. This matters for the two names without a process
        // id: the empty one is swept, while the one with a file in it stays.
        if (c.withFile)
            writeFile(QDir(destination.filePath(c.name)).filePath("part"), "x");
    }
    QString error;
    // There is no separate call for sweeping: an ordinary merge into the folder does it along the
    // way, and still has to deliver its own page.
    ASSERT_TRUE(ExportDelivery::mergeFolder(result.path(), destination.path(), &error)) << error.toStdString();
    for (const auto& c : cases) {
        EXPECT_EQ(QFileInfo::exists(destination.filePath(c.name)), c.stays) << c.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(destination.filePath("page.html")));
}

// Two exports (of two documents) deliver into one folder at the same time: the second, starting
// while the first has staged its files and not yet moved them into place, leaves the first's
// staging folder alone, and both complete.
TEST(ExportDelivery, TwoDeliveriesIntoOneFolderAtOnceBothComplete)
{
    QTemporaryDir first, second, destination;
    writeFile(first.filePath("movie.mov"), "first movie");
    writeFile(second.filePath("other.mov"), "second movie");
    QDir(second.path()).mkpath("page");
    writeFile(second.filePath("page/index.html"), "second page");
    // The second delivery is tried with both kinds of result. For a folder its contents are
    // delivered and not the folder itself, so "page/index.html" arrives as "index.html".
    const struct {
        const char* what;
        QString result;
        QStringList delivered;
    } seconds[] = {
        {"a file", second.filePath("other.mov"), {"other.mov=second movie"}},
        {"a folder", second.filePath("page"), {"index.html=second page"}},
    };
    for (const auto& c : seconds) {
        SCOPED_TRACE(c.what);
        QTemporaryDir into;
        bool secondDelivered = false;
        QString secondError;
        QString error;
        // Running the second delivery inside the first one's callback fixes the overlap without
        // threads or waiting. Both belong to one process, so the process id alone cannot tell the
        // first one's staging folder, still in use, from a leftover that may be swept.
        const bool firstDelivered = ExportDelivery::mergeFolder(first.path(), into.path(), &error, [&] {
            secondDelivered = ExportDelivery::deliverExportResult(c.result, into.path(), &secondError);
        });
        EXPECT_TRUE(firstDelivered) << error.toStdString();
        EXPECT_TRUE(secondDelivered) << secondError.toStdString();
        QStringList expected = c.delivered;
        expected << "movie.mov=first movie";
        // The first movie is appended last, but treeOf sorts: "movie.mov" belongs before
        // "other.mov" and after "index.html".
        expected.sort();
        EXPECT_EQ(treeOf(into.path()), expected);
    }
}

// While a delivery writes beside its destination, a record names that destination, so that a
// launch after a kill finds its staging folder; the record goes with the delivery, however it ends.
TEST(ExportDelivery, ADeliveryRecordsItsDestinationWhileItWrites)
{
    QTemporaryDir result, destination;
    writeFile(result.filePath("page.html"), "page");
    const QDir records(ExportLeftovers::recordsFolder());
    // Reads the folder anew at each call, so the same function shows the records during a delivery
    // and after it.
    const auto recordTexts = [&records] {
        QStringList texts;
        for (const QString& name : records.entryList(QDir::Files | QDir::Hidden))
            texts << QString::fromUtf8(readFile(records.filePath(name)));
        return texts;
    };
    QStringList whileWriting;
    QString error;
    // The callback runs while the staged files still wait to be moved, which is when a kill would
    // leave a staging folder behind and the record is needed.
    ASSERT_TRUE(ExportDelivery::mergeFolder(result.path(), destination.path(), &error, [&] { whileWriting = recordTexts(); }))
        << error.toStdString();
    // Exactly one record is expected, holding the absolute path as its whole text. A record left
    // by another export would make this fail too.
    EXPECT_EQ(whileWriting, QStringList(QFileInfo(destination.path()).absoluteFilePath()));
    EXPECT_EQ(recordTexts(), QStringList());

    // A delivery that fails on a clash (a folder where the page goes) leaves no record either.
    QFile::remove(destination.filePath("page.html"));
    // The first merge delivered "page.html" as a file, which has to be removed above before a
    // folder of that name can be made.
    QDir(destination.path()).mkpath("page.html/inside");
    EXPECT_FALSE(ExportDelivery::mergeFolder(result.path(), destination.path(), &error));
    EXPECT_EQ(recordTexts(), QStringList());
}

TEST(ExportEndGuard, RunsItsCleanUpOnceOnTheMainThread)
{
    int runs = 0;
    {
        ExportEndGuard guard([&] { ++runs; });
        // The first call runs the clean-up at once, the second does nothing, and neither does the
        // destructor at the end of the block.
        guard.end();
        guard.end();
    }
    EXPECT_EQ(runs, 1) << "end() then destruction";
    {
        ExportEndGuard guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 2) << "destruction without a final report";

    // Let go on a worker thread: the clean-up waits for the main thread.
    std::atomic<bool> ranOnMain {false};
    auto guard = std::make_shared<ExportEndGuard>([&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); ++runs; });
    // The pointer is moved, so the worker holds the only reference and its reset destroys the
    // guard on that thread. The lambda has to be mutable for the reset to change its captured
    // pointer.
    std::thread worker([held = std::move(guard)]() mutable { held.reset(); });
    worker.join();
    // Still 2 after the join: the clean-up has been handed to the main thread, which handles no
    // events until the pump below.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return runs == 3; }));
    EXPECT_TRUE(ranOnMain.load());
}

// A completed result is delivered on a thread of its own, the window going on meanwhile; then, on
// the main thread, the step after a delivery and the clean-up run, in that order.
TEST(ExportEndGuard, DeliversOffTheMainThreadThenEndsOnIt)
{
    QStringList steps;
    std::atomic<bool> deliveredOffMain {false};
    auto guard = std::make_shared<ExportEndGuard>([&] { steps << "end"; });
    // The path need not exist, because the delivery function here only compares it. It does show
    // that the guard turns the file URL into a local path before handing it over.
    guard->endOnFinalReport(
        QFRenderState<QUrl>::completed(QUrl::fromLocalFile(QStringLiteral("/nowhere/result"))),
        [&deliveredOffMain](const QString& result) -> std::optional<QString> {
            deliveredOffMain = QThread::currentThread() != QCoreApplication::instance()->thread()
                && result == QStringLiteral("/nowhere/result");
            // No value means the delivery succeeded; a string would be its error message.
            return std::nullopt;
        },
        [&] { steps << "delivered"; });
    // Nothing ends before the main thread hears of the delivery, also when the caller lets go.
    EXPECT_FALSE(guard->hasEnded());
    // The test lets go while the delivery may still be under way. Both steps must come all the
    // same, and the clean-up must not run ahead of "delivered" because of it.
    guard.reset();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, QStringList({"delivered", "end"}));
    EXPECT_TRUE(deliveredOffMain.load());
}

// A Cancel that comes while a completed result is being delivered stops the delivery before it
// replaces anything: the folder stays as it was, the export ends cancelled and the step after a
// delivery never runs.
TEST(ExportEndGuard, ACancelDuringTheDeliveryLeavesTheFolderAsItWas)
{
    QTemporaryDir result;
    QTemporaryDir destination;
    writeFile(QDir(result.path()).filePath("page.html"), "new");
    writeFile(QDir(destination.path()).filePath("page.html"), "old");
    // Holds the delivery back until the cancel has been made, so the order is certain and does not
    // hang on timing. It is atomic because the delivery's thread reads it while the main thread
    // sets it.
    std::atomic<bool> mayDeliver {false};
    bool ended = false;
    bool delivered = false;
    const platform::console::Capture console;
    auto guard = std::make_shared<ExportEndGuard>([&] { ended = true; });
    guard->endOnFinalReport(
        QFRenderState<QUrl>::completed(QUrl::fromLocalFile(result.path())),
        [&mayDeliver, folder = destination.path()](const QString& from) -> std::optional<QString> {
            while (!mayDeliver)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QString error;
            // Nothing here passes the cancel on: the function calls deliverExportResult as for any
            // export, and the old page must survive even so.
            if (!ExportDelivery::deliverExportResult(from, folder, &error))
                return error;
            return std::nullopt;
        },
        [&] { delivered = true; });
    // The cancel has to come before `mayDeliver` is set; the other way round, the page could be
    // replaced before the cancel arrived.
    guard->cancelDelivery();
    mayDeliver = true;
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ended; }, 20000));
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(console.lines().contains("CANCELLED"));
    EXPECT_EQ(treeOf(destination.path()), QStringList({"page.html=old"}));
}
