#pragma once
// The modifier keys as the keyboard holds them now (not as a particular event saw them), so that
// mouse-tracking code and timers get the right answer. Command is Ctrl and Option is Alt.

bool ZLIsShiftKeyDown();
bool ZLIsOptionKeyDown();
bool ZLIsCommandKeyDown();
