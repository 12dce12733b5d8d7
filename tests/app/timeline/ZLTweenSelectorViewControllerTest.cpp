/*
 * Drives the easing chooser as its owner and its user would: modes are set in code or by clicking
 * one of eight buttons, and a recording delegate notes what comes back. Modes run from -1 to 6,
 * and the lit button is read from the buttons themselves, so a stored mode and a wrong display
 * cannot pass for each other. One test puts the chooser on a project document, where the delegate
 * writes the picked mode into the selected keyframes and undo takes it back. The theme manager is
 * shared, so the test that compares colours selects its theme first.
 */
#include "app/timeline/ZLTweenSelectorViewController.h"

#include "app/timeline/ZLEasingStyleButton.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Records what the chooser reports; `onChange` can act on it like a real owner.
class RecordingDelegate : public ZLTweenSelectorViewControllerDelegate {
public:
    void tweenSelectionDidChange(int64_t easingMode) override
    {
        // Stored before the callback runs, so an owner that changes the chooser from inside
        // onChange finds this report already in the list.
        modes.push_back(easingMode);
        if (onChange)
            onChange(easingMode);
    }
    void tweenSelectionShouldDismiss() override { ++dismissals; }

    std::vector<int64_t> modes;
    int dismissals = 0;
    // Empty unless a test sets it, and calling an empty std::function throws, hence the check
    // before the call.
    std::function<void(int64_t)> onChange;
};

// An owner that does not close on modifier keys.
class PlainDelegate : public ZLTweenSelectorViewControllerDelegate {
public:
    // The dismissal callback is left to the base class, which must therefore have a body for it.
    void tweenSelectionDidChange(int64_t) override {}
};

// Asks the button of each mode in turn, so the result is in ascending order. One lit button gives
// one entry, two lit at once would show as two, and a mode without a button gives an empty list.
std::vector<int64_t> selectedStyles(const ZLTweenSelectorViewController& chooser)
{
    std::vector<int64_t> styles;
    for (int64_t mode = -1; mode <= 6; ++mode)
        if (chooser.buttonForMode(mode)->selected())
            styles.push_back(mode);
    return styles;
}

// Paints the widget into an image and reads one pixel. The point is the same spot in both only at
// a device pixel ratio of 1; at 2 the image has twice the pixels each way.
QColor colourAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

} // namespace

TEST(EasingChooser, ButtonsCarryTheirModesAndTheCurrentOneIsSelected)
{
    ZLTweenSelectorViewController chooser;
    // The pairs are written out by hand so that two swapped outlets fail here; a loop over
    // buttonForMode would not notice them.
    const std::pair<ZLEasingStyleButton*, int64_t> outlets[] = {
        {chooser.easingButtonInstant(), -1},  {chooser.easingButtonLinear(), 0},     {chooser.easingButtonIn(), 1},
        {chooser.easingButtonOut(), 2},       {chooser.easingButtonInOut(), 3},      {chooser.easingButtonAnticipate(), 4},
        {chooser.easingButtonOvershoot(), 5}, {chooser.easingButtonAnticOver(), 6},
    };
    for (const auto& [button, mode] : outlets) {
        EXPECT_EQ(button->style(), mode);
    }

    // A fresh chooser fills the current mode's button green.
    ASSERT_TRUE(chooser.selectedButtonColor());
    EXPECT_EQ(*chooser.selectedButtonColor(), QColor::fromRgbF(0, 1, 0));
    // With no mode set yet, mode 0 (linear) is the current one.
    EXPECT_EQ(selectedStyles(chooser), std::vector<int64_t>{0});

    struct Case {
        int64_t mode;
        std::vector<int64_t> selected;
    };
    // Modes without a button are kept as given but light nothing: 7 reads back as 7 with no button
    // selected, which also shows that the button of the case before it, 6, has gone out.
    const Case cases[] = {{-1, {-1}}, {3, {3}}, {6, {6}}, {7, {}}, {-2, {}}, {INT64_MIN, {}}, {INT64_MAX, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        chooser.setEasingMode(c.mode);
        EXPECT_EQ(chooser.easingMode(), c.mode);
        EXPECT_EQ(selectedStyles(chooser), c.selected);
    }

    chooser.setSelectedButtonColor(QColor(Qt::magenta));
    chooser.setEasingMode(2);
    for (const auto& [button, mode] : outlets) {
        // Every button gets the colour, not just the selected one of mode 2.
        EXPECT_EQ(button->selectionColor(), QColor(Qt::magenta));
    }
}

TEST(EasingChooser, ClicksReportTheModeEvenWhenItIsCurrent)
{
    ZLTweenSelectorViewController chooser;
    RecordingDelegate delegate;
    chooser.setDelegate(&delegate);
    chooser.show();

    // Mode 2 is current before its button is clicked, so the leading 2 in the expected list comes
    // from a click that changes nothing. Setting the mode in code reports nothing, or the list
    // would start with two of them.
    chooser.setEasingMode(2);
    QTest::mouseClick(chooser.easingButtonOut(), Qt::LeftButton);
    QTest::mouseClick(chooser.easingButtonAnticipate(), Qt::LeftButton);
    QTest::mouseClick(chooser.easingButtonInstant(), Qt::LeftButton);
    EXPECT_EQ(delegate.modes, (std::vector<int64_t>{2, 4, -1}));
    EXPECT_EQ(selectedStyles(chooser), std::vector<int64_t>{-1});

    // An owner that sets another mode while told is shown afterwards.
    delegate.onChange = [&](int64_t) { chooser.setEasingMode(5); };
    // The click is reported as 1 and the callback then sets 5. Lighting the clicked button after
    // telling the owner would wrongly end on 1.
    QTest::mouseClick(chooser.easingButtonIn(), Qt::LeftButton);
    EXPECT_EQ(delegate.modes.back(), 1);
    EXPECT_EQ(selectedStyles(chooser), std::vector<int64_t>{5});

    // Anything but an easing button is ignored.
    QObject stranger;
    chooser.buttonSelected(&stranger);
    chooser.buttonSelected(nullptr);
    // Three clicks and the one on Ease In make four reports; the two calls above add none.
    EXPECT_EQ(delegate.modes.size(), 4u);
}

TEST(EasingChooser, ShiftOrControlAsksTheOwnerToDismiss)
{
    ZLTweenSelectorViewController chooser;
    RecordingDelegate delegate;
    chooser.setDelegate(&delegate);

    struct Case {
        Qt::KeyboardModifiers held;
        int dismissals;
    };
    // Alt alone does nothing but does not get in the way either: Shift with Alt still counts, so
    // the held keys are tested for Shift or Control being among them, not for being equal to one.
    const Case cases[] = {
        {Qt::NoModifier, 0}, {Qt::AltModifier, 0}, {Qt::ShiftModifier, 1},
        {Qt::ControlModifier, 1}, {Qt::ShiftModifier | Qt::AltModifier, 1},
    };
    for (const Case& c : cases) {
        delegate.dismissals = 0;
        chooser.flagsChanged(c.held);
        EXPECT_EQ(delegate.dismissals, c.dismissals) << int(c.held);
    }

    // From the keyboard: pressing Shift dismisses, releasing it does not.
    delegate.dismissals = 0;
    // No modifier is passed along with the key, yet the press has to count as Shift held.
    QTest::keyPress(&chooser, Qt::Key_Shift);
    EXPECT_EQ(delegate.dismissals, 1);
    QTest::keyRelease(&chooser, Qt::Key_Shift);
    EXPECT_EQ(delegate.dismissals, 1);

    // An owner that does not close stays untouched, and no owner at all is fine.
    PlainDelegate plain;
    chooser.setDelegate(&plain);
    chooser.flagsChanged(Qt::ShiftModifier);
    chooser.setDelegate(nullptr);
    chooser.flagsChanged(Qt::ControlModifier);
    QTest::mouseClick(chooser.easingButtonLinear(), Qt::LeftButton);
    // The chooser has stayed at its starting mode 0 throughout, and a click on that button with
    // nobody to tell leaves it there.
    EXPECT_EQ(chooser.easingMode(), 0);
}

TEST(EasingChooser, ButtonsDrawTheirFillAndFollowTheTheme)
{
    auto& themes = ZLDThemeManager::sharedManager();
    themes.selectThemeWithName(QStringLiteral("Light"));
    ZLTweenSelectorViewController chooser;
    chooser.setSelectedButtonColor(QColor(Qt::red));
    chooser.setEasingMode(3);
    chooser.show();
    testsupport::pumpEvents();

    // The rounded fill shows between the border and the inset icon.
    const QPoint fillPoint(3, 18);
    // Mode 3 is current, so its button has the red selection fill, while the linear one shows the
    // theme's fill at the same spot.
    EXPECT_EQ(colourAt(*chooser.easingButtonInOut(), fillPoint), QColor(Qt::red));
    EXPECT_EQ(colourAt(*chooser.easingButtonLinear(), fillPoint),
              ZLDThemeManager::currentTheme()->easingButtonBackgroundColor());

    // The buttons were built under Light, so matching images after each switch show that they
    // follow the theme. The loop ends on Light, as the test began.
    for (const char* theme : {"Dark", "Light"}) {
        themes.selectThemeWithName(QString::fromLatin1(theme));
        for (int64_t mode = -1; mode <= 6; ++mode) {
            const QString expected = ZLDImage::nameOfImage(ZLDThemeManager::currentTheme()->easeIMGForMode(mode));
            // Two missing names would compare equal, so the expected one is checked first.
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(ZLDImage::nameOfImage(chooser.buttonForMode(mode)->image()), expected) << theme << " " << mode;
        }
    }
}

namespace {

class EasingChooserOnAProject : public ::testing::Test, public shelltest::DocumentFixture {};

} // namespace

TEST_F(EasingChooserOnAProject, AnOwnerWritesTheChosenEasingToTheSelectedKeyframesInOneUndoStep)
{
    const auto project = document->project();
    const auto undo = project->undoManager();
    // The setup stays off the undo stack. Registration has to be back on before the click, or its
    // step would not be recorded.
    undo->disableUndoRegistration();
    const auto element = ZLElement::create();
    project->canvas()->insertSubelement(element, 0);
    const auto animation = project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(animation);
    // The third keyframe shares its property with the first but is never selected, so a write that
    // spread to the whole property would be caught.
    const auto first = ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 10, 400, false);
    const auto second = ZLElementKeyframes::setOpacityAtTimeInMS(*element, 0.2, 800, false);
    const auto untouched = ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 30, 1200, false);
    undo->enableUndoRegistration();
    ASSERT_TRUE(first && second && untouched);
    const auto keyframes = document->keyframeManager();
    keyframes->selectKeyframe(first);
    keyframes->selectKeyframe(second);
    testsupport::pumpEvents();
    const auto stepsBefore = undo->undoStackSummary().size();
    const auto untouchedMode = untouched->easingMode();

    ZLTweenSelectorViewController chooser;
    RecordingDelegate owner;
    owner.onChange = [&](int64_t mode) {
        // The chooser knows nothing of keyframes; the owner applies the mode. The cast relies on
        // the buttons and the enum sharing their numbers: the overshoot button reports 5, which
        // must be Overshoot.
        for (const auto& keyframe : keyframes->selectedKeyframes())
            keyframe->setEasingMode(ZLPropertyKeyframeEasingMode(mode));
    };
    chooser.setDelegate(&owner);
    chooser.show();
    QTest::mouseClick(chooser.easingButtonOvershoot(), Qt::LeftButton);
    testsupport::pumpEvents();

    EXPECT_EQ(first->easingMode(), ZLPropertyKeyframeEasingMode::Overshoot);
    EXPECT_EQ(second->easingMode(), ZLPropertyKeyframeEasingMode::Overshoot);
    EXPECT_EQ(untouched->easingMode(), untouchedMode);
    // Two keyframes changed but the stack grew by one, so the single undo below has to restore
    // both.
    EXPECT_EQ(undo->undoStackSummary().size(), stepsBefore + 1);
    undo->undo();
    EXPECT_NE(first->easingMode(), ZLPropertyKeyframeEasingMode::Overshoot);
    EXPECT_NE(second->easingMode(), ZLPropertyKeyframeEasingMode::Overshoot);
}

// The buttons' tooltips are the names a user reads, not the stored mode names.
TEST(ZLTweenSelectorViewControllerTest, ButtonsShowReadableEasingNames)
{
    ZLTweenSelectorViewController chooser;
    const QStringList expected = {"Instant",    "Linear",    "Ease In",  "Ease Out", "Ease In and Out",
                                  "Anticipate", "Overshoot", "Anticipate and Overshoot"};
    for (int64_t mode = -1; mode <= 6; ++mode) {
        // The list starts at mode -1, hence the shift by one: -1 reads entry 0, Instant, and 6
        // reads entry 7, Anticipate and Overshoot.
        EXPECT_EQ(chooser.buttonForMode(mode)->toolTip(), expected[int(mode + 1)]) << mode;
    }
}
