// Video assets: reading the package's "videos" into working copies, importing movies, removing
// assets and deleting the managers' folders, with the order in which the main queue hears of it.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "platform/foundation/Console.h"
#include "kit/assets/WorkingCopyRoom.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/Uuid.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::FileWrapper;

// Both names have the shape a read accepts, a 36-character uuid and an extension. A name such as
// holiday.mov is skipped with a warning instead.
const QString kMovieA = QStringLiteral("2B000000-0000-4000-8000-00000000000A.mov");
const QString kMovieB = QStringLiteral("2B000000-0000-4000-8000-00000000000B.mp4");

// A file that cannot be opened gives the same empty array as an empty file, so the callers compare
// the result with contents known to have bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Blocks until the global thread pool has no task left, which is where the tests expect deletions
// to run. It does not run the main queue, so results due there still need pumping. A check that a
// file is gone comes after this call wherever the deletion is a background one.
void waitForBackgroundDeletions()
{
    QThreadPool::globalInstance()->waitForDone();
}

// Everything the main queue hears, in order.
class RecordingAssetDelegate : public AssetManagerDelegate {
public:
    // Keeps a reference to the caller's list, not a copy, so the list must outlive the delegate.
    // The fixture declares `events` before `delegate` for that.
    explicit RecordingAssetDelegate(QStringList& events)
        : m_events(events)
    {
    }
    // Additions must arrive on the main thread whichever thread copied the file. The removal below
    // has no such check, because remove() tells the delegate at once on the caller's thread.
    void didAddWithAssetIdentifier(const QString& identifier, AssetManager& manager) override
    {
        EXPECT_TRUE(platform::dispatch::isMainThread());
        m_events << QStringLiteral("add ") + identifier;
        lastManager = &manager;
    }
    void didRemoveWithAssetIdentifier(const QString& identifier, AssetManager&) override
    {
        m_events << QStringLiteral("remove ") + identifier;
    }
    // Used just to compare which manager called. The pointer owns nothing and says nothing about
    // whether that manager still lives.
    AssetManager* lastManager = nullptr;

private:
    QStringList& m_events;
};

// Gives each test a manager in a temporary folder of its own and one movie shared by the suite.
// Delegate calls, completions and the notification all append to the single list `events`, so a
// test checks their order by comparing one list. For a read that order is the additions, then
// "completion", then "notification".
class AssetManagerTest : public ::testing::Test {
protected:
    // The movie is made once for the suite because encoding is slow next to the tests. It needs
    // ffmpeg on the path and gives half a second at 10 frames a second, five frames of 64x48, so
    // copies of it are small.
    static void SetUpTestSuite()
    {
        s_movies = new QTemporaryDir;
        s_movie = s_movies->filePath(QStringLiteral("clip.mov"));
        const int status = QProcess::execute(QStringLiteral("ffmpeg"),
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=0.5:size=64x48:rate=10",
             "-pix_fmt", "yuv420p", "-c:v", "libx264", s_movie});
        ASSERT_EQ(status, 0) << "ffmpeg could not make the test movie";
    }
    static void TearDownTestSuite()
    {
        // Deleting the directory object removes the movie from the disk too, so no test may use
        // s_movie after this.
        delete s_movies;
        s_movies = nullptr;
    }

    void SetUp() override
    {
        manager = std::make_shared<AssetManager>(root.path());
        delegate = std::make_shared<RecordingAssetDelegate>(events);
        manager->setDelegate(delegate);
        // The handler compares the notification's object with the manager held when it fires, so a
        // notification of some other manager would fail the test. The handle has to be kept, as
        // the observation lasts no longer than it does.
        observer = platform::NotificationCenter::defaultCenter()->addObserver(
            AssetManager::initialFileWrapperReadCompletedNotification(),
            [this](const platform::Notification& notification) {
                events << QStringLiteral("notification");
                EXPECT_EQ(notification.object.get(), static_cast<const void*>(manager.get()));
            },
            manager.get());
    }
    // The observer goes before the manager it was registered for. The wait then lets the removal
    // of the manager's folder finish before the member `root` deletes the directory around it.
    // Tests that have already reset either pointer lose nothing, since a second reset does
    // nothing.
    void TearDown() override
    {
        observer.reset();
        manager.reset();
        waitForBackgroundDeletions();
    }

    // Starts a read and returns before its outcome is known. Tests then wait for "notification",
    // the last event of a read, so that everything before it is in the list.
    void read(const std::shared_ptr<FileWrapper>& videos)
    {
        manager->readAssetsFrom(videos, [this] { events << QStringLiteral("completion"); });
    }
    // Looks for the event anywhere in the list, so one left by an earlier read satisfies it at
    // once. A test that reads twice clears `events` in between. It returns false if the event has
    // not come within the limit, hence the ASSERT_TRUE around its calls.
    bool waitFor(const QString& event)
    {
        return testsupport::pumpEventsUntil([&] { return events.contains(event); }, 10000);
    }
    // Runs an import to its end and returns the outcome, or nullopt if none came within the limit,
    // so callers test the optional before they ask for success. Use it only where the main queue
    // may run: a test that must look at the state before the outcome arrives calls addAsset
    // itself.
    std::optional<AddAssetResult> import(const QString& source)
    {
        std::optional<AddAssetResult> result;
        manager->addAsset(source, [&](const AddAssetResult& outcome) {
            EXPECT_FALSE(result.has_value()) << "completion called twice";
            result = outcome;
            events << (outcome.isSuccess() ? QStringLiteral("success ") + outcome.asset()->identifier() : QStringLiteral("failure"));
        });
        testsupport::pumpEventsUntil([&] { return result.has_value(); }, 10000);
        // One more round of the main queue, while `result` is still in scope, gives a wrong second
        // call of the completion the chance to show up in the expectation above.
        testsupport::pumpEvents();
        return result;
    }

    // A manager made while something not to be trusted lies at its place's name in `parent`
    // keeps its copies in a private folder elsewhere, and says so; its sweeps and its end change
    // nothing in `watched` (what lies there, the user's folders it leads to) and leave nothing.
    void expectCopiesKeptApart(const QString& parent, const QStringList& watched)
    {
        // The path a manager would use if nothing stood in the way. The copies must not lie below
        // it, and the warning must name it.
        const QString fixed = QDir(parent).filePath(AssetManager::temporaryFolderName());
        // Listed before the new manager exists, so that what its constructor does to these folders
        // counts as a change too.
        std::vector<QStringList> before;
        for (const QString& path : watched)
            before.push_back(testsupport::treeListing(path));
        // QDir::System makes the listing include links whose target is missing, and Hidden
        // includes names that start with a dot. Without them such leftovers would go unseen.
        const auto entries = [&parent] { return QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
        const QStringList parentBefore = entries();
        // import() works on the member `manager`, so the fixture's own is set aside and put back
        // below. The manager made here has no delegate, so its import adds just a "success" line
        // to `events`.
        const std::shared_ptr<AssetManager> fixtureManager = std::exchange(manager, nullptr);
        {
            platform::console::Capture console;
            manager = std::make_shared<AssetManager>(parent);
            const QString folder = manager->tempDirectory();
            const QString place = QFileInfo(folder).absolutePath();
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_FALSE(folder.startsWith(fixed + QLatin1Char('/'))) << folder.toStdString();
            EXPECT_EQ(platform::privateFolderProblem(place), QString());
            EXPECT_EQ(platform::privateFolderProblem(folder), QString());
            // Exactly one line: the place is reported once when the manager is made, and nothing
            // else may be logged by then.
            EXPECT_EQ(console.lines().size(), 1) << console.lines().join(u'\n').toStdString();
            EXPECT_TRUE(console.lines().value(0).startsWith(
                QStringLiteral("WARNING: keeping working copies in %1, because %2 is not used: ").arg(place, fixed)))
                << console.lines().value(0).toStdString();
            // The first sweep meets a live manager with an empty folder, the second one that holds
            // a copy. Neither may take the folder, although it lies outside the usual place.
            AssetManager::cleanAllTempFiles(parent);
            waitForBackgroundDeletions();
            const std::optional<AddAssetResult> imported = import(s_movie);
            ASSERT_TRUE(imported && imported->isSuccess());
            EXPECT_TRUE(imported->asset()->managedPath().startsWith(folder + QLatin1Char('/')));
            EXPECT_EQ(testsupport::readFile(imported->asset()->managedPath()), testsupport::readFile(s_movie));
            AssetManager::cleanAllTempFiles(parent);
            waitForBackgroundDeletions();
            EXPECT_TRUE(QFileInfo::exists(imported->asset()->managedPath()));
            // The call gets just `parent`, yet the folder it has to remove is not at the usual
            // name there. The listing of `parent` after the block shows whether anything was left
            // behind.
            AssetManager::removeFoldersOfThisProcess(parent);
        }
        // Drops the last fixture reference to the manager made above, so its end runs here, before
        // the folders are compared. It also gives TearDown the original manager back.
        manager = fixtureManager;
        waitForBackgroundDeletions();
        for (size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(testsupport::treeListing(watched[int(i)]), before[i]) << watched[int(i)].toStdString();
        // Compared only now, because the private folder may stand beside `fixed` while the manager
        // lives. It must be gone once the manager has ended.
        EXPECT_EQ(entries(), parentBefore);
    }

    static QTemporaryDir* s_movies;
    static QString s_movie;
    // Members are destroyed in reverse order, so `root` goes last, after the manager whose folder
    // lies in it, and `events` outlives the delegate that refers to it.
    QTemporaryDir root;
    QStringList events;
    std::shared_ptr<AssetManager> manager;
    std::shared_ptr<RecordingAssetDelegate> delegate;
    std::unique_ptr<platform::NotificationCenter::ObserverHandle> observer;
};

QTemporaryDir* AssetManagerTest::s_movies = nullptr;
QString AssetManagerTest::s_movie;

TEST_F(AssetManagerTest, TheManagersFolderIsItsOwnInThePrivatePlace)
{
    // True before any read has been asked for. read() sets it to false, and it becomes true again
    // when the read has completed.
    EXPECT_TRUE(manager->initialFileWrapperReadCompleted());
    EXPECT_TRUE(QFileInfo(manager->tempDirectory()).isDir());
    const QFileInfo folder(manager->tempDirectory());
    // "<process id>-<uuid>": a launch of another instance can tell it is in use.
    const QString pidPrefix = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    // With process id 4242 the prefix is "4242-", five characters, and mid(5) leaves the uuid. A
    // sweep in another process reads the number to tell whether the owner still runs.
    ASSERT_TRUE(folder.fileName().startsWith(pidPrefix));
    EXPECT_TRUE(platform::isCanonicalUuidString(folder.fileName().mid(pidPrefix.size())));
    // The effective user id is part of the place's name, AssetManager-1000 for user 1000, so users
    // who share a temporary folder do not meet at the same name.
    EXPECT_EQ(QFileInfo(folder.absolutePath()).fileName(), QStringLiteral("AssetManager-%1").arg(::geteuid()));
    EXPECT_EQ(QFileInfo(folder.absolutePath()).absolutePath(), QFileInfo(root.path()).absoluteFilePath());
    // Neither the place nor the folder lets anyone else in.
    EXPECT_EQ(platform::privateFolderProblem(folder.absolutePath()), QString());
    EXPECT_EQ(platform::privateFolderProblem(folder.filePath()), QString());
    // Same process, user and parent, so only the uuid part can keep the two folders apart.
    const AssetManager other(root.path());
    EXPECT_NE(other.tempDirectory(), manager->tempDirectory());
}

TEST_F(AssetManagerTest, AnEmptyVideosDirectoryCompletesWithoutAssets)
{
    read(FileWrapper::makeDirectory());
    // The main queue has not run since read(), so the flag must still be false here even if the
    // work itself is already done.
    EXPECT_FALSE(manager->initialFileWrapperReadCompleted());
    ASSERT_TRUE(waitFor(QStringLiteral("notification")));
    EXPECT_TRUE(manager->initialFileWrapperReadCompleted());
    EXPECT_EQ(events, (QStringList{"completion", "notification"}));
    EXPECT_TRUE(manager->allAssets().empty());
}

TEST_F(AssetManagerTest, AReadWithoutAVideosDirectoryStillCompletes)
{
    // A null wrapper stands for a package without a videos directory. It has to finish with the
    // same two events as an empty directory, or whoever waits for the read would wait for good.
    read(nullptr);
    ASSERT_TRUE(waitFor(QStringLiteral("notification")));
    EXPECT_EQ(events, (QStringList{"completion", "notification"}));
    EXPECT_TRUE(manager->initialFileWrapperReadCompleted());
}

TEST_F(AssetManagerTest, EveryMovieFileOfThePackageBecomesAnAssetBeforeTheReadCompletes)
{
    // Four entries, of which two become assets: a real movie and a file that is none but has a
    // valid name. The folder is left out although its name is a uuid, and holiday.mov because its
    // name is not one.
    auto videos = FileWrapper::makeDirectory();
    videos->addRegularFile(readAll(s_movie), kMovieA);
    videos->addRegularFile("not really a movie", kMovieB);
    auto folder = FileWrapper::makeDirectory();
    folder->setPreferredFilename(QStringLiteral("2B000000-0000-4000-8000-00000000000C"));
    videos->addFileWrapper(folder);
    videos->addRegularFile("escape", QStringLiteral("holiday.mov"));

    // Captures from before the read starts, so that the warning for the skipped file cannot be
    // missed.
    platform::console::Capture console;
    read(videos);
    ASSERT_TRUE(waitFor(QStringLiteral("notification")));
    // Two additions, the completion and the notification make four. The order of the two additions
    // is left open, so the first two events are counted and looked up instead of being compared as
    // a list.
    ASSERT_EQ(events.size(), 4) << events.join(", ").toStdString();
    EXPECT_EQ(QStringList(events.mid(0, 2)).join(' ').count(QStringLiteral("add ")), 2);
    EXPECT_TRUE(events.contains(QStringLiteral("add ") + kMovieA));
    EXPECT_TRUE(events.contains(QStringLiteral("add ") + kMovieB));
    EXPECT_EQ(events.mid(2), (QStringList{"completion", "notification"}));
    EXPECT_EQ(delegate->lastManager, manager.get());
    EXPECT_TRUE(console.contains(QStringLiteral("WARNING: skipping the video holiday.mov: its name is not a video identifier")));

    ASSERT_EQ(manager->allAssets().size(), 2u);
    const std::shared_ptr<Asset> movie = manager->assetForIdentifier(kMovieA);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->managedPath(), QDir(manager->tempDirectory()).filePath(kMovieA));
    EXPECT_EQ(readAll(movie->managedPath()), readAll(s_movie));
    ASSERT_TRUE(movie->avAsset());
    EXPECT_EQ(movie->avAsset()->path(), movie->managedPath());
    EXPECT_TRUE(movie->avAsset()->hasVideo());
    const std::shared_ptr<Asset> other = manager->assetForIdentifier(kMovieB);
    ASSERT_TRUE(other);
    // Contents that cannot be played do not stop a file from becoming an asset with a working
    // copy. It just has no media asset, so users of avAsset() must expect null.
    EXPECT_FALSE(other->avAsset());
    EXPECT_EQ(readAll(other->managedPath()), QByteArray("not really a movie"));
    // The skipped file must not reach the folder either, as its name comes from the package and
    // not from the manager.
    EXPECT_FALSE(QFileInfo::exists(QDir(manager->tempDirectory()).filePath(QStringLiteral("holiday.mov"))));
}

TEST_F(AssetManagerTest, ASecondReadReplacesTheEntriesAndWorkingCopies)
{
    auto first = FileWrapper::makeDirectory();
    first->addRegularFile("first", kMovieB);
    read(first);
    ASSERT_TRUE(waitFor(QStringLiteral("notification")));
    // Holding the first asset keeps its memory in use, so the second cannot get the same address
    // and the comparison below really tells two objects apart.
    const std::shared_ptr<Asset> before = manager->assetForIdentifier(kMovieB);

    // Without this the wait below would find the first read's "notification" and return before the
    // second read had done anything.
    events.clear();
    auto second = FileWrapper::makeDirectory();
    second->addRegularFile("second", kMovieB);
    read(second);
    ASSERT_TRUE(waitFor(QStringLiteral("notification")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("add ") + kMovieB, "completion", "notification"}));
    // The identifier is the same in both reads, so the table must end with one entry that is a new
    // object, and the file of that name must hold the second contents.
    const std::shared_ptr<Asset> after = manager->assetForIdentifier(kMovieB);
    EXPECT_NE(after, before);
    EXPECT_EQ(manager->allAssets().size(), 1u);
    EXPECT_EQ(readAll(after->managedPath()), QByteArray("second"));
}

TEST_F(AssetManagerTest, ImportingAMovieCopiesItUnderANewIdentifier)
{
    const std::optional<AddAssetResult> result = import(s_movie);
    ASSERT_TRUE(result && result->isSuccess());
    const std::shared_ptr<Asset> asset = result->asset();
    // Eight, three times four and twelve upper-case hex digits with their dashes make 36
    // characters. The source's extension follows, and its name "clip" is not kept.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.mov$")).match(asset->identifier()).hasMatch())
        << asset->identifier().toStdString();
    EXPECT_EQ(asset->managedPath(), QDir(manager->tempDirectory()).filePath(asset->identifier()));
    EXPECT_EQ(readAll(asset->managedPath()), readAll(s_movie));
    ASSERT_TRUE(asset->avAsset());
    EXPECT_EQ(asset->avAsset()->path(), s_movie);   // the media asset reads the caller's file
    // The delegate hears of the asset before the caller's completion runs, so a completion can
    // count on the delegate already knowing it.
    EXPECT_EQ(events, (QStringList{QStringLiteral("add ") + asset->identifier(), QStringLiteral("success ") + asset->identifier()}));
    EXPECT_EQ(manager->assetForIdentifier(asset->identifier()), asset);
}

// The end of the process during an import (Choose Video… on a slow disk): the folder goes at once,
// while the copy is still held before its data, and the copy then stops instead of copying: the
// import fails, nothing of it is left, and the file queue is free for the end's wait.
TEST_F(AssetManagerTest, TheEndOfTheProcessStopsAnImportUnderWayAndRemovesItsFolder)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    // Runs on the thread that copies. It reports that the copy has got this far and then holds it
    // until `letGo` is set, which fixes the moment at which the process ends in this test.
    AssetManager::setBeforeCopying([&](const QString&) {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
    });
    // The hook is shared by all managers and refers to locals of this test. The guard is declared
    // after them, so it clears the hook before they are destroyed, also when an ASSERT returns
    // early.
    const auto noHook = qScopeGuard([] { AssetManager::setBeforeCopying({}); });
    // The flag changes under the mutex, so the waiting hook cannot check it and then miss the
    // signal.
    const auto release = [&] {
        std::lock_guard lock(mutex);
        letGo = true;
        changed.notify_all();
    };
    const QString folder = manager->tempDirectory();
    std::optional<AddAssetResult> result;
    // import() would pump until it had an outcome, and none can come while the copy is held.
    manager->addAsset(s_movie, [&](const AddAssetResult& outcome) { result = outcome; });
    {
        // Blocks the main thread until the copy is held. This works because the copy runs on
        // another thread; on the main one it would hang here.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "the working copy is made before its data";

    // On a thread of its own, so that an end that waited for the held copy fails the test instead
    // of hanging it.
    std::atomic<bool> ended{false};
    std::thread end([&] {
        AssetManager::removeFoldersOfThisProcess(root.path());
        ended = true;
    });
    // Pumping instead of joining puts a limit on the wait. The folder is checked before release(),
    // so it must be gone while the copy is still held.
    const bool endedWhileHeld = testsupport::pumpEventsUntil([&] { return ended.load(); }, 10000);
    EXPECT_TRUE(endedWhileHeld) << "the end waited for the copy";
    EXPECT_FALSE(QFileInfo::exists(folder));
    release();
    end.join();

    // First the file queue finishes, then the main queue is pumped to bring the outcome. The copy
    // was let go after its folder had been removed, so it has to fail rather than make the folder
    // again.
    manager->waitForPendingReads();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(result->isSuccess()) << "the copy went on after the end";
    EXPECT_TRUE(manager->allAssets().empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The place itself may stay but must be empty, which also rules out a partial copy written
    // next to the removed folder.
    EXPECT_EQ(QDir(QDir(root.path()).filePath(AssetManager::temporaryFolderName())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

// A package of the project holds every asset of the table: one that entered it on the file queue
// would be in a recovery copy taken before the main thread heard of it, a state the document was
// never seen in. The table changes in the main queue turn that tells the delegate.
TEST_F(AssetManagerTest, AnImportedMovieEntersTheTableInTheMainQueueTurnThatTellsOfIt)
{
    std::shared_ptr<Asset> inTableAtCompletion;
    bool completed = false;
    // The lookup happens inside the completion, so it shows whether the asset is in the table at
    // that very moment and not merely some time later.
    manager->addAsset(s_movie, [&](const AddAssetResult& outcome) {
        completed = true;
        if (outcome.isSuccess())
            inTableAtCompletion = manager->assetForIdentifier(outcome.asset()->identifier());
    });
    // Waits for the file queue without running the main queue. The copy is finished after this
    // line, but nobody has been told, so the table and the event list must both still be empty.
    manager->waitForPendingReads();
    EXPECT_TRUE(manager->allAssets().empty()) << "the file queue entered the import before the main queue heard of it";
    EXPECT_TRUE(events.isEmpty());

    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return completed; }, 10000));
    ASSERT_TRUE(inTableAtCompletion);
    EXPECT_EQ(manager->allAssets(), std::vector<std::shared_ptr<Asset>> {inTableAtCompletion});
    // Only the addition is listed because this completion, unlike the one in import(), records
    // nothing.
    EXPECT_EQ(events, QStringList {QStringLiteral("add ") + inTableAtCompletion->identifier()});
}

TEST_F(AssetManagerTest, WorkingCopiesTakeOnlyExtensionsThatCanNameAPackageFile)
{
    // The extension is kept as written, capitals included, or dropped altogether. It is dropped
    // where there is none, where the dot starts the name, where a letter is outside ASCII (the two
    // escaped bytes are one letter in UTF-8) and where it is too long, here 26 letters.
    const struct {
        const char* fileName;
        const char* extension;
    } cases[] = {
        {"clip.MP4", ".MP4"},
        {"clip", ""},
        {".hidden", ""},
        {"clip.m\xc3\xb6v", ""},
        {"clip.averyveryverylongextension", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString source = QDir(root.path()).filePath(QString::fromUtf8(c.fileName));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        file.close();
        const std::optional<AddAssetResult> result = import(source);
        ASSERT_TRUE(result && result->isSuccess());
        const QString identifier = result->asset()->identifier();
        // The uuid takes the first 36 characters, so what follows is the extension with its dot,
        // or nothing.
        EXPECT_EQ(identifier.mid(36), QString::fromUtf8(c.extension));
        // Four of the five cases have no extension, so the check must not require one.
        EXPECT_TRUE(platform::isUuidFileName(identifier, /*extensionRequired=*/false));
        EXPECT_FALSE(result->asset()->avAsset());   // any file that copies becomes an asset
    }
}

TEST_F(AssetManagerTest, AnImportWhoseCopyFailsReportsItAndAddsNothing)
{
    platform::console::Capture console;
    // The source does not exist, so the copy fails for a reason other than room. The caller learns
    // it from the result alone: nothing is logged, and neither the table nor the delegate hears of
    // it.
    const std::optional<AddAssetResult> result = import(QDir(root.path()).filePath(QStringLiteral("missing.mov")));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->isSuccess());
    EXPECT_EQ(result->error()->errorCase(), AssetManagerError::Case::cannotCopyToTempDirectory);
    EXPECT_FALSE(result->error()->payload().isEmpty());
    EXPECT_TRUE(manager->allAssets().empty());
    EXPECT_EQ(events, QStringList{"failure"});
    EXPECT_TRUE(console.lines().isEmpty());
}

// Working copies are as large as the videos: whatever the runtime folder (a small disk in memory)
// is, they go to the user's own place in the temporary folder, named and removed as ever, and
// the launch's sweep also clears what ended processes left in the runtime folder's place.
TEST_F(AssetManagerTest, WorkingCopiesGoToTheTemporaryFolderWhateverTheRuntimeFolder)
{
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporaryBefore = qgetenv("TMPDIR");
    // The environment belongs to the whole process, so the guard writes both values back even when
    // an ASSERT leaves the test early. Later tests would otherwise use folders that are gone.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        qputenv("TMPDIR", temporaryBefore);
    });
    const QString place = AssetManager::temporaryFolderName();
    // Linux gives out process ids up to 4194304 at most, so 999999999 cannot belong to a running
    // process and the folder counts as left behind.
    const QString stale = QStringLiteral("999999999-2B000000-0000-4000-8000-0000000000AA");
    const struct {
        const char* what;
        bool runtimeSet;
        mode_t runtimeMode;
    } cases[] = {
        {"a private runtime folder", true, 0700},
        {"a runtime folder open to others", true, 0755},
        {"no runtime folder", false, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary, runtime;
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), c.runtimeMode), 0);
        // Both variables are set before the manager is made, as its constructor chooses the place.
        // They are set anew for each case, because the directories of the case before are gone.
        qputenv("TMPDIR", temporary.path().toUtf8());
        if (c.runtimeSet)
            qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // A manager's folder left in the runtime folder's place by an ended process.
        ASSERT_TRUE(QDir().mkpath(QDir(runtime.path()).filePath(place + QLatin1Char('/') + stale)));
        // mkpath leaves the mode to the umask. Setting 0700 makes the place itself private, so the
        // cases differ only in the runtime folder around it.
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(runtime.path()).filePath(place)).constData(), 0700), 0);
        // Taken after the stale folder is planted, so that the later comparison shows only what
        // the manager and its import wrote.
        const QStringList runtimeListing = testsupport::treeListing(runtime.path());

        auto own = std::make_shared<AssetManager>();
        const QFileInfo folder(own->tempDirectory());
        EXPECT_EQ(folder.absolutePath(), QDir(temporary.path()).filePath(place));
        EXPECT_EQ(platform::privateFolderProblem(folder.filePath()), QString());
        std::optional<AddAssetResult> imported;
        own->addAsset(s_movie, [&](const AddAssetResult& result) { imported = result; });
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return imported.has_value(); }, 10000));
        ASSERT_TRUE(imported->isSuccess());
        const QString copy = imported->asset()->managedPath();
        EXPECT_EQ(QFileInfo(copy).absolutePath(), folder.absoluteFilePath());
        EXPECT_EQ(QFileInfo(copy).suffix(), QStringLiteral("mov"));
        EXPECT_EQ(testsupport::readFile(copy), testsupport::readFile(s_movie));
        EXPECT_EQ(testsupport::treeListing(runtime.path()), runtimeListing) << "nothing is written in the runtime folder";

        AssetManager::cleanAllTempFiles();
        waitForBackgroundDeletions();
        EXPECT_TRUE(QFileInfo::exists(copy)) << "a live manager's copies stay";
        // The stale folder may go only if the runtime folder is both set and private. In the first
        // case the right side is false and the folder must be gone; in the other two, mode 0755 or
        // no variable, it is true and the folder must still be there.
        EXPECT_EQ(QFileInfo::exists(QDir(runtime.path()).filePath(place + QLatin1Char('/') + stale)), c.runtimeMode != 0700 || !c.runtimeSet)
            << "an ended process's folder goes from a private runtime folder";
        // Removes the folder at once, with no wait needed before the check. The reset that follows
        // then ends a manager whose folder is already gone, which must be harmless.
        AssetManager::removeFoldersOfThisProcess();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath()));
        own.reset();
        waitForBackgroundDeletions();
    }
}

// A working copy that cannot fit (here a file size limit, which fails writes as a full disk
// does) is not made, and the room it needs, the folder and the room there are told: an import
// fails with them before it copies anything, a read of the package leaves the video out (known
// as the read begins, or when a copy under way finds no more room) and keeps no asset. With room,
// the same copies are made as ever.
TEST_F(AssetManagerTest, ACopyThatCannotFitIsRefusedNamingTheRoomItNeeds)
{
    const qint64 size = QFileInfo(s_movie).size();
    // Half the size serves as the limit below, so the movie has to be large enough for the half to
    // be a real amount and clearly less than the whole.
    ASSERT_GT(size, 1000);
    const QString folder = QFileInfo(root.path()).absoluteFilePath();
    // Stops right before the amount that is free, because that amount is not fixed when the text
    // is built. The tests below compare only the beginning and the end of the message.
    const QString needs = QStringLiteral("there is no room for its working copy: it needs %1 in %2, which has room for ")
                              .arg(WorkingCopyRoom::sizeText(size), folder);
    // The package is written to the disk and later opened from its path, so the read works on a
    // held file as it does for a project, not on bytes in memory.
    const QString package = QDir(root.path()).filePath(QStringLiteral("videos"));
    {
        const auto videos = FileWrapper::makeDirectory();
        videos->addRegularFile(testsupport::readFile(s_movie), kMovieA);
        videos->writeToPath(package);
    }
    enum class Limit { none, belowTheMovie, loweredDuringTheCopy };
    // Three rounds on one manager: no limit, a limit from the start, and one that comes after the
    // read has begun. Each must leave the folder and the table as it found them, or the next would
    // start from a different state.
    for (const Limit limit : {Limit::none, Limit::belowTheMovie, Limit::loweredDuringTheCopy}) {
        SCOPED_TRACE(int(limit));
        const QStringList before = testsupport::treeListing(manager->tempDirectory());
        platform::console::Capture console;
        std::optional<testsupport::FileSizeLimit> limited;
        if (limit == Limit::belowTheMovie)
            limited.emplace(rlim_t(size / 2));

        // An import: the copy is refused before it begins.
        const std::optional<AddAssetResult> imported = import(s_movie);
        ASSERT_TRUE(imported);
        if (limit == Limit::belowTheMovie) {
            // For a movie of 20000 bytes the limit is 10000, so the error says 20000 bytes needed
            // and 10000 free. The payload names the source, while folder() names the parent the
            // user chose and not the manager's own folder inside it.
            ASSERT_FALSE(imported->isSuccess());
            const AssetManagerError& error = *imported->error();
            EXPECT_EQ(error.errorCase(), AssetManagerError::Case::noRoomForWorkingCopy);
            EXPECT_EQ(error.payload(), s_movie);
            EXPECT_EQ(error.folder(), folder);
            EXPECT_EQ(error.bytesNeeded(), size);
            EXPECT_EQ(error.bytesFree(), size / 2);
        } else {
            ASSERT_TRUE(imported->isSuccess()) << imported->error()->description().toStdString();
            EXPECT_EQ(testsupport::readFile(imported->asset()->managedPath()), testsupport::readFile(s_movie));
            // The imported copy is taken away again, and its deletion waited for, so that it does
            // not show up in the comparison at the end of the round.
            manager->remove(imported->asset());
            waitForBackgroundDeletions();
        }

        // A read of the package. To lower the limit once the read has begun and before its copy,
        // the queue is first held by an import of a pipe that no one writes yet.
        const QString pipe = QDir(root.path()).filePath(QStringLiteral("held.mov"));
        std::optional<AddAssetResult> held;
        if (limit == Limit::loweredDuringTheCopy) {
            // Opening a pipe to read blocks until someone opens it to write. The import therefore
            // occupies the file queue, and the read asked for next has to wait behind it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            manager->addAsset(pipe, [&held](const AddAssetResult& result) { held = result; });
        }
        read(FileWrapper::readHeldFromPath(package));
        // Asked right after read() returns, before any copy can have been reported. In the third
        // round the limit is not in force yet, so nothing is known here and the problem must turn
        // up during the copy.
        const std::optional<QString> known = manager->workingCopyProblem(kMovieA);
        if (limit == Limit::loweredDuringTheCopy) {
            // The limit has to be in force before the pipe is opened and closed for writing, since
            // that gives the held import its end of file and lets the queue go on to the read.
            limited.emplace(rlim_t(size / 2));
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY));
            ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return held.has_value(); }, 10000));
            // Whether importing an empty pipe succeeds does not matter here. If it does, its asset
            // must go, or the table would not be empty at the end.
            if (held->isSuccess())
                manager->remove(held->asset());
            QFile::remove(pipe);
        }
        ASSERT_TRUE(waitFor(QStringLiteral("completion")));
        // Clears "completion", so that the wait in the next round cannot be satisfied by this one.
        events.clear();
        const std::optional<QString> problem = manager->workingCopyProblem(kMovieA);
        if (limit == Limit::none) {
            EXPECT_EQ(problem, std::nullopt);
            ASSERT_TRUE(manager->assetForIdentifier(kMovieA));
            EXPECT_EQ(testsupport::readFile(manager->assetForIdentifier(kMovieA)->managedPath()), testsupport::readFile(s_movie));
            manager->remove(manager->assetForIdentifier(kMovieA));
            waitForBackgroundDeletions();
        } else {
            // Both limits lead to the same message in the end; what differs is when it is known.
            // Only the limit set before the read is seen as the read begins.
            EXPECT_EQ(known.has_value(), limit == Limit::belowTheMovie) << "known as the read begins";
            ASSERT_TRUE(problem);
            EXPECT_TRUE(problem->startsWith(needs)) << problem->toStdString();
            EXPECT_TRUE(problem->endsWith(QStringLiteral(". Make room there and open the project again."))) << problem->toStdString();
            EXPECT_FALSE(manager->assetForIdentifier(kMovieA));
            // Exactly one warning, even though the problem was found at the start in one round and
            // during the copy in the other, and was also asked for twice.
            EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the video %1 is left out: ").arg(kMovieA) + *problem).size(), 1)
                << console.lines().join('\n').toStdString();
        }
        // Lifts the limit before the next round begins, which sets its own or none.
        limited.reset();
        waitForBackgroundDeletions();
        EXPECT_EQ(testsupport::treeListing(manager->tempDirectory()), before) << "no partial copy is left";
        EXPECT_TRUE(manager->allAssets().empty());
    }
}

// On a small disk (a tmpfs of 1 MiB, mounted where the test may) the room is what the disk has
// free: an import and a read of a video larger than that are refused naming it, while a sparse
// video whose data fits is copied, its holes kept as holes.
TEST_F(AssetManagerTest, OnASmallDiskTheRoomIsWhatTheDiskHasFree)
{
    QTemporaryDir disk;
    const QByteArray mountPoint = QFile::encodeName(disk.path());
    // The options give 1048576 bytes in all and let any user create files, as in the usual
    // temporary folder. Mounting needs privileges, so without them the test is skipped and not
    // failed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m,mode=1777") != 0)
        GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    // 2000000 bytes cannot fit into 1048576. The second video claims even more, 8000000, but holds
    // data only in its first bytes.
    const qint64 dense = 2'000'000;
    const qint64 sparse = 8'000'000;
    // Made after the mount, so that its folder lies on the small disk. The packages stay in
    // `root`, on the ordinary one.
    auto small = std::make_shared<AssetManager>(disk.path());
    // The manager's folder must be deleted before the disk is detached. The guard is declared
    // after `disk`, so it runs before QTemporaryDir removes the mount point, which it could not do
    // while something is mounted there.
    const auto unmount = qScopeGuard([&] {
        small.reset();
        waitForBackgroundDeletions();
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    const QString package = QDir(root.path()).filePath(QStringLiteral("videos"));
    ASSERT_TRUE(QDir().mkpath(package));
    testsupport::writeFile(QDir(package).filePath(kMovieA), QByteArray(int(dense), 'x'));
    {
        QFile file(QDir(package).filePath(kMovieB));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie header");
        // Enlarging the file beyond what was written leaves a hole: the size becomes 8000000,
        // while the disk stores little more than the header.
        ASSERT_TRUE(file.resize(sparse));
    }

    std::optional<AddAssetResult> imported;
    small->addAsset(QDir(package).filePath(kMovieA), [&](const AddAssetResult& result) { imported = result; });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return imported.has_value(); }, 10000));
    ASSERT_FALSE(imported->isSuccess());
    EXPECT_EQ(imported->error()->errorCase(), AssetManagerError::Case::noRoomForWorkingCopy);
    EXPECT_EQ(imported->error()->folder(), disk.path());
    EXPECT_EQ(imported->error()->bytesNeeded(), dense);
    // Only an upper bound can be given, as the file system and the manager's folder may use some
    // of the disk themselves.
    EXPECT_LE(imported->error()->bytesFree(), qint64(1) << 20);

    bool completed = false;
    const platform::console::Capture console;
    small->readAssetsFrom(FileWrapper::readHeldFromPath(package), [&completed] { completed = true; });
    // Known as the read begins, without pumping. Sizes are told in decimal units, so 2000000 bytes
    // read as 2.0 MB.
    const std::optional<QString> refused = small->workingCopyProblem(kMovieA);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("there is no room for its working copy: it needs 2.0 MB in %1, which has room for ").arg(disk.path())))
        << refused->toStdString();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return completed; }, 10000));
    EXPECT_FALSE(small->assetForIdentifier(kMovieA));
    // The video is eight times the size of the disk in its length alone, yet no problem is
    // reported, because the room is measured against its data and not its length.
    EXPECT_EQ(small->workingCopyProblem(kMovieB), std::nullopt);
    const std::shared_ptr<Asset> copied = small->assetForIdentifier(kMovieB);
    ASSERT_TRUE(copied);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copied->managedPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_size, sparse);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. 8000000
    // bytes stored in full would take 15625 of them; fewer than 2048 show that the holes were
    // kept.
    EXPECT_LT(qint64(info.st_blocks) * 512, qint64(1) << 20);
}

TEST_F(AssetManagerTest, AnImportThatFindsTheManagerGoneFailsOnTheMainQueue)
{
    std::optional<AddAssetResult> result;
    const QString folder = manager->tempDirectory();
    // The manager is let go straight after this call, so two outcomes are right, depending on
    // whether the file queue had already taken up the import. The test accepts either but checks
    // each in full.
    manager->addAsset(s_movie, [&](const AddAssetResult& outcome) { result = outcome; });
    observer.reset();
    manager.reset();
    // Neither addAsset nor the manager's end may call the completion directly. It has to wait for
    // the main queue, which has not run yet.
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return result.has_value(); }));
    if (result->isSuccess()) {
        // The import had already started: it held the manager until its completion had run.
        EXPECT_EQ(events, QStringList{QStringLiteral("add ") + result->asset()->identifier()});
    } else {
        ASSERT_TRUE(result->error());
        // The error differs from that of a failed copy: it says that nothing could be made of the
        // source, and names it, because no manager was left to hold an asset.
        EXPECT_EQ(result->error()->errorCase(), AssetManagerError::Case::cannotCreateAssetFromURL);
        EXPECT_EQ(result->error()->payload(), s_movie);
        EXPECT_TRUE(events.isEmpty());
    }
    waitForBackgroundDeletions();
    EXPECT_FALSE(QFileInfo::exists(folder));   // the folder goes with the manager
}

TEST_F(AssetManagerTest, AnImportCalledDuringAReadRunsAfterIt)
{
    auto videos = FileWrapper::makeDirectory();
    // The number fills the last two digits of the uuid, so 7 gives a name ending in 07.mov. The
    // files are large enough that the read is likely to be under way when the import is asked for.
    for (int i = 0; i < 8; ++i)
        videos->addRegularFile(QByteArray(64 * 1024, char(i)), QStringLiteral("2B000000-0000-4000-8000-0000000001%1.mov").arg(i, 2, 10, QLatin1Char('0')));
    read(videos);
    const std::optional<AddAssetResult> result = import(s_movie);
    ASSERT_TRUE(result && result->isSuccess());
    // Eight additions, completion and notification make ten for the read; the import's addition
    // and success make twelve. Skipping the first eight leaves the four whose order is fixed: the
    // read is announced in full before the import adds anything.
    ASSERT_EQ(events.size(), 12);
    EXPECT_EQ(events.mid(8), (QStringList{"completion", "notification", QStringLiteral("add ") + result->asset()->identifier(),
                                           QStringLiteral("success ") + result->asset()->identifier()}));
}

TEST_F(AssetManagerTest, LookupsOfNothingFindNothing)
{
    EXPECT_EQ(manager->assetForIdentifier(std::nullopt), nullptr);
    EXPECT_EQ(manager->assetForIdentifier(kMovieA), nullptr);
    // This overload takes a finished asset and enters it at once, with no copy and no wait. The
    // lookups are then repeated, since in an empty table they would find nothing whatever they
    // compared.
    manager->addAsset(std::make_shared<Asset>(kMovieA, QString()));
    EXPECT_EQ(manager->assetForIdentifier(std::nullopt), nullptr);
    EXPECT_EQ(manager->assetForIdentifier(kMovieB), nullptr);
    EXPECT_TRUE(manager->assetForIdentifier(kMovieA));
}

TEST_F(AssetManagerTest, RemovingDeletesTheWorkingCopyAndTellsTheDelegateEvenForAnAssetNotHeld)
{
    const std::optional<AddAssetResult> imported = import(s_movie);
    ASSERT_TRUE(imported && imported->isSuccess());
    events.clear();
    const std::shared_ptr<Asset> held = imported->asset();
    // The table and the delegate are dealt with before remove() returns, while the file is deleted
    // in the background. That is why the event is checked here and the file only after the wait.
    manager->remove(held);
    EXPECT_EQ(events, QStringList{QStringLiteral("remove ") + held->identifier()});   // at once, on the caller's thread
    EXPECT_FALSE(manager->assetForIdentifier(held->identifier()));

    const QString stray = QDir(manager->tempDirectory()).filePath(kMovieB);
    QFile file(stray);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This asset was never in the manager's table. Removing it must still delete the file at its
    // path and tell the delegate, so callers need not check first whether the manager holds it.
    manager->remove(std::make_shared<Asset>(kMovieB, stray));
    EXPECT_EQ(events.last(), QStringLiteral("remove ") + kMovieB);
    waitForBackgroundDeletions();
    EXPECT_FALSE(QFileInfo::exists(held->managedPath()));
    EXPECT_FALSE(QFileInfo::exists(stray));
    // The import copied the movie, so removing the asset may touch the copy but not the user's own
    // file.
    EXPECT_TRUE(QFileInfo::exists(s_movie));
}

TEST_F(AssetManagerTest, CleaningDeletesOnlyTheFoldersNoLiveManagerOwns)
{
    auto other = std::make_shared<AssetManager>(root.path());
    // Has the form of a manager's folder, with a process id that cannot be in use. The folder
    // inside it makes sure that removal works on folders that are not empty.
    const QString stale = QDir(root.path()).filePath(AssetManager::temporaryFolderName() + QStringLiteral("/999999999-2B000000-0000-4000-8000-0000000000FF"));
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/inner")));

    AssetManager::cleanAllTempFiles(root.path());
    waitForBackgroundDeletions();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(manager->tempDirectory()).isDir());
    EXPECT_TRUE(QFileInfo(other->tempDirectory()).isDir());

    // Closing a document deletes its manager's folder; the other stays.
    other->cleanupTempDirectory();
    waitForBackgroundDeletions();
    EXPECT_FALSE(QFileInfo::exists(other->tempDirectory()));
    EXPECT_TRUE(QFileInfo(manager->tempDirectory()).isDir());
    // The path is kept because the manager cannot be asked once it is gone.
    const QString folder = manager->tempDirectory();
    other.reset();   // the second removal finds nothing
    manager.reset();
    waitForBackgroundDeletions();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A second running instance cleans at its launch: the working copies of the first stay.
TEST_F(AssetManagerTest, CleaningSparesTheFoldersOfOtherRunningProcesses)
{
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    // QProcess reports the id as 0 when no program runs, and 0 would not do as the id of an ended
    // process. The fallback is a number no process can have.
    const QString endedPid = QString::number(ended.processId() ? ended.processId() : 999999999);
    // A process killed whose parent has not waited for it yet (a zombie) has ended all the same.
    const pid_t unwaited = ::fork();
    // The child leaves through _exit, which runs no destructors or exit handlers. A normal exit
    // could delete the temporary folders that the test in the parent is still using.
    if (unwaited == 0)
        ::_exit(0);
    ASSERT_GT(unwaited, 0);
    siginfo_t exited {};
    // WNOWAIT waits for the child to end but leaves it unreaped, so its id still exists while the
    // sweep runs. A sweep that only asked whether the id exists would take it for running.
    ASSERT_EQ(::waitid(P_PID, id_t(unwaited), &exited, WEXITED | WNOWAIT), 0);

    const QDir folders(QDir(root.path()).filePath(AssetManager::temporaryFolderName()));
    // Kept are the folder of the running sleep and two names without a process id in front, one of
    // which starts with the bare dash. Removed are those of the finished process and of the
    // zombie.
    const struct {
        QString name;
        bool kept;
    } cases[] = {
        {QString::number(running.processId()) + QStringLiteral("-2B000000-0000-4000-8000-000000000001"), true},
        {endedPid + QStringLiteral("-2B000000-0000-4000-8000-000000000002"), false},
        {QStringLiteral("2B000000-0000-4000-8000-000000000003"), true},   // no name a manager makes
        {QStringLiteral("-2B000000-0000-4000-8000-000000000004"), true},
        {QString::number(unwaited) + QStringLiteral("-2B000000-0000-4000-8000-000000000005"), false},
    };
    for (const auto& folder : cases) {
        ASSERT_TRUE(QDir().mkpath(folders.filePath(folder.name) + QStringLiteral("/inner")));
    }

    AssetManager::cleanAllTempFiles(root.path());
    waitForBackgroundDeletions();
    for (const auto& folder : cases) {
        EXPECT_EQ(QFileInfo::exists(folders.filePath(folder.name)), folder.kept) << folder.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(manager->tempDirectory()).isDir());

    // At the end of the process its own folders go, live or not, and only those.
    AssetManager::removeFoldersOfThisProcess(root.path());
    EXPECT_FALSE(QFileInfo::exists(manager->tempDirectory()));
    EXPECT_TRUE(QFileInfo::exists(folders.filePath(cases[0].name)));
    running.kill();
    running.waitForFinished();
    ::waitpid(unwaited, nullptr, 0);
}

} // namespace

namespace {

// Higher than the ids Linux gives out, so folders with this prefix count as left behind.
const QString kEndedProcess = QStringLiteral("999999999");

// For 7 this gives a name ending in 000000000007. Two digits are filled in, so n has to stay
// between 0 and 99 for the last group to keep its twelve digits.
QString endedManagerFolder(int n)
{
    return kEndedProcess + QStringLiteral("-2B000000-0000-4000-8000-0000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The link is made even if the target does not exist, but fails if something already stands at
// `at`. The ASSERT ends only this function, so a caller goes on after a failure that is already
// recorded.
void plantLinkAt(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

// A folder of the user's that no clean-up of working copies may reach: a project and notes, and a
// folder named as a manager's of an ended process.
class UsersOwnFolder {
public:
    UsersOwnFolder()
    {
        // The third folder is bait: a sweep that followed a link into this directory would see a
        // name it removes, and the listing taken before would no longer match.
        for (const QString& folder : {QStringLiteral("Poster.zaltro"), QStringLiteral("notes"), endedManagerFolder(1)})
            QDir().mkpath(m_dir.filePath(folder));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("Poster.zaltro/canvas.json")), "{}");
        testsupport::writeFile(m_dir.filePath(QStringLiteral("notes/today.txt")), "keep me");
        testsupport::writeFile(m_dir.filePath(endedManagerFolder(1) + QStringLiteral("/movie.mov")), "frames");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace

// The launch's sweep removes, in the user's own place, only the folders managers make, and takes a
// link away without reaching what it names.
TEST_F(AssetManagerTest, TheSweepRemovesOnlyManagersFoldersAndNeverFollowsALink)
{
    const UsersOwnFolder users;
    const QDir place(QDir(root.path()).filePath(AssetManager::temporaryFolderName()));
    // `make` plants each entry and `kept` tells whether it must survive. Links occur in three
    // positions: directly inside a manager's folder, as the entry itself under a manager's name,
    // and deeper down to both a folder and a file. The names that survive miss the form by a word,
    // an extension or the process id.
    const struct {
        QString name;
        std::function<void(const QString&)> make;
        bool kept;
    } cases[] = {
        {endedManagerFolder(2),
         [&](const QString& path) {
             ASSERT_TRUE(QDir().mkpath(path));
             testsupport::writeFile(path + QStringLiteral("/movie.mov"), "frames");
             plantLinkAt(users.path(), path + QStringLiteral("/project"));
         },
         false},
        {endedManagerFolder(3), [&](const QString& path) { plantLinkAt(users.path(), path); }, false},
        {endedManagerFolder(4),
         [&](const QString& path) {
             ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/a/b")));
             plantLinkAt(users.path() + QStringLiteral("/notes"), path + QStringLiteral("/a/b/notes"));
             plantLinkAt(users.path() + QStringLiteral("/notes/today.txt"), path + QStringLiteral("/a/today.txt"));
         },
         false},
        {QStringLiteral("notes"), [](const QString& path) { QDir().mkpath(path); testsupport::writeFile(path + QStringLiteral("/today.txt"), "mine"); }, true},
        {kEndedProcess + QStringLiteral("-holiday"), [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, true},
        {endedManagerFolder(5) + QStringLiteral(".mov"), [](const QString& path) { testsupport::writeFile(path, "frames"); }, true},
        {QStringLiteral("2B000000-0000-4000-8000-000000000006"), [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, true},
        {QStringLiteral("link-to-notes"), [&](const QString& path) { plantLinkAt(users.path() + QStringLiteral("/notes"), path); }, true},
    };
    for (const auto& entry : cases)
        entry.make(place.filePath(entry.name));
    // Taken after the links are planted and before the sweep, so it shows just what the sweep does
    // on the far side of them.
    const QStringList usersBefore = testsupport::treeListing(users.path());

    AssetManager::cleanAllTempFiles(root.path());
    waitForBackgroundDeletions();
    for (const auto& entry : cases) {
        const QFileInfo info(place.filePath(entry.name));
        // exists() follows a link and is false when the target is gone, while isSymLink() looks at
        // the entry itself. Together they tell whether something is still at the name, even a link
        // that leads nowhere.
        EXPECT_EQ(info.exists() || info.isSymLink(), entry.kept) << entry.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(manager->tempDirectory()).isDir());
    EXPECT_EQ(testsupport::treeListing(users.path()), usersBefore);
}

// What the user's own account may find at the place's name: a link (to a folder holding a project
// and notes) and a folder of the user's that others may enter.
TEST_F(AssetManagerTest, APlaceThatIsALinkOrOpenToOthersIsPassedOver)
{
    const UsersOwnFolder users;
    {
        SCOPED_TRACE("a link in its place");
        QTemporaryDir parent;
        plantLinkAt(users.path(), QDir(parent.path()).filePath(AssetManager::temporaryFolderName()));
        // Watches both ends: the link must stay as it is, and nothing may change in the folder it
        // leads to.
        expectCopiesKeptApart(parent.path(), {users.path(), QDir(parent.path()).filePath(AssetManager::temporaryFolderName())});
    }
    {
        SCOPED_TRACE("a folder of ours open to others");
        QTemporaryDir parent;
        const QString fixed = QDir(parent.path()).filePath(AssetManager::temporaryFolderName());
        // A folder that the sweep would remove from a place it accepts. That it survives shows
        // that the whole place was passed over.
        ASSERT_TRUE(QDir().mkpath(QDir(fixed).filePath(endedManagerFolder(7))));
        testsupport::writeFile(QDir(fixed).filePath(endedManagerFolder(7) + QStringLiteral("/movie.mov")), "frames");
        // Done last, and explicitly, because mkpath leaves the mode to the umask. With 0755 others
        // can enter though not write, and that is already enough for the place to be refused.
        ASSERT_EQ(::chmod(QFile::encodeName(fixed).constData(), 0755), 0);
        expectCopiesKeptApart(parent.path(), {users.path(), fixed});
    }
}

// What another local user may leave at the place's name in the shared temporary folder.
TEST_F(AssetManagerTest, APlaceAnotherUserMadeOrLinkedIsPassedOverAndLeftAsItIs)
{
    const UsersOwnFolder users;
    const QByteArray target = QFile::encodeName(users.path());
    enum class Setup { TheirFolder, TheirLink, TheirFolderWithLinks };
    const struct {
        const char* name;
        Setup setup;
    } cases[] = {
        {"the place made by another user", Setup::TheirFolder},
        {"a link of theirs in its place", Setup::TheirLink},
        {"a folder of theirs with links inside", Setup::TheirFolderWithLinks},
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        // A new shared folder for each case, since what the other user leaves in one would be in
        // the way of the next.
        testsupport::SharedFolder shared;
        ASSERT_TRUE(shared.isValid());
        const QString fixed = shared.filePath(AssetManager::temporaryFolderName());
        const QByteArray place = QFile::encodeName(fixed);
        const QByteArray folder = QFile::encodeName(QDir(fixed).filePath(endedManagerFolder(8)));
        const QByteArray file = QFile::encodeName(QDir(fixed).filePath(endedManagerFolder(8) + QStringLiteral("/movie.mov")));
        const QByteArray inner = QFile::encodeName(QDir(fixed).filePath(endedManagerFolder(8) + QStringLiteral("/project")));
        const QByteArray linked = QFile::encodeName(QDir(fixed).filePath(endedManagerFolder(9)));
        // The paths are encoded beforehand, so the step itself consists of system calls and a true
        // or false result. False stands for the first call that failed.
        const testsupport::OtherUserStep step = testsupport::runAsOtherUser([&] {
            switch (hostile.setup) {
            case Setup::TheirFolder: {
                if (::mkdir(place.constData(), 0755) != 0 || ::mkdir(folder.constData(), 0755) != 0)
                    return false;
                // O_EXCL makes the call fail if the file already exists, so success means that the
                // other user created it.
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                return fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
            }
            case Setup::TheirLink:
                return ::symlink(target.constData(), place.constData()) == 0;
            case Setup::TheirFolderWithLinks:
                // mkdir cuts its mode by the umask, so chmod follows to open both folders to
                // everyone. Here the place can be entered and written by the test's own user, and
                // is to be refused all the same.
                return ::mkdir(place.constData(), 0777) == 0 && ::chmod(place.constData(), 0777) == 0 && ::mkdir(folder.constData(), 0777) == 0
                    && ::chmod(folder.constData(), 0777) == 0 && ::symlink(target.constData(), inner.constData()) == 0
                    && ::symlink(target.constData(), linked.constData()) == 0;
            }
            return false;
        });
        // Without the rights to act as someone else the situation cannot be set up, so the test is
        // skipped. A step that ran but failed is an error and is caught by the next line.
        if (step == testsupport::OtherUserStep::NoOtherUser)
            GTEST_SKIP() << "needs to act as another user (run as root)";
        ASSERT_EQ(step, testsupport::OtherUserStep::Done);
        expectCopiesKeptApart(shared.path(), {users.path(), fixed});
    }
}

// The room a working copy needs against the room there is, as the user reads it: two sizes that
// differ never read as one.
TEST(WorkingCopyRoom, TheSizesNeededAndFreeReadApartWhereTheyDiffer)
{
    struct Case {
        qint64 needed;
        qint64 free;
        const char* told;
    };
    // One decimal is the normal form, and more are added to both sizes until the texts differ:
    // 3249000 and 3200000 would both read 3.2 MB, so they get two. A difference of one byte takes
    // six decimals in MB and nine in GB. Sizes in different units already read apart, and equal
    // sizes keep one decimal.
    const Case cases[] = {
        {19'300'000, 8'400'000, "it needs 19.3 MB in /tmp, which has room for 8.4 MB"},
        {3'249'000, 3'200'000, "it needs 3.25 MB in /tmp, which has room for 3.20 MB"},
        {3'200'001, 3'200'000, "it needs 3.200001 MB in /tmp, which has room for 3.200000 MB"},
        {2'000'000'001, 2'000'000'000, "it needs 2.000000001 GB in /tmp, which has room for 2.000000000 GB"},
        {1'000'000, 999'999, "it needs 1.0 MB in /tmp, which has room for 1000.0 kB"},
        {4'096, 0, "it needs 4.1 kB in /tmp, which has room for 0 bytes"},
        {512, 511, "it needs 512 bytes in /tmp, which has room for 511 bytes"},
        {3'200'000, 3'200'000, "it needs 3.2 MB in /tmp, which has room for 3.2 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.needed) + " against " + std::to_string(c.free));
        EXPECT_EQ(WorkingCopyRoom::needText(c.needed, QStringLiteral("/tmp"), c.free).toStdString(), c.told);
    }
}
