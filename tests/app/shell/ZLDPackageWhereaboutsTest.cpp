// A document outlives what happens to its package on disk: deleted, renamed, moved, saved over
// by another program, or a save aimed inside a package. Driven through the real document
// controller; nothing the user made is lost and nothing is written where the user did not choose.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/app/shell/AnimatedImagesProject.h"
#include "tests/support/LowOpenFileLimit.h"
#include "tests/support/SlowfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelltest;

namespace {

const QString kWhereaboutsType = QStringLiteral("Zaltro Project");
const QByteArray kWhereaboutsNote = "the user's own file, kept in the package";

// An empty project saved as `name`.zaltro in `folder` with a file of the user's inside; its path.
QString writeWhereaboutsPackage(const QString& folder, const QString& name)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), path);
    writeFile(QDir(path).filePath(QStringLiteral("notes.txt")), kWhereaboutsNote);
    return path;
}

void setWidth(const std::shared_ptr<ZLDocument>& document, double width)
{
    document->project()->canvas()->setSize(QSizeF(width, 700));
    document->updateChangeCount(platform::Document::ChangeType::Done);
}

// The package holds the edit and the user's own file: nothing of the document was lost.
void expectWholeProject(const QString& package, double width)
{
    SCOPED_TRACE(package.toStdString());
    EXPECT_EQ(storedCanvasWidth(package), width);
    EXPECT_EQ(readFile(QDir(package).filePath(QStringLiteral("notes.txt"))), kWhereaboutsNote);
}

// Save looks for a vanished project on no disk but those a test gives: never on the machine's
// other mounts (one that does not answer would hold the test).
struct WhereaboutsScope {
    WhereaboutsScope()
    {
        clearSettings();
        ZLDocumentController::setMovedCopyDisks(QStringList{});
    }
    ~WhereaboutsScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        ZLDocumentController::setSaveChooser(nullptr);
        ZLDocumentController::setMovedCopyDisks(std::nullopt);
        clearSettings();
    }
};

} // namespace

TEST(ZLDPackageWhereabouts, TheDocumentKeepsSavingWhereverItsPackageWent)
{
    struct Case {
        const char* what;
        bool saveAsFirst;   // Save As "Second" before the package is touched
        bool vanishes;      // nothing is left where the document's package was: Save asks
        // Done to the package the document lives in; answers where a Save writes next (relative).
        std::function<QString(const QString& root, const QString& package)> happen;
    };
    const auto remove = [](const QString&, const QString& package) {
        EXPECT_TRUE(QDir(package).removeRecursively());
        return QFileInfo(package).fileName();
    };
    const auto rename = [](const QString& root, const QString& package) {
        EXPECT_TRUE(QDir().rename(package, QDir(root).filePath(QStringLiteral("Renamed.zaltro"))));
        return QStringLiteral("Renamed.zaltro");
    };
    const auto move = [](const QString& root, const QString& package) {
        EXPECT_TRUE(QDir(root).mkdir(QStringLiteral("Elsewhere")));
        EXPECT_TRUE(QDir().rename(package, QDir(root).filePath(QStringLiteral("Elsewhere/") + QFileInfo(package).fileName())));
        return QStringLiteral("Elsewhere/") + QFileInfo(package).fileName();
    };
    const Case cases[] = {
        {"deleted", false, true, remove},
        {"renamed", false, false, rename},
        {"moved to another folder", false, false, move},
        {"the original deleted after Save As", true, false,
         [](const QString& root, const QString&) {
             EXPECT_TRUE(QDir(QDir(root).filePath(QStringLiteral("Mine.zaltro"))).removeRecursively());
             return QStringLiteral("Second.zaltro");
         }},
        {"deleted after Save As", true, true, remove},
        {"moved after Save As", true, false, move},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(writeWhereaboutsPackage(root, QStringLiteral("Mine")), false);
        ASSERT_TRUE(document);
        setWidth(document, 1111);
        QString chosen;
        ZLDocumentController::setSaveChooser([&chosen](const QString&) { return chosen; });
        if (c.saveAsFirst) {
            chosen = QDir(root).filePath(QStringLiteral("Second.zaltro"));
            ASSERT_TRUE(documents.saveDocumentAs(document));
        }
        const QString next = c.happen(root, *document->fileURL());
        setWidth(document, 2222);

        // The recovery copy a signal writes, Save As elsewhere, and Save.
        const QString copy = QDir(root).filePath(QStringLiteral("Copy.zaltro"));
        ASSERT_NO_THROW(document->writeCopyToURL(copy, kWhereaboutsType));
        expectWholeProject(copy, 2222);
        alerts.answer(1);   // Save Back Here, when asked
        ASSERT_TRUE(documents.saveDocument(document));
        ASSERT_EQ(alerts.shown.size(), c.vanishes ? 1U : 0U);
        if (c.vanishes) {
            EXPECT_TRUE(alerts.shown.front().messageText.contains(root)) << alerts.shown.front().messageText.toStdString();
        }
        alerts.shown.clear();
        EXPECT_EQ(*document->fileURL(), QDir(root).filePath(next)) << "Save writes where the package is now";
        expectWholeProject(QDir(root).filePath(next), 2222);
        setWidth(document, 3333);
        chosen = QDir(root).filePath(QStringLiteral("Third.zaltro"));
        ASSERT_TRUE(documents.saveDocumentAs(document));
        expectWholeProject(chosen, 3333);
        EXPECT_TRUE(alerts.shown.empty()) << alerts.shown.front().messageText.toStdString();
    }
}

TEST(ZLDPackageWhereabouts, AnotherProgramsSaveIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* what;
        bool otherSaves;
        int answer;           // Cancel, Revert, Save Anyway
        bool asked;
        bool saved;
        double inPackage;     // the width the package holds afterwards
        double inDocument;
        bool edited;
    };
    const Case cases[] = {
        {"nobody else saved", false, 0, false, true, 500, 500, false},
        {"another program saved, Cancel", true, 0, true, false, 900, 500, true},
        {"another program saved, Revert", true, 1, true, false, 900, 900, false},
        {"another program saved, Save Anyway", true, 2, true, true, 500, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        alerts.answer(c.answer);
        QTemporaryDir folder;
        const QString package = writeWhereaboutsPackage(QFileInfo(folder.path()).canonicalFilePath(), QStringLiteral("Shared"));
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(package, false);
        ASSERT_TRUE(document);
        if (c.otherSaves) {
            // The other program: its own document on the same package, saved first.
            const auto other = ZLDocument::create();
            other->readFromURL(package, kWhereaboutsType);
            setWidth(other, 900);
            other->saveToURL(package, kWhereaboutsType);
            other->close();
        }
        setWidth(document, 500);
        EXPECT_EQ(documents.saveDocument(document), c.saved);
        ASSERT_EQ(alerts.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_TRUE(alerts.shown.front().messageText.contains(QStringLiteral("changed by another application")));
        }
        EXPECT_EQ(storedCanvasWidth(package), c.inPackage);
        EXPECT_EQ(document->project()->canvas()->size().width(), c.inDocument);
        EXPECT_EQ(document->isDocumentEdited(), c.edited);
        // What this document saved or read last is what it compares with next time.
        if (!c.edited) {
            setWidth(document, 600);
            EXPECT_TRUE(documents.saveDocument(document));
            EXPECT_EQ(alerts.shown.size(), c.asked ? 1u : 0u);
        }
    }
}

// Another program left the package damaged and the user chooses Revert, which cannot read it:
// one alert tells why (the document's own refusal), with no second one for the same failure; the
// edits stay and nothing is saved.
TEST(ZLDPackageWhereabouts, ARevertThatCannotReadThePackageIsToldOnce)
{
    const WhereaboutsScope scope;
    ScriptedAlerts alerts;
    alerts.answer(1);   // Revert
    QTemporaryDir folder;
    const QString package = writeWhereaboutsPackage(QFileInfo(folder.path()).canonicalFilePath(), QStringLiteral("Damaged"));
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto document = documents.openDocumentWithContentsOfURL(package, false);
    ASSERT_TRUE(document);
    writeFile(QDir(package).filePath(QStringLiteral("meta.json")), "{ \"modelVersion\" : ");
    setWidth(document, 500);
    EXPECT_FALSE(documents.saveDocument(document));
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_TRUE(alerts.shown[0].messageText.contains(QStringLiteral("changed by another application")));
    EXPECT_EQ(alerts.shown[1].messageText, QStringLiteral("Zaltro Cannot Open This Project"));
    EXPECT_TRUE(alerts.shown[1].informativeText.contains(QStringLiteral("damaged"))) << alerts.shown[1].informativeText.toStdString();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->project()->canvas()->size().width(), 500);
}

TEST(ZLDPackageWhereabouts, NoSaveLandsInsideAPackage)
{
    const WhereaboutsScope scope;
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString outer = writeWhereaboutsPackage(root, QStringLiteral("Outer"));
    QDir(outer).mkdir(QStringLiteral("images/deeper"));
    const QByteArray before = folderDigest(outer);
    ZLDocumentController& documents = ZLDocumentController::shared();
    for (const QString& inside : {QStringLiteral("Outer.zaltro/Inner"), QStringLiteral("Outer.zaltro/Inner.zaltro"),
                                  QStringLiteral("Outer.zaltro/images/deeper/Inner.zaltro")}) {
        SCOPED_TRACE(inside.toStdString());
        ScriptedAlerts alerts;
        const auto document = documents.newDocument(false);
        const QString chosen = QDir(root).filePath(inside);
        ZLDocumentController::setSaveChooser([&chosen](const QString&) { return chosen; });
        EXPECT_FALSE(documents.saveDocumentAs(document));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_TRUE(alerts.shown.front().informativeText.contains(QStringLiteral("inside the project “Outer.zaltro”")));
        EXPECT_EQ(folderDigest(outer), before) << "the package is as it was";
        EXPECT_FALSE(document->fileURL());
        documents.closeDocument(document);
    }
}

// A package moved to another disk is copied there and deleted here: Save says so, naming both
// places, and writes where the user says (the moved project, back here, or nowhere). The copy is
// looked for only on the disks given: one moved to a disk not given is not found (the search
// touches no other mount), and Save offers only to put the project back. The search is given all
// the time it takes: what is found, not how fast, is checked.
TEST(ZLDPackageWhereabouts, APackageMovedToAnotherDiskIsNeverPutBackUnasked)
{
    const std::chrono::milliseconds usualPatience = platform::Document::setMovedCopySearchPatience(std::chrono::hours(1));
    const auto restorePatience = qScopeGuard([usualPatience] { platform::Document::setMovedCopySearchPatience(usualPatience); });
    QTemporaryDir otherDisk(QStringLiteral("/dev/shm/zaltro-test-XXXXXX"));
    QTemporaryDir here;
    struct stat hereInfo {}, otherInfo {};
    if (!otherDisk.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &hereInfo) != 0
        || ::stat(QFile::encodeName(otherDisk.path()).constData(), &otherInfo) != 0 || hereInfo.st_dev == otherInfo.st_dev)
        GTEST_SKIP() << "no second file system";
    struct Case {
        const char* what;
        bool diskGiven;   // the search is told of the disk the package went to
        int answer;       // Cancel, Save Back Here, Save to Moved Project
        bool saved;
        bool writtenHere;
    };
    const Case cases[] = {
        {"cancelled", true, 0, false, false},
        {"put back here", true, 1, true, true},
        {"saved to the moved project", true, 2, true, false},
        {"moved to a disk the search is not given", false, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        ZLDocumentController& documents = ZLDocumentController::shared();
        const QString package = writeWhereaboutsPackage(root, QStringLiteral("Mine"));
        const auto document = documents.openDocumentWithContentsOfURL(package, false);
        ASSERT_TRUE(document);
        const double storedWidth = storedCanvasWidth(package);
        setWidth(document, 1111);
        // As a file manager or mv does across disks: a copy there, then the package deleted here.
        // Where it went is one folder down of a mounted file system.
        const QTemporaryDir there(QStringLiteral("/dev/shm/zaltro-test-XXXXXX"));
        const QString moved = QDir(there.path()).filePath(QStringLiteral("Mine.zaltro"));
        if (c.diskGiven)
            ZLDocumentController::setMovedCopyDisks(QStringList{there.path()});
        ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {package, moved}), 0);
        ASSERT_FALSE(QFileInfo::exists(package));

        alerts.answer(c.answer);
        EXPECT_EQ(documents.saveDocument(document), c.saved);
        ASSERT_EQ(alerts.shown.size(), 1U);
        const QString said = alerts.shown.front().messageText + alerts.shown.front().informativeText;
        EXPECT_TRUE(said.contains(root)) << said.toStdString();
        EXPECT_EQ(said.contains(moved), c.diskGiven) << said.toStdString();
        EXPECT_EQ(alerts.shown.front().buttons.size(), c.diskGiven ? 3 : 2);
        EXPECT_EQ(QFileInfo::exists(package), c.writtenHere);
        if (c.writtenHere)
            expectWholeProject(package, 1111);
        if (c.answer == 2) {
            EXPECT_EQ(*document->fileURL(), moved);
            expectWholeProject(moved, 1111);
        } else {
            EXPECT_EQ(storedCanvasWidth(moved), storedWidth) << "the moved project is left as it was";
        }
    }
}

// At the limit of open files, files neither held nor kept in memory would go with a deleted
// package: the user is told once, as the project opens, and not again when it is saved.
TEST(ZLDPackageWhereabouts, AProjectWhoseFilesCannotAllBeKeptSaysSoOnceAtOpen)
{
    const WhereaboutsScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = writeWhereaboutsPackage(root, QStringLiteral("Many"));
    ASSERT_TRUE(QDir(package).mkdir(QStringLiteral("extra")));
    for (int i = 0; i < 60; ++i)
        writeFile(QDir(package).filePath(QStringLiteral("extra/%1.bin").arg(i)), QByteArray(2000, char('a' + i % 26)));
    const testsupport::MemoryForUnheldFiles none(0);
    const testsupport::LowOpenFileLimit limit(10);
    const auto document = ZLDocumentController::shared().openDocumentWithContentsOfURL(package, false);
    ASSERT_TRUE(document);
    ASSERT_EQ(alerts.shown.size(), 1U);
    const QString said = alerts.shown.front().messageText + alerts.shown.front().informativeText;
    EXPECT_TRUE(said.contains(QStringLiteral("Many.zaltro")) && said.contains(QString::number(document->filesAtRisk().count)))
        << said.toStdString();
    EXPECT_GT(document->filesAtRisk().count, 40);
    setWidth(document, 1234);
    ASSERT_TRUE(ZLDocumentController::shared().saveDocument(document));
    EXPECT_EQ(alerts.shown.size(), 1U) << "told once";
    expectWholeProject(package, 1234);
}

// At the limit of open files some files of the project are read through its package, which then
// goes from beneath the document (a folder deleted, a network disk dropped). Save As elsewhere and
// Save back where it was write what the model writes (the canvas, the image list, every animation,
// the previews drawn again) from the model; the images the document keeps are written as they
// were read. Only images found nowhere else fail the save, named, and nothing is written.
TEST(ZLDPackageWhereabouts, ASaveOfAPackageThatWentWritesWhatTheModelHolds)
{
    using Kept = AtTheOpenFileLimit::Kept;
    struct Case {
        const char* what;
        Kept kept;
        bool saveAs;   // else Save, putting the project back where it was
    };
    const Case cases[] = {
        {"the files after the images read through it, Save As elsewhere", Kept::TheFilesUpToTheImages, true},
        {"the files after the images read through it, Save back", Kept::TheFilesUpToTheImages, false},
        {"every file but the images read through it, Save As elsewhere", Kept::OnlyTheImages, true},
        {"every file but the images read through it, Save back", Kept::OnlyTheImages, false},
        {"every file read through it, Save As elsewhere", Kept::Nothing, true},
        {"every file read through it, Save back", Kept::Nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = writeAnimatedImagesPackage(root);
        const QStringList images = imageFilesOf(package);
        ASSERT_EQ(images.size(), kAnimatedImages);
        ZLDocumentController& documents = ZLDocumentController::shared();
        std::shared_ptr<ZLDocument> document;
        {
            const AtTheOpenFileLimit limit(package, c.kept);
            document = documents.openDocumentWithContentsOfURL(package, false);
        }
        ASSERT_TRUE(document);
        alerts.shown.clear();   // what the open said of the files at risk
        ASSERT_TRUE(readThroughThePackage(*document, QStringLiteral("images.json")));
        QStringList treeFiles {QStringLiteral("canvas.json")};
        for (const QString& inside : {QStringLiteral("animations"), QStringLiteral("QuickLook")}) {
            for (const QString& name : QDir(QDir(package).filePath(inside)).entryList(QDir::Files))
                treeFiles.append(inside + u'/' + name);
        }
        ASSERT_EQ(treeFiles.size(), 1 + 2 + 3);
        for (const QString& file : treeFiles)
            ASSERT_EQ(readThroughThePackage(*document, file), c.kept != Kept::TheFilesUpToTheImages) << file.toStdString();
        for (const QString& image : images)
            ASSERT_EQ(readThroughThePackage(*document, image), c.kept == Kept::Nothing) << image.toStdString();
        const ModelSeen model = modelOf(*document->project());
        ASSERT_EQ(model.animated.size(), 2u);

        ASSERT_TRUE(QDir(package).removeRecursively());
        const QString target = c.saveAs ? QDir(root).filePath(QStringLiteral("Saved.zaltro")) : package;
        ZLDocumentController::setSaveChooser([&target](const QString&) { return target; });
        alerts.answer(1);   // Save Back Here
        const bool saved = c.saveAs ? documents.saveDocumentAs(document) : documents.saveDocument(document);
        QStringList said;
        for (const platform::Alert& alert : alerts.shown)
            said.append(alert.messageText + QStringLiteral(" ") + alert.informativeText);

        if (c.kept == Kept::Nothing) {
            // The images went with the package: the save fails and names one.
            EXPECT_FALSE(saved);
            EXPECT_FALSE(QFileInfo::exists(target)) << "a save that failed wrote nothing";
            const QString failure = said.isEmpty() ? QString() : said.back();
            EXPECT_TRUE(failure.contains(QStringLiteral("could not be saved"))
                        && std::any_of(images.begin(), images.end(), [&failure](const QString& image) { return failure.contains(image); }))
                << said.join(u'\n').toStdString();
            continue;
        }
        EXPECT_TRUE(saved) << said.join(u'\n').toStdString();
        if (!saved)
            continue;
        EXPECT_EQ(said.size(), c.saveAs ? 0 : 1) << said.join(u'\n').toStdString();
        EXPECT_EQ(*document->fileURL(), target);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(modelOfPackage(target), model);
        for (const char* preview : {"Preview.jpg", "Thumbnail.jpg"})
            EXPECT_GT(QFileInfo(QDir(target).filePath(QStringLiteral("QuickLook/") + QLatin1String(preview))).size(), 0) << preview;
    }
}

// A file another program rewrote in place deep inside the package is a change like one at its
// top: Save asks first.
TEST(ZLDPackageWhereabouts, AFileRewrittenDeepInsideThePackageMakesSaveAsk)
{
    for (const QString& inside : {QStringLiteral("animations/extra.bin"), QStringLiteral("images/deeper/extra.bin")}) {
        SCOPED_TRACE(inside.toStdString());
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString package = writeWhereaboutsPackage(QFileInfo(folder.path()).canonicalFilePath(), QStringLiteral("Deep"));
        const QString file = QDir(package).filePath(inside);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        writeFile(file, "as the document read it");
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(package, false);
        ASSERT_TRUE(document);
        // A file in animations/ that holds no animation is named at open: that alert is not Save's.
        alerts.shown.clear();
        alerts.answer(0);   // Cancel
        {
            QFile rewrite(file);
            ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));   // in place: the same inode
            rewrite.write("as another program wrote");
        }
        setWidth(document, 500);
        EXPECT_FALSE(documents.saveDocument(document));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_TRUE(alerts.shown.front().messageText.contains(QStringLiteral("changed by another application")));
        EXPECT_EQ(alerts.shown.front().buttons,
                  (QStringList{QStringLiteral("Cancel"), QStringLiteral("Revert"), QStringLiteral("Save Anyway")}));
        EXPECT_EQ(readFile(file), "as another program wrote");
    }
}

// An image file of the package rewritten in place by another program (the document holds it
// open) and the user saving anyway, or saving as another project: the saved package holds the
// image the window shows, not what the other program wrote.
TEST(ZLDPackageWhereabouts, ASaveOverAnImageFileRewrittenInPlaceWritesTheDocumentsImage)
{
    enum class How { SaveAnyway, SaveAs };
    for (const How how : {How::SaveAnyway, How::SaveAs}) {
        SCOPED_TRACE(how == How::SaveAnyway ? "Save Anyway" : "Save As");
        const WhereaboutsScope scope;
        ScriptedAlerts alerts;
        alerts.answer(2);   // Save Anyway
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        QImage bitmap(6, 4, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::red);
        const auto set = std::make_shared<ImageSet>(bitmap, ImageSet::Scale::scale1X, ImageSet::Format::png);
        const QString package = QDir(root).filePath(QStringLiteral("Pictures.zaltro"));
        {
            const auto project = ZLProject::newProjectForDocument(nullptr);
            project->imageSetManager()->add(set);
            const platform::console::Capture quiet;
            project->updateDocFileWrapper();
            platform::PackageWriter().write(*project->fileWrapper(), package);
        }
        const QString imageFile = QStringLiteral("images/") + set->identifierFilenameIncludingExtension();
        ZLDocumentController& documents = ZLDocumentController::shared();
        const auto document = documents.openDocumentWithContentsOfURL(package, false);
        ASSERT_TRUE(document);
        {
            QFile rewrite(QDir(package).filePath(imageFile));
            ASSERT_TRUE(rewrite.open(QIODevice::WriteOnly));   // truncated in place: the same inode
            rewrite.write("not an image any more");
        }
        setWidth(document, 500);
        QString saved = package;
        if (how == How::SaveAnyway) {
            ASSERT_TRUE(documents.saveDocument(document));
            ASSERT_EQ(alerts.shown.size(), 1u);
        } else {
            saved = QDir(root).filePath(QStringLiteral("Elsewhere.zaltro"));
            ZLDocumentController::setSaveChooser([&saved](const QString&) { return saved; });
            ASSERT_TRUE(documents.saveDocumentAs(document));
        }
        const QImage written = QImage::fromData(readFile(QDir(saved).filePath(imageFile)));
        EXPECT_FALSE(written.isNull()) << "the saved image file is the other program's";
        EXPECT_EQ(written.isNull() ? QColor() : written.pixelColor(2, 2), QColor(Qt::red));
    }
}

namespace {

// `picture` as a file another program wrote: a JPEG of its own quality, or a PNG with a text chunk.
// Encoding the decoded bitmap again gives other bytes.
QByteArray writtenElsewhere(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(97);
    writer.setText(QStringLiteral("Comment"), QStringLiteral("written by another program"));
    EXPECT_TRUE(writer.write(picture));
    return bytes;
}

// A project of a few JPEG and PNG images saved as `name`.zaltro in `folder`, its image files as
// another program wrote them; its path.
QString writeImagesPackage(const QString& folder, const QString& name)
{
    const QString package = QDir(folder).filePath(name + QStringLiteral(".zaltro"));
    std::map<QString, QByteArray> files;
    {
        const auto project = ZLProject::newProjectForDocument(nullptr);
        for (int i = 0; i < 6; ++i) {
            QImage bitmap(7, 5, QImage::Format_RGB32);
            bitmap.fill(QColor(30 * i, 200 - 20 * i, 90));
            bitmap.setPixelColor(i, i % 5, Qt::white);
            const bool jpeg = i % 2 == 0;
            const auto set = std::make_shared<ImageSet>(bitmap, ImageSet::Scale::scale1X, jpeg ? ImageSet::Format::jpeg : ImageSet::Format::png);
            project->imageSetManager()->add(set);
            files[set->identifierFilenameIncludingExtension()] = writtenElsewhere(bitmap, jpeg ? "jpeg" : "png");
        }
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
        platform::PackageWriter().write(*project->fileWrapper(), package);
    }
    for (const auto& [file, bytes] : files)
        writeFile(QDir(package).filePath(QStringLiteral("images/") + file), bytes);
    return package;
}

} // namespace

// A package removed while the document holds its files, on a disk that keeps each such file under
// a hidden ".nfs…" name in its folder until it is closed (NFS: a slowfs mount with --nfs-removed;
// the folders stay, holding only those names), and on a local disk where such a name was left in
// the images folder: the package is there but changed. Save Anyway over it and Save As elsewhere
// write every image as the document read it, byte for byte, as they do where the package is gone.
TEST(ZLDPackageWhereabouts, APackageRemovedBeneathHeldImagesIsSavedWithThemByteForByte)
{
    enum class Disk { LocalWithAHiddenNameLeft, KeepingRemovedFilesAsNfsNames };
    enum class How { SaveAnyway, SaveAs };
    for (const Disk disk : {Disk::LocalWithAHiddenNameLeft, Disk::KeepingRemovedFilesAsNfsNames}) {
        for (const How how : {How::SaveAnyway, How::SaveAs}) {
            SCOPED_TRACE(disk == Disk::LocalWithAHiddenNameLeft ? "local disk, a hidden name left" : "a mount keeping .nfs names");
            SCOPED_TRACE(how == How::SaveAnyway ? "Save Anyway" : "Save As");
            std::optional<testsupport::SlowfsMount> mount;
            QTemporaryDir folder;
            QString root = QFileInfo(folder.path()).canonicalFilePath();
            if (disk == Disk::KeepingRemovedFilesAsNfsNames) {
                mount.emplace(QStringList{QStringLiteral("--nfs-removed"), QStringLiteral("--write-ms=0")});
                if (!mount->notMounted().isEmpty()) {
                    GTEST_SKIP() << mount->notMounted().toStdString();
                }
                root = mount->mountPoint();
            }
            const WhereaboutsScope scope;
            ScriptedAlerts alerts;
            alerts.answer(2);   // Save Anyway
            const QString package = writeImagesPackage(root, QStringLiteral("Pictures"));
            const std::map<QString, QByteArray> images = testsupport::filesIn(QDir(package).filePath(QStringLiteral("images")));
            ASSERT_EQ(images.size(), 6u);
            ZLDocumentController& documents = ZLDocumentController::shared();
            const auto document = documents.openDocumentWithContentsOfURL(package, false);
            ASSERT_TRUE(document);
            setWidth(document, 500);
            const QString imagesFolder = QDir(package).filePath(QStringLiteral("images"));
            if (disk == Disk::KeepingRemovedFilesAsNfsNames) {
                // Each file the document holds stays under a hidden name: its folder cannot go.
                EXPECT_FALSE(QDir(package).removeRecursively());
                const QStringList left = QDir(imagesFolder).entryList(QDir::Files | QDir::Hidden);
                EXPECT_EQ(left.size(), 6);
                for (const QString& name : left)
                    EXPECT_TRUE(name.startsWith(QStringLiteral(".nfs"))) << name.toStdString();
            } else {
                ASSERT_TRUE(QDir(package).removeRecursively());
                ASSERT_TRUE(QDir().mkpath(imagesFolder));
                writeFile(QDir(imagesFolder).filePath(QStringLiteral(".nfs00000000001a2b3c00000001")), "a file still open elsewhere");
            }
            QString saved = package;
            const auto told = [&alerts] {
                QStringList lines;
                for (const platform::Alert& alert : alerts.shown)
                    lines << alert.messageText + u' ' + alert.informativeText;
                return lines.join(u'\n').toStdString();
            };
            if (how == How::SaveAnyway) {
                ASSERT_TRUE(documents.saveDocument(document)) << told();
                ASSERT_EQ(alerts.shown.size(), 1u);
                EXPECT_TRUE(alerts.shown.front().messageText.contains(QStringLiteral("changed by another application")));
            } else {
                saved = QDir(root).filePath(QStringLiteral("Elsewhere.zaltro"));
                ZLDocumentController::setSaveChooser([&saved](const QString&) { return saved; });
                ASSERT_TRUE(documents.saveDocumentAs(document)) << told();
                EXPECT_EQ(alerts.shown.size(), 0u) << told();
            }
            EXPECT_EQ(testsupport::filesDifferingFrom(QDir(saved).filePath(QStringLiteral("images")), images), "");
            EXPECT_EQ(storedCanvasWidth(saved), 500);
        }
    }
}

// At launch, what saves killed in the folders of recent projects left is dealt with: a missing
// project is put back; an unfinished write of a project never saved, left by an earlier version
// (which recorded nothing, so it may hold the only copy), is kept beside it under a visible name.
TEST(ZLDPackageWhereabouts, LeftoversBesideRecentProjectsAreSweptAtLaunch)
{
    const WhereaboutsScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString recent = writeWhereaboutsPackage(root, QStringLiteral("Recent"));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QString gone = QString::number(child);
    // Save As to a new name, killed while writing.
    const QString unfinished = root + "/.K2.zaltro.saving-" + gone + "-0000000a";
    ASSERT_TRUE(QDir().mkpath(unfinished + "/images"));
    writeFile(unfinished + "/images/part.png", "partial");
    // A save of "Moved.zaltro" killed between its renames: the old package set aside.
    const QString aside = root + "/.Moved.zaltro.replaced-" + gone + "-0000000b";
    writeWhereaboutsPackage(root, QStringLiteral("Moved"));
    ASSERT_TRUE(QDir().rename(root + "/Moved.zaltro", aside));
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.noteNewRecentDocumentURL(recent);
    documents.sweepLeftoversBesideRecentProjects();
    ASSERT_TRUE(platform::dispatch::waitForJobs(10000));
    EXPECT_EQ(entriesOf(root), (QStringList{"K2 (unfinished save).zaltro", "Moved.zaltro", "Recent.zaltro"}));
    expectWholeProject(root + "/Moved.zaltro", storedCanvasWidth(recent));
    EXPECT_EQ(readFile(root + "/K2 (unfinished save).zaltro/images/part.png"), "partial");
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(root + "/Moved.zaltro"));
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(root + "/K2 (unfinished save).zaltro"));
}

// A Save As into a folder that holds no recent project, killed while writing, is found at the
// next launch through the journal of saves, wherever it was, and nothing of it is left.
TEST(ZLDPackageWhereabouts, ASaveKilledInAnyFolderIsSweptAtLaunch)
{
    const WhereaboutsScope scope;
    ScriptedAlerts alerts;
    platform::PackageWriter::setJournalFolder(ZLDocumentController::savesJournalFolder());
    const auto noJournal = qScopeGuard([] { platform::PackageWriter::setJournalFolder({}); });
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString source = writeWhereaboutsPackage(root, QStringLiteral("Source"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/elsewhere")));
    const QString target = root + QStringLiteral("/elsewhere/K2.zaltro");
    const pid_t child = ::fork();
    if (child == 0) {
        platform::PackageWriter writer;
        int files = 0;
        writer.setStepHook([&files](platform::PackageWriter::Step step, const QString&) {
            const bool aFile = step == platform::PackageWriter::Step::CarryOverFile || step == platform::PackageWriter::Step::WriteFile;
            if (aFile && ++files == 2)
                ::raise(SIGKILL);
            return 0;
        });
        writer.write(*platform::FileWrapper::readFromPath(source), target);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    ASSERT_EQ(QDir(root + QStringLiteral("/elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.noteNewRecentDocumentURL(source);
    documents.sweepLeftoversBesideRecentProjects();
    ASSERT_TRUE(platform::dispatch::waitForJobs(10000));
    EXPECT_EQ(QDir(root + QStringLiteral("/elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(ZLDocumentController::savesJournalFolder()).entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(alerts.shown.empty());
}
