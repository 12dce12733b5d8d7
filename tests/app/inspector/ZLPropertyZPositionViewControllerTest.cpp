/*
 * Checks the pane that lists the children of the canvas, or of one selected element, in stacking
 * order while an animation is selected. The fixture builds three images, selects an animation and
 * parks the playhead at 200 ms; the tests then drop rows, edit the tree, move the playhead or
 * change the selection, and compare the pane's rows with the expected names. Stored orders run
 * back-most first while rows run front-most first, so the two lists read in opposite directions.
 */
#include "app/inspector/ZLPropertyZPositionViewController.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLElementTimelines.h"

#include <QMimeData>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The document is a base and the pane a member, so the document is built before the pane that is
// given its raw wc pointer and is destroyed after it.
struct ZOrderPaneTest : panetest::PaneDocument, ::testing::Test {
    ZLPropertyZPositionViewController pane;
    std::shared_ptr<ZLElement> a, b, c;
    ZOrderPaneTest()
    {
        // Creation order fixes the starting stack: A is back-most and C front-most, so untouched
        // rows read C, B, A.
        a = addImage(QStringLiteral("A"));
        b = addImage(QStringLiteral("B"));
        c = addImage(QStringLiteral("C"));
        pane.setWc(wc.get());
        selectAnimation();
        // storedNames() reads at this same time, so moving one means moving the other.
        document->timeManager()->setPlayheadPositionInMS(200);
        settle();
    }
    // The gap counts from the top of the rows: 0 is above the first and 3 is below the last of
    // three. A null source stands for the pane's own table, so a drop with no source at all has to
    // call acceptDrop directly.
    bool drop(const QString& name, int gap, const QObject* source = nullptr)
    {
        QMimeData data;
        data.setText(name);
        return pane.acceptDrop(data, source ? source : pane.tableView(), gap);
    }
    QStringList storedNames() const
    {
        QStringList names;
        // With no stored order the list is empty, which differs from a stored order equal to the
        // children's own.
        for (const QString& id : ZLElementKeyframes::childrenZPositionsAtTimeInMS(*canvas(), 200).value_or(QStringList()))
            names << project()->elementForIdentifier(id)->name();
        return names;
    }
};

TEST_F(ZOrderPaneTest, RowsListTheFrontMostChildFirst)
{
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"}));
    // Three rows of 19 points each make 57.
    EXPECT_EQ(pane.tableViewContainer()->height(), 57);
    // Each row fills its own 19 points of the container, one under the other.
    for (int row = 0; row < pane.tableView()->count(); ++row) {
        const QRect rect = pane.tableView()->visualItemRect(pane.tableView()->item(row));
        EXPECT_EQ(rect.top(), row * 19) << row;
        EXPECT_EQ(rect.height(), 19) << row;
    }
    EXPECT_TRUE(pane.propertyIconButtonIsInstantKeyframe(pane.iconButton()));
}

// Ungroup and Delete stay in animate mode and empty the selection before they change the tree:
// the canvas's rows follow its children through the change, its undo and its redo.
TEST_F(ZOrderPaneTest, RowsFollowTheChildrenWhenAnEditChangesThemAfterTheSelection)
{
    select({a, b});
    project()->groupElements({a, b});
    const std::shared_ptr<ZLElement> group = a->parentElement();
    ASSERT_NE(group, canvas());
    select({});
    settle();
    EXPECT_EQ(pane.rowNames(), (QStringList{"C", group->name()}));

    // The steps build on each other: the undo restores the C that the step before it deleted, so
    // their order matters.
    const struct {
        const char* edit;
        std::function<void()> change;
        QStringList rows;
    } steps[] = {
        {"ungroup", [&] { project()->ungroupElements({group}); }, {"C", "B", "A"}},
        {"delete", [&] { project()->removeElements({c}); }, {"B", "A"}},
        {"undo of the delete", [&] { undo()->undo(); }, {"C", "B", "A"}},
        {"redo of the delete", [&] { undo()->redo(); }, {"B", "A"}},
    };
    for (const auto& step : steps) {
        step.change();
        settle();

        EXPECT_EQ(pane.rowNames(), step.rows) << step.edit;
    }
}

TEST_F(ZOrderPaneTest, DropsWriteTheNewOrderAtThePlayheadAsOneUndoStep)
{
    struct Case {
        QString dragged;
        int gap;
        QStringList stored; // back-most first
        QStringList rows;
    };
    // Dragging A to gap 0 gives rows A, C, B, stored reversed as B, C, A. Gaps 1 and 2 are the two
    // sides of B's own row, so the order stays as it was, yet the drop is still accepted and
    // stored as an undo step.
    const Case cases[] = {
        {"A", 0, {"B", "C", "A"}, {"A", "C", "B"}},
        {"C", 3, {"C", "A", "B"}, {"B", "A", "C"}},
        {"B", 1, {"A", "B", "C"}, {"C", "B", "A"}},
        {"B", 2, {"A", "B", "C"}, {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        settle();
        const std::size_t steps = undoSteps();
        EXPECT_TRUE(drop(c.dragged, c.gap)) << c.dragged.toStdString() << c.gap;
        EXPECT_EQ(storedNames(), c.stored) << c.dragged.toStdString() << c.gap;
        // The rows are compared before settle(), so the pane has to show the new order by the time
        // the drop returns.
        EXPECT_EQ(pane.rowNames(), c.rows) << c.dragged.toStdString() << c.gap;
        settle();
        EXPECT_EQ(undoSteps(), steps + 1);
        // Puts the rows back to C, B, A, the order from which the next case's gap is counted.
        undoOnce();
        EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"}));
    }
}

TEST_F(ZOrderPaneTest, ForeignDragsAndUnknownNamesChangeNothing)
{
    QObject stranger;
    struct Case {
        QString text;
        const QObject* source;
    };
    // The first case has a valid name but a foreign source; the others come from the table with
    // text that matches no single child.
    const Case cases[] = {{"A", &stranger}, {"Nobody", nullptr}, {"", nullptr}, {"A\nB", nullptr}};
    for (const Case& c : cases) {
        QMimeData data;
        data.setText(c.text);
        const QObject* source = c.source ? c.source : pane.tableView();
        EXPECT_FALSE(pane.validateDrop(data, source)) << c.text.toStdString();
        EXPECT_FALSE(drop(c.text, 0, source)) << c.text.toStdString();
    }
    QMimeData noText;
    EXPECT_FALSE(pane.acceptDrop(noText, pane.tableView(), 0));
    EXPECT_FALSE(pane.acceptDrop(noText, nullptr, 0));
    EXPECT_TRUE(storedNames().isEmpty() || storedNames() == (QStringList {"A", "B", "C"}));
    EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"}));
}

TEST_F(ZOrderPaneTest, ThePlayheadPicksTheOrderShown)
{
    // The identifiers go in back-most first, so A ends up in front. At 1500 ms this keyframe at
    // 1000 ms applies; at 0 ms, before it, the children's own order shows.
    ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*canvas(), {c->identifier(), b->identifier(), a->identifier()}, 1000);
    document->timeManager()->setPlayheadPositionInMS(1500);
    EXPECT_EQ(pane.rowNames(), (QStringList {"A", "B", "C"}));
    document->timeManager()->setPlayheadPositionInMS(0);
    EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"}));
}

TEST_F(ZOrderPaneTest, ARefreshKeepsRowsThatShowTheOrderAlreadyAndRenamesReachThem)
{
    // A switch of mode or animation refreshes the pane more than once: rows already in order are
    // kept, not made again (for a canvas of 100,000 children each refresh made and freed them all).
    pane.tableView()->item(0)->setData(Qt::UserRole, 7); // a mark that a row made again lacks
    pane.refreshInterface();
    selectAnimation();
    EXPECT_EQ(pane.tableView()->item(0)->data(Qt::UserRole), QVariant(7));
    c->setName(QStringLiteral("C2"));
    pane.refreshInterface();
    EXPECT_EQ(pane.rowNames(), (QStringList {"C2", "B", "A"}));
}

TEST_F(ZOrderPaneTest, AKeyframeNewsFromAWorkerThreadReachesTheTableOnTheGuiThread)
{
    // Pausing keeps the write silent, so the worker's post below is what brings the new order to
    // the table. The keyframe sits at the playhead's 200 ms, so a refresh shows it.
    project()->pauseNotifications();
    auto keyframe = ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*canvas(), {c->identifier(), b->identifier(), a->identifier()}, 200);
    project()->resumeNotifications();
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"})) << "nobody was told yet";

    std::thread worker([&] { project()->postTimelineAddedKeyframe(canvas()->timelines()->childrenZPositions(), keyframe); });
    // Joining first makes sure the post has happened, so unchanged rows mean the refresh is
    // waiting in the queue and not that the worker is late.
    worker.join();
    EXPECT_EQ(pane.rowNames(), (QStringList {"C", "B", "A"})) << "the worker only queued the refresh";
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.rowNames(), (QStringList {"A", "B", "C"}));
}

TEST_F(ZOrderPaneTest, HiddenInSetupModeAndForSeveralElements)
{
    select({a, b});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    select({a});
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    EXPECT_TRUE(pane.rowNames().isEmpty()) << "an element without children";
    // Clearing the animation hides the pane even though the single element that showed it is still
    // selected.
    project()->animationsManager()->setSelectedAnimation(nullptr);
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
}

} // namespace
