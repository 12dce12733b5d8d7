/*
 * Checks how the timeline's key view turns commands and keys into delegate calls, and when it
 * leaves keys to others. RecordingTimeline logs what reaches the delegate, while the KeyView
 * fixture's window logs its own shortcuts in a second list, so a test can see which side handled a
 * key. Entering and leaving with the pointer moves the focus, and the focus decides the side. Both
 * lists grow until cleared, so they are emptied before each key.
 */
#include "app/timeline/ZLTimelineView.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Delegate that logs calls in order and remembers the view passed last, so tests can check the
// sequence and the sender.
class RecordingTimeline : public ZLTimelineViewDelegate {
public:
    void timelineViewShouldZoomIn(ZLTimelineView* view) override { record("zoomIn", view); }
    void timelineViewShouldZoomOut(ZLTimelineView* view) override { record("zoomOut", view); }
    void timelineViewShouldZoomToFit(ZLTimelineView* view) override { record("zoomToFit", view); }
    void timelineViewShouldMoveRight(ZLTimelineView* view) override { record("moveRight", view); }
    void timelineViewShouldMoveLeft(ZLTimelineView* view) override { record("moveLeft", view); }
    void timelineViewShouldDelete(ZLTimelineView* view) override { record("delete", view); }
    void timelineViewShouldMoveUp(ZLTimelineView* view) override { record("moveUp", view); }
    void timelineViewShouldMoveDown(ZLTimelineView* view) override { record("moveDown", view); }

    QStringList calls;
    ZLTimelineView* lastSender = nullptr;

private:
    void record(const char* name, ZLTimelineView* view)
    {
        calls << QString::fromLatin1(name);
        lastSender = view;
    }
};

// A window with the commands the document window has, a field standing for the canvas side, and
// the timeline's key view.
class KeyView : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window);
        // Widgets and actions get the window as parent and are deleted with it.
        field = new QLineEdit(&window);
        view = new ZLTimelineView(&window);
        view->setMinimumSize(200, 80);
        column->addWidget(field);
        column->addWidget(view);
        // The object names are the selectors that performCommand takes. Zoom in has two shortcuts
        // because plus often shares a key with the equals sign, which is what arrives without
        // Shift.
        const std::pair<const char*, QList<QKeySequence>> commands[] = {
            {"zoomIn:", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
            {"zoomOut:", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
            {"zoomCenter:", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
            {"delete:", {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}},
        };
        for (const auto& [selector, keys] : commands) {
            auto* action = new QAction(&window);
            action->setObjectName(QString::fromLatin1(selector));
            action->setShortcuts(keys);
            // These shortcuts fire wherever the focus is in the window, unless the focused widget
            // claims the key first. The timeline has to do that, or Ctrl+Minus over it would run
            // the window's command instead.
            action->setShortcutContext(Qt::WindowShortcut);
            // The name is captured by value because the loop variable is gone by the time the
            // action fires.
            QObject::connect(action, &QAction::triggered, &window,
                             [this, name = QString::fromLatin1(selector)] { windowCommands << name; });
            window.addAction(action);
        }
        view->setTimelineViewDelegate(&timeline);
        window.show();
        window.activateWindow();
        // Widgets get keyboard focus only in an active window; a failure here keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts in the field, so the view can only have it later because the pointer
        // entered.
        field->setFocus();
    }

    void pointerEnters()
    {
        const QPointF at(10, 10);
        // Builds the event by hand, so the real mouse pointer does not have to move.
        QEnterEvent enter(at, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &enter);
    }
    // A key typed as the window delivers it: to the focused widget, else to the window.
    void typeKey(int key, Qt::KeyboardModifiers modifiers)
    {
        // No widget has the focus once the view gives it up, and the window then takes the key.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, Qt::Key(key), modifiers);
    }
    void pointerLeaves()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
    }

    QWidget window;
    QLineEdit* field = nullptr;
    ZLTimelineView* view = nullptr;
    RecordingTimeline timeline;
    QStringList windowCommands;
};

} // namespace

TEST_F(KeyView, EveryCommandReachesTheDelegate)
{
    // Covers the eight delegate methods. The names mostly match, but zoomCenter: arrives as
    // zoomToFit.
    const std::pair<const char*, const char*> table[] = {
        {"zoomIn:", "zoomIn"},       {"zoomOut:", "zoomOut"},     {"zoomCenter:", "zoomToFit"},
        {"moveRight:", "moveRight"}, {"moveLeft:", "moveLeft"},   {"moveUp:", "moveUp"},
        {"moveDown:", "moveDown"},   {"delete:", "delete"},
    };
    for (const auto& [selector, call] : table) {
        timeline.calls.clear();
        EXPECT_TRUE(view->performCommand(QString::fromLatin1(selector)));
        // Comparing the whole list also catches a command that is delivered twice.
        EXPECT_EQ(timeline.calls, QStringList{QString::fromLatin1(call)}) << selector;
        EXPECT_EQ(timeline.lastSender, view);
    }
    EXPECT_FALSE(view->performCommand(QStringLiteral("paste:")));

    // Without a delegate the commands do nothing.
    view->setTimelineViewDelegate(nullptr);
    // The loop leaves its last call, delete, in the list; without clearing, the check for no calls
    // would fail.
    timeline.calls.clear();
    view->zoomIn();
    view->performDelete();
    EXPECT_TRUE(timeline.calls.isEmpty());
}

TEST_F(KeyView, DeleteGoesToTheDelegateThenToTheNextResponder)
{
    ZLTimelineView* nextSender = nullptr;
    // Writes into the same list as the delegate, so the comparison below proves the order as well
    // as both calls.
    view->setNextResponderDelete([&](ZLTimelineView* sender) {
        timeline.calls << QStringLiteral("next");
        nextSender = sender;
    });
    view->performDelete();
    EXPECT_EQ(timeline.calls, (QStringList{QStringLiteral("delete"), QStringLiteral("next")}));
    EXPECT_EQ(nextSender, view);
}

TEST_F(KeyView, FocusFollowsThePointerAndKeysGoWhereFocusIs)
{
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* timelineCall;  // with the pointer over the timeline
        const char* windowCommand; // with the pointer elsewhere; empty: the window does nothing
    };
    // The arrow keys have no window shortcut, so away from the timeline they do nothing. Shift
    // with Down still has to give the plain moveDown.
    const Key keys[] = {
        {Qt::Key_Equal, Qt::ControlModifier, "zoomIn", "zoomIn:"},
        {Qt::Key_Minus, Qt::ControlModifier, "zoomOut", "zoomOut:"},
        {Qt::Key_0, Qt::ControlModifier, "zoomToFit", "zoomCenter:"},
        {Qt::Key_Delete, Qt::NoModifier, "delete", "delete:"},
        {Qt::Key_Left, Qt::NoModifier, "moveLeft", ""},
        {Qt::Key_Down, Qt::ShiftModifier, "moveDown", ""},
    };

    pointerEnters();
    ASSERT_TRUE(view->hasFocus());
    for (const Key& k : keys) {
        timeline.calls.clear();
        windowCommands.clear();
        typeKey(k.key, k.modifiers);
        EXPECT_EQ(timeline.calls, QStringList{QString::fromLatin1(k.timelineCall)}) << k.timelineCall;
        // A key taken by the timeline must not run the window's shortcut as well, or Delete would
        // act twice.
        EXPECT_TRUE(windowCommands.isEmpty()) << k.timelineCall;
    }

    pointerLeaves();
    // The focus must not return to the field either: a focused line edit keeps Delete for itself,
    // and the window's delete: expected below would never fire.
    EXPECT_FALSE(view->hasFocus());
    for (const Key& k : keys) {
        timeline.calls.clear();
        windowCommands.clear();
        typeKey(k.key, k.modifiers);
        EXPECT_TRUE(timeline.calls.isEmpty()) << k.timelineCall;
        // Tests the first character, so an empty string gives an empty list and not a list holding
        // one empty string.
        const QStringList expected = *k.windowCommand ? QStringList{QString::fromLatin1(k.windowCommand)} : QStringList{};
        EXPECT_EQ(windowCommands, expected) << k.timelineCall;
    }
}

TEST_F(KeyView, OtherKeysPassOnUnchanged)
{
    // A key press the view does not take goes on to its parent.
    class Parent : public QWidget {
    public:
        QList<int> keys;

    protected:
        void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
    } parent;
    // Owned by the parent on the stack, which deletes it at the end of the test.
    auto* inner = new ZLTimelineView(&parent);
    inner->setTimelineViewDelegate(&timeline);
    QTest::keyClick(inner, Qt::Key_Space);
    QTest::keyClick(inner, Qt::Key_A, Qt::ShiftModifier);
    // QTest presses Shift as a key of its own before A, so two clicks give three entries, and each
    // must arrive once.
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Space, Qt::Key_Shift, Qt::Key_A}));
    EXPECT_TRUE(timeline.calls.isEmpty());
}
