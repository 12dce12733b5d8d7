#include "kit/model/ZLElementSelectionManager.h"

#include "kit/canvas/SelectionBorderBatch.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <unordered_set>

namespace {

// From this many on, borders taken off the canvas are let go on a worker.
constexpr std::size_t kBordersLetGoApart = 1000;

// Lets go of borders taken off the canvas. Tens of thousands (a selection of a whole canvas
// emptied by a change of the tree) are let go on a worker, as freeing each costs the main
// thread more than taking it away did; nothing on the main thread reads them any more.
void letGoOfBorders(std::vector<std::shared_ptr<platform::Layer>> borders)
{
    if (borders.size() >= kBordersLetGoApart)
        platform::dispatch::jobAsync([borders = std::move(borders)]() mutable { borders.clear(); });
}

} // namespace

std::shared_ptr<ZLElementSelectionManager> ZLElementSelectionManager::create(const std::shared_ptr<ZLProject>& project)
{
    auto manager = std::make_shared<ZLElementSelectionManager>(Token{});
    manager->m_project = project;
    if (project)
        project->addChangeListener(manager);
    return manager;
}

ZLElementSelectionManager::~ZLElementSelectionManager() = default;

ZLElementSelectionManager::Batch::Batch(ZLElementSelectionManager& manager)
    : m_manager(manager)
{
    ++m_manager.m_batchDepth;
}

ZLElementSelectionManager::Batch::~Batch() { m_manager.endBatch(); }

void ZLElementSelectionManager::endBatch()
{
    if (--m_batchDepth > 0 || m_pendingChanges.empty())
        return;
    const std::vector<ZLElementSelectionChange> changes = std::move(m_pendingChanges);
    m_pendingChanges.clear();
    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->elementSelectionManagerDidChangeSelection(*this, changes);
}

void ZLElementSelectionManager::notify(const ElementPtr& element, bool selected)
{
    if (m_batchDepth > 0) {
        m_pendingChanges.push_back({element, selected});
        return;
    }
    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners) {
        if (selected)
            listener->elementSelectionManagerDidSelectElement(*this, element);
        else
            listener->elementSelectionManagerDidDeselectElement(*this, element);
    }
}

void ZLElementSelectionManager::countSelected(const ElementPtr& element, int delta)
{
    const auto found = m_selectedCounts.find(element.get());
    if (found == m_selectedCounts.end()) {
        if (delta > 0)
            m_selectedCounts.emplace(element.get(), delta);
        return;
    }
    found.value() += delta;
    if (found.value() <= 0)
        m_selectedCounts.erase(found);
}

void ZLElementSelectionManager::setSelectedElements(const std::vector<ElementPtr>& elements)
{
    m_selectedElements = elements;
    m_selectedCounts.clear();
    for (const ElementPtr& element : m_selectedElements)
        countSelected(element, 1);
}

bool ZLElementSelectionManager::elementIsSelected(const ElementPtr& element) const
{
    return element && m_selectedCounts.contains(element.get());
}

bool ZLElementSelectionManager::selectionContainsMask() const
{
    return std::any_of(m_selectedElements.begin(), m_selectedElements.end(),
                       [](const ElementPtr& element) { return element->isMask(); });
}

void ZLElementSelectionManager::selectElement(const ElementPtr& element)
{
    if (!element || element->locked())
        return;
    if (loneMaskSelected() || element->isMask())
        deselectAllElements();

    m_selectedElements.push_back(element);
    countSelected(element, 1);
    element->didSelect();
    markLayerDirty(element);
    notify(element, true);
}

void ZLElementSelectionManager::selectElements(const std::vector<ElementPtr>& elements)
{
    Batch batch(*this);
    // Starting from nothing selected, everything selected after comes from the list: there is
    // nothing to deselect, and no need to list what the list wants.
    const bool startedEmpty = m_selectedElements.empty();
    if (startedEmpty) {
        m_selectedElements.reserve(elements.size());
        m_selectedCounts.reserve(qsizetype(elements.size()));
        m_pendingChanges.reserve(m_pendingChanges.size() + elements.size());
    }
    selectElementsNotSelected(elements);
    if (startedEmpty)
        return;
    std::unordered_set<const ZLElement*> wanted;
    wanted.reserve(elements.size());
    for (const ElementPtr& element : elements)
        wanted.insert(element.get());
    std::vector<ElementPtr> unwanted;
    std::unordered_set<const ZLElement*> seen;
    for (const ElementPtr& element : m_selectedElements) {
        if (!wanted.contains(element.get()) && seen.insert(element.get()).second)
            unwanted.push_back(element);
    }
    deselectElements(unwanted);
}

void ZLElementSelectionManager::selectElementsNotSelected(const std::vector<ElementPtr>& elements)
{
    Batch batch(*this);
    // Declared after the batch, so that the borders are on the canvas before the listeners hear.
    SelectionBorderBatch borders(m_project.lock());
    for (const ElementPtr& element : elements) {
        if (!element || element->isCanvas() || elementIsSelected(element))
            continue;
        // What selectElement does for an element of this project in setup mode, where the layer
        // looks the same selected (nothing to mark dirty) and only its border shows it.
        if (!element->locked() && !element->isMask() && !loneMaskSelected() && borders.takes(*element)) {
            m_selectedElements.push_back(element);
            countSelected(element, 1);
            element->didSelectAmong(borders);
            notify(element, true);
            continue;
        }
        borders.placeOnCanvas();
        selectElement(element);
    }
}

bool ZLElementSelectionManager::loneMaskSelected() const
{
    return m_selectedElements.size() == 1 && m_selectedElements.front()->isMask();
}

void ZLElementSelectionManager::deselectElements(const std::vector<ElementPtr>& elements)
{
    Batch batch(*this);
    std::unordered_set<const ZLElement*> leaving;
    for (const ElementPtr& element : elements) {
        if (element && m_selectedCounts.remove(element.get()))
            leaving.insert(element.get());
    }
    if (!leaving.empty())
        std::erase_if(m_selectedElements, [&leaving](const ElementPtr& element) { return leaving.contains(element.get()); });
    tellDeselected(elements);
}

void ZLElementSelectionManager::deselectElement(const ElementPtr& element)
{
    if (!element)
        return;
    if (m_selectedCounts.remove(element.get()))
        std::erase(m_selectedElements, element);
    element->didDeselect();
    markLayerDirty(element);
    notify(element, false);
}

void ZLElementSelectionManager::deselectAllElements()
{
    // Every change of the tree comes here: with nothing selected there is nothing to do, and
    // clearing the emptied table would still wipe every bucket a large selection left it.
    if (m_selectedElements.empty() && m_selectedCounts.empty())
        return;
    Batch batch(*this);
    const std::vector<ElementPtr> selection = std::move(m_selectedElements);
    m_selectedElements.clear();
    m_selectedCounts.clear();
    m_pendingChanges.reserve(m_pendingChanges.size() + selection.size());
    tellDeselected(selection);
}

void ZLElementSelectionManager::tellDeselected(const std::vector<ElementPtr>& elements)
{
    // In setup mode a selection shows in the border alone: an element of this project only loses
    // its border, the mode asked once for all of them rather than several times for each, and
    // the borders taken off the canvas together once every element gave its own.
    const std::shared_ptr<ZLProject> project = m_project.lock();
    const bool bordersOnly = project && project->isSetupMode();
    std::vector<std::shared_ptr<platform::Layer>> borders;
    borders.reserve(elements.size());
    bool restTakenAway = false;
    for (auto it = elements.begin(); it != elements.end(); ++it) {
        const ElementPtr& element = *it;
        if (!element)
            continue;
        if (bordersOnly && element->viewLayer() && element->belongsTo(project)) {
            if (std::shared_ptr<SelectionBorderLayer> border = element->viewLayer()->takeSelectionBorder())
                borders.push_back(std::move(border));
        } else {
            // The first element that hears of it itself: the borders of it and of all after it
            // leave the canvas first, at once.
            if (!restTakenAway)
                takeAwaySelectionBorders(std::vector<ElementPtr>(it, elements.end()));
            restTakenAway = true;
            element->didDeselect();
            markLayerDirty(element);
        }
        notify(element, false);
    }
    platform::Layer::removeFromSuperlayers(borders);
    letGoOfBorders(std::move(borders));
}

void ZLElementSelectionManager::takeAwaySelectionBorders(const std::vector<ElementPtr>& elements)
{
    // All at once, before the elements hear of it: each element's own deselection would search the
    // canvas layer's sublayers for its border, which costs the square of the selection on a large
    // flat canvas.
    std::vector<std::shared_ptr<platform::Layer>> borders;
    borders.reserve(elements.size());
    for (const ElementPtr& element : elements) {
        if (!element)
            continue;
        if (const std::shared_ptr<ZLLayer>& layer = element->viewLayer(); layer && layer->borderLayer())
            borders.push_back(layer->borderLayer());
    }
    platform::Layer::removeFromSuperlayers(borders);
}

void ZLElementSelectionManager::addSelectionListener(const ListenerPtr& listener)
{
    if (listener && std::find(m_selectionListeners.begin(), m_selectionListeners.end(), listener) == m_selectionListeners.end())
        m_selectionListeners.push_back(listener);
}

void ZLElementSelectionManager::removeSelectionListener(const ZLElementSelectionManagerListener* listener)
{
    std::erase_if(m_selectionListeners, [listener](const ListenerPtr& entry) { return entry.get() == listener; });
}

void ZLElementSelectionManager::elementInsertedSubelementAtIndex(const ElementPtr&, const ElementPtr&, uint64_t)
{
    deselectAllElements();
}

void ZLElementSelectionManager::elementRemovedSubelementFromIndex(const ElementPtr&, const ElementPtr& child, uint64_t)
{
    childrenLeftTheTree({child});
}

void ZLElementSelectionManager::elementInsertedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>&)
{
    deselectAllElements();
}

void ZLElementSelectionManager::elementRemovedSubelements(const ElementPtr&, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    std::vector<ElementPtr> removed;
    removed.reserve(children.size());
    for (const auto& [child, index] : children)
        removed.push_back(child);
    childrenLeftTheTree(removed);
}

void ZLElementSelectionManager::childrenLeftTheTree(const std::vector<ElementPtr>& children)
{
    const auto holdsNothing = [](const ElementPtr& child) { return child && child->subelementCount() == 0 && !child->mask(); };
    if (m_keptThroughMoves == 0 || !std::all_of(children.begin(), children.end(), holdsNothing)) {
        deselectAllElements();
        return;
    }
    std::vector<ElementPtr> selected;
    for (const ElementPtr& child : children) {
        if (elementIsSelected(child))
            selected.push_back(child);
    }
    if (!selected.empty())
        deselectElements(selected);
}

void ZLElementSelectionManager::elementsMoved(const ZLElementMoves&)
{
    if (m_keptThroughMoves == 0)
        deselectAllElements();
}

void ZLElementSelectionManager::elementHasMaskChanged(const ElementPtr& element)
{
    if (!element || m_selectedElements.empty())
        return;
    // A mask let go of still names its element as parent, but is neither its mask nor its child.
    std::vector<ElementPtr> letGo;
    for (const ElementPtr& selected : m_selectedElements) {
        if (selected->parentAddress() == element.get() && selected != element->mask() && selected->indexUnder(*element) < 0
            && std::find(letGo.begin(), letGo.end(), selected) == letGo.end())
            letGo.push_back(selected);
    }
    if (!letGo.empty())
        deselectElements(letGo);
}

void ZLElementSelectionManager::markLayerDirty(const ElementPtr& element)
{
    // The element's own hook marked it already where its look changes (and noted what it shows
    // now, which marking it again would forget).
    const std::shared_ptr<ZLLayer>& layer = element->viewLayer();
    if (layer && !layer->dirty() && ZLLayer::selectionChangesLook(*element))
        layer->setDirty(true);
}
