#pragma once
// A document window: it hands its keys to its window controller and asks it before closing.
#include <QMainWindow>
#include <functional>

class QLineEdit;

class ZLDWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ZLDWindow(QWidget* parent = nullptr);

    // Answer true when the key was handled.
    std::function<bool(QKeyEvent*)> keyDownHandler;
    std::function<bool(QKeyEvent*)> keyUpHandler;
    // Answer false to keep the window open.
    std::function<bool()> shouldCloseHandler;
    std::function<void()> resizeHandler;
    // Once, when the window is first shown and laid out.
    std::function<void()> firstShowHandler;
    // Every press and release of a modifier key (Control, Shift, Alt, Meta) in the window, also
    // while one of its text fields has the focus: a field takes the key releases, so they would
    // never reach keyUpHandler.
    std::function<void(QKeyEvent*)> modifierKeyHandler;
    // When the window stops being the active one (a dialog opened over it, another window
    // clicked): keys released from then on go elsewhere.
    std::function<void()> deactivateHandler;
    // When a modal sheet, dialog or alert starts blocking the window: a release of the button
    // held on it goes to that window instead, and the window forgets the press.
    std::function<void()> blockedHandler;
    // While a field of the window holds typed text not committed (see ZLDFieldEdits): before a
    // mouse press anywhere in the window outside that field, before a key the field passes on to
    // its parents (the outline, the window), and as the focus leaves the field. The press or key may select, switch modes or run a command that rewrites
    // or hides the field; the outline and the mode switch take no focus, so the field keeps it.
    std::function<void(QLineEdit& field)> leavingTypedFieldHandler;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void leaveTypedField(const QObject* receiver, bool keyPassedOn);
    void leaveTypedFieldOnFocusOut(QObject* watched, const QFocusEvent& event);

    bool m_shown = false;
};
