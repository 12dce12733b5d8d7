// A theme chosen while windows are open reaches every widget at once: the timeline's element
// rows, the stacking-order list of the inspector and the radio buttons of a dark sheet.
#include "app/inspector/ZLPropertyZPositionViewController.h"
#include "app/ui/controls/TimelineElementTableViewCell.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/theme/ZLDThemeDark.h"
#include "app/ui/theme/ZLDThemeLight.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "tests/app/inspector/InspectorTestSupport.h"
#include "tests/app/timeline/TimelineTestSupport.h"

#include <QRadioButton>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

namespace {

// Leaves the light theme, the default, in place for the tests that follow.
struct LightThemeAfterwards {
    ~LightThemeAfterwards() { ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light")); }
};

void selectTheme(const char* name)
{
    ZLDThemeManager::sharedManager().selectThemeWithName(QString::fromLatin1(name));
    testsupport::pumpEvents();
}

} // namespace

TEST(ZLDLiveThemeSwitch, TimelineRowNamesTakeTheNewThemesColours)
{
    const LightThemeAfterwards restore;
    selectTheme("Light");
    timelinetest::PaneFixture fx;
    auto a = fx.addElement(QStringLiteral("A"), {100, 100}, {40, 40});
    auto b = fx.addElement(QStringLiteral("B"), {200, 100}, {40, 40});
    // The timeline lists the elements that have keyframes.
    fx.xKeyframe(a, 500, 120);
    fx.xKeyframe(b, 500, 220);
    // Rows selected and deselected in the light theme keep the colours it gave their names.
    fx.selection()->selectElement(a);
    testsupport::pumpEvents();
    fx.selection()->selectElements({b});
    testsupport::pumpEvents();

    selectTheme("Dark");
    const ZLDThemeDark dark;
    ASSERT_NE(dark.elementNameCellTextColor(), ZLDThemeLight().elementNameCellTextColor());
    int checked = 0;
    for (const auto* cell : fx.pane.labelTableView()->findChildren<TimelineElementTableViewCell*>()) {
        const auto* row = qobject_cast<const ZLTableRowView*>(cell->parentWidget());
        if (!row || !cell->isVisible())
            continue;
        SCOPED_TRACE(cell->layerName()->text().toStdString());
        const QColor expected = row->isSelected() ? dark.elementNameHighlightCellTextColor() : dark.elementNameCellTextColor();
        EXPECT_EQ(cell->layerName()->palette().color(QPalette::Text), expected);
        ++checked;
    }
    EXPECT_EQ(checked, 3) << "the canvas and both elements";
}

TEST(ZLDLiveThemeSwitch, StackingOrderListTakesTheNewThemesBackground)
{
    const LightThemeAfterwards restore;
    selectTheme("Light");
    inspectortest::InspectorFixture fx;
    const QListWidget* list = fx.inspector->zPositionVC()->tableView();
    ASSERT_EQ(list->palette().color(QPalette::Base), ZLDThemeLight().zPositionTableCellBackgroundColor());
    selectTheme("Dark");
    EXPECT_EQ(list->palette().color(QPalette::Base), ZLDThemeDark().zPositionTableCellBackgroundColor());
    selectTheme("Light");
    EXPECT_EQ(list->palette().color(QPalette::Base), ZLDThemeLight().zPositionTableCellBackgroundColor());
}

// An unticked radio button on a dark window shows a ring lighter than the window around it.
TEST(ZLDLiveThemeSwitch, UntickedRadioButtonOnADarkWindowShowsItsRing)
{
    const LightThemeAfterwards restore;
    selectTheme("Light");
    selectTheme("Dark");
    QRadioButton button(QStringLiteral("Directory"));
    button.setPalette(ZLDTheme::paletteForAppearance(ZLDWindowAppearance::VibrantDark));
    button.resize(button.sizeHint());
    const QImage picture = button.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect indicator = button.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &button);
    ASSERT_TRUE(indicator.isValid());
    const double scale = double(picture.width()) / button.width();
    int brightest = 0;
    const int y = int(indicator.center().y() * scale);
    for (int x = int(indicator.left() * scale); x <= int(indicator.right() * scale); ++x)
        brightest = std::max(brightest, picture.pixelColor(x, y).lightness());
    const int window = button.palette().color(QPalette::Window).lightness();
    EXPECT_GT(brightest, window + 40) << "ring " << brightest << " on a window of " << window;
}
