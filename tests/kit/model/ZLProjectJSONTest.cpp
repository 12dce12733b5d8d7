// The project's JSON description: structure, element objects, timeline keyframes and names.
#include "ModelTestSupport.h"

#include "kit/document/ZLProjectJSONRepresentation.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/JsonReader.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;
using platform::JsonValue;

// Converts to UTF-8 first because the reader takes bytes. The result owns the parsed tree, so a
// caller that keeps references into it has to keep the returned value alive as well.
JsonValue parsed(const QString& text)
{
    return platform::JsonReader::parse(text.toUtf8());
}

TEST(ZLProjectJSONTest, ProjectTextHoldsHierarchyElementsEasingsAndName)
{
    // Back is added before Front, and Inner goes inside Back, so the tree has two top-level layers
    // and one nested one. The mask hangs on Back without being passed to the fixture's add.
    ProjectFixture fx;
    auto back = fx.add(ZLGroupElement::create(), QStringLiteral("Back"));
    auto front = fx.add(ZLElement::create(), QStringLiteral("Front"));
    auto inner = fx.add(ZLElement::create(), QStringLiteral("Inner"), back);
    back->setMask(ZLImageElement::create());

    const JsonValue json = parsed(ZLJSONGenerator::JSONRepresentationForProject(*fx.project));
    const platform::JsonObject& root = *json.object();
    // The five keys are name, animations, canvas, elements and easingModes. A new top-level key
    // must be counted here too.
    EXPECT_EQ(root.size(), 5);
    EXPECT_EQ(root.string("name"), QStringLiteral("Untitled"));
    EXPECT_TRUE(root.array("animations")->empty());

    const platform::JsonObject& canvas = *root.object("canvas");
    EXPECT_EQ(canvas.string("identifier"), fx.canvas()->identifier());
    EXPECT_EQ(canvas.string("maskIdentifier"), QString());
    const platform::JsonArray& sublayers = *canvas.array("sublayers");
    // A fatal assertion, because the indexing below would run past the end of a shorter array.
    ASSERT_EQ(sublayers.size(), 2u);
    EXPECT_EQ(sublayers[0].object()->string("identifier"), front->identifier()) << "front-most first";
    const platform::JsonObject& backHierarchy = *sublayers[1].object();
    EXPECT_EQ(backHierarchy.string("maskIdentifier"), back->mask()->identifier());
    ASSERT_EQ(backHierarchy.array("sublayers")->size(), 1u) << "the mask is never a sublayer";
    EXPECT_EQ((*backHierarchy.array("sublayers"))[0].object()->string("identifier"), inner->identifier());

    const platform::JsonObject& elements = *root.object("elements");
    EXPECT_EQ(elements.size(), 5) << "canvas, three elements and the mask";
    const std::vector<std::shared_ptr<ZLElement>> all{fx.canvas(), back, front, inner, back->mask()};
    for (const auto& element : all) {
        ASSERT_TRUE(elements.contains(element->identifier()));
    }
    EXPECT_EQ(elements.object(back->identifier())->boolean("isGroup"), true);

    const platform::JsonObject& easings = *root.object("easingModes");
    // The count and the check for "instant" belong together: seven curves are listed and "instant"
    // is not among them. The control points below have y values outside 0 to 1, so the export must
    // not clamp them.
    EXPECT_EQ(easings.size(), 7);
    EXPECT_FALSE(easings.contains("instant"));
    EXPECT_EQ(easings.object("anticOver")->object("cp1")->number("y"), -0.3);
    EXPECT_EQ(easings.object("overshoot")->object("cp2")->number("y"), 1.3);
}

TEST(ZLProjectJSONTest, ElementObjectRoundsNumbersAndNamesItsImage)
{
    ProjectFixture fx;
    auto image = fx.add(ZLImageElement::create(), QStringLiteral("my cool-layer 2"));
    image->setOpacity(0.123456);
    image->setPosition(QPointF(10.00049, -3.25));
    image->setClassType(ZLElementClassTypeButton);

    const JsonValue json = parsed(ZLJSONExporting::JSONRepresentation(*image));
    const platform::JsonObject& object = *json.object();
    // Pins the number of keys in an element object, so adding or dropping one fails here even if
    // no value check covers it.
    EXPECT_EQ(object.size(), 15);
    // Numbers are rounded to three decimals: 0.123456 becomes 0.123 and 10.00049 becomes 10.0,
    // while -3.25 passes unchanged. The tolerance of 1e-6 is far below the rounding step, so an
    // unrounded value would fail.
    EXPECT_NEAR(*object.number("opacity"), 0.123, 1e-6);
    EXPECT_NEAR(*object.object("position")->number("x"), 10.0, 1e-6);
    EXPECT_NEAR(*object.object("position")->number("y"), -3.25, 1e-6);
    EXPECT_EQ(object.string("elementType"), QStringLiteral("Button"));
    EXPECT_EQ(object.string("imageName"), QString()) << "no image set assigned yet";
    EXPECT_EQ(object.string("varName"), QStringLiteral("myCoolLayer2"));
    EXPECT_EQ(object.boolean("isGroup"), false);
}

TEST(ZLProjectJSONTest, VariableNames)
{
    // Spaces, hyphens and underscores act as separators: they vanish and the next letter becomes a
    // capital, so "a__b" gives "aB". The first letter is lowered, a leading digit gets an
    // underscore in front, and a name with nothing usable left falls back to "var".
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"my cool-layer 2", "myCoolLayer2"}, {"3D box", "_3DBox"}, {"--!!", "var"},
        {"", "var"},                          {"Hero", "hero"},     {"a__b", "aB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZLJSONExporting::variableNameFromName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(ZLProjectJSONTest, TimelineListsKeyframesFromTheSetupValue)
{
    ProjectFixture fx;
    auto element = fx.add(ZLElement::create(), QStringLiteral("E"));
    element->setOpacity(0.8);
    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);
    fx.project->animationsManager()->setSelectedAnimation(animation);
    // The animation has to be selected before this point, since the element's timelines belong to
    // animate mode.
    ASSERT_TRUE(element->timelines());
    ZLElementKeyframes::setOpacityAtTimeInMS(*element, 0.25, 1000, false);
    const auto timeline = element->timelines()->opacity();

    // Copies the object out, because the parsed value is a temporary that ends with this
    // statement.
    const platform::JsonObject object = *parsed(ZLJSONExporting::JSONRepresentation(*timeline)).object();
    EXPECT_EQ(object.integer("duration"), 1000);
    EXPECT_EQ(object.string("transform"), QStringLiteral("opacity"));
    EXPECT_TRUE(object.value("axis").isNull());
    EXPECT_EQ(object.boolean("repeats"), false);
    const platform::JsonArray& values = *object.array("values");
    // One keyframe was set, at 1000 ms, yet two are listed: the setup opacity of 0.8 appears at
    // time 0 in front of it. That first entry has a null easing mode, while the later one names
    // its curve.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].object()->integer("timeInMS"), 0);
    EXPECT_NEAR(*values[0].object()->number("value"), 0.8, 1e-9);
    EXPECT_TRUE(values[0].object()->value("easingMode").isNull());
    EXPECT_EQ(values[1].object()->integer("timeInMS"), 1000);
    EXPECT_NEAR(*values[1].object()->number("value"), 0.25, 1e-9);
    EXPECT_EQ(values[1].object()->string("easingMode"), QStringLiteral("linear"));

    // A timeline without keyframes exports an empty array, with no setup value added. Scale is
    // split into a transform name and an axis, whereas opacity has a null axis.
    const auto empty = element->timelines()->xScale();
    EXPECT_TRUE(ZLJSONExporting::keyframeArray(*empty).empty());
    EXPECT_EQ(ZLJSONExporting::transform(*empty), QStringLiteral("scale"));
    EXPECT_EQ(ZLJSONExporting::axis(*empty), QStringLiteral("x"));
}

} // namespace
