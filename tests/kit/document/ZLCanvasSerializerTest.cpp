// The canvas file: round trips of every element kind, the files of older writers, and the
// errors of the reader.
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementArchive.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"
#include "tests/support/HeapAllocations.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <numbers>

using platform::JsonObject;
using platform::JsonValue;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// A file that can't be opened is reported by its name, but the function goes on to parse whatever
// readAll returns. EXPECT is used because ASSERT returns without a value and so compiles only in
// functions returning void.
platform::JsonValue fixture(const QString& name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/canvas/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return platform::JsonReader::parse(file.readAll());
}

// Writes the tree as JSON text, parses the text and reads it back.
ElementPtr throughText(const ZLElement& element)
{
    // Going through the bytes makes number formatting, string escaping and the parser part of what
    // a round trip checks. Tests that hand a JsonObject straight to deserialize leave these out.
    const QByteArray text = ZLCanvasSerializer::jsonDataFor(element);
    EXPECT_FALSE(text.isEmpty());
    const JsonValue parsed = platform::JsonReader::parse(text);
    EXPECT_TRUE(parsed.isObject());
    return ZLCanvasSerializer::deserialize(*parsed.object());
}

// Every stored value of two trees, element by element, masks included.
void expectSameTree(const ZLElement& a, const ZLElement& b)
{
    // The function calls itself for masks and children, so the traces stack up: a failure deep in
    // the tree is reported with the names of the elements from the root down to it.
    SCOPED_TRACE(a.name().toStdString());
    EXPECT_EQ(a.elementType(), b.elementType());
    EXPECT_EQ(a.identifier(), b.identifier());
    EXPECT_EQ(a.name(), b.name());
    // Doubles are compared exactly, here and below. A writer that rounded its numbers, for
    // instance to six digits, would fail these checks, so they must not be loosened to a
    // tolerance.
    EXPECT_EQ(a.opacity(), b.opacity());
    EXPECT_EQ(a.hidden(), b.hidden());
    EXPECT_EQ(a.locked(), b.locked());
    EXPECT_EQ(a.zRotation(), b.zRotation());
    EXPECT_EQ(a.classType(), b.classType());
    EXPECT_EQ(a.customClassType(), b.customClassType());
    EXPECT_EQ(a.scale(), b.scale());
    EXPECT_EQ(a.position(), b.position());
    EXPECT_EQ(a.anchorPoint(), b.anchorPoint());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.backgroundColor(), b.backgroundColor());
    if (auto* ta = dynamic_cast<const ZLTextElement*>(&a)) {
        auto* tb = dynamic_cast<const ZLTextElement*>(&b);
        // ASSERT leaves only this call of expectSameTree: the rest of this element is skipped,
        // while the caller goes on with its next child.
        ASSERT_NE(tb, nullptr);
        // No string and an empty string count as equal here. A text that never had a string is
        // written with "" and reads back holding "", so comparing the optionals directly would
        // fail for it.
        EXPECT_EQ(ta->string().value_or(QString()), tb->string().value_or(QString()));
        EXPECT_EQ(ta->font(), tb->font());
        EXPECT_EQ(ta->fontSize(), tb->fontSize());
        EXPECT_EQ(ta->foregroundColor(), tb->foregroundColor());
        EXPECT_EQ(ta->alignmentMode(), tb->alignmentMode());
    }
    if (auto* ia = dynamic_cast<const ZLImageElement*>(&a)) {
        // The cast to a reference throws std::bad_cast if b is of another class, which ends the
        // test as a failure instead of reading through a null pointer.
        EXPECT_EQ(ia->imageIdentifier(), dynamic_cast<const ZLImageElement&>(b).imageIdentifier());
    }
    if (auto* ca = dynamic_cast<const ZLCanvasElement*>(&a)) {
        EXPECT_EQ(ca->videoIdentifier(), dynamic_cast<const ZLCanvasElement&>(b).videoIdentifier());
    }
    // Either both elements have a mask or neither does. The check has to stop the call, as the
    // lines below dereference both masks once a has one.
    ASSERT_EQ(bool(a.mask()), bool(b.mask()));
    if (a.mask()) {
        expectSameTree(*a.mask(), *b.mask());
        // The parent must be the element of the read tree, b, and not its counterpart in a. This
        // catches a reader that restores the values but leaves the links upwards unset.
        EXPECT_EQ(b.mask()->parentElement().get(), &b);
    }
    const auto ca = a.subelements();
    const auto cb = b.subelements();
    // Must stop the call on a mismatch: the loop runs to the size of ca and would index past the
    // end of a shorter cb.
    ASSERT_EQ(ca.size(), cb.size());
    for (std::size_t i = 0; i < ca.size(); ++i) {
        expectSameTree(*ca[i], *cb[i]);
        EXPECT_EQ(cb[i]->parentElement().get(), &b);
    }
}

// Keeps the concrete type, so the result can still be given values of its own class, such as
// setImageIdentifier or setFontSize. Taking and returning ElementPtr would lose those setters.
template <class T>
std::shared_ptr<T> named(std::shared_ptr<T> element, const QString& name)
{
    element->setName(name);
    return element;
}

// A canvas with every kind: nested groups, images with and without masks, texts with and
// without a string, a Button with children, odd values.
std::shared_ptr<ZLCanvasElement> everyKindCanvas()
{
    auto canvas = ZLCanvasElement::create();
    canvas->setVideoIdentifier(platform::newUuidString() + QStringLiteral(".mov"));
    canvas->setSize(QSizeF(640, 480));

    auto outer = named(ZLGroupElement::create(), QStringLiteral("Outer"));
    auto inner = named(ZLGroupElement::create(), QStringLiteral("Inner"));
    auto plain = named(ZLImageElement::create(), QStringLiteral("Plain"));
    plain->setImageIdentifier(platform::newUuidString());
    // The values from here on are chosen to strain the text form: 0.1 and 0.3 have no exact binary
    // form, 1e-7 is small enough to be written with an exponent, and the scale and position have
    // negative parts. Both flags are set to true, so a reader that dropped them would be noticed.
    plain->setSize(QSizeF(33.25, 17));
    plain->setScale(QPointF(-1.5, 0.1));
    plain->setZRotation(5.5);
    plain->setAnchorPoint(QPointF(0, 1));
    plain->setPosition(QPointF(-12.125, 1e-7));
    plain->setOpacity(0.3);
    plain->setHidden(true);
    plain->setLocked(true);
    auto masked = named(ZLImageElement::create(), QStringLiteral("Masked"));
    masked->setImageIdentifier(platform::newUuidString());
    auto mask = named(ZLImageElement::create(), QStringLiteral("Masked_mask"));
    mask->setImageIdentifier(platform::newUuidString());
    mask->setPosition(QPointF(5, 6));
    // A mask hangs on its element outside the list of subelements, which is why expectSameTree
    // descends into it separately.
    masked->setMask(mask);
    masked->setBackgroundColor(platform::Color{0.25, 0.5, 0.75, 0.125});
    inner->insertSubelement(plain, 0);
    inner->insertSubelement(masked, 1);
    outer->insertSubelement(inner, 0);

    auto text = named(ZLTextElement::create(), QStringLiteral("Text"));
    // Letters outside ASCII, quotation marks and a line break: the text comes back unchanged only
    // if both the UTF-8 encoding and the JSON escapes are handled on both sides.
    text->setString(QStringLiteral("Grüße \"quoted\"\n"));
    text->setFont(QStringLiteral("Courier-Bold"));
    text->setFontSize(36.5);
    text->setForegroundColor(platform::Color{1, 0.5, 0, 0.75});
    text->setAlignmentMode(ZLTextElement::AlignmentMode::center);
    // Never given a string, so this one covers the text whose string is absent instead of empty.
    auto silent = named(ZLTextElement::create(), QStringLiteral("Silent"));

    auto button = named(ZLGroupElement::create(), QStringLiteral("Button"));
    // The child goes in before the class type is set, because a Button takes no new children. With
    // the two lines swapped the Button would stay empty and the test would no longer cover its
    // children.
    button->insertSubelement(named(ZLImageElement::create(), QStringLiteral("Face")), 0);
    button->setClassType(ZLElementClassTypeButton);
    auto custom = named(ZLGroupElement::create(), QStringLiteral("Custom"));
    custom->setClassType(ZLElementClassTypeCustom);
    custom->setCustomClassType(QStringLiteral("SpinnerView"));

    // The vector's type turns the pointers to different classes into ElementPtr. Inserting at the
    // current count appends, so the children keep the listed order, from outer at 0 to custom at
    // 4.
    for (const ElementPtr& child : std::vector<ElementPtr>{outer, text, silent, button, custom})
        canvas->insertSubelement(child, canvas->subelements().size());
    return canvas;
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(ZLCanvasSerializerTest, EveryKindRoundTripsThroughTheJsonText)
{
    const auto canvas = everyKindCanvas();
    const ElementPtr read = throughText(*canvas);
    expectSameTree(*canvas, *read);
    EXPECT_TRUE(read->isCanvas());
}

TEST(ZLCanvasSerializerTest, EmptyCanvasRoundTripsWithEmptyChildrenNullMaskAndNullVideo)
{
    const auto canvas = ZLCanvasElement::create();
    const JsonObject json = ZLCanvasSerializer::serialize(*canvas);
    EXPECT_EQ(json.value(u"subelements"), JsonValue(platform::JsonArray{}));
    EXPECT_TRUE(json.value(u"mask").isNull());
    // Together with the null check below, this says that the key is written and holds null. An
    // unset background colour is treated differently: its key is left out altogether.
    EXPECT_TRUE(json.contains(u"videoIdentifier"));
    EXPECT_TRUE(json.value(u"videoIdentifier").isNull());
    EXPECT_FALSE(json.contains(u"backgroundColor"));
    EXPECT_EQ(json.string(u"elementType"), QStringLiteral("canvas"));

    const auto read = std::dynamic_pointer_cast<ZLCanvasElement>(throughText(*canvas));
    ASSERT_NE(read, nullptr);
    expectSameTree(*canvas, *read);
    EXPECT_EQ(read->videoIdentifier(), std::nullopt);
    EXPECT_TRUE(read->expanded()) << "a read canvas has the initial flags of its class";
}

// Choosing a video clears the canvas's background colour, and undoing that puts the colour back
// with the video kept: a save stores both, and the canvas reads back with both.
TEST(ZLCanvasSerializerTest, ACanvasWithAVideoAndABackgroundColourKeepsBoth)
{
    const auto canvas = ZLCanvasElement::create();
    canvas->setVideoIdentifier(QStringLiteral("00000000-0000-4000-8000-00000000004D.mov"));
    canvas->setBackgroundColor(platform::Color {0.12, 0.14, 0.2, 1});
    const auto read = std::dynamic_pointer_cast<ZLCanvasElement>(throughText(*canvas));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->videoIdentifier(), canvas->videoIdentifier());
    EXPECT_EQ(read->backgroundColor(), canvas->backgroundColor());
}

TEST(ZLCanvasSerializerTest, ATextWithoutStringIsWrittenWithStringAndColourAndReadsBack)
{
    auto text = ZLTextElement::create();
    const JsonObject json = ZLCanvasSerializer::serialize(*text);
    // Also proves that the key is present: an absent string would be an empty optional, which does
    // not equal an empty QString.
    EXPECT_EQ(json.string(u"string"), QString());
    const JsonObject* color = json.object(u"textForegroundColor");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(*color, (JsonObject{{QStringLiteral("red"), 0.0}, {QStringLiteral("green"), 0.0},
                                  {QStringLiteral("blue"), 0.0}, {QStringLiteral("alpha"), 1.0}}));
    EXPECT_EQ(json.string(u"font"), QStringLiteral("Helvetica"));
    EXPECT_EQ(json.number(u"fontSize"), 200.0);
    EXPECT_EQ(json.string(u"alignmentMode"), QStringLiteral("left"));

    const auto read = std::dynamic_pointer_cast<ZLTextElement>(throughText(*text));
    ASSERT_NE(read, nullptr);
    // The read text holds an empty string, no longer none at all, so saving and reopening does not
    // restore the difference between the two.
    EXPECT_EQ(read->string(), QString());
    EXPECT_EQ(read->foregroundColor(), platform::Color::black());
}

TEST(ZLCanvasSerializerTest, AButtonKeepsItsChildrenThroughASaveAndReopen)
{
    auto button = ZLGroupElement::create();
    // Children first, class type last, as a Button refuses insertions.
    button->insertSubelement(ZLGroupElement::create(), 0);
    button->insertSubelement(ZLTextElement::create(), 1);
    button->setClassType(ZLElementClassTypeButton);
    const ElementPtr read = throughText(*button);
    EXPECT_EQ(read->classType(), ZLElementClassTypeButton);
    ASSERT_EQ(read->subelements().size(), 2u);
    EXPECT_TRUE(read->subelements()[1]->isText());
    // The same insertSubelement that filled the group before it became a Button now has no effect,
    // so the count stays at 2. The reader has to restore stored children without running into this
    // refusal.
    read->insertSubelement(ZLGroupElement::create(), 0);
    EXPECT_EQ(read->subelements().size(), 2u) << "a read Button still takes no new children";
}

// An anchor away from the centre reads back as stored, whatever size the element starts with
// (a canvas starts at 1500 x 1500), through the canvas file and the pasteboard archive alike.
TEST(ZLCanvasSerializerTest, StoredGeometryReadsBackExactly)
{
    // Both ways of storing an element are put behind one signature, so the same geometry checks
    // run on each. The archive takes a shared pointer, hence shared_from_this, which needs an
    // element that is already owned by one; all those below are.
    const std::function<ElementPtr(const ZLElement&)> readers[] = {
        [](const ZLElement& element) { return throughText(element); },
        [](const ZLElement& element) {
            return ZLElementArchive::elementFromArchivedData(ZLElementArchive::archivedData(element.shared_from_this()));
        },
    };
    const ElementPtr elements[] = { ZLCanvasElement::create(), ZLGroupElement::create(), ZLTextElement::create() };
    for (const auto& read : readers) {
        for (const ElementPtr& element : elements) {
            element->setSize(QSizeF(300, 200));
            element->setAnchorPoint(QPointF(0.25, 1.0));
            // Set last, so that 17, 40 is what the element holds, whatever the changes of size and
            // anchor before it do to the position.
            element->setPosition(QPointF(17, 40));
            ElementPtr copy = read(*element);
            // The second pass starts from an element that was itself read. A shift that depends on
            // the state a read leaves behind shows up here even if the first pass came out right.
            copy = read(*copy);
            EXPECT_EQ(copy->position(), QPointF(17, 40)) << element->name().toStdString();
            EXPECT_EQ(copy->anchorPoint(), QPointF(0.25, 1.0));
            EXPECT_EQ(copy->size(), QSizeF(300, 200));
        }
    }
}

TEST(ZLCanvasSerializerTest, ReadElementsHaveNoProjectAndKeepTheStoredTextSize)
{
    auto text = ZLTextElement::create();
    text->setString(QStringLiteral("a long string that would measure wider"));
    // Set after the string and far too small for it, so a reader that measured the text again
    // would give another size than 3 x 4.
    text->setSize(QSizeF(3, 4));
    const ElementPtr read = throughText(*text);
    EXPECT_EQ(read->project(), nullptr);
    EXPECT_EQ(read->size(), QSizeF(3, 4));
}

// ---------------------------------------------------------------------------------------------
// Files of older writers

TEST(ZLCanvasSerializerTest, FileOfAnOlderWriterReadsWithTolerantTextAndLimitedValues)
{
    const JsonValue file = fixture(QStringLiteral("older_writer.json"));
    const ElementPtr root = ZLCanvasSerializer::deserialize(*file.object());
    const auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(root);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->videoIdentifier(), QStringLiteral("00000000-0000-4000-8000-00000000004D.mov"));
    EXPECT_FALSE(canvas->scalesLocked()) << "unknown keys are ignored";
    // Stops the test on another count, as the children 0 to 3 are taken by index below: a group, a
    // Button, a text and an element with odd values.
    ASSERT_EQ(canvas->subelements().size(), 4u);

    const ElementPtr group = canvas->subelements()[0];
    EXPECT_TRUE(group->isGroup());
    ASSERT_EQ(group->subelements().size(), 2u);
    EXPECT_EQ(group->subelements()[0]->name(), QStringLiteral("Plain"));
    const ElementPtr masked = group->subelements()[1];
    // Has to stop the test when there is no mask, since the lines below dereference it.
    ASSERT_NE(masked->mask(), nullptr);
    EXPECT_EQ(masked->mask()->parentElement(), masked);
    EXPECT_TRUE(masked->mask()->isMask());
    EXPECT_EQ(masked->mask()->position(), QPointF(20, 15));
    EXPECT_EQ(masked->mask()->imageIdentifier(), QStringLiteral("00000000-0000-4000-8000-0000000003ED"));

    const ElementPtr button = canvas->subelements()[1];
    EXPECT_EQ(button->classType(), ZLElementClassTypeButton);
    ASSERT_EQ(button->subelements().size(), 1u) << "a stored Button keeps its children";
    EXPECT_EQ(button->subelements()[0]->name(), QStringLiteral("Label"));

    const auto silent = std::dynamic_pointer_cast<ZLTextElement>(canvas->subelements()[2]);
    ASSERT_NE(silent, nullptr);
    ASSERT_TRUE(silent->string().has_value()) << "a text without \"string\" reads as the empty string";
    EXPECT_EQ(*silent->string(), QString());
    EXPECT_EQ(silent->foregroundColor(), platform::Color::black());
    EXPECT_EQ(silent->alignmentMode(), ZLTextElement::AlignmentMode::justified);

    const ElementPtr odd = canvas->subelements()[3];
    EXPECT_EQ(odd->opacity(), 1.0);
    // About 5.283, the same direction as -1 radian but expressed within 0 to 2π. EXPECT_DOUBLE_EQ
    // leaves room for the last bits, where the reader's arithmetic may round differently.
    EXPECT_DOUBLE_EQ(odd->zRotation(), 2 * std::numbers::pi - 1);
    EXPECT_EQ(odd->classType(), ZLElementClassTypeDefault) << "\"button\" in lower case is Default";
    EXPECT_EQ(odd->backgroundColor(), (platform::Color{1, 0, 0.5, 1}));
}

TEST(ZLCanvasSerializerTest, MalformedBackgroundColoursAndVideosAreSkippedWithoutError)
{
    // This canvas has neither a colour nor a video, so finding none after the read means that the
    // value put in was passed over.
    const auto base = ZLCanvasSerializer::serialize(*ZLCanvasElement::create());
    // In order: a colour without alpha, a colour that is no object, a colour whose alpha is text,
    // a video that is a number, and a null video. One bad component discards the whole colour;
    // nothing is filled in for it.
    const std::vector<std::pair<const char*, JsonValue>> skipped = {
        {"backgroundColor", JsonObject{{QStringLiteral("red"), 1}, {QStringLiteral("green"), 1}, {QStringLiteral("blue"), 1}}},
        {"backgroundColor", JsonValue(QStringLiteral("red"))},
        {"backgroundColor", JsonObject{{QStringLiteral("red"), 1}, {QStringLiteral("green"), 1},
                                       {QStringLiteral("blue"), 1}, {QStringLiteral("alpha"), QStringLiteral("1")}}},
        {"videoIdentifier", JsonValue(42)},
        {"videoIdentifier", JsonValue()},
    };
    for (const auto& [key, value] : skipped) {
        // A fresh copy for each case, so that a malformed value does not carry over into the next
        // one.
        JsonObject json = base;
        json.insert(QString::fromLatin1(key), value);
        const auto read = std::dynamic_pointer_cast<ZLCanvasElement>(ZLCanvasSerializer::deserialize(json));
        ASSERT_NE(read, nullptr) << key;
        EXPECT_EQ(read->backgroundColor(), std::nullopt) << key;
        EXPECT_EQ(read->videoIdentifier(), std::nullopt) << key;
    }
    // The null video is covered by the table; here the key itself is gone, which must read the
    // same way.
    JsonObject noVideoKey = base;
    noVideoKey.remove(u"videoIdentifier");
    EXPECT_EQ(std::dynamic_pointer_cast<ZLCanvasElement>(ZLCanvasSerializer::deserialize(noVideoKey))->videoIdentifier(),
              std::nullopt);
}

TEST(ZLCanvasSerializerTest, PointRecordsIgnoreExtraNumberMembers)
{
    JsonObject json = ZLCanvasSerializer::serialize(*ZLGroupElement::create());
    // Replaces the scale that serialize wrote. Only x and y are taken, giving (1, 2), and the
    // extra z neither changes the result nor makes the read fail.
    json.insert(QStringLiteral("scale"), JsonObject{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}, {QStringLiteral("z"), 2}});
    EXPECT_EQ(ZLCanvasSerializer::deserialize(json)->scale(), QPointF(1, 2));
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(ZLCanvasSerializerTest, EachFaultOfTheFixtureTableEndsTheReadWithItsError)
{
    const JsonValue cases = fixture(QStringLiteral("error_cases.json"));
    ASSERT_TRUE(cases.isArray());
    // Each entry carries a name for the trace, the element to read, and the kind of error
    // expected. Its detail is the missing key when the kind is "missing", and the full message for
    // any other kind, so a new entry must follow the same scheme.
    for (const JsonValue& entry : *cases.array()) {
        const JsonObject& c = *entry.object();
        const QString name = *c.string(u"name");
        SCOPED_TRACE(name.toStdString());
        platform::console::Capture capture;
        try {
            ZLCanvasSerializer::deserialize(*c.object(u"element"));
            // ADD_FAILURE records the failure and lets the loop go on to the remaining entries;
            // FAIL would leave the test at the first one.
            ADD_FAILURE() << "read without error";
        } catch (const SerializationError& error) {
            if (*c.string(u"kind") == u"missing") {
                EXPECT_EQ(error.kind(), SerializationError::Kind::missing);
                EXPECT_EQ(error.key(), *c.string(u"detail"));
            } else {
                EXPECT_EQ(error.kind(), SerializationError::Kind::invalid);
                EXPECT_EQ(error.message(), *c.string(u"detail"));
            }
        }
    }
}

TEST(ZLCanvasSerializerTest, InvalidErrorsCarryTheOffendingValue)
{
    JsonObject undefined = ZLCanvasSerializer::serialize(*ZLGroupElement::create());
    undefined.insert(QStringLiteral("elementType"), QStringLiteral("undefined"));
    platform::console::Capture capture;
    try {
        ZLCanvasSerializer::deserialize(undefined);
        FAIL();
    } catch (const SerializationError& error) {
        // The error carries the object around the bad elementType, not just the string
        // "undefined". For the identifier below it is the other way round: only the string itself
        // is carried.
        EXPECT_EQ(error.value(), JsonValue(undefined)) << "the whole element object";
    }
    JsonObject traversal = ZLCanvasSerializer::serialize(*ZLGroupElement::create());
    // An identifier containing path parts is refused by the reader, not stored as it stands.
    traversal.insert(QStringLiteral("identifier"), QStringLiteral("../x"));
    try {
        ZLCanvasSerializer::deserialize(traversal);
        FAIL();
    } catch (const SerializationError& error) {
        EXPECT_EQ(error.value(), JsonValue(QStringLiteral("../x")));
    }
}

TEST(ZLCanvasSerializerTest, AMissingFontSizeFailsOnlyAfterChildrenAndMaskWereRead)
{
    const JsonValue file = fixture(QStringLiteral("fontless_text_after_children.json"));
    platform::console::Capture capture;
    try {
        ZLCanvasSerializer::deserialize(*file.object());
        FAIL();
    } catch (const SerializationError& error) {
        EXPECT_EQ(error.key(), QStringLiteral("fontSize"));
    }
    // The child and the mask were read without a fault; only the text's own level printed.
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(ZLCanvasSerializerTest, AFailureIsPrintedOnceByEveryEnclosingLevel)
{
    auto canvas = ZLCanvasElement::create();
    auto child = ZLGroupElement::create();
    child->insertSubelement(ZLGroupElement::create(), 0);
    canvas->insertSubelement(child, 0);
    JsonObject json = ZLCanvasSerializer::serialize(*canvas);
    // A reference into json, so that the removal below changes the very tree that is read. A copy
    // would leave json whole and nothing would be thrown.
    JsonObject& childJson = *(*json[QStringLiteral("subelements")].array())[0].object();
    (*childJson[QStringLiteral("subelements")].array())[0].object()->remove(u"name");

    platform::console::Capture capture;
    EXPECT_THROW(ZLCanvasSerializer::deserialize(json), SerializationError);
    const QString line = QStringLiteral("🖤🖤🖤🖤🖤: missing(key: \"name\") - The key \"name\" is missing or has the wrong type.");
    // The name is missing two levels down, so the error passes through the inner group, the group
    // around it and the canvas. Each prints the same line, still naming the original key, which
    // makes three.
    EXPECT_EQ(capture.lines(), QStringList({line, line, line}));
}

TEST(ZLCanvasSerializerTest, NestingBeyondTheLimitIsRefused)
{
    JsonObject json = ZLCanvasSerializer::serialize(*ZLGroupElement::create());
    // Builds the nesting from the inside out, each turn wrapping the previous object in a new
    // group. With the innermost one this gives maximumDepth + 6 levels, clearly beyond the limit,
    // so the exact boundary is not what this test pins down.
    for (int i = 0; i < ZLCanvasSerializer::maximumDepth + 5; ++i) {
        JsonObject parent = ZLCanvasSerializer::serialize(*ZLGroupElement::create());
        // Moving hands the nested tree over instead of copying it on every turn, which would grow
        // costlier with the depth. The emptied json is given its new value right after.
        parent.insert(QStringLiteral("subelements"), platform::JsonArray{JsonValue(std::move(json))});
        json = std::move(parent);
    }
    platform::console::Capture capture;
    try {
        ZLCanvasSerializer::deserialize(json);
        FAIL();
    } catch (const SerializationError& error) {
        EXPECT_EQ(error.kind(), SerializationError::Kind::invalid);
    }
}

} // namespace

// A paste makes elements from records by the ten thousand: each element of a record takes from
// the heap only the sublayer lists of its layers (three of its four layers hold one), and keeps
// the record's identifier without drawing one of its own first.
TEST(ZLCanvasSerializer, AnElementMadeFromARecordTakesFromTheHeapOnlyItsLayersSublayerLists)
{
    // Without the counter there would be nothing to compare, so the test is reported as skipped
    // instead of passing on a count that means nothing.
    if (!testsupport::HeapAllocations::counting())
        GTEST_SKIP() << "heap allocations are counted in sanitizer builds only";
    const auto image = [] {
        auto image = ZLImageElement::create();
        // Drawn anew on each call, so an image and its mask, both made by this function, refer to
        // different images.
        image->setImageIdentifier(platform::newUuidString());
        image->setPosition(QPointF(12, 34));
        image->setSize(QSizeF(40, 30));
        return image;
    };
    struct Case {
        const char* kind;
        std::function<ElementPtr()> make;
        std::size_t elements; // masks included
    };
    const std::vector<Case> cases{
        {"image", image, 1},
        {"group", [] { return ZLGroupElement::create(); }, 1},
        {"image with a mask",
         [&] {
             auto masked = image();
             masked->setMask(image());
             return masked;
         },
         2},
    };
    for (const Case& c : cases) {
        const ElementPtr source = c.make();
        source->setName(QStringLiteral("Named"));
        const ZLElementRecord record = ZLCanvasSerializer::record(*source);
        // The result is dropped: this call is only there so that memory the pools take once is
        // already in place. Without it those blocks would be charged to the counted call below.
        ZLCanvasSerializer::elementFromRecord(record); // the pools' first blocks
        // Declared outside the counted block, since the made element is still needed for the
        // checks after it.
        ElementPtr made;
        std::size_t allocations = 0;
        {
            // Counting covers this block alone. The checks stay outside it, because the test
            // macros and the second record may allocate memory themselves.
            const testsupport::HeapAllocations counted;
            made = ZLCanvasSerializer::elementFromRecord(record);
            allocations = counted.count();
        }
        EXPECT_EQ(made->identifier(), record.identifier) << c.kind;
        // Turns the made element back into a record and compares that with the first one, so a low
        // count can't be reached by leaving out some of the stored values.
        EXPECT_TRUE(ZLCanvasSerializer::record(*made).writesSameAs(record)) << c.kind;
        // Three sublayer lists for each element: at most 3 allocations for the image or the group,
        // and 6 for the image with a mask, which counts as two elements. Fewer are welcome, so
        // this is an upper bound.
        EXPECT_LE(allocations, 3 * c.elements) << c.kind;
    }
}
