// A document outlives what happens to its package on disk: deleted, renamed, moved, saved over
// by another program, or a save aimed inside a package. Driven through the real document
// controller; nothing the user made is lost and nothing is written where the user did not choose.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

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

struct WhereaboutsScope {
    WhereaboutsScope() { clearSettings(); }
    ~WhereaboutsScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        ZLDocumentController::setSaveChooser(nullptr);
        clearSettings();
    }
};

} // namespace

TEST(ZLDPackageWhereabouts, TheDocumentKeepsSavingWhereverItsPackageWent)
{
    struct Case {
        const char* what;
        bool saveAsFirst;   // Save As "Second" before the package is touched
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
        {"deleted", false, remove},
        {"renamed", false, rename},
        {"moved to another folder", false, move},
        {"the original deleted after Save As", true,
         [](const QString& root, const QString&) {
             EXPECT_TRUE(QDir(QDir(root).filePath(QStringLiteral("Mine.zaltro"))).removeRecursively());
             return QStringLiteral("Second.zaltro");
         }},
        {"deleted after Save As", true, remove},
        {"moved after Save As", true, move},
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
        ASSERT_TRUE(documents.saveDocument(document));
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
        if (c.asked)
            EXPECT_TRUE(alerts.shown.front().messageText.contains(QStringLiteral("changed by another application")));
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
