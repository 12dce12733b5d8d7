#pragma once
// Adds image sets to a project's library, or removes them from it, as an undoable change: undoing
// takes back the addition (or adds the sets back, under a free name when another set took theirs
// meanwhile) and registers the opposite for redo.
#include <memory>
#include <vector>

class ImageSet;
class ImageSetManager;
namespace platform {
class UndoManager;
}

namespace ZLUndoableImageSets {

void add(const std::shared_ptr<ImageSetManager>& library, const std::shared_ptr<platform::UndoManager>& undo,
         const std::vector<std::shared_ptr<ImageSet>>& sets);
// Only the sets the library holds are removed; nothing is registered when none is.
void remove(const std::shared_ptr<ImageSetManager>& library, const std::shared_ptr<platform::UndoManager>& undo,
            const std::vector<std::shared_ptr<ImageSet>>& sets);

} // namespace ZLUndoableImageSets
