// The package writer and reader together: round trips through a package on disk, what each
// save rewrites, previews, the image and video hooks, and saves that must fail.
#include "kit/assets/Asset.h"
#include "kit/assets/ImageSet.h"
#include "kit/document/MockZLProjectVersion.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"
#include "tests/kit/document/PackageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using modeltest::ProjectFixture;
using packagetest::DiskDocument;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

// The format matters to expectSameProject, which converts to ARGB32 before comparing pixels.
// QImage leaves new pixels uninitialised, so the fill also makes the picture the same on each run.
QImage filledImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A project holding every element kind, a mask, two image sets and two animations that use
// every easing mode and repeat behaviour.
struct RichProject : ProjectFixture {
    // The two sets differ in size, scale and format, so a save or read that swapped them would
    // show in expectSameProject.
    std::shared_ptr<ImageSet> png = std::make_shared<ImageSet>(filledImage(6, 4, Qt::red), ImageSet::Scale::x2, ImageSet::Format::png);
    std::shared_ptr<ImageSet> jpeg = std::make_shared<ImageSet>(filledImage(8, 8, Qt::blue), ImageSet::Scale::x1, ImageSet::Format::jpeg);
    // Tests use the identifiers of these two animations to find their counterparts in a project
    // read back from disk.
    std::shared_ptr<ZLAnimation> walk;
    std::shared_ptr<ZLAnimation> fade;
    // The image element named "Sprite" inside the group, which carries most of the keyframes.
    // Tests look it up by identifier in a reopened project, because this pointer belongs to the
    // original one.
    std::shared_ptr<ZLElement> plain;

    RichProject()
    {
        project->imageSetManager()->addImageSet(png);
        project->imageSetManager()->addImageSet(jpeg);
        canvas()->setSize(QSizeF(300, 200));
        canvas()->setBackgroundColor(platform::Color{0.2, 0.4, 0.6, 1.0});
        // The group is the first element on the canvas, and
        // AnElementOfNoKindFailsTheSaveAndKeepsTheSavedPackage takes it as subelements().front().
        // Keep it first.
        const auto group = add(ZLGroupElement::create(), QStringLiteral("Group"));
        plain = add(ZLImageElement::create(), QStringLiteral("Sprite"), group);
        plain->setPosition(QPointF(12.125, -3.5));
        const auto text = add(ZLTextElement::create(), QStringLiteral("Label"), group);
        text->setString(QStringLiteral("Hello\nWorld"));
        text->setFontSize(31.5);
        text->setAlignmentMode(ZLTextElement::AlignmentMode::center);
        // This text never gets a string, so the round trip also covers an unset one.
        add(ZLTextElement::create(), QStringLiteral("No string"));
        // Added last on purpose: the round-trip test takes this element as subelements().back().
        // An element added to the canvas after it would break that lookup.
        const auto image = add(ZLImageElement::create(), QStringLiteral("Picture"));
        image->setImageIdentifier(png->identifier());
        // The mask shows the jpeg set while the element itself shows the png one, so a reader that
        // confused the two identifiers would be caught.
        image->setMaskImage(jpeg);

        walk = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->renameAnimation(walk, QStringLiteral("Walk"));
        fade = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->renameAnimation(fade, QStringLiteral("Fade"));
        // An element's timelines() follows the selected animation, so Walk has to be selected
        // before the bundle is taken. The keyframes down to the contents one at 400 ms then belong
        // to Walk.
        project->animationsManager()->setSelectedAnimation(walk);
        const auto bundle = plain->timelines();
        const Mode modes[] = {Mode::Instant, Mode::Linear, Mode::EaseIn, Mode::EaseOut,
                              Mode::EaseInOut, Mode::Anticipate, Mode::Overshoot, Mode::AnticOver};
        int32_t time = 0;
        // Eight keyframes land at 0, 250, up to 1750 ms with values such as 250.333... at 250 ms.
        // A third has no exact binary or short decimal form, so the JSON must keep full precision
        // for the comparison to hold.
        for (const Mode mode : modes) {
            bundle->xPosition()->setFloatPropertyValueAtTimeInMS(1.0 / 3.0 + time, time)->setEasingMode(mode);
            time += 250;
        }
        const Repeat repeats[] = {Repeat::Never, Repeat::Forever, Repeat::ForeverAutoreverse};
        const std::shared_ptr<ZLKeyedPropertyTimeline> repeating[] = {bundle->opacity(), bundle->xScale(), bundle->yScale()};
        // Pairs properties with behaviours by index: opacity gets 0.25 and Never, xScale 0.5 and
        // Forever, yScale 0.75 and ForeverAutoreverse, each with one keyframe at 600 ms.
        for (int i = 0; i < 3; ++i) {
            repeating[i]->setFloatPropertyValueAtTimeInMS(0.25 * (i + 1), 600);
            repeating[i]->setRepeatBehavior(repeats[i]);
        }
        // This keyframe holds a string, an image set's identifier, where the ones above hold
        // floats.
        image->timelines()->contents()->setStringPropertyValueAtTimeInMS(jpeg->identifier(), 400);
        // From here timelines() yields Fade's timelines. Fade also stays selected, in agreement
        // with the identifier put in the preferences below.
        project->animationsManager()->setSelectedAnimation(fade);
        plain->timelines()->opacity()->setFloatPropertyValueAtTimeInMS(0.1, 900);
        project->preferences()->setCanvasZoomLevel(1.75);
        project->preferences()->setSelectedAnimationIdentifier(fade->identifier());
    }
};

// Compares the canvas, animations and preferences through their serialised JSON, so a new property
// takes part as soon as its serializer writes it. A failing ASSERT leaves this helper but not the
// calling test, which goes on to its next line.
void expectSameProject(ZLProject& read, ZLProject& written)
{
    EXPECT_EQ(platform::JsonValue(ZLCanvasSerializer::serialize(*read.canvas())),
              platform::JsonValue(ZLCanvasSerializer::serialize(*written.canvas())));
    const auto readAnimations = read.animationsManager()->allAnimations();
    const auto writtenAnimations = written.animationsManager()->allAnimations();
    ASSERT_EQ(readAnimations.size(), writtenAnimations.size());
    // Animations are compared by position, so the order of allAnimations() must survive the round
    // trip as well as the contents.
    for (std::size_t i = 0; i < readAnimations.size(); ++i) {
        EXPECT_EQ(readAnimations[i]->jsonData(), writtenAnimations[i]->jsonData()) << i;
    }
    EXPECT_EQ(platform::JsonValue(read.preferences()->toJson()), platform::JsonValue(written.preferences()->toJson()));
    const auto& readSets = read.imageSetManager()->imageSetsByIdentifier();
    ASSERT_EQ(readSets.size(), written.imageSetManager()->imageSetsByIdentifier().size());
    for (const auto& set : written.imageSetManager()->imageSetsByIdentifier()) {
        // value() gives a null pointer for an unknown identifier, which the next assertion
        // reports. Together with the equal counts checked above, this rules out both missing and
        // extra sets.
        const std::shared_ptr<ImageSet> copy = readSets.value(set->identifier());
        ASSERT_TRUE(copy) << set->identifier().toStdString();
        EXPECT_EQ(copy->scale(), set->scale());
        EXPECT_EQ(copy->format(), set->format());
        EXPECT_EQ(copy->cgImage().size(), set->cgImage().size());
        // JPEG is lossy, so its pixels may change and size, scale and format must do. PNG pixels
        // must match exactly; both sides are converted first because QImage equality also depends
        // on the pixel format, and a decoder may choose another one.
        if (set->format() == ImageSet::Format::png) {
            EXPECT_EQ(copy->cgImage().convertToFormat(QImage::Format_ARGB32), set->cgImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
    EXPECT_EQ(read.elementsByIdentifier().size(), written.elementsByIdentifier().size());
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(PackageWriterTest, AProjectWithEveryKindSurvivesSavingAndOpening)
{
    RichProject fx;
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    // A second document, apart from the fixture's own, receives the opened project, so nothing can
    // be shared with the project that was saved.
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto read = disk.open(document);
    expectSameProject(*read, *fx.project);
    // Building the model from files goes through no undoable step: right after opening, the user
    // has nothing to undo.
    EXPECT_FALSE(read->undoManager()->canUndo());
    // The image element keeps its mask, the mask its image.
    const auto picture = read->canvas()->subelements().back();
    ASSERT_TRUE(picture->mask());
    // The expected identifier is the jpeg set's. The png identifier here would mean the mask had
    // taken over the image of the element it belongs to.
    EXPECT_EQ(std::dynamic_pointer_cast<ZLImageElement>(picture->mask())->imageIdentifier(), fx.jpeg->identifier());
    // A jpeg set is stored as ".jpeg", never ".jpg".
    EXPECT_TRUE(read->fileWrapper()->child(QStringLiteral("images"))->child(fx.jpeg->identifier() + QStringLiteral(".jpeg")));
}

TEST(PackageWriterTest, AnEmptyProjectSurvivesSavingAndOpening)
{
    ProjectFixture fx;
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto read = disk.open(document);
    expectSameProject(*read, *fx.project);
    // The equal counts in expectSameProject would also pass if both projects held animations, so
    // this pins the number to zero.
    EXPECT_TRUE(read->animationsManager()->allAnimations().empty());
}

// ---------------------------------------------------------------------------------------------
// What a save writes

TEST(PackageWriterTest, TheFirstSaveOfANewProjectWritesEveryEntry)
{
    RichProject fx;
    platform::console::Capture console;
    // Builds the wrapper in memory without writing a package, so no entry can come from disk and
    // each one has to be made.
    ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
    const QStringList lines = console.lines();
    // The wrapper was neither read from nor written to a path, hence no name. Once opened from
    // disk, the same line reads "Saving Project.zaltro".
    EXPECT_EQ(lines.value(0), QStringLiteral("Saving No preferred filename"));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t Fade was nil")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t Walk was nil")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t canvas.json was nil. Adding canvas.json")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t QuickLook was nil")));

    const platform::FileWrapper& package = *fx.project->fileWrapper();
    QStringList names;
    for (const auto& [name, child] : package.fileWrappers())
        names << name;
    // The names are not sorted here, so the list relies on fileWrappers() running in name order,
    // where the capital Q comes before the lower-case letters. "videos" is expected although
    // RichProject adds no video.
    EXPECT_EQ(names, (QStringList{"QuickLook", "animations", "canvas.json", "images", "images.json", "meta.json",
                                  "user.json", "version", "videos"}));
    // The number in "version" and the modelVersion in "meta.json" are separate values and are
    // expected to differ, 20 against 22.
    EXPECT_EQ(MockZLProjectVersion::decodedVersion(package.child("version")->regularFileContents())->modelVersion(), 20);
    EXPECT_EQ(qf_toJSON(*package.child("meta.json"))->value("modelVersion"), platform::JsonValue(22));
}

TEST(PackageWriterTest, ASaveRewritesOnlyWhatEditsMadeStale)
{
    // Works in stages on one package: open, edit, save, open again. Reopening between stages
    // matters because rewrittenFiles counts files without a source path, and after a reopen the
    // unchanged entries have one.
    RichProject fx;
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto read = disk.open(document);
    const QString walkFile = QStringLiteral("animations/") + fx.walk->identifier() + QStringLiteral(".json");
    // In sorted order, as rewrittenFiles returns its paths.
    const QStringList always{"meta.json", "user.json", "version"};

    // No edit: only the three records.
    {
        // The capture lives in its own scope so that output of the later saves does not reach it.
        platform::console::Capture console;
        ASSERT_TRUE(read->updateDocFileWrapperAndReturnError(nullptr));
        EXPECT_EQ(packagetest::rewrittenFiles(*read->fileWrapper()), always);
        // The list must match exactly, so a "was nil" line for any entry would fail here.
        // "version" is rewritten without a line of its own.
        EXPECT_EQ(console.lines(), (QStringList{"Saving Project.zaltro", "Removing user.json", "Removing meta.json"}));
    }
    platform::PackageWriter().write(*read->fileWrapper(), disk.path);

    // One keyframe edit: that animation's file and the three records.
    const auto reread = disk.open(document);
    const auto walk = reread->animationsManager()->allAnimations().back();
    ASSERT_EQ(walk->name(), QStringLiteral("Walk"));
    // The package was saved with Fade as the preferred animation, so Walk has to be selected for
    // timelines() to reach its keyframes.
    reread->animationsManager()->setSelectedAnimation(walk);
    const auto plain = reread->elementForIdentifier(fx.plain->identifier());
    // 3000 ms lies past the fixture's last xPosition keyframe at 1750 ms, so this adds a keyframe
    // instead of changing one.
    ASSERT_TRUE(plain->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(99.0, 3000));
    ASSERT_TRUE(reread->updateDocFileWrapperAndReturnError(nullptr));
    // "QuickLook" is absent from the expected list: a keyframe edit leaves the previews as they
    // are.
    EXPECT_EQ(packagetest::rewrittenFiles(*reread->fileWrapper()).join(QLatin1Char(' ')), QStringLiteral("%1 meta.json user.json version").arg(walkFile));
    platform::PackageWriter().write(*reread->fileWrapper(), disk.path);
    // open() points the same document at the newly read project. The shared pointers above keep
    // the earlier project's animation alive for the comparison.
    const auto final = disk.open(document);
    EXPECT_EQ(final->animationsManager()->allAnimations().back()->jsonData(), walk->jsonData());

    // A deleted animation's file is gone after the next save and not made again.
    final->animationsManager()->deleteAnimation(final->animationsManager()->allAnimations().back());
    // Checked on the wrapper in memory; this last stage is not written to disk.
    ASSERT_TRUE(final->updateDocFileWrapperAndReturnError(nullptr));
    EXPECT_FALSE(final->fileWrapper()->child("animations")->child(fx.walk->identifier() + QStringLiteral(".json")));
}

// An animation read from the package and never shown still knows its timelines: editing them
// makes the next save write its file again.
TEST(PackageWriterTest, EditsToAnAnimationNeverShownAreSaved)
{
    RichProject fx;
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto read = disk.open(document);
    std::shared_ptr<ZLAnimation> walk;
    std::shared_ptr<ZLAnimation> fade;
    // RichProject has exactly two animations, so whichever is not Walk must be Fade. The
    // conditional picks the variable that is assigned.
    for (const auto& animation : read->animationsManager()->allAnimations())
        (animation->identifier() == fx.walk->identifier() ? walk : fade) = animation;
    ASSERT_TRUE(walk && fade);
    // Selecting Fade keeps Walk unselected for the whole life of this project, which is the
    // situation under test.
    read->animationsManager()->setSelectedAnimation(fade);
    // Asks the animation itself for the timelines, because the element's timelines() would give
    // those of the selected Fade.
    const auto timeline = walk->timelinesForElementIdentifier(fx.plain->identifier())->xPosition();
    // The timeline has to know its animation although that was never selected; otherwise an edit
    // could not be traced to the file that needs rewriting.
    EXPECT_EQ(timeline->zlanimation(), walk);
    ASSERT_TRUE(timeline->setFloatPropertyValueAtTimeInMS(77.0, 5000));
    ASSERT_TRUE(disk.save(*read));
    const auto reread = disk.open(document);
    for (const auto& animation : reread->animationsManager()->allAnimations()) {
        if (animation->identifier() == walk->identifier()) {
            EXPECT_EQ(animation->jsonData(), walk->jsonData());
        }
    }
}

// Once the model is built the project holds no copy of the files it read: each entry is read
// from disk again when it is needed, and an unchanged save still carries the files over.
TEST(PackageWriterTest, AnOpenedProjectKeepsNoCopyOfTheFilesItRead)
{
    RichProject fx;
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto read = disk.open(document);
    const auto canvas = read->fileWrapper()->child(QStringLiteral("canvas.json"));
    // A source path shows that the entry stands for a file on disk, and it gives the test that
    // file to change.
    ASSERT_TRUE(canvas && canvas->sourcePath());
    QFile file(*canvas->sourcePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // Changes the file without the wrapper's knowledge. A copy kept from opening would lack this
    // trailing space, so the space shows where the contents come from. The file is closed before
    // the check so that the byte has left Qt's buffer.
    file.write(" ");
    file.close();
    EXPECT_TRUE(canvas->regularFileContents().endsWith(' ')) << "read again from disk, not kept";
}

TEST(PackageWriterTest, PreviewsAreFittedIntoTheirSquares)
{
    struct Case {
        QSizeF canvas;
        QSize preview, small, large;
    };
    // Thumbnails fit squares of 512 and 1024 pixels and are enlarged if need be, while the preview
    // keeps the canvas size up to 2048 a side. Fractions are cut off: for 300 by 200, 1024 * 200 /
    // 300 = 682.67 gives 682, not 683. For 16384 by 4096 the preview shrinks by 8 to 2048 by 512.
    const Case cases[] = {
        {{1500, 1500}, {1500, 1500}, {512, 512}, {1024, 1024}},
        {{300, 200}, {300, 200}, {512, 341}, {1024, 682}},
        {{200, 300}, {200, 300}, {341, 512}, {682, 1024}},
        // The preview of a huge canvas is drawn no larger than 2048 pixels a side.
        {{16384, 16384}, {2048, 2048}, {512, 512}, {1024, 1024}},
        {{16384, 4096}, {2048, 512}, {512, 128}, {1024, 256}},
        {{2048, 100}, {2048, 100}, {512, 25}, {1024, 50}},
    };
    for (const Case& c : cases) {
        ProjectFixture fx;
        fx.canvas()->setSize(c.canvas);
        ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
        const auto quickLook = fx.project->fileWrapper()->child("QuickLook");
        ASSERT_TRUE(quickLook);
        // The size is read from the decoded JPEG. Data that cannot be decoded gives a null image
        // of size 0 by 0, so a broken preview fails here too.
        EXPECT_EQ(QImage::fromData(quickLook->child("Preview.jpg")->regularFileContents()).size(), c.preview);
        EXPECT_EQ(QImage::fromData(quickLook->child("Thumbnail.jpg")->regularFileContents()).size(), c.small);
        EXPECT_EQ(QImage::fromData(quickLook->child("Thumbnail@2x.jpg")->regularFileContents()).size(), c.large);
    }
}

TEST(PackageWriterTest, ACanvasWithoutAPreviewSavesWithoutQuickLookAndTriesAgain)
{
    // Neither canvas leaves a picture to draw: for 2000 by 1 the small thumbnail would be 512 * 1
    // / 2000 = 0.256 pixels high, cut to 0, and the other canvas has no width.
    for (const QSizeF size : {QSizeF(2000, 1), QSizeF(0, 300)}) {
        ProjectFixture fx;
        fx.canvas()->setSize(size);
        ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
        EXPECT_FALSE(fx.packageHas("QuickLook"));
        EXPECT_TRUE(fx.packageHas("user.json") && fx.packageHas("meta.json") && fx.packageHas("version"));
        // Captures the second save alone. Its line shows that the missing entry is looked for
        // again, so a canvas given a usable size later can still get its previews.
        platform::console::Capture console;
        ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
        EXPECT_TRUE(console.contains(QStringLiteral("\t QuickLook was nil")));
    }
}

// ---------------------------------------------------------------------------------------------
// Hooks

TEST(PackageWriterTest, ImageAndVideoChangesDropTheirEntries)
{
    RichProject fx;
    ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
    // This reference and `images` below are used again after the next save, so the test depends on
    // the save updating the same wrapper objects in place.
    platform::FileWrapper& package = *fx.project->fileWrapper();
    const auto images = package.child("images");
    // Reset after the setup, so the final check counts just the marks made by the hooks below.
    fx.document->m_needsSaveCount = 0;

    // Deleting a set and importing one: only the new set's file and a fresh list remain.
    fx.project->imageSetManager()->removeImageSet(fx.png->identifier());
    // Both entries are gone before any save: the removal hook drops them at once, and the next
    // save makes the list anew.
    EXPECT_FALSE(fx.packageHas("images.json"));
    EXPECT_FALSE(images->child(fx.png->identifierFilenameIncludingExtension()));
    auto replacement = std::make_shared<ImageSet>(filledImage(2, 2, Qt::green), ImageSet::Scale::x1, ImageSet::Format::png);
    fx.project->imageSetManager()->addImageSet(replacement);
    ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
    QStringList expectedImages{fx.jpeg->identifierFilenameIncludingExtension(), replacement->identifierFilenameIncludingExtension()};
    // regularFilePaths sorts its result, and which of the two identifiers comes first is not fixed
    // here.
    expectedImages.sort();
    EXPECT_EQ(packagetest::regularFilePaths(*images).join(' '), expectedImages.join(' '));
    EXPECT_TRUE(qf_toJSON(*package.child("images.json"))->contains(replacement->identifierFilenameIncludingExtension()));
    EXPECT_FALSE(qf_toJSON(*package.child("images.json"))->contains(fx.png->identifierFilenameIncludingExtension()));

    // A removed video's file leaves "videos"; no hook marks the document edited.
    const QString video = QStringLiteral("C0000000-0000-4000-8000-000000000001.mov");
    package.child("videos")->addRegularFile(QByteArray("movie"), video);
    // Calls the hook directly. The file was put into "videos" by hand and the video manager holds
    // no such asset, so the hook must work from the identifier alone.
    fx.project->didRemoveWithAssetIdentifier(video, *fx.project->videoManager());
    EXPECT_FALSE(package.child("videos")->child(video));
    EXPECT_EQ(fx.document->m_needsSaveCount, 0);
}

TEST(PackageWriterTest, VideoAssetsAreCopiedFromTheirWorkingCopy)
{
    ProjectFixture fx;
    QTemporaryDir directory;
    const QString working = directory.filePath(QStringLiteral("working.mov"));
    {
        // The inner scope closes the file, so its bytes are on disk before the asset is saved.
        QFile file(working);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie bytes");
    }
    const QString identifier = QStringLiteral("C0000000-0000-4000-8000-000000000002.mov");
    // The asset's identifier already includes the extension and serves unchanged as the file name
    // below "videos".
    fx.project->videoManager()->addAsset(std::make_shared<Asset>(identifier, working));
    DiskDocument disk;
    ASSERT_TRUE(disk.save(*fx.project));
    QFile copy(disk.path + QStringLiteral("/videos/") + identifier);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("movie bytes"));
}

// A save right after the videos of a package began to be read (as after an update, when the
// package's own "videos" is not kept) waits for them: the movie the canvas names is written.
TEST(PackageWriterTest, ASaveWaitsForVideosStillBeingRead)
{
    ProjectFixture fx;
    const QString identifier = QStringLiteral("C0000000-0000-4000-8000-000000000003.mov");
    // 32 MiB, or 33,554,432 bytes, makes it likely that reading is still under way when the save
    // starts. A small movie could be finished first and would prove nothing.
    const QByteArray movie(32 * 1024 * 1024, 'm');
    const auto videos = platform::FileWrapper::makeDirectory();
    videos->addRegularFile(movie, identifier);
    fx.canvas()->setVideoIdentifier(identifier);
    fx.project->videoManager()->readAssetsFrom(videos, {});
    DiskDocument disk;
    // There is deliberately no wait before this call; waiting is the save's own task. A save that
    // ran ahead would leave the movie missing or short, which the size check below detects.
    ASSERT_TRUE(disk.save(*fx.project));
    EXPECT_EQ(QFileInfo(disk.path + QStringLiteral("/videos/") + identifier).size(), movie.size());
}

// ---------------------------------------------------------------------------------------------
// Failing saves

TEST(PackageWriterTest, AnEntryThatCannotBeWrittenFailsTheSaveAndKeepsTheOldEntry)
{
    RichProject fx;
    ASSERT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
    // Taken before the failing save, as the reference for the entry that must survive it.
    const QByteArray oldUser = fx.project->fileWrapper()->child("user.json")->regularFileContents();

    // Preferences that cannot be written as JSON: the save fails, the old "user.json" stays.
    fx.project->preferences()->setCanvasZoomLevel(std::numeric_limits<double>::infinity());
    QString error;
    EXPECT_FALSE(fx.project->updateDocFileWrapperAndReturnError(&error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(fx.packageHas("user.json"));
    EXPECT_EQ(fx.project->fileWrapper()->child("user.json")->regularFileContents(), oldUser);
    fx.project->preferences()->setCanvasZoomLevel(2.0);
    // A failed save leaves nothing behind that blocks later ones: with a finite zoom level the
    // same project saves again.
    EXPECT_TRUE(fx.project->updateDocFileWrapperAndReturnError(nullptr));
}

// A plain element (of no kind) would be written as "undefined", which no reader accepts: the
// save is refused wherever it stands, and the package saved before stays as it was.
TEST(PackageWriterTest, AnElementOfNoKindFailsTheSaveAndKeepsTheSavedPackage)
{
    const struct {
        const char* what;
        bool inGroup;
        bool withChild;
    } cases[] = {
        {"on the canvas", false, false},
        {"inside a group", true, false},
        {"holding a child", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RichProject fx;
        DiskDocument disk;
        ASSERT_TRUE(disk.save(*fx.project));
        // Lists the names at the top level of the package, to be compared after the refused save.
        const QStringList savedListing = QDir(disk.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        // front() is RichProject's group. A null parent places the element directly on the canvas.
        const std::shared_ptr<ZLElement> parent = c.inGroup ? fx.canvas()->subelements().front() : nullptr;
        const auto plain = fx.add(ZLElement::create(), QStringLiteral("Kindless"), parent);
        if (c.withChild)
            fx.add(ZLGroupElement::create(), QStringLiteral("Inner"), plain);
        QString error;
        // The refusal comes while the wrapper is updated, so DiskDocument::save returns before the
        // package writer touches the disk.
        EXPECT_FALSE(disk.save(*fx.project, &error));
        // The message has to quote the element's name, so that the user can find the element that
        // blocks the save.
        EXPECT_TRUE(error.contains(QStringLiteral("\"Kindless\""))) << error.toStdString();

        auto document = std::make_shared<modeltest::TestDocument>();
        const auto read = disk.open(document);
        EXPECT_EQ(QDir(disk.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), savedListing);
        // Shows that the package opened here is the earlier one, saved before the element was
        // added.
        EXPECT_FALSE(read->elementsByIdentifier().contains(plain->identifier()));

        // Without it, the project saves and opens again.
        plain->removeFromParentElement();
        // Removing the element also takes its child along in the third case, and the same project
        // can then be saved without being reopened.
        ASSERT_TRUE(disk.save(*fx.project));
        EXPECT_TRUE(disk.open(std::make_shared<modeltest::TestDocument>()));
    }
}

TEST(PackageWriterTest, IdentifiersThatCannotNameAFileFailTheSave)
{
    // Each kind of identifier gets a fixture of its own, so that one refusal cannot hide that
    // another is missing.
    ProjectFixture fx;
    fx.project->imageSetManager()->addImageSet(
        std::make_shared<ImageSet>(QStringLiteral("../../escape"), filledImage(2, 2, Qt::red), ImageSet::Scale::x1, ImageSet::Format::png));
    EXPECT_FALSE(fx.project->updateDocFileWrapperAndReturnError(nullptr));

    ProjectFixture video;
    video.project->videoManager()->addAsset(std::make_shared<Asset>(QStringLiteral("../escape.mov"), QStringLiteral("/dev/null")));
    EXPECT_FALSE(video.project->updateDocFileWrapperAndReturnError(nullptr));
    // "videos" itself exists even after the failed save; what must be missing is the entry. From
    // there "../escape.mov" would land at the top level of the package.
    EXPECT_FALSE(video.project->fileWrapper()->child("videos")->child(QStringLiteral("../escape.mov")));

    // An animation whose identifier would leave "animations": the save fails, nothing is added.
    ProjectFixture animation;
    // From "animations", two steps up lead out of the package altogether, to a file beside it.
    animation.project->animationsManager()->addNewEmptyAnimation()->setIdentifier(QStringLiteral("../../escape"));
    EXPECT_FALSE(animation.project->updateDocFileWrapperAndReturnError(nullptr));
    // The folder is still made, so the check looks for an empty one rather than a missing one.
    EXPECT_TRUE(animation.project->fileWrapper()->child("animations")->fileWrappers().empty());
}

} // namespace
