#include "app/shell/ScaleCanvasWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDPackageFileDialog.h"

#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Fixture {
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("Project.zaltro"));
    std::shared_ptr<ZLDocument> document;
    std::shared_ptr<ZLElement> box;
    std::shared_ptr<ZLTextElement> text;
    std::shared_ptr<ZLImageElement> mask;
    std::shared_ptr<ZLPropertyKeyframe> xKey, yKey, scaleKey;
    std::vector<ZLDocumentAlert> alerts;

    // A saved project with a box (with a mask), a text and one animation, and bitmaps in its
    // images folder; the document is the one opened from disk.
    Fixture()
    {
        auto fresh = ZLDocument::createWithType(QStringLiteral("package"));
        auto project = fresh->project();
        project->canvas()->setSize(QSizeF(400, 300));
        auto element = ZLImageElement::create();
        element->setName(QStringLiteral("box"));
        element->setSize(QSizeF(100, 60));
        element->setPosition(QPointF(40, 80));
        auto maskElement = ZLImageElement::create();
        maskElement->setSize(QSizeF(30, 30));
        maskElement->setPosition(QPointF(10, 20));
        element->setMask(maskElement);
        project->canvas()->insertSubelement(element, 0);
        auto label = ZLTextElement::create();
        label->setFontSize(40);
        label->setPosition(QPointF(200, 100));
        project->canvas()->insertSubelement(label, 1);
        auto animation = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->setSelectedAnimation(animation);
        auto timelines = ZLElementTimelines::create();
        timelines->applyToElement(element);
        animation->addTimelineGroup(timelines, element->identifier());
        timelines->xPosition()->_setFloatPropertyValueAtTimeInMS(30, 500);
        timelines->yPosition()->_setFloatPropertyValueAtTimeInMS(-16, 500);
        timelines->xScale()->_setFloatPropertyValueAtTimeInMS(2, 500);
        fresh->saveToURL(path, QStringLiteral("package"));
        fresh->close();

        QDir(path).mkpath(QStringLiteral("images/sub"));
        writeImage(QStringLiteral("images/wide.png"), QSize(400, 300));
        writeImage(QStringLiteral("images/odd.jpg"), QSize(101, 51));
        writeImage(QStringLiteral("images/sub/deep.jpeg"), QSize(80, 40));
        writeImage(QStringLiteral("images/UPPER.PNG"), QSize(64, 64), "png");

        document = ZLDocument::create();
        document->readFromURL(path, QStringLiteral("package"));
        document->setFileURL(path);
        document->setFileType(QStringLiteral("package"));
        auto opened = document->project();
        box = opened->canvas()->subelements().at(0);
        text = std::dynamic_pointer_cast<ZLTextElement>(opened->canvas()->subelements().at(1));
        mask = box->mask();
        auto openedTimelines = opened->animationsManager()->allAnimations().at(0)->timelinesForElementIdentifier(box->identifier());
        xKey = openedTimelines->xPosition()->keyframesSortedByTime().back();
        yKey = openedTimelines->yPosition()->keyframesSortedByTime().back();
        scaleKey = openedTimelines->xScale()->keyframesSortedByTime().back();
    }

    void writeImage(const QString& relative, QSize size, const char* format = nullptr) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QDir(path).filePath(relative), format));
    }

    QSize imageSize(const QString& relative) const { return QImageReader(QDir(path).filePath(relative)).size(); }

    std::unique_ptr<ScaleCanvasWindowController> sheet(const QString& percentage, int confirmAnswer = 0)
    {
        auto controller = std::make_unique<ScaleCanvasWindowController>(document);
        controller->scaleTextField()->setText(percentage);
        controller->setAlertPresenter([this, confirmAnswer](const ZLDocumentAlert& alert) {
            alerts.push_back(alert);
            return alert.buttons.size() == 2 ? confirmAnswer : 0;
        });
        return controller;
    }
};

// The document closes through the document controller: it leaves the open documents, so opening
// its package again (to see the result, as the sheet tells the user to) reads the scaled project.
TEST(ScaleCanvasWindowControllerTest, TheRescaledProjectOpensAgainAtOnce)
{
    Fixture fixture;
    fixture.document->close();
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto opened = documents.openDocumentWithContentsOfURL(fixture.path, false);
    ASSERT_TRUE(opened);
    fixture.document = opened;
    {
        platform::console::Capture console;
        fixture.sheet(QStringLiteral("50"))->actionScale();
    }
    EXPECT_FALSE(opened->project());
    EXPECT_TRUE(documents.documents().empty()) << "the closed document left the list";

    const auto reopened = documents.openDocumentWithContentsOfURL(fixture.path, false);
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, opened);
    ASSERT_TRUE(reopened->project());
    EXPECT_EQ(reopened->project()->canvas()->size(), QSizeF(200, 150));
    documents.closeDocument(reopened);
}

// The scale's save is a save like any other to those who follow saves: the recovery keeper moves
// the copy of the unscaled edits aside before it and withdraws it after it, so a kill after the
// scale offers no copy of edits the package holds.
TEST(ScaleCanvasWindowControllerTest, TheScalesSaveIsHeardAsEverySaveIs)
{
    Fixture fixture;
    ZLDocumentController& documents = ZLDocumentController::shared();
    QSignalSpy willSave(&documents, &ZLDocumentController::documentWillBeSaved);
    QSignalSpy saved(&documents, &ZLDocumentController::documentSaved);
    {
        platform::console::Capture console;
        fixture.sheet(QStringLiteral("50"))->actionScale();
    }
    EXPECT_EQ(willSave.count(), 1);
    EXPECT_EQ(saved.count(), 1);
}

// Every file of the package at `path`, hidden ones too, by its path inside the package.
std::map<QString, QByteArray> packageFiles(const QString& path)
{
    std::map<QString, QByteArray> files;
    QDirIterator walk(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        files[QDir(path).relativeFilePath(file.fileName())] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

// The rescaled bitmaps are written by the scale's save, with the scaled model: the package is
// what that save wrote and nothing in it changes after it, so a kill at any moment finds the
// package of before the scale or the whole scaled one, never the model scaled and part of the
// bitmaps not.
TEST(ScaleCanvasWindowControllerTest, TheSaveWritesTheRescaledImagesAndNothingChangesAfterIt)
{
    Fixture fixture;
    ZLDocumentController& documents = ZLDocumentController::shared();
    std::map<QString, QByteArray> written;
    const auto connection = QObject::connect(&documents, &ZLDocumentController::documentSaved, [&] { written = packageFiles(fixture.path); });
    {
        platform::console::Capture console;
        fixture.sheet(QStringLiteral("50"))->actionScale();
    }
    QObject::disconnect(connection);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(QImage::fromData(written["images/wide.png"]).size(), QSize(200, 150));
    EXPECT_EQ(QImage::fromData(written["images/sub/deep.jpeg"]).size(), QSize(40, 20));
    const std::map<QString, QByteArray> after = packageFiles(fixture.path);
    for (const auto& [name, contents] : after) {
        const auto found = written.find(name);
        EXPECT_TRUE(found != written.end() && found->second == contents) << name.toStdString() << " changed after the save";
    }
    EXPECT_EQ(after.size(), written.size());
}

TEST(ScaleCanvasWindowControllerTest, HalfScalesModelKeyframesAndImagesAfterTheSave)
{
    Fixture fixture;
    platform::console::Capture console;
    fixture.sheet(QStringLiteral("50"))->actionScale();

    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].messageText, QStringLiteral("Warning: This is a destructive action"));
    EXPECT_EQ(fixture.alerts[0].buttons, QStringList({"Proceed", "Cancel"}));
    EXPECT_TRUE(console.contains(QStringLiteral("finished the save???")));
    EXPECT_FALSE(fixture.document->project()); // closed

    EXPECT_EQ(fixture.box->size(), QSizeF(50, 30));
    EXPECT_EQ(fixture.box->position(), QPointF(20, 40));
    EXPECT_EQ(fixture.mask->size(), QSizeF(15, 15));
    EXPECT_EQ(fixture.text->fontSize(), 20.0);
    EXPECT_EQ(fixture.xKey->floatPropertyValue(), 15.0);
    EXPECT_EQ(fixture.yKey->floatPropertyValue(), -8.0);
    EXPECT_EQ(fixture.scaleKey->floatPropertyValue(), 2.0);

    EXPECT_EQ(fixture.imageSize("images/wide.png"), QSize(200, 150));
    EXPECT_EQ(fixture.imageSize("images/odd.jpg"), QSize(50, 25));
    EXPECT_EQ(fixture.imageSize("images/sub/deep.jpeg"), QSize(40, 20));
    EXPECT_EQ(fixture.imageSize("images/UPPER.PNG"), QSize(64, 64)); // the type test is case-sensitive
    EXPECT_EQ(QImageReader(QDir(fixture.path).filePath("images/odd.jpg")).format(), QByteArray("jpeg"));
    EXPECT_EQ(QImageReader(QDir(fixture.path).filePath("images/wide.png")).format(), QByteArray("png"));

    // The saved package holds the scaled model.
    auto reopened = ZLDocument::create();
    reopened->readFromURL(fixture.path, QStringLiteral("package"));
    EXPECT_EQ(reopened->project()->canvas()->size(), QSizeF(200, 150));
    EXPECT_EQ(reopened->project()->canvas()->subelements().at(0)->size(), QSizeF(50, 30));
    reopened->close();
}

TEST(ScaleCanvasWindowControllerTest, RefusesPercentagesThatAreNotAPositiveSaneNumber)
{
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        {"50", 0.5}, {" 200 ", 2.0}, {"12.5%", 0.125}, {"1000", 10.0}, {"33.3", 0.333}, {"0.1", 0.001},
        {"", std::nullopt}, {"abc", std::nullopt}, {"0", std::nullopt}, {"-50", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e30", std::nullopt}, {"1000.5", std::nullopt},
        {"50abc", std::nullopt}, {"5,5", std::nullopt}, {"</b>\n", std::nullopt}, {"%", std::nullopt},
    };
    for (const auto& [text, factor] : cases) {
        const auto read = ScaleCanvasWindowController::scaleFactorForPercentageText(text);
        EXPECT_EQ(read.has_value(), factor.has_value()) << text.toStdString();
        if (read && factor) {
            // In double precision: 33.3 % of 2400 is 799.2, as the canvas size field shows it.
            EXPECT_DOUBLE_EQ(*read, *factor) << text.toStdString();
        }
    }

    Fixture fixture;
    for (const char* hostile : {"0", "-1", "abc", "99999"}) {
        fixture.alerts.clear();
        fixture.sheet(QString::fromLatin1(hostile))->actionScale();
        ASSERT_EQ(fixture.alerts.size(), 1u) << hostile;
        EXPECT_EQ(fixture.alerts[0].buttons, QStringList({"Ok"})); // told, not asked
    }
    EXPECT_TRUE(fixture.document->project());
    EXPECT_EQ(fixture.box->size(), QSizeF(100, 60));
    EXPECT_EQ(fixture.imageSize("images/wide.png"), QSize(400, 300));
}

// A scale that would take the canvas past its largest size is refused before anything changes:
// the canvas could not follow the elements.
TEST(ScaleCanvasWindowControllerTest, RefusesAScaleThatWouldMakeTheCanvasTooLarge)
{
    Fixture fixture;
    const auto canvas = fixture.document->project()->canvas();
    canvas->setSize(QSizeF(2000, 300));
    fixture.sheet(QStringLiteral("1000"))->actionScale();
    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].messageText, QStringLiteral("Invalid Scale"));
    EXPECT_TRUE(fixture.alerts[0].informativeText.contains(QStringLiteral("16384"))) << fixture.alerts[0].informativeText.toStdString();
    EXPECT_EQ(fixture.alerts[0].buttons, QStringList({"Ok"}));
    EXPECT_TRUE(fixture.document->project());
    EXPECT_EQ(canvas->size(), QSizeF(2000, 300));
    EXPECT_EQ(fixture.box->size(), QSizeF(100, 60));
    EXPECT_EQ(fixture.xKey->floatPropertyValue(), 30.0);
}

TEST(ScaleCanvasWindowControllerTest, CancelInTheAlertChangesNothing)
{
    Fixture fixture;
    fixture.sheet(QStringLiteral("50"), 1)->actionScale();
    EXPECT_TRUE(fixture.document->project());
    EXPECT_EQ(fixture.box->size(), QSizeF(100, 60));
    EXPECT_EQ(fixture.xKey->floatPropertyValue(), 30.0);
}

// Proceed, then Cancel where the untitled project would be saved: the scale is put back, and the
// window's edited mark is as it was before the sheet.
TEST(ScaleCanvasWindowControllerTest, ACancelledSaveLeavesTheEditedMarkAsItWas)
{
    for (const bool editedBefore : {false, true}) {
        SCOPED_TRACE(editedBefore ? "edited before" : "unedited before");
        auto document = ZLDocument::createWithType(QStringLiteral("package"));
        auto box = ZLImageElement::create();
        document->project()->canvas()->insertSubelement(box, 0);
        box->setSize(QSizeF(100, 60));
        document->updateChangeCount(platform::Document::ChangeType::Cleared);
        if (editedBefore)
            box->setPosition(QPointF(40, 80));
        ASSERT_EQ(document->isDocumentEdited(), editedBefore);
        const QPointF position = box->position();

        ScaleCanvasWindowController sheet(document);
        sheet.scaleTextField()->setText(QStringLiteral("50"));
        sheet.setAlertPresenter([](const ZLDocumentAlert&) { return 0; });
        int asked = 0;
        sheet.setSaveLocationChooser([&asked](const ZLDocument&) -> std::optional<QString> {
            ++asked;
            return std::nullopt;
        });
        sheet.actionScale();

        EXPECT_EQ(asked, 1);
        EXPECT_EQ(box->size(), QSizeF(100, 60));
        EXPECT_EQ(box->position(), position);
        EXPECT_EQ(document->isDocumentEdited(), editedBefore);
        document->close();
    }
}

// Where a project never saved goes is asked before anything is scaled: the save panel runs the
// event loop, and an edit made while it is up (a drag on the canvas) is made on the project as the
// user sees it. After Cancel that edit stays, and undoing and redoing it give back the project
// before and after it, never a scaled value.
TEST(ScaleCanvasWindowControllerTest, AnEditWhileTheSavePanelIsUpIsOnTheUnscaledProject)
{
    auto document = ZLDocument::createWithType(QStringLiteral("package"));
    const auto project = document->project();
    const auto undo = project->undoManager();
    undo->disableUndoRegistration();
    auto box = ZLImageElement::create();
    project->canvas()->insertSubelement(box, 0);
    box->setSize(QSizeF(100, 60));
    box->setPosition(QPointF(40, 80));
    auto animation = project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(animation);
    auto timelines = ZLElementTimelines::create();
    timelines->applyToElement(box);
    animation->addTimelineGroup(timelines, box->identifier());
    timelines->xPosition()->setFloatPropertyValueAtTimeInMS(70, 500);
    undo->enableUndoRegistration();
    document->updateChangeCount(platform::Document::ChangeType::Cleared);
    const auto x = [&] { return timelines->xPosition()->floatValueAtTimeInMS(500); };
    ASSERT_DOUBLE_EQ(x(), 70.0);
    const QSizeF canvas = project->canvas()->size();

    ScaleCanvasWindowController sheet(document);
    sheet.scaleTextField()->setText(QStringLiteral("50"));
    sheet.setAlertPresenter([](const ZLDocumentAlert&) { return 0; });
    double seenInPanel = 0;
    sheet.setSaveLocationChooser([&](const ZLDocument&) -> std::optional<QString> {
        seenInPanel = x();
        timelines->xPosition()->setFloatPropertyValueAtTimeInMS(x() + 10, 500);
        box->setPosition(box->position() + QPointF(4, 0));
        return std::nullopt;
    });
    sheet.actionScale();
    QCoreApplication::processEvents();

    EXPECT_DOUBLE_EQ(seenInPanel, 70.0) << "the panel is up over the project as it is";
    EXPECT_DOUBLE_EQ(x(), 80.0) << "the edit stays";
    EXPECT_EQ(box->position(), QPointF(44, 80));
    EXPECT_EQ(project->canvas()->size(), canvas);
    undo->undo();
    EXPECT_DOUBLE_EQ(x(), 70.0);
    EXPECT_EQ(box->position(), QPointF(40, 80));
    undo->redo();
    EXPECT_DOUBLE_EQ(x(), 80.0);
    EXPECT_EQ(box->position(), QPointF(44, 80));
    document->close();
}

// A sample's copy has never been saved: the scale asks where to save it, and its panel proposes
// the folder and the name Save's panel proposes, the sample's.
TEST(ScaleCanvasWindowControllerTest, TheSavePanelOfASampleCopyProposesWhatSaveProposes)
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    ZLDocumentController::setSaveChooser(nullptr); // the panel itself
    const auto copy = documents.openSampleAsUntitled(testsupport::sourcePath(QStringLiteral("resources/samples/Bouncing Ball.zaltro")));
    ASSERT_TRUE(copy);
    // The folder and name the next save panel shows as it opens; the panel is cancelled.
    const auto proposedByPanel = [](const std::function<void()>& asking) {
        QString proposed;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&proposed, &watch] {
            auto* panel = qobject_cast<ZLDPackageFileDialog*>(QApplication::activeModalWidget());
            if (!panel)
                return;
            watch.stop();
            const auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = QDir(panel->directory().absolutePath()).filePath(name ? name->text() : QString());
            panel->reject();
        });
        watch.start(0);
        asking();
        watch.stop();
        return proposed;
    };

    const QString bySave = proposedByPanel([&] { EXPECT_FALSE(documents.saveDocumentAs(copy)); });
    EXPECT_EQ(QFileInfo(bySave).fileName().toStdString(), "Bouncing Ball.zaltro");
    ScaleCanvasWindowController sheet(copy);
    sheet.scaleTextField()->setText(QStringLiteral("50"));
    sheet.setAlertPresenter([](const ZLDocumentAlert&) { return 0; });
    EXPECT_EQ(proposedByPanel([&sheet] { sheet.actionScale(); }).toStdString(), bySave.toStdString());
    EXPECT_FALSE(copy->fileURL()) << "cancelled, nothing was saved";
    documents.closeDocument(copy);
}

TEST(ScaleCanvasWindowControllerTest, FailedSaveLeavesTheDocumentOpenAndUnchanged)
{
    // Ways a save can fail on disk: a full disk (no file may grow beyond a few bytes; a package
    // file removed behind the document's back no longer fails, the document holds it), and (for
    // a user bound by permissions) a folder that cannot be written.
    rlimit unlimited {};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::pair<const char*, std::function<void(Fixture&)>>> failures = {
        {"disk full", [&unlimited](Fixture&) {
             rlimit full = unlimited;
             full.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &full);
         }},
    };
    if (::geteuid() != 0)
        failures.push_back({"read-only folder", [](Fixture& f) {
                                QFile::setPermissions(f.directory.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                            }});
    for (const auto& [name, breakSave] : failures) {
        Fixture fixture;
        const QSizeF canvasSize = fixture.document->project()->canvas()->size();
        const double fontSize = fixture.text->fontSize();
        const QSizeF textSize = fixture.text->size();
        breakSave(fixture);
        platform::console::Capture console;
        fixture.sheet(QStringLiteral("50"))->actionScale();
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        QFile::setPermissions(fixture.directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        ASSERT_EQ(fixture.alerts.size(), 2u) << name;
        EXPECT_EQ(fixture.alerts[1].messageText, QStringLiteral("The Project Could Not Be Scaled")) << name;
        EXPECT_FALSE(console.contains(QStringLiteral("finished the save???"))) << name;
        ASSERT_TRUE(fixture.document->project()) << name; // still open
        EXPECT_EQ(fixture.document->project()->canvas()->size(), canvasSize) << name;
        EXPECT_EQ(fixture.box->size(), QSizeF(100, 60)) << name;
        EXPECT_EQ(fixture.box->position(), QPointF(40, 80)) << name;
        EXPECT_EQ(fixture.mask->size(), QSizeF(30, 30)) << name;
        EXPECT_EQ(fixture.text->fontSize(), fontSize) << name;
        EXPECT_EQ(fixture.text->size(), textSize) << name;
        EXPECT_EQ(fixture.xKey->floatPropertyValue(), 30.0) << name;
        EXPECT_EQ(fixture.imageSize("images/wide.png"), QSize(400, 300)) << name;
        EXPECT_EQ(fixture.imageSize("images/odd.jpg"), QSize(101, 51)) << name;
        // The document holds its own bitmaps again: its next save writes them as they were.
        fixture.document->saveToURL(fixture.path, QStringLiteral("package"));
        EXPECT_EQ(fixture.imageSize("images/wide.png"), QSize(400, 300)) << name;
        EXPECT_EQ(fixture.imageSize("images/sub/deep.jpeg"), QSize(80, 40)) << name;
        fixture.document->close();
    }
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace
