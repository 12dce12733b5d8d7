/*
 * Writes a package of small images that two animations move, and works out how many bytes a held
 * read may keep in memory so that a chosen part of the package is read through the package
 * instead. The byte counts come from the files on disk, so the package must be written before a
 * limit is set up for it. The model of a project, open or read back from disk, is reduced to
 * sorted lists and counts that tests can compare with ==.
 */
#include "tests/app/shell/AnimatedImagesProject.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>

namespace shelltest {

namespace {

// Adds up a folder recursively, hidden files included; leaving out "." and ".." keeps the
// recursion from running in circles. A path that does not exist counts as 0.
qint64 bytesOfFilesIn(const QFileInfo& entry)
{
    if (!entry.isDir())
        return entry.size();
    qint64 bytes = 0;
    for (const QFileInfo& inside : QDir(entry.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        bytes += bytesOfFilesIn(inside);
    return bytes;
}

// The bytes of the files a held read of `package` takes before its top-level entry `entry`, in
// the order it lists them.
qint64 bytesReadBefore(const QString& package, const QString& entry)
{
    qint64 bytes = 0;
    // The name order is case-sensitive, so "QuickLook" comes before "images", and "images" before
    // "images.json". If `entry` is not there, the sum covers the whole package.
    for (const QFileInfo& top : QDir(package).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (top.fileName() == entry)
            break;
        bytes += bytesOfFilesIn(top);
    }
    return bytes;
}

} // namespace

QString writeAnimatedImagesPackage(const QString& folder)
{
    const platform::console::Capture quiet;
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(ZLDocumentController::documentTypeName());
    const std::shared_ptr<ZLProject> project = document->project();
    const std::vector<std::shared_ptr<ZLAnimation>> animations {project->animationsManager()->addNewEmptyAnimation(),
                                                                project->animationsManager()->addNewEmptyAnimation()};
    for (int i = 0; i < kAnimatedImages; ++i) {
        // The pictures differ in width (8 to 13) and in red (0 to 200). Red leaves its range of 0
        // to 255 from an eighth image on.
        QImage picture(8 + i, 8, QImage::Format_ARGB32);
        picture.fill(QColor(40 * i, 90, 200));
        const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
        project->imageSetManager()->addImageSet(imageSet);
        const auto element = ZLImageElement::create();
        project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
        element->setImageIdentifier(imageSet->identifier());
        for (std::size_t a = 0; a < animations.size(); ++a) {
            // timelines() is given no animation, so the selection has to be made before the key is
            // set. Image 2 gets x = 2 in the first animation and x = 12 in the second, both at 300
            // ms.
            project->animationsManager()->setSelectedAnimation(animations[a]);
            element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(double(i + 10 * a), 100 * (i + 1));
        }
    }
    const QString path = QDir(folder).filePath(QStringLiteral("Animated.zaltro"));
    document->saveToURL(path, ZLDocumentController::documentTypeName());
    document->close();
    return path;
}

QStringList imageFilesOf(const QString& package)
{
    QStringList images = QDir(package + QStringLiteral("/images")).entryList(QDir::Files, QDir::Name);
    // The names become paths within the package, the form readThroughThePackage() splits at each
    // slash.
    for (QString& image : images)
        image.prepend(QStringLiteral("images/"));
    return images;
}

namespace {

qint64 allowanceFor(const QString& package, AtTheOpenFileLimit::Kept kept)
{
    switch (kept) {
    case AtTheOpenFileLimit::Kept::Nothing:
        break;
    case AtTheOpenFileLimit::Kept::TheFilesUpToTheImages:
        return bytesReadBefore(package, QStringLiteral("images.json"));
    case AtTheOpenFileLimit::Kept::OnlyTheImages:
        // What is listed before the previews uses up the first part. The previews are larger than
        // what then remains, so they are passed over and the rest is still there for the images.
        return bytesReadBefore(package, QStringLiteral("QuickLook")) + bytesOfFilesIn(QFileInfo(package + QStringLiteral("/images")));
    }
    return 0;
}

} // namespace

AtTheOpenFileLimit::AtTheOpenFileLimit(const QString& package, Kept kept)
    : memory(allowanceFor(package, kept))
{
}

bool readThroughThePackage(const ZLDocument& document, const QString& path)
{
    std::shared_ptr<platform::FileWrapper> file = document.project()->fileWrapper();
    // A name that is not found makes `file` null for the rest of the path, and the answer is then
    // false.
    for (const QString& name : path.split(u'/'))
        file = file ? file->child(name) : nullptr;
    return file && file->filesAtRisk().count == 1;
}

// GoogleTest calls this to print a model when a comparison fails; identifiers are cut to eight
// characters to keep the line short.
void PrintTo(const ModelSeen& seen, std::ostream* out)
{
    *out << "canvas " << seen.canvasWidth << " wide, " << seen.elements << " elements; images listed: "
         << seen.listedImages.join(u' ').toStdString() << "; shown: " << seen.imagesShown.join(u' ').toStdString() << "; animations:";
    for (const auto& [name, identifiers] : seen.animated) {
        *out << " " << name.toStdString() << " (" << identifiers.size() << " animated:";
        for (const QString& identifier : identifiers)
            *out << " " << identifier.left(8).toStdString();
        *out << ")";
    }
}

ModelSeen modelOf(const ZLProject& project)
{
    ModelSeen seen;
    seen.canvasWidth = project.canvas()->size().width();
    seen.elements = project.canvas()->subelementCount();
    for (const std::shared_ptr<ImageSet>& imageSet : project.imageSetManager()->allImageSets()) {
        seen.listedImages.append(imageSet->identifierFilenameIncludingExtension());
        seen.imagesShown.append(imageSet->identifier());
    }
    // The elements each animation moves (the canvas's own timelines are not among those stored).
    for (const std::shared_ptr<ZLAnimation>& animation : project.animationsManager()->allAnimations()) {
        std::vector<QString> identifiers = animation->identifiersForElementsWithTimelines();
        std::erase(identifiers, project.canvas()->identifier());
        // Sorted, here and below, so that == does not depend on the order in which the managers
        // list things.
        std::sort(identifiers.begin(), identifiers.end());
        seen.animated[animation->name()] = identifiers;
    }
    seen.listedImages.sort();
    seen.imagesShown.sort();
    return seen;
}

ModelSeen modelOfPackage(const QString& package)
{
    const platform::console::Capture quiet;
    const std::shared_ptr<ZLDocument> opened = ZLDocument::create();
    try {
        opened->readFromURL(package, ZLDocumentController::documentTypeName());
    } catch (const std::exception& failure) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an empty model returned.
        ADD_FAILURE() << "\"" << package.toStdString() << "\" cannot be opened: " << failure.what();
        return {};
    }
    ModelSeen seen = modelOf(*opened->project());
    opened->close();
    // modelOf() listed the files from the opened library; they are replaced by the keys of
    // "images.json" on disk. Text that does not parse gives an empty list.
    seen.listedImages.clear();
    const QJsonObject list = QJsonDocument::fromJson(testsupport::readFile(QDir(package).filePath(QStringLiteral("images.json")))).object();
    for (auto image = list.begin(); image != list.end(); ++image)
        seen.listedImages.append(image.key());
    seen.listedImages.sort();
    return seen;
}

} // namespace shelltest
