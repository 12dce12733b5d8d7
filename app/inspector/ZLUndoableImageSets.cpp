/*
 * Two functions that undo each other: each changes the library, then registers the opposite call
 * with the undo manager, so undo and redo alternate between them. The registered closures own the
 * image sets but hold the library and the manager weakly.
 */
#include "app/inspector/ZLUndoableImageSets.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "platform/foundation/UndoManager.h"

void ZLUndoableImageSets::add(const std::shared_ptr<ImageSetManager>& library, const std::shared_ptr<platform::UndoManager>& undo,
                              const std::vector<std::shared_ptr<ImageSet>>& sets)
{
    for (const std::shared_ptr<ImageSet>& set : sets) {
        // Renaming changes the shared set itself, so a later removal finds it under the new name.
        if (library->imageSetExistsWithName(set->name()))
            set->setName(library->uniqueImageSetName(set->name()));
        library->add(set, false);
    }
    if (!undo)
        return;
    std::weak_ptr<ImageSetManager> weakLibrary = library;
    std::weak_ptr<platform::UndoManager> weakUndo = undo;
    undo->registerUndo(library.get(), [weakLibrary, weakUndo, sets] {
        if (auto l = weakLibrary.lock(); l && weakUndo.lock())
            remove(l, weakUndo.lock(), sets);
    });
}

void ZLUndoableImageSets::remove(const std::shared_ptr<ImageSetManager>& library, const std::shared_ptr<platform::UndoManager>& undo,
                                 const std::vector<std::shared_ptr<ImageSet>>& sets)
{
    std::vector<std::shared_ptr<ImageSet>> removed;
    // Deletion goes by name, so the set is first matched by identifier and pointer; another set
    // that took its place stays.
    for (const std::shared_ptr<ImageSet>& set : sets)
        if (library->imageSetByIdentifier(set->identifier()) == set && library->deleteImageSet(set->name()))
            removed.push_back(set);
    if (removed.empty() || !undo)
        return;
    std::weak_ptr<ImageSetManager> weakLibrary = library;
    std::weak_ptr<platform::UndoManager> weakUndo = undo;
    // Captures the sets really deleted, so undo cannot add one that was not taken out here.
    undo->registerUndo(library.get(), [weakLibrary, weakUndo, removed] {
        if (auto l = weakLibrary.lock(); l && weakUndo.lock())
            add(l, weakUndo.lock(), removed);
    });
}
