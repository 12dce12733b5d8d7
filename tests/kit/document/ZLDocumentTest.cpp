#include "kit/document/ZLDocument.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/export/HTMLExportOptions.h"
#include "kit/export/HTMLExportWriter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "platform/av/MediaAsset.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/ReleaseQueue.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include <sys/stat.h>

namespace {

// Records the alerts shown and answers with a chosen button.
struct AlertScript {
    QList<ZLDocumentAlert> shown;
    int answer = 0;

    AlertScript()
    {
        ZLDocument::setAlertPresenter([this](const ZLDocumentAlert& alert) {
            shown.append(alert);
            return answer;
        });
    }
    ~AlertScript() { ZLDocument::setAlertPresenter({}); }
};

// A saved package of the current format, holding one named element.
QString savedPackage(const QTemporaryDir& dir, const QString& fileName)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    document->project()->canvas()->setName("Stage");
    const QString path = dir.filePath(fileName);
    document->saveToURL(path, "package");
    document->close();
    return path;
}

// The package with its "meta.json" saying `version`.
void setStoredVersion(const QString& package, int version)
{
    QFile meta(package + "/meta.json");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write(QStringLiteral("{ \"modelVersion\" : %1 }").arg(version).toUtf8());
}

// Opening the package fails with `errorCase` and `message` after one "Cannot Open" alert
// with an "Ok" button, and leaves the document without a project.
void expectOpeningRefused(const QString& path, ZaltroDocumentError::Case errorCase, const QString& message)
{
    AlertScript alerts;
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    try {
        document->readFromURL(path, "package");
        ADD_FAILURE() << "opened";
    } catch (const ZaltroDocumentError& error) {
        EXPECT_EQ(error.errorCase(), errorCase);
        EXPECT_EQ(error.message(), message);
    }
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, "Zaltro Cannot Open This Project");
    EXPECT_EQ(alerts.shown[0].buttons, QStringList({"Ok"}));
    EXPECT_FALSE(document->project());
}

} // namespace

TEST(ZLDocument, NewDocumentSetsUpEveryObjectAndAdoptsTheUndoManager)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    ASSERT_TRUE(document->project());
    EXPECT_TRUE(document->selectionManager());
    EXPECT_TRUE(document->keyframeManager());
    EXPECT_TRUE(document->timeManager());
    EXPECT_TRUE(document->compositionManager());
    EXPECT_TRUE(document->liveRecorder());
    EXPECT_TRUE(document->layerController());
    EXPECT_TRUE(document->ghostManager());
    EXPECT_EQ(document->undoManager(), document->project()->undoManager());
    EXPECT_EQ(document->liveRecorder()->timeManager(), document->timeManager());
    EXPECT_EQ(document->timeManager()->timingPlayer(), document->compositionManager()->timingPlayer());
    EXPECT_EQ(document->fileType(), "package");
    EXPECT_EQ(document->projectName(), "Untitled");
    EXPECT_FALSE(document->isDocumentEdited());

    document->project()->canvas()->setName("Renamed");
    testsupport::pumpEvents();   // the undo group of this event-loop turn closes
    EXPECT_TRUE(document->isDocumentEdited());
    document->close();
}

namespace {

// Adds a text element to the canvas as the Add Text command does, in an event-loop turn of its
// own (one undo step).
void addTextElementAsTheCommandDoes(ZLDocument& document)
{
    const std::shared_ptr<ZLProject> project = document.project();
    const auto text = ZLTextElement::create();
    text->setProject(project);
    text->setName("Text Element");
    text->setString("Add New Text");
    text->setPosition(QPointF(10, 20));
    project->canvas()->insertSubelement(text, project->canvas()->subelements().size());
    testsupport::pumpEvents();
}

} // namespace

// In a saved package reopened, edits undone back to the saved state (or undone and redone back
// to it after a save) leave the document unedited: closing has nothing to ask.
TEST(ZLDocumentEditedState, UndoingBackToTheSavedProjectLeavesItUnedited)
{
    QTemporaryDir dir;
    const QString path = savedPackage(dir, "MyFirst.zaltro");
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, "package");
    const std::shared_ptr<platform::UndoManager> undo = document->undoManager();
    ASSERT_TRUE(undo);
    ASSERT_FALSE(document->isDocumentEdited());

    addTextElementAsTheCommandDoes(*document);
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(document->isDocumentEdited()) << "the one edit is undone";
    undo->redo();
    EXPECT_TRUE(document->isDocumentEdited());

    addTextElementAsTheCommandDoes(*document);
    document->saveToURL(path, "package");
    EXPECT_FALSE(document->isDocumentEdited());
    while (undo->canUndo())
        undo->undo();
    EXPECT_TRUE(document->isDocumentEdited());
    while (undo->canRedo())
        undo->redo();
    EXPECT_FALSE(document->isDocumentEdited()) << "everything undone and redone is the saved project";
    EXPECT_EQ(document->project()->canvas()->subelements().size(), 2u);
    document->close();
}

// A canvas video chosen (or removed) is no undo step, also when choosing it clears the
// background colour, which is one: undoing the colour leaves the video, and the document edited.
TEST(ZLDocumentEditedState, AVideoChangeStaysUnsavedWhenTheColourItClearedIsUndone)
{
    QTemporaryDir dir;
    const QString path = savedPackage(dir, "MyFirst.zaltro");
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, "package");
    const std::shared_ptr<platform::UndoManager> undo = document->undoManager();
    const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
    canvas->setBackgroundColor(platform::Color{0.2, 0.4, 0.6, 1.0});
    testsupport::pumpEvents();
    document->saveToURL(path, "package");
    ASSERT_FALSE(document->isDocumentEdited());

    canvas->setVideoIdentifier(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    testsupport::pumpEvents();
    ASSERT_FALSE(canvas->backgroundColor()) << "a video clears the background colour";
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    EXPECT_TRUE(canvas->backgroundColor()) << "the colour comes back";
    EXPECT_TRUE(canvas->videoSet()) << "the video stays";
    EXPECT_TRUE(document->isDocumentEdited()) << "a close would not ask, and the video would be lost";

    document->saveToURL(path, "package");
    ASSERT_FALSE(document->isDocumentEdited());
    undo->beginUndoGrouping();
    canvas->setBackgroundColor(platform::Color{0.1, 0.1, 0.1, 1.0});
    canvas->setVideoIdentifier(std::nullopt);
    undo->endUndoGrouping();
    testsupport::pumpEvents();
    undo->undo();
    EXPECT_FALSE(canvas->videoSet()) << "the removal stays";
    EXPECT_TRUE(document->isDocumentEdited());
    document->close();
}

// The size pane edits the canvas freely while it has a video, so a saved canvas may be sized
// apart from its video. Opening the package shows the canvas at the size it was saved with,
// unedited, also once the package's video has been read and the canvas shows it.
TEST(ZLDocument, ACanvasSizedApartFromItsVideoOpensAtItsSavedSize)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mov");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", "-f", "mov"}, movie, &log))
        << log;
    const QString path = dir.filePath("Sized.zaltro");
    {
        const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
        const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
        const QString identifier = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.mov");
        document->project()->videoManager()->addAsset(std::make_shared<Asset>(identifier, movie, platform::MediaAsset::open(movie)));
        canvas->setVideoIdentifier(identifier);
        ASSERT_EQ(canvas->size(), QSizeF(64, 48)) << "a video chosen sizes the canvas to it";
        canvas->setSize(QSizeF(1, 30));
        testsupport::pumpEvents();
        document->saveToURL(path, "package");
        document->close();
    }

    const std::shared_ptr<ZLDocument> reopened = ZLDocument::create();
    reopened->readFromURL(path, "package");
    reopened->project()->videoManager()->waitForPendingReads();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return reopened->compositionManager()->videoSize().has_value(); }))
        << "the package's video is read and shown";
    testsupport::pumpEvents();
    EXPECT_EQ(reopened->compositionManager()->videoSize(), QSizeF(64, 48));
    EXPECT_EQ(reopened->project()->canvas()->size(), QSizeF(1, 30));
    EXPECT_TRUE(reopened->project()->canvas()->videoThumbnail());
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_FALSE(reopened->undoManager()->canUndo());
    reopened->close();
}

namespace {

// A 64 x 48 movie at `path`.
void writeSmallMovie(const QString& path)
{
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", "-f", "mov"}, path, &log))
        << log;
}

// A package of the current format whose canvas, of `size`, names a 64 x 48 video.
void saveCanvasWithVideo(const QString& path, const QSizeF& size)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mov");
    writeSmallMovie(movie);
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const QString identifier = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.mov");
    document->project()->videoManager()->addAsset(std::make_shared<Asset>(identifier, movie, platform::MediaAsset::open(movie)));
    document->project()->canvas()->setVideoIdentifier(identifier);
    document->project()->canvas()->setSize(size);
    testsupport::pumpEvents();
    document->saveToURL(path, "package");
    document->close();
}

// The older package whose canvas was archived without a size, with a 64 x 48 video.
void copyUnsizedOlderPackage(const QString& path)
{
    ASSERT_EQ(QProcess::execute("cp", {"-R", testsupport::sourcePath("tests/fixtures/legacy/archive_unsized_canvas.zaltro"), path}), 0);
    const QString video = path + "/B0000000-0000-4000-8000-000000000001.mov";
    ASSERT_TRUE(QFile::remove(video));
    writeSmallMovie(video);
}

} // namespace

// A canvas read without an area (older packages archived no size, which reads as 0 x 0) takes
// its video's size once the video is read, without an undo step; a canvas with a size keeps it
// (see ACanvasSizedApartFromItsVideoOpensAtItsSavedSize).
TEST(ZLDocument, ACanvasReadWithoutASizeTakesItsVideosOnceTheVideoIsRead)
{
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"an older package archived without a size", copyUnsizedOlderPackage},
        {"a canvas saved at 0 x 0", [](const QString& path) { saveCanvasWithVideo(path, QSizeF(0, 0)); }},
        {"a canvas saved without a width", [](const QString& path) { saveCanvasWithVideo(path, QSizeF(0, 30)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Unsized.zaltro");
        c.write(path);
        AlertScript alerts; // an older package is updated when asked
        const std::shared_ptr<ZLDocument> document = ZLDocument::create();
        document->readFromURL(path, "package");
        ASSERT_TRUE(document->project());
        document->project()->videoManager()->waitForPendingReads();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return document->compositionManager()->videoSize().has_value(); }))
            << "the package's video is read and shown";
        testsupport::pumpEvents();
        EXPECT_EQ(document->project()->canvas()->size(), QSizeF(64, 48));
        EXPECT_FALSE(document->undoManager()->canUndo()) << "reading is no edit to take back";
        document->close();
    }
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

TEST(ZLDocument, ProjectNameIsTheFileNameWithoutItsExtension)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    const std::pair<QString, QString> cases[] = {
        {"/tmp/Rocket.zaltro", "Rocket"},
        {"/tmp/My.Scene.zaltro", "My.Scene"},
        {"/tmp/Plain", "Plain"},
    };
    for (const auto& [path, name] : cases) {
        document->setFileURL(path);
        EXPECT_EQ(document->projectName(), name) << path.toStdString();
    }
}

TEST(ZLDocument, CurrentPackageOpensWithoutAlertAndUnedited)
{
    QTemporaryDir dir;
    const QString path = savedPackage(dir, "Current.zaltro");
    AlertScript alerts;
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, "package");
    EXPECT_TRUE(alerts.shown.isEmpty());
    ASSERT_TRUE(document->project());
    EXPECT_EQ(document->project()->canvas()->name(), "Stage");
    EXPECT_TRUE(document->layerController());
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
}

TEST(ZLDocument, NewerPackageIsRefusedAfterTheAlert)
{
    QTemporaryDir dir;
    const QString path = savedPackage(dir, "Future.zaltro");
    setStoredVersion(path, 23);
    expectOpeningRefused(path, ZaltroDocumentError::Case::NewerThanAppVersion,
                         "Future.zaltro was created by a newer version of Zaltro. Please upgrade Zaltro to use the project.");
}

// A package of the current layout whose format record is missing or damaged is refused as
// such: no offer to update it, no backup.
TEST(ZLDocument, APackageWithADamagedFormatRecordIsRefusedAsSuch)
{
    QTemporaryDir dir;
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    const QString path = savedPackage(dir, "Damaged.zaltro");
    const struct {
        const char* what;
        const char* meta;   // null: no meta.json
    } cases[] = {
        {"missing, and no older record either", nullptr},
        {"not JSON", "{ \"modelVersion\" : "},
        {"version as text", "{ \"modelVersion\" : \"22\" }"},
        {"unknown version", "{ \"modelVersion\" : 3 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path + "/meta.json");
        if (!c.meta)
            QFile::remove(path + "/version");
        if (c.meta) {
            QFile meta(path + "/meta.json");
            ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
            meta.write(c.meta);
        }
        expectOpeningRefused(path, ZaltroDocumentError::Case::CantOpenDocument,
                             "Damaged.zaltro cannot be opened: its format record \"meta.json\" is missing or damaged.");
        EXPECT_FALSE(QDir(documents.filePath("Backups")).exists()) << "no backup of a package that is not old";
    }
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

// A folder with nothing a project could be read or updated from is refused at once: it is
// not taken for an old package, so no backup is written and the folder stays as it was.
TEST(ZLDocument, AFolderHoldingNoProjectIsRefusedAndNothingIsWritten)
{
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    const struct {
        const char* what;
        QStringList files;
    } cases[] = {
        {"empty", {}},
        {"other files only", {"notes.txt", "user.json"}},
        {"a current tree without its record or image list", {"canvas.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Empty.zaltro");
        ASSERT_TRUE(QDir().mkpath(path));
        for (const QString& file : c.files) {
            QFile f(path + "/" + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{}");
        }
        expectOpeningRefused(path, ZaltroDocumentError::Case::CantOpenDocument,
                             "Empty.zaltro cannot be opened: it holds no Zaltro project.");
        EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), c.files);
        EXPECT_FALSE(QDir(documents.filePath("Backups")).exists()) << "nothing is backed up";
        // The package reader refuses it alike when called without the document.
        EXPECT_THROW(ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(path), nullptr), ZaltroDocumentError);
        EXPECT_FALSE(QDir(documents.filePath("Backups")).exists()) << "nothing is backed up";
    }
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

TEST(ZLDocument, OlderPackageIsReadOnlyWhenTheUserAgrees)
{
    QTemporaryDir dir;
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    const QString path = savedPackage(dir, "Old.zaltro");
    setStoredVersion(path, 21);

    AlertScript alerts;
    alerts.answer = 1;   // "No"
    const std::shared_ptr<ZLDocument> declined = ZLDocument::create();
    try {
        declined->readFromURL(path, "package");
        FAIL() << "an older package was opened without consent";
    } catch (const ZaltroDocumentError& error) {
        EXPECT_EQ(error.errorCase(), ZaltroDocumentError::Case::NeedsUpdating);
        EXPECT_EQ(error.message(), "Cannot open Old.zaltro as is. Needs to be updated to latest project version");
    }
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, "Project Needs to Be Updated");
    EXPECT_EQ(alerts.shown[0].informativeText, "Old.zaltro is an older version and needs to be updated. Do you want to do that now?");
    EXPECT_EQ(alerts.shown[0].buttons, QStringList({"Yes", "No"}));

    alerts.answer = 0;   // "Yes"
    const std::shared_ptr<ZLDocument> accepted = ZLDocument::create();
    accepted->readFromURL(path, "package");
    ASSERT_TRUE(accepted->project());
    EXPECT_TRUE(accepted->isDocumentEdited());
    EXPECT_FALSE(accepted->project()->fileWrapper());   // the first save writes everything anew
    accepted->close();
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

TEST(ZLDocument, WindowControllersComeFromTheInstalledFactory)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    {
        platform::console::Capture capture;
        document->makeWindowControllers();
        EXPECT_EQ(capture.lines(), QStringList({"ORIGINAL IS NOT SET"}));
    }
    struct Controller : platform::WindowController {
        int loads = 0;
        void windowDidLoad() override { ++loads; }
    };
    auto controller = std::make_shared<Controller>();
    ZLDocument::setCreateNewWindowControllerBlock([controller] { return controller; });
    document->makeWindowControllers();
    ZLDocument::setCreateNewWindowControllerBlock({});
    ASSERT_EQ(document->windowControllers().size(), 2u);
    EXPECT_EQ(document->windowControllers()[1], controller);

    // A revert re-reads the package and lets the windows bind again.
    QTemporaryDir dir;
    const QString path = dir.filePath("Revert.zaltro");
    document->saveToURL(path, "package");
    const std::shared_ptr<ZLProject> before = document->project();
    document->revertToContentsOfURL(path, "package");
    EXPECT_NE(document->project(), before);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
}

TEST(ZLDocument, CloseReleasesEverythingAndRemovesTheVideoFolder)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const QString folder = document->project()->videoManager()->tempDirectory();
    QDir().mkpath(folder);
    ASSERT_TRUE(QDir(folder).exists());
    const std::weak_ptr<ZLProject> project = document->project();

    document->close();
    EXPECT_FALSE(document->project());
    EXPECT_FALSE(document->selectionManager());
    EXPECT_FALSE(document->timeManager());
    EXPECT_FALSE(document->layerController());
    EXPECT_FALSE(document->ghostManager());
    EXPECT_FALSE(document->compositionManager());
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !QDir(folder).exists(); }, 5000));
    EXPECT_TRUE(project.expired());
}

// A document that closes while the main thread's release queue still holds what its commands
// dropped (more than a turn's slice) lets go of all of it then, while its project is still there.
TEST(ZLDocument, CloseLetsGoOfWhatTheReleaseQueueHoldsBeforeTheProject)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const std::weak_ptr<ZLProject> project = document->project();
    const std::shared_ptr<ZLElement> canvas = document->project()->canvas();
    std::weak_ptr<ZLElement> dropped;
    {
        const auto element = ZLGroupElement::create();
        dropped = element;
        canvas->insertSubelement(element, 0);
        testsupport::pumpEvents();
        document->undoManager()->undo();
    }
    canvas->setName("Renamed");   // drops the redo step, the element's last holder
    ASSERT_FALSE(dropped.expired());

    struct SeesTheProject {
        std::weak_ptr<ZLProject> project;
        int& released;
        int& sawTheProject;
        ~SeesTheProject()
        {
            ++released;
            sawTheProject += project.expired() ? 0 : 1;
        }
    };
    platform::ReleaseQueue& queue = platform::ReleaseQueue::main();
    const int held = int(queue.releasedPerTurn()) + 1;
    int released = 0;
    int sawTheProject = 0;
    for (int i = 0; i < held; ++i)
        queue.hold(std::make_shared<SeesTheProject>(project, released, sawTheProject));

    document->close();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(released, held);
    EXPECT_EQ(sawTheProject, held);
    EXPECT_TRUE(project.expired());
}

TEST(ZLDocument, SavedPreviewShowsTheElementsOverTheBackground)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
    canvas->setSize(QSizeF(200, 100));
    canvas->setBackgroundColor(platform::Color{0.0, 0.0, 1.0, 1.0});
    const std::shared_ptr<ZLElement> box = ZLGroupElement::create();
    box->setSize(QSizeF(40, 40));
    box->setPosition(QPointF(150, 50));
    box->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
    canvas->insertSubelement(box, 0);
    if (const auto controller = document->layerController())
        controller->displayLinkCall();   // the live layers follow the model on the next tick

    QTemporaryDir dir;
    const QString path = dir.filePath("Preview.zaltro");
    document->saveToURL(path, "package");
    const QImage preview(path + "/QuickLook/Preview.jpg");
    ASSERT_FALSE(preview.isNull());
    const auto near = [](QColor color, int r, int g, int b) {
        return std::abs(color.red() - r) < 40 && std::abs(color.green() - g) < 40 && std::abs(color.blue() - b) < 40;
    };
    const double sx = preview.width() / 200.0;
    const double sy = preview.height() / 100.0;
    EXPECT_TRUE(near(preview.pixelColor(int(150 * sx), int(50 * sy)), 255, 0, 0));   // the element
    EXPECT_TRUE(near(preview.pixelColor(int(40 * sx), int(50 * sy)), 0, 0, 255));    // the background
    document->close();
}

// The element tree of a large project is megabytes of text: a save leaves writing it out to the
// thread that writes the package, where the tree is as it was when the save began, and the file is
// the one the tree's serialiser gives, whether the save is the first, follows an edit, or finds the
// file written already.
TEST(ZLDocument, ASaveWritesTheElementTreeOnTheThreadThatWritesThePackage)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
    const std::shared_ptr<ZLElement> group = ZLGroupElement::create();
    group->setName("Group");
    canvas->insertSubelement(group, 0);
    const std::shared_ptr<ZLTextElement> text = ZLTextElement::create();
    text->setName("Words");
    text->setString(QStringLiteral("caf\u00e9 \"quoted\""));
    group->insertSubelement(text, 0);

    // Runs the write on a thread of its own, noting whether the tree's file was made before it.
    bool treeMadeBeforeTheWrite = false;
    struct RunnerInstalled {
        ~RunnerInstalled() { platform::Document::setWriteRunner({}); }
    } const runnerInstalled;
    platform::Document::setWriteRunner([&](const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write) {
        treeMadeBeforeTheWrite = document->project()->fileWrapper()->child("canvas.json") != nullptr;
        std::exception_ptr failure;
        std::thread writer([&] {
            try {
                write({});
            } catch (...) {
                failure = std::current_exception();
            }
        });
        writer.join();
        if (failure)
            std::rethrow_exception(failure);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath("Tree.zaltro");
    const struct {
        const char* what;
        std::function<void()> before;
        bool treeMadeBefore;
    } saves[] = {
        {"the first save", [] {}, false},
        {"a save after an edit", [&] { text->setPosition(QPointF(12.5, -3)); }, false},
        {"a save with the tree unchanged", [] {}, true},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        save.before();
        document->saveToURL(path, "package");
        EXPECT_EQ(treeMadeBeforeTheWrite, save.treeMadeBefore);
        QFile written(path + "/canvas.json");
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), ZLCanvasSerializer::jsonDataFor(*canvas));
        EXPECT_FALSE(document->isDocumentEdited());
    }
    document->close();
}

// A document whose package holds its files (read below the limit of open files, or written by the
// save before) gives each save what the model made before: Save As and Save encode no entry of the
// model again.
TEST(ZLDocument, ASaveOfAPackageThatHoldsItsFilesEncodesNothingAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Held.zaltro");
    {
        const std::shared_ptr<ZLDocument> made = ZLDocument::createWithType("package");
        const auto animation = made->project()->animationsManager()->addNewEmptyAnimation();
        animation->setName("Walk");
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        made->project()->imageSetManager()->addImageSet(std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png));
        made->saveToURL(path, "package");
        made->close();
    }
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, "package");
    ASSERT_EQ(document->filesAtRisk().count, 0);
    const QByteArray images = testsupport::readFile(path + "/images.json");
    const QString elsewhere = dir.filePath("Elsewhere.zaltro");
    for (const auto& [what, target] : {std::pair{"Save As elsewhere", elsewhere}, std::pair{"Save there again", elsewhere}}) {
        SCOPED_TRACE(what);
        platform::console::Capture console;
        document->saveToURL(target, "package");
        for (const QString& line : console.lines())
            EXPECT_FALSE(line.contains("was nil")) << line.toStdString();
        EXPECT_EQ(testsupport::readFile(target + "/images.json"), images);
    }
    document->close();
}

// What is wrong is said at once: a package of the current layout that lost its format record,
// or a file where a package belongs, is no older version to update.
TEST(ZLDocument, APackageNoUpdateCanMendIsRefusedWithoutAskingToUpdate)
{
    struct Case {
        const char* what;
        std::function<QString(const QTemporaryDir&)> make;
        QString reason;
    };
    const Case cases[] = {
        {"meta.json removed",
         [](const QTemporaryDir& dir) {
             const QString path = savedPackage(dir, "NoMeta.zaltro");
             EXPECT_TRUE(QFile::remove(path + "/meta.json"));
             return path;
         },
         " cannot be opened: its format record \"meta.json\" is missing or damaged."},
        {"meta.json and images.json removed, a flat image kept",
         [](const QTemporaryDir& dir) {
             const QString path = savedPackage(dir, "NoRecords.zaltro");
             EXPECT_TRUE(QFile::remove(path + "/meta.json"));
             EXPECT_TRUE(QFile::remove(path + "/images.json"));
             testsupport::writeFile(path + "/images/6E1B6C84-7C1B-4F0B-9B7F-3C0D9E7A1F20.png", "png");
             return path;
         },
         " cannot be opened: its format record \"meta.json\" is missing or damaged."},
        {"a file named like a package",
         [](const QTemporaryDir& dir) {
             testsupport::writeFile(dir.filePath("File.zaltro"), "not a folder");
             return dir.filePath("File.zaltro");
         },
         " cannot be opened: it is a file, not a Zaltro project package."},
        {"meta.json a named pipe",
         [](const QTemporaryDir& dir) {
             const QString path = savedPackage(dir, "PipeMeta.zaltro");
             EXPECT_TRUE(QFile::remove(path + "/meta.json"));
             EXPECT_EQ(::mkfifo(QFile::encodeName(path + "/meta.json").constData(), 0600), 0);
             return path;
         },
         " cannot be opened: its format record \"meta.json\" is unreadable: \"meta.json\" is a named pipe (FIFO), not a "
         "regular file."},
        {"meta.json a folder",
         [](const QTemporaryDir& dir) {
             const QString path = savedPackage(dir, "FolderMeta.zaltro");
             EXPECT_TRUE(QFile::remove(path + "/meta.json"));
             EXPECT_TRUE(QDir().mkpath(path + "/meta.json"));
             return path;
         },
         " cannot be opened: its format record \"meta.json\" is unreadable: \"meta.json\" is a folder, not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = c.make(dir);
        const QString name = QFileInfo(path).fileName();
        expectOpeningRefused(path, ZaltroDocumentError::Case::CantOpenDocument, name + c.reason);
    }
}

// A sample opened as an untitled copy goes by the sample's name wherever the project's name
// appears, until it is saved under a name of its own: the exported page's title, the generated
// view class. A document without a file and without a name set is "Untitled".
TEST(ZLDocumentName, AnUntitledDocumentGoesByTheNameSetForIt)
{
    struct Case {
        const char* untitledName;   // nullptr: none set
        const char* savedAs;        // nullptr: not saved
        QString projectName;
    };
    const Case cases[] = {
        {"Bouncing Ball", nullptr, QStringLiteral("Bouncing Ball")},
        {nullptr, nullptr, QStringLiteral("Untitled")},
        {"Bouncing Ball", "Mine.zaltro", QStringLiteral("Mine")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectName.toStdString());
        QTemporaryDir dir;
        const std::shared_ptr<ZLDocument> document = ZLDocument::create();
        document->readFromURL(testsupport::sourcePath(QStringLiteral("resources/samples/Bouncing Ball.zaltro")), "package");
        document->setFileURL(std::nullopt);
        if (c.untitledName)
            document->setUntitledName(QString::fromUtf8(c.untitledName));
        if (c.savedAs) {
            const platform::console::Capture quiet;
            document->saveToURL(dir.filePath(QString::fromUtf8(c.savedAs)), "package");
        }
        EXPECT_EQ(document->projectName(), c.projectName);

        const QString page = dir.filePath(QStringLiteral("page"));
        HTMLExportWriter::write(document->project(), HTMLExportOptions{}, page);
        EXPECT_TRUE(testsupport::readFile(page + QStringLiteral("/index.html")).contains(QStringLiteral("<title>%1</title>").arg(c.projectName).toUtf8()));

        ZLProjectCodeGenerator generator;
        {
            const platform::console::Capture quiet;
            generator.setProject(document->project());
        }
        const std::map<QString, QString> files = generator.exportFileContentsByName();
        const QString viewClass = QString(c.projectName).remove(u' ') + QStringLiteral("View");
        EXPECT_TRUE(files.count(viewClass + QStringLiteral(".h"))) << (files.empty() ? std::string() : files.begin()->first.toStdString());
    }
}
