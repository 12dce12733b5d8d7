/*
 * Free functions to call by name: the greeting leaves its argument untouched, and the other two
 * forward the manager's own stack summaries unchanged.
 */
#include "kit/utilities/ZLUndoManagerDebug.h"

#include "platform/foundation/Console.h"

void sayHi(const platform::UndoManager&)
{
    platform::console::print(QStringLiteral("Hi"));
}

std::vector<platform::UndoManager::GroupSummary> undoStack(const platform::UndoManager& undoManager)
{
    return undoManager.undoStackSummary();
}

std::vector<platform::UndoManager::GroupSummary> redoStack(const platform::UndoManager& undoManager)
{
    return undoManager.redoStackSummary();
}
