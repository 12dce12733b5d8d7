/*
 * Decodes keyed-archive fixtures into trees of MockZLElement records and checks both the records
 * and the model elements that element() builds from them. Tests that read a fixture go through
 * decodeRoot and assert its result first, because a root of another class comes back as null.
 * Children are picked by position, so the index numbers are tied to the order of the records in
 * the fixture. Two tests need no fixture: one feeds names straight to the image name rule, the
 * other writes to a memory archive and reads it back through the coder helpers.
 */
#include "kit/document/KeyedCoderExtensions.h"
#include "kit/document/legacy/LegacyArchives.h"
#include "kit/document/legacy/MockZLElement.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/MigrationTestSupport.h"

#include <gtest/gtest.h>

using namespace migrationtest;

namespace {

// Errors thrown by the unarchiver pass through to the caller, which the test of the foreign child
// relies on. A fixture that cannot be opened arrives here as empty bytes, so a misspelt name shows
// up only in the decoding.
std::shared_ptr<MockZLElement> decodeRoot(const QString& fixture)
{
    platform::KeyedUnarchiver unarchiver(fixtureBytes(fixture), LegacyArchives::registry());
    return std::dynamic_pointer_cast<MockZLElement>(
        unarchiver.decodeObject(QStringLiteral("root"), {LegacyArchives::elementClassName}));
}

enum class Kind { Group, Text, Image, Canvas };

// The group comes last and is checked by an expectation: an element of none of the four classes
// still returns Group, but marks the test as failed, so a case that expects Group cannot pass by
// accident.
Kind kindOf(const ZLElement& element)
{
    if (dynamic_cast<const ZLCanvasElement*>(&element))
        return Kind::Canvas;
    if (dynamic_cast<const ZLImageElement*>(&element))
        return Kind::Image;
    if (dynamic_cast<const ZLTextElement*>(&element))
        return Kind::Text;
    EXPECT_TRUE(dynamic_cast<const ZLGroupElement*>(&element));
    return Kind::Group;
}

TEST(LegacyElementArchiveTest, RecordsConvertByTheirContents)
{
    const auto root = decodeRoot(QStringLiteral("element_cases.plist"));
    ASSERT_TRUE(root);
    const std::vector<std::shared_ptr<ZLElement>> children = root->element()->subelements();
    // This must stop the test, since the indexes below run up to 17 without a bounds check.
    ASSERT_EQ(children.size(), 18u);
    struct Case {
        int index;
        Kind kind;
        const char* what;
    };
    // Cases 2 and 3 show that one missing piece of the text fields turns the record into a group,
    // while case 4 has an alignment, if an unknown one, and stays a text. In case 7 the image name
    // wins over the text fields.
    const Case kinds[] = {
        {0, Kind::Group, "no keys"},
        {1, Kind::Text, "every text field"},
        {2, Kind::Group, "text without alignment"},
        {3, Kind::Group, "three colour components"},
        {4, Kind::Text, "unknown alignment name"},
        {5, Kind::Group, "\"Canvas\" below the root"},
        {6, Kind::Group, "\"canvas\" in lower case"},
        {7, Kind::Image, "image name and text fields"},
        {17, Kind::Image, "\"Canvas\" with an image name below the root"},
    };
    for (const Case& c : kinds) {
        EXPECT_EQ(kindOf(*children[size_t(c.index)]), c.kind) << c.what;
    }

    // Defaults of a record without keys.
    const ZLElement& plain = *children[0];
    EXPECT_EQ(plain.name(), QStringLiteral("Untitled"));
    // The record brings no identifier to compare with, so only the form is checked.
    EXPECT_TRUE(platform::isCanonicalUuidString(plain.identifier()));
    EXPECT_EQ(plain.scale(), QPointF(1, 1));
    EXPECT_EQ(plain.opacity(), 1.0);
    EXPECT_EQ(plain.anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(plain.position(), QPointF(0, 0));
    EXPECT_EQ(plain.size(), QSizeF(0, 0));
    EXPECT_EQ(plain.classType(), ZLElementClassTypeDefault);
    EXPECT_FALSE(plain.mask());
    EXPECT_TRUE(plain.subelements().empty());

    const auto& text = static_cast<const ZLTextElement&>(*children[1]);
    EXPECT_EQ(text.string(), QStringLiteral("Hello"));
    EXPECT_EQ(text.font(), QStringLiteral("Helvetica"));
    EXPECT_EQ(text.fontSize(), 24.0);
    EXPECT_EQ(text.foregroundColor(), (platform::Color{1, 0.5, 0.25, 1}));
    EXPECT_EQ(text.alignmentMode(), ZLTextElement::AlignmentMode::center);
    // An unknown alignment name falls back to justified; a missing one, as in child 2, means no
    // text element at all.
    EXPECT_EQ(static_cast<const ZLTextElement&>(*children[4]).alignmentMode(), ZLTextElement::AlignmentMode::justified);

    // Only the root becomes the canvas: a record below it named "Canvas" is an ordinary element
    // that keeps its name and size.
    const ZLElement& namedCanvas = *children[5];
    EXPECT_EQ(namedCanvas.name(), QStringLiteral("Canvas"));
    EXPECT_EQ(namedCanvas.size(), QSizeF(320, 240));

    // An extension can survive the conversion; ImageNameSuffixes below shows two ways in which it
    // does.
    const std::pair<int, const char*> imageIdentifiers[] = {
        {7, "pic"}, {8, "pic"}, {9, "pic"}, {10, "pic.png"}, {11, "pic.jpeg"}};
    for (const auto& [index, identifier] : imageIdentifiers)
        EXPECT_EQ(static_cast<const ZLImageElement&>(*children[size_t(index)]).imageIdentifier(), QLatin1String(identifier))
            << index;

    EXPECT_EQ(children[12]->classType(), ZLElementClassTypeDefault) << "\"button\" is not a class type";
    EXPECT_EQ(children[13]->classType(), ZLElementClassTypeCustom);
    EXPECT_EQ(children[13]->customClassType(), QStringLiteral("RocketView"));
    EXPECT_EQ(children[14]->classType(), ZLElementClassTypeButton);
    EXPECT_TRUE(children[14]->subelements().empty()) << "a button takes no children";

    const ZLElement& rocket = *children[15];
    EXPECT_EQ(rocket.identifier(), QStringLiteral("10000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(rocket.name(), QStringLiteral("Rocket"));
    EXPECT_EQ(rocket.opacity(), 1.0) << "1.7 is clamped";
    EXPECT_EQ(rocket.scale(), QPointF(2, 0.5));
    EXPECT_EQ(rocket.position(), QPointF(10, -20.5));
    EXPECT_EQ(rocket.anchorPoint(), QPointF(0, 1));
    EXPECT_DOUBLE_EQ(rocket.zRotation(), 0.5);
    EXPECT_TRUE(rocket.hidden() && rocket.locked() && rocket.expanded() && rocket.scalesLocked());

    EXPECT_FALSE(children[16]->mask()) << "a mask that is no image is dropped";
}

TEST(LegacyElementArchiveTest, WalkListsMasksRightAfterTheirElements)
{
    const auto root = decodeRoot(QStringLiteral("element_walk.plist"));
    ASSERT_TRUE(root);
    QStringList names;
    for (const MockZLElement* record : root->elementAndAllDescendantsIncludingMasks())
        names << record->name;
    // The order is depth first: Root, its mask M, then A, whose own mask N comes before its child
    // A1.
    EXPECT_EQ(names, (QStringList{"Root", "M", "A", "N", "A1", "B"}));

    const std::shared_ptr<ZLElement> element = root->element();
    ASSERT_TRUE(element->mask());
    EXPECT_EQ(element->mask()->imageIdentifier(), QStringLiteral("m"));
    EXPECT_EQ(element->subelements()[0]->mask()->imageIdentifier(), QStringLiteral("n"));
    EXPECT_EQ(element->subelements()[0]->subelements()[0]->name(), QStringLiteral("A1"));
}

TEST(LegacyElementArchiveTest, RecordsSharedBetweenPlacesAreRefusedQuickly)
{
    const auto root = decodeRoot(QStringLiteral("element_shared.plist"));
    ASSERT_TRUE(root);
    // Decoding accepts the shared records; it is the walk that refuses them. Expanding them could
    // grow without reasonable bound: if each record named the next one twice, 30 levels would give
    // about a billion visits.
    EXPECT_THROW(root->elementAndAllDescendantsIncludingMasks(), platform::KeyedArchiveError);
}

TEST(LegacyElementArchiveTest, ImageNameSuffixes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rocket@3x.PNG", "rocket"},   {"rocket.png.JPG", "rocket"},   {"rocket@2x@3x", "rocket"},
        {"rocket.png@2x.png", "rocket.png"}, {"rocket.jpeg", "rocket.jpeg"}, {"@2x.png", ""},
        {"10000000-0000-4000-8000-000000000002", "10000000-0000-4000-8000-000000000002"},
    };
    for (const auto& [name, identifier] : cases) {
        EXPECT_EQ(MockZLElement::imageIdentifierForImageName(QLatin1String(name)), QLatin1String(identifier)) << name;
    }
}

} // namespace

namespace {

TEST(LegacyElementArchiveTest, ValuesOfTheWrongKindReadAsAbsent)
{
    const auto odd = decodeRoot(QStringLiteral("element_odd_values.plist"));
    ASSERT_TRUE(odd);
    // The name still reads correctly, so one bad value does not spoil the rest of the record.
    EXPECT_EQ(odd->name, QStringLiteral("Odd"));
    EXPECT_TRUE(odd->subelements.empty()) << "a string where the children belong";
    EXPECT_FALSE(odd->maskMockElement) << "a number where the mask belongs";
    EXPECT_EQ(odd->scale.x(), 1.0) << "a string where a number belongs keeps the default";
    EXPECT_FALSE(odd->hidden);

    // A record of a class that no legacy archive holds is a broken archive, not a value.
    EXPECT_THROW(decodeRoot(QStringLiteral("element_foreign_child.plist")), platform::KeyedArchiveError);
}

TEST(KeyedCoderExtensionsTest, BooleansAndOptionalColours)
{
    platform::MemoryKeyedArchive archive;
    encodeWithBool(archive, false, QStringLiteral("flag"));
    archive.encodeString(QStringLiteral("yes"), QStringLiteral("text"));
    // The default passed is the opposite of the stored value, so false can only come from the
    // entry.
    EXPECT_FALSE(boolForKey(archive, QStringLiteral("flag"), true)) << "a stored false is not the default";
    EXPECT_TRUE(boolForKey(archive, QStringLiteral("missing"), true));
    // The string "yes" is not converted to a boolean; the default is returned.
    EXPECT_TRUE(boolForKey(archive, QStringLiteral("text"), true));

    EXPECT_EQ(cgColorForKey(archive, QStringLiteral("c")), std::nullopt);
    const platform::Color colour{0.1, 0.2, 0.3, 0.4};
    encodeWithCgColor(archive, colour, QStringLiteral("c"));
    // A colour is spread over four entries, the key followed by "_redComponent" and so on, so
    // asking for the bare key cannot tell whether a colour is stored.
    EXPECT_FALSE(archive.containsValueForKey(QStringLiteral("c"))) << "no entry under the key itself";
    EXPECT_EQ(cgColorForKey(archive, QStringLiteral("c")), colour);
    // A present component that is no number reads as 0.
    archive.encodeString(QStringLiteral("x"), QStringLiteral("d_redComponent"));
    // With these three and the red entry all components are present, so the result is a colour and
    // not nullopt, even though red holds a string.
    for (const char* suffix : {"_greenComponent", "_blueComponent", "_alphaComponent"})
        archive.encodeDouble(1, QStringLiteral("d") + QLatin1String(suffix));
    EXPECT_EQ(cgColorForKey(archive, QStringLiteral("d")), (platform::Color{0, 1, 1, 1}));
}

} // namespace
