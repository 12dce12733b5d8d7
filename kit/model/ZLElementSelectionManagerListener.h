#pragma once
// The receiving side of an element selection manager: one call per element that joins or
// leaves the selection, made synchronously inside the selection operation. Changes made as one
// step (a list selected, everything deselected, a batch) arrive together in one call at the
// step's end; by default that call passes them on one by one, in the order they were made.
#include <memory>
#include <vector>

class ZLElement;
class ZLElementSelectionManager;

// One element joining (selected) or leaving the selection.
struct ZLElementSelectionChange {
    std::shared_ptr<ZLElement> element;
    bool selected = false;
};

class ZLElementSelectionManagerListener {
public:
    virtual ~ZLElementSelectionManagerListener() = default;

    virtual void elementSelectionManagerDidSelectElement(ZLElementSelectionManager& manager,
                                                         const std::shared_ptr<ZLElement>& element) = 0;
    virtual void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager& manager,
                                                           const std::shared_ptr<ZLElement>& element) = 0;
    // Listeners that only need to know that the selection changed override this to react once.
    virtual void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager& manager,
                                                           const std::vector<ZLElementSelectionChange>& changes)
    {
        for (const ZLElementSelectionChange& change : changes) {
            if (change.selected)
                elementSelectionManagerDidSelectElement(manager, change.element);
            else
                elementSelectionManagerDidDeselectElement(manager, change.element);
        }
    }
};
