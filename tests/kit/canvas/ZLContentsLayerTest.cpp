// Contents layers: what each kind copies from its element, and the point test of the image kind
// (border, bounds, kind of element, then the alpha of the pixel).
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/graphics/ShapedLine.h"
#include "platform/layers/TextLayer.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

#include <QImage>

namespace {

using layertest::LayerFixture;

// The cast is to a reference, so a contents layer of another kind throws std::bad_cast and fails
// the test instead of handing back a null pointer.
ZLImageContentsLayer& imageContentsOf(const ZLElement& element)
{
    return dynamic_cast<ZLImageContentsLayer&>(*element.viewLayer()->contentsLayer());
}

ZLTextContentsLayer& textContentsOf(const ZLElement& element)
{
    return dynamic_cast<ZLTextContentsLayer&>(*element.viewLayer()->contentsLayer());
}

TEST(ZLContentsLayerTest, AnImageShowsItsSetAtItsScaleAndKeepsItWhenTheSetGoes)
{
    struct Case {
        ImageSet::Scale scale;
        double contentsScale;
    };
    // The bitmap keeps its 60 x 30 pixels in each case; only the scale differs, so the size in
    // points is 60 x 30, 30 x 15 and 20 x 10 in turn.
    for (const Case& c : {Case{ImageSet::Scale::x1, 1.0}, Case{ImageSet::Scale::x2, 2.0}, Case{ImageSet::Scale::x3, 3.0}}) {
        LayerFixture fx;
        auto image = fx.add(ZLImageElement::create(), QStringLiteral("I"));
        const auto set = fx.addImageSet(Qt::red, QSize(60, 30), c.scale);
        image->setImageIdentifier(set->identifier());
        image->setBackgroundColor(platform::Color{0, 1, 0, 1});
        image->viewLayer()->syncWithModel();
        ZLImageContentsLayer& contents = imageContentsOf(*image);
        EXPECT_EQ(contents.contents().size(), QSize(60, 30));
        EXPECT_EQ(contents.contentsScale(), c.contentsScale);
        EXPECT_EQ(contents.backgroundColor(), platform::Fill()) << "an image element's colour is never shown";
        // Drawn at its natural size in points, centred and unstretched.
        const QSizeF points(60 / c.contentsScale, 30 / c.contentsScale);
        // No size has been set by hand yet: choosing the image set gave the element the natural
        // size of the image in points.
        EXPECT_EQ(image->size(), points);
        // The element is made larger than the image so that an unstretched image leaves a clear
        // margin to test.
        image->setSize(QSizeF(100, 100));
        image->viewLayer()->syncWithModel();
        const QImage drawn = contents.renderToImage(1.0, platform::LayerTime::model());
        const QPointF centre(50, 50);
        EXPECT_EQ(qAlpha(drawn.pixel(int(centre.x()), int(centre.y()))), 255);
        // At scale 2 the image is 30 points wide and reaches 15 points from the centre, so x = 66
        // must be clear and x = 64 below must be opaque.
        EXPECT_EQ(qAlpha(drawn.pixel(int(centre.x() + points.width() / 2 + 1), int(centre.y()))), 0);
        EXPECT_EQ(qAlpha(drawn.pixel(int(centre.x() + points.width() / 2 - 1), int(centre.y()))), 255);

        // The element still holds the identifier of the removed set, so this sync looks for a set
        // that is gone and must leave the bitmap alone.
        fx.project->imageSetManager()->removeImageSet(set->identifier());
        image->viewLayer()->syncWithModel();
        EXPECT_EQ(contents.contents().size(), QSize(60, 30)) << "a deleted set leaves the last bitmap";
    }
}

TEST(ZLContentsLayerTest, GroupsAndTheCanvasShowTheirBackgroundColour)
{
    LayerFixture fx;
    const platform::Color colour{0.2, 0.4, 0.6, 1.0};
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("G"));
    auto plain = fx.add(ZLElement::create(), QStringLiteral("P"));
    for (const std::shared_ptr<ZLElement>& e : std::vector<std::shared_ptr<ZLElement>>{group, plain}) {
        e->setBackgroundColor(colour);
        e->viewLayer()->syncWithModel();
        EXPECT_EQ(e->viewLayer()->contentsLayer()->backgroundColor(), platform::Fill(colour));
        // Clearing a colour that was already shown proves that the sync also removes the fill, and
        // does not merely skip a missing colour.
        e->setBackgroundColor(std::nullopt);
        e->viewLayer()->syncWithModel();
        EXPECT_FALSE(e->viewLayer()->contentsLayer()->backgroundColor().isVisible());
    }
    // The canvas's colour is on its root; its contents layer is synced by no one.
    fx.canvas()->setBackgroundColor(colour);
    fx.canvas()->viewLayer()->syncWithModel();
    EXPECT_EQ(fx.canvas()->viewLayer()->backgroundColor(), platform::Fill(colour));
}

TEST(ZLContentsLayerTest, ATextLayerCopiesTheFiveTextProperties)
{
    struct Case {
        ZLTextElement::AlignmentMode mode;
        platform::TextAlignment expected;
    };
    // The last case casts a bare number to the mode; the layer falls back to left alignment for
    // it.
    const std::vector<Case> cases{
        {ZLTextElement::AlignmentMode::left, platform::TextAlignment::Left},
        {ZLTextElement::AlignmentMode::right, platform::TextAlignment::Right},
        {ZLTextElement::AlignmentMode::center, platform::TextAlignment::Center},
        {ZLTextElement::AlignmentMode::justified, platform::TextAlignment::Justified},
        {ZLTextElement::AlignmentMode(7), platform::TextAlignment::Left},
    };
    for (const Case& c : cases) {
        auto text = ZLTextElement::create();
        text->setString(QStringLiteral("Hello"));
        text->setFont(QStringLiteral("Courier"));
        text->setFontSize(24);
        text->setForegroundColor(platform::Color{1, 0, 0, 1});
        text->setAlignmentMode(c.mode);
        text->viewLayer()->syncWithModel();
        const ZLTextContentsLayer& layer = textContentsOf(*text);
        EXPECT_EQ(layer.string(), QStringLiteral("Hello"));
        EXPECT_EQ(layer.fontName(), QStringLiteral("Courier"));
        EXPECT_EQ(layer.fontSize(), 24.0);
        EXPECT_EQ(layer.foregroundColor(), (platform::Color{1, 0, 0, 1}));
        EXPECT_EQ(layer.alignmentMode(), c.expected) << int(c.mode);
    }
    auto empty = ZLTextElement::create();
    empty->viewLayer()->syncWithModel();
    // isNull() is stricter than isEmpty() in Qt: a string that is empty but not null would fail
    // here.
    EXPECT_TRUE(textContentsOf(*empty).string().isNull()) << "no string shows an empty text layer";
}

TEST(ZLContentsLayerTest, ANewTextLayerMeasuresEachLineOfItsElementOnce)
{
    // A text of its own (no other layer holds its lines) in a font and size other than a new
    // layer's: string, font and size come to the layer together.
    auto text = ZLTextElement::create();
    text->setString(QStringLiteral("Measured once, first line\nand once, second line"));
    text->setFont(QStringLiteral("Courier"));
    text->setFontSize(31);
    // The counter belongs to the class and not to one layer, so other layers may already have
    // raised it. The test therefore compares differences from this reading.
    const std::uint64_t before = platform::ShapedLine::counts().linesMeasured;
    text->viewLayer()->syncWithModel();
    // The string has two lines, hence 2. A layer that laid out its text again after receiving each
    // of string, font and size would count more.
    EXPECT_EQ(platform::ShapedLine::counts().linesMeasured, before + 2);
    text->setForegroundColor(platform::Color{1, 0, 0, 1});
    text->viewLayer()->syncWithModel();
    EXPECT_EQ(platform::ShapedLine::counts().linesMeasured, before + 2) << "a colour lays out nothing";
}

// One 10 x 10 image element at (100, 100), its pixels of one alpha; the point test runs on a
// presentation copy of the canvas, as the editor runs it.
struct PointFixture : LayerFixture {
    layertest::TemporarySettings settings;
    std::shared_ptr<ZLImageElement> image;

    explicit PointFixture(int alpha)
    {
        image = addPlaced(ZLImageElement::create(), QStringLiteral("I"), QPointF(100, 100), QSizeF(10, 10));
        image->setImageIdentifier(addImageSet(QColor(0, 0, 255, alpha), QSize(10, 10))->identifier());
        // Choosing an image set also sets the element's size, so the size is given again
        // afterwards to keep the 10 x 10 bounds that the test points rely on.
        image->setSize(QSizeF(10, 10));
        // The sync runs after the last model change, so the layers hold the final bitmap and size
        // before a copy is taken.
        for (const auto& e : project->allElements())
            e->viewLayer()->syncWithModel();
    }
    // The point is in the contents layer's own coordinates, where (5, 5) is the middle of the
    // element. Each call takes a new presentation copy, so a selection changed between two calls
    // is seen by the next.
    bool contains(const QPointF& inElement) const
    {
        const auto copy = image->viewLayer()->contentsLayer()->presentation(platform::LayerTime::now());
        return copy->contains(inElement);
    }
};

TEST(ZLContentsLayerTest, AnImageIsHitWhereItsPixelIsMoreThanAQuarterOpaque)
{
    struct Case {
        int alpha;
        bool hit;
    };
    // 8-bit alpha: 63/255 is below a quarter, 64/255 (0.251) above it, 66/255 (0.26) well above.
    for (const Case& c : {Case{0, false}, Case{63, false}, Case{64, true}, Case{66, true}, Case{255, true}}) {
        PointFixture fx(c.alpha);
        EXPECT_EQ(fx.contains(QPointF(5, 5)), c.hit) << "alpha " << c.alpha;
        // The bounds run from 0 up to but not including 10, so x = 10 misses even when the image
        // is fully opaque.
        EXPECT_FALSE(fx.contains(QPointF(10, 5))) << "the right edge is outside the bounds";
        EXPECT_FALSE(fx.contains(QPointF(-1, 5)));
    }
}

TEST(ZLContentsLayerTest, KindsOfElementsDecideBeforeThePixel)
{
    // Declared before the fixture and so destroyed after it: the settings outlast the layers that
    // are tested under them.
    layertest::TemporarySettings settings;
    LayerFixture fx;
    auto group = fx.addPlaced(ZLGroupElement::create(), QStringLiteral("G"), QPointF(100, 100), QSizeF(50, 50));
    auto owner = fx.addPlaced(ZLImageElement::create(), QStringLiteral("O"), QPointF(300, 300), QSizeF(50, 50));
    // The mask's pixels all have alpha 0, so the pixel test alone would refuse every point. A hit
    // on the mask therefore shows that its kind was considered first.
    owner->setMaskImage(fx.addImageSet(QColor(0, 0, 0, 0), QSize(50, 50)));
    for (const auto& e : fx.project->allElements())
        e->viewLayer()->syncWithModel();
    auto containsAt = [](const ZLElement& e, const QPointF& p) { return e.viewLayer()->contentsLayer()->contains(p); };

    EXPECT_FALSE(containsAt(*group, QPointF(25, 25))) << "a group is hit only through its children";
    EXPECT_TRUE(containsAt(*owner->mask(), QPointF(25, 25))) << "a mask counts over its whole rectangle, transparent or not";
    EXPECT_FALSE(containsAt(*owner->mask(), QPointF(60, 25)));
    EXPECT_FALSE(containsAt(*fx.canvas(), QPointF(25, 25)));

    // No sync follows this change, so the point test must read the preference when it is asked,
    // not when the layer was last synced. The assertion stops the test if the preference could not
    // be stored, as the next check depends on it.
    ASSERT_TRUE(ZLAppPreferences::setAllowsSelectionOfTransparentGroupRegions(true));
    EXPECT_TRUE(containsAt(*group, QPointF(25, 25))) << "the preference makes a group's rectangle count";
    EXPECT_FALSE(containsAt(*group, QPointF(55, 25))) << "but only inside it";
    // The preference is for groups and does not make the canvas count.
    EXPECT_FALSE(containsAt(*fx.canvas(), QPointF(25, 25)));
}

TEST(ZLContentsLayerTest, ASelectedElementIsHitOnAndAroundItsBorder)
{
    PointFixture fx(0); // fully transparent: only the border can hit
    fx.image->viewLayer()->setSelected(true);
    // Selecting the element is followed by a sync of the border at scale 1, so that the border has
    // its geometry before any point is tested against it.
    fx.image->viewLayer()->borderLayer()->syncWithBorderedLayer(1.0);
    struct Case {
        QPointF inElement;
        bool hit;
    };
    // The element covers 95...105 on the canvas; the border answers within 20 points of its outline.
    const std::vector<Case> cases{{{5, 5}, true}, {{-15, 5}, true}, {{25, 5}, true}, {{5, -19}, true}, {{5, 40}, false}};
    // The element spans 0 to 10 in these coordinates. The points at x = -15 and x = 25 lie 15
    // points outside it and y = -19 lies 19 outside, all within reach; y = 40 is 30 points below
    // the bottom edge and misses. The middle is 5 points from each edge, so it hits through the
    // border although its pixel is transparent.
    for (const Case& c : cases) {
        EXPECT_EQ(fx.contains(c.inElement), c.hit) << c.inElement.x() << "," << c.inElement.y();
        EXPECT_EQ(fx.image->viewLayer()->contentsLayer()->contains(c.inElement), c.hit) << "on the model layer too";
    }
    fx.image->viewLayer()->setSelected(false);
    // This same point hit while the element was selected. Without the selection the pixel decides
    // again, and its alpha is 0.
    EXPECT_FALSE(fx.contains(QPointF(5, 5)));
}

TEST(ZLContentsLayerTest, DebugDescriptionsNameTheElement)
{
    auto image = ZLImageElement::create();
    image->setName(QStringLiteral("Picture"));
    auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Title"));
    EXPECT_EQ(imageContentsOf(*image).debugDescription(), QStringLiteral("ZLImageContentsLayer.Picture"));
    // The text layer puts the name after whatever description() gives, so the expected value is
    // built from that call, while the image layer starts with a fixed class name.
    EXPECT_EQ(textContentsOf(*text).debugDescription(), textContentsOf(*text).description() + QStringLiteral(".Title"));
}

} // namespace
