// An element's record compared with another: the same exactly when the canvas file holds the same
// text for both, so that a text kept for one record can stand for the other.
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLElementRecord.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/JsonWriter.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// A group holding a text (with a mask) and an image: every kind of value a record holds.
ZLElementRecord groupRecord()
{
    auto group = ZLGroupElement::create();
    auto text = ZLTextElement::create();
    text->setString(QStringLiteral("Hello"));
    text->setMask(ZLImageElement::create());
    // The positions matter: the changes below reach the text as subelements[0] and the image as
    // subelements[1], so swapping the two inserts would break them.
    group->insertSubelement(text, 0);
    group->insertSubelement(ZLImageElement::create(), 1);
    // A colour has to be set here, because one change writes through backgroundColor-> and another
    // resets it. Alpha starts at 1, so setting it to 0.5 is a real difference.
    group->setBackgroundColor(platform::Color {0.25, 0.5, 0.75, 1});
    return ZLCanvasSerializer::record(*group);
}

// Goes all the way to the written bytes, so two records count as equal here only if the JSON
// output matches byte for byte.
QByteArray textOf(const ZLElementRecord& record) { return platform::JsonWriter::write(platform::JsonValue(ZLCanvasSerializer::serialize(record))); }

// Returns a reference into the record, so a change made through it edits the record in place.
// std::get throws if subelement 0 does not hold text keys.
ZLElementRecord::TextKeys& textKeys(ZLElementRecord& record) { return std::get<ZLElementRecord::TextKeys>(record.subelements[0].kindKeys); }

} // namespace

TEST(ZLElementRecord, RecordsAreTheSameExactlyWhenTheirTextIsTheSame)
{
    const ZLElementRecord original = groupRecord();
    const ZLElementRecord copied = original.copy();
    // The baseline: an untouched copy matches in both senses, so a later mismatch comes from the
    // change applied to the copy.
    EXPECT_TRUE(copied.writesSameAs(original));
    EXPECT_EQ(textOf(copied), textOf(original));

    struct Change {
        const char* name;
        std::function<void(ZLElementRecord&)> change;
    };
    // Each entry must move a value away from what groupRecord() gives. Two kinds are easy to miss:
    // -0.0 == 0.0 is true in C++, so a plain == on the numbers would overlook a changed sign, and
    // a height larger by 1e-9 rules out comparing with a tolerance.
    const std::vector<Change> changes {
        {"name", [](ZLElementRecord& r) { r.name += u'!'; }},
        {"identifier", [](ZLElementRecord& r) { r.identifier = QStringLiteral("00000000-0000-0000-0000-000000000000"); }},
        {"opacity", [](ZLElementRecord& r) { r.opacity = 0.5; }},
        {"hidden", [](ZLElementRecord& r) { r.hidden = !r.hidden; }},
        {"locked", [](ZLElementRecord& r) { r.locked = !r.locked; }},
        {"rotation 0 to -0", [](ZLElementRecord& r) { r.rotation = -0.0; }},
        {"class type", [](ZLElementRecord& r) { r.classType = 1; }},
        {"custom class type", [](ZLElementRecord& r) { r.customClassType = QStringLiteral("MyView"); }},
        {"scale", [](ZLElementRecord& r) { r.scale.setY(2); }},
        {"position -0", [](ZLElementRecord& r) { r.position.setX(-0.0); }},
        {"anchor point", [](ZLElementRecord& r) { r.anchorPoint.setX(0.25); }},
        {"size", [](ZLElementRecord& r) { r.size.setHeight(r.size.height() + 1e-9); }},
        {"background colour", [](ZLElementRecord& r) { r.backgroundColor->alpha = 0.5; }},
        {"no background colour", [](ZLElementRecord& r) { r.backgroundColor.reset(); }},
        {"a subelement's text", [](ZLElementRecord& r) { textKeys(r).string = QStringLiteral("Hello!"); }},
        {"a subelement's font size", [](ZLElementRecord& r) { textKeys(r).fontSize += 1; }},
        {"a subelement's colour", [](ZLElementRecord& r) { textKeys(r).foregroundColor.green = 0.5; }},
        {"a subelement's alignment", [](ZLElementRecord& r) { textKeys(r).alignmentMode = QStringLiteral("right"); }},
        {"a subelement's font", [](ZLElementRecord& r) { textKeys(r).font = QStringLiteral("Serif"); }},
        {"a mask's position", [](ZLElementRecord& r) { r.subelements[0].mask->position.setY(9); }},
        {"no mask", [](ZLElementRecord& r) { r.subelements[0].mask.reset(); }},
        {"an image's identifier", [](ZLElementRecord& r) {
             std::get<ZLElementRecord::ImageKeys>(r.subelements[1].kindKeys).imageIdentifier = QStringLiteral("other.png");
         }},
        {"a subelement less", [](ZLElementRecord& r) { r.subelements.pop_back(); }},
        {"another kind", [](ZLElementRecord& r) { r.kind = ZLElement::ZLType::image; r.kindKeys = ZLElementRecord::ImageKeys {}; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A fresh copy each time keeps changes from piling up. It must also be deep: if the mask
        // were shared, moving its position to 9 would alter the original too, and the texts would
        // still match.
        ZLElementRecord changed = original.copy();
        change.change(changed);
        // Checks the table entry itself before the comparison is judged by it; a failure ends the
        // whole test, leaving later entries untried.
        ASSERT_NE(textOf(changed), textOf(original)) << "the change is one the canvas file shows";
        // Asked from both sides, since after "no mask" or "a subelement less" one record holds
        // more than the other, and a comparison led by one side's contents could miss that.
        EXPECT_FALSE(changed.writesSameAs(original));
        EXPECT_FALSE(original.writesSameAs(changed));
        // The copy must carry the changed state as well, such as a negative zero or an absent
        // mask.
        EXPECT_TRUE(changed.copy().writesSameAs(changed));
    }
}
