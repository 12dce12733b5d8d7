// The inspector's shared controls driven with real mouse and key events.
#include "app/inspector/ZLDPropertyPaneSeparator.h"
#include "app/inspector/ZLEventSlider.h"
#include "app/inspector/ZLIncrementIntegerTextFieldDelegate.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLScrubbyLabel.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/inspector/ZLUnitFormatter.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "tests/app/ui/UiTestEvents.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using uitest::mousePress;
using uitest::mouseRelease;
using uitest::sendMouse;

void mouseMove(QWidget* widget, QPoint at) { sendMouse(widget, QEvent::MouseMove, at); }

// Writes all callbacks into one list, so a test can compare their order as well as their values.
class RecordingScrubDelegate : public ZLScrubbyTextFieldDelegate {
public:
    void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField*, float delta) override
    {
        // Formatted as a double, a whole delta prints without decimals, which is why the expected
        // entries read "delta 5" and not "delta 5.0".
        calls << QStringLiteral("delta %1").arg(double(delta));
    }
    void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField*) override { calls << QStringLiteral("start"); }
    void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField*) override { calls << QStringLiteral("end"); }
    QStringList calls;
};

TEST(ZLScrubbyTextFieldTest, ADragReportsStartEachDeltaThenEndAndNeverStartsEditing)
{
    ZLScrubbyTextField field;
    field.resize(80, 22);
    RecordingScrubDelegate delegate;
    field.setScrubDelegate(&delegate);
    field.setText(QStringLiteral("12"));

    mousePress(&field, QPoint(40, 10));
    // The press alone reports nothing, because it may still turn out to be a click. The start is
    // sent with the first movement.
    EXPECT_TRUE(delegate.calls.isEmpty());
    mouseMove(&field, QPoint(45, 10));
    mouseMove(&field, QPoint(43, 11));
    // Deltas are horizontal and measured from the previous event: 40 to 45 gives 5 and 45 to 43
    // gives -2. This last movement is purely vertical, yet it is still reported, as 0, and counted
    // in dragCount().
    mouseMove(&field, QPoint(43, 12));
    mouseRelease(&field, QPoint(43, 12));

    EXPECT_EQ(delegate.calls, (QStringList{"start", "delta 5", "delta -2", "delta 0", "end"}));
    EXPECT_EQ(field.dragCount(), 3);
    EXPECT_FALSE(field.hasSelectedText());
}

TEST(ZLScrubbyTextFieldTest, AClickWithoutDragSelectsTheTextForTypingAndTellsNobody)
{
    QWidget window;
    // The window owns the field and deletes it.
    auto* field = new ZLScrubbyTextField(&window);
    field->resize(80, 22);
    window.show();
    RecordingScrubDelegate delegate;
    field->setScrubDelegate(&delegate);
    field->setText(QStringLiteral("12"));

    // With no movement between press and release the click means typing, so all the text is
    // selected and the next key replaces it.
    uitest::mouseClick(field, QPoint(40, 10));

    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(field->selectedText(), QStringLiteral("12"));
}

// One key press with its expected outcome. The delta is compared only when the key is consumed, so
// the 0 of the other cases is a filler.
struct StepCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
    float delta;
};

TEST(ZLIncrementIntegerTextFieldDelegateTest, ArrowKeysBecomeStepsAndOtherKeysReachTheField)
{
    const StepCase cases[] = {
        {Qt::Key_Up, Qt::NoModifier, true, 1},
        {Qt::Key_Up, Qt::ShiftModifier, true, 10},
        {Qt::Key_Down, Qt::NoModifier, true, -1},
        {Qt::Key_Down, Qt::ShiftModifier, true, -10},
        {Qt::Key_Left, Qt::NoModifier, false, 0},
        {Qt::Key_Right, Qt::NoModifier, false, 0},
    };
    for (const StepCase& c : cases) {
        ZLScrubbyTextField field;
        std::vector<std::pair<QString, float>> deltas;
        ZLIncrementIntegerTextFieldDelegate delegate(
            [&](const QString& identifier, float delta) { deltas.emplace_back(identifier, delta); }, {},
            QStringLiteral("XPosition"));
        field.setDelegate(&delegate);
        field.setText(QStringLiteral("123"));
        // In the middle of "123" the cursor has room on both sides, so Left and Right each have to
        // move it. For a consumed arrow it must stay at 1, which shows that the field never acted
        // on the key.
        field.setCursorPosition(1);

        QTest::keyClick(&field, c.key, c.modifiers);

        SCOPED_TRACE(int(c.key));
        if (c.consumed) {
            ASSERT_EQ(deltas.size(), 1u);
            EXPECT_EQ(deltas[0].first, QStringLiteral("XPosition"));
            EXPECT_EQ(deltas[0].second, c.delta);
            EXPECT_EQ(field.cursorPosition(), 1);
        } else {
            EXPECT_TRUE(deltas.empty());
            EXPECT_NE(field.cursorPosition(), 1);
        }
    }
}

TEST(ZLIncrementIntegerTextFieldDelegateTest, WithoutBlocksTheArrowsAreStillConsumed)
{
    // Both blocks are empty, and calling an empty std::function would throw. The delegate
    // therefore has to check them before use, and it still claims the arrow command.
    ZLIncrementIntegerTextFieldDelegate delegate({}, {}, QStringLiteral("Opacity"));
    ZLScrubbyTextField field;
    EXPECT_TRUE(delegate.controlTextViewDoCommandBySelector(&field, ZLTextCommand::MoveDownAndModifySelection));
    EXPECT_FALSE(delegate.controlTextViewDoCommandBySelector(&field, ZLTextCommand::Other));
    EXPECT_TRUE(delegate.controlTextShouldEndEditing(&field));
}

TEST(ZLIncrementIntegerTextFieldDelegateTest, OnlyEditedTextThatReadsAsANumberIsCommitted)
{
    struct TypedCase {
        QString typed;
        std::optional<int64_t> committed;
    };
    // The whole text must read as a finite number, with blanks around it allowed. Fractions are
    // cut toward zero, so 45.7 gives 45 and -3.9 gives -3. "12abc" has trailing text, "1e400"
    // exceeds the range of a double and "nan" is not finite, so none of them is committed. 5e12 is
    // cut to 2147483647, the largest 32-bit integer.
    const TypedCase cases[] = {
        {"42", 42},       {" 42 ", 42},   {"45.7", 45},    {"-3.9", -3}, {"abc", std::nullopt},
        {"", std::nullopt}, {"12abc", std::nullopt}, {"1e400", std::nullopt}, {"nan", std::nullopt},
        {"5e12", 2147483647},
    };
    for (const TypedCase& c : cases) {
        QWidget window;
        auto* field = new ZLScrubbyTextField(&window);
        window.show();
        std::vector<std::pair<QString, int64_t>> ends;
        ZLIncrementIntegerTextFieldDelegate delegate(
            {}, [&](const QString& identifier, int64_t value) { ends.emplace_back(identifier, value); },
            QStringLiteral("ZRotation"));
        field->setDelegate(&delegate);
        field->setText(QStringLiteral("7"));
        field->selectText();
        // Removes the selected "7", so the typed text stands alone. It also counts as an edit,
        // which makes the case with nothing typed a test of an edited but empty field.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);

        SCOPED_TRACE(c.typed.toStdString());
        if (c.committed) {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0], std::make_pair(QStringLiteral("ZRotation"), *c.committed));
        } else {
            EXPECT_TRUE(ends.empty());
        }
    }
}

TEST(ZLIncrementIntegerTextFieldDelegateTest, LeavingAFieldThatWasNotEditedCommitsNothing)
{
    QWidget window;
    auto* field = new ZLScrubbyTextField(&window);
    auto* other = new ZLScrubbyTextField(&window);
    window.show();
    int ends = 0;
    ZLIncrementIntegerTextFieldDelegate delegate({}, [&](const QString&, int64_t) { ++ends; }, QStringLiteral("Width"));
    field->setDelegate(&delegate);
    field->setText(QStringLiteral("1500"));
    field->selectText();
    // Return and the loss of focus both end editing. The text reads as a number, but it was set by
    // code and not typed, so neither commits it.
    QTest::keyClick(field, Qt::Key_Return);
    other->selectText();
    EXPECT_EQ(ends, 0);
}

class RecordingDataSource : public ZLPropertyIconButtonDataSource {
public:
    // Reads a public flag, so a test can switch the keyframe kind between two looks at the same
    // button.
    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*) override { return instant; }
    bool instant = false;
};

// The press alone decides. A plain QAbstractButton drops the click when the mouse is released
// outside it, but the first case expects one, and the second shows that a release inside cannot
// make up for a press outside.
TEST(ZLPropertyIconButtonTest, ThePressMustLandInTheCircleWhereverTheReleaseHappens)
{
    struct PressCase {
        QPoint press;
        QPoint release;
        bool enabled;
        bool fires;
    };
    const PressCase cases[] = {
        {{16, 16}, {40, 40}, true, true},   // inside, released outside
        {{1, 1}, {16, 16}, true, false},    // corner outside the circle, released inside
        {{16, 16}, {16, 16}, false, false}, // disabled
    };
    for (const PressCase& c : cases) {
        ZLPropertyIconButton button;
        RecordingDataSource source;
        button.setDataSource(&source);
        button.setEnabled(c.enabled);
        int clicks = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
        mousePress(&button, c.press);
        mouseRelease(&button, c.release);
        EXPECT_EQ(clicks, c.fires ? 1 : 0);
        // The pressed state has to be cleared in each case, also when the press was not accepted
        // or the release fell outside.
        EXPECT_FALSE(button.mouseIsDown());
    }
}

TEST(ZLPropertyIconButtonTest, TheCircleAndBadgeFollowStateAndPointer)
{
    ZLPropertyIconButton button;
    RecordingDataSource source;
    button.setDataSource(&source);
    button.setBackgroundColor(Qt::white);
    button.setHighlightColor(QColor(255, 0, 0));
    const QPointF inside(16, 16);
    const QPointF outside(-50, -50);

    // The pointer position is passed in, so the look can be checked without moving a real cursor.
    auto rest = button.appearanceWithPointerAt(outside);
    EXPECT_EQ(rest.circleColor, QColor(Qt::white));
    EXPECT_EQ(rest.drawn, QStringLiteral("icon"));

    auto hovered = button.appearanceWithPointerAt(inside);
    EXPECT_EQ(hovered.circleColor, QColor(255, 0, 0));
    EXPECT_EQ(hovered.drawn, QStringLiteral("keyframe"));

    // The data source is asked again for each look, so the changed flag shows at once without
    // telling the button.
    source.instant = true;
    EXPECT_EQ(button.appearanceWithPointerAt(inside).drawn, QStringLiteral("instant_keyframe"));

    // While the mouse is down the button keeps its keyframe badge even with the pointer outside.
    // The highlight is darkened to half, 255 to 128, and comparing rgb() leaves the alpha out.
    mousePress(&button, QPoint(16, 16));
    auto pressed = button.appearanceWithPointerAt(outside);
    EXPECT_EQ(pressed.circleColor.rgb(), QColor(128, 0, 0).rgb());
    EXPECT_EQ(pressed.drawn, QStringLiteral("instant_keyframe"));
    mouseRelease(&button, QPoint(16, 16));

    // Being disabled wins over hovering: the circle turns fully transparent and the plain icon
    // returns, although the pointer is inside.
    button.setEnabled(false);
    auto disabled = button.appearanceWithPointerAt(inside);
    EXPECT_EQ(disabled.circleColor.alpha(), 0);
    EXPECT_EQ(disabled.drawn, QStringLiteral("icon"));
}

TEST(ZLUnitFormatterTest, NumbersShowInPointsAndTextReadsItsLeadingInteger)
{
    ZLUnitFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(3), QStringLiteral("3pts"));
    // Fractions are cut toward zero and not rounded, so 12.7 gives 12 and -12.7 gives -12. A
    // string is no number to format, even "3", and yields no text.
    EXPECT_EQ(formatter.stringForObjectValue(12.7), QStringLiteral("12pts"));
    EXPECT_EQ(formatter.stringForObjectValue(-12.7), QStringLiteral("-12pts"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("3")), std::nullopt);

    struct ReadCase {
        QString text;
        std::optional<int64_t> value;
    };
    // One leading "pts" and the blanks around it are skipped, then the integer is read and
    // whatever follows it is ignored. "ptspts1" fails because a second prefix is not skipped. A
    // number too large for 64 bits is held at the largest value instead of being refused.
    const ReadCase cases[] = {
        {"15pts", 15}, {"pts15", 15}, {"  pts 15", 15}, {"-4", -4}, {"7 apples", 7},
        {"abc", std::nullopt}, {"", std::nullopt}, {"pts", std::nullopt}, {"ptspts1", std::nullopt},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
    };
    for (const ReadCase& c : cases) {
        int64_t value = -1;
        QString error;
        const bool ok = formatter.getObjectValue(&value, c.text, &error);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ok, c.value.has_value());
        if (c.value) {
            EXPECT_EQ(value, *c.value);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(error, QStringLiteral("Couldn\u2019t convert  to float"));
        }
    }
    // Both output pointers may be null, here with text that fails to read, so the error must not
    // be written blindly.
    EXPECT_FALSE(formatter.getObjectValue(nullptr, QStringLiteral("abc"), nullptr));
}

// Holds a reference to the test's list instead of a list of its own. The slider's action signal is
// written to the same list, which makes the order between the two sources visible. The list must
// outlive the delegate.
class RecordingSliderDelegate : public ZLEventSliderDelegate {
public:
    explicit RecordingSliderDelegate(QStringList& calls) : m_calls(calls) {}
    void sliderDidStartSliding(ZLEventSlider*) override { m_calls << QStringLiteral("start"); }
    void sliderDidEndSliding(ZLEventSlider*) override { m_calls << QStringLiteral("end"); }

private:
    QStringList& m_calls;
};

TEST(ZLEventSliderTest, EveryActionOfADragLiesBetweenStartAndEnd)
{
    QWidget window;
    auto* slider = new ZLEventSlider(&window);
    slider->resize(200, 20);
    window.show();
    QStringList calls;
    RecordingSliderDelegate delegate(calls);
    slider->setEventDelegate(&delegate);
    QObject::connect(slider, &ZLEventSlider::action, [&] { calls << QStringLiteral("action"); });

    // Setting the value from code is silent: neither the delegate nor the action signal fires, so
    // a refresh of the slider is not taken for a user's drag.
    slider->setDoubleValue(0.5);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5);

    // At a value of 0.5 the handle sits in the middle, x = 100 on a slider 200 wide. The press has
    // to hit it for the movement to drag it.
    const QPoint handle = QPoint(slider->width() / 2, 10);
    mousePress(slider, handle);
    mouseMove(slider, handle + QPoint(30, 0));
    mouseRelease(slider, handle + QPoint(30, 0));

    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.first(), QStringLiteral("start"));
    EXPECT_EQ(calls.last(), QStringLiteral("end"));
    // Apart from the first and last entries every call is an action. The number of actions is left
    // open, but the size check above requires at least one.
    EXPECT_EQ(calls.count(QStringLiteral("action")), calls.size() - 2);
    EXPECT_GT(slider->doubleValue(), 0.5);
}

// The label reports only a direction and no distance, so the calls are kept as bare signs.
class RecordingLabelDelegate : public ZLScrubbyLabelDelegate {
public:
    void scrubbyLabelDidStartScrubbing(ZLScrubbyLabel*) override { calls << QStringLiteral("start"); }
    void scrubbyLabelShouldIncrement(ZLScrubbyLabel*) override { calls << QStringLiteral("+"); }
    void scrubbyLabelShouldDecrement(ZLScrubbyLabel*) override { calls << QStringLiteral("-"); }
    void scrubbyLabelDidEndScrubbing(ZLScrubbyLabel*) override { calls << QStringLiteral("end"); }
    QStringList calls;
};

TEST(ZLScrubbyLabelTest, DragDirectionBecomesIncrementOrDecrement)
{
    ZLScrubbyLabel label;
    label.resize(60, 20);
    RecordingLabelDelegate delegate;
    label.setScrubbyDelegate(&delegate);
    mousePress(&label, QPoint(30, 10));
    // Moving from 30 to 34 gives one increment. The next movement changes only y and gives
    // nothing, and going from 34 to 20 gives a single decrement, although it covers 14 points.
    mouseMove(&label, QPoint(34, 10));
    mouseMove(&label, QPoint(34, 12));
    mouseMove(&label, QPoint(20, 12));
    mouseRelease(&label, QPoint(20, 12));
    EXPECT_EQ(delegate.calls, (QStringList{"start", "+", "-", "end"}));
}

TEST(ZLDPropertyPaneSeparatorTest, KeepsItsSizeAndTakesTheThemesDividerColour)
{
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    ZLDPropertyPaneSeparator separator(QSizeF(240, 1));
    EXPECT_EQ(separator.size(), QSize(240, 1));
    // Equal minimum and maximum sizes fix the widget, so a layout can neither stretch nor shrink
    // it.
    EXPECT_EQ(separator.minimumSize(), separator.maximumSize());
    EXPECT_EQ(separator.backgroundColor(), ZLDThemeManager::currentTheme()->propertyPaneDividerColor());

    // The existing separator has to follow the new theme, as it is not built again after the
    // switch.
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Dark"));
    EXPECT_EQ(separator.backgroundColor(), ZLDThemeManager::currentTheme()->propertyPaneDividerColor());
    // The theme manager is shared by the whole process, so Light is selected again to keep the
    // Dark theme out of later tests.
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
}

} // namespace
