/*
 * Exercises how editor preferences are written to JSON and read back, and what a reader gets when
 * the stored data is absent, malformed or out of range. Most tests start from one complete object,
 * change a member or two, turn it into bytes and compare the result of fromData with expected
 * values. Two kinds of bad input are kept apart: a missing or wrongly typed member discards the
 * whole record, while a pane size or canvas zoom outside its range resets that member alone. The
 * zoom table is also run through the editor's own check, so both must agree on the range.
 */
#include "kit/document/ZLProjectPreferences.h"
#include "kit/canvas/ZaltroEditor.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonRecord.h"
#include "platform/foundation/JsonWriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

// Every known member here differs from its default, so a read that silently fell back to defaults
// cannot pass for a successful one. Keep that true when adding members.
JsonObject completeObject()
{
    // The parsed value is a temporary, so the object is copied out within this same statement.
    return *platform::JsonReader::parse(R"({
        "isNewProject": false, "timelineZoomLevel": 3.5, "canvasZoomLevel": 0.25,
        "canvasScrollOffset": [12.5, -3], "navigatorPaneVisible": false, "navigatorPaneWidth": 300,
        "utilitiesPaneVisible": false, "timelinePaneHeight": 180, "timelinePlayheadPosition": 1200,
        "selectedAnimationIdentifier": "ABC", "timelineScrollOffset": [1, 2], "unknownMember": true
    })")
                .object();
}

// Goes through text so that fromData runs the parser as well as the member checks.
QByteArray bytesOf(const JsonObject& object) { return platform::JsonWriter::write(JsonValue(object)); }

// Uses EXPECT throughout, so one call reports every member that differs. Failures point at these
// lines and not at the caller, which is why the table loop below adds a trace label.
void expectDefaults(const ZLProjectPreferences& p)
{
    EXPECT_TRUE(p.isNewProject());
    EXPECT_EQ(p.timelineZoomLevel(), 6.0);
    EXPECT_EQ(p.canvasZoomLevel(), 1.0);
    EXPECT_EQ(p.canvasScrollOffset(), QPointF(0, 0));
    EXPECT_TRUE(p.navigatorPaneVisible());
    EXPECT_EQ(p.navigatorPaneWidth(), 250.0);
    EXPECT_TRUE(p.utilitiesPaneVisible());
    EXPECT_EQ(p.timelinePaneHeight(), 250.0);
    EXPECT_EQ(p.timelinePlayheadPosition(), 0);
    // No selection is an empty optional, which is distinct from an empty string.
    EXPECT_EQ(p.selectedAnimationIdentifier(), std::nullopt);
    EXPECT_EQ(p.timelineScrollOffset(), QPointF(0, 0));
    EXPECT_EQ(p.defaultEasingMode(), ZLPropertyKeyframeEasingMode::Linear);
    EXPECT_EQ(p.project(), nullptr);
}

TEST(ZLProjectPreferencesTest, DefaultsAndMissingData)
{
    expectDefaults(ZLProjectPreferences());
    // Dereferenced without a check: fromData has to return an object even when there is no data.
    expectDefaults(*ZLProjectPreferences::fromData(std::nullopt));
}

TEST(ZLProjectPreferencesTest, WrittenAndReadBackGivesTheSameStoredFields)
{
    // Each setter gets a value other than the default, so a member lost on the way out or back
    // shows up. The fractions are exact in binary, which lets the doubles be compared with
    // EXPECT_EQ.
    ZLProjectPreferences p;
    p.setIsNewProject(false);
    p.setTimelineZoomLevel(2.25);
    p.setCanvasZoomLevel(0.5);
    p.setCanvasScrollOffset(QPointF(12.5, -3));
    p.setNavigatorPaneVisible(false);
    p.setNavigatorPaneWidth(321.5);
    p.setUtilitiesPaneVisible(false);
    p.setTimelinePaneHeight(99);
    // Larger than a 32-bit integer can hold, so narrowing anywhere on the round trip would change
    // it.
    p.setTimelinePlayheadPosition(123456789012);
    p.setSelectedAnimationIdentifier(QStringLiteral("ANIM"));
    p.setTimelineScrollOffset(QPointF(-7, 8.5));
    // Moved away from Linear on purpose; otherwise the last check could not tell a dropped value
    // from a stored one.
    p.setDefaultEasingMode(ZLPropertyKeyframeEasingMode::EaseIn);

    const QByteArray text = platform::encodeJsonRecord(p);
    const auto read = ZLProjectPreferences::fromData(text);
    EXPECT_FALSE(read->isNewProject());
    EXPECT_EQ(read->timelineZoomLevel(), 2.25);
    EXPECT_EQ(read->canvasZoomLevel(), 0.5);
    EXPECT_EQ(read->canvasScrollOffset(), QPointF(12.5, -3));
    EXPECT_FALSE(read->navigatorPaneVisible());
    EXPECT_EQ(read->navigatorPaneWidth(), 321.5);
    EXPECT_FALSE(read->utilitiesPaneVisible());
    EXPECT_EQ(read->timelinePaneHeight(), 99);
    EXPECT_EQ(read->timelinePlayheadPosition(), 123456789012);
    EXPECT_EQ(read->selectedAnimationIdentifier(), QStringLiteral("ANIM"));
    EXPECT_EQ(read->timelineScrollOffset(), QPointF(-7, 8.5));
    EXPECT_EQ(read->defaultEasingMode(), ZLPropertyKeyframeEasingMode::Linear) << "the easing mode is not stored";
}

TEST(ZLProjectPreferencesTest, TheFileHoldsTheElevenMembersAsTheirJSONTypes)
{
    ZLProjectPreferences p;
    p.setCanvasScrollOffset(QPointF(12.5, -3));
    // Kept in a named variable because the reference on the next line points into it.
    const JsonValue read = platform::JsonReader::parse(platform::encodeJsonRecord(p));
    const JsonObject& object = *read.object();
    QStringList keys;
    for (const auto& member : object)
        keys.append(member.key);
    // The list comparison depends on order. Ten keys are expected here; the eleventh member, the
    // selection, is written only once it is set.
    EXPECT_EQ(keys, (QStringList{"canvasScrollOffset", "canvasZoomLevel", "isNewProject", "navigatorPaneVisible",
                                 "navigatorPaneWidth", "timelinePaneHeight", "timelinePlayheadPosition",
                                 "timelineScrollOffset", "timelineZoomLevel", "utilitiesPaneVisible"}))
        << "sorted keys; no selectedAnimationIdentifier member while none is selected";
    // A point is an array of x then y, and a whole number such as -3 is written without a decimal
    // part.
    EXPECT_EQ(platform::JsonWriter::write(object.value("canvasScrollOffset")), "[\n  12.5,\n  -3\n]");
    EXPECT_TRUE(object.value("isNewProject").isBool());
    EXPECT_TRUE(object.value("timelinePlayheadPosition").isInteger());

    p.setSelectedAnimationIdentifier(QStringLiteral("X"));
    EXPECT_EQ(p.toJson().string("selectedAnimationIdentifier"), QStringLiteral("X"));
}

TEST(ZLProjectPreferencesTest, UnknownMembersAreIgnoredAndTheSelectionMayBeNullOrMissing)
{
    JsonObject object = completeObject();
    auto read = ZLProjectPreferences::fromData(bytesOf(object));
    EXPECT_EQ(read->selectedAnimationIdentifier(), QStringLiteral("ABC"));
    EXPECT_EQ(read->timelinePlayheadPosition(), 1200);

    // Replaces "ABC" with an explicit null, which must read the same as leaving the member out.
    object.insert("selectedAnimationIdentifier", JsonValue());
    read = ZLProjectPreferences::fromData(bytesOf(object));
    // The default is true, so false proves that the null selection did not make the whole record
    // fall back.
    EXPECT_FALSE(read->isNewProject());
    EXPECT_EQ(read->selectedAnimationIdentifier(), std::nullopt);

    object.remove("selectedAnimationIdentifier");
    read = ZLProjectPreferences::fromData(bytesOf(object));
    EXPECT_FALSE(read->isNewProject());
    EXPECT_EQ(read->selectedAnimationIdentifier(), std::nullopt);
}

TEST(ZLProjectPreferencesTest, AnyBadMemberGivesAllDefaults)
{
    struct Case {
        const char* label;
        // Receives a fresh copy of the complete object, so the cases do not affect one another.
        std::function<void(JsonObject&)> spoil;
    };
    // The two playhead cases fail for different reasons: 12.5 is not whole, while 1e30 is whole
    // but beyond a 64-bit integer, which ends near 9.2e18. Flags and numbers do not convert into
    // each other, and a point needs exactly two numbers.
    const std::vector<Case> cases = {
        {"missing scroll offset", [](JsonObject& o) { o.remove("timelineScrollOffset"); }},
        {"missing flag", [](JsonObject& o) { o.remove("isNewProject"); }},
        {"null required member", [](JsonObject& o) { o.insert("canvasZoomLevel", JsonValue()); }},
        {"fractional playhead", [](JsonObject& o) { o.insert("timelinePlayheadPosition", 12.5); }},
        {"playhead out of range", [](JsonObject& o) { o.insert("timelinePlayheadPosition", 1e30); }},
        {"number as flag", [](JsonObject& o) { o.insert("navigatorPaneVisible", 1); }},
        {"string as number", [](JsonObject& o) { o.insert("navigatorPaneWidth", "250"); }},
        {"flag as number", [](JsonObject& o) { o.insert("timelineZoomLevel", true); }},
        {"point of one number", [](JsonObject& o) { o.insert("canvasScrollOffset", JsonArray{1}); }},
        {"point of three numbers", [](JsonObject& o) { o.insert("canvasScrollOffset", JsonArray{1, 2, 3}); }},
        {"point of strings", [](JsonObject& o) { o.insert("canvasScrollOffset", JsonArray{"1", "2"}); }},
        {"point as object", [](JsonObject& o) { o.insert("timelineScrollOffset", JsonObject{{"x", 1}, {"y", 2}}); }},
        {"number as identifier", [](JsonObject& o) { o.insert("selectedAnimationIdentifier", 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JsonObject object = completeObject();
        c.spoil(object);
        expectDefaults(*ZLProjectPreferences::fromData(bytesOf(object)));
        // The same object given to fromJson throws; fromData is the entry point that turns the
        // failure into defaults.
        EXPECT_THROW(ZLProjectPreferences::fromJson(object), ZLProjectPreferences::DecodingError);
    }
    // Covers text that does not parse and valid JSON whose top level is not an object. The last
    // text lacks its closing brace, and its false flag must not leak into the result.
    for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"isNewProject\": false"})
        expectDefaults(*ZLProjectPreferences::fromData(QByteArray(text)));
}

TEST(ZLProjectPreferencesTest, AnIntegralPlayheadWrittenAsAFloatIsAccepted)
{
    JsonObject object = completeObject();
    // The text is edited because the writer drops the decimal part of whole numbers. "1200" occurs
    // only in the playhead, so nothing else changes.
    const QByteArray text = bytesOf(object).replace("1200", "1200.0");
    EXPECT_EQ(ZLProjectPreferences::fromData(text)->timelinePlayheadPosition(), 1200);
}

} // namespace

// A pane size that no window could have (a damaged or hand-edited package) reads as the default,
// and only that member: the window converts the sizes to whole points.
TEST(ZLProjectPreferencesTest, PaneSizesOutsideTheirRangeReadAsTheDefault)
{
    struct Case {
        double stored;
        double read;
    };
    // Both ends of the range are included: 0 and the maximum are kept, while -5 and the maximum
    // plus 1 are not. Values outside are not clamped, so 1e300 gives 250 and not the maximum.
    const Case cases[] = {
        {1e300, 250.0}, {-5.0, 250.0}, {ZLProjectPreferences::maximumPaneSize + 1.0, 250.0},
        {ZLProjectPreferences::maximumPaneSize, ZLProjectPreferences::maximumPaneSize}, {0.0, 0.0}, {321.5, 321.5},
    };
    for (const Case& c : cases) {
        JsonObject object = completeObject();
        // One stored value goes into both pane members, replacing 300 and 180, so a result of 250
        // can only come from the fallback.
        object.insert(QStringLiteral("navigatorPaneWidth"), JsonValue(c.stored));
        object.insert(QStringLiteral("timelinePaneHeight"), JsonValue(c.stored));
        const auto read = ZLProjectPreferences::fromData(bytesOf(object));
        EXPECT_EQ(read->navigatorPaneWidth(), c.read) << c.stored;
        EXPECT_EQ(read->timelinePaneHeight(), c.read) << c.stored;
        // 3.5 comes from the stored object; a full fallback would give 6.
        EXPECT_EQ(read->timelineZoomLevel(), 3.5) << "the other members are kept";
    }
}

// A canvas zoom no editor could have set (a damaged or hand-edited package) reads as 1, and the
// editor takes no such magnification from anywhere else either.
TEST(ZLProjectPreferencesTest, CanvasZoomLevelsOutsideTheirRangeReadAsTheDefault)
{
    struct Case {
        double stored;
        double read;
    };
    // Unlike a pane size, a zoom of 0 is refused. The maximum itself is accepted, and 1 percent
    // above it already reads as 1.
    const Case cases[] = {
        {1e300, 1.0}, {1e6, 1.0}, {-2.0, 1.0}, {0.0, 1.0}, {ZLProjectPreferences::maximumCanvasZoomLevel * 1.01, 1.0},
        {ZLProjectPreferences::minimumCanvasZoomLevel / 2, 1.0}, {0.05, 0.05}, {10.0, 10.0},
        {ZLProjectPreferences::maximumCanvasZoomLevel, ZLProjectPreferences::maximumCanvasZoomLevel},
    };
    for (const Case& c : cases) {
        JsonObject object = completeObject();
        object.insert(QStringLiteral("canvasZoomLevel"), JsonValue(c.stored));
        const auto read = ZLProjectPreferences::fromData(bytesOf(object));
        EXPECT_EQ(read->canvasZoomLevel(), c.read) << c.stored;
        EXPECT_EQ(read->timelineZoomLevel(), 3.5) << "the other members are kept";
        // A change to the range on one side only makes this line or the stored-value check above
        // fail.
        EXPECT_EQ(ZaltroEditor::usableMagnification(c.stored), c.read) << c.stored;
    }
    // JSON has no number for NaN or infinity, so these go straight to the editor's check. NaN
    // compares false with everything, so a test that only rejects values below the minimum or
    // above the maximum would let it through.
    EXPECT_EQ(ZaltroEditor::usableMagnification(std::nan("")), 1.0);
    EXPECT_EQ(ZaltroEditor::usableMagnification(-std::numeric_limits<double>::infinity()), 1.0);
}
