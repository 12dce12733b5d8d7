/*
 * Holds keyboard focus while the pointer is inside and turns key presses into named commands for
 * the delegate. A key first arrives in event() as a shortcut override; when commandForKeyEvent
 * finds a command, accepting the override makes Qt send the key on to keyPressEvent. There the
 * command is looked up again and run by performCommand. A key without a command is ignored and so
 * travels to the parent widget.
 */
#include "app/timeline/ZLTimelineView.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// The selector is compared with the object names of the window's actions; a match replaces
// usualKeys by that action's shortcuts.
struct WindowCommand {
    const char* selector;
    QList<QKeySequence> usualKeys;
};

// The window commands the view takes over while it has focus, with the keys they have when the
// window does not define them.
const QList<WindowCommand>& windowCommands()
{
    static const QList<WindowCommand> commands = {
        {"zoomIn:", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"zoomOut:", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {"zoomCenter:", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {"delete:", {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}},
    };
    return commands;
}

QString arrowCommand(int key)
{
    switch (key) {
    case Qt::Key_Left: return QStringLiteral("moveLeft:");
    case Qt::Key_Right: return QStringLiteral("moveRight:");
    case Qt::Key_Up: return QStringLiteral("moveUp:");
    case Qt::Key_Down: return QStringLiteral("moveDown:");
    default: return {};
    }
}

// The sequences one key press can stand for: as typed, and without Shift for keys such as "+"
// that need Shift on many keyboards.
QList<QKeySequence> sequencesOfEvent(const QKeyEvent& event)
{
    // Without the keypad flag, plus on the numeric keypad compares equal to the ordinary plus in
    // the key lists.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const auto key = Qt::Key(event.key());
    // Ctrl+Shift+Plus gives two entries, itself and Ctrl+Plus, and the second one matches the
    // usual zoom-in key.
    QList<QKeySequence> sequences{QKeySequence(QKeyCombination(modifiers, key))};
    if (modifiers.testFlag(Qt::ShiftModifier))
        sequences.append(QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, key)));
    return sequences;
}

} // namespace

ZLTimelineView::ZLTimelineView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineView"));
    sharedSetup();
}

void ZLTimelineView::sharedSetup()
{
    // Enter, leave and move events whether or not the window is active.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    // Neither clicks nor Tab give this view focus; enterEvent sets it directly, which the policy
    // does not prevent.
    setFocusPolicy(Qt::NoFocus);
}

void ZLTimelineView::enterEvent(QEnterEvent*)
{
    setFocus(Qt::MouseFocusReason);
    update();
}

void ZLTimelineView::leaveEvent(QEvent*)
{
    // Focus that has since moved to another widget stays there.
    if (hasFocus())
        clearFocus();
    update();
}

// Ignored moves go on to the parent widget.
void ZLTimelineView::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }

// Defines one command method per use; without a delegate the command does nothing.
#define ZL_FORWARD(method, call)                                                                   \
    void ZLTimelineView::method()                                                                  \
    {                                                                                              \
        if (ZLTimelineViewDelegate* delegate = m_delegate.get())                                   \
            delegate->call(this);                                                                  \
    }
ZL_FORWARD(zoomIn, timelineViewShouldZoomIn)
ZL_FORWARD(zoomOut, timelineViewShouldZoomOut)
ZL_FORWARD(zoomCenter, timelineViewShouldZoomToFit)
ZL_FORWARD(moveRight, timelineViewShouldMoveRight)
ZL_FORWARD(moveLeft, timelineViewShouldMoveLeft)
ZL_FORWARD(moveUp, timelineViewShouldMoveUp)
ZL_FORWARD(moveDown, timelineViewShouldMoveDown)
#undef ZL_FORWARD

void ZLTimelineView::performDelete()
{
    if (ZLTimelineViewDelegate* delegate = m_delegate.get())
        delegate->timelineViewShouldDelete(this);
    // Runs after the delegate, and also when there is no delegate.
    if (m_nextResponderDelete)
        m_nextResponderDelete(this);
}

bool ZLTimelineView::performCommand(const QString& selector)
{
    using Command = void (ZLTimelineView::*)();
    // The names must match those from windowCommands and arrowCommand: keyPressEvent accepts a key
    // before knowing whether its name is listed here, so a missing name would swallow the key
    // without effect.
    static const QList<QPair<QString, Command>> table = {
        {QStringLiteral("zoomIn:"), &ZLTimelineView::zoomIn},
        {QStringLiteral("zoomOut:"), &ZLTimelineView::zoomOut},
        {QStringLiteral("zoomCenter:"), &ZLTimelineView::zoomCenter},
        {QStringLiteral("moveRight:"), &ZLTimelineView::moveRight},
        {QStringLiteral("moveLeft:"), &ZLTimelineView::moveLeft},
        {QStringLiteral("moveUp:"), &ZLTimelineView::moveUp},
        {QStringLiteral("moveDown:"), &ZLTimelineView::moveDown},
        {QStringLiteral("delete:"), &ZLTimelineView::performDelete},
    };
    for (const auto& [name, command] : table) {
        if (name == selector) {
            (this->*command)();
            return true;
        }
    }
    return false;
}

QString ZLTimelineView::commandForKeyEvent(const QKeyEvent& event) const
{
    // Arrow keys are matched by key alone, whatever modifiers are held: Shift+Left is also
    // moveLeft.
    const QString arrow = arrowCommand(event.key());
    if (!arrow.isEmpty())
        return arrow;
    const QList<QKeySequence> typed = sequencesOfEvent(event);
    const QList<QAction*> windowActions = window() ? window()->actions() : QList<QAction*>();
    for (const WindowCommand& command : windowCommands()) {
        const QString selector = QString::fromLatin1(command.selector);
        QList<QKeySequence> keys = command.usualKeys;
        // The first action with the right name decides. If it has no shortcuts, the command has no
        // key at all, since the usual keys are replaced and not added to.
        for (QAction* action : windowActions) {
            if (action->objectName() == selector) {
                keys = action->shortcuts();
                break;
            }
        }
        // Commands are tried in the order of the list, so a sequence shared by two of them goes to
        // the earlier one.
        for (const QKeySequence& sequence : typed) {
            if (keys.contains(sequence))
                return selector;
        }
    }
    return {};
}

bool ZLTimelineView::event(QEvent* event)
{
    // Claiming the key before the window's shortcuts see it sends it here as a key press.
    if (event->type() == QEvent::ShortcutOverride && !commandForKeyEvent(*static_cast<QKeyEvent*>(event)).isEmpty()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ZLTimelineView::keyPressEvent(QKeyEvent* event)
{
    const QString selector = commandForKeyEvent(*event);
    if (selector.isEmpty()) {
        // Not ours: on to the widgets behind, unchanged.
        event->ignore();
        return;
    }
    performCommand(selector);
    event->accept();
}
