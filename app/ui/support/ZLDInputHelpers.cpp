/*
 * Asks for the modifier state at the moment of the call, so a key released since the last event
 * counts as up.
 */
#include "app/ui/support/ZLDInputHelpers.h"

#include <QGuiApplication>

namespace {

bool isModifierDown(Qt::KeyboardModifier modifier)
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
}

} // namespace

bool ZLIsShiftKeyDown() { return isModifierDown(Qt::ShiftModifier); }
bool ZLIsOptionKeyDown() { return isModifierDown(Qt::AltModifier); }
bool ZLIsCommandKeyDown() { return isModifierDown(Qt::ControlModifier); }
