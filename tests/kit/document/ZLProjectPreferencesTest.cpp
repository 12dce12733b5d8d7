#include "kit/document/ZLProjectPreferences.h"
#include "media/utilities/QFFileWrapperJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject completeObject()
{
    return QJsonDocument::fromJson(R"({
        "isNewProject": false, "timelineZoomLevel": 3.5, "canvasZoomLevel": 0.25,
        "canvasScrollOffset": [12.5, -3], "navigatorPaneVisible": false, "navigatorPaneWidth": 300,
        "utilitiesPaneVisible": false, "timelinePaneHeight": 180, "timelinePlayheadPosition": 1200,
        "selectedAnimationIdentifier": "ABC", "timelineScrollOffset": [1, 2], "unknownMember": true
    })")
        .object();
}

QByteArray bytesOf(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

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
    EXPECT_EQ(p.selectedAnimationIdentifier(), std::nullopt);
    EXPECT_EQ(p.timelineScrollOffset(), QPointF(0, 0));
    EXPECT_EQ(p.defaultEasingMode(), ZLPropertyKeyframeEasingMode::Linear);
    EXPECT_EQ(p.project(), nullptr);
}

TEST(ZLProjectPreferencesTest, DefaultsAndMissingData)
{
    expectDefaults(ZLProjectPreferences());
    expectDefaults(*ZLProjectPreferences::fromData(std::nullopt));
}

TEST(ZLProjectPreferencesTest, WrittenAndReadBackGivesTheSameStoredFields)
{
    ZLProjectPreferences p;
    p.setIsNewProject(false);
    p.setTimelineZoomLevel(2.25);
    p.setCanvasZoomLevel(0.5);
    p.setCanvasScrollOffset(QPointF(12.5, -3));
    p.setNavigatorPaneVisible(false);
    p.setNavigatorPaneWidth(321.5);
    p.setUtilitiesPaneVisible(false);
    p.setTimelinePaneHeight(99);
    p.setTimelinePlayheadPosition(123456789012);
    p.setSelectedAnimationIdentifier(QStringLiteral("ANIM"));
    p.setTimelineScrollOffset(QPointF(-7, 8.5));
    p.setDefaultEasingMode(ZLPropertyKeyframeEasingMode::EaseIn);

    const QByteArray text = qf_encodeTypedJSON(p.encodeJSON());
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
    const QJsonObject object = QJsonDocument::fromJson(qf_encodeTypedJSON(p.encodeJSON())).object();
    EXPECT_EQ(object.keys(), (QStringList{"canvasScrollOffset", "canvasZoomLevel", "isNewProject", "navigatorPaneVisible",
                                          "navigatorPaneWidth", "timelinePaneHeight", "timelinePlayheadPosition",
                                          "timelineScrollOffset", "timelineZoomLevel", "utilitiesPaneVisible"}))
        << "no selectedAnimationIdentifier member while none is selected";
    EXPECT_EQ(object.value("canvasScrollOffset").toArray(), (QJsonArray{12.5, -3}));
    EXPECT_TRUE(object.value("isNewProject").isBool());
    EXPECT_EQ(object.value("timelinePlayheadPosition").toVariant().typeId(), QMetaType::LongLong);

    p.setSelectedAnimationIdentifier(QStringLiteral("X"));
    EXPECT_EQ(p.encodeJSON().value("selectedAnimationIdentifier").toString(), QStringLiteral("X"));
}

TEST(ZLProjectPreferencesTest, UnknownMembersAreIgnoredAndTheSelectionMayBeNullOrMissing)
{
    QJsonObject object = completeObject();
    auto read = ZLProjectPreferences::fromData(bytesOf(object));
    EXPECT_EQ(read->selectedAnimationIdentifier(), QStringLiteral("ABC"));
    EXPECT_EQ(read->timelinePlayheadPosition(), 1200);

    object.insert("selectedAnimationIdentifier", QJsonValue::Null);
    read = ZLProjectPreferences::fromData(bytesOf(object));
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
        std::function<void(QJsonObject&)> spoil;
    };
    const std::vector<Case> cases = {
        {"missing scroll offset", [](QJsonObject& o) { o.remove("timelineScrollOffset"); }},
        {"missing flag", [](QJsonObject& o) { o.remove("isNewProject"); }},
        {"null required member", [](QJsonObject& o) { o.insert("canvasZoomLevel", QJsonValue::Null); }},
        {"fractional playhead", [](QJsonObject& o) { o.insert("timelinePlayheadPosition", 12.5); }},
        {"playhead out of range", [](QJsonObject& o) { o.insert("timelinePlayheadPosition", 1e30); }},
        {"number as flag", [](QJsonObject& o) { o.insert("navigatorPaneVisible", 1); }},
        {"string as number", [](QJsonObject& o) { o.insert("navigatorPaneWidth", "250"); }},
        {"flag as number", [](QJsonObject& o) { o.insert("timelineZoomLevel", true); }},
        {"point of one number", [](QJsonObject& o) { o.insert("canvasScrollOffset", QJsonArray{1}); }},
        {"point of three numbers", [](QJsonObject& o) { o.insert("canvasScrollOffset", QJsonArray{1, 2, 3}); }},
        {"point of strings", [](QJsonObject& o) { o.insert("canvasScrollOffset", QJsonArray{"1", "2"}); }},
        {"point as object", [](QJsonObject& o) { o.insert("timelineScrollOffset", QJsonObject{{"x", 1}, {"y", 2}}); }},
        {"number as identifier", [](QJsonObject& o) { o.insert("selectedAnimationIdentifier", 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QJsonObject object = completeObject();
        c.spoil(object);
        expectDefaults(*ZLProjectPreferences::fromData(bytesOf(object)));
        EXPECT_THROW(ZLProjectPreferences::decodeJSON(object), ZLProjectPreferences::DecodingError);
    }
    for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"isNewProject\": false"})
        expectDefaults(*ZLProjectPreferences::fromData(QByteArray(text)));
}

TEST(ZLProjectPreferencesTest, AnIntegralPlayheadWrittenAsAFloatIsAccepted)
{
    QJsonObject object = completeObject();
    const QByteArray text = bytesOf(object).replace("1200", "1200.0");
    EXPECT_EQ(ZLProjectPreferences::fromData(text)->timelinePlayheadPosition(), 1200);
}

} // namespace
