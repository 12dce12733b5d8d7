// The pasteboard form of elements: what is written reads back as the same tree, and data from
// elsewhere is refused as a whole at the first fault.
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <functional>

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

namespace {

// The string holds double quotes, a newline and angle brackets, so a round trip also covers
// characters that JSON has to escape. The numbers 12.5, -3 and 0.25 are exact in binary, which
// lets the tests compare positions and opacity without a tolerance. The element has no parent
// until a test inserts it somewhere.
std::shared_ptr<ZLTextElement> makeText(const QString& name)
{
    auto text = ZLTextElement::create();
    text->setName(name);
    text->setString(QStringLiteral("Hello \"there\"\n<b>"));
    text->setPosition(QPointF(12.5, -3));
    text->setOpacity(0.25);
    return text;
}

// Builds group, image and mask, where the mask hangs on the image through setMask and is not a
// subelement of anything. Tests and JSON edits rely on the image being subelement 0. Both image
// identifiers are fresh UUIDs on each call, so two groups made here never write the same text.
std::shared_ptr<ZLGroupElement> makeGroupWithMaskedImage()
{
    auto group = ZLGroupElement::create();
    group->setName(QStringLiteral("Group"));
    auto image = ZLImageElement::create();
    image->setName(QStringLiteral("Picture"));
    image->setImageIdentifier(platform::newUuidString());
    auto mask = ZLImageElement::create();
    mask->setName(QStringLiteral("Picture_mask"));
    mask->setImageIdentifier(platform::newUuidString());
    image->setMask(mask);
    group->insertSubelement(image, 0);
    return group;
}

// Writes the element to its pasteboard bytes and parses them back into an object the caller owns.
// It is returned by value, so edits to it reach neither the element nor the parsed temporary. The
// parse result is dereferenced unchecked: pass an element whose own pasteboard text parses to an
// object.
JsonObject envelope(const ZLElement& element)
{
    return *platform::JsonReader::parse(ZLElementPasteboard::pasteboardPropertyList(element)).object();
}

// Returns a reference into root, not a copy, so an edit through it changes what is later written
// from root. It must not outlive root.
JsonObject& elementOf(JsonObject& root) { return *root[QStringLiteral("element")].object(); }

} // namespace

TEST(ZLElementPasteboard, TextElementReadsBackAsANewTextElementWithItsValues)
{
    const auto text = makeText(QStringLiteral("Title"));
    const auto read = ZLElementPasteboard::elementFromPasteboardPropertyList(ZLElementPasteboard::pasteboardPropertyList(*text));
    ASSERT_TRUE(read);
    auto readText = std::dynamic_pointer_cast<ZLTextElement>(read);
    ASSERT_TRUE(readText);
    // The result has to be a separate object that still carries the same identifier: reading does
    // not hand out new identifiers.
    EXPECT_NE(read.get(), text.get());
    EXPECT_EQ(readText->identifier(), text->identifier());
    EXPECT_EQ(readText->name(), QStringLiteral("Title"));
    EXPECT_EQ(readText->string(), text->string());
    EXPECT_EQ(readText->position(), text->position());
    EXPECT_DOUBLE_EQ(readText->opacity(), 0.25);
    // The element comes back detached, so the caller decides where to insert it.
    EXPECT_FALSE(read->parentElement());
}

TEST(ZLElementPasteboard, GroupKeepsItsChildrenAndTheirMasks)
{
    const auto group = makeGroupWithMaskedImage();
    const auto read = ZLElementPasteboard::elementFromPasteboardPropertyList(ZLElementPasteboard::pasteboardPropertyList(*group));
    ASSERT_TRUE(std::dynamic_pointer_cast<ZLGroupElement>(read));
    // The size is 1 although the group holds two images in all: the mask comes back through mask()
    // and must not turn up among the children.
    ASSERT_EQ(read->subelements().size(), 1u);
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(read->subelements().front());
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mask());
    EXPECT_EQ(image->mask()->name(), QStringLiteral("Picture_mask"));
    // The identifier was generated at random for this group, so equality can come only from the
    // value having travelled through the text.
    EXPECT_EQ(image->imageIdentifier(), std::dynamic_pointer_cast<ZLImageElement>(group->subelements().front())->imageIdentifier());
}

TEST(ZLElementPasteboard, ItemsReadBackInTheirOrderAndForeignItemsAreSkipped)
{
    platform::Pasteboard& board = platform::Pasteboard::named(QStringLiteral("test-order"));
    ZLElementPasteboard::writeElements(board, {makeText(QStringLiteral("First")), makeText(QStringLiteral("Second"))});
    // The first item has another type, the second has the element type but a body that does not
    // parse. writeItems adds to the two elements already there, so the board holds four items and
    // the read must give two. A bad item is dropped by itself and does not spoil the good ones
    // beside it.
    board.writeItems({{{QStringLiteral("public.text"), QByteArray("plain")}},
                      {{ZLElementPasteboard::elementType(), QByteArray("{not json")}}});
    const auto read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name(), QStringLiteral("First"));
    EXPECT_EQ(read[1]->name(), QStringLiteral("Second"));
    // Also leaves the named board empty, as the same name gives the same board for the rest of the
    // process.
    board.clearContents();
    EXPECT_TRUE(ZLElementPasteboard::readElements(board).empty());
}

// What a copy writes is the elements as they were at the copy, however they are edited while
// their text is written: each item is the data of its element then.
TEST(ZLElementPasteboard, EditsMadeAfterACopyDoNotReachWhatWasCopied)
{
    platform::Pasteboard& board = platform::Pasteboard::named(QStringLiteral("test-copied"));
    const auto text = makeText(QStringLiteral("Copied text"));
    const auto group = makeGroupWithMaskedImage();
    // These bytes have to be taken before the edits below, as they are the reference that the
    // board's items are compared with.
    const QByteArray textThen = ZLElementPasteboard::pasteboardPropertyList(*text);
    const QByteArray groupThen = ZLElementPasteboard::pasteboardPropertyList(*group);

    ZLElementPasteboard::writeElements(board, {text, group});
    // The edits touch each level that a shallow copy would still share: the element's own values,
    // a child, the mask of a child and the list of children.
    text->setName(QStringLiteral("Renamed"));
    text->setString(QStringLiteral("other words"));
    text->setPosition(QPointF(400, 500));
    group->subelements().front()->setName(QStringLiteral("Renamed picture"));
    group->subelements().front()->mask()->setOpacity(0.5);
    group->insertSubelement(makeText(QStringLiteral("Added")), 0);

    // Asking for the items gives the text form. The byte comparison also needs the writer to give
    // the same bytes for the same values each time.
    const std::vector<platform::Pasteboard::Item> items = board.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value(ZLElementPasteboard::elementType()), textThen);
    EXPECT_EQ(items[1].value(ZLElementPasteboard::elementType()), groupThen);
    // Nothing else has written to the board, so this read may come from the values kept at the
    // copy, and those must be as untouched by the edits as the text is. The live group now has two
    // children, the copied one still has one.
    const auto read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name(), QStringLiteral("Copied text"));
    EXPECT_EQ(read[1]->subelements().size(), 1u);
    board.clearContents();
}

// Apart from the raw byte cases, a case starts from data the reader would accept and changes one
// thing in it, so a refusal points at the rule that the case is named after. When adding a case,
// keep the rest of the data valid, or it may be refused for another reason and prove nothing.
TEST(ZLElementPasteboard, HostileDataIsRefusedWhole)
{
    const auto text = makeText(QStringLiteral("T"));
    const auto group = makeGroupWithMaskedImage();
    // The data is a function, so it is built when the loop reaches the case, and name is what a
    // failure prints.
    struct Case {
        const char* name;
        std::function<QByteArray()> data;
    };
    // Edits the envelope, the outer object with format, version and element, by parsing the
    // written text, changing the object and writing it again.
    auto edited = [](const ZLElement& element, const std::function<void(JsonObject&)>& edit) {
        JsonObject root = envelope(element);
        edit(root);
        return platform::JsonWriter::write(root);
    };
    // Does the same one level further in, on the object under "element". The edit works because
    // elementOf gives a reference into the root that is then written.
    auto editedElement = [&](const ZLElement& element, const std::function<void(JsonObject&)>& edit) {
        return edited(element, [&](JsonObject& root) { edit(elementOf(root)); });
    };
    // Adds maximumDepth + 2 groups below the root, each the only child of the one before, which is
    // two levels more than the deepest tree of the own-copy test that is named as being at the
    // limit.
    auto deeplyNested = [] {
        auto root = ZLGroupElement::create();
        auto parent = std::shared_ptr<ZLElement>(root);
        for (int i = 0; i < ZLElementPasteboard::maximumDepth + 2; ++i) {
            auto child = ZLGroupElement::create();
            parent->insertSubelement(child, 0);
            parent = child;
        }
        return ZLElementPasteboard::pasteboardPropertyList(*root);
    };
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }},
        {"not JSON", [] { return QByteArray("<plist>"); }},
        {"a JSON array", [] { return QByteArray("[]"); }},
        {"trailing garbage", [&] { return ZLElementPasteboard::pasteboardPropertyList(*text) + "x"; }},
        {"another format", [&] { return edited(*text, [](JsonObject& r) { r[QStringLiteral("format")] = QStringLiteral("other"); }); }},
        {"a later version", [&] { return edited(*text, [](JsonObject& r) { r[QStringLiteral("version")] = int64_t(2); }); }},
        {"version as text", [&] { return edited(*text, [](JsonObject& r) { r[QStringLiteral("version")] = QStringLiteral("1"); }); }},
        {"an extra envelope key", [&] { return edited(*text, [](JsonObject& r) { r[QStringLiteral("x")] = 1; }); }},
        {"a canvas", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("elementType")] = QStringLiteral("canvas"); }); }},
        {"an unknown kind", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("elementType")] = QStringLiteral("NSObject"); }); }},
        {"an unknown key", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("NS.objects")] = 1; }); }},
        {"a path as identifier", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("identifier")] = QStringLiteral("../../etc"); }); }},
        {"a path as image", [&] {
             // The image is child 0 of the group, so its JSON is reached through the first entry
             // of "subelements".
             return editedElement(*group, [](JsonObject& e) {
                 (*(*e[QStringLiteral("subelements")].array())[0].object())[QStringLiteral("image_identifier")] = QStringLiteral("../x.png");
             });
         }},
        {"opacity above 1", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("opacity")] = 2.0; }); }},
        {"a huge position", [&] {
             // 1e300 is a finite double and a valid JSON number, so parsing lets it through and a
             // range check has to refuse it.
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("position")].object())[QStringLiteral("x")] = 1e300; });
         }},
        {"a negative size", [&] {
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("size")].object())[QStringLiteral("width")] = -1.0; });
         }},
        {"a point with a third member", [&] {
             // The x and y stay valid here. Objects inside an element must refuse unexpected
             // members just as the element itself does.
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("scale")].object())[QStringLiteral("z")] = 1.0; });
         }},
        {"a name too long", [&] {
             // One character over the limit, so a check that is off by one would let it pass.
             return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("name")] = QString(ZLElementPasteboard::maximumNameLength + 1, QLatin1Char('n')); });
         }},
        {"hidden as text", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("isHidden")] = QStringLiteral("YES"); }); }},
        {"a missing font", [&] { return editedElement(*text, [](JsonObject& e) { e.remove(u"font"); }); }},
        {"children under a text", [&] {
             // The child is a complete, well-formed text element, so the only thing wrong is that
             // its parent is a text.
             return editedElement(*text, [&](JsonObject& e) { *e[QStringLiteral("subelements")].array() = JsonArray{ZLCanvasSerializer::serialize(*makeText(QStringLiteral("c")))}; });
         }},
        {"a child that is a number", [&] { return editedElement(*group, [](JsonObject& e) { *e[QStringLiteral("subelements")].array() = JsonArray{JsonValue(3)}; }); }},
        {"a mask that is a text", [&] {
             // The mask is a valid element of the wrong kind, so checking that it reads as an
             // element is not enough.
             return editedElement(*group, [&](JsonObject& e) {
                 (*(*e[QStringLiteral("subelements")].array())[0].object())[QStringLiteral("mask")] = ZLCanvasSerializer::serialize(*makeText(QStringLiteral("m")));
             });
         }},
        {"a mask with a mask", [&] {
             return editedElement(*group, [](JsonObject& e) {
                 JsonObject& image = *(*e[QStringLiteral("subelements")].array())[0].object();
                 JsonObject mask = *image[QStringLiteral("mask")].object();
                 // The inner copy is taken before the outer mask is changed, so it has no mask of
                 // its own beyond what the original had, and the result is exactly one level too
                 // many. Both are values, which is why the changed mask must be stored back into
                 // the image.
                 JsonObject inner = mask;
                 mask[QStringLiteral("mask")] = inner;
                 image[QStringLiteral("mask")] = mask;
             });
         }},
        {"nesting too deep", deeplyNested},
        {"more than the size limit", [] { return QByteArray(ZLElementPasteboard::maximumDataSize + 1, ' '); }},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that it starts empty: a message left by the previous case
        // would hide a refusal that gives no reason. The checks are EXPECT, so one accepted case
        // does not stop the others from running.
        QString error;
        EXPECT_FALSE(ZLElementPasteboard::elementFromPasteboardPropertyList(c.data(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

namespace {

// The pasteboard's items written again as they are: the same text, but no longer what this
// process copied there, so that it is read from its text.
void writeItemsAgain(platform::Pasteboard& board)
{
    // The items must be fetched before the clear, which empties the board.
    const std::vector<platform::Pasteboard::Item> items = board.items();
    board.clearContents();
    board.writeItems(items);
}

// Whether two read trees are the same: the same kinds of element, and the same text written.
void expectSameTrees(const std::vector<std::shared_ptr<ZLElement>>& copied, const std::vector<std::shared_ptr<ZLElement>>& fromText,
                     const char* name)
{
    // An ASSERT leaves only this helper, not the test that called it, so a mismatch in one case
    // does not stop the next. It is needed here because the loops index both lists with the same
    // counter.
    ASSERT_EQ(copied.size(), fromText.size()) << name;
    for (std::size_t i = 0; i < copied.size(); ++i) {
        // Flattens the tree with its masks into a list. The same order on both sides is what makes
        // entry k of one the counterpart of entry k of the other.
        const auto a = copied[i]->elementAndAllDescendantsIncludingMasks();
        const auto b = fromText[i]->elementAndAllDescendantsIncludingMasks();
        ASSERT_EQ(a.size(), b.size()) << name;
        for (std::size_t k = 0; k < a.size(); ++k) {
            // typeid on the dereferenced elements compares their dynamic types, which text alone
            // would not show if both sides wrote alike.
            EXPECT_EQ(typeid(*a[k]), typeid(*b[k])) << name;
            EXPECT_EQ(a[k]->classType(), b[k]->classType()) << name;
            // The trees are separate objects, so parents are compared by identifier and not by
            // pointer. A missing parent counts as an empty string, so two roots match each other.
            EXPECT_EQ(a[k]->parentElement() ? a[k]->parentElement()->identifier() : QString(),
                      b[k]->parentElement() ? b[k]->parentElement()->identifier() : QString())
                << name;
        }
        // Compares the remaining values through the records that would be written. On failure the
        // first 400 bytes of both texts are printed, to keep the message readable when a text is
        // megabytes long.
        EXPECT_TRUE(ZLCanvasSerializer::record(*copied[i]).writesSameAs(ZLCanvasSerializer::record(*fromText[i])))
            << name << ": " << ZLCanvasSerializer::jsonDataFor(*copied[i]).left(400).toStdString() << "\nagainst\n"
            << ZLCanvasSerializer::jsonDataFor(*fromText[i]).left(400).toStdString();
    }
}

// Inserting at the current count appends, so the children keep the order of the list.
std::shared_ptr<ZLGroupElement> groupOf(std::vector<std::shared_ptr<ZLElement>> children)
{
    auto group = ZLGroupElement::create();
    group->setName(QStringLiteral("Holder"));
    for (const auto& child : children)
        group->insertSubelement(child, group->subelementCount());
    return group;
}

std::shared_ptr<ZLTextElement> textOf(const QString& string)
{
    auto text = makeText(QStringLiteral("Words"));
    text->setString(string);
    return text;
}

} // namespace

// While the pasteboard holds what this process copied there, a read makes the elements from the
// values kept at the copy; they are exactly what the copy's text reads as, values the text
// cannot carry or the reader refuses included (a list with such an element reads as its text).
TEST(ZLElementPasteboard, AnOwnCopyReadsAsItsTextReads)
{
    platform::Pasteboard& board = platform::Pasteboard::named(QStringLiteral("test-own-copy"));
    // Changes the element in place and returns the same pointer, so an edited element can be
    // written straight into a list.
    const auto edited = [](std::shared_ptr<ZLElement> element, const std::function<void(ZLElement&)>& edit) {
        edit(*element);
        return element;
    };
    // Makes depth groups below the root, depth + 1 in all. The cases below use maximumDepth and
    // maximumDepth + 1, one on either side of the limit.
    const auto nested = [](int depth) {
        auto root = ZLGroupElement::create();
        auto parent = std::shared_ptr<ZLElement>(root);
        for (int i = 0; i < depth; ++i) {
            auto child = ZLGroupElement::create();
            parent->insertSubelement(child, 0);
            parent = child;
        }
        return root;
    };
    const QString controls = QString(ZLElementPasteboard::maximumTextLength, QChar(0x01));
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<ZLElement>>()> elements;
    };
    const Case cases[] = {
        {"a text and nested groups with a masked image",
         [&] { return std::vector<std::shared_ptr<ZLElement>>{makeText(QStringLiteral("T")), groupOf({makeGroupWithMaskedImage(), makeText(QStringLiteral("U"))})}; }},
        {"every value of an element set",
         [&] {
             // The values are picked to be hard on a text form: negative zeros, which compare
             // equal to zero but carry a sign, a very small exponent, and 0.1 + 0.2, which is not
             // the same double as 0.3 and needs 17 digits to survive.
             auto image = ZLImageElement::create();
             image->setName(QString());
             image->setHidden(true);
             image->setLocked(true);
             image->setZRotation(-0.0);
             image->setScale(QPointF(-2.5e-300, 1e7));
             image->setPosition(QPointF(-1e7, 0.1 + 0.2));
             image->setAnchorPoint(QPointF(0.3, -0.0));
             image->setBackgroundColor(platform::Color{0.1, -0.0, 1.0, 0.5});
             image->setCustomClassType(QStringLiteral("MyButton"));
             image->setClassType(ZLElementClassTypeButton);
             auto text = textOf(QStringLiteral("tab\\t \"quoted\" \u00e9 \U0001F600 \u0001"));
             text->setFont(QStringLiteral("Helvetica-Bold"));
             text->setFontSize(0);
             text->setForegroundColor(platform::Color{1.0, 0.25, -0.0, 1.0});
             text->setString(std::nullopt);
             return std::vector<std::shared_ptr<ZLElement>>{image, text};
         }},
        {"a class type without a name", [&] { return std::vector<std::shared_ptr<ZLElement>>{edited(makeText(QStringLiteral("C")), [](ZLElement& e) { e.setClassType(7); })}; }},
        {"a position beyond the limit",
         [&] {
             // A good element stands before the one at 2e7, so the case covers a list in which
             // only one entry is out of range.
             return std::vector<std::shared_ptr<ZLElement>>{makeText(QStringLiteral("Kept")),
                                                            edited(makeText(QStringLiteral("Far")), [](ZLElement& e) { e.setPosition(QPointF(2e7, 0)); })};
         }},
        {"a name too long", [&] { return std::vector<std::shared_ptr<ZLElement>>{makeText(QString(ZLElementPasteboard::maximumNameLength + 1, QLatin1Char('n')))}; }},
        {"half a character in a name", [&] { return std::vector<std::shared_ptr<ZLElement>>{makeText(QString(QChar(0xD800)) + QStringLiteral("x"))}; }},
        {"half a character in a text", [&] { return std::vector<std::shared_ptr<ZLElement>>{groupOf({textOf(QString(QChar(0xDC00)))})}; }},
        {"a mask with a mask",
         [&] {
             // The second mask is set on the live elements, unlike the JSON edit in the test
             // above, so this tree reaches the board by way of writeElements.
             auto group = makeGroupWithMaskedImage();
             auto inner = ZLImageElement::create();
             std::dynamic_pointer_cast<ZLImageElement>(group->subelementAt(0)->mask())->setMask(inner);
             return std::vector<std::shared_ptr<ZLElement>>{group};
         }},
        {"nesting at the limit", [&] { return std::vector<std::shared_ptr<ZLElement>>{nested(ZLElementPasteboard::maximumDepth)}; }},
        {"nesting too deep", [&] { return std::vector<std::shared_ptr<ZLElement>>{nested(ZLElementPasteboard::maximumDepth + 1)}; }},
        {"text just within the size limit",
         [&] { return std::vector<std::shared_ptr<ZLElement>>{groupOf({textOf(controls), textOf(controls), textOf(controls), textOf(controls), textOf(controls)})}; }},
        {"text beyond the size limit",
         [&] {
             // An ordinary text follows the oversized group, so the comparison also covers what
             // becomes of the elements after it.
             return std::vector<std::shared_ptr<ZLElement>>{groupOf({textOf(controls), textOf(controls), textOf(controls), textOf(controls), textOf(controls), textOf(controls)}),
                                                            makeText(QStringLiteral("After"))};
         }},
    };
    for (const Case& c : cases) {
        ZLElementPasteboard::writeElements(board, c.elements());
        // This check and its opposite below prove that the two reads take different routes.
        // Without them the test could compare a route with itself and pass.
        ASSERT_TRUE(ZLElementPasteboard::holdsOwnCopy(board)) << c.name;
        // Must come before writeItemsAgain, as the values kept from the copy are no longer used
        // once the board has been written again.
        const auto copied = ZLElementPasteboard::readElements(board);
        writeItemsAgain(board);
        ASSERT_FALSE(ZLElementPasteboard::holdsOwnCopy(board)) << c.name;
        expectSameTrees(copied, ZLElementPasteboard::readElements(board), c.name);
    }
    board.clearContents();
}

// Only what writeElements wrote, unchanged since, is read from the values kept: a later write,
// a clear, or a copy's text written again by others is read as the pasteboard holds it.
TEST(ZLElementPasteboard, AChangedPasteboardIsReadFromWhatItHolds)
{
    platform::Pasteboard& board = platform::Pasteboard::named(QStringLiteral("test-changed"));
    const auto copy = [&] { ZLElementPasteboard::writeElements(board, {makeText(QStringLiteral("Copied"))}); };
    // Taken as bytes, so that it can be put on the board with writeItems, the way another
    // program's data would arrive.
    const QByteArray other = ZLElementPasteboard::pasteboardPropertyList(*makeText(QStringLiteral("Other")));

    copy();
    // The write adds an item and leaves the copied one in place, hence two elements below. Even so
    // the kept values no longer count, since they cover only the first of the two.
    board.writeItems({{{ZLElementPasteboard::elementType(), other}}});
    EXPECT_FALSE(ZLElementPasteboard::holdsOwnCopy(board));
    auto read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->name(), QStringLiteral("Other"));

    // After a clear the kept values must not bring the copied element back.
    copy();
    board.clearContents();
    EXPECT_FALSE(ZLElementPasteboard::holdsOwnCopy(board));
    EXPECT_TRUE(ZLElementPasteboard::readElements(board).empty());

    // The board ends with one item, just as after the copy, so comparing the number of items would
    // not notice the change. The contents have been replaced, and the name must be the new one.
    copy();
    board.clearContents();
    board.writeItems({{{ZLElementPasteboard::elementType(), other}}});
    read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name(), QStringLiteral("Other"));

    // Each pasteboard keeps its own.
    platform::Pasteboard& second = platform::Pasteboard::named(QStringLiteral("test-changed-2"));
    // The board still holds "Other" from the step above, yet the read below gives "Copied" first.
    // Writing to the second board afterwards must not displace what is kept for this one.
    copy();
    ZLElementPasteboard::writeElements(second, {makeText(QStringLiteral("Second"))});
    EXPECT_TRUE(ZLElementPasteboard::holdsOwnCopy(board));
    EXPECT_TRUE(ZLElementPasteboard::holdsOwnCopy(second));
    EXPECT_EQ(ZLElementPasteboard::readElements(board).front()->name(), QStringLiteral("Copied"));
    board.clearContents();
    second.clearContents();
}
