#pragma once
// Helpers to look at an undo manager from a debugger.
#include "platform/foundation/UndoManager.h"

// Prints "Hi": a quick check that a debugger can call into the undo manager.
void sayHi(const platform::UndoManager& undoManager);
std::vector<platform::UndoManager::GroupSummary> undoStack(const platform::UndoManager& undoManager);
std::vector<platform::UndoManager::GroupSummary> redoStack(const platform::UndoManager& undoManager);
