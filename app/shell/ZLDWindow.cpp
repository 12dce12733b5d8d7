#include "app/shell/ZLDWindow.h"

#include "app/ui/support/ZLDFieldEdits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

ZLDWindow::ZLDWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Key events go to the widget with the focus: the window sees its modifier keys on their way.
    qApp->installEventFilter(this);
}

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

} // namespace

// The field with the focus is looked at first: the receiver is compared or cast only while typed
// text is open (objects being destroyed receive events too). A press or key passed on to the
// parents is seen at each; the first commits.
void ZLDWindow::leaveTypedField(const QObject* receiver, bool keyPassedOn)
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!leavingTypedFieldHandler || !field || field->window() != this || !ZLDFieldEdits::holdsTypedValue(*field))
        return;
    if (keyPassedOn) {
        // A key the field did not take goes on to its parents (an outline row's field to the
        // outline, which moves the selection with the arrows).
        const QWidget* parent = field->parentWidget();
        while (parent && parent != receiver)
            parent = parent->parentWidget();
        if (!parent)
            return;
    } else {
        const auto* widget = qobject_cast<const QWidget*>(receiver);
        if (!widget || widget->window() != this || widget == field || field->isAncestorOf(widget))
            return;
    }
    leavingTypedFieldHandler(*field);
}

// The focus leaves a field holding typed text (a press on a widget that takes the focus moves it
// before the press arrives): committed here, before the field's own end of editing, so that the
// commit is its own step apart from what the press does. A pop-up the field opens (its context
// menu) leaves the typing open.
void ZLDWindow::leaveTypedFieldOnFocusOut(QObject* watched, const QFocusEvent& event)
{
    if (!leavingTypedFieldHandler || event.reason() == Qt::PopupFocusReason)
        return;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && field->window() == this && ZLDFieldEdits::holdsTypedValue(*field))
        leavingTypedFieldHandler(*field);
}

bool ZLDWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        leaveTypedField(watched, false);
    else if (event->type() == QEvent::KeyPress && !isModifierKey(static_cast<QKeyEvent*>(event)->key()))
        leaveTypedField(watched, true);
    else if (event->type() == QEvent::FocusOut)
        leaveTypedFieldOnFocusOut(watched, *static_cast<QFocusEvent*>(event));
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (keyEvent && modifierKeyHandler) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The receiver is looked at only for a modifier key: keys also reach objects that are being
        // destroyed (a web view's item, torn down, passes the focus on with a Tab), which must not
        // be cast then. A key passed on to the parents is seen again at each: handlers take the
        // same state twice.
        if (isModifierKey(key->key()) && !key->isAutoRepeat()) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == this)
                modifierKeyHandler(key);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ZLDWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && deactivateHandler)
        deactivateHandler();
    if (event->type() == QEvent::WindowBlocked && blockedHandler)
        blockedHandler();
    return QMainWindow::event(event);
}

void ZLDWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys the window controller does not handle are dropped without passing them on.
    if (keyDownHandler)
        keyDownHandler(event);
    event->accept();
}

void ZLDWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (keyUpHandler)
        keyUpHandler(event);
    event->accept();
}

void ZLDWindow::closeEvent(QCloseEvent* event)
{
    if (shouldCloseHandler && !shouldCloseHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}

void ZLDWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (resizeHandler)
        resizeHandler();
}

void ZLDWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (layout())
        layout()->activate();
    if (firstShowHandler)
        firstShowHandler();
}
