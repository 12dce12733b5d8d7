// Element identifiers that are no UUIDs, or that several elements share: every format's update
// and the reader give each element its own, the animations following the element that keeps it.
#include "kit/document/ZLElementIdentifierRepair.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZLStackingOrderRepair.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/MigrationTestSupport.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace migrationtest;
using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

// A named namespace: the unity build joins this file with others that define alike helpers.
namespace identifierrepairtest {

const QString kCanvas = QStringLiteral("10000000-0000-4000-8000-000000000001");
const QString kGroup = QStringLiteral("10000000-0000-4000-8000-000000000003");
const QString kHolder = QStringLiteral("10000000-0000-4000-8000-000000000007");
const QString kMask = QStringLiteral("10000000-0000-4000-8000-000000000008");
const QString kTitle = QStringLiteral("10000000-0000-4000-8000-000000000009");
const QString kImage = QStringLiteral("C0000000-0000-4000-8000-000000000001");

// ---------------------------------------------------------------------------------------------
// Packages in the layout of formats 19 to 22, written by hand

JsonObject element(const QString& identifier, const QString& name, const char* type, std::vector<JsonObject> children = {},
                   std::optional<JsonObject> mask = std::nullopt)
{
    JsonArray subelements;
    for (JsonObject& child : children)
        subelements.push_back(std::move(child));
    JsonObject json{{"identifier", identifier},
                    {"name", name},
                    {"opacity", 1},
                    {"isHidden", false},
                    {"isLocked", false},
                    {"rotation", 0},
                    {"classType", "Default"},
                    {"customClassType", ""},
                    {"scale", JsonObject{{"x", 1}, {"y", 1}}},
                    {"position", JsonObject{{"x", 0}, {"y", 0}}},
                    {"anchorPoint", JsonObject{{"x", 0.5}, {"y", 0.5}}},
                    {"size", JsonObject{{"width", 40}, {"height", 30}}},
                    {"elementType", type},
                    {"subelements", std::move(subelements)},
                    {"mask", mask ? JsonValue(std::move(*mask)) : JsonValue()}};
    if (QLatin1String(type) == QLatin1String("image"))
        json.insert(QStringLiteral("image_identifier"), kImage);
    return json;
}

JsonObject keyframe(int time, JsonValue value)
{
    JsonObject json{{"time_in_ms", time}, {"easing_mode", "linear"}, {"identifier", platform::newUuidString()},
                    {"recorded", false},  {"recorded_start", false},  {"recorded_end", false}};
    if (value.isArray()) {
        json.insert(QStringLiteral("value_type"), "array");
        json.insert(QStringLiteral("array_value"), std::move(value));
    } else {
        json.insert(QStringLiteral("value_type"), "float");
        json.insert(QStringLiteral("float_value"), std::move(value));
    }
    return json;
}

JsonObject timeline(const char* type, JsonArray keyframes)
{
    return JsonObject{{"repeat_behavior", "never"}, {"property_type", type}, {"keyframes", std::move(keyframes)}};
}

// The stacking order of an element's children, as one keyframe.
JsonObject stackingOrder(const QStringList& identifiers)
{
    JsonArray names;
    for (const QString& identifier : identifiers)
        names.push_back(identifier);
    return timeline("z_positions", JsonArray{keyframe(0, JsonValue(std::move(names)))});
}

// Two opacity keyframes: what tells the animated element apart.
JsonObject fade()
{
    return timeline("opacity", JsonArray{keyframe(0, 0.25), keyframe(500, 0.75)});
}

QByteArray animationFile(JsonObject elementTimelines)
{
    return platform::JsonWriter::write(JsonValue(JsonObject{{"identifier", "A0000000-0000-4000-8000-000000000001"},
                                                            {"name", "Fly"},
                                                            {"keyall_timeline", JsonValue()},
                                                            {"element_timelines", std::move(elementTimelines)}}));
}

QByteArray metaFile(int modelVersion)
{
    return platform::JsonWriter::write(JsonValue(JsonObject{{"modelVersion", modelVersion}, {"commitHash", ""}, {"appIdentifier", ""},
                                                            {"appVersion", ""}, {"build", ""}, {"variant", ""}}));
}

std::shared_ptr<platform::FileWrapper> jsonPackage(int modelVersion, const JsonObject& canvas, JsonObject elementTimelines)
{
    std::map<QString, QByteArray> entries{
        {"meta.json", metaFile(modelVersion)},
        {"canvas.json", platform::JsonWriter::write(JsonValue(canvas))},
        {"animations/A0000000-0000-4000-8000-000000000001.json", animationFile(std::move(elementTimelines))},
    };
    if (modelVersion >= 22)
        entries["images.json"] = "{}";
    return packageWith(entries);
}

struct Opened {
    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLAnimation> animation;
};

Opened open(const std::shared_ptr<platform::FileWrapper>& package)
{
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto project = ZLProject::projectWithFileWrapper(package, document);
    document->m_project = project;
    const auto animations = project->animationsManager()->allAnimations();
    return {project, animations.size() == 1 ? animations.front() : nullptr};
}

int opacityKeyframes(const ZLAnimation& animation, const ZLElement& element)
{
    const auto timelines = animation.timelinesForElementIdentifier(element.identifier());
    return timelines ? int(timelines->opacity()->keyframesCount()) : 0;
}

QStringList stackingOrderOf(const ZLAnimation& animation, const ZLElement& element)
{
    const auto timelines = animation.timelinesForElementIdentifier(element.identifier());
    if (!timelines)
        return {};
    const auto keyframes = timelines->childrenZPositions()->keyframesSortedByTime();
    return keyframes.empty() ? QStringList() : keyframes.front()->arrayPropertyValue();
}

QStringList identifiersOf(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    QStringList identifiers;
    for (const auto& element : elements)
        identifiers << element->identifier();
    return identifiers;
}

// ---------------------------------------------------------------------------------------------

// A group whose children Body and Title share the identifier "shared", its stacking order naming
// it twice, and Body animated under it. Each format's update gives both their own identifiers;
// the order names exactly the group's children, and the timelines stay with Body.
TEST(ElementIdentifierUpdateTest, EveryFormatGivesElementsSharingAnIdentifierThatIsNoUuidTheirOwn)
{
    const auto imageSetFormat = [] {
        const JsonObject canvas = element(kCanvas, "Canvas", "canvas",
                                          {element(kGroup, "Group", "group",
                                                   {element("shared", "Body", "group"), element("shared", "Title", "group")})});
        return jsonPackage(19, canvas,
                           JsonObject{{kGroup, JsonObject{{"z_positions", stackingOrder({"shared", "shared"})}}},
                                      {"shared", JsonObject{{"opacity", fade()}}}});
    };
    const struct {
        const char* format;
        std::shared_ptr<platform::FileWrapper> package;
    } cases[] = {
        {"18 (archives)", fixturePackage(QStringLiteral("archive_shared_identifier.zaltro"))},
        {"19 (image set folders)", imageSetFormat()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        BackupsSandbox sandbox;
        const platform::console::Capture console;
        const Opened opened = open(ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(c.package));
        ASSERT_TRUE(opened.animation);
        const auto group = opened.project->canvas()->subelements().at(0);
        ASSERT_EQ(group->subelements().size(), 2u);
        const auto body = group->subelements()[0];
        const auto title = group->subelements()[1];
        EXPECT_EQ(body->name(), QStringLiteral("Body"));
        EXPECT_EQ(title->name(), QStringLiteral("Title"));
        EXPECT_TRUE(platform::isCanonicalUuidString(body->identifier())) << body->identifier().toStdString();
        EXPECT_TRUE(platform::isCanonicalUuidString(title->identifier())) << title->identifier().toStdString();
        EXPECT_NE(body->identifier(), title->identifier());
        EXPECT_EQ(opened.project->elementForIdentifier(title->identifier()), title);
        EXPECT_EQ(stackingOrderOf(*opened.animation, *group), identifiersOf(group->subelements()));
        EXPECT_EQ(opacityKeyframes(*opened.animation, *body), 2);
        EXPECT_EQ(opacityKeyframes(*opened.animation, *title), 0);
    }
}

// One element whose identifier is no UUID, in a format 19 package: it opens, the element under a
// fresh identifier that its timelines and its parent's order follow.
TEST(ElementIdentifierUpdateTest, AnIdentifierThatIsNoUuidIsReplacedInAnImageSetFolderPackage)
{
    BackupsSandbox sandbox;
    const JsonObject canvas = element(kCanvas, "Canvas", "canvas", {element("body-1", "Body", "group"), element(kTitle, "Title", "group")});
    const auto package = jsonPackage(20, canvas,
                                     JsonObject{{kCanvas, JsonObject{{"z_positions", stackingOrder({kTitle, "body-1"})}}},
                                                {"body-1", JsonObject{{"opacity", fade()}}}});
    const platform::console::Capture console;
    const Opened opened = open(ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package));
    ASSERT_TRUE(opened.animation);
    const auto body = opened.project->canvas()->subelements().at(0);
    EXPECT_TRUE(platform::isCanonicalUuidString(body->identifier())) << body->identifier().toStdString();
    EXPECT_EQ(opacityKeyframes(*opened.animation, *body), 2);
    EXPECT_EQ(stackingOrderOf(*opened.animation, *opened.project->canvas()), (QStringList{kTitle, body->identifier()}));
    EXPECT_TRUE(opened.project->leftOutAtOpen().isEmpty()) << "nothing clashed: " << opened.project->leftOutAtOpen().lines().join('\n').toStdString();
}

// Where two elements share an identifier, the one its own place names keeps it: the top-level
// Title that the canvas's order names, not the mask's child met first; the other gets a fresh one
// and the open says which. Title's keyframes keep driving Title.
TEST(ElementIdentifierRepairTest, TheElementItsPlaceNamesKeepsASharedIdentifierAndTheOpenSaysWhichChanged)
{
    const JsonObject maskWithChild = element(kMask, "Mask", "image", {element(kTitle, "Mask Child", "group")});
    const JsonObject canvas = element(kCanvas, "Canvas", "canvas",
                                      {element(kHolder, "Holder", "group", {}, maskWithChild), element(kTitle, "Title", "group")});
    const struct {
        const char* what;
        JsonObject elementTimelines;
    } cases[] = {
        {"the canvas's order names Title",
         JsonObject{{kCanvas, JsonObject{{"z_positions", stackingOrder({kHolder, kTitle})}}}, {kTitle, JsonObject{{"opacity", fade()}}}}},
        // Without any order the element outside every mask keeps it.
        {"no stacking order", JsonObject{{kTitle, JsonObject{{"opacity", fade()}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::console::Capture console;
        const Opened opened = open(jsonPackage(22, canvas, c.elementTimelines));
        ASSERT_TRUE(opened.animation);
        const auto holder = opened.project->canvas()->subelements().at(0);
        const auto title = opened.project->canvas()->subelements().at(1);
        ASSERT_TRUE(holder->mask() && holder->mask()->subelements().size() == 1);
        const auto maskChild = holder->mask()->subelements().front();
        EXPECT_EQ(title->identifier(), kTitle);
        EXPECT_NE(maskChild->identifier(), kTitle);
        EXPECT_EQ(opened.project->elementForIdentifier(kTitle), title);
        EXPECT_EQ(opacityKeyframes(*opened.animation, *title), 2);
        EXPECT_EQ(opacityKeyframes(*opened.animation, *maskChild), 0);
        EXPECT_EQ(opened.project->leftOutAtOpen().lines(),
                  QStringList{QStringLiteral("The element \"Mask Child\" had the identifier of the element \"Title\" and was given a new one.")});
        EXPECT_EQ(console.lines().filter(QStringLiteral("Mask Child")).size(), 1) << console.lines().join('\n').toStdString();
    }
}

// The routine itself: each order names the children of its own element under their new
// identifiers, one name per child; names that are no child and other elements' timelines stay.
TEST(ElementIdentifierRepairTest, OrdersNameTheirOwnChildrenOncePerChild)
{
    JsonObject canvas = element(kCanvas, "Canvas", "canvas",
                                {element(kGroup, "Group", "group", {element("x", "A", "group"), element("x", "B", "group")}),
                                 element("x", "C", "group")});
    JsonObject animation{{"element_timelines",
                          JsonObject{{kGroup, JsonObject{{"z_positions", stackingOrder({"x", "x", "gone"})}}},
                                     {kCanvas, JsonObject{{"z_positions", stackingOrder({kGroup, "x"})}}},
                                     {"F0000000-0000-4000-8000-000000000001", JsonObject{{"opacity", fade()}}}}}};
    const ZLElementIdentifierRepair::Outcome outcome
        = ZLElementIdentifierRepair::repair(canvas, {&animation}, ZLElementIdentifierRepair::Scope::RepeatedAndNoUuidIdentifiers);
    ASSERT_TRUE(outcome.changed);
    const JsonArray& top = *canvas.array("subelements");
    const JsonArray& inner = *top[0].object()->array("subelements");
    const QString a = inner[0].object()->string("identifier").value_or(QString());
    const QString b = inner[1].object()->string("identifier").value_or(QString());
    const QString c = top[1].object()->string("identifier").value_or(QString());
    EXPECT_EQ(QSet<QString>({a, b, c}).size(), 3);
    for (const QString& identifier : {a, b, c}) {
        EXPECT_TRUE(platform::isCanonicalUuidString(identifier)) << identifier.toStdString();
    }
    const JsonObject& timelines = *animation.object("element_timelines");
    const auto orderOf = [&timelines](const QString& identifier) {
        QStringList names;
        const JsonObject* bundle = timelines.object(identifier);
        for (const JsonValue& name : *bundle->object("z_positions")->array("keyframes")->front().object()->array("array_value"))
            names << name.string().value_or(QString());
        return names;
    };
    EXPECT_EQ(orderOf(kGroup), (QStringList{a, b, "gone"}));
    EXPECT_EQ(orderOf(kCanvas), (QStringList{kGroup, c}));
    EXPECT_TRUE(timelines.contains("F0000000-0000-4000-8000-000000000001"));
    // A, B and C share "x" and each is named by its parent's order: the first of them, A, is the
    // one the others are said to have clashed with.
    EXPECT_EQ(outcome.notes, (QStringList{QStringLiteral("The element \"B\" had the identifier of the element \"A\" and was given a new one."),
                                          QStringLiteral("The element \"C\" had the identifier of the element \"A\" and was given a new one.")}));
}

// The project saved into a new package, read back.
std::shared_ptr<platform::FileWrapper> saveAndRead(ZLProject& project)
{
    static QTemporaryDir directory;
    const QString path = directory.filePath(platform::newUuidString() + QStringLiteral(".zaltro"));
    QString error;
    EXPECT_TRUE(project.updateDocFileWrapperAndReturnError(&error)) << error.toStdString();
    platform::PackageWriter().write(*project.fileWrapper(), path);
    return platform::FileWrapper::readFromPath(path);
}

// A child that shares the canvas's identifier: the canvas keeps it and its stacking order, which
// names the child under its new identifier; the child's own timelines would be the canvas's.
TEST(ElementIdentifierRepairTest, TheCanvasKeepsItsIdentifierAndOrderWhenADescendantSharesIt)
{
    const JsonObject canvas = element(kCanvas, "Canvas", "canvas",
                                      {element(kGroup, "Body", "group", {element(kCanvas, "Inner", "group")}),
                                       element(kCanvas, "Title", "group")});
    for (const int format : {19, 22}) {
        SCOPED_TRACE(format);
        BackupsSandbox sandbox;
        const platform::console::Capture console;
        const JsonObject timelines{{kCanvas, JsonObject{{"z_positions", stackingOrder({kCanvas, kGroup})}, {"opacity", fade()}}}};
        const Opened opened = open(jsonPackage(format, canvas, timelines));
        ASSERT_TRUE(opened.animation);
        const auto root = opened.project->canvas();
        ASSERT_EQ(root->subelements().size(), 2u);
        const auto body = root->subelements()[0];
        const auto title = root->subelements()[1];
        ASSERT_EQ(body->subelements().size(), 1u);
        const auto inner = body->subelements()[0];
        EXPECT_EQ(root->identifier(), kCanvas);
        EXPECT_EQ(opened.project->elementForIdentifier(kCanvas), root);
        EXPECT_NE(title->identifier(), kCanvas);
        EXPECT_NE(inner->identifier(), kCanvas);
        EXPECT_EQ(stackingOrderOf(*opened.animation, *root), (QStringList{title->identifier(), kGroup}));
        EXPECT_EQ(opacityKeyframes(*opened.animation, *root), 2);
        EXPECT_TRUE(stackingOrderOf(*opened.animation, *title).isEmpty());
        EXPECT_EQ(opacityKeyframes(*opened.animation, *title), 0);

        // The save writes the mended canvas and animation: they reopen as they were opened.
        const Opened reopened = open(saveAndRead(*opened.project));
        ASSERT_TRUE(reopened.animation);
        EXPECT_TRUE(reopened.project->leftOutAtOpen().isEmpty()) << reopened.project->leftOutAtOpen().lines().join('\n').toStdString();
        const auto savedRoot = reopened.project->canvas();
        EXPECT_EQ(savedRoot->identifier(), kCanvas);
        EXPECT_EQ(identifiersOf(savedRoot->subelements()), identifiersOf(root->subelements()));
        EXPECT_EQ(stackingOrderOf(*reopened.animation, *savedRoot), (QStringList{title->identifier(), kGroup}));
        EXPECT_EQ(opacityKeyframes(*reopened.animation, *savedRoot), 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Stacking orders that do not name each child of their element once

const QString kBody = QStringLiteral("10000000-0000-4000-8000-00000000000B");
const QString kOther = QStringLiteral("10000000-0000-4000-8000-00000000000C");

QStringList stackingOrderSummaries(const ZLProject& project)
{
    QStringList summaries;
    for (const auto& group : project.leftOutAtOpen().groups()) {
        if (group.reason.one.contains(QLatin1String("stacking order")))
            summaries << group.summary();
    }
    return summaries;
}

// The group's order names Body twice, a word and an element that is no child (in the older
// formats one whose identifier the update replaces), and leaves out Title; the canvas's order
// names four elements that do not exist. At open every order names each child of its element
// once, the alert counts the orders mended by reason, and the save writes them so: the package
// reopens with nothing left to mend.
TEST(StackingOrderRepairTest, EveryFormatOpensWithOrdersThatNameEachChildOnceAndSavesThem)
{
    for (const int format : {19, 20, 21, 22}) {
        SCOPED_TRACE(format);
        // An identifier that is no UUID is replaced by the older formats' update; the current
        // format would refuse it.
        const QString other = format < 22 ? QStringLiteral("other") : kOther;
        const JsonObject canvas = element(kCanvas, "Canvas", "canvas",
                                          {element(kGroup, "Group", "group", {element(kBody, "Body", "group"), element(kTitle, "Title", "group")}),
                                           element(other, "Other", "group")});
        const JsonObject timelines{
            {kGroup, JsonObject{{"z_positions", stackingOrder({kBody, "word", kBody, other})}}},
            {kCanvas, JsonObject{{"z_positions", stackingOrder({"10000000-0000-4000-8000-0000000000F1", "10000000-0000-4000-8000-0000000000F2",
                                                                "10000000-0000-4000-8000-0000000000F3", "gone"})}}}};
        BackupsSandbox sandbox;
        const platform::console::Capture console;
        const Opened opened = open(jsonPackage(format, canvas, timelines));
        ASSERT_TRUE(opened.animation);
        const auto root = opened.project->canvas();
        const auto group = root->subelements().at(0);
        EXPECT_EQ(stackingOrderOf(*opened.animation, *group), (QStringList{kBody, kTitle}));
        EXPECT_EQ(stackingOrderOf(*opened.animation, *root), identifiersOf(root->subelements()));
        EXPECT_EQ(stackingOrderSummaries(*opened.project),
                  (QStringList{"2 stacking orders named elements that are not children of their element",
                               "2 stacking orders left out children of their element",
                               "1 stacking order named a child more than once"}));
        EXPECT_EQ(opened.project->leftOutAtOpen().lines().filter(QStringLiteral("The stacking order of \"Group\" in the animation \"Fly\"")).size(), 3)
            << opened.project->leftOutAtOpen().lines().join('\n').toStdString();

        const Opened reopened = open(saveAndRead(*opened.project));
        ASSERT_TRUE(reopened.animation);
        EXPECT_EQ(stackingOrderSummaries(*reopened.project), QStringList()) << "the save wrote the mended orders";
        const auto savedGroup = reopened.project->canvas()->subelements().at(0);
        EXPECT_EQ(stackingOrderOf(*reopened.animation, *savedGroup), (QStringList{kBody, kTitle}));
        EXPECT_EQ(stackingOrderOf(*reopened.animation, *reopened.project->canvas()), identifiersOf(reopened.project->canvas()->subelements()));
    }
}

// The mending itself: repeats and strangers go, children missing come in at their stored places.
TEST(StackingOrderRepairTest, MendedOrdersNameEachChildOnceInTheirStoredPlaces)
{
    const struct {
        QStringList order;
        QStringList children;
        QStringList mended;
        bool repeats, others, added;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, {"a", "b"}, false, false, false},
        {{"b", "a"}, {"a", "b"}, {"b", "a"}, false, false, false},
        {{"a", "a", "x", "b"}, {"a", "b"}, {"a", "b"}, true, true, false},
        {{"c", "a"}, {"a", "b", "c"}, {"c", "b", "a"}, false, false, true},
        {{}, {"a", "b"}, {"a", "b"}, false, false, true},
        {{"x", "y"}, {}, {}, false, true, false},
        {{"b", "x", "b"}, {"a", "b", "c"}, {"a", "b", "c"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order.join(',').toStdString() + " / " + c.children.join(',').toStdString());
        const ZLStackingOrderRepair::Mended mended = ZLStackingOrderRepair::mended(c.order, c.children);
        EXPECT_EQ(mended.order, c.mended);
        EXPECT_EQ(mended.droppedRepeats, c.repeats);
        EXPECT_EQ(mended.droppedOthers, c.others);
        EXPECT_EQ(mended.addedChildren, c.added);
    }
}

} // namespace identifierrepairtest
