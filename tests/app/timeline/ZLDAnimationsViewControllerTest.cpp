/*
 * Runs the animations list against a real document and checks that table, animations manager and
 * undo stack stay in step. The fixture attaches the list to the document's window controller.
 * Tests then act from either side: through the manager, or with mouse and key events sent to the
 * row labels and the header button. Rows are sorted by name, so the row numbers in a test follow
 * from the names it chose and shift after a rename. Set-up changes are kept out of the undo stack,
 * which lets a test count just the steps of the action it checks.
 */
#include "app/timeline/ZLDAnimationsViewController.h"

#include "app/timeline/ZLAnimationTableCellView.h"
#include "app/timeline/ZLAnimationsTableView.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/UndoManager.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AnimationsList : public ::testing::Test, public shelltest::DocumentFixture {
protected:
    void SetUp() override
    {
        // Kept small on purpose of scrolling: the eight or nine rows of the add button test do not
        // fit in this height, while one or two rows leave empty space below them.
        list.resize(220, 120);
        list.setWc(wc.get());
        list.show();
        testsupport::pumpEvents();
    }
    void TearDown() override
    {
        // Tests that right-click a row and then trigger an action or call a command directly leave
        // the menu open. It is closed here before the list loses its window controller.
        list.contextMenu()->close();
        list.setWc(nullptr);
    }

    ZLAnimationsManager& manager() const { return *document->project()->animationsManager(); }
    platform::UndoManager& undo() const { return *document->project()->undoManager(); }
    ZLAnimationsTableView& table() const { return *list.tableView(); }

    // Added without an undo step.
    std::shared_ptr<ZLAnimation> addAnimation(const QString& name)
    {
        // Adding and renaming are two model changes, and both have to fall between the disable and
        // enable calls. The new animation is not selected by this.
        undo().disableUndoRegistration();
        auto animation = manager().addNewEmptyAnimation();
        manager().renameAnimation(animation, name);
        undo().enableUndoRegistration();
        return animation;
    }
    void selectWithoutUndo(const std::shared_ptr<ZLAnimation>& animation)
    {
        // The selection is itself undoable, so without this pair it would count among the steps a
        // test measures.
        undo().disableUndoRegistration();
        manager().setSelectedAnimation(animation);
        undo().enableUndoRegistration();
    }

    // Reads the label texts from the row views, so it tells what the list shows, where
    // managerNames() tells what the model holds. Comparing against the one or the other decides
    // which side a test checks.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < table().numberOfRows(); ++row)
            names << table().viewAtRow(row)->animationNameLabel()->text();
        return names;
    }
    QStringList managerNames() const
    {
        QStringList names;
        for (const auto& animation : manager().allAnimations())
            names << animation->name();
        return names;
    }
    // A press on the row's name label, as the user clicks it.
    void pressRow(int row, Qt::MouseButton button)
    {
        // The label is looked up once and gets both events, so the row must exist and its view
        // must outlive the press. A right press opens the context menu, and the release still goes
        // straight to the label.
        QWidget* label = table().viewAtRow(row)->animationNameLabel();
        const QPointF at(10, label->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
    }
    void pressBelowLastRow(Qt::MouseButton button)
    {
        QWidget* viewport = table().viewport();
        // Aims 2 points above the bottom edge of the viewport. This is empty space only while the
        // rows do not fill the list, so use it with few animations.
        const QPointF at(10, viewport->height() - 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
    }
    QAction* menuItem(const QString& title) const
    {
        for (QAction* action : list.contextMenu()->actions())
            if (action->text() == title)
                return action;
        // Callers use the result without a check, so the title must match an item's text exactly.
        return nullptr;
    }
    void typeName(ZLAnimationTableCellView* cell, const QString& name)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and such macros
        // need a function returning void.
        ASSERT_TRUE(cell->isEditable());
        QLineEdit* label = cell->animationNameLabel();
        label->selectAll();
        QTest::keyClick(label, Qt::Key_Backspace);
        ASSERT_TRUE(label->text().isEmpty());
        // Typed where the test keyboard has the keys, else pasted over the selection.
        const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128; });
        // An empty name counts as ASCII and types nothing, so Return then commits the label
        // emptied by the Backspace.
        if (ascii)
            QTest::keyClicks(label, name);
        else
            label->insert(name);
        QTest::keyClick(label, Qt::Key_Return);
    }

    // As a member of the derived class, the list is destroyed before the document fixture it was
    // attached to.
    ZLDAnimationsViewController list;
};

} // namespace

TEST_F(AnimationsList, RowsFollowTheManagerInBothDirections)
{
    const auto fade = addAnimation(QStringLiteral("Fade"));
    const auto bounce = addAnimation(QStringLiteral("Bounce"));
    // Bounce comes first although it was added second, because the rows are sorted by name.
    EXPECT_EQ(rowNames(), QStringList({QStringLiteral("Bounce"), QStringLiteral("Fade")}));
    EXPECT_EQ(table().selectedRow(), -1);

    // Model to list.
    manager().setSelectedAnimation(fade);
    EXPECT_EQ(table().selectedRow(), 1);
    EXPECT_TRUE(table().rowViewAtRow(1)->isSelected());
    EXPECT_EQ(table().viewAtRow(1)->backgroundStyle(), ZLDBackgroundStyle::Emphasized);
    manager().setSelectedAnimation(nullptr);
    EXPECT_EQ(table().selectedRow(), -1);

    // List to model: a click on a row picks its animation.
    pressRow(0, Qt::LeftButton);
    EXPECT_EQ(manager().selectedAnimation(), bounce);
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_EQ(table().clickedRow(), 0);

    // A reload keeps the selected animation's row, also after the order changed.
    manager().renameAnimation(bounce, QStringLiteral("Zoom"));
    // The new name moves the animation from row 0 to row 1, so a selection kept by row number
    // would now point at Fade.
    EXPECT_EQ(rowNames(), QStringList({QStringLiteral("Fade"), QStringLiteral("Zoom")}));
    EXPECT_EQ(table().selectedRow(), 1);
    EXPECT_EQ(manager().selectedAnimation(), bounce);
}

TEST_F(AnimationsList, NoSelectedRowMeansNoAnimationNeverARowIndex)
{
    const auto fade = addAnimation(QStringLiteral("Fade"));
    selectWithoutUndo(fade);
    ASSERT_EQ(table().selectedRow(), 0);

    // A selection that leaves no row selected returns to setup mode.
    table().deselectAll();
    EXPECT_EQ(manager().selectedAnimation(), nullptr);
    EXPECT_TRUE(document->project()->isSetupMode());

    // Out-of-range rows count as no row as well.
    selectWithoutUndo(fade);
    // The list has a single row here, so 7 lies well past its end.
    table().selectRow(7);
    EXPECT_EQ(table().selectedRow(), -1);
    EXPECT_EQ(manager().selectedAnimation(), nullptr);

    // An animation selected before the list has its row leaves the model's selection alone.
    manager().setNotificationsEnabled(false);
    // With notifications off the list does not hear of the new animation and gets no row for it,
    // although the manager already holds it.
    const auto unlisted = addAnimation(QStringLiteral("Unlisted"));
    manager().setNotificationsEnabled(true);
    selectWithoutUndo(fade);
    ASSERT_EQ(table().selectedRow(), 0);
    selectWithoutUndo(unlisted);
    // The table has to drop Fade's row here, and that deselection must not travel back to the
    // model as "no animation", as deselectAll() did above.
    EXPECT_EQ(manager().selectedAnimation(), unlisted);
    EXPECT_EQ(table().selectedRow(), -1);
    list.reloadData();
    // The reload gives the animation its row and picks up the model's selection, so selectedRow()
    // is a valid index again.
    EXPECT_EQ(table().viewAtRow(table().selectedRow())->representedAnimation(), unlisted);
    selectWithoutUndo(nullptr);

    // Without a clicked row the menu commands change nothing.
    const QStringList before = managerNames();
    // No row has been clicked in this test. The three commands act on the clicked row, not on the
    // selected one.
    list.deleteAnimation();
    EXPECT_EQ(list.duplicateAnimation(), nullptr);
    EXPECT_EQ(list.reverseAnimation(), nullptr);
    EXPECT_EQ(managerNames(), before);
    // ...and renaming without a selected row opens nothing.
    list.startRenamingAnimation();
    EXPECT_FALSE(table().viewAtRow(0)->isEditable());
}

TEST_F(AnimationsList, AddButtonAddsSelectsCentresAndOpensTheName)
{
    // Takes the default name, so the animation added by the button has to become "Untitled
    // Animation 2". The seven others make the list long enough to scroll.
    const auto first = addAnimation(QStringLiteral("Untitled Animation"));
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        addAnimation(QString::fromLatin1(name));
    testsupport::pumpEvents();
    // Counted after the events are pumped, as is the count at the end, so that both see the stack
    // with pending work done.
    const std::size_t undoSteps = undo().undoStackSummary().size();

    EXPECT_EQ(list.headerView()->title(), QStringLiteral("Animations"));
    EXPECT_EQ(list.headerView()->titleButton()->toolTip(), QStringLiteral("Add Animation"));
    list.headerView()->titleButton()->click();
    const auto added = manager().selectedAnimation();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, first);
    EXPECT_EQ(added->name(), QStringLiteral("Untitled Animation 2"));
    const int row = table().selectedRow();
    EXPECT_EQ(table().viewAtRow(row)->representedAnimation(), added);
    ZLAnimationTableCellView* cell = table().viewAtRow(row);
    EXPECT_TRUE(cell->isEditable());
    EXPECT_EQ(cell->animationNameLabel()->selectedText(), added->name());

    // The new row sits in the middle of the visible rows.
    const QRect rowRect = table().rectOfRow(row);
    // Scrolls by the row's middle less half the viewport, kept within the scroll range. With nine
    // rows of 20 and a viewport of 100, say, the last row at y 160 gives 160 + (20 - 100) / 2 =
    // 120, and the bar's maximum of 80 then wins.
    const int expected = std::max(0, rowRect.y() + (rowRect.height() - table().viewport()->height()) / 2);
    EXPECT_EQ(table().verticalScrollBar()->value(), std::min(expected, table().verticalScrollBar()->maximum()));

    // Adding and selecting it is one undo step, which takes both back.
    testsupport::pumpEvents();
    EXPECT_EQ(undo().undoStackSummary().size(), undoSteps + 1);
    undo().undo();
    EXPECT_FALSE(managerNames().contains(QStringLiteral("Untitled Animation 2")));
    EXPECT_EQ(manager().selectedAnimation(), nullptr);
    EXPECT_EQ(table().selectedRow(), -1);
}

TEST_F(AnimationsList, RenamingThroughTheLabel)
{
    const auto fade = addAnimation(QStringLiteral("Fade"));
    addAnimation(QStringLiteral("Bounce"));
    // startRenamingAnimation() opens the selected row, so Fade has to be selected before the first
    // case.
    selectWithoutUndo(fade);
    testsupport::pumpEvents();

    // The cases run in order on one animation, so what is shown after a case that changes nothing
    // is the name left by the case before it.
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"Walk", "Walk"},            // plain rename
        {"Bounce", "Bounce 2"},      // a taken name becomes the manager's unique variant
        {"", "Bounce 2"},            // an empty name keeps the old one
        {"   ", "Bounce 2"},         // so does one of blanks
        {"Bounce 2", "Bounce 2"},    // the same name changes nothing
        {"Say \"hi\" <b>&amp;", "Say \"hi\" <b>&amp;"}, // shown as typed, never as markup
        {"../../etc/passwd", "../../etc/passwd"},
        {"Überblende – 2", "Überblende – 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        list.startRenamingAnimation();
        // The selected row is asked for anew in each round, since a rename can sort the animation
        // to another place.
        typeName(table().viewAtRow(table().selectedRow()), QString::fromUtf8(c.typed));
        EXPECT_EQ(fade->name(), QString::fromUtf8(c.shown));
        const int row = table().selectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(table().viewAtRow(row)->representedAnimation(), fade);
        EXPECT_EQ(table().viewAtRow(row)->animationNameLabel()->text(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(table().viewAtRow(row)->isEditable());
        // Lets the rename finish as an undo step of its own before the next one starts; the undo
        // checks below rely on it.
        testsupport::pumpEvents();
    }

    // Each rename was one undo step.
    for (const char* previous : {"../../etc/passwd", "Say \"hi\" <b>&amp;", "Bounce 2", "Walk"}) {
        // The first undo takes back the last case, so the names return from the second-last change
        // backwards. The empty, blank and unchanged names left no step and do not appear.
        undo().undo();
        EXPECT_EQ(fade->name(), QString::fromUtf8(previous));
    }
    // Five of the eight cases changed the name. The loop took back four, and this one takes back
    // "Walk".
    undo().undo();
    EXPECT_EQ(fade->name(), QStringLiteral("Fade"));
}

TEST_F(AnimationsList, DoubleClickRenamesTheClickedRow)
{
    addAnimation(QStringLiteral("Fade"));
    const auto bounce = addAnimation(QStringLiteral("Bounce"));
    // A double click reaches a widget as press, release and then a double click event. This call
    // supplies the first two, and the event below is the third.
    pressRow(0, Qt::LeftButton);
    QWidget* label = table().viewAtRow(0)->animationNameLabel();
    const QPointF at(10, 5);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(label, &doubleClick);
    EXPECT_EQ(manager().selectedAnimation(), bounce);
    EXPECT_TRUE(table().viewAtRow(0)->isEditable());
    EXPECT_FALSE(table().viewAtRow(1)->isEditable());
}

TEST_F(AnimationsList, ContextMenuItemsNeedAClickedRow)
{
    addAnimation(QStringLiteral("Fade"));
    const QStringList titles = {QStringLiteral("Delete"), QStringLiteral("Rename"), QStringLiteral("Duplicate"),
                                QStringLiteral("Create Reversed Animation")};
    QStringList shown;
    for (QAction* action : list.contextMenu()->actions())
        shown << action->text();
    EXPECT_EQ(shown, titles);

    struct Case {
        bool onRow;
        bool enabled;
    };
    // The row comes first so that the second case also shows that the row clicked earlier no
    // longer counts once empty space is pressed.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.onRow);
        if (c.onRow)
            pressRow(0, Qt::RightButton);
        else
            pressBelowLastRow(Qt::RightButton);
        EXPECT_TRUE(list.contextMenu()->isVisible());
        for (const QString& title : titles) {
            EXPECT_EQ(menuItem(title)->isEnabled(), c.enabled) << title.toStdString();
        }
        // Closed so that the next round's visibility check can only pass if its own press opened
        // the menu.
        list.contextMenu()->close();
    }
}

TEST_F(AnimationsList, DeletingTheSelectedAnimationSelectsTheManagersNeighbour)
{
    addAnimation(QStringLiteral("A"));
    const auto b = addAnimation(QStringLiteral("B"));
    const auto c = addAnimation(QStringLiteral("C"));
    selectWithoutUndo(b);
    testsupport::pumpEvents();
    const std::size_t undoSteps = undo().undoStackSummary().size();

    // B is at row 1 between A and C. The press sets the clicked row that Delete works on.
    pressRow(1, Qt::RightButton);
    menuItem(QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(rowNames(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    // The later neighbour is chosen. C moves up into row 1, so the selected row number stays the
    // same while the animation behind it changes.
    EXPECT_EQ(manager().selectedAnimation(), c);
    EXPECT_EQ(table().selectedRow(), 1);

    testsupport::pumpEvents();
    // Removing B and moving the selection to C make one step together.
    EXPECT_EQ(undo().undoStackSummary().size(), undoSteps + 1);
    undo().undo();
    EXPECT_EQ(rowNames(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

TEST_F(AnimationsList, DuplicateAddsTheNextNumberedName)
{
    addAnimation(QStringLiteral("Bounce"));
    const auto fade = addAnimation(QStringLiteral("Fade"));
    // duplicateAnimation() takes its source from the clicked row, so this press has to come first.
    // The command is called directly because the test needs the animation it returns.
    pressRow(1, Qt::RightButton);
    const auto copy = list.duplicateAnimation();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("Fade 2"));
    EXPECT_NE(copy->identifier(), fade->identifier());
    EXPECT_EQ(rowNames(), QStringList({QStringLiteral("Bounce"), QStringLiteral("Fade"), QStringLiteral("Fade 2")}));
}

namespace {

// Counts keyframe callbacks, to see that the project's notifications are live.
class KeyframeCallbacks : public ZLChangeListener {
public:
    void timelineAddedKeyframe(const TimelinePtr&, const KeyframePtr&) override { ++added; }
    int added = 0;
};

} // namespace

TEST_F(AnimationsList, ReversedCopiesAreNamedAfterTheOriginalAndNotificationsComeBack)
{
    addAnimation(QStringLiteral("Bounce"));
    const auto fade = addAnimation(QStringLiteral("Fade"));
    const auto element = ZLElement::create();
    undo().disableUndoRegistration();
    // The element goes into the project's canvas so that its keyframe changes are reported to the
    // project's listeners.
    document->project()->canvas()->insertSubelement(element, 0);
    undo().enableUndoRegistration();
    // The keyframe call below names no animation, so Fade has to be the selected one to receive
    // it.
    selectWithoutUndo(fade);
    ASSERT_NE(ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 40, 500, false), nullptr);

    pressRow(1, Qt::RightButton);
    const auto reversed = list.reverseAnimation();
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->name(), QStringLiteral("Fade_reversed"));
    EXPECT_EQ(manager().selectedAnimation(), fade);
    EXPECT_TRUE(rowNames().contains(QStringLiteral("Fade_reversed")));

    // Fade is still at row 1, as its reversed copy sorts after it. The second copy finds
    // "Fade_reversed" taken and gets a number.
    pressRow(1, Qt::RightButton);
    const auto again = list.reverseAnimation();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name(), QStringLiteral("Fade_reversed 2"));
    // A pause left on by reversing would silence later changes, and the listener below confirms
    // that they do arrive.
    EXPECT_FALSE(document->project()->notificationsArePaused());

    // Registered only after both reversals, so the keyframe added at 900 ms is the single one it
    // can count.
    const auto listener = std::make_shared<KeyframeCallbacks>();
    document->project()->addChangeListener(listener);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 80, 900, false);
    EXPECT_EQ(listener->added, 1);
}

TEST_F(AnimationsList, SelectedRowsTakeTheAnimateColourAndHighlightedText)
{
    // Fade sorts before Walk, which puts the selected row at 0 and the unselected one at 1.
    const auto fade = addAnimation(QStringLiteral("Fade"));
    addAnimation(QStringLiteral("Walk"));
    selectWithoutUndo(fade);
    const auto theme = ZLDThemeManager::currentTheme();
    ZLTableRowView* selected = table().rowViewAtRow(0);
    ZLTableRowView* other = table().rowViewAtRow(1);
    EXPECT_EQ(selected->fillColor(), theme->animateSelectedColor());
    EXPECT_EQ(other->fillColor(), theme->unselectedColor());
    EXPECT_EQ(table().viewAtRow(0)->animationNameLabel()->palette().color(QPalette::Text),
              theme->highlightedControlTextColor());
    EXPECT_EQ(table().viewAtRow(1)->animationNameLabel()->palette().color(QPalette::Text), theme->controlTextColor());
    // The table takes no keyboard focus, neither by its own answer nor through Qt's focus policy,
    // so clicking a row does not move the focus to it.
    EXPECT_FALSE(table().acceptsFirstResponder());
    EXPECT_EQ(table().focusPolicy(), Qt::NoFocus);
}

TEST_F(AnimationsList, AddingCommitsARenameInProgressInTheClickedRow)
{
    const auto fade = addAnimation(QStringLiteral("Fade"));
    pressRow(0, Qt::LeftButton);
    list.startRenamingAnimation();
    QLineEdit* label = table().viewAtRow(0)->animationNameLabel();
    label->selectAll();
    // The typed text replaces the selected name but is not committed with Return, so the rename is
    // still open when the button is clicked.
    QTest::keyClicks(label, QStringLiteral("Glide"));
    list.headerView()->titleButton()->click();
    // The text has to reach Fade before the new animation takes over the selection; otherwise it
    // would be lost or land on the wrong animation.
    EXPECT_EQ(fade->name(), QStringLiteral("Glide"));
    EXPECT_EQ(manager().selectedAnimation()->name(), QStringLiteral("Untitled Animation"));
    EXPECT_EQ(managerNames(), QStringList({QStringLiteral("Glide"), QStringLiteral("Untitled Animation")}));
}
