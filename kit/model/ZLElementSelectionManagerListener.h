#pragma once
// The receiving side of an element selection manager: one call per element that joins or
// leaves the selection, made synchronously inside the selection operation.
#include <memory>

class ZLElement;
class ZLElementSelectionManager;

class ZLElementSelectionManagerListener {
public:
    virtual ~ZLElementSelectionManagerListener() = default;

    virtual void elementSelectionManagerDidSelectElement(ZLElementSelectionManager& manager,
                                                         const std::shared_ptr<ZLElement>& element) = 0;
    virtual void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager& manager,
                                                           const std::shared_ptr<ZLElement>& element) = 0;
};
