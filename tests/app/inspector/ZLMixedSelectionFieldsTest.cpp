// What the numeric fields of the inspector show. For a selection of several elements every field
// follows one rule: it shows a value only when every selected element shows that same text in it
// (text sizes: the same size), and otherwise is empty and carries the mixed-value mark. For one
// element: ordinary values read as they always have, small and large ones show their digits
// without an exponent, and what a field shows, typed back, keeps the value.
#include "app/inspector/TextPropertyPane.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLPropertyOpacityViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLPropertyScaleViewController.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using inspectortest::InspectorFixture;

struct Field {
    const char* name;
    bool text; // a field of text elements
    std::function<QLineEdit*(const ZLPropertiesViewController&)> field;
    std::function<void(ZLElement&, double)> set;
    // The element's value in the field's unit.
    std::function<double(const ZLElement&)> get = {};
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

const Field kFields[] = {
    {"position x", false, [](const auto& i) { return i.positionVC()->positionXField(); },
     [](ZLElement& e, double v) { e.setPosition(QPointF(v, e.position().y())); }, [](const ZLElement& e) { return e.position().x(); }},
    {"position y", false, [](const auto& i) { return i.positionVC()->positionYField(); },
     [](ZLElement& e, double v) { e.setPosition(QPointF(e.position().x(), v)); }, [](const ZLElement& e) { return e.position().y(); }},
    {"scale x", false, [](const auto& i) { return i.scaleVC()->xScaleField(); },
     [](ZLElement& e, double v) { e.setScale(QPointF(v / 100.0, e.scale().y())); },
     [](const ZLElement& e) { return e.scale().x() * 100.0; }},
    {"scale y", false, [](const auto& i) { return i.scaleVC()->yScaleField(); },
     [](ZLElement& e, double v) { e.setScale(QPointF(e.scale().x(), v / 100.0)); },
     [](const ZLElement& e) { return e.scale().y() * 100.0; }},
    {"opacity", false, [](const auto& i) { return i.opacityVC()->opacityField(); },
     [](ZLElement& e, double v) { e.setOpacity(v / 100.0); }, [](const ZLElement& e) { return e.opacity() * 100.0; }},
    {"rotation", false, [](const auto& i) { return i.rotateVC()->rotateField(); },
     [](ZLElement& e, double v) { e.setZRotation(radians(v)); },
     [](const ZLElement& e) { return e.zRotation() * 180.0 / std::numbers::pi; }},
    {"anchor x", false, [](const auto& i) { return i.anchorVC()->anchorXField(); },
     [](ZLElement& e, double v) { e.setAnchorPoint(QPointF(v, e.anchorPoint().y())); },
     [](const ZLElement& e) { return e.anchorPoint().x(); }},
    {"anchor y", false, [](const auto& i) { return i.anchorVC()->anchorYField(); },
     [](ZLElement& e, double v) { e.setAnchorPoint(QPointF(e.anchorPoint().x(), v)); },
     [](const ZLElement& e) { return e.anchorPoint().y(); }},
    {"text size", true, [](const auto& i) { return i.textVC()->textSizeField(); },
     [](ZLElement& e, double v) { static_cast<ZLTextElement&>(e).setFontSize(v); }},
};

const Field& fieldNamed(const char* name)
{
    for (const Field& field : kFields) {
        if (QString::fromLatin1(field.name) == QString::fromLatin1(name))
            return field;
    }
    throw std::invalid_argument(name);
}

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
    {"position x", {{{10, 10, 10}, "10"}, {{10.2, 10.7, 10.9}, ""}, {{10.0001, 10.0002}, "10"}, {{10, 10, 11}, ""}, {{-3, 3}, ""}}},
    {"position y", {{{35, 35}, "35"}, {{20, 35}, ""}, {{35, 35, 35, 36}, ""}, {{35.25, 35.25}, "35.25"}}},
    {"scale x", {{{100, 100}, "100"}, {{123.4, 123.7}, ""}, {{123.4, 123.4}, "123.4"}, {{100, 150}, ""}}},
    {"scale y", {{{30, 30}, "30"}, {{30, 31}, ""}}},
    {"opacity", {{{50, 50}, "50"}, {{50.5, 50.5}, "50.5"}, {{50.5, 50.9}, ""}, {{50, 80}, ""}}},
    // A turn that the decimals round to 360 reads 0, as a whole turn does, and so shares it.
    {"rotation", {{{30, 30}, "30"}, {{45.25, 45.25}, "45.25"}, {{45.2, 45.7}, ""}, {{0, 90}, ""}, {{0, 359.9999, 359.9996}, "0"},
                  {{359.9994, 0}, ""}, {{359.9994, 359.999}, "359.999"}}},
    {"anchor x", {{{0.25, 0.25}, "0.25"}, {{0.25, 0.75}, ""}}},
    {"anchor y", {{{0.5, 0.5, 0.5}, "0.5"}, {{0.5, 0.5, 0.6}, ""}}},
    // Text sizes compare as stored, as the text pane's other controls do.
    {"text size", {{{12, 12}, "12"}, {{12.3, 12.3}, "12.3"}, {{12.3, 12.7}, ""}, {{12, 14}, ""}}},
};

TEST(ZLMixedSelectionFieldsTest, EveryNumericFieldShowsWhatTheSelectionSharesAndMarksWhatItDoesNot)
{
    for (const FieldValues& table : kValues) {
        const Field* field = &fieldNamed(table.field);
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

// What a field shows for one value: a field of the selected element, or with "canvas width" and
// "canvas height" one of the canvas with nothing selected.
struct OneValue {
    const char* field;
    double value;
    const char* shown;
};

// Values of one field and the text each shows.
struct FieldTexts {
    const char* field;
    std::vector<std::pair<double, const char*>> texts;
};

std::vector<OneValue> valuesOf(const std::vector<FieldTexts>& table)
{
    std::vector<OneValue> values;
    for (const FieldTexts& row : table) {
        for (const auto& [value, shown] : row.texts)
            values.push_back({row.field, value, shown});
    }
    return values;
}

// The field's text for each value, one new document each; the cases whose field shows another
// text, as "field value: shown, not expected".
std::string differingTexts(const std::vector<OneValue>& cases)
{
    std::string differing;
    for (const OneValue& c : cases) {
        InspectorFixture f;
        const QLineEdit* field = nullptr;
        const QString name = QString::fromLatin1(c.field);
        if (name.startsWith(QStringLiteral("canvas"))) {
            f.undo()->disableUndoRegistration();
            const QSizeF size = f.canvas()->size();
            f.canvas()->setSize(name.endsWith(QStringLiteral("width")) ? QSizeF(c.value, size.height()) : QSizeF(size.width(), c.value));
            f.undo()->enableUndoRegistration();
            f.select({});
            field = name.endsWith(QStringLiteral("width")) ? f.inspector->canvasSizeVC()->widthField()
                                                           : f.inspector->canvasSizeVC()->heightField();
        } else {
            const Field& kind = fieldNamed(c.field);
            const auto element = kind.text ? f.addText(QStringLiteral("E")) : f.addElement(QStringLiteral("E"), QPointF(), QSizeF(10, 10));
            f.undo()->disableUndoRegistration();
            kind.set(*element, c.value);
            f.undo()->enableUndoRegistration();
            f.select({element});
            field = kind.field(*f.inspector);
        }
        if (field->text() != QString::fromUtf8(c.shown))
            differing += std::string(c.field) + " " + QString::number(c.value, 'g', 17).toStdString() + ": \"" + field->text().toStdString()
                         + "\", not \"" + c.shown + "\"\n";
    }
    return differing;
}

// Ordinary values of every numeric field read with up to three decimals and no trailing zeros
// (a whole number as it is), text size and canvas size as well.
TEST(ZLFieldTextsTest, OrdinaryValuesReadWithUpToThreeDecimals)
{
    const std::vector<OneValue> cases = valuesOf({
        {"position x", {{0, "0"}, {10, "10"}, {10.7, "10.7"}, {-3, "-3"}, {-3.6, "-3.6"}, {123.456, "123.456"}, {123.4567, "123.457"}, {1024, "1024"}, {1920.5, "1920.5"}, {-2048.25, "-2048.25"}, {99999, "99999"}, {250000.9, "250000.9"}}},
        {"position y", {{0, "0"}, {35, "35"}, {20.2, "20.2"}, {-0.0, "0"}, {-1, "-1"}, {-1.5, "-1.5"}, {768, "768"}, {16384, "16384"}}},
        {"scale x", {{100, "100"}, {123.4, "123.4"}, {123.7, "123.7"}, {50, "50"}, {30, "30"}, {1, "1"}, {1.5, "1.5"}, {250, "250"}, {1000, "1000"}, {10000, "10000"}, {999999, "999999"}}},
        {"scale y", {{100, "100"}, {-100, "-100"}, {-1.5, "-1.5"}, {29.999999999999996, "30"}, {30.0, "30"}, {75.5, "75.5"}}},
        {"opacity", {{0, "0"}, {50, "50"}, {50.5, "50.5"}, {100, "100"}, {30.5, "30.5"}, {12.345, "12.345"}, {99.9, "99.9"}, {1, "1"}, {0.5, "0.5"}, {0.01, "0.01"}}},
        {"rotation", {{0, "0"}, {45, "45"}, {45.25, "45.25"}, {-90, "270"}, {359.9, "359.9"}, {720, "0"}, {3600, "0"}, {0.001, "0.001"}, {-0.5, "359.5"}, {33.333333, "33.333"}, {359.9996, "0"}, {-0.0004, "0"}, {359.9994, "359.999"}, {359.999, "359.999"}}},
        {"anchor x", {{0, "0"}, {0.25, "0.25"}, {0.5, "0.5"}, {1, "1"}, {-0.5, "-0.5"}, {1.5, "1.5"}, {0.333333, "0.333"}, {0.0001, "0.0001"}, {123456, "123456"}}},
        {"anchor y", {{0, "0"}, {0.5, "0.5"}, {0.75, "0.75"}, {2, "2"}, {-1, "-1"}, {0.1, "0.1"}, {10.125, "10.125"}}},
        {"text size", {{8, "8"}, {12, "12"}, {12.3, "12.3"}, {36, "36"}, {72.9, "72.9"}, {11.98800015449524, "11.988"}, {400, "400"}}},
        {"canvas width", {{1, "1"}, {320, "320"}, {640, "640"}, {1920, "1920"}, {799.2000102996826, "799.2"}, {16384, "16384"}}},
        {"canvas height", {{1, "1"}, {240, "240"}, {1080, "1080"}, {1500.5, "1500.5"}, {199.79999999999998, "199.8"}}},
    });
    EXPECT_EQ(differingTexts(cases), "");
}

// A value the whole number would hide (between -1 and 1, not 0) shows its decimals; a value of a
// million or more shows every digit, with no exponent; what lies below the sixth decimal (the
// remains of binary fractions) reads 0.
TEST(ZLFieldTextsTest, SmallAndLargeValuesShowTheirDigitsWithoutAnExponent)
{
    const std::vector<OneValue> cases = valuesOf({
        {"scale x", {{0.1, "0.1"}, {0.001, "0.001"}, {34100100, "34100100"}}},
        {"scale y", {{-0.25, "-0.25"}, {34100101, "34100101"}}},
        {"position x", {{0.5, "0.5"}, {1e-14, "0"}, {16777217, "16777217"}}},
        {"position y", {{-0.75, "-0.75"}, {-1e-14, "0"}, {-2147483647, "-2147483647"}}},
        {"opacity", {{0.00001, "0.00001"}}},
        // -36000000: turned back by whole turns, the remains of the division by 360 degrees.
        {"rotation", {{0.00002, "0.00002"}, {1e-15, "0"}, {-36000000, "0"}}},
        {"anchor x", {{0.0000123, "0.000012"}, {-0.0000004, "0"}}},
        {"anchor y", {{1e7, "10000000"}}},
    });
    EXPECT_EQ(differingTexts(cases), "");
}

// Generated values of a field, in its unit: whole numbers, halves and tenths, numbers of every
// size from a hundred-millionth up with up to nine significant digits, and numbers that only six
// decimals or more show, each within the field's range.
std::vector<double> generatedFieldValues(std::mt19937& random, double lowest, double highest)
{
    std::vector<double> values {0.0, 1.0, 0.5, 1.5, 10.7, 123.4};
    std::uniform_int_distribution<int> exponent(-8, 7);
    std::uniform_int_distribution<int> digits(1, 9);
    std::uniform_int_distribution<int> form(0, 3);
    for (int i = 0; i < 24; ++i) {
        const int e = exponent(random);
        const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(random);
        const double scale = std::pow(10.0, digits(random) - 1);
        double value = 0.0;
        switch (form(random)) {
        case 0: value = std::round(mantissa * scale); break;                       // whole
        case 1: value = std::round(mantissa * scale) / 2.0; break;                 // halves
        case 2: value = std::round(mantissa * scale) / 10.0; break;                // tenths
        default: value = std::round(mantissa * scale) / scale * std::pow(10.0, e); // any size
        }
        if (random() % 2)
            value = -value;
        values.push_back(value);
    }
    values.push_back(1e-9);
    values.push_back(-3e-12);
    std::vector<double> kept;
    for (const double value : values) {
        if (value >= lowest && value <= highest)
            kept.push_back(value);
    }
    return kept;
}

// What a field shows, typed back into it, is taken exactly as it reads, over generated values of
// every number field: the field shows the same text again, and the model holds the number the
// text reads, converted to the model's unit as the field converts it, with no tolerance. A scale
// that is not 0 never reads 0 (typed back, it would collapse the element).
TEST(ZLFieldTextsTest, WhatAFieldShowsTypedBackKeepsItsValue)
{
    const double pi = std::numbers::pi;
    const struct {
        const char* field;
        double lowest, highest;
        // The model's value, and what it must be for a typed number.
        std::function<double(const ZLElement&)> held;
        std::function<double(double)> taken;
    } cases[] = {
        // Within the largest number a field takes (see ZLDFieldValuesTest for values past it).
        {"position x", -1e6, 1e6, [](const ZLElement& e) { return e.position().x(); }, [](double v) { return v; }},
        {"position y", -1e6, 1e6, [](const ZLElement& e) { return e.position().y(); }, [](double v) { return v; }},
        {"scale x", -1e6, 1e6, [](const ZLElement& e) { return e.scale().x(); }, [](double v) { return v / 100.0; }},
        {"scale y", -1e6, 1e6, [](const ZLElement& e) { return e.scale().y(); }, [](double v) { return v / 100.0; }},
        {"opacity", 0, 100, [](const ZLElement& e) { return e.opacity(); }, [](double v) { return v / 100.0; }},
        {"rotation", -720, 720, [](const ZLElement& e) { return e.zRotation(); }, [pi](double v) { return v * pi / 180.0; }},
        {"anchor x", -1e4, 1e4, [](const ZLElement& e) { return e.anchorPoint().x(); }, [](double v) { return v; }},
        {"anchor y", -1e4, 1e4, [](const ZLElement& e) { return e.anchorPoint().y(); }, [](double v) { return v; }},
        {"text size", 1, 400, [](const ZLElement& e) { return static_cast<const ZLTextElement&>(e).fontSize(); },
         [](double v) { return v; }},
        {"canvas width", 1, 20000, nullptr, [](double v) { return v; }},
        {"canvas height", 1, 20000, nullptr, [](double v) { return v; }},
    };
    std::mt19937 random(93005);
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.field);
        const bool canvasField = name.startsWith(QStringLiteral("canvas"));
        const bool width = name.endsWith(QStringLiteral("width"));
        InspectorFixture f;
        std::shared_ptr<ZLElement> element;
        ZLScrubbyTextField* field = nullptr;
        std::function<void(double)> set;
        std::function<double()> held;
        if (canvasField) {
            f.select({});
            field = width ? f.inspector->canvasSizeVC()->widthField() : f.inspector->canvasSizeVC()->heightField();
            set = [&f, width](double v) {
                const QSizeF size = f.canvas()->size();
                f.canvas()->setSize(width ? QSizeF(v, size.height()) : QSizeF(size.width(), v));
            };
            held = [&f, width] { return width ? f.canvas()->size().width() : f.canvas()->size().height(); };
        } else {
            const Field& kind = fieldNamed(c.field);
            element = kind.text ? f.addText(QStringLiteral("E")) : f.addElement(QStringLiteral("E"), QPointF(), QSizeF(10, 10));
            f.select({element});
            field = static_cast<ZLScrubbyTextField*>(kind.field(*f.inspector));
            set = [&kind, element](double v) { kind.set(*element, v); };
            held = [&c, element] { return c.held(*element); };
        }
        ASSERT_NE(field, nullptr) << c.field;
        for (const double value : generatedFieldValues(random, c.lowest, c.highest)) {
            SCOPED_TRACE(testing::Message() << c.field << " " << QString::number(value, 'g', 17).toStdString());
            f.undo()->disableUndoRegistration();
            set(value);
            f.undo()->enableUndoRegistration();
            f.settle();
            const QString shown = field->text();
            ASSERT_FALSE(shown.isEmpty());
            if (name.startsWith(QStringLiteral("scale")) && value != 0.0) {
                EXPECT_NE(shown, QStringLiteral("0")) << "a scale that is not 0 reads 0";
            }
            // Set apart first, so that the typed text has to bring the value back.
            f.undo()->disableUndoRegistration();
            set(c.highest);
            f.undo()->enableUndoRegistration();
            f.settle();
            inspectortest::type(field, shown);
            f.settle();
            EXPECT_EQ(field->text(), shown) << "typed back, the field shows another text";
            const double typed = QLocale::c().toDouble(shown);
            EXPECT_EQ(held(), c.taken(typed)) << "shown \"" << shown.toStdString() << "\"";
        }
    }
}

// Numbers at the edges of what a field shows: around every half of a thousandth (where the text
// turns to the next), around the nearest to 0 that three decimals show, and past the largest a
// field takes; each also one representable number either side.
std::vector<double> numbersAtShownEdges(std::mt19937& random)
{
    std::vector<double> edges {0.0005, 0.0015, 0.0004999, 1e-7, 0.123456, 359.9995, 359.99949999999995, 1e6, 1e6 + 0.0004,
                               1e6 + 0.5, 999999.9995, 1e15, 12345678.9, 0.0};
    std::uniform_int_distribution<long long> thousandths(-1'000'000'000LL, 1'000'000'000LL);
    std::uniform_int_distribution<int> digits(0, 9);
    for (int i = 0; i < 400; ++i) {
        // Whole thousandths of every size, from a thousandth up to the bound.
        const long long whole = thousandths(random) / static_cast<long long>(std::pow(10.0, digits(random)));
        edges.push_back((double(whole) + 0.5) / 1000.0);
        edges.push_back(double(whole) / 1000.0 + std::uniform_real_distribution<double>(-0.0006, 0.0006)(random));
    }
    std::vector<double> numbers;
    for (const double edge : edges) {
        for (const double sign : {1.0, -1.0}) {
            const double number = sign * edge;
            numbers.push_back(number);
            numbers.push_back(std::nextafter(number, std::numeric_limits<double>::infinity()));
            numbers.push_back(std::nextafter(number, -std::numeric_limits<double>::infinity()));
        }
    }
    return numbers;
}

// What a field takes for a number is what the text it shows for it reads, and a selection shares
// a field exactly when its numbers show the same text, in every format, however those are worked
// out: over numbers on both sides of where the text changes.
TEST(ZLFieldTextsTest, TakenNumbersAndSharedTextsFollowTheShownText)
{
    using Format = ZLSharedFieldValue::Format;
    std::mt19937 random(44);
    const std::vector<double> numbers = numbersAtShownEdges(random);
    const double bound = ZLSharedFieldValue::kLargestTaken;
    for (const Format format : {Format::floatNumber, Format::nonZeroFloatNumber}) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const double number = numbers[i];
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << QString::number(number, 'g', 17).toStdString());
            const QString text = ZLSharedFieldValue::textOf(std::clamp(number, -bound, bound), format);
            EXPECT_EQ(ZLSharedFieldValue::takenNumber(number, format), QLocale::c().toDouble(text)) << "shown \"" << text.toStdString() << "\"";
            // Beside its neighbours in the list (the same edge, one representable number away) and
            // beside a number of another edge.
            for (const double other : {numbers[(i + 1) % numbers.size()], numbers[(i + 2) % numbers.size()], numbers[(i * 7 + 5) % numbers.size()]}) {
                ZLSharedFieldValue shared(format);
                shared.add(number);
                shared.add(number);
                shared.add(other);
                EXPECT_EQ(shared.shared(), ZLSharedFieldValue::textOf(number, format) == ZLSharedFieldValue::textOf(other, format))
                    << "beside " << QString::number(other, 'g', 17).toStdString();
            }
        }
    }
}

} // namespace
