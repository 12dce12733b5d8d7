// A document whose package goes from beneath it on a disk that, as network and FUSE mounts do,
// lets a removed file be read only through the descriptors already open on it (a slowfs mount
// with --forget-removed): its copies and saves still hold every image and every image record.
#include "kit/document/ZLDocument.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/FileCopying.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/LowOpenFileLimit.h"
#include "tests/support/SlowfsMount.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int kImages = 24;

// A saved project of kImages images (each its own colour) and an animation.
void saveProject(const QString& path)
{
    const std::shared_ptr<ZLDocument> made = ZLDocument::createWithType("package");
    made->project()->animationsManager()->addNewEmptyAnimation()->setName("Walk");
    for (int i = 0; i < kImages; ++i) {
        QImage picture(6, 6, QImage::Format_ARGB32);
        picture.fill(QColor(i * 10, 255 - i * 10, 40));
        made->project()->imageSetManager()->addImageSet(std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png));
    }
    made->saveToURL(path, "package");
    made->close();
}

// The files of the package's images folder, by name.
std::map<QString, QByteArray> imageFiles(const QString& package)
{
    return testsupport::filesIn(package + "/images");
}

// The package opened again has every image record and file, and the edit.
void expectWholeProject(const QString& package, const std::map<QString, QByteArray>& images)
{
    EXPECT_EQ(testsupport::filesDifferingFrom(package + "/images", images), "");
    if (!QFileInfo(package).isDir())
        return;
    const std::shared_ptr<ZLDocument> reopened = ZLDocument::create();
    reopened->readFromURL(package, "package");
    EXPECT_EQ(reopened->project()->imageSetManager()->imageSetsByIdentifier().size(), kImages);
    EXPECT_TRUE(reopened->project()->leftOutAtOpen().isEmpty());
    EXPECT_EQ(reopened->project()->canvas()->name().toStdString(), "Edited");
    EXPECT_EQ(reopened->project()->animationsManager()->allAnimations().size(), 1u);
    reopened->close();
}

// The copy a recovery copy writes of `document` at `target`: held files linked where they can be,
// what cannot be read left out; `duringCopy` is called once a few images were copied. Answers
// what was left out.
QStringList writeCopy(ZLDocument& document, const QString& target, const std::function<void()>& duringCopy)
{
    QStringList leftOut;
    const std::shared_ptr<platform::FileWrapper> snapshot = document.snapshotForCopy("package", &leftOut);
    int stretches = 0;
    const platform::BeforeCopyingStretch before = platform::setBeforeCopyingStretch([&](off_t offset) {
        if (duringCopy && offset == 0 && ++stretches == kImages / 3)
            duringCopy();
    });
    platform::PackageWriter writer;
    writer.setLinksHeldFiles(true);
    writer.setLeavesOutUnreadableFiles([&](const QString& file, const QString&) { leftOut.append(file); });
    writer.write(*snapshot, target);
    platform::setBeforeCopyingStretch(before);
    if (duringCopy) {
        EXPECT_GE(stretches, kImages / 3) << "removed during the copy";
    }
    return leftOut;
}

// A project saved on a slowfs mount and opened from there, with an unsaved edit.
struct ProjectOnAMount {
    explicit ProjectOnAMount(const QStringList& options)
        : mount(options)
    {
        if (!mount.notMounted().isEmpty())
            return;
        saveProject(path());
        images = imageFiles(path());
    }
    QString path() const { return mount.mountPoint() + "/Project.zaltro"; }
    std::shared_ptr<ZLDocument> openWithAnEdit() const
    {
        const std::shared_ptr<ZLDocument> document = ZLDocument::create();
        document->readFromURL(path(), "package");
        document->project()->canvas()->setName("Edited");
        document->markProjectAsNeedsSave();
        return document;
    }
    // Removed beneath the mount, as another machine removes it.
    void removePackage() const { EXPECT_TRUE(QDir(mount.source() + "/Project.zaltro").removeRecursively()); }

    testsupport::SlowfsMount mount;
    std::map<QString, QByteArray> images;
};

enum class Removal { BeforeTheCopy, DuringTheCopy, BeforeSaveAs };

// The package removed before a copy (as the recovery copies write it), in the middle of one, and
// before a Save As elsewhere; at the open-file limit, where some files are not held, too.
TEST(ZLDocumentOnANetworkMount, APackageRemovedBeneathTheDocumentLeavesItsCopiesAndSavesWhole)
{
    struct Case {
        const char* name;
        Removal removal;
        std::optional<int> holdable;
    };
    const Case cases[] = {
        {"removed before a copy", Removal::BeforeTheCopy, std::nullopt},
        {"removed during a copy", Removal::DuringTheCopy, std::nullopt},
        {"removed before a Save As", Removal::BeforeSaveAs, std::nullopt},
        {"removed during a copy, at the open-file limit", Removal::DuringTheCopy, kImages / 2},
        {"removed before a Save As, at the open-file limit", Removal::BeforeSaveAs, kImages / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectOnAMount project({"--forget-removed", "--write-ms=0"});
        if (!project.mount.notMounted().isEmpty()) {
            GTEST_SKIP() << project.mount.notMounted().toStdString();
        }
        ASSERT_EQ(project.images.size(), size_t(kImages));
        std::optional<testsupport::LowOpenFileLimit> limit;
        if (c.holdable)
            limit.emplace(*c.holdable);
        const std::shared_ptr<ZLDocument> document = project.openWithAnEdit();
        QTemporaryDir local;
        const QString target = local.filePath("Copy.zaltro");
        if (c.removal == Removal::BeforeSaveAs) {
            project.removePackage();
            EXPECT_NO_THROW(document->saveToURL(target, "package"));
        } else {
            if (c.removal == Removal::BeforeTheCopy)
                project.removePackage();
            const QStringList leftOut = writeCopy(*document, target, c.removal == Removal::DuringTheCopy ? std::function<void()>([&] {
                project.removePackage();
            }) : std::function<void()>());
            EXPECT_EQ(leftOut.join(", ").toStdString(), "");
        }
        EXPECT_FALSE(QFileInfo::exists(project.path()));
        expectWholeProject(target, project.images);
        document->close();
    }
}

// The records in the package's image list.
qsizetype imageRecords(const QString& package)
{
    return QJsonDocument::fromJson(testsupport::readFile(package + "/images.json")).object().size();
}

// On a mount whose server lets go of a removed file (it reads no more, even through the
// descriptors open on it), the package removed in the middle of a copy: the model's files are
// written whole, and only the images that nothing but the package held are left out and named.
TEST(ZLDocumentOnANetworkMount, ModelFilesUnreadableDuringACopyAreWrittenFromTheModel)
{
    const ProjectOnAMount project({"--forget-removed", "--unreadable-removed", "--write-ms=0"});
    if (!project.mount.notMounted().isEmpty()) {
        GTEST_SKIP() << project.mount.notMounted().toStdString();
    }
    const std::shared_ptr<ZLDocument> document = project.openWithAnEdit();
    QTemporaryDir local;
    const QString target = local.filePath("Copy.zaltro");
    const QStringList leftOut = writeCopy(*document, target, [&] { project.removePackage(); });
    EXPECT_FALSE(leftOut.isEmpty());
    const std::map<QString, QByteArray> copied = imageFiles(target);
    EXPECT_EQ(copied.size() + size_t(leftOut.size()), size_t(kImages));
    for (const QString& file : leftOut)
        EXPECT_TRUE(file.startsWith("images/") && project.images.count(file.mid(7)) && !copied.count(file.mid(7))) << file.toStdString();
    for (const auto& [name, contents] : copied)
        EXPECT_TRUE(contents == project.images.at(name)) << name.toStdString();
    EXPECT_EQ(imageRecords(target), kImages);
    const std::shared_ptr<ZLDocument> reopened = ZLDocument::create();
    reopened->readFromURL(target, "package");
    EXPECT_EQ(reopened->project()->canvas()->name().toStdString(), "Edited");
    EXPECT_EQ(reopened->project()->animationsManager()->allAnimations().size(), 1u);
    reopened->close();
    document->close();
}

} // namespace

namespace {

// On a mount whose server lets go of a removed file, a save after the package went can read none
// of the images only the package held: it fails naming how many and the first of them, and
// writes nothing.
TEST(ZLDocumentOnANetworkMount, ASaveThatCannotReadTheImagesNamesHowManyAndWhich)
{
    const ProjectOnAMount project({"--forget-removed", "--unreadable-removed", "--write-ms=0"});
    if (!project.mount.notMounted().isEmpty()) {
        GTEST_SKIP() << project.mount.notMounted().toStdString();
    }
    const std::shared_ptr<ZLDocument> document = project.openWithAnEdit();
    project.removePackage();
    QTemporaryDir local;
    const QString target = local.filePath("Copy.zaltro");
    try {
        document->saveToURL(target, "package");
        ADD_FAILURE() << "the save reported success";
    } catch (const std::exception& failure) {
        const QString message = QString::fromUtf8(failure.what());
        const QString first = project.images.begin()->first;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't save \"Copy.zaltro\" in \"%1\": the contents of %2 files can't be read: images/%3, ")
                                           .arg(local.path(), QString::number(kImages), first)))
            << failure.what();
        EXPECT_TRUE(message.contains(QStringLiteral(" and %1 more. The first: ").arg(kImages - 10))) << failure.what();
    }
    EXPECT_EQ(QDir(local.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    document->close();
}

} // namespace
