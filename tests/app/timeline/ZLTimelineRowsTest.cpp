/*
 * Drives the timeline pane through model edits, selection changes, clicks, menus and scrolling,
 * and checks that its two tables keep showing the same rows. The pane's datasource is the shared
 * state: an entry without a timeline is an element row, one with a timeline is a property row
 * below its element, and the label and track tables both take their row count from it. The tests
 * mostly compare the rows as a list of names, so a wrong order shows as clearly as a missing row.
 * Edits are made with undo registration off where a later undo or the test itself should not see
 * them as steps.
 */
#include "tests/app/timeline/TimelineTestSupport.h"

#include "app/timeline/ZLTimelineTableCellView.h"
#include "app/timeline/ZLTimelineTickView.h"
#include "app/timeline/ZLTimelineTrackView.h"

#include "app/ui/controls/TimelineElementTableViewCell.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/snippet/ZLDExportCodeSnippetWC.h"
#include "kit/model/ZLImageElement.h"
#include "platform/foundation/Console.h"

#include <QMenu>
#include <QScrollBar>
#include <functional>

using namespace timelinetest;

namespace {

// Canvas with A (back) and B (front, masked by M); the animation is selected afterwards.
struct RowsFixture : PaneFixture {
    std::shared_ptr<ZLElement> a;
    std::shared_ptr<ZLElement> b;
    std::shared_ptr<ZLElement> mask;

    // The base is built with false, the setup-mode state, so that A, B and the mask become part of
    // the still picture. Selecting the animation comes last; keyframes set by the tests afterwards
    // then belong to it. The pending events are run before a test looks at the rows.
    RowsFixture() : PaneFixture(false)
    {
        a = addElement(QStringLiteral("A"), QPointF(100, 100), QSizeF(40, 40));
        b = addElement(QStringLiteral("B"), QPointF(200, 200), QSizeF(40, 40));
        // Masking B is part of the scenery, so it is kept off the undo stack; otherwise a test
        // that calls undo could take the mask away instead of its own edit.
        undo()->disableUndoRegistration();
        QImage picture(20, 20, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        auto set = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
        project()->imageSetManager()->addImageSet(set);
        b->setMaskImage(set);
        mask = b->mask();
        undo()->enableUndoRegistration();
        selectAnimation();
        testsupport::pumpEvents();
    }

    // "canvas" / "B" for element rows, "B.x" style for property rows.
    QStringList rowNames() const
    {
        QStringList names;
        for (const auto& row : pane.datasource()) {
            // The canvas is compared as a ZLElement pointer because rows hold their element under
            // that base type. It gets the fixed word "canvas", which keeps expected lists
            // independent of its real name.
            const QString element = row.element == std::static_pointer_cast<ZLElement>(canvas()) ? QStringLiteral("canvas")
                                                                                                 : row.element->name();
            names << (row.timeline ? element + QLatin1Char('.') + row.timeline->displayString() : element);
        }
        return names;
    }
    // Compares counts alone. Which view sits in which row is checked separately in the sliding
    // test.
    void expectTablesMatchRows() const
    {
        EXPECT_EQ(pane.labelTableView()->numberOfRows(), int(pane.datasource().size()));
        EXPECT_EQ(pane.tableView()->numberOfRows(), int(pane.datasource().size()));
    }
};

} // namespace

TEST(TimelineRows, SetupModeShowsTheCanvasRowAlone)
{
    PaneFixture f(false);
    const auto element = f.addElement(QStringLiteral("A"), QPointF(10, 10), QSizeF(10, 10));
    f.pane.reloadData();
    ASSERT_EQ(f.pane.datasource().size(), 1u);
    EXPECT_EQ(f.pane.datasource()[0].element, std::static_pointer_cast<ZLElement>(f.canvas()));
    f.selection()->selectElement(element);
    // An element is selected in the model here, yet the label table must stay without a selected
    // row.
    EXPECT_TRUE(f.pane.labelTableView()->selectedRowIndexes().empty()); // no mirroring in setup mode
}

TEST(TimelineRows, MaskRowsComeBeforeTheirElementAndFrontChildrenFirst)
{
    RowsFixture f;
    f.undo()->disableUndoRegistration();
    // Opacity is keyed before the translation on purpose: the expected list has "B.X Translation:"
    // ahead of "B.Opacity:", so row order does not follow the order in which keyframes were made.
    // B was added after A and is therefore in front, which puts its rows first.
    ZLElementKeyframes::setOpacityAtTimeInMS(*f.b, 0.5, 500, false);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*f.b, 30, 500, false);
    ZLElementKeyframes::setZRotationAtTimeInMS(*f.mask, 1.0, 500, false);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*f.a, 10, 500, false);
    f.undo()->enableUndoRegistration();
    f.pane.reloadData();
    const QString mask = f.mask->name();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", mask, mask + ".Rotation:", "B", "B.X Translation:", "B.Opacity:",
                                          "A", "A.X Translation:" }));
    f.expectTablesMatchRows();
}

TEST(TimelineRows, AnAnimatedMaskOfAStillElementShowsOnlyTheMaskRows)
{
    RowsFixture f;
    f.undo()->disableUndoRegistration();
    ZLElementKeyframes::setZRotationAtTimeInMS(*f.mask, 1.0, 500, false);
    f.undo()->enableUndoRegistration();
    f.pane.reloadData();
    // B has no keyframes of its own, so it gets no row even though its mask does. The mask's rows
    // do not depend on the masked element being listed.
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", f.mask->name(), f.mask->name() + ".Rotation:" }));
}

TEST(TimelineRows, FirstAndLastKeyframesInsertAndRemoveRows)
{
    RowsFixture f;
    // Row 0 is selected before any row is inserted, so the later check shows that inserting below
    // it does not disturb the selection.
    f.pane.labelTableView()->selectRowIndexes({ 0 }, false);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*f.a, 10, 500, false);
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.X Translation:" }));
    f.expectTablesMatchRows();
    EXPECT_TRUE(f.pane.labelTableView()->isRowSelected(0)); // the selection stays with its row

    ZLElementKeyframes::setYTranslationAtTimeInMS(*f.a, 10, 500, false);
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.X Translation:", "A.Y Translation:" }));
    f.expectTablesMatchRows();

    // Deleting the last keyframe of the element's last animated property removes both rows.
    f.xTimeline(f.a)->removeAllKeyframes();
    // A keeps its element row here because its Y translation is still animated; it goes once that
    // timeline is emptied too.
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.Y Translation:" }));
    f.a->timelines()->yPosition()->removeAllKeyframes();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas" }));
    f.expectTablesMatchRows();

    // The canvas keeps its row when its only animated property goes.
    f.undo()->disableUndoRegistration();
    // Creating this keyframe is not recorded but removing it is. Undo can therefore restore the
    // canvas timeline without also taking back its creation.
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*f.canvas(), { f.b->identifier(), f.a->identifier() }, 300);
    f.undo()->enableUndoRegistration();
    ASSERT_EQ(f.rowNames().size(), 2);
    f.canvas()->timelines()->childrenZPositions()->removeAllKeyframes();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas" }));

    // Undo brings the rows back through the same callbacks.
    f.settle();
    f.undo()->undo();
    // Two rows can only be the canvas and its property: had A come back, its element row and a
    // property row would make at least three.
    EXPECT_EQ(f.rowNames().size(), 2);
    f.expectTablesMatchRows();
}

// Both tables slide their rows and end with each row's view beside its twin, showing its entry.
TEST(TimelineRows, InsertedAndRemovedRowsSlideInBothTables)
{
    RowsFixture f;
    ZLElementKeyframes::setXTranslationAtTimeInMS(*f.b, 10, 500, false);
    // Adding the first rows starts a slide as well. Both tables are brought to rest so that an
    // animation seen later comes from the edit under test.
    f.pane.labelTableView()->finishRowAnimations();
    f.pane.tableView()->finishRowAnimations();
    // Ends the slides first, since a row's geometry matches rectOfRow only at rest. It then
    // compares every row's views with the datasource entry of the same index. This catches views
    // that were shifted to the right place but still show their former neighbour's entry. An
    // ASSERT in here leaves the lambda, not the test, so the remaining cases still run.
    const auto expectRowsAtRest = [&f] {
        for (ZLTimelineTable* table : { f.pane.labelTableView(), f.pane.tableView() })
            table->finishRowAnimations();
        const auto& rows = f.pane.datasource();
        for (int row = 0; row < int(rows.size()); ++row) {
            SCOPED_TRACE(row);
            for (ZLTimelineTable* table : { f.pane.labelTableView(), f.pane.tableView() }) {
                ASSERT_TRUE(table->rowViewAtRow(row));
                EXPECT_EQ(table->rowViewAtRow(row)->geometry(), table->rectOfRow(row));
            }
            const auto* track = qobject_cast<ZLTimelineTrackView*>(f.pane.tableView()->viewAtRow(row));
            ASSERT_TRUE(track);
            // Holds for element rows too: their entry has a null timeline, and the track view must
            // then have none either, not one left from an earlier use.
            EXPECT_EQ(track->timeline(), rows[size_t(row)].timeline);
            // The kind of label cell depends on the entry: property rows use one cell class and
            // element rows another, so a failed cast means that the row kept a cell of the wrong
            // kind.
            if (rows[size_t(row)].timeline) {
                const auto* label = qobject_cast<ZLTimelineTableCellView*>(f.pane.labelTableView()->viewAtRow(row));
                ASSERT_TRUE(label);
                EXPECT_EQ(label->representedTimeline(), rows[size_t(row)].timeline);
            } else {
                const auto* label = qobject_cast<TimelineElementTableViewCell*>(f.pane.labelTableView()->viewAtRow(row));
                ASSERT_TRUE(label);
                EXPECT_EQ(label->representedElement(), rows[size_t(row)].element);
            }
        }
    };
    // The cases build on each other: each edit starts from the rows the previous one left, so
    // neither their order nor their number can change without adapting the expected lists.
    // Together they cover inserting and removing both a lone property row and an element row with
    // its property.
    const struct {
        const char* name;
        std::function<void()> edit;
        QStringList rows;
    } cases[] = {
        { "first keyframe of an element above", [&f] { ZLElementKeyframes::setXTranslationAtTimeInMS(*f.a, 10, 500, false); },
          { "canvas", "B", "B.X Translation:", "A", "A.X Translation:" } },
        { "first keyframe of another property", [&f] { ZLElementKeyframes::setOpacityAtTimeInMS(*f.b, 0.5, 500, false); },
          { "canvas", "B", "B.X Translation:", "B.Opacity:", "A", "A.X Translation:" } },
        { "last keyframe of a property", [&f] { f.xTimeline(f.b)->removeAllKeyframes(); },
          { "canvas", "B", "B.Opacity:", "A", "A.X Translation:" } },
        { "last keyframe of an element", [&f] { f.b->timelines()->opacity()->removeAllKeyframes(); },
          { "canvas", "A", "A.X Translation:" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // Checked straight after the edit, before anything finishes the slide. The datasource and
        // row counts must already be final at this point, while the views are still moving.
        EXPECT_TRUE(f.pane.labelTableView()->isAnimatingRows());
        EXPECT_TRUE(f.pane.tableView()->isAnimatingRows());
        EXPECT_EQ(f.rowNames(), c.rows);
        f.expectTablesMatchRows();
        expectRowsAtRest();
    }
}

TEST(TimelineRows, AKeyframeOfATimelineWithoutARowReloadsInsteadOfInsertingNothing)
{
    RowsFixture f;
    // A timeline of an element that is not in the canvas tree never gets a row.
    auto loose = ZLImageElement::create();
    loose->setName(QStringLiteral("Loose"));
    auto other = ZLKeyedPropertyTimeline::create(loose, ZLKeyedPropertyType::XPosition,
                                                 f.project()->animationsManager()->selectedAnimation());
    auto keyframe = ZLPropertyKeyframe::create(other);
    // The callback is called by hand, as if the loose element had just received its first
    // keyframe. No place for its row can be found, so the rows must come out unchanged and the
    // tables must not count one more.
    f.pane.timelineAddedKeyframe(other, keyframe);
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas" }));
    f.expectTablesMatchRows();
}

TEST(TimelineRows, LabelRowsAndSelectedElementsMirrorEachOther)
{
    RowsFixture f;
    const auto k1 = f.xKeyframe(f.a, 500, 10);
    const auto k2 = f.xKeyframe(f.a, 1000, 20);
    f.xKeyframe(f.b, 500, 10);
    ASSERT_EQ(f.rowNames(), (QStringList{ "canvas", "B", "B.X Translation:", "A", "A.X Translation:" }));

    // A property row selects its element, the element's row and every keyframe of the row.
    f.pane.labelTableView()->selectRowIndexes({ 4 }, false);
    EXPECT_EQ(f.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{ f.a });
    EXPECT_EQ(f.pane.labelTableView()->selectedRowIndexes(), (std::set<int>{ 3, 4 }));
    EXPECT_TRUE(f.keyframes().keyframeIsSelected(k1));
    EXPECT_TRUE(f.keyframes().keyframeIsSelected(k2));

    // Selecting in the model selects the row; nothing selected selects the canvas row alone.
    f.selection()->selectElement(f.b);
    EXPECT_TRUE(f.pane.labelTableView()->isRowSelected(1));
    EXPECT_TRUE(f.pane.recordButton()->isEnabled());
    // Clearing the table works back into the model as well: no element stays selected and the
    // canvas row takes the selection.
    f.pane.labelTableView()->deselectAll();
    EXPECT_EQ(f.pane.labelTableView()->selectedRowIndexes(), (std::set<int>{ 0 }));
    EXPECT_TRUE(f.selection()->selectedElements().empty());

    // The canvas row never stays in a selection of several rows.
    f.pane.labelTableView()->selectRowIndexes({ 3 }, true);
    EXPECT_EQ(f.pane.labelTableView()->selectedRowIndexes(), (std::set<int>{ 3 }));

    // While live recording is armed, row clicks leave the model alone.
    f.pane.labelTableView()->deselectAll();
    f.document->liveRecorder()->setRecordState(ZLLiveRecordState::Armed);
    f.pane.labelTableView()->selectRowIndexes({ 1 }, false);
    EXPECT_TRUE(f.selection()->selectedElements().empty());
}

// The changes of one step of the selection (a list selected, everything deselected), and the
// same changes made one at a time, leave the label rows of exactly the selected elements selected,
// the record button enabled while something is selected and live recording off.
TEST(TimelineRows, LabelRowsFollowAStepOfTheSelectionAsSingleChanges)
{
    using Step = std::function<void(RowsFixture&, const std::shared_ptr<ZLElement>& still)>;
    // Holds one selection change in two forms that must end alike: step makes it in a single call,
    // oneByOne in several. before prepares the same starting selection for both.
    struct Case {
        const char* what;
        Step before;
        Step step;
        Step oneByOne;
    };
    const auto nothing = [](RowsFixture&, const std::shared_ptr<ZLElement>&) {};
    const Case cases[] = {
        {"a list from nothing", nothing,
         [](RowsFixture& f, const auto& still) { f.selection()->selectElements({f.a, still, f.b}); },
         [](RowsFixture& f, const auto& still) {
             f.selection()->selectElement(f.a);
             f.selection()->selectElement(still);
             f.selection()->selectElement(f.b);
         }},
        {"a list replacing a selection", [](RowsFixture& f, const auto&) { f.selection()->selectElement(f.a); },
         [](RowsFixture& f, const auto& still) { f.selection()->selectElements({still, f.b}); },
         [](RowsFixture& f, const auto& still) {
             // The new elements are added before A is dropped, so the selection does not become
             // empty on the way, just as it does not when the list replaces it in one call.
             f.selection()->selectElement(still);
             f.selection()->selectElement(f.b);
             f.selection()->deselectElement(f.a);
         }},
        {"everything deselected",
         [](RowsFixture& f, const auto& still) { f.selection()->selectElements({f.b, still, f.a}); },
         [](RowsFixture& f, const auto&) { f.selection()->deselectAllElements(); },
         [](RowsFixture& f, const auto& still) {
             f.selection()->deselectElement(f.b);
             f.selection()->deselectElement(still);
             f.selection()->deselectElement(f.a);
         }},
        {"after rows chosen in the table", [](RowsFixture& f, const auto&) { f.pane.labelTableView()->deselectAll(); },
         [](RowsFixture& f, const auto&) { f.selection()->selectElements({f.b, f.a}); },
         [](RowsFixture& f, const auto&) {
             f.selection()->selectElement(f.b);
             f.selection()->selectElement(f.a);
         }},
    };
    for (const Case& c : cases) {
        for (const bool asAStep : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (asAStep ? ", as a step" : ", one by one"));
            // A new fixture for each form, so that the second run does not inherit the selection
            // or rows of the first.
            RowsFixture f;
            f.xKeyframe(f.a, 500, 10);
            f.xKeyframe(f.b, 500, 10);
            // This element gets no keyframes and so no row. It counts for the record button but
            // must not select or shift any label row.
            const auto still = f.addElement(QStringLiteral("Still"), QPointF(300, 300), QSizeF(40, 40));
            testsupport::pumpEvents();
            ASSERT_EQ(f.rowNames(), (QStringList{"canvas", "B", "B.X Translation:", "A", "A.X Translation:"}));
            c.before(f, still);
            (asAStep ? c.step : c.oneByOne)(f, still);
            // The expected rows are worked out from the model: B is row 1, A is row 3 and the
            // still element adds nothing. Selecting A, still and B gives {1, 3}; still and B give
            // {1}. With nothing selected the set is empty, without the canvas row that a deselect
            // in the table would leave.
            std::set<int> rowsOfSelected;
            for (const auto& element : f.selection()->selectedElements()) {
                if (element == f.a || element == f.b)
                    rowsOfSelected.insert(element == f.b ? 1 : 3);
            }
            EXPECT_EQ(f.pane.labelTableView()->selectedRowIndexes(), rowsOfSelected);
            EXPECT_EQ(f.pane.recordButton()->isEnabled(), !f.selection()->selectedElements().empty());
            EXPECT_EQ(f.document->liveRecorder()->recordState(), ZLLiveRecordState::Off);
        }
    }
}

TEST(TimelineRows, ClicksOnTheLabelTableSelectRows)
{
    RowsFixture f;
    f.xKeyframe(f.a, 500, 10);
    f.xKeyframe(f.b, 500, 10);
    ZLTimelineTable* table = f.pane.labelTableView();
    // Clicks are sent to the table at the middle of the row's rectangle, so they pass through its
    // real mouse handling, unlike the tests that call selectRowIndexes.
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(table, Qt::LeftButton, modifiers, table->rectOfRow(row).center());
    };
    clickRow(1, {});
    EXPECT_EQ(f.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{ f.b });
    // Control toggles a row: the first click adds A to B, and the second takes A out again while B
    // stays selected.
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(f.selection()->selectedElements().size(), 2u);
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(f.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{ f.b });
}

// An animated element taken out of the tree (deleted in animate mode keeps its keyframes) loses
// its rows at once, so a click there cannot select it; putting it back brings them back.
TEST(TimelineRows, AnimatedElementsRemovedFromTheTreeLoseTheirRows)
{
    RowsFixture f;
    f.xKeyframe(f.a, 500, 10);
    f.xKeyframe(f.b, 500, 10);
    ASSERT_EQ(f.rowNames(), (QStringList{ "canvas", "B", "B.X Translation:", "A", "A.X Translation:" }));

    f.project()->removeElements({ f.b });
    // Pending work is settled before the rows are read, here and after the undo.
    f.settle();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.X Translation:" }));
    f.expectTablesMatchRows();
    ZLTimelineTable* table = f.pane.labelTableView();
    // Row 1 was B's until the removal and now belongs to A. The same click position selects A here
    // and B again after the undo, which shows that the table resolves clicks against the current
    // rows.
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(1).center());
    EXPECT_EQ(f.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{ f.a });

    f.undo()->undo();
    f.settle();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "B", "B.X Translation:", "A", "A.X Translation:" }));
    f.expectTablesMatchRows();
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(1).center());
    EXPECT_EQ(f.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{ f.b });
}

TEST(TimelineRows, ContextMenuDeletesTimelines)
{
    RowsFixture f;
    f.xKeyframe(f.a, 500, 10);
    f.undo()->disableUndoRegistration();
    ZLElementKeyframes::setOpacityAtTimeInMS(*f.a, 0.5, 700, false);
    f.undo()->enableUndoRegistration();
    ASSERT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.X Translation:", "A.Opacity:" }));

    // There are four rows, so 7 is out of range and yields null instead of a menu. A menu that is
    // returned belongs to the caller, hence the unique_ptr around the others.
    EXPECT_EQ(f.pane.contextMenuForRow(7), nullptr);
    std::unique_ptr<QMenu> propertyMenu(f.pane.contextMenuForRow(3));
    ASSERT_EQ(propertyMenu->actions().size(), 1);
    EXPECT_EQ(propertyMenu->actions()[0]->text(), QStringLiteral("Delete Timeline"));
    // The action is triggered directly and the menu is not shown, which would wait for a user.
    propertyMenu->actions()[0]->trigger();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas", "A", "A.X Translation:" }));

    // Row 1 is still A after the property row below it has gone. Its translation is the last
    // timeline left, so deleting all of them removes the element row too.
    std::unique_ptr<QMenu> elementMenu(f.pane.contextMenuForRow(1));
    EXPECT_EQ(elementMenu->actions()[0]->text(), QStringLiteral("Delete All Timelines"));
    elementMenu->actions()[0]->trigger();
    EXPECT_EQ(f.rowNames(), (QStringList{ "canvas" }));
}

TEST(TimelineRows, LogTimelinePrintsTheKeyframesInTimeOrder)
{
    RowsFixture f;
    // Keyframes are added as 700, 0, 250 so that insertion order differs from time order. Only
    // this one gets a changed easing mode.
    const auto written = f.xKeyframe(f.a, 700, 30);
    f.xKeyframe(f.a, 0, 2.5);
    f.xKeyframe(f.a, 250, -1);
    written->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
    // Made directly and given no keyframes, to cover the empty list: the opening and closing lines
    // are still printed.
    const auto opacity = ZLKeyedPropertyTimeline::create(f.b, ZLKeyedPropertyType::Opacity,
                                                         f.project()->animationsManager()->selectedAnimation());
    // An entry of printed is one logged message, line breaks included. A keyframe reads
    // <time|value>, and the easing name follows the time in brackets for the Instant one alone. A
    // null timeline logs nothing at all.
    const struct {
        std::shared_ptr<ZLKeyedPropertyTimeline> timeline;
        QStringList printed;
    } cases[] = {
        { f.xTimeline(f.a),
          { "timeline.keyframesSortedByTime: (\n    <0|2.5>,\n    <250|-1>,\n    <700(" +
            ZLPropertyKeyframe::stringFromEasingMode(ZLPropertyKeyframeEasingMode::Instant) + ")|30>\n)" } },
        { opacity, { "timeline.keyframesSortedByTime: (\n)" } },
        { nullptr, {} },
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the messages of one case cannot end up in the next
        // comparison.
        platform::console::Capture console;
        f.pane.logTimeline(c.timeline);
        EXPECT_EQ(console.lines(), c.printed);
    }
}

TEST(TimelineRows, ExportButtonOnlyOnChildlessElements)
{
    RowsFixture f;
    f.xKeyframe(f.a, 500, 10);
    // The pane needs a real size and a round of events, since cells exist for rows in view and the
    // export button's state is read from them.
    f.pane.resize(900, 300);
    testsupport::pumpEvents();
    // Gives null for a property row or a row without a view, which is why both cells are asserted
    // before use.
    const auto cellAt = [&](int row) {
        return qobject_cast<TimelineElementTableViewCell*>(f.pane.labelTableView()->viewAtRow(row));
    };
    ASSERT_NE(cellAt(0), nullptr);
    ASSERT_NE(cellAt(1), nullptr);
    EXPECT_FALSE(cellAt(0)->exportButtonVisible()); // the canvas
    EXPECT_TRUE(cellAt(1)->exportButtonVisible());
}

TEST(TimelineRows, CodeSnippetIsSwiftAndEscapedInThePage)
{
    RowsFixture f;
    f.undo()->disableUndoRegistration();
    // The name holds characters that are special in HTML. It is set with undo registration off
    // because it is only preparation.
    f.a->setName(QStringLiteral("<b>&\"A\""));
    f.undo()->enableUndoRegistration();
    f.xKeyframe(f.a, 500, 10);
    const QString code = f.pane.codeSnippetForElement(f.a);
    EXPECT_FALSE(code.isEmpty());
    const QString page = ZLDExportCodeSnippetWC::snippetPageForCode(code, QStringLiteral("<pre>{{GENERATED_CODE}}</pre>"));
    // Cuts the template's own tags away before searching: "<pre>" is 5 characters and "</pre>" is
    // 6, so the body starts at 5 and is 11 shorter than the page. A 12-character page would leave
    // one character. Any "<" found in the rest would come from the code and not from the template.
    EXPECT_FALSE(page.mid(5, page.size() - 11).contains(QLatin1Char('<')));
}

TEST(TimelineRows, TablesScrollTogetherVerticallyAndOnlyTracksSideways)
{
    PaneFixture f;
    // Each element brings an element row and a property row, so with the canvas there are 41 rows,
    // enough to scroll vertically past 100.
    for (int i = 0; i < 20; ++i)
        f.xKeyframe(f.addElement(QStringLiteral("E%1").arg(i), QPointF(10, 10), QSizeF(10, 10)), 500, 10);
    f.pane.timelineViewShouldZoomIn(); // a wider column than the view
    testsupport::pumpEvents();
    QScrollBar* trackVertical = f.pane.trackScrollView()->verticalScrollBar();
    QScrollBar* trackHorizontal = f.pane.trackScrollView()->horizontalScrollBar();
    // Guards the test itself: a scroll bar clamps values to its maximum, so with a smaller range
    // the later comparisons would fail for the wrong reason.
    ASSERT_GT(trackVertical->maximum(), 100);
    ASSERT_GT(trackHorizontal->maximum(), 50);
    trackVertical->setValue(100);
    trackHorizontal->setValue(50);
    testsupport::pumpEvents();
    EXPECT_EQ(f.pane.labelScrollView()->verticalScrollBar()->value(), 100);
    EXPECT_EQ(f.pane.labelScrollView()->horizontalScrollBar()->value(), 0);
    // The tick marks follow the sideways offset of the tracks, while the label table stays at 0.
    // The offset is also stored in the project's preferences, with x from the horizontal bar and y
    // from the vertical one.
    EXPECT_EQ(f.pane.tickView()->scrollOffsetInPts(), 50);
    EXPECT_EQ(f.project()->preferences()->timelineScrollOffset(), QPointF(50, 100));
    // Rows scrolled into view get their cells; the label and track rows stay side by side.
    const int firstVisible = 100 / ZLTimelineViewController::rowHeight;
    // The division drops the fraction, so firstVisible may be a row that is cut off at the top;
    // one further down is used instead. At a height of 20, for instance, that would be row 6,
    // starting at 120. Row 0 has scrolled out and must have given up its view.
    EXPECT_NE(f.pane.labelTableView()->viewAtRow(firstVisible + 1), nullptr);
    EXPECT_NE(f.pane.tableView()->viewAtRow(firstVisible + 1), nullptr);
    EXPECT_EQ(f.pane.tableView()->viewAtRow(0), nullptr);
}
