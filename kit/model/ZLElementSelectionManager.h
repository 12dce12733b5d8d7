#pragma once
// Which elements of one document are selected, in selection order. Locked elements are never
// selected, the canvas element is never selected through a list, and a mask is only ever
// selected alone. The manager listens to its project: any insertion, removal or move of a child
// anywhere in the tree empties the selection (a move, or the removal of an element holding
// nothing, only outside KeptThroughMoves), and a mask its element lets go of leaves it. Main thread only.
//
// Listeners hear of every change as it is made, except inside a batch (selectElements,
// deselectAllElements, or a Batch held by the caller for a gesture): its changes reach each
// listener in one call when the outermost batch ends.
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElementSelectionManagerListener.h"

#include <QHash>

#include <cstdint>
#include <memory>
#include <vector>

class ZLElement;
class ZLProject;

class ZLElementSelectionManager : public std::enable_shared_from_this<ZLElementSelectionManager>,
                                  public ZLChangeListener {
    struct Token {};

public:
    using ElementPtr = std::shared_ptr<ZLElement>;
    using ListenerPtr = std::shared_ptr<ZLElementSelectionManagerListener>;

    // An empty selection for `project`, registered as a change listener of the project.
    static std::shared_ptr<ZLElementSelectionManager> create(const std::shared_ptr<ZLProject>& project);
    explicit ZLElementSelectionManager(Token) {}
    ~ZLElementSelectionManager() override;
    ZLElementSelectionManager(const ZLElementSelectionManager&) = delete;
    ZLElementSelectionManager& operator=(const ZLElementSelectionManager&) = delete;

    // Holds listener calls while it lives and delivers them as one batch at its end.
    class Batch {
    public:
        explicit Batch(ZLElementSelectionManager& manager);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ZLElementSelectionManager& m_manager;
    };

    // While it lives, children moved in one change of the tree (elementsMoved) leave the
    // selection as it is: every selected element is still in the tree, and a command that puts
    // the same selection back after its moves need not empty and fill it again. So does taking
    // out of the tree an element that holds no child and no mask (a group the moves left
    // empty): it alone leaves the selection.
    class KeptThroughMoves {
    public:
        explicit KeptThroughMoves(ZLElementSelectionManager& manager) : m_manager(manager) { ++m_manager.m_keptThroughMoves; }
        ~KeptThroughMoves() { --m_manager.m_keptThroughMoves; }
        KeptThroughMoves(const KeptThroughMoves&) = delete;
        KeptThroughMoves& operator=(const KeptThroughMoves&) = delete;

    private:
        ZLElementSelectionManager& m_manager;
    };

    // The selection in selection order; an element selected twice is listed twice.
    const std::vector<ElementPtr>& selectedElements() const { return m_selectedElements; }
    void setSelectedElements(const std::vector<ElementPtr>& elements);
    uint64_t selectedElementsCount() const { return m_selectedElements.size(); }
    bool elementIsSelected(const ElementPtr& element) const;
    bool selectionContainsMask() const;

    // Appends the element (no test for one already selected: callers ask elementIsSelected).
    // A locked element is refused silently; selecting a mask, or anything while a lone mask
    // is selected, empties the selection first.
    void selectElement(const ElementPtr& element);
    // Makes the selection equal to the list, in list order; the canvas element is left out.
    void selectElements(const std::vector<ElementPtr>& elements);
    // selectElement for each listed element not selected by then, in list order, as one batch;
    // the canvas element is left out. In setup mode the borders are made together.
    void selectElementsNotSelected(const std::vector<ElementPtr>& elements);
    // Removes every occurrence; the element's hook and the listeners run even when it was not
    // selected.
    void deselectElement(const ElementPtr& element);
    // deselectElement for each, in list order, as one batch.
    void deselectElements(const std::vector<ElementPtr>& elements);
    void deselectAllElements();

    // Listeners are held strongly; their owners remove them.
    void addSelectionListener(const ListenerPtr& listener);
    void removeSelectionListener(const ZLElementSelectionManagerListener* listener);
    const std::vector<ListenerPtr>& selectionListeners() const { return m_selectionListeners; }
    void setSelectionListeners(const std::vector<ListenerPtr>& listeners) { m_selectionListeners = listeners; }

    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    void setProject(const std::shared_ptr<ZLProject>& project) { m_project = project; }

    // --- ZLChangeListener: a change of the tree empties the selection
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void elementsMoved(const ZLElementMoves& moves) override;
    // A selected mask that its element let go of (removed, replaced, its addition undone) is
    // deselected; the rest of the selection stays.
    void elementHasMaskChanged(const ElementPtr& element) override;

private:
    // Empties the selection, or inside KeptThroughMoves, where the children hold nothing, takes
    // only them out of it.
    void childrenLeftTheTree(const std::vector<ElementPtr>& children);
    static void markLayerDirty(const ElementPtr& element);
    static void takeAwaySelectionBorders(const std::vector<ElementPtr>& elements);
    // Each element's layer and border, and the listeners, told of its deselection (each element
    // told once per listing, whether or not it was selected).
    void tellDeselected(const std::vector<ElementPtr>& elements);
    // Tells the listeners now, or keeps the change for the end of the running batch.
    void notify(const ElementPtr& element, bool selected);
    // Whether the selection is one mask: anything selected next replaces it.
    bool loneMaskSelected() const;
    void endBatch();
    void countSelected(const ElementPtr& element, int delta);

    std::vector<ElementPtr> m_selectedElements;
    // How often each element is listed in m_selectedElements.
    // Kept in a few blocks (open addressing), not a node per entry: a selection of a whole canvas
    // is made and cleared without an allocation and a free per element.
    QHash<const ZLElement*, int> m_selectedCounts;
    int m_batchDepth = 0;
    int m_keptThroughMoves = 0;
    std::vector<ZLElementSelectionChange> m_pendingChanges;
    std::vector<ListenerPtr> m_selectionListeners;
    std::weak_ptr<ZLProject> m_project;
};
