// Recovery copies kept current in the background: an edit is in its document's copy a moment
// later, whatever ends the process afterwards (a kill included); a copy written again links the
// images it did not change; a document whose edits are all in its package keeps no copy.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDRecoveryKeeper.h"
#include "app/shell/ZLDRecoverySnapshot.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/shell/AnimatedImagesProject.h"
#include "tests/support/LowOpenFileLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// Recovery places and settings cleared before and after; packages are made beside the recovery
// folder (on its disk), where the copy can link their files.
struct KeeperTestScope {
    KeeperTestScope()
    {
        clearSettings();
        removeRecoveryPlaces();
    }
    ~KeeperTestScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        removeRecoveryPlaces();
        clearSettings();
        // Also the folders of the process a death test killed.
        const QDir parent(QFileInfo(ZLDRecoveryCopies::folder()).absolutePath());
        for (const QString& name : parent.entryList({QStringLiteral("keeper-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(parent.filePath(name)).removeRecursively();
    }
    static void removeRecoveryPlaces()
    {
        for (const QString& place : ZLDRecoveryCopies::folders())
            QDir(place).removeRecursively();
    }
    static QString besideTheRecoveryFolder()
    {
        const QString parent = QFileInfo(ZLDRecoveryCopies::folder()).absolutePath();
        QDir().mkpath(parent);
        return parent + QStringLiteral("/keeper-XXXXXX");
    }
    QTemporaryDir folder {besideTheRecoveryFolder()};
};

// An image of noise, which no compression makes much smaller than its pixels.
QImage noiseImage(int side)
{
    QImage noise(side, side, QImage::Format_ARGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = (state = state * 1664525u + 1013904223u) | 0xff000000u;
    }
    return noise;
}

// A package "Kept.zaltro" holding one image (a red dot, or noise `noiseSide` pixels square).
QString writeKeptPackage(const QString& folder, int noiseSide = 0)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Kept.zaltro"));
    const QString image = QDir(folder).filePath(QStringLiteral("dot.png"));
    QImage dot(8, 8, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    EXPECT_TRUE((noiseSide > 0 ? noiseImage(noiseSide) : dot).save(image));
    // Its window adds the image as a user would.
    const ZLAppDelegate windows;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const std::shared_ptr<ZLDocument> document = documents.newDocument();
    documents.windowControllerOf(document)->addImagesAsMask({image}, false);
    ZLDocumentController::setSaveChooser([&path](const QString&) { return path; });
    EXPECT_TRUE(documents.saveDocument(document));
    ZLDocumentController::setSaveChooser(nullptr);
    documents.closeDocument(document);
    return path;
}

void editWidth(const std::shared_ptr<ZLDocument>& document, double width)
{
    document->project()->canvas()->setSize(QSizeF(width, 700));
    document->updateChangeCount(platform::Document::ChangeType::Done);
}

// Two looks: the first sees the change, the second (the change resting) writes the copy.
void letTheKeeperLook(ZLDRecoveryKeeper& keeper)
{
    keeper.lookAtDocuments();
    keeper.lookAtDocuments();
    keeper.waitForWrites();
}

struct stat statusOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

QString onlyFileIn(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files.front()) : QString();
}

// A launched application with the package open, its keeper driven by hand.
struct Launched {
    explicit Launched(const QString& package)
    {
        delegate.setQuitHandler([] {});
        delegate.applicationDidFinishLaunching({package});
        delegate.recoveryKeeper().stop();
        // Whether a snapshot counts as costly depends on the machine: these tests pace by hand.
        delegate.recoveryKeeper().setSnapshotBudget(std::chrono::hours(1));
        document = ZLDocumentController::shared().documents().front();
    }
    ZLAppDelegate delegate;
    std::shared_ptr<ZLDocument> document;
};

// A document of 30 elements read 3 to a part, its keeper paced by a processor time that grows by
// `partCost` at each reading (a part costs that much) and a clock that stands still.
struct ReadInParts {
    explicit ReadInParts(const QString& package)
        : app(package)
        , keeper(app.delegate.recoveryKeeper())
    {
        keeper.setSnapshotBudget(ZLDRecoveryKeeper::kDefaultSnapshotBudget);
        keeper.setElementsPerPart(3);
        keeper.setClocks({[this] { return processor += partCost; }, [this] { return now; }});
        const std::shared_ptr<ZLCanvasElement> canvas = app.document->project()->canvas();
        for (int i = 0; i < 30; ++i)
            canvas->insertSubelement(ZLImageElement::create(), canvas->subelementCount());
    }
    // The parts of the snapshot being taken, each after an edit when asked; then its write.
    void takeParts(bool editBetween)
    {
        for (int part = 0; keeper.isTakingSnapshot(); ++part) {
            ASSERT_LT(part, 1000) << "the snapshot never ends";
            if (editBetween)
                editWidth(app.document, ++width);
            keeper.takeNextPart();
        }
        keeper.waitForWrites();
    }
    // A first copy taken at rest, then a snapshot given up on because the document changed
    // between every two parts: the next look while the changes go on takes it whole.
    void copyThenGiveUpInParts()
    {
        editWidth(app.document, width);
        letTheKeeperLook(keeper);
        takeParts(false);
        ASSERT_TRUE(keeper.copyOf(app.document));
        copy = keeper.copyOf(app.document)->package;
        editWidth(app.document, ++width);
        letTheKeeperLook(keeper);
        takeParts(true);
    }
    Launched app;
    ZLDRecoveryKeeper& keeper;
    std::chrono::nanoseconds partCost = std::chrono::milliseconds(1);
    std::chrono::nanoseconds processor {0};
    std::chrono::nanoseconds now {0};
    double width = 1111;
    QString copy;   // the package of the first copy
};

} // namespace

TEST(ZLDRecoveryKeeper, AnEditIsInTheCopyAMomentLaterUntilItIsSavedOrClosed)
{
    enum class Ending { Saved, Closed, Reverted };
    for (const Ending ending : {Ending::Saved, Ending::Closed, Ending::Reverted}) {
        SCOPED_TRACE(int(ending));
        const KeeperTestScope scope;
        ScriptedAlerts alerts;
        const QString package = writeKeptPackage(scope.folder.path());
        Launched app(package);
        ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
        letTheKeeperLook(keeper);
        EXPECT_FALSE(keeper.copyOf(app.document)) << "nothing to keep before an edit";

        editWidth(app.document, 1111);
        ASSERT_TRUE(app.document->isDocumentEdited());
        keeper.lookAtDocuments();
        keeper.waitForWrites();
        EXPECT_FALSE(keeper.copyOf(app.document)) << "the first look waits for the changes to rest";
        keeper.lookAtDocuments();
        keeper.waitForWrites();
        const std::optional<ZLDRecoveryCopies::Copy> copy = keeper.copyOf(app.document);
        ASSERT_TRUE(copy);
        EXPECT_EQ(storedCanvasWidth(copy->package), 1111.0);
        EXPECT_EQ(copy->originalPath, std::optional<QString>(package));

        // A later edit goes into the same copy.
        editWidth(app.document, 2222);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(app.document));
        EXPECT_EQ(keeper.copyOf(app.document)->package, copy->package);
        EXPECT_EQ(storedCanvasWidth(copy->package), 2222.0);

        switch (ending) {
        case Ending::Saved:
            ASSERT_TRUE(ZLDocumentController::shared().saveDocument(app.document));
            // Gone as the save ends: a kill before the keeper's next look must not leave it to be offered.
            EXPECT_FALSE(QFileInfo::exists(copy->folder)) << "the copy of saved edits is kept until the next look";
            break;
        case Ending::Closed:
            ZLDocumentController::shared().closeDocument(app.document);
            break;
        case Ending::Reverted:
            app.document->revertToContentsOfURL(package, ZLDocumentController::documentTypeName());
            ASSERT_FALSE(app.document->isDocumentEdited());
            break;
        }
        keeper.lookAtDocuments();
        EXPECT_FALSE(keeper.copyOf(app.document));
        EXPECT_FALSE(QFileInfo::exists(copy->folder)) << "the copy goes with the unsaved changes";
    }
}

// A document whose snapshot holds the main thread too long is not copied while its changes
// keep coming, and not again soon after a copy: the stalls would interrupt the user's work.
TEST(ZLDRecoveryKeeper, ACostlySnapshotIsTakenOnlyAtRestAndNotAgainSoon)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    Launched app(writeKeptPackage(scope.folder.path()));
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    keeper.setSnapshotBudget(std::chrono::milliseconds(-1));   // every snapshot counts as costly
    editWidth(app.document, 1111);
    letTheKeeperLook(keeper);
    ASSERT_TRUE(keeper.copyOf(app.document)) << "the first copy is taken at rest, whatever it costs";
    const QString package = keeper.copyOf(app.document)->package;
    ASSERT_EQ(storedCanvasWidth(package), 1111.0);
    for (int look = 0; look < ZLDRecoveryKeeper::kLooksWhileChanging + 2; ++look) {
        editWidth(app.document, 3000 + look);
        keeper.lookAtDocuments();
        keeper.waitForWrites();
    }
    letTheKeeperLook(keeper);
    EXPECT_EQ(storedCanvasWidth(package), 1111.0) << "neither while changing nor at rest within the pause";
}

// A document too large for one part: its snapshot goes on a part per event loop turn, the
// events between parts are handled, and an edit made between them is in the copy, which holds
// the element tree as a save of that moment writes it.
TEST(ZLDRecoveryKeeper, ALargeDocumentIsCopiedAPartPerTurnWithTheEditsMadeBetweenParts)
{
    constexpr int kElements = 30;
    constexpr int64_t kElementsPerPart = 3;
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path());
    Launched app(package);
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    keeper.setElementsPerPart(kElementsPerPart);
    const std::shared_ptr<ZLCanvasElement> canvas = app.document->project()->canvas();
    for (int i = 0; i < kElements; ++i)
        canvas->insertSubelement(ZLImageElement::create(), canvas->subelementCount());
    editWidth(app.document, 1111);

    keeper.lookAtDocuments();
    keeper.lookAtDocuments();
    ASSERT_TRUE(keeper.isTakingSnapshot());
    int parts = 1;
    for (; keeper.isTakingSnapshot(); ++parts) {
        if (parts == 2)
            editWidth(app.document, 2222);
        keeper.takeNextPart();
        ASSERT_LT(parts, 10 * kElements) << "the snapshot never ends";
    }
    EXPECT_GE(parts, kElements / kElementsPerPart) << "a turn read more than a part of the tree";
    keeper.waitForWrites();
    ASSERT_TRUE(keeper.copyOf(app.document));
    const QString copy = keeper.copyOf(app.document)->package;
    EXPECT_EQ(storedCanvasWidth(copy), 2222.0);

    // Left to the event loop, the parts of the next snapshot are taken by themselves.
    editWidth(app.document, 3333);
    letTheKeeperLook(keeper);
    for (int turn = 0; keeper.isTakingSnapshot(); ++turn) {
        ASSERT_LT(turn, 100 * kElements) << "the event loop takes no parts";
        QCoreApplication::processEvents();
    }
    keeper.waitForWrites();
    EXPECT_EQ(storedCanvasWidth(copy), 3333.0);
    // The save removes the copy: what it held is read first.
    const QByteArray copied = readFile(copy + QStringLiteral("/canvas.json"));
    ASSERT_TRUE(ZLDocumentController::shared().saveDocument(app.document));
    EXPECT_EQ(copied, readFile(package + QStringLiteral("/canvas.json")));
}

// Changes that keep coming between the parts (a drag) start the snapshot again and again: once
// given up on, a document whose parts took little altogether is taken in one turn while the
// changes go on. (One whose parts took long waits for them to rest, as a costly snapshot does.)
TEST(ZLDRecoveryKeeper, ADocumentChangingBetweenEveryPartIsTakenInOneTurnWhenItsPartsTookLittle)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    Launched app(writeKeptPackage(scope.folder.path()));
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    keeper.setElementsPerPart(3);
    const std::shared_ptr<ZLCanvasElement> canvas = app.document->project()->canvas();
    for (int i = 0; i < 30; ++i)
        canvas->insertSubelement(ZLImageElement::create(), canvas->subelementCount());
    double width = 1111;
    const auto takeWithAnEditBetweenParts = [&](bool edits) {
        for (int part = 0; keeper.isTakingSnapshot(); ++part) {
            ASSERT_LT(part, 1000) << "the snapshot never ends";
            if (edits)
                editWidth(app.document, ++width);
            keeper.takeNextPart();
        }
    };
    editWidth(app.document, width);
    letTheKeeperLook(keeper);
    takeWithAnEditBetweenParts(false);
    keeper.waitForWrites();
    ASSERT_TRUE(keeper.copyOf(app.document));
    const QString copy = keeper.copyOf(app.document)->package;
    ASSERT_EQ(storedCanvasWidth(copy), width);

    editWidth(app.document, ++width);
    letTheKeeperLook(keeper);
    ASSERT_TRUE(keeper.isTakingSnapshot());
    takeWithAnEditBetweenParts(true);
    keeper.waitForWrites();
    EXPECT_EQ(storedCanvasWidth(copy), 1111.0) << "a snapshot of no one moment was written";
    // Taken whole at the next look, the changes going on: waiting for more looks would not stop them.
    editWidth(app.document, ++width);
    keeper.lookAtDocuments();
    EXPECT_FALSE(keeper.isTakingSnapshot()) << "a snapshot is left in parts while the changes go on";
    keeper.waitForWrites();
    EXPECT_EQ(storedCanvasWidth(copy), width);
    // While they go on, the next copy is taken whole too, not read in parts only to give up again.
    for (int look = 0; look <= ZLDRecoveryKeeper::kLooksWhileChanging; ++look) {
        editWidth(app.document, ++width);
        keeper.lookAtDocuments();
        EXPECT_FALSE(keeper.isTakingSnapshot()) << "look " << look << ": read in parts while the changes go on";
        keeper.waitForWrites();
    }
    EXPECT_EQ(storedCanvasWidth(copy), width) << "not copied again while the changes went on";
    // Once they rest, parts again.
    editWidth(app.document, ++width);
    letTheKeeperLook(keeper);
    EXPECT_TRUE(keeper.isTakingSnapshot()) << "taken whole after the changes rested";
    takeWithAnEditBetweenParts(false);
    keeper.waitForWrites();
    EXPECT_EQ(storedCanvasWidth(copy), width);
}

// A whole snapshot taken because the changes keep coming, costing somewhat more than the budget
// (a loaded machine reads slower): the copies go on while the changes do. Counting it as a costly
// part, or asking the next whole one to fit the budget again, stopped them until the changes rested.
TEST(ZLDRecoveryKeeper, WholeSnapshotsGoOnWhileTheChangesDoAlsoWhenOneCostsSomewhatMoreThanTheBudget)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    ReadInParts document(writeKeptPackage(scope.folder.path()));
    ZLDRecoveryKeeper& keeper = document.keeper;
    ASSERT_NO_FATAL_FAILURE(document.copyThenGiveUpInParts());
    double& width = document.width;

    // Taken whole from now on, each costing one and a half budgets.
    document.partCost = ZLDRecoveryKeeper::kDefaultSnapshotBudget * 3 / 2;
    editWidth(document.app.document, ++width);
    keeper.lookAtDocuments();
    ASSERT_FALSE(keeper.isTakingSnapshot());
    keeper.waitForWrites();
    ASSERT_EQ(storedCanvasWidth(document.copy), width);
    for (int copies = 0; copies < 2; ++copies) {
        for (int look = 0; look <= ZLDRecoveryKeeper::kLooksWhileChanging; ++look) {
            editWidth(document.app.document, ++width);
            keeper.lookAtDocuments();
            keeper.waitForWrites();
        }
        EXPECT_EQ(storedCanvasWidth(document.copy), width) << "copy " << copies << ": not copied while the changes went on";
    }
}

// The processor time the same whole reading takes varies many times over on a loaded machine (a
// 20,000-element canvas: 3 to 96 ms). One reading far over the budget must not stop the copies for
// as long as the changes go on: the snapshots in parts that follow give up while they do, and no
// whole one would be taken again to show the reading was the machine's. Two in a row say the
// document is costly: its copies then wait for the changes to rest.
TEST(ZLDRecoveryKeeper, OneWholeSnapshotFarOverTheBudgetDoesNotStopTheCopiesWhileTheChangesGoOn)
{
    using std::chrono::milliseconds;
    const milliseconds overBudget = ZLDRecoveryKeeper::kDefaultSnapshotBudget * 3;
    const struct {
        const char* what;
        std::vector<milliseconds> wholeCosts;   // of the whole snapshots after the first, in turn
        bool copiedWhileChanging;
    } cases[] = {
        {"one reading of a loaded machine", {overBudget, milliseconds(1)}, true},
        {"a document costly whole", {overBudget, overBudget}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeeperTestScope scope;
        ScriptedAlerts alerts;
        ReadInParts document(writeKeptPackage(scope.folder.path()));
        ASSERT_NO_FATAL_FAILURE(document.copyThenGiveUpInParts());
        double& width = document.width;
        // A look while the changes go on, with a change between every two parts (a drag).
        const auto lookWhileChanging = [&document] {
            editWidth(document.app.document, ++document.width);
            document.keeper.lookAtDocuments();
            document.takeParts(true);
        };
        lookWhileChanging();   // taken whole at once
        ASSERT_EQ(storedCanvasWidth(document.copy), width);
        for (const milliseconds cost : c.wholeCosts) {
            document.partCost = cost;
            for (int look = 0; look <= ZLDRecoveryKeeper::kLooksWhileChanging; ++look)
                lookWhileChanging();
            ASSERT_EQ(storedCanvasWidth(document.copy), width) << "the whole snapshot due was not taken";
        }
        document.partCost = milliseconds(1);
        const double copied = storedCanvasWidth(document.copy);
        for (int look = 0; look < 2 * (ZLDRecoveryKeeper::kLooksWhileChanging + 1); ++look)
            lookWhileChanging();
        EXPECT_EQ(storedCanvasWidth(document.copy) != copied, c.copiedWhileChanging) << "copied while the changes went on";
        // At rest the parts complete: a costly document is copied then.
        editWidth(document.app.document, ++width);
        letTheKeeperLook(document.keeper);
        document.takeParts(false);
        EXPECT_EQ(storedCanvasWidth(document.copy), width) << "not copied at rest";
    }
}

// Changes that never rest from the first edit on (continuous editing): the first copy due is taken
// whole in one turn, as is each one due while they go on. Read in parts, it was started again by
// the changes between its parts until it gave up, and the first copy came looks later (under load,
// many seconds), so that a kill meanwhile found none.
TEST(ZLDRecoveryKeeper, ChangesThatNeverRestAreCopiedWholeAtEveryLookThatFindsACopyDue)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    ReadInParts document(writeKeptPackage(scope.folder.path()));
    ZLDRecoveryKeeper& keeper = document.keeper;
    for (int copy = 0; copy < 2; ++copy) {
        for (int look = 0; look <= ZLDRecoveryKeeper::kLooksWhileChanging; ++look) {
            editWidth(document.app.document, ++document.width);
            keeper.lookAtDocuments();
            EXPECT_FALSE(keeper.isTakingSnapshot()) << "copy " << copy << ", look " << look << ": read in parts while the changes go on";
            document.takeParts(true);
        }
        ASSERT_TRUE(keeper.copyOf(document.app.document)) << "no copy while the changes went on";
        EXPECT_EQ(storedCanvasWidth(keeper.copyOf(document.app.document)->package), document.width) << "copy " << copy;
    }
}

TEST(ZLDRecoveryKeeper, ACopyWrittenAgainLinksTheImagesItDidNotChange)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path());
    const QString image = onlyFileIn(package + QStringLiteral("/images"));
    ASSERT_FALSE(image.isEmpty());
    Launched app(package);
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    for (const double width : {1111.0, 2222.0}) {
        editWidth(app.document, width);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(app.document));
        const QString copied = onlyFileIn(keeper.copyOf(app.document)->package + QStringLiteral("/images"));
        ASSERT_FALSE(copied.isEmpty());
        EXPECT_EQ(statusOf(copied).st_ino, statusOf(image).st_ino) << "the image was written again";
        EXPECT_EQ(readFile(copied), readFile(image));
    }
}

// The package went from beneath the document (a disk that lets go of files it deleted): the
// copy holds the package's new state all the same, linking what the copy before it took.
TEST(ZLDRecoveryKeeper, ACopyWrittenAgainLinksWhatTheCopyBeforeItTookWhenThePackageIsGone)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path());
    Launched app(package);
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    ASSERT_TRUE(QDir(package).removeRecursively());
    ino_t firstCopied = 0;
    for (const double width : {1111.0, 2222.0, 3333.0}) {
        editWidth(app.document, width);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(app.document));
        EXPECT_EQ(storedCanvasWidth(keeper.copyOf(app.document)->package), width);
        const QString copied = onlyFileIn(keeper.copyOf(app.document)->package + QStringLiteral("/images"));
        ASSERT_FALSE(copied.isEmpty());
        if (firstCopied == 0)
            firstCopied = statusOf(copied).st_ino;
        EXPECT_EQ(statusOf(copied).st_ino, firstCopied) << "the image was read and written again";
    }
}

// Files that can no longer be read when the copy is written (gone with a package the disk did
// not keep open) are left out and named, in the copy and in the launch's question; the rest,
// and what the document holds in memory, is written.
TEST(ZLDRecoveryKeeper, ACopyKeepsWhatCanBeReadAndNamesTheFilesThatCannot)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    std::optional<ZLDRecoveryCopies::Copy> copy;
    {
        Launched app(writeKeptPackage(scope.folder.path()));
        copy = ZLDRecoveryCopies::makeFolderFor(app.document);
        ASSERT_TRUE(copy);
        const QString images = QDir(scope.folder.path()).filePath(QStringLiteral("images"));
        ASSERT_TRUE(QDir().mkpath(images));
        writeFile(QDir(images).filePath(QStringLiteral("kept.png")), "kept");
        writeFile(QDir(images).filePath(QStringLiteral("gone.png")), "gone");
        const auto tree = platform::FileWrapper::makeDirectory();
        tree->addRegularFile("{\"in\":\"memory\"}", QStringLiteral("canvas.json"));
        tree->addFileWrapper(platform::FileWrapper::readFromPath(images));
        ASSERT_TRUE(QFile::remove(QDir(images).filePath(QStringLiteral("gone.png"))));

        const QStringList leftOut = ZLDRecoveryCopies::writePackage(*copy, *tree, {QStringLiteral("videos/lost.mov")});
        EXPECT_EQ(leftOut, QStringList({QStringLiteral("images/gone.png"), QStringLiteral("videos/lost.mov")}));
        EXPECT_EQ(readFile(copy->package + QStringLiteral("/canvas.json")), QByteArray("{\"in\":\"memory\"}"));
        EXPECT_EQ(readFile(copy->package + QStringLiteral("/images/kept.png")), QByteArray("kept"));
        EXPECT_FALSE(QFileInfo::exists(copy->package + QStringLiteral("/images/gone.png")));
        ZLDRecoveryCopies::release(copy->folder);
        closeAllDocuments();
    }
    const std::vector<ZLDRecoveryCopies::Copy> pending = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front().leftOutFiles, QStringList({QStringLiteral("images/gone.png"), QStringLiteral("videos/lost.mov")}));
    ZLDRecoveryCopies::release(pending.front().folder);

    alerts.answer(1);   // Discard
    ZLAppDelegate next;
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    ASSERT_FALSE(alerts.shown.empty());
    const QString told = alerts.shown.front().informativeText;
    EXPECT_TRUE(told.contains(QStringLiteral("images/gone.png")) && told.contains(QStringLiteral("videos/lost.mov"))) << told.toStdString();
}

namespace {

// The files the copy's record names as left out, one line.
std::string leftOutInRecord(const QString& copyFolder)
{
    QStringList named;
    const QJsonObject origin = QJsonDocument::fromJson(readFile(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()))).object();
    for (const QJsonValue& name : origin.value(QStringLiteral("leftOutFiles")).toArray())
        named.append(name.toString());
    return named.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// A project at the limit of open files reads some files through its package, which then goes
// from beneath it (a network disk dropped, a folder deleted): a recovery copy writes what the
// model holds (the canvas, the image list, every animation) from the model, before the package
// goes or while the copy is taken or written, and so does the copy after it; only the images
// found nowhere else are left out, and named.
TEST(ZLDRecoveryKeeper, ACopyWritesFromTheModelWhatAPackageThatWentCannotGive)
{
    struct WhatIsReadThroughIt {
        const char* what;
        bool imagesKept;   // the images are kept in memory, the files after them read through the package
    };
    enum class Removed { BeforeTheCopy, BetweenTheSnapshotsParts, BeforeTheSnapshotIsWritten, BeforeTheSignalsCopy };
    const WhatIsReadThroughIt reads[] = {{"the files after the images", true}, {"every file", false}};
    const std::pair<Removed, const char*> removals[] = {
        {Removed::BeforeTheCopy, "removed before the copy"},
        {Removed::BetweenTheSnapshotsParts, "removed between the snapshot's parts"},
        {Removed::BeforeTheSnapshotIsWritten, "removed once the snapshot is taken, before it is written"},
        {Removed::BeforeTheSignalsCopy, "removed before the signal's copy"},
    };
    for (const WhatIsReadThroughIt& read : reads) {
        for (const auto& [removed, when] : removals) {
            SCOPED_TRACE(std::string(read.what) + ", " + when);
            const KeeperTestScope scope;
            ScriptedAlerts alerts;
            const QString package = writeAnimatedImagesPackage(scope.folder.path());
            const QStringList images = imageFilesOf(package);
            ASSERT_EQ(images.size(), kAnimatedImages);
            std::optional<Launched> app;
            {
                const AtTheOpenFileLimit limit(package, read.imagesKept ? AtTheOpenFileLimit::Kept::TheFilesUpToTheImages
                                                                          : AtTheOpenFileLimit::Kept::Nothing);
                app.emplace(package);
            }
            ZLDRecoveryKeeper& keeper = app->delegate.recoveryKeeper();
            keeper.setElementsPerPart(2);
            const std::shared_ptr<ZLDocument> document = app->document;
            const ModelSeen opened = modelOf(*document->project());
            ASSERT_EQ(opened.listedImages.size(), std::size_t(kAnimatedImages));
            ASSERT_EQ(opened.animated.size(), 2u);
            ASSERT_TRUE(readThroughThePackage(*document, QStringLiteral("images.json")));
            for (const QString& image : images)
                ASSERT_EQ(readThroughThePackage(*document, image), !read.imagesKept) << image.toStdString();

            std::optional<ZLDRecoveryCopies::Copy> copy;
            const auto remove = [&package] { ASSERT_TRUE(QDir(package).removeRecursively()); };
            // The keeper's copy at rest, its parts taken one after another, `betweenParts` done
            // after the first.
            const auto keeperCopies = [&keeper](const std::function<void()>& betweenParts) {
                keeper.lookAtDocuments();
                keeper.lookAtDocuments();
                ASSERT_TRUE(!betweenParts || keeper.isTakingSnapshot()) << "the snapshot was taken in one part";
                if (betweenParts)
                    betweenParts();
                while (keeper.isTakingSnapshot())
                    keeper.takeNextPart();
                keeper.waitForWrites();
            };
            switch (removed) {
            case Removed::BeforeTheCopy:
                remove();
                editWidth(document, 1111);
                keeperCopies(nullptr);
                copy = keeper.copyOf(document);
                break;
            case Removed::BetweenTheSnapshotsParts:
                editWidth(document, 1111);
                keeperCopies(remove);
                copy = keeper.copyOf(document);
                break;
            case Removed::BeforeTheSnapshotIsWritten: {
                editWidth(document, 1111);
                ZLDRecoverySnapshot snapshot(document, 2);
                while (snapshot.takeNextPart() == ZLDRecoverySnapshot::Progress::Taking) {
                }
                ASSERT_TRUE(snapshot.isComplete());
                remove();
                copy = ZLDRecoveryCopies::makeFolderFor(document);
                ASSERT_TRUE(copy);
                ZLDRecoveryCopies::writePackage(*copy, *snapshot.package(), snapshot.leftOut());
                break;
            }
            case Removed::BeforeTheSignalsCopy:
                remove();
                editWidth(document, 1111);
                copy = ZLDRecoveryCopies::writeCopy(document);
                break;
            }
            ASSERT_TRUE(copy) << "no copy was written";
            const std::string mediaLeftOut = read.imagesKept ? std::string() : images.join(QStringLiteral(", ")).toStdString();
            ModelSeen expected = modelOf(*document->project());
            if (!read.imagesKept)
                expected.imagesShown.clear();   // their files went with the package
            EXPECT_EQ(modelOfPackage(copy->package), expected);
            EXPECT_EQ(leftOutInRecord(copy->folder), mediaLeftOut);

            // The next copy, linking what this one holds.
            editWidth(document, 2222);
            keeperCopies(nullptr);
            ASSERT_TRUE(keeper.copyOf(document));
            expected.canvasWidth = 2222;
            EXPECT_EQ(modelOfPackage(keeper.copyOf(document)->package), expected) << "the next copy";
            EXPECT_EQ(leftOutInRecord(keeper.copyOf(document)->folder), mediaLeftOut) << "the next copy";
            if (copy->folder != keeper.copyOf(document)->folder)
                ZLDRecoveryCopies::discard(*copy);
            app.reset();
        }
    }
}

// Whether a snapshot is a burden on the main thread is decided from the processor time its parts
// took there, not from the wall time a busy machine or a slow disk makes them last.
TEST(ZLDRecoveryKeeper, CopiesArePacedByTheMainThreadsProcessorTime)
{
    using std::chrono::milliseconds;
    const struct {
        const char* what;
        milliseconds partCost;
        bool copiedWhileChanging;
    } cases[] = {
        {"a part cheap in processor time", milliseconds(5), true},
        {"a part costly in processor time", milliseconds(500), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeeperTestScope scope;
        ScriptedAlerts alerts;
        Launched app(writeKeptPackage(scope.folder.path()));
        ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
        keeper.setSnapshotBudget(ZLDRecoveryKeeper::kDefaultSnapshotBudget);
        std::chrono::nanoseconds processor {0};
        std::chrono::nanoseconds now {0};
        // Each reading is a part's cost later than the one before: a part costs `partCost`.
        keeper.setClocks({[&processor, &c] { return processor += c.partCost; }, [&now] { return now; }});
        editWidth(app.document, 1111);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(app.document)) << "the first copy is taken at rest, whatever it costs";
        const QString package = keeper.copyOf(app.document)->package;
        double width = 2000;
        for (int look = 0; look <= ZLDRecoveryKeeper::kLooksWhileChanging; ++look) {
            editWidth(app.document, ++width);
            keeper.lookAtDocuments();
            keeper.waitForWrites();
        }
        EXPECT_EQ(storedCanvasWidth(package) != 1111.0, c.copiedWhileChanging);
        letTheKeeperLook(keeper);
        EXPECT_EQ(storedCanvasWidth(package) == width, c.copiedWhileChanging) << "at rest, within the pause after a costly copy";
        now += ZLDRecoveryKeeper::kPauseAfterCostlySnapshot + 100 * c.partCost;
        letTheKeeperLook(keeper);
        EXPECT_EQ(storedCanvasWidth(package), width) << "at rest, after the pause";
    }
}

// An edit made just before work that holds the main thread long (opening a project) is copied
// before that work starts: the keeper gets no turn during it.
TEST(ZLDRecoveryKeeper, AnEditIsCopiedBeforeAProjectIsOpened)
{
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path());
    QTemporaryDir other(KeeperTestScope::besideTheRecoveryFolder());
    const QString otherPackage = writeKeptPackage(other.path());
    Launched app(package);
    ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
    keeper.start(std::chrono::hours(1));   // running, but no look comes by itself
    editWidth(app.document, 1111);
    ASSERT_TRUE(ZLDocumentController::shared().openDocumentWithContentsOfURL(otherPackage, false));
    keeper.waitForWrites();
    ASSERT_TRUE(keeper.copyOf(app.document));
    EXPECT_EQ(storedCanvasWidth(keeper.copyOf(app.document)->package), 1111.0);
}

TEST(ZLDRecoveryKeeper, ASignalAfterASaveKeepsNoCopyAndMakesAnEditedOneCurrent)
{
    for (const bool savedBeforeTheSignal : {true, false}) {
        SCOPED_TRACE(savedBeforeTheSignal ? "saved" : "edited since the last copy");
        const KeeperTestScope scope;
        ScriptedAlerts alerts;
        const QString package = writeKeptPackage(scope.folder.path());
        std::optional<ZLDRecoveryCopies::Copy> copy;
        {
            Launched app(package);
            editWidth(app.document, 1111);
            letTheKeeperLook(app.delegate.recoveryKeeper());
            copy = app.delegate.recoveryKeeper().copyOf(app.document);
            ASSERT_TRUE(copy);
            if (savedBeforeTheSignal)
                ASSERT_TRUE(ZLDocumentController::shared().saveDocument(app.document));
            else
                editWidth(app.document, 3333);
            const platform::console::Capture console;
            app.delegate.applicationWillTerminateOnSignal(SIGTERM);
            app.delegate.applicationWillTerminate();
            closeAllDocuments();
        }
        const std::vector<ZLDRecoveryCopies::Copy> pending = ZLDRecoveryCopies::pendingCopies();
        if (savedBeforeTheSignal) {
            EXPECT_TRUE(pending.empty()) << "a saved document's copy is offered";
            EXPECT_FALSE(QFileInfo::exists(copy->folder));
            EXPECT_EQ(storedCanvasWidth(package), 1111.0);
            continue;
        }
        ASSERT_EQ(pending.size(), 1u) << "one copy per document";
        EXPECT_EQ(pending.front().package, copy->package);
        EXPECT_EQ(storedCanvasWidth(copy->package), 3333.0);
        EXPECT_NE(storedCanvasWidth(package), 3333.0);
    }
}

namespace {

// A copy a run stopped by a signal left of the package edited to `width`, and no session: its folder.
QString copyOfAStoppedRun(const QString& package, double width)
{
    {
        Launched stopped(package);
        editWidth(stopped.document, width);
        const platform::console::Capture console;
        stopped.delegate.applicationWillTerminateOnSignal(SIGTERM);
        stopped.delegate.applicationWillTerminate();
        closeAllDocuments();
    }
    platform::UserDefaults::standard().removeObjectForKey(ZLDocumentController::sessionKey());
    // The run is over: its process no longer holds the copy.
    QString folder;
    for (const ZLDRecoveryCopies::Copy& copy : ZLDRecoveryCopies::pendingCopies()) {
        ZLDRecoveryCopies::release(copy.folder);
        folder = copy.folder;
    }
    return folder;
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void replaceFileContents(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

// Sets `key` in the record of the copy in `copyFolder`.
void setInCopyRecord(const QString& copyFolder, const QString& key, const QJsonValue& value)
{
    const QString path = QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName());
    QJsonObject record = QJsonDocument::fromJson(fileContents(path)).object();
    record.insert(key, value);
    replaceFileContents(path, QJsonDocument(record).toJson());
}

// The next launch opens the copy (the first alert answered Open); its keeper is driven by hand.
std::shared_ptr<ZLDocument> launchOpeningTheCopy(ZLAppDelegate& next, ScriptedAlerts& alerts)
{
    alerts.answer(0); // Open
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    next.recoveryKeeper().stop();
    next.recoveryKeeper().setSnapshotBudget(std::chrono::hours(1));
    ZLDocumentController& documents = ZLDocumentController::shared();
    EXPECT_EQ(documents.documents().size(), 1u);
    const std::shared_ptr<ZLDocument> recovered = documents.documents().empty() ? nullptr : documents.documents().front();
    EXPECT_TRUE(recovered && documents.isRecoveredDocument(recovered));
    return recovered;
}

// A run stopped with the package edited to 1111 wide, then the next launch, which opened its copy.
struct RecoveredLaunch {
    RecoveredLaunch()
        : openedFrom(copyOfAStoppedRun(writeKeptPackage(scope.folder.path()), 1111)), recovered(launchOpeningTheCopy(next, alerts))
    {
    }
    ZLDRecoveryKeeper& keeper() { return next.recoveryKeeper(); }

    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString openedFrom;   // the folder of the copy the document was opened from
    ZLAppDelegate next;
    const std::shared_ptr<ZLDocument> recovered;
};

// What a launch would offer now; no copy stays held by this process.
std::vector<ZLDRecoveryCopies::Copy> offeredCopies()
{
    const std::vector<ZLDRecoveryCopies::Copy> offered = ZLDRecoveryCopies::pendingCopies();
    for (const ZLDRecoveryCopies::Copy& copy : offered)
        ZLDRecoveryCopies::release(copy.folder);
    return offered;
}

} // namespace

// A recovered document is held by the copy it was opened from as it was opened: an edit made
// before the keeper first looks at it is in no copy yet, and is copied like any other.
TEST(ZLDRecoveryKeeper, ARecoveredDocumentEditedBeforeTheFirstLookIsCopied)
{
    for (const bool editedBeforeTheFirstLook : {true, false}) {
        SCOPED_TRACE(editedBeforeTheFirstLook ? "edited before the first look" : "edited after it");
        RecoveredLaunch launch;
        const std::shared_ptr<ZLDocument>& recovered = launch.recovered;
        ASSERT_TRUE(recovered);
        ZLDRecoveryKeeper& keeper = launch.keeper();
        if (!editedBeforeTheFirstLook) {
            letTheKeeperLook(keeper);
            EXPECT_FALSE(keeper.copyOf(recovered)) << "the copy it was opened from holds it";
        }
        editWidth(recovered, 2222);
        letTheKeeperLook(keeper);
        const std::optional<ZLDRecoveryCopies::Copy> copy = keeper.copyOf(recovered);
        ASSERT_TRUE(copy) << "the edit is in no copy";
        EXPECT_EQ(storedCanvasWidth(copy->package), 2222.0);
        closeAllDocuments();
    }
}

// A process ended without a word (a kill) while a recovered document is open: the next launch
// offers that document once, as its newest copy holds it, and not at all once it was saved.
TEST(ZLDRecoveryKeeper, ARecoveredDocumentIsOfferedOnceAfterAKill)
{
    enum class Since { Unchanged, EditedAndCopied, Saved };
    for (const Since since : {Since::Unchanged, Since::EditedAndCopied, Since::Saved}) {
        SCOPED_TRACE(int(since));
        RecoveredLaunch launch;
        const std::shared_ptr<ZLDocument>& recovered = launch.recovered;
        ASSERT_TRUE(recovered);
        ZLDRecoveryKeeper& keeper = launch.keeper();
        if (since == Since::EditedAndCopied)
            editWidth(recovered, 2222);
        if (since == Since::Saved) {
            const QString saved = QDir(launch.scope.folder.path()).filePath(QStringLiteral("Saved.zaltro"));
            ZLDocumentController::setSaveChooser([&saved](const QString&) { return saved; });
            ASSERT_TRUE(ZLDocumentController::shared().saveDocumentAs(recovered));
            ZLDocumentController::setSaveChooser(nullptr);
        }
        letTheKeeperLook(keeper);
        // Killed: the process lets go of every copy it holds, as they are on disk.
        ZLDRecoveryCopies::release(launch.openedFrom);
        if (const std::optional<ZLDRecoveryCopies::Copy> copy = keeper.copyOf(recovered))
            ZLDRecoveryCopies::release(copy->folder);
        const std::vector<ZLDRecoveryCopies::Copy> offered = offeredCopies();
        if (since == Since::Saved) {
            EXPECT_TRUE(offered.empty()) << "edits all saved are offered";
        } else {
            ASSERT_EQ(offered.size(), 1u) << "one document offered as often";
            EXPECT_EQ(storedCanvasWidth(offered.front().package), since == Since::Unchanged ? 1111.0 : 2222.0);
        }
        closeAllDocuments();
    }
}

// The newer copy of a recovered document is written on the writer's thread; a kill before the
// window hears of it must not find the copy it was opened from still on offer beside it.
TEST(ZLDRecoveryKeeper, ARecoveredDocumentsNewerCopyIsOfferedAloneBeforeTheWindowHearsOfIt)
{
    RecoveredLaunch launch;
    ASSERT_TRUE(launch.recovered);
    ZLDRecoveryKeeper& keeper = launch.keeper();
    editWidth(launch.recovered, 2222);
    keeper.lookAtDocuments();
    keeper.lookAtDocuments();
    // No event is handled from here on: the write's end never reaches the main thread.
    keeper.waitUntilWritesEnded();
    // Killed: the process lets go of every copy it holds, as they are on disk.
    for (const QString& place : ZLDRecoveryCopies::folders())
        for (const QString& folder : QDir(place).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            ZLDRecoveryCopies::release(QDir(place).filePath(folder));
    const std::vector<ZLDRecoveryCopies::Copy> offered = offeredCopies();
    ASSERT_EQ(offered.size(), 1u) << "one document offered as often";
    EXPECT_EQ(storedCanvasWidth(offered.front().package), 2222.0);
    keeper.waitForWrites();
    closeAllDocuments();
}

// A process killed after a recovered document's newer copy is complete and before the copy it was
// opened from is withdrawn (on a loaded machine the writer's thread may wait long in between)
// leaves both on disk. The launch offers the newer alone and removes the other, unless the newer
// still lacks files its writer had not copied in yet: then nothing is removed.
TEST(ZLDRecoveryKeeper, ARecoveredDocumentKilledBeforeItsOldCopyIsWithdrawnIsOfferedOnce)
{
    struct Case {
        const char* name;
        bool newerLacksFiles;
        std::vector<double> offeredWidths;
    };
    for (const Case& killed : {Case {"newer copy complete", false, {2222.0}}, Case {"newer copy lacking files", true, {1111.0, 2222.0}}}) {
        SCOPED_TRACE(killed.name);
        RecoveredLaunch launch;
        const QString& openedFrom = launch.openedFrom;
        const std::shared_ptr<ZLDocument>& recovered = launch.recovered;
        ASSERT_TRUE(recovered);
        // Opening a copy leaves its record as it was: the record that a kill leaves on disk.
        const QString openedFromRecord = QDir(openedFrom).filePath(ZLDRecoveryCopies::originFileName());
        const QByteArray recordBeforeTheKill = fileContents(openedFromRecord);
        ASSERT_FALSE(recordBeforeTheKill.isEmpty());
        ZLDRecoveryKeeper& keeper = launch.keeper();
        editWidth(recovered, 2222);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(recovered));
        const QString newer = keeper.copyOf(recovered)->folder;
        // The disk as the kill left it: the copy it was opened from still offered.
        replaceFileContents(openedFromRecord, recordBeforeTheKill);
        if (killed.newerLacksFiles)
            setInCopyRecord(newer, QStringLiteral("notCopiedFiles"), QJsonArray {QStringLiteral("images/dot.png")});
        ZLDRecoveryCopies::release(openedFrom);
        ZLDRecoveryCopies::release(newer);
        std::vector<double> widths;
        for (const ZLDRecoveryCopies::Copy& copy : offeredCopies())
            widths.push_back(storedCanvasWidth(copy.package));
        std::sort(widths.begin(), widths.end());
        EXPECT_EQ(widths, killed.offeredWidths);
        EXPECT_EQ(QFileInfo::exists(openedFrom), killed.newerLacksFiles) << "what is not offered stays on disk";
        closeAllDocuments();
    }
}

namespace {

// The names, one line, as a failure shows them.
std::string joined(const QStringList& names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

// A package "Pictures.zaltro" of `count` pictures, each shown by an image element: the file names
// of its pictures, in the order of the elements.
QStringList writePicturesPackage(const QString& package, int count)
{
    const ZLAppDelegate windows;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const std::shared_ptr<ZLDocument> document = documents.newDocument();
    const std::shared_ptr<ZLProject> project = document->project();
    QStringList identifiers;
    for (int i = 0; i < count; ++i) {
        QImage picture(8 + i, 8, QImage::Format_ARGB32);
        picture.fill(QColor(60 * i, 90, 200));
        const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
        project->imageSetManager()->addImageSet(imageSet);
        const std::shared_ptr<ZLImageElement> element = ZLImageElement::create();
        project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
        element->setImageIdentifier(imageSet->identifier());
        identifiers.append(imageSet->identifier());
    }
    document->updateChangeCount(platform::Document::ChangeType::Done);
    ZLDocumentController::setSaveChooser([&package](const QString&) { return package; });
    EXPECT_TRUE(documents.saveDocument(document));
    ZLDocumentController::setSaveChooser(nullptr);
    documents.closeDocument(document);
    QStringList files;
    const QStringList saved = QDir(package + QStringLiteral("/images")).entryList(QDir::Files);
    for (const QString& identifier : identifiers) {
        const auto file = std::find_if(saved.cbegin(), saved.cend(), [&](const QString& name) { return name.startsWith(identifier); });
        files.append(file == saved.cend() ? QString() : *file);
    }
    return files;
}

// A run stopped while its copy was written quickly (the edits first, the pictures to follow from
// the project on another disk): the copy lacks the pictures and its record names them, as such a
// copy is left. Then the next launch opens it.
struct CopyLackingPictures {
    static constexpr int kPictures = 3;
    CopyLackingPictures()
    {
        pictures = writePicturesPackage(project, kPictures);
        copyFolder = copyOfAStoppedRun(project, 1111);
        const QStringList packages = QDir(copyFolder).entryList({QStringLiteral("*.zaltro")}, QDir::Dirs);
        EXPECT_EQ(packages.size(), 1);
        copyPackage = QDir(copyFolder).filePath(packages.value(0));
        for (const QString& picture : pictures) {
            QFile::remove(QDir(copyPackage).filePath(QStringLiteral("images/") + picture));
            notCopied.append(QStringLiteral("images/") + picture);
        }
    }
    // Names the record's "notCopiedFiles", then launches opening the copy.
    std::shared_ptr<ZLDocument> open()
    {
        setInCopyRecord(copyFolder, QStringLiteral("notCopiedFiles"), QJsonArray::fromStringList(notCopied));
        return launchOpeningTheCopy(next, alerts);
    }
    // The pictures an alert told missing (or unreadable) as the copy opened.
    QStringList toldLeftOut() const
    {
        QStringList told;
        for (const platform::Alert& alert : alerts.shown)
            for (const QString& picture : pictures)
                if (alert.messageText.startsWith(QStringLiteral("Some parts of")) && alert.detailLines.join(u'\n').contains(picture))
                    told.append(picture);
        return told;
    }
    // The pictures the image elements of `document` show, in the order of the elements (empty
    // for an element without its picture).
    QStringList shown(const std::shared_ptr<ZLDocument>& document) const
    {
        QStringList files;
        const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
        for (std::size_t i = 0; i < canvas->subelementCount(); ++i) {
            const auto element = std::dynamic_pointer_cast<ZLImageElement>(canvas->subelementAt(i));
            files.append(element && element->imageSet() ? pictures.value(qsizetype(i)) : QString());
        }
        return files;
    }
    QString pictureInProject(int index) const { return QDir(project).filePath(QStringLiteral("images/") + pictures.value(index)); }

    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString project = QDir(scope.folder.path()).filePath(QStringLiteral("Pictures.zaltro"));
    QStringList pictures;
    QString copyFolder;
    QString copyPackage;
    QStringList notCopied;
    ZLAppDelegate next;
};

} // namespace

// A recovered copy whose writer was stopped before the pictures followed takes them from the
// project its record names: the document shows them, tells only what neither holds, and a save
// holds them. The project is only read.
TEST(ZLDRecoveryKeeper, ARecoveredCopyTakesThePicturesItLacksFromItsProject)
{
    const struct {
        const char* name;
        std::vector<int> goneFromProject;
    } cases[] = {{"all in the project", {}}, {"one gone from the project too", {1}}};
    for (const auto& lacking : cases) {
        SCOPED_TRACE(lacking.name);
        CopyLackingPictures copy;
        QStringList expectedShown = copy.pictures;
        QStringList expectedTold;
        for (const int gone : lacking.goneFromProject) {
            ASSERT_TRUE(QFile::remove(copy.pictureInProject(gone)));
            expectedTold.append(copy.pictures[gone]);
            expectedShown[gone].clear();
        }
        const QByteArray projectBefore = folderDigest(copy.project);
        const std::shared_ptr<ZLDocument> recovered = copy.open();
        ASSERT_TRUE(recovered);
        EXPECT_EQ(recovered->project()->canvas()->size().width(), 1111.0) << "the edit of the copy";
        EXPECT_EQ(joined(copy.toldLeftOut()), joined(expectedTold));
        EXPECT_EQ(joined(copy.shown(recovered)), joined(expectedShown));

        const QString saved = QDir(copy.scope.folder.path()).filePath(QStringLiteral("Saved.zaltro"));
        ZLDocumentController::setSaveChooser([&saved](const QString&) { return saved; });
        ASSERT_TRUE(ZLDocumentController::shared().saveDocumentAs(recovered));
        ZLDocumentController::setSaveChooser(nullptr);
        for (int i = 0; i < CopyLackingPictures::kPictures; ++i) {
            if (expectedShown[i].isEmpty())
                continue;
            const QString file = QStringLiteral("/images/") + copy.pictures[i];
            EXPECT_EQ(readFile(saved + file), readFile(copy.project + file)) << file.toStdString();
        }
        EXPECT_EQ(folderDigest(copy.project), projectBefore) << "the project was written";
        closeAllDocuments();
    }
}

// The record is read from disk: a name in it leads to no file outside the project, neither by
// its form nor through a link in the project. Such a picture is told missing; the others the
// copy lacks are taken from the project all the same.
TEST(ZLDRecoveryKeeper, ARecoveredCopyTakesNothingFromOutsideItsProject)
{
    enum class Hostile { ClimbingName, AbsoluteName, LinkToAFile, LinkToTheFolder };
    const struct {
        const char* name;
        Hostile hostile;
    } cases[] = {{"a name climbing out", Hostile::ClimbingName},
                 {"an absolute name", Hostile::AbsoluteName},
                 {"a link to a file outside", Hostile::LinkToAFile},
                 {"a link to the pictures' folder outside", Hostile::LinkToTheFolder}};
    for (const auto& named : cases) {
        SCOPED_TRACE(named.name);
        CopyLackingPictures copy;
        // A folder beside the project that holds the first picture, where no name may lead.
        const QString outside = QDir(copy.scope.folder.path()).filePath(QStringLiteral("Outside"));
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/images")));
        const QString first = copy.pictures[0];
        const QString firstOutside = outside + QStringLiteral("/images/") + first;
        ASSERT_TRUE(QFile::copy(copy.pictureInProject(0), firstOutside));
        QStringList expectedTold {first};
        QStringList expectedShown = copy.pictures;
        expectedShown[0].clear();
        switch (named.hostile) {
        case Hostile::ClimbingName:
            copy.notCopied[0] = QStringLiteral("images/../../Outside/images/") + first;
            break;
        case Hostile::AbsoluteName:
            copy.notCopied[0] = firstOutside;
            ASSERT_TRUE(QFile::remove(copy.pictureInProject(0)));
            break;
        case Hostile::LinkToAFile:
            ASSERT_TRUE(QFile::remove(copy.pictureInProject(0)));
            ASSERT_TRUE(QFile::link(firstOutside, copy.pictureInProject(0)));
            break;
        case Hostile::LinkToTheFolder: {
            const QString images = copy.project + QStringLiteral("/images");
            for (int i = 1; i < CopyLackingPictures::kPictures; ++i)
                ASSERT_TRUE(QFile::copy(copy.pictureInProject(i), outside + QStringLiteral("/images/") + copy.pictures[i]));
            ASSERT_TRUE(QDir(images).removeRecursively());
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/images"), images));
            expectedTold = copy.pictures;
            expectedShown = QStringList(CopyLackingPictures::kPictures, QString());
            break;
        }
        }
        const std::shared_ptr<ZLDocument> recovered = copy.open();
        ASSERT_TRUE(recovered);
        EXPECT_EQ(joined(copy.toldLeftOut()), joined(expectedTold));
        EXPECT_EQ(joined(copy.shown(recovered)), joined(expectedShown));
        closeAllDocuments();
    }
}

// A package deleted beneath its document: the first copy must read each image again through the
// files held open (on a slow disk, for long). A process killed while it does so (here at its
// first write past a size limit, which only the image reaches) leaves a copy with the edit,
// offered at the next launch with the image it lacks named; the copy opens with the edit.
TEST(ZLDRecoveryKeeperDeathTest, AProcessKilledWhileTheImagesAreCopiedLeavesTheEditAndNamesWhatTheCopyLacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path(), 1024);
    constexpr qint64 kWriteLimit = 1024 * 1024;
    ASSERT_GT(QFileInfo(onlyFileIn(package + QStringLiteral("/images"))).size(), kWriteLimit);
    constexpr const char* kSharedDataFolder = "ZALTRO_TEST_KILLED_PROCESS_DATA_HOME";
    if (!qEnvironmentVariableIsSet(kSharedDataFolder))
        qputenv(kSharedDataFolder, qgetenv("XDG_DATA_HOME"));
    const auto editThenKilledCopying = [&package, kSharedDataFolder] {
        qputenv("XDG_DATA_HOME", qgetenv(kSharedDataFolder));
        Launched app(package);
        QDir(package).removeRecursively();
        editWidth(app.document, 5555);
        const struct rlimit limit {kWriteLimit, kWriteLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        letTheKeeperLook(app.delegate.recoveryKeeper());
        ::kill(::getpid(), SIGKILL);
    };
    EXPECT_EXIT(editThenKilledCopying(), ::testing::KilledBySignal(SIGXFSZ), "");
    const std::vector<ZLDRecoveryCopies::Copy> pending = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(pending.size(), 1u) << "no copy holds the edit";
    EXPECT_EQ(storedCanvasWidth(pending.front().package), 5555.0);
    // The killed process wrote a package of its own (the test ran again in it): its image's name.
    ASSERT_EQ(pending.front().notCopiedFiles.size(), 1u);
    const QString image = pending.front().notCopiedFiles.front();
    EXPECT_TRUE(image.startsWith(QStringLiteral("images/"))) << image.toStdString();
    EXPECT_TRUE(pending.front().leftOutFiles.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(pending.front().package).filePath(image)));
    ZLDRecoveryCopies::release(pending.front().folder);
    qunsetenv(kSharedDataFolder);

    alerts.answer(0);   // Open
    ZLAppDelegate next;
    next.setQuitHandler([] {});
    next.applicationDidFinishLaunching({});
    ASSERT_FALSE(alerts.shown.empty());
    const QString told = alerts.shown.front().informativeText;
    EXPECT_TRUE(told.contains(image) && told.contains(QStringLiteral("not been copied"))) << told.toStdString();
    const auto& documents = ZLDocumentController::shared().documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->project()->canvas()->size().width(), 5555.0);
}

namespace {

// A copy written again after a video was chosen: the video's working copy is in no package, so a
// launch finds it nowhere once the process is gone. A process killed while the copy brings it in
// (here at its first write past a size limit, which only the video reaches) must leave the copy
// before it, not the new canvas without the video it names.
void expectAKillWhileTheVideoIsCopiedLeavesTheMomentBefore(bool untitled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeeperTestScope scope;
    const QString package = untitled ? QString() : writeKeptPackage(scope.folder.path());
    constexpr qint64 kWriteLimit = 1024 * 1024;
    const QString workingCopy = QDir(scope.folder.path()).filePath(QStringLiteral("working-copy.mov"));
    writeFile(workingCopy, QByteArray(2 * kWriteLimit, 'v'));
    const QString videoName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov");
    const QByteArray before = "{\"moment\":\"before\"}";
    constexpr const char* kSharedDataFolder = "ZALTRO_TEST_KILLED_PROCESS_DATA_HOME";
    if (!qEnvironmentVariableIsSet(kSharedDataFolder))
        qputenv(kSharedDataFolder, qgetenv("XDG_DATA_HOME"));
    const auto copiedThenKilledCopyingTheVideo = [&] {
        qputenv("XDG_DATA_HOME", qgetenv(kSharedDataFolder));
        const ZLAppDelegate windows;
        ZLDocumentController& documents = ZLDocumentController::shared();
        const std::shared_ptr<ZLDocument> document = untitled ? documents.newDocument() : documents.openDocumentWithContentsOfURL(package, false);
        const std::optional<ZLDRecoveryCopies::Copy> copy = document ? ZLDRecoveryCopies::makeFolderFor(document) : std::nullopt;
        if (!copy)
            std::_Exit(1);
        const auto first = platform::FileWrapper::makeDirectory();
        first->addRegularFile(before, QStringLiteral("canvas.json"));
        ZLDRecoveryCopies::writePackage(*copy, *first);
        const auto withVideo = platform::FileWrapper::makeDirectory();
        withVideo->addRegularFile("{\"moment\":\"with the video\"}", QStringLiteral("canvas.json"));
        const auto videos = platform::FileWrapper::makeDirectory();
        videos->setPreferredFilename(QStringLiteral("videos"));
        const auto video = platform::FileWrapper::readFromPath(workingCopy);
        video->setPreferredFilename(videoName);
        videos->addFileWrapper(video);
        withVideo->addFileWrapper(videos);
        const struct rlimit limit {kWriteLimit, kWriteLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ZLDRecoveryCopies::writePackage(*copy, *withVideo);
        ::kill(::getpid(), SIGKILL);
    };
    EXPECT_EXIT(copiedThenKilledCopyingTheVideo(), ::testing::KilledBySignal(SIGXFSZ), "");
    const std::vector<ZLDRecoveryCopies::Copy> pending = ZLDRecoveryCopies::pendingCopies();
    qunsetenv(kSharedDataFolder);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(readFile(pending.front().package + QStringLiteral("/canvas.json"))), QString::fromUtf8(before))
        << "the copy lacks the video its canvas names";
    EXPECT_TRUE(pending.front().notCopiedFiles.isEmpty()) << pending.front().notCopiedFiles.join(u' ').toStdString();
    ZLDRecoveryCopies::release(pending.front().folder);
}

} // namespace

TEST(ZLDRecoveryKeeperDeathTest, AKillWhileTheChosenVideoIsCopiedLeavesAnUntitledDocumentsCopyBefore)
{
    expectAKillWhileTheVideoIsCopiedLeavesTheMomentBefore(true);
}

TEST(ZLDRecoveryKeeperDeathTest, AKillWhileTheChosenVideoIsCopiedLeavesAPackagesCopyBefore)
{
    expectAKillWhileTheVideoIsCopiedLeavesTheMomentBefore(false);
}

// A save removes the package it replaced after putting its own in place, entry by entry (on a slow
// disk, for as long as it wrote). A process ended meanwhile must offer no copy of the edits it
// saved: the copy is out of sight once the saved package is in place, also when it is still
// being written then.
TEST(ZLDRecoveryKeeper, TheCopyIsGoneOnceTheSavedPackageIsInPlace)
{
    for (const bool copyBeingWritten : {false, true}) {
        SCOPED_TRACE(copyBeingWritten ? "a copy being written" : "a copy written");
        const KeeperTestScope scope;
        ScriptedAlerts alerts;
        const QString package = writeKeptPackage(scope.folder.path());
        Launched app(package);
        ZLDRecoveryKeeper& keeper = app.delegate.recoveryKeeper();
        editWidth(app.document, 1111);
        letTheKeeperLook(keeper);
        ASSERT_TRUE(keeper.copyOf(app.document));
        const QString copyFolder = keeper.copyOf(app.document)->folder;
        editWidth(app.document, 2222);
        if (copyBeingWritten) {
            keeper.lookAtDocuments();
            keeper.lookAtDocuments();   // the copy of 2222 is queued, not waited for
        }
        int looksWhileRemoving = 0;
        const ino_t unsaved = statusOf(package).st_ino;
        platform::Document::setWriteRunner([&](const auto& write) {
            write([&](qint64, qint64) {
                // The saved package is in place: what is told from now on is the removal of
                // the one it replaced.
                if (statusOf(package).st_ino == unsaved)
                    return;
                ++looksWhileRemoving;
                EXPECT_FALSE(QFileInfo::exists(copyFolder)) << "the copy is still there";
            });
        });
        const auto noRunner = qScopeGuard([] { platform::Document::setWriteRunner({}); });
        ASSERT_TRUE(ZLDocumentController::shared().saveDocument(app.document));
        EXPECT_GT(looksWhileRemoving, 0);
        EXPECT_FALSE(keeper.copyOf(app.document));
        EXPECT_TRUE(ZLDRecoveryCopies::pendingCopies().empty());
        const QStringList hidden = QDir(ZLDRecoveryCopies::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QStringLiteral(", ")).toStdString();
    }
}

// A process killed a moment after an edit: the next launch finds the edit.
TEST(ZLDRecoveryKeeperDeathTest, AKilledProcessLeavesTheEditOfAMomentAgo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeeperTestScope scope;
    ScriptedAlerts alerts;
    const QString package = writeKeptPackage(scope.folder.path());
    // The process that is killed keeps its copies where this one looks for them (each test
    // process has a data folder of its own).
    constexpr const char* kSharedDataFolder = "ZALTRO_TEST_KILLED_PROCESS_DATA_HOME";
    if (!qEnvironmentVariableIsSet(kSharedDataFolder))
        qputenv(kSharedDataFolder, qgetenv("XDG_DATA_HOME"));
    const auto editThenKilled = [&package, kSharedDataFolder] {
        qputenv("XDG_DATA_HOME", qgetenv(kSharedDataFolder));
        Launched app(package);
        editWidth(app.document, 4444);
        letTheKeeperLook(app.delegate.recoveryKeeper());
        ::kill(::getpid(), SIGKILL);
    };
    EXPECT_EXIT(editThenKilled(), ::testing::KilledBySignal(SIGKILL), "");
    const std::vector<ZLDRecoveryCopies::Copy> pending = ZLDRecoveryCopies::pendingCopies();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(storedCanvasWidth(pending.front().package), 4444.0);
    ASSERT_TRUE(pending.front().originalPath);
    EXPECT_EQ(QFileInfo(*pending.front().originalPath).fileName(), QStringLiteral("Kept.zaltro"));
    for (const ZLDRecoveryCopies::Copy& copy : pending)
        ZLDRecoveryCopies::discard(copy);
    qunsetenv(kSharedDataFolder);
}

namespace {

// `count` names of images as a package holds them, each `length` characters long at least.
QStringList imageNames(int count, int length = 0)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("images/%1.png").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        names.append(name.size() >= length ? name : name + QString(length - name.size(), QLatin1Char('x')));
    }
    return names;
}

// What a launch would offer now (offeredCopies), found on a thread of its own: a launch waiting
// on a record that is a pipe no one writes is seen, not waited for. Opening a pipe to write
// without waiting succeeds only while someone has it open to read: then the launch is waiting on
// it (`blocked`), and the pipe closed for writing lets it go on.
std::vector<ZLDRecoveryCopies::Copy> offeredCopiesSeeingAWait(const QString& record, bool& blocked)
{
    blocked = false;
    std::future<std::vector<ZLDRecoveryCopies::Copy>> offered = std::async(std::launch::async, offeredCopies);
    const bool pipe = S_ISFIFO(statusOf(record).st_mode);
    while (offered.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (!pipe)
            continue;
        if (const int writer = ::open(QFile::encodeName(record).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) {
            blocked = true;
            ::close(writer);
        }
    }
    return offered.get();
}

} // namespace

// A copy's record names where its document was edited from and the files the copy lacks; the
// next launch reads every record the writer writes, however long its lists. A record that is
// there but cannot be read (damaged, too large, no file) neither blocks the launch nor has the
// copy removed: the copy is offered as its package is, and the launch question says why it knows
// no more of it. Only a copy whose record is gone (its removal was on the way) is removed.
TEST(ZLDRecoveryKeeper, ACopyIsOfferedWhateverItsRecordIsAndRemovedOnlyWhenTheRecordIsGone)
{
    enum class Found { Read, Unreadable, Gone };
    const QStringList leftOut = imageNames(20000);
    const QStringList notCopied = imageNames(20000);
    const QStringList longNames = imageNames(4000, 1000);
    struct Case {
        const char* what;
        std::function<void(const QString& record)> make;
        Found found;
        QStringList leftOut;
        QStringList notCopied;
    };
    const auto listing = [](const QStringList& lost, const QStringList& lacked) {
        return [lost, lacked](const QString& record) {
            const QString copyFolder = QFileInfo(record).absolutePath();
            setInCopyRecord(copyFolder, QStringLiteral("leftOutFiles"), QJsonArray::fromStringList(lost));
            setInCopyRecord(copyFolder, QStringLiteral("notCopiedFiles"), QJsonArray::fromStringList(lacked));
        };
    };
    const auto replacedBy = [](const std::function<void(const QByteArray& native)>& make) {
        return [make](const QString& record) {
            ASSERT_TRUE(QFile::remove(record));
            make(QFile::encodeName(record));
        };
    };
    const Case cases[] = {
        {"lists of 20,000 names each", listing(leftOut, notCopied), Found::Read, leftOut, notCopied},
        {"4 MB of long names", listing(longNames, {}), Found::Read, longNames, {}},
        {"cut short",
         [&](const QString& record) {
             listing(leftOut, notCopied)(record);
             replaceFileContents(record, fileContents(record).left(QFileInfo(record).size() / 2));
         },
         Found::Unreadable},
        {"garbage", [](const QString& record) { replaceFileContents(record, QByteArray("\x89PNG\0\xff\xfe{\"originalPath", 20)); },
         Found::Unreadable},
        {"larger than any record the writer writes",
         [](const QString& record) {
             QByteArray text = fileContents(record);
             text.insert(1, QByteArray(ZLDRecoveryCopies::kLargestRecordSize, ' '));
             replaceFileContents(record, text);
         },
         Found::Unreadable},
        {"a pipe", replacedBy([](const QByteArray& native) { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); }), Found::Unreadable},
        {"a link to /dev/zero", replacedBy([](const QByteArray& native) { ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0); }),
         Found::Unreadable},
        {"a folder", replacedBy([](const QByteArray& native) { ASSERT_EQ(::mkdir(native.constData(), 0700), 0); }), Found::Unreadable},
        {"gone: the copy was being removed", replacedBy([](const QByteArray&) {}), Found::Gone},
    };
    // Each case on its own: one that fails stops none of the others.
    const auto offeredAsRecorded = [](const Case& c) {
        const KeeperTestScope scope;
        const QString package = writeKeptPackage(scope.folder.path());
        const QString copyFolder = copyOfAStoppedRun(package, 1111);
        ASSERT_FALSE(copyFolder.isEmpty());
        const QString record = QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName());
        c.make(record);
        bool blocked = false;
        const std::vector<ZLDRecoveryCopies::Copy> offered = offeredCopiesSeeingAWait(record, blocked);
        EXPECT_FALSE(blocked) << "the launch waits on the record";
        if (c.found == Found::Gone) {
            EXPECT_TRUE(offered.empty()) << "half a copy is offered";
            EXPECT_FALSE(QFileInfo::exists(copyFolder));
            return;
        }
        ASSERT_EQ(offered.size(), 1u) << "the copy is not offered";
        const ZLDRecoveryCopies::Copy& copy = offered.front();
        EXPECT_EQ(storedCanvasWidth(copy.package), 1111.0);
        EXPECT_EQ(copy.leftOutFiles, c.leftOut);
        EXPECT_EQ(copy.notCopiedFiles, c.notCopied);
        if (c.found == Found::Read) {
            EXPECT_EQ(copy.originalPath, std::optional<QString>(package));
            EXPECT_TRUE(copy.recordProblem.isEmpty()) << copy.recordProblem.toStdString();
            return;
        }
        EXPECT_FALSE(copy.originalPath);
        EXPECT_FALSE(copy.recordProblem.isEmpty());
        // The launch question says what is not known of the copy, which stays unanswered.
        ScriptedAlerts alerts;
        alerts.answer(platform::AlertResponse::noAnswer);
        {
            ZLAppDelegate next;
            next.setQuitHandler([] {});
            next.applicationDidFinishLaunching({});
        }
        ASSERT_FALSE(alerts.shown.empty());
        const QString told = alerts.shown.front().informativeText;
        EXPECT_TRUE(told.contains(QStringLiteral("The record of the copy of “Kept” cannot be read: ") + copy.recordProblem)
                    && told.contains(copyFolder))
            << told.toStdString();
        EXPECT_EQ(storedCanvasWidth(copy.package), 1111.0) << "the copy is gone";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offeredAsRecorded(c);
    }
}

// A document that lost more files than the largest record can name (far more than a project
// holds): its copy's record names the first of them, as many as fit, and the launch reads it.
TEST(ZLDRecoveryKeeper, ARecordOfMoreNamesThanItCanHoldKeepsTheFirstAndIsRead)
{
    const KeeperTestScope scope;
    const QString package = writeKeptPackage(scope.folder.path());
    const QString copyFolder = copyOfAStoppedRun(package, 1111);
    const std::vector<ZLDRecoveryCopies::Copy> before = offeredCopies();
    ASSERT_EQ(before.size(), 1u);
    constexpr int kNameLength = 1000;
    QStringList lost = imageNames(int(ZLDRecoveryCopies::kLargestRecordSize * 3 / 2 / kNameLength), kNameLength);
    lost.sort();
    ZLDRecoveryCopies::writePackage(before.front(), *platform::FileWrapper::readFromPath(before.front().package), lost);
    EXPECT_LE(QFileInfo(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName())).size(), ZLDRecoveryCopies::kLargestRecordSize);

    const std::vector<ZLDRecoveryCopies::Copy> offered = offeredCopies();
    ASSERT_EQ(offered.size(), 1u) << "the copy is not offered";
    const ZLDRecoveryCopies::Copy& copy = offered.front();
    EXPECT_TRUE(copy.recordProblem.isEmpty()) << copy.recordProblem.toStdString();
    EXPECT_EQ(copy.originalPath, std::optional<QString>(package));
    EXPECT_GT(copy.leftOutFiles.size(), lost.size() / 2) << "most names fit";
    EXPECT_LT(copy.leftOutFiles.size(), lost.size());
    EXPECT_EQ(copy.leftOutFiles, lost.mid(0, copy.leftOutFiles.size()));
    EXPECT_EQ(storedCanvasWidth(copy.package), 1111.0);
}
