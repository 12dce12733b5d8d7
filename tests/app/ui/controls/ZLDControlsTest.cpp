/*
 * Checks the small controls one at a time: each test builds a widget, gives it a size or an
 * element, sends it events and reads its state back. Mouse events go straight to the widget in its
 * own coordinates, not by way of a window. Delegates are recorders that keep who called them, and
 * two tests destroy theirs while it is still set, to show that later clicks reach nobody. The
 * theme is shared by the whole process, so a test that looks at themed values either selects a
 * theme or compares with the current one.
 */
#include "app/ui/controls/ElementCellView.h"
#include "app/ui/controls/SynchronizedScrollView.h"
#include "app/ui/controls/TimelineElementTableViewCell.h"
#include "app/ui/controls/ZLDPopUpButtonCell.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/controls/ZLElidingLabel.h"
#include "app/ui/controls/ZLElementRowAppearance.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/controls/ZLLockButton.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/controls/ZLToggleIconButton.h"
#include "app/ui/controls/ZLVerticallyCenteredTextFieldCell.h"
#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "tests/app/ui/UiTestEvents.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

TEST(ZLDSegmentedControlTest, SegmentsSplitTheWidthWithRoundedOuterEnds)
{
    ZLDSegmentedControl control;
    control.resize(200, 20);
    control.setSegments({ZLDSegmentItem::segmentItemWithTitle("Setup", Qt::blue),
                         ZLDSegmentItem::segmentItemWithTitle("Animate", Qt::red)});
    ASSERT_EQ(control.segmentPaths().size(), 2u);
    // Two segments share the width of 200, so each gets 100 and the second starts where the first
    // ends.
    EXPECT_EQ(control.segmentPaths()[0].path.boundingRect(), QRectF(0, 0, 100, 20));
    EXPECT_EQ(control.segmentPaths()[1].path.boundingRect(), QRectF(100, 0, 100, 20));
    // Rounded at x = 0 and at x = 200, square where the two meet.
    EXPECT_FALSE(control.segmentPaths()[0].path.contains(QPointF(0.5, 0.5)));
    // A point half a pixel in from a corner lies outside the path if that corner is rounded and
    // inside if it is square. The four probes cover one outer corner and one inner corner of each
    // segment.
    EXPECT_TRUE(control.segmentPaths()[0].path.contains(QPointF(99.5, 0.5)));
    EXPECT_FALSE(control.segmentPaths()[1].path.contains(QPointF(199.5, 19.5)));
    EXPECT_TRUE(control.segmentPaths()[1].path.contains(QPointF(100.5, 19.5)));
    // The title is 17 high and centred: (20 - 17) / 2 = 1.5.
    EXPECT_EQ(control.titleRectOfSegment(0), QRectF(0, 1.5, 100, 17));

    control.resize(100, 10);
    control.setSegments({ZLDSegmentItem::segmentItemWithTitle("A", Qt::blue), ZLDSegmentItem::segmentItemWithTitle("B", Qt::blue),
                         ZLDSegmentItem::segmentItemWithTitle("C", Qt::blue)});
    // The width is divided in single precision and then widened. The comparison is exact, so a
    // plain 100.0 / 3.0 would not match.
    EXPECT_EQ(control.segmentPaths()[1].path.boundingRect().width(), double(100.0f / 3.0f));
    // The middle segment starts at about 33.33 and is square on both sides, so a point just inside
    // its top left corner belongs to it.
    EXPECT_TRUE(control.segmentPaths()[1].path.contains(QPointF(33.5, 0.2)));
    // The title keeps its height of 17 in a control only 10 high, so it starts above the top edge:
    // (10 - 17) / 2 = -3.5.
    EXPECT_EQ(control.titleRectOfSegment(0), QRectF(0, -3.5, double(100.0f / 3.0f), 17));
}

TEST(ZLDSegmentedControlTest, ClickSelectsAndSendsTheActionLater)
{
    ZLDSegmentedControl control;
    control.resize(200, 20);
    control.setSegments({ZLDSegmentItem::segmentItemWithTitle("Setup", Qt::blue),
                         ZLDSegmentItem::segmentItemWithTitle("Animate", Qt::red)});
    int actions = 0;
    QObject::connect(&control, &ZLDSegmentedControl::action, [&] { ++actions; });
    // A selection made in code sends no action, even after the event loop has run.
    control.setSelectedSegment(1);
    testsupport::pumpEvents();
    EXPECT_EQ(actions, 0);

    // Being disabled in this sense changes the colours but not the behaviour: the press at x = 50
    // still selects the first segment and still sends the action.
    control.setControlEnabled(false);
    uitest::mousePress(&control, QPoint(50, 10));
    EXPECT_EQ(control.selectedSegment(), 0u);
    EXPECT_EQ(actions, 0); // not inside the press
    // The press only queues the action and the event loop delivers it, so a receiver runs after
    // the press has been handled.
    testsupport::pumpEvents();
    EXPECT_EQ(actions, 1);

    // Outside every path (a rounded corner) still sends the action, selection unchanged.
    uitest::mousePress(&control, QPoint(199, 0));
    testsupport::pumpEvents();
    EXPECT_EQ(actions, 2);
    // The point (199, 0) is in the cut-off corner of the second segment; had it counted as a hit,
    // the selection would now be 1.
    EXPECT_EQ(control.selectedSegment(), 0u);

    // The control is still disabled here, so the selected segment's blue is blended at 0.5 with
    // clear. Enabled again, it is plain blue, while the unselected segment takes the general
    // control colours and not its own red.
    EXPECT_EQ(control.fillColorOfSegment(0), ZLDColor::blended(QColor(Qt::blue), 0.5, ZLDColor::clear()));
    EXPECT_EQ(control.textColorOfSegment(0), ZLDColor::shadowed(ZLDColor::white(), 0.2));
    control.setControlEnabled(true);
    EXPECT_EQ(control.fillColorOfSegment(0), QColor(Qt::blue));
    EXPECT_EQ(control.fillColorOfSegment(1), ZLDColor::controlColor());
    EXPECT_EQ(control.textColorOfSegment(1), ZLDColor::controlTextColor());
    // On the dark theme's dark unselected fill the title is light.
    control.setUnselectedColor(QColor(59, 59, 59));
    // 59 of 255 is a lightness of about 0.23, so dark text would be hard to read on it. The bound
    // leaves the exact light shade open.
    EXPECT_GT(control.textColorOfSegment(1).lightnessF(), 0.8);
}

TEST(ZLToggleIconButtonTest, PressInsideTheCircleThenReleaseAnywhereSends)
{
    ZLToggleIconButton button;
    button.resize(40, 40);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    struct Case {
        QPoint press;
        QPoint release;
        bool enabled;
        int clicks;
    };
    // A circle inside the 40 by 40 button is centred on (20, 20) with a radius of at most 20. Both
    // (1, 1) and (39, 39) are about 26.9 from the centre, so the first two cases show that the
    // press is tested against the circle and the release is not.
    const std::vector<Case> cases = {
        {{1, 1}, {20, 20}, true, 0},   // corner of the square, outside the circle
        {{20, 20}, {39, 39}, true, 1}, // inside, released outside
        {{20, 20}, {20, 20}, false, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        button.setEnabled(c.enabled);
        uitest::mousePress(&button, c.press);
        uitest::mouseRelease(&button, c.release);
        EXPECT_EQ(clicks, c.clicks) << c.press.x() << "," << c.press.y();
        // Holds for refused presses too: none of them may leave the button held down.
        EXPECT_FALSE(button.mouseIsDown());
    }
    EXPECT_EQ(button.state(), ZLToggleIconButton::Off); // the button never changes its own state

    button.setEnabled(true);
    button.setState(ZLToggleIconButton::On);
    button.chooseBackgroundColor();
    EXPECT_EQ(button.backgroundColor(), button.onColor());
    // This step leans on the one before: the fill is already the on colour, and Mixed leaves it as
    // it was.
    button.setState(ZLToggleIconButton::Mixed);
    button.chooseBackgroundColor();
    EXPECT_EQ(button.backgroundColor(), button.onColor()); // mixed keeps the last fill
    // Being disabled outranks the state, which is still Mixed here, and clears the fill.
    button.setEnabled(false);
    button.chooseBackgroundColor();
    EXPECT_EQ(button.backgroundColor(), ZLDColor::clear());
    EXPECT_FALSE(button.onIcon().isNull());
    EXPECT_LE(button.onIcon().width(), 40);
}

TEST(ZLLockButtonTest, IconFollowsPointerAndLockState)
{
    ZLLockButton button;
    button.resize(20, 20);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconDot);
    // The event is made by hand, with local, scene and global positions, so no real pointer has to
    // be over the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconUnlocked);
    uitest::mousePress(&button, QPoint(5, 5));
    // The click comes with the press, before any release, and does not lock the button. Whoever
    // receives it has to call setLocked.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.locked());
    button.setLocked(true);
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconLocked);
    EXPECT_TRUE(button.description().endsWith(QStringLiteral("ZLLockButtonIconLocked>")));
    button.setLocked(false);
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconDot); // even with the pointer still over it
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconDot);
    button.setLocked(true);
    // The locked icon does not depend on the pointer, so leaving does not bring back the dot.
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.iconToDraw(), ZLLockButtonIconLocked);
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    button.render(&canvas); // draws the theme's lock without trouble
}

TEST(ZLDPopUpButtonCellTest, ChevronsFromTheSizeAlone)
{
    const QPainterPath chevrons = ZLDPopUpButtonCell::chevronsForSize(QSizeF(100, 20));
    // Six elements make two chevrons of three points each. In a 100 by 20 cell they are centred on
    // x = 90, ten from the right edge, and keep 2 away from the middle line y = 10: the upper one
    // starts at y = 8 and peaks at 3, the lower one ends at 12.
    ASSERT_EQ(chevrons.elementCount(), 6);
    EXPECT_EQ(QPointF(chevrons.elementAt(0)), QPointF(95, 8));
    EXPECT_EQ(QPointF(chevrons.elementAt(1)), QPointF(90, 3));
    EXPECT_EQ(QPointF(chevrons.elementAt(5)), QPointF(85, 12));
}

class RecordingHeaderDelegate : public ZLHeaderViewActionDelegate {
public:
    void headerViewActionClicked(ZLHeaderView* header) override { clicked.push_back(header); }
    std::vector<ZLHeaderView*> clicked;
};

TEST(ZLHeaderViewTest, LayoutDelegateAndTheme)
{
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    ZLHeaderView header;
    header.resize(300, 24);
    header.show();
    // The 20-pixel squares sit 5 from either end and are centred in the height of 24: (24 - 20) /
    // 2 = 2, and the right one starts at 300 - 5 - 20 = 275.
    EXPECT_EQ(header.titleImageView()->geometry(), QRect(5, 2, 20, 20));
    EXPECT_EQ(header.titleButton()->geometry(), QRect(275, 2, 20, 20));
    EXPECT_EQ(header.titleTextField()->geometry().left(), 30);
    // The title fills what is left, with a gap of 5 to each square: from 25 + 5 = 30 to 275 - 5 =
    // 270. QRect::right() is one less than the real edge, hence the + 1.
    EXPECT_EQ(header.titleTextField()->geometry().right() + 1, 270);
    // The button has its place from the start but stays hidden until there is a delegate to call.
    EXPECT_TRUE(header.titleButton()->isHidden());

    auto delegate = std::make_unique<RecordingHeaderDelegate>();
    header.setActionDelegate(delegate.get());
    EXPECT_FALSE(header.titleButton()->isHidden());
    header.titleButton()->click();
    EXPECT_EQ(delegate->clicked, std::vector<ZLHeaderView*>{&header});
    header.setActionDelegate(delegate.get()); // the same delegate again changes nothing
    EXPECT_FALSE(header.titleButton()->isHidden());
    header.setActionDelegate(nullptr);
    EXPECT_TRUE(header.titleButton()->isHidden());
    header.setActionDelegate(delegate.get());
    // The header is not told of this. It has to find out by itself that the delegate is gone,
    // since a bare pointer would dangle at the next click. Only an explicit null hides the button.
    delegate.reset(); // the button stays, clicks reach nobody
    header.titleButton()->click();
    EXPECT_FALSE(header.titleButton()->isHidden());

    header.setTitle(QStringLiteral("Elements"));
    EXPECT_EQ(header.titleTextField()->text(), QStringLiteral("Elements"));
    EXPECT_EQ(header.backgroundColor(), ZLDThemeManager::currentTheme()->headerColor());
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Dark"));
    // Nothing touched the header since it was built under Light, so the new colour shows that it
    // follows theme switches.
    EXPECT_EQ(header.backgroundColor(), ZLDColor::grey(0.198));
    // Put back because the theme is shared and would carry over into the tests that run after this
    // one.
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
}

// A cell that remembers the background style it was last given. It has to be a
// ZLDBackgroundStyleView as well as a widget for the row to hand it one.
class StyleRecordingCell : public QWidget, public ZLDBackgroundStyleView {
public:
    using QWidget::QWidget;
    ZLDBackgroundStyle backgroundStyle() const override { return style; }
    void setBackgroundStyle(ZLDBackgroundStyle s) override { style = s; }
    ZLDBackgroundStyle style = ZLDBackgroundStyle::Normal;
};

TEST(ZLTableRowViewTest, ColoursDisclosureImagesAndCellStyles)
{
    ZLTableRowView row;
    EXPECT_FALSE(row.fillColor().has_value());
    row.setSelectionColor(QColor(Qt::red));
    row.setUnselectionColor(QColor(Qt::gray));
    EXPECT_EQ(row.fillColor(), QColor(Qt::gray));
    // Nothing registers the cell with the row: being its child is enough for setSelected to reach
    // it, and the row deletes it.
    auto* cell = new StyleRecordingCell(&row);
    row.setSelected(true);
    EXPECT_EQ(row.fillColor(), QColor(Qt::red));
    EXPECT_EQ(cell->style, ZLDBackgroundStyle::Emphasized);
    row.setSelected(false);
    EXPECT_EQ(cell->style, ZLDBackgroundStyle::Normal);

    const auto theme = ZLDThemeManager::currentTheme();
    row.setDisclosureOpenImage(theme->disclosureOpen());
    row.setDisclosureClosedImage(theme->disclosureClosed());
    // A plain green image is easy to tell from the theme's triangles, so one pixel is enough to
    // know which image the button took.
    QImage selectedClosed(4, 4, QImage::Format_ARGB32);
    selectedClosed.fill(Qt::green);
    row.setDisclosureClosedImageSelected(selectedClosed);
    row.setDisclosureOpenImageSelected(theme->disclosureOpenSelected());
    row.setSelected(true);
    // The row has to be selected before the button is added, because addSubview picks the images
    // at that moment. The Off state of the icon is the closed triangle, so it shows the green
    // image.
    auto* disclosure = new QToolButton;
    row.addSubview(disclosure);
    const QImage shown = disclosure->icon().pixmap(QSize(4, 4), QIcon::Normal, QIcon::Off).toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::green));
    row.setSelected(false); // the triangle keeps the images it got
    EXPECT_EQ(disclosure->icon().pixmap(QSize(4, 4), QIcon::Normal, QIcon::Off).toImage().pixelColor(1, 1), QColor(Qt::green));

    ZLTableRowView halfSet;
    halfSet.setSelectionColor(QColor(Qt::red));
    // With neither colour set there is no fill at all, as at the start of the test. Once one is
    // set there is a fill, and the missing colour counts as transparent; this row is not selected
    // and lacks just that one.
    EXPECT_EQ(halfSet.fillColor(), QColor(Qt::transparent));
}

TEST(ZLVerticallyCenteredTextFieldCellTest, EditingFrameUsesWholeLineOffsets)
{
    QFont font;
    font.setPixelSize(12);
    const ZLVerticallyCenteredTextFieldCell cell(QStringLiteral("Name"), font);
    const QFontMetricsF metrics(font);
    const double line = metrics.ascent() + metrics.descent();
    // The offset is rounded down to whole pixels, so the frame never gets lower than the line. For
    // a line of 15 in a frame of 20, 2.5 becomes 2: the frame moves down by 2 and is 16 high.
    const double offset = std::floor((20 - line) / 2);
    EXPECT_EQ(cell.adjustedFrameToVerticallyCenterText(QRectF(3, 10, 50, 20)), QRectF(3, 10 + offset, 50, 20 - 2 * offset));
    // Unlike the editing frame, the title rectangle keeps the full height of its bounds.
    EXPECT_EQ(cell.titleRectForBounds(QRectF(0, 0, 50, 40)).height(), 40.0);
}

// Makes a mask whose own hidden flag decides the mask button's state: in the table below a hidden
// mask gives 2 and a shown one gives 1.
std::shared_ptr<ZLImageElement> maskWithHidden(bool hidden)
{
    auto mask = ZLImageElement::create();
    mask->setHidden(hidden);
    return mask;
}

TEST(ElementCellViewTest, FillsTheRowFromTheElement)
{
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    const auto theme = ZLDThemeManager::currentTheme();
    ZLTableRowView row;
    // Made a child of the row, which deletes it and passes its selection on to it.
    auto* cell = new ElementCellView(&row);

    auto buttonText = ZLTextElement::create();
    // The icon goes by the class type, not the C++ class: this text element must get the button
    // icon.
    buttonText->setClassType(ZLElementClassTypeButton);
    auto locked = ZLGroupElement::create();
    locked->setLocked(true);
    auto hiddenMask = ZLImageElement::create();
    hiddenMask->setMask(maskWithHidden(true));
    auto shownMask = ZLImageElement::create();
    shownMask->setMask(maskWithHidden(false));
    auto canvas = ZLCanvasElement::create();

    struct Case {
        std::shared_ptr<ZLElement> element;
        QString icon;
        double opacity;
        int maskState; // 0: no mask button
    };
    const std::vector<Case> cases = {
        {buttonText, "button_dark", 1.0, 0},
        {locked, "folder_dark", 0.5, 0},
        {hiddenMask, "image_dark", 1.0, 2},
        {shownMask, "image_dark", 1.0, 1},
        {canvas, "", 1.0, 0},
    };
    // One cell goes through all the cases, so each also checks that nothing is left of the one
    // before: the half opacity of the locked group must be gone for the image after it, and the
    // canvas must lose both the icon and the mask button.
    for (const Case& c : cases) {
        c.element->setName(QStringLiteral("name ") + c.icon);
        cell->setRepresentedElement(c.element);
        EXPECT_EQ(cell->layerName()->text(), c.element->name());
        EXPECT_FALSE(cell->layerName()->isReadOnly());
        const QImage icon = cell->itemImage()->pixmap().toImage();
        // The icon's name only says here whether there must be an icon; an empty one, as for the
        // canvas, means no pixmap.
        EXPECT_EQ(icon.isNull(), c.icon.isEmpty()) << c.icon.toStdString();
        EXPECT_DOUBLE_EQ(ZLElementRowAppearance::opacityOf(*cell), c.opacity) << c.icon.toStdString();
        EXPECT_EQ(!cell->maskButton()->isHidden(), c.maskState != 0) << c.icon.toStdString();
        if (c.maskState) {
            // A missing property reads as 0 here, which matches neither state, so a visible button
            // without a state fails.
            EXPECT_EQ(cell->maskButton()->property("maskState").toULongLong(), quint64(c.maskState));
        }
    }
    locked->setLocked(false);
    // The element is given to the cell again after the unlock, and the same group is then drawn at
    // full opacity.
    cell->setRepresentedElement(locked);
    EXPECT_DOUBLE_EQ(ZLElementRowAppearance::opacityOf(*cell), 1.0);

    // Selection switches icon and name colour, and back.
    EXPECT_EQ(ZLElementRowAppearance::typeIconForElement(*buttonText, false).text("ZLImageName"), "button_dark");
    // Only the row is told of the selection; the cell has to pick up the change of name colour
    // from it.
    row.setSelected(true);
    EXPECT_EQ(cell->layerName()->palette().color(QPalette::Text), theme->elementNameHighlightCellTextColor());
    row.setSelected(false);
    EXPECT_EQ(cell->layerName()->palette().color(QPalette::Text), theme->elementNameCellTextColor());
}

// One object is the delegate of both kinds of cell, so destroying it once takes the delegate from
// both.
class RecordingCellDelegate : public ElementCellViewDelegate, public TimelineElementTableViewCellDelegate {
public:
    void didClickMaskButtonOn(ElementCellView* cell) override { maskClicks.push_back(cell); }
    void didClickExportButtonOn(TimelineElementTableViewCell* cell) override { exportClicks.push_back(cell); }
    std::vector<ElementCellView*> maskClicks;
    std::vector<TimelineElementTableViewCell*> exportClicks;
};

TEST(ElementCellViewTest, ButtonsReportToTheDelegateWhileItLives)
{
    ElementCellView cell;
    TimelineElementTableViewCell timelineCell;
    // Neither cell has a delegate yet, so these two calls must pass without effect.
    cell.maskButton()->click();
    timelineCell.exportCode();
    auto delegate = std::make_unique<RecordingCellDelegate>();
    cell.setDelegate(delegate.get());
    timelineCell.setDelegate(delegate.get());
    cell.maskButton()->click();
    // A click on the share button reaches the delegate as an export.
    timelineCell.shareButton()->click();
    EXPECT_EQ(delegate->maskClicks, std::vector<ElementCellView*>{&cell});
    EXPECT_EQ(delegate->exportClicks, std::vector<TimelineElementTableViewCell*>{&timelineCell});
    // Both cells still have this delegate set, and the calls that follow must notice that it is
    // gone.
    delegate.reset();
    cell.maskButton()->click();
    timelineCell.exportCode();
}

TEST(TimelineElementTableViewCellTest, NewElementHidesTheExportButton)
{
    ZLTableRowView row;
    auto* cell = new TimelineElementTableViewCell(&row);
    auto first = ZLImageElement::create();
    cell->setRepresentedElement(first);
    // Shown for the first element so that the change to the second has something to undo.
    cell->setExportButtonVisible(true);
    EXPECT_FALSE(cell->shareButton()->isHidden());
    auto second = ZLTextElement::create();
    second->setLocked(true);
    cell->setRepresentedElement(second);
    EXPECT_FALSE(cell->exportButtonVisible());
    EXPECT_TRUE(cell->shareButton()->isHidden());
    EXPECT_DOUBLE_EQ(ZLElementRowAppearance::opacityOf(*cell), 0.5);
    // Sent through a pixmap because the label's image was too, so both sides have had the same
    // conversion before they are compared.
    const QImage textIcon = QPixmap::fromImage(ZLDThemeManager::currentTheme()->textIMG()).toImage();
    EXPECT_EQ(cell->itemImage()->pixmap().toImage(), textIcon);
}

// Makes a list of 200 rows, far taller than its 100 pixels, so the offsets used below are within
// its range. Without a parent the caller owns it.
QListWidget* tallList(QWidget* parent = nullptr)
{
    auto* list = new QListWidget(parent);
    for (int i = 0; i < 200; ++i)
        list->addItem(QString::number(i));
    list->resize(100, 100);
    // By default a list may scroll by whole rows, and its bar would then count rows; pixels are
    // needed to compare with the follower's bar.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

// Makes a shown view whose content is larger than the view both ways, so sideways and vertical
// offsets can be set and told apart.
std::unique_ptr<SynchronizedScrollView> tallScrollView()
{
    auto view = std::make_unique<SynchronizedScrollView>();
    auto* content = new QWidget;
    content->resize(1000, 3000);
    view->setWidget(content);
    view->resize(100, 100);
    view->show();
    return view;
}

TEST(SynchronizedScrollViewTest, FollowsOnlyVerticalScrollingOfTheFollowedView)
{
    auto follower = tallScrollView();
    std::unique_ptr<QListWidget> first(tallList());
    std::unique_ptr<QListWidget> second(tallList());
    first->show();
    second->show();
    // A scroll bar clamps values to its range, and the range is known only after layout, so this
    // has to come before any offset is set.
    testsupport::pumpEvents();
    // A sideways offset of its own, which following must leave alone.
    follower->horizontalScrollBar()->setValue(30);

    follower->setSynchronizedScrollView(first.get());
    first->verticalScrollBar()->setValue(120);
    EXPECT_EQ(follower->verticalScrollBar()->value(), 120);
    EXPECT_EQ(follower->horizontalScrollBar()->value(), 30);
    first->horizontalScrollBar()->setValue(5);
    EXPECT_EQ(follower->horizontalScrollBar()->value(), 30);

    follower->setSynchronizedScrollView(second.get());
    // The first list no longer counts, so its move to 10 changes nothing. The follower is still at
    // 120 although the second list is at 0: changing the followed view does not scroll by itself.
    first->verticalScrollBar()->setValue(10);
    EXPECT_EQ(follower->verticalScrollBar()->value(), 120);
    second->verticalScrollBar()->setValue(40);
    EXPECT_EQ(follower->verticalScrollBar()->value(), 40);

    // Following stops and the offset stays: the list goes on to 70 while the follower keeps 40.
    follower->setSynchronizedScrollView(nullptr);
    second->verticalScrollBar()->setValue(70);
    EXPECT_EQ(follower->verticalScrollBar()->value(), 40);

    // Two views following each other settle at the same offset.
    auto other = tallScrollView();
    testsupport::pumpEvents();
    follower->setSynchronizedScrollView(other.get());
    other->setSynchronizedScrollView(follower.get());
    // Each view passes its change on to the other, which sends it back. The echo dies out because
    // a scroll bar signals only when its value really changes. Both directions are tried, 200 from
    // one side and 50 from the other.
    follower->verticalScrollBar()->setValue(200);
    EXPECT_EQ(other->verticalScrollBar()->value(), 200);
    other->verticalScrollBar()->setValue(50);
    EXPECT_EQ(follower->verticalScrollBar()->value(), 50);
}

} // namespace

// A text longer than the label ends in "…" and is the tooltip; one that fits shows whole, with
// no tooltip; widening the label shows more of it again.
TEST(ZLElidingLabelTest, LongTextEndsInAnEllipsisWithTheWholeTextAsTooltip)
{
    ZLElidingLabel label;
    label.show();
    const QString name = QStringLiteral("Untitled Animation With A Long Name");
    label.setFullText(name);
    // Measured in the label's own font, so the name is too long for the label whichever font is
    // installed.
    label.resize(QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Untitled An")), 20);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    // The ellipsis is one character, so the shortened text must be shorter than the name even with
    // it added.
    EXPECT_LT(label.text().size(), name.size());
    EXPECT_EQ(label.toolTip(), name);
    EXPECT_EQ(label.fullText(), name);

    // The extra 20 leaves room beside the name. Only the size changes here, so the label has to
    // work out its text again from the full name, not from the shortened one.
    label.resize(QFontMetrics(label.font()).horizontalAdvance(name) + 20, 20);
    EXPECT_EQ(label.text(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());
}
