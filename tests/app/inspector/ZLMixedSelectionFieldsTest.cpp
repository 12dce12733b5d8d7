// Every numeric field of the inspector follows one rule for a selection of several elements: it
// shows a value only when every selected element shows that same text in it (text sizes: the same
// size), and otherwise is empty and carries the mixed-value mark.
#include "app/inspector/TextPropertyPane.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLPropertyOpacityViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLPropertyScaleViewController.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include <functional>
#include <numbers>

namespace {

using inspectortest::InspectorFixture;

struct Field {
    const char* name;
    bool text; // a field of text elements
    std::function<QLineEdit*(const ZLPropertiesViewController&)> field;
    std::function<void(ZLElement&, double)> set;
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

const Field kFields[] = {
    {"position x", false, [](const auto& i) { return i.positionVC()->positionXField(); },
     [](ZLElement& e, double v) { e.setPosition(QPointF(v, e.position().y())); }},
    {"position y", false, [](const auto& i) { return i.positionVC()->positionYField(); },
     [](ZLElement& e, double v) { e.setPosition(QPointF(e.position().x(), v)); }},
    {"scale x", false, [](const auto& i) { return i.scaleVC()->xScaleField(); },
     [](ZLElement& e, double v) { e.setScale(QPointF(v / 100.0, e.scale().y())); }},
    {"scale y", false, [](const auto& i) { return i.scaleVC()->yScaleField(); },
     [](ZLElement& e, double v) { e.setScale(QPointF(e.scale().x(), v / 100.0)); }},
    {"opacity", false, [](const auto& i) { return i.opacityVC()->opacityField(); },
     [](ZLElement& e, double v) { e.setOpacity(v / 100.0); }},
    {"rotation", false, [](const auto& i) { return i.rotateVC()->rotateField(); },
     [](ZLElement& e, double v) { e.setZRotation(radians(v)); }},
    {"anchor x", false, [](const auto& i) { return i.anchorVC()->anchorXField(); },
     [](ZLElement& e, double v) { e.setAnchorPoint(QPointF(v, e.anchorPoint().y())); }},
    {"anchor y", false, [](const auto& i) { return i.anchorVC()->anchorYField(); },
     [](ZLElement& e, double v) { e.setAnchorPoint(QPointF(e.anchorPoint().x(), v)); }},
    {"text size", true, [](const auto& i) { return i.textVC()->textSizeField(); },
     [](ZLElement& e, double v) { static_cast<ZLTextElement&>(e).setFontSize(v); }},
};

// Values given to the elements (in the field's unit) and what the field must show; an empty
// expectation means mixed.
struct Values {
    std::vector<double> values;
    QString shown;
};

// For each field: values that show alike, values that show differently, and values that differ
// below what the field shows.
struct FieldValues {
    const char* field;
    std::vector<Values> cases;
};

const FieldValues kValues[] = {
    {"position x", {{{10, 10, 10}, "10"}, {{10.2, 10.7, 10.9}, "10"}, {{10, 10, 11}, ""}, {{-3, 3}, ""}}},
    {"position y", {{{35, 35}, "35"}, {{20, 35}, ""}, {{35, 35, 35, 36}, ""}}},
    {"scale x", {{{100, 100}, "100"}, {{123.4, 123.7}, "123"}, {{100, 150}, ""}}},
    {"scale y", {{{30, 30}, "30"}, {{30, 31}, ""}}},
    {"opacity", {{{50, 50}, "50"}, {{50.5, 50.5}, "50.5"}, {{50.5, 50.9}, ""}, {{50, 80}, ""}}},
    {"rotation", {{{30, 30}, "30"}, {{45.25, 45.25}, "45.25"}, {{45.2, 45.7}, ""}, {{0, 90}, ""}}},
    {"anchor x", {{{0.25, 0.25}, "0.25"}, {{0.25, 0.75}, ""}}},
    {"anchor y", {{{0.5, 0.5, 0.5}, "0.5"}, {{0.5, 0.5, 0.6}, ""}}},
    // Text sizes compare as stored, as the text pane's other controls do.
    {"text size", {{{12, 12}, "12"}, {{12.3, 12.3}, "12"}, {{12.3, 12.7}, ""}, {{12, 14}, ""}}},
};

TEST(ZLMixedSelectionFieldsTest, EveryNumericFieldShowsWhatTheSelectionSharesAndMarksWhatItDoesNot)
{
    for (const FieldValues& table : kValues) {
        const Field* field = nullptr;
        for (const Field& candidate : kFields)
            field = QString::fromLatin1(candidate.name) == QString::fromLatin1(table.field) ? &candidate : field;
        ASSERT_NE(field, nullptr) << table.field;
        for (const Values& c : table.cases) {
            SCOPED_TRACE(testing::Message() << table.field << " with " << c.values.size() << " elements, expecting \""
                                            << c.shown.toStdString() << "\"");
            InspectorFixture f;
            std::vector<std::shared_ptr<ZLElement>> elements;
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                const QString name = QStringLiteral("E%1").arg(i);
                elements.push_back(field->text ? f.addText(name) : f.addElement(name, QPointF(40.0 * double(i), 0), QSizeF(10, 10)));
                field->set(*elements.back(), c.values[i]);
            }
            f.select(elements);
            const QLineEdit* shown = field->field(*f.inspector);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->text(), c.shown);
            EXPECT_EQ(shown->placeholderText(), c.shown.isEmpty() ? ZLSharedFieldValue::mixedValueMark() : QString());

            // Once the elements agree the field shows their value and loses the mark.
            for (const auto& element : elements)
                field->set(*element, c.values.front());
            f.settle();
            f.select(elements);
            EXPECT_FALSE(shown->text().isEmpty());
            EXPECT_EQ(shown->placeholderText(), QString());
        }
    }
}

} // namespace
