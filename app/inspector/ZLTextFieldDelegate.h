#pragma once
// The text delegate of an inspector field: it is offered the editing commands the field's keys
// stand for and is told when editing ends. Held weakly by the field.
#include "app/ui/support/ZLDWeakDelegate.h"

class QKeyEvent;
class QLineEdit;

// The editing commands a key press stands for while a field is edited.
enum class ZLTextCommand {
    MoveUp,                     // Up
    MoveDown,                   // Down
    MoveUpAndModifySelection,   // Shift-Up
    MoveDownAndModifySelection, // Shift-Down
    Other,
};

// The command of a key press: the four arrow commands, or Other for every other key.
ZLTextCommand ZLTextCommandForKeyEvent(const QKeyEvent& event);

class ZLTextFieldDelegate : public ZLDDelegateLifetime {
public:
    // True consumes the command; false lets the field perform it (Return, Tab, Left, ...).
    virtual bool controlTextViewDoCommandBySelector(QLineEdit* control, ZLTextCommand command)
    {
        (void)control;
        (void)command;
        return false;
    }
    // Editing of `control` ends (Return, Enter or focus leaving the field).
    virtual bool controlTextShouldEndEditing(QLineEdit* control)
    {
        (void)control;
        return true;
    }
};
