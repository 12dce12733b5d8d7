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

std::shared_ptr<ZLTextElement> makeText(const QString& name)
{
    auto text = ZLTextElement::create();
    text->setName(name);
    text->setString(QStringLiteral("Hello \"there\"\n<b>"));
    text->setPosition(QPointF(12.5, -3));
    text->setOpacity(0.25);
    return text;
}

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

JsonObject envelope(const ZLElement& element)
{
    return *platform::JsonReader::parse(ZLElementPasteboard::pasteboardPropertyList(element)).object();
}

JsonObject& elementOf(JsonObject& root) { return *root[QStringLiteral("element")].object(); }

} // namespace

TEST(ZLElementPasteboard, TextElementReadsBackAsANewTextElementWithItsValues)
{
    const auto text = makeText(QStringLiteral("Title"));
    const auto read = ZLElementPasteboard::elementFromPasteboardPropertyList(ZLElementPasteboard::pasteboardPropertyList(*text));
    ASSERT_TRUE(read);
    auto readText = std::dynamic_pointer_cast<ZLTextElement>(read);
    ASSERT_TRUE(readText);
    EXPECT_NE(read.get(), text.get());
    EXPECT_EQ(readText->identifier(), text->identifier());
    EXPECT_EQ(readText->name(), QStringLiteral("Title"));
    EXPECT_EQ(readText->string(), text->string());
    EXPECT_EQ(readText->position(), text->position());
    EXPECT_DOUBLE_EQ(readText->opacity(), 0.25);
    EXPECT_FALSE(read->parentElement());
}

TEST(ZLElementPasteboard, GroupKeepsItsChildrenAndTheirMasks)
{
    const auto group = makeGroupWithMaskedImage();
    const auto read = ZLElementPasteboard::elementFromPasteboardPropertyList(ZLElementPasteboard::pasteboardPropertyList(*group));
    ASSERT_TRUE(std::dynamic_pointer_cast<ZLGroupElement>(read));
    ASSERT_EQ(read->subelements().size(), 1u);
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(read->subelements().front());
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mask());
    EXPECT_EQ(image->mask()->name(), QStringLiteral("Picture_mask"));
    EXPECT_EQ(image->imageIdentifier(), std::dynamic_pointer_cast<ZLImageElement>(group->subelements().front())->imageIdentifier());
}

TEST(ZLElementPasteboard, ItemsReadBackInTheirOrderAndForeignItemsAreSkipped)
{
    platform::Pasteboard& board = platform::Pasteboard::named(QStringLiteral("test-order"));
    ZLElementPasteboard::writeElements(board, {makeText(QStringLiteral("First")), makeText(QStringLiteral("Second"))});
    board.writeItems({{{QStringLiteral("public.text"), QByteArray("plain")}},
                      {{ZLElementPasteboard::elementType(), QByteArray("{not json")}}});
    const auto read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name(), QStringLiteral("First"));
    EXPECT_EQ(read[1]->name(), QStringLiteral("Second"));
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
    const QByteArray textThen = ZLElementPasteboard::pasteboardPropertyList(*text);
    const QByteArray groupThen = ZLElementPasteboard::pasteboardPropertyList(*group);

    ZLElementPasteboard::writeElements(board, {text, group});
    text->setName(QStringLiteral("Renamed"));
    text->setString(QStringLiteral("other words"));
    text->setPosition(QPointF(400, 500));
    group->subelements().front()->setName(QStringLiteral("Renamed picture"));
    group->subelements().front()->mask()->setOpacity(0.5);
    group->insertSubelement(makeText(QStringLiteral("Added")), 0);

    const std::vector<platform::Pasteboard::Item> items = board.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value(ZLElementPasteboard::elementType()), textThen);
    EXPECT_EQ(items[1].value(ZLElementPasteboard::elementType()), groupThen);
    const auto read = ZLElementPasteboard::readElements(board);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name(), QStringLiteral("Copied text"));
    EXPECT_EQ(read[1]->subelements().size(), 1u);
    board.clearContents();
}

TEST(ZLElementPasteboard, HostileDataIsRefusedWhole)
{
    const auto text = makeText(QStringLiteral("T"));
    const auto group = makeGroupWithMaskedImage();
    struct Case {
        const char* name;
        std::function<QByteArray()> data;
    };
    auto edited = [](const ZLElement& element, const std::function<void(JsonObject&)>& edit) {
        JsonObject root = envelope(element);
        edit(root);
        return platform::JsonWriter::write(root);
    };
    auto editedElement = [&](const ZLElement& element, const std::function<void(JsonObject&)>& edit) {
        return edited(element, [&](JsonObject& root) { edit(elementOf(root)); });
    };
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
             return editedElement(*group, [](JsonObject& e) {
                 (*(*e[QStringLiteral("subelements")].array())[0].object())[QStringLiteral("image_identifier")] = QStringLiteral("../x.png");
             });
         }},
        {"opacity above 1", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("opacity")] = 2.0; }); }},
        {"a huge position", [&] {
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("position")].object())[QStringLiteral("x")] = 1e300; });
         }},
        {"a negative size", [&] {
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("size")].object())[QStringLiteral("width")] = -1.0; });
         }},
        {"a point with a third member", [&] {
             return editedElement(*text, [](JsonObject& e) { (*e[QStringLiteral("scale")].object())[QStringLiteral("z")] = 1.0; });
         }},
        {"a name too long", [&] {
             return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("name")] = QString(ZLElementPasteboard::maximumNameLength + 1, QLatin1Char('n')); });
         }},
        {"hidden as text", [&] { return editedElement(*text, [](JsonObject& e) { e[QStringLiteral("isHidden")] = QStringLiteral("YES"); }); }},
        {"a missing font", [&] { return editedElement(*text, [](JsonObject& e) { e.remove(u"font"); }); }},
        {"children under a text", [&] {
             return editedElement(*text, [&](JsonObject& e) { *e[QStringLiteral("subelements")].array() = JsonArray{ZLCanvasSerializer::serialize(*makeText(QStringLiteral("c")))}; });
         }},
        {"a child that is a number", [&] { return editedElement(*group, [](JsonObject& e) { *e[QStringLiteral("subelements")].array() = JsonArray{JsonValue(3)}; }); }},
        {"a mask that is a text", [&] {
             return editedElement(*group, [&](JsonObject& e) {
                 (*(*e[QStringLiteral("subelements")].array())[0].object())[QStringLiteral("mask")] = ZLCanvasSerializer::serialize(*makeText(QStringLiteral("m")));
             });
         }},
        {"a mask with a mask", [&] {
             return editedElement(*group, [](JsonObject& e) {
                 JsonObject& image = *(*e[QStringLiteral("subelements")].array())[0].object();
                 JsonObject mask = *image[QStringLiteral("mask")].object();
                 JsonObject inner = mask;
                 mask[QStringLiteral("mask")] = inner;
                 image[QStringLiteral("mask")] = mask;
             });
         }},
        {"nesting too deep", deeplyNested},
        {"more than the size limit", [] { return QByteArray(ZLElementPasteboard::maximumDataSize + 1, ' '); }},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ZLElementPasteboard::elementFromPasteboardPropertyList(c.data(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}
