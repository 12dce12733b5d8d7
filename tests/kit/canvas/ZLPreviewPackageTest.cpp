// Preview packages: plain layer copies of an element subtree, checked in their structure and in
// what they draw against the model's own geometry.
#include "ZLPreviewPackageTestSupport.h"

#include "kit/canvas/ZLPreviewPackage.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/layers/TextLayer.h"

#include <QPainter>
#include <cmath>
#include <set>
#include <thread>

namespace {

using namespace previewtest;

// Builds preview packages from small scenes and checks them in two ways: by walking the layers,
// and by drawing them and reading pixels where the model says a point lies. An element becomes a
// chain of root, xscale, yscale and contents layers, found through the element's identifier; the
// roots of its children hang under its contents layer, and a mask's root is the mask of that
// layer. The scenes are set up first, since a package keeps the state it was made from. The last
// test splits the work into reading a source and building the package from it on another thread.
struct ZLPreviewPackageTest : ::testing::Test, CanvasFixture {};

// Every layer of the four of every entry, for checks that hold for all of them.
std::vector<std::shared_ptr<platform::Layer>> allLayers(const ZLPreviewPackage& package)
{
    // Goes through the entries and not the layer tree, so roots that serve as masks, which are not
    // sublayers of anything, are included.
    std::vector<std::shared_ptr<platform::Layer>> layers;
    for (const ZLPreviewLayers& entry : package.previewLayersByIdentifier)
        layers.insert(layers.end(), {entry.root, entry.xscale, entry.yscale, entry.contents});
    return layers;
}

// Every setup value differs from its default, so a value that is dropped or put on the wrong layer
// shows up. The element is packaged by itself, which makes its own root and contents layers those
// of the package.
TEST_F(ZLPreviewPackageTest, OneElementGivesFourNestedLayersWithItsSetupValues)
{
    const auto element = box("E", QSizeF(50, 20), QPointF(30, 40), previewtest::kRed);
    element->setScale(QPointF(2.0, 0.5));
    element->setZRotation(0.3);
    element->setOpacity(0.25);
    element->setAnchorPoint(QPointF(0.2, 0.7));

    const ZLPreviewPackage package = createPreviewPackage(*element);
    ASSERT_EQ(package.previewLayersByIdentifier.size(), 1);
    ASSERT_TRUE(package.previewLayersByIdentifier.contains(element->identifier()));
    const ZLPreviewLayers layers = package.previewLayersByIdentifier.value(element->identifier());
    EXPECT_EQ(package.rootLayer, layers.root);
    EXPECT_EQ(package.contentsLayer, layers.contents);

    // The root hangs under nothing, and each of the next three is the sole sublayer of the one
    // before. Contents is innermost, so the rotation and both scales apply to whatever it draws.
    EXPECT_EQ(layers.root->superlayer(), nullptr);
    EXPECT_EQ(layers.root->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layers.xscale});
    EXPECT_EQ(layers.xscale->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layers.yscale});
    EXPECT_EQ(layers.yscale->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{layers.contents});
    EXPECT_TRUE(layers.contents->sublayers().empty());

    EXPECT_EQ(layers.root->position(), element->position());
    EXPECT_EQ(layers.root->opacity(), 0.25f);
    EXPECT_EQ(layers.root->transform(), platform::cg::makeRotation(element->zRotation()));
    // The scale (2.0, 0.5) is split over two layers, each leaving the other axis at 1. This lets
    // the two axes be animated separately.
    EXPECT_EQ(layers.xscale->transform(), QTransform::fromScale(2.0, 1.0));
    EXPECT_EQ(layers.yscale->transform(), QTransform::fromScale(1.0, 0.5));
    // The three outer layers have no size, so an anchor point has nothing to shift and their
    // transforms act about the element's position.
    for (const auto& layer : {layers.root, layers.xscale, layers.yscale}) {
        EXPECT_EQ(layer->bounds(), QRectF());
    }
    // Below the root no layer adds an offset. The place on the parent comes from the root's
    // position alone, and the shift within the element from the anchor point of contents.
    for (const auto& layer : {layers.xscale, layers.yscale, layers.contents}) {
        EXPECT_EQ(layer->position(), QPointF());
    }
    EXPECT_EQ(layers.contents->bounds(), QRectF(0, 0, 50, 20));
    // For bounds of 50 by 20, this anchor puts the element's own point (10, 14) at its position,
    // and the element turns and scales about that point.
    EXPECT_EQ(layers.contents->anchorPoint(), QPointF(0.2, 0.7));
    EXPECT_EQ(layers.contents->contentsGravity(), platform::ContentsGravity::Center);
    EXPECT_EQ(layers.contents->backgroundColor(), platform::Fill(element->backgroundColor()));
    EXPECT_EQ(layers.contents->mask(), nullptr);
    // A new package holds no stacking offsets and no animations. Without an actions table on a
    // layer, a later change to it finds no action there to run.
    for (const auto& layer : allLayers(package)) {
        EXPECT_EQ(layer->zPosition(), 0.0);
        EXPECT_EQ(layer->actions(), nullptr);
        EXPECT_TRUE(layer->animationKeys().isEmpty());
    }
}

// An element that was given no background must give a fill that says "none" and not some default
// colour, which would cover what lies behind it.
TEST_F(ZLPreviewPackageTest, ElementWithoutBackgroundColourHasNone)
{
    const auto element = add(ZLElement::create(), QStringLiteral("E"));
    const ZLPreviewPackage package = createPreviewPackage(*element);
    EXPECT_TRUE(package.contentsLayer->backgroundColor().isNone());
}

// Covers the two ways one element's layers attach to another's. Children go into the sublayers in
// model order, which decides what is drawn in front. A mask is attached through the mask property
// instead, yet can be looked up by its identifier like any other element.
TEST_F(ZLPreviewPackageTest, ChildrenRootsAreTheContentsSublayersInChildOrderAndMasksAreEntriesToo)
{
    const QString setId = imageSet(QSize(40, 40), previewtest::kBlue);
    const auto first = image(QStringLiteral("First"), setId, QPointF(40, 40));
    const auto second = image(QStringLiteral("Second"), setId, QPointF(120, 40));
    const auto third = box(QStringLiteral("Third"), QSizeF(10, 10), QPointF(100, 150), previewtest::kGreen);
    // Setting a mask image gives the element a mask element of its own, whose identifier is used
    // below.
    second->setMaskImage(project->imageSetManager()->imageSetByIdentifier(setId));
    const auto mask = second->mask();
    ASSERT_TRUE(mask);

    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    const auto& entries = package.previewLayersByIdentifier;
    // Five entries: the canvas, its three children and the one mask. Comparing sets leaves the
    // order of the entries out of it.
    const std::set<QString> expected {canvas()->identifier(), first->identifier(), second->identifier(),
                                      third->identifier(), mask->identifier()};
    EXPECT_EQ(std::set<QString>(entries.keyBegin(), entries.keyEnd()), expected);

    const std::vector<std::shared_ptr<platform::Layer>> children {entries[first->identifier()].root,
                                                                  entries[second->identifier()].root,
                                                                  entries[third->identifier()].root};
    // Compares the vectors in order, so a swapped pair of children fails even though the same
    // layers are present.
    EXPECT_EQ(package.contentsLayer->sublayers(), children);
    const auto maskRoot = entries[mask->identifier()].root;
    EXPECT_EQ(entries[second->identifier()].contents->mask(), maskRoot);
    // The mask's root must not be a sublayer as well, or the mask image would be drawn as a
    // picture of its own.
    EXPECT_EQ(maskRoot->superlayer(), nullptr);
    EXPECT_EQ(entries[first->identifier()].contents->mask(), nullptr);
}

// Each element's colour must appear exactly where the model puts the element on the canvas, and
// not just outside it: position, anchor point, both scales and rotation, also inside a rotated,
// scaled group, and opacity multiplied down the tree.
TEST_F(ZLPreviewPackageTest, DrawsEveryElementWhereTheModelPutsIt)
{
    const auto plain = box(QStringLiteral("Plain"), QSizeF(30, 20), QPointF(40, 40), previewtest::kRed);
    // Anchored at the corner (0, 20) of its 30 by 20 area, so that this corner, not the centre,
    // stays at (40, 40) when the box is scaled and turned. A wrong anchor would move the whole
    // box.
    plain->setAnchorPoint(QPointF(0.0, 1.0));
    plain->setScale(QPointF(1.5, 0.8));
    plain->setZRotation(0.4);

    const auto group = add(ZLGroupElement::create(), QStringLiteral("Group"));
    group->setSize(QSizeF(60, 60));
    group->setPosition(QPointF(140, 60));
    group->setZRotation(-0.6);
    // Unequal scales on a rotated parent skew its rotated child. The result depends on the order
    // in which rotation and scale are applied, so a wrong nesting of the layers is noticed.
    group->setScale(QPointF(0.9, 1.3));
    group->setOpacity(0.5);
    const auto inner = box(QStringLiteral("Inner"), QSizeF(24, 30), QPointF(20, 35), previewtest::kGreen, group);
    inner->setZRotation(0.25);
    // A negative scale mirrors the box. Its size stays the same, but its own points land on the
    // opposite side.
    inner->setScale(QPointF(-1.0, 1.0));

    const auto picture = image(QStringLiteral("Picture"), imageSet(QSize(36, 28), previewtest::kBlue), QPointF(60, 150));
    picture->setScale(QPointF(1.2, 1.2));
    picture->setZRotation(1.1);
    picture->setOpacity(0.75);

    const QImage frame = drawn(createPreviewPackage(*canvas()));
    // The opacity of inner is 1.0 by itself and 0.5 through its group. The picture sits directly
    // on the canvas and keeps its own 0.75.
    const struct {
        std::shared_ptr<ZLElement> element;
        QColor color;
        double opacity;
    } cases[] = {{plain, previewtest::kRed, 1.0}, {inner, previewtest::kGreen, 0.5}, {picture, previewtest::kBlue, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element->name().toStdString());
        const QRgb expected = premultiplied(c.color, c.opacity);
        // Points are chosen in the element's own space and taken to the canvas by the model, so
        // the expected place does not come from the layers under test.
        for (const QPointF& local : gridInside(c.element->size())) {
            const QPointF p = c.element->convertToCanvas(local);
            EXPECT_TRUE(near(pixelAt(frame, p), expected)) << local.x() << "," << local.y() << " -> " << p.x() << "," << p.y();
        }
        for (const QPointF& local : ringOutside(c.element->size())) {
            // Exactly clear, which also requires that no other element of the scene lies close to
            // this one.
            EXPECT_EQ(pixelAt(frame, c.element->convertToCanvas(local)), 0u) << local.x() << "," << local.y();
        }
    }
}

// Hiding is left out of a package: a hidden element is drawn with the opacity it has, and a hidden
// mask goes on masking. Code that wants hidden elements absent has to leave them out by other
// means.
TEST_F(ZLPreviewPackageTest, HiddenElementKeepsItsOpacityAndHiddenMaskStillMasks)
{
    // A mask image whose left half is opaque and right half clear.
    QImage maskImage(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the left half is painted.
    maskImage.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the image is handed on.
    QPainter(&maskImage).fillRect(0, 0, 20, 40, Qt::white);
    const QString maskSet = imageSet(maskImage);

    const auto masked = image(QStringLiteral("Masked"), imageSet(QSize(40, 40), previewtest::kBlue), QPointF(50, 50));
    masked->setMaskImage(project->imageSetManager()->imageSetByIdentifier(maskSet));
    const auto hidden = box(QStringLiteral("Hidden"), QSizeF(20, 20), QPointF(150, 150), previewtest::kRed);
    hidden->setOpacity(0.5);
    hidden->setHidden(true);
    masked->mask()->setHidden(true);

    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    // The 0.5 set before hiding, not 0.
    EXPECT_EQ(package.previewLayersByIdentifier[hidden->identifier()].root->opacity(), 0.5f);
    const QImage frame = drawn(package);
    EXPECT_TRUE(near(pixelAt(frame, QPointF(150, 150)), premultiplied(previewtest::kRed, 0.5)));
    // The masked image is 40 wide and centred on x = 50, so it spans 30 to 70. Canvas x = 40 is
    // column 10 of the mask, in the opaque half, and x = 60 is column 30, in the clear half.
    EXPECT_TRUE(near(pixelAt(frame, QPointF(40, 50)), premultiplied(previewtest::kBlue, 1.0)));
    EXPECT_EQ(pixelAt(frame, QPointF(60, 50)), 0u);
}

// Follows an image element through three cases: its set is in the library, the set has been
// removed, and the element belongs to no project. The last two give a layer without an image, not
// a failure.
TEST_F(ZLPreviewPackageTest, ImageContentsComeFromTheLibraryAtTheSetsScale)
{
    const QString doubleSet = imageSet(QSize(40, 60), previewtest::kGreen, ImageSet::Scale::x2);
    const auto picture = image(QStringLiteral("Picture"), doubleSet, QPointF(100, 100));
    // At x2, 40 by 60 pixels make 20 by 30 points. The checks on the drawing below rest on this
    // size, so the test stops here if it differs.
    ASSERT_EQ(picture->size(), QSizeF(20, 30));

    ZLPreviewPackage package = createPreviewPackage(*picture);
    // The layer keeps the full 40 by 60 pixels and a scale of 2. With a scale of 1 the centred
    // image would be twice as large as the element.
    EXPECT_EQ(package.contentsLayer->contentsScale(), 2.0);
    EXPECT_EQ(package.contentsLayer->contents().size(), QSize(40, 60));
    EXPECT_EQ(package.contentsLayer->contents().pixel(5, 5), QColor(previewtest::kGreen).rgba());
    // Drawn at its natural size in points, it covers the element's bounds exactly.
    const QImage alone = package.contentsLayer->renderToImage(1.0, platform::LayerTime::model());
    // One pixel per point gives 20 by 30 pixels. The two opposite corners below must have the
    // colour, which shows that the image leaves no gap at the edges.
    ASSERT_EQ(alone.size(), QSize(20, 30));
    EXPECT_EQ(alone.pixel(0, 0), QColor(previewtest::kGreen).rgba());
    EXPECT_EQ(alone.pixel(19, 29), QColor(previewtest::kGreen).rgba());

    // A set deleted from the library leaves a plain layer with the element's size and background.
    picture->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
    // The element keeps its identifier and its size of 20 by 30. Only the lookup for the next
    // package comes back without a set.
    project->imageSetManager()->removeImageSet(doubleSet);
    package = createPreviewPackage(*picture);
    EXPECT_TRUE(package.contentsLayer->contents().isNull());
    // Without an image there is no set to take a scale from, so it is 1 again and not the 2 of the
    // earlier package.
    EXPECT_EQ(package.contentsLayer->contentsScale(), 1.0);
    EXPECT_EQ(package.contentsLayer->bounds(), QRectF(0, 0, 20, 30));
    EXPECT_EQ(package.contentsLayer->backgroundColor(), platform::Fill(platform::Color{1.0, 0.0, 0.0, 1.0}));

    // Without a project nothing is looked up.
    const auto loose = ZLImageElement::create();
    // The identifier belongs to a set that does exist in the fixture's project, so the missing
    // image comes from the element having no project and not from an unknown identifier.
    loose->setImageIdentifier(imageSet(QSize(4, 4), previewtest::kRed));
    EXPECT_TRUE(createPreviewPackage(*loose).contentsLayer->contents().isNull());
}

// A text element's innermost layer is a text layer that holds the text and its settings. It is not
// a picture of the text.
TEST_F(ZLPreviewPackageTest, TextElementsGiveTextLayersWithTheirTextSettings)
{
    const struct {
        ZLTextElement::AlignmentMode mode;
        platform::TextAlignment expected;
    } cases[] = {
        {ZLTextElement::AlignmentMode::left, platform::TextAlignment::Left},
        {ZLTextElement::AlignmentMode::right, platform::TextAlignment::Right},
        {ZLTextElement::AlignmentMode::center, platform::TextAlignment::Center},
        {ZLTextElement::AlignmentMode::justified, platform::TextAlignment::Justified},
    };
    // The elements are not added to the canvas, which shows that text needs no project, unlike
    // images.
    for (const auto& c : cases) {
        const auto text = ZLTextElement::create();
        text->setString(QStringLiteral("Hi"));
        text->setFont(QStringLiteral("Helvetica-Bold"));
        text->setFontSize(48);
        text->setForegroundColor(platform::Color{0.1, 0.2, 0.3, 1.0});
        text->setAlignmentMode(c.mode);
        const auto layer = std::dynamic_pointer_cast<platform::TextLayer>(createPreviewPackage(*text).contentsLayer);
        // The cast gives null for a layer of another kind, so the test has to stop before the
        // layer is used.
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->string(), QStringLiteral("Hi"));
        EXPECT_EQ(layer->fontName(), QStringLiteral("Helvetica-Bold"));
        EXPECT_EQ(layer->fontSize(), 48.0);
        EXPECT_EQ(layer->foregroundColor(), (platform::Color{0.1, 0.2, 0.3, 1.0}));
        EXPECT_EQ(layer->alignmentMode(), c.expected);
    }

    const auto empty = ZLTextElement::create();
    const auto layer = std::dynamic_pointer_cast<platform::TextLayer>(createPreviewPackage(*empty).contentsLayer);
    ASSERT_TRUE(layer);
    // Text that was not set arrives as a null string, and the element still gets a text layer.
    EXPECT_TRUE(layer->string().isNull());

    // Groups, plain elements and the canvas get plain layers.
    for (const std::shared_ptr<ZLElement>& element :
         {std::static_pointer_cast<ZLElement>(ZLGroupElement::create()), ZLElement::create(),
          std::static_pointer_cast<ZLElement>(canvas())}) {
        const auto contents = createPreviewPackage(*element).contentsLayer;
        // Guards the other direction: the special layer must not be used for elements without
        // text, nor may they carry an image.
        EXPECT_EQ(std::dynamic_pointer_cast<platform::TextLayer>(contents), nullptr);
        EXPECT_TRUE(contents->contents().isNull());
    }
}

// Glyph shapes depend on the fonts present, so this does not compare exact pixels. It counts the
// pixels with any ink inside and outside the element's area.
TEST_F(ZLPreviewPackageTest, TextIsDrawnInsideItsElement)
{
    const auto text = add(ZLTextElement::create(), QStringLiteral("Text"));
    text->setFontSize(40);
    text->setForegroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
    text->setString(QStringLiteral("HH"));
    text->setPosition(QPointF(100, 100));
    // Read after the font size and the string are set, because the size follows from them. The
    // check below ensures that there is an area worth testing.
    const QSizeF size = text->size();
    ASSERT_GT(size.width(), 10.0);

    const QImage frame = drawn(createPreviewPackage(*canvas()));
    // The area runs from the position minus half the size, as the element is anchored at its
    // centre.
    const QRectF box(QPointF(100, 100) - QPointF(size.width() / 2, size.height() / 2), size);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // Any trace of ink counts, even a faint edge. The pixel's centre at +0.5 decides where
            // it belongs, and the area is widened by 1 on each side to allow for smoothed edges.
            if (qAlpha(frame.pixel(x, y)) == 0)
                continue;
            (box.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
        }
    }
    // More than 50 pixels rules out an empty drawing, which would otherwise pass the check for ink
    // outside.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

// A group may have no area while its children lie far from its origin. Its contents layer then has
// empty bounds and must still let the children be drawn.
TEST_F(ZLPreviewPackageTest, ZeroSizedGroupDoesNotClipItsChildren)
{
    const auto group = add(ZLGroupElement::create(), QStringLiteral("Group"));
    group->setSize(QSizeF(0, 0));
    group->setPosition(QPointF(100, 100));
    box(QStringLiteral("Child"), QSizeF(20, 20), QPointF(30, -30), previewtest::kGreen, group);

    const ZLPreviewPackage package = createPreviewPackage(*canvas());
    EXPECT_EQ(package.previewLayersByIdentifier[group->identifier()].contents->bounds(), QRectF());
    // With a size of zero the anchor shifts nothing, so the child at (30, -30) has its centre at
    // (100 + 30, 100 - 30) = (130, 70).
    EXPECT_TRUE(near(pixelAt(drawn(package), QPointF(130, 70)), premultiplied(previewtest::kGreen, 1.0)));
}

// Two packages of one canvas share no layers, and changes to the model after they were made reach
// neither. An animation or change applied to one package therefore does not show in the other.
TEST_F(ZLPreviewPackageTest, PackagesAreIndependentCopiesThatDoNotFollowTheModel)
{
    const auto element = box(QStringLiteral("E"), QSizeF(20, 20), QPointF(50, 50), previewtest::kRed);
    const ZLPreviewPackage first = createPreviewPackage(*canvas());
    const ZLPreviewPackage second = createPreviewPackage(*canvas());
    EXPECT_NE(first.rootLayer, second.rootLayer);
    const auto firstLayers = first.previewLayersByIdentifier[element->identifier()];
    const auto secondLayers = second.previewLayersByIdentifier[element->identifier()];
    EXPECT_NE(firstLayers.contents, secondLayers.contents);

    // Changes one value that the root holds by position, one by opacity, and one on the contents
    // layer, then adds an element, so that both the values and the structure are tested.
    element->setPosition(QPointF(150, 150));
    element->setOpacity(0.2);
    element->setBackgroundColor(platform::Color{0.0, 0.0, 1.0, 1.0});
    box(QStringLiteral("Late"), QSizeF(5, 5), QPointF(10, 10), previewtest::kGreen);
    for (const ZLPreviewPackage* package : {&first, &second}) {
        const auto layers = package->previewLayersByIdentifier[element->identifier()];
        EXPECT_EQ(layers.root->position(), QPointF(50, 50));
        EXPECT_EQ(layers.root->opacity(), 1.0f);
        // The late box is not there, so the canvas contents still have the single child they were
        // made with.
        EXPECT_EQ(package->contentsLayer->sublayerCount(), 1u);
        EXPECT_TRUE(near(pixelAt(drawn(*package), QPointF(50, 50)), premultiplied(previewtest::kRed, 1.0)));
    }
}

} // namespace

// A package made on another thread from a source read before the model changed shows the canvas as
// it was read: the same picture and structure as a package made at once back then, nothing of the
// later change, and no layer made counted as a change of what views show when made inside
// Layer::UncountedChanges.
TEST_F(ZLPreviewPackageTest, MadeOnAnotherThreadFromASourceItShowsTheCanvasAsItWasRead)
{
    const auto group = add(ZLGroupElement::create(), QStringLiteral("Group"));
    group->setSize(QSizeF(80, 80));
    group->setPosition(QPointF(60, 60));
    group->setZRotation(0.3);
    const auto inner = box(QStringLiteral("Inner"), QSizeF(20, 30), QPointF(30, 40), previewtest::kGreen, group);
    const auto masked = image(QStringLiteral("Masked"), imageSet(QSize(40, 40), previewtest::kBlue), QPointF(150, 150));
    masked->setMaskImage(project->imageSetManager()->imageSetByIdentifier(imageSet(QSize(20, 40), previewtest::kRed)));
    const auto text = add(ZLTextElement::create(), QStringLiteral("Text"));
    text->setString(QStringLiteral("Hi"));

    // The reference is drawn before the model changes. It uses the direct way of making a package,
    // so the comparison below also shows that both ways give the same picture.
    const ZLPreviewPackage atOnce = createPreviewPackage(*canvas());
    const QImage expected = drawn(atOnce);
    // This is the point that fixes what the later package shows. The model is read here, on the
    // test's own thread, and the thread below works from the source and does not touch the
    // elements.
    const ZLPreviewPackageSource source = previewPackageSourceOf(*canvas());
    // Touches an element inside the group and one with a mask, between reading the source and
    // building from it. Either change would alter the picture if the build looked at the live
    // elements.
    inner->setPosition(QPointF(10, 10));
    masked->setOpacity(0.2);

    ZLPreviewPackage later;
    std::uint64_t countedThere = 0;
    std::thread maker([&] {
        // Has to live until after the second reading of the count. Ended earlier, it would let the
        // layers made here count as visible changes.
        const platform::Layer::UncountedChanges notShown;
        // The difference of two readings on the maker thread is used, since the count may already
        // be above zero from earlier work.
        const std::uint64_t before = platform::Layer::changeCount();
        later = createPreviewPackage(source);
        countedThere = platform::Layer::changeCount() - before;
    });
    // The package and the count are written by the other thread, so they may be read only after it
    // has ended.
    maker.join();
    EXPECT_EQ(countedThere, 0u);
    // Compared exactly and not with a tolerance: the same layers with the same values must draw
    // the same pixels.
    EXPECT_EQ(drawn(later), expected);
    const auto& entries = later.previewLayersByIdentifier;
    EXPECT_EQ(std::set<QString>(entries.keyBegin(), entries.keyEnd()),
              std::set<QString>(atOnce.previewLayersByIdentifier.keyBegin(), atOnce.previewLayersByIdentifier.keyEnd()));
    // The picture alone would not prove the links, so the mask, the group's child and the kind of
    // the text layer are checked too. Animations find their layers through these entries.
    EXPECT_EQ(entries[masked->identifier()].contents->mask(), entries[masked->mask()->identifier()].root);
    EXPECT_EQ(entries[group->identifier()].contents->sublayers(),
              std::vector<std::shared_ptr<platform::Layer>>{entries[inner->identifier()].root});
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::TextLayer>(entries[text->identifier()].contents));
    // Proves that the changes above are visible at all. Without it, the equality with the earlier
    // picture would also hold if they had no effect on the drawing.
    EXPECT_NE(drawn(createPreviewPackage(*canvas())), expected) << "the change shows in a package read now";
}
