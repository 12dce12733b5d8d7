/*
 * Checks the element kinds, the canvas element with its layer, size limit and video, and what an
 * archive keeps. The kind tests work on bare elements, while most canvas tests go through a
 * project fixture whose listener, undo manager and composition manager record the side effects of
 * a setter. For videos the fixture is extended with real files and an asset delegate, so that the
 * order of asset removal and composition rebuild can be read from one string. Many tests clear the
 * recorded events after their preparation, so that the expectations cover just the call under
 * test.
 */
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/NullActions.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// ---------------------------------------------------------------------------------------------
// Kinds

TEST(ZLElementKindsTest, EachClassHasItsKindAndOnlyItsTest)
{
    struct Case {
        const char* label;
        std::shared_ptr<ZLElement> element;
        ZLElement::ZLType type;
    };
    const std::vector<Case> cases = {
        {"plain", ZLElement::create(), ZLElement::ZLType::undefined},
        {"group", ZLGroupElement::create(), ZLElement::ZLType::group},
        {"text", ZLTextElement::create(), ZLElement::ZLType::text},
        {"image", ZLImageElement::create(), ZLElement::ZLType::image},
        {"canvas", ZLCanvasElement::create(), ZLElement::ZLType::canvas},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ZLElement& e = *c.element;
        EXPECT_EQ(e.elementType(), c.type);
        EXPECT_EQ(e.isGroup(), c.type == ZLElement::ZLType::group);
        EXPECT_EQ(e.isText(), c.type == ZLElement::ZLType::text);
        EXPECT_EQ(e.isImage(), c.type == ZLElement::ZLType::image);
        EXPECT_EQ(e.isCanvas(), c.type == ZLElement::ZLType::canvas);
        // This holds for the image as well, because none of these elements has a parent.
        EXPECT_FALSE(e.isMask());
    }
}

TEST(ZLElementKindsTest, RawValuesRoundTripExactly)
{
    // The array index is the expected enum value: group is 0, text 1, image 2, canvas 3 and
    // undefined 4. Reordering the enum breaks the check on the ordinal below.
    const char* const raws[] = {"group", "text", "image", "canvas", "undefined"};
    for (int ordinal = 0; ordinal < 5; ++ordinal) {
        const QString raw = QString::fromLatin1(raws[ordinal]);
        const std::optional<ZLElement::ZLType> type = ZLElement::typeFromRawValue(raw);
        ASSERT_TRUE(type) << raws[ordinal];
        EXPECT_EQ(int(*type), ordinal);
        EXPECT_EQ(ZLElement::rawValue(*type), raw);
    }
    // Matching is exact: a capital, a leading space, an empty string and a plural are all refused
    // with nullopt, and none of them falls back to the undefined kind.
    for (const char* bad : {"Group", " group", "", "images"}) {
        EXPECT_EQ(ZLElement::typeFromRawValue(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
}

TEST(ZLElementKindsTest, AnImageIsAMaskOnlyWhileItsParentHoldsItAsTheMask)
{
    auto element = ZLElement::create();
    auto mask = ZLImageElement::create();
    EXPECT_FALSE(mask->isMask()) << "no parent";

    // Nothing but setMask() is called here, so it must also make the element the parent of the
    // mask, without which isMask() would stay false.
    element->setMask(mask);
    EXPECT_TRUE(mask->isMask());
    EXPECT_TRUE(mask->isImage());

    auto other = ZLImageElement::create();
    // Sets the parent link alone. Having a parent that owns a mask is not enough; the mask it
    // holds must be this very element.
    other->setParentElement(element);
    EXPECT_FALSE(other->isMask()) << "the parent's mask is another element";

    element->setMask(nullptr);
    EXPECT_FALSE(mask->isMask());

    auto child = ZLImageElement::create();
    // An image inserted as an ordinary child has the same parent a mask would have, yet is no
    // mask.
    element->insertSubelement(child, 0);
    EXPECT_FALSE(child->isMask());
}

// ---------------------------------------------------------------------------------------------
// Canvas and group

TEST(ZLCanvasElementTest, NewCanvasDefaults)
{
    auto canvas = ZLCanvasElement::create();
    EXPECT_EQ(canvas->name(), QStringLiteral("Canvas"));
    EXPECT_EQ(canvas->size(), QSizeF(1500, 1500));
    EXPECT_EQ(canvas->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(canvas->scale(), QPointF(1, 1));
    EXPECT_EQ(canvas->opacity(), 1.0);
    EXPECT_TRUE(canvas->expanded());
    EXPECT_FALSE(canvas->locked());
    EXPECT_FALSE(canvas->videoSet());
    EXPECT_EQ(canvas->videoThumbnail(), std::nullopt);
    EXPECT_EQ(canvas->parentElement(), nullptr);
    const ZLCanvasLayer& layer = *canvas->canvasLayer();
    EXPECT_EQ(layer.bounds(), QRectF(0, 0, 1500, 1500));
    EXPECT_EQ(layer.viewLayer(), canvas->viewLayer());
    // Compares pointers: the layer uses the shared table returned by nullLayerActions(), not a
    // copy of it.
    EXPECT_EQ(layer.actions(), nullLayerActions());
    EXPECT_EQ(layer.actions()->size(), 31);
    EXPECT_TRUE(layer.actions()->contains(QStringLiteral("bounds")));
    EXPECT_TRUE(layer.actions()->contains(QStringLiteral("contents")));
}

TEST(ZLCanvasElementTest, SizeAlsoSetsTheCanvasLayerBounds)
{
    ProjectFixture fx;
    auto canvas = fx.canvas();
    canvas->setSize(QSizeF(800, 600));
    EXPECT_EQ(canvas->canvasLayer()->bounds(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(canvas->viewLayer()->frame(), QRectF(0, 0, 800, 600));
    // A negative side counts as zero and the other side is kept, so -5 by 300 gives bounds of 0 by
    // 300.
    canvas->setSize(QSizeF(-5, 300));
    EXPECT_EQ(canvas->canvasLayer()->bounds(), QRectF(0, 0, 0, 300));
    // One undo takes back the second setSize() only, so the bounds return to 800 by 600 and not to
    // the initial 1500 by 1500.
    fx.undo().undo();
    EXPECT_EQ(canvas->canvasLayer()->bounds(), QRectF(0, 0, 800, 600)) << "undo goes through the override";
}

// However the size comes (a pane, a gesture, scaling, a stored package), no side of the canvas
// grows past the largest one; other elements are not limited.
TEST(ZLCanvasElementTest, NoSideGrowsPastTheLargestWhereverTheSizeComesFrom)
{
    const double largest = ZLCanvasElement::maximumSide;
    // Each side is limited on its own: 16384 stays as it is, while 16385 by 20 becomes the largest
    // side by 20. The 1e300 row lies beyond the range of the integer types, so the limit has to be
    // applied before any conversion to an integer.
    const struct {
        QSizeF asked;
        QSizeF taken;
    } cases[] = {
        {QSizeF(16384, 16384), QSizeF(16384, 16384)},
        {QSizeF(16385, 20), QSizeF(largest, 20)},
        {QSizeF(30, 2147483647.0), QSizeF(30, largest)},
        {QSizeF(2147483647.0, 2147483647.0), QSizeF(largest, largest)},
        {QSizeF(1e300, 1e300), QSizeF(largest, largest)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.width());
        ProjectFixture fx;
        const auto canvas = fx.canvas();
        canvas->setSize(c.asked);
        EXPECT_EQ(canvas->size(), c.taken);
        EXPECT_EQ(canvas->canvasLayer()->bounds(), QRectF(QPointF(0, 0), c.taken));

        // Starts from the stored form of a default canvas and replaces its size alone, so the
        // limit is also checked on the reading path, with a value that did not pass through the
        // setSize() call above.
        platform::JsonObject stored = ZLCanvasSerializer::serialize(*ZLCanvasElement::create());
        stored.insert(QStringLiteral("size"),
                      platform::JsonObject{{QStringLiteral("width"), c.asked.width()}, {QStringLiteral("height"), c.asked.height()}});
        EXPECT_EQ(ZLCanvasSerializer::deserialize(stored)->size(), c.taken) << "read from a package";
    }
    const auto group = ZLGroupElement::create();
    group->setSize(QSizeF(100000, 100000));
    EXPECT_EQ(group->size(), QSizeF(100000, 100000));
}

TEST(ZLCanvasElementTest, TheThumbnailBecomesTheLayerContentsSilently)
{
    ProjectFixture fx;
    fx.listener->events.clear();
    // The pixels are left uninitialised, which does not matter because only the image size is
    // compared.
    QImage still(4, 3, QImage::Format_ARGB32);
    fx.canvas()->setVideoThumbnail(still);
    ASSERT_TRUE(fx.canvas()->canvasLayer()->contents());
    EXPECT_EQ(fx.canvas()->canvasLayer()->contents()->size(), QSize(4, 3));
    fx.canvas()->setVideoThumbnail(std::nullopt);
    EXPECT_EQ(fx.canvas()->canvasLayer()->contents(), std::nullopt);
    EXPECT_TRUE(fx.listener->events.isEmpty());
    // A thumbnail leaves no undo step, so undoing cannot bring an old one back.
    EXPECT_FALSE(fx.undo().canUndo());
}

// Notes each removed identifier together with the number of rebuilds made so far, which turns the
// order of two events into a comparable string. The composition must be assigned before the first
// removal, since the callback dereferences it.
class RecordingAssetDelegate : public AssetManagerDelegate {
public:
    void didRemoveWithAssetIdentifier(const QString& identifier, AssetManager&) override
    {
        removed.append(identifier + QStringLiteral(" after ") + QString::number(composition->changes) + QStringLiteral(" rebuilds"));
    }
    std::shared_ptr<RecordingCompositionManager> composition;
    QStringList removed;
};

// A project whose video manager reports removals to a recording delegate, with a temporary folder
// for the source files. The delegate gets the document's own composition manager, so its count and
// rebuilds() agree.
struct VideoFixture : ProjectFixture {
    QTemporaryDir directory;
    std::shared_ptr<RecordingAssetDelegate> delegate = std::make_shared<RecordingAssetDelegate>();

    VideoFixture()
    {
        delegate->composition = document->m_compositionManager;
        project->videoManager()->setDelegate(delegate);
    }
    // Writes a small real file named after the identifier and registers an asset for it. The
    // caller keeps the returned pointer, which lets it ask for managedPath() even after the
    // manager has dropped the asset.
    std::shared_ptr<Asset> addAsset(const QString& identifier)
    {
        const QString path = directory.filePath(identifier);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("video");
        file.close();
        auto asset = std::make_shared<Asset>(identifier, path);
        project->videoManager()->addAsset(asset);
        return asset;
    }
    int rebuilds() const { return document->m_compositionManager->changes; }
};

TEST(ZLCanvasElementTest, ClearingAnUnsetVideoStillRebuildsAndPosts)
{
    VideoFixture fx;
    auto canvas = fx.canvas();
    canvas->setBackgroundColor(platform::Color{1, 1, 1, 1});
    fx.listener->events.clear();
    // The colour change above has already had its effects; resetting the flag and the events
    // leaves only those of the video assignment to be seen.
    canvas->viewLayer()->setDirty(false);

    // Assigning nullopt to a canvas without a video still runs the full update, unlike assigning
    // an identifier that is already in use. The background colour survives because no video
    // arrives to replace it.
    canvas->setVideoIdentifier(std::nullopt);
    EXPECT_TRUE(canvas->backgroundColor().has_value());
    EXPECT_EQ(fx.rebuilds(), 1);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("canvasVideo Canvas")});
    EXPECT_TRUE(canvas->viewLayer()->dirty());
    EXPECT_TRUE(fx.delegate->removed.isEmpty());
}

TEST(ZLCanvasElementTest, ANewVideoClearsTheBackgroundColourAndReplacingItReleasesTheOldAsset)
{
    VideoFixture fx;
    auto canvas = fx.canvas();
    const auto a = fx.addAsset(QStringLiteral("A.mov"));
    const auto b = fx.addAsset(QStringLiteral("B.mov"));
    canvas->setBackgroundColor(platform::Color{1, 0, 0, 1});
    fx.listener->events.clear();

    canvas->setVideoIdentifier(QStringLiteral("A.mov"));
    EXPECT_TRUE(canvas->videoSet());
    EXPECT_EQ(canvas->asset(), a);
    EXPECT_EQ(canvas->backgroundColor(), std::nullopt);
    // The colour is cleared before the video change is posted, so a listener told about the video
    // already finds the canvas without a background colour.
    EXPECT_EQ(fx.listener->events, (QStringList{QStringLiteral("backgroundColor Canvas"), QStringLiteral("canvasVideo Canvas")}));
    EXPECT_EQ(fx.rebuilds(), 1);

    canvas->setVideoIdentifier(QStringLiteral("B.mov"));
    // A left the table, its working copy goes, and the delegate heard of it before the rebuild.
    EXPECT_EQ(fx.project->videoManager()->assetForIdentifier(QStringLiteral("A.mov")), nullptr);
    // The count of 1 is the rebuild made for A.mov itself. Had the removal come after the second
    // rebuild, the text would say 2.
    EXPECT_EQ(fx.delegate->removed, QStringList{QStringLiteral("A.mov after 1 rebuilds")});
    EXPECT_EQ(fx.rebuilds(), 2);
    // The file does not have to be gone when the setter returns, so the test processes events
    // until it is.
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !QFile::exists(a->managedPath()); }));
    EXPECT_TRUE(QFile::exists(b->managedPath()));

    // The colour change is undoable; the video change is not.
    fx.undo().undo();
    // The last undo step is the clearing done when A.mov was assigned, so a single undo brings the
    // red back although B.mov was assigned after it.
    EXPECT_TRUE(canvas->backgroundColor().has_value());
    EXPECT_EQ(canvas->videoIdentifier(), QStringLiteral("B.mov"));
}

TEST(ZLCanvasElementTest, AssigningTheVideoInUseKeepsItsAsset)
{
    VideoFixture fx;
    auto canvas = fx.canvas();
    const auto b = fx.addAsset(QStringLiteral("B.mov"));
    canvas->setVideoIdentifier(QStringLiteral("B.mov"));
    fx.listener->events.clear();
    // Taken after the first assignment, whose rebuild must not be counted against the second.
    const int rebuilds = fx.rebuilds();

    canvas->setVideoIdentifier(QStringLiteral("B.mov"));
    EXPECT_EQ(fx.project->videoManager()->assetForIdentifier(QStringLiteral("B.mov")), b);
    EXPECT_TRUE(fx.delegate->removed.isEmpty());
    EXPECT_EQ(fx.rebuilds(), rebuilds);
    EXPECT_TRUE(fx.listener->events.isEmpty());
    // Gives a deletion that might be pending the chance to run; without this the file could still
    // exist merely because nothing had processed events yet.
    testsupport::pumpEvents();
    EXPECT_TRUE(QFile::exists(b->managedPath()));
}

TEST(ZLCanvasElementTest, WithoutAProjectTheVideoObserverOnlyClearsTheColourAndMarksTheLayer)
{
    auto canvas = ZLCanvasElement::create();
    canvas->setBackgroundColor(platform::Color{0, 1, 0, 1});
    canvas->viewLayer()->setDirty(false);
    // Without a project there is no video manager to look the identifier up in, so asset() stays
    // null, but the identifier is accepted and the colour still goes.
    canvas->setVideoIdentifier(QStringLiteral("X.mov"));
    EXPECT_EQ(canvas->asset(), nullptr);
    EXPECT_EQ(canvas->backgroundColor(), std::nullopt);
    EXPECT_TRUE(canvas->viewLayer()->dirty());
}

TEST(ZLCanvasElementTest, ArchiveKeepsTheVideoIdentifierOnly)
{
    auto canvas = ZLCanvasElement::create();
    canvas->setVideoIdentifier(QStringLiteral("V.mov"));
    // Set only to show that it is lost: the canvas read back has no thumbnail.
    canvas->setVideoThumbnail(QImage(2, 2, QImage::Format_ARGB32));
    platform::MemoryKeyedArchive archive;
    canvas->encodeWithCoder(archive);
    EXPECT_EQ(archive.decodeString(QStringLiteral("videoName")), QStringLiteral("V.mov"));

    auto read = ZLCanvasElement::createWithCoder(archive);
    EXPECT_EQ(read->videoIdentifier(), QStringLiteral("V.mov"));
    EXPECT_EQ(read->videoThumbnail(), std::nullopt);
    // Reading links nothing and installs no actions, as a read canvas does.
    EXPECT_EQ(read->canvasLayer()->viewLayer(), nullptr);
    EXPECT_EQ(read->canvasLayer()->actions(), nullptr);

    // A canvas without a video still writes the key, and reading it gives nullopt again. The
    // presence of the key therefore does not tell whether a video is set.
    platform::MemoryKeyedArchive noVideo;
    ZLCanvasElement::create()->encodeWithCoder(noVideo);
    EXPECT_TRUE(noVideo.containsValueForKey(QStringLiteral("videoName")));
    EXPECT_EQ(ZLCanvasElement::createWithCoder(noVideo)->videoIdentifier(), std::nullopt);

    platform::MemoryKeyedArchive group;
    ZLGroupElement::create()->encodeWithCoder(group);
    platform::MemoryKeyedArchive plain;
    ZLElement::create()->encodeWithCoder(plain);
    EXPECT_EQ(group.keys(), plain.keys()) << "a group adds no keys of its own";
    EXPECT_TRUE(ZLGroupElement::createWithCoder(group)->isGroup());
}

} // namespace
