#include "kit/model/ZLElementSelectionManager.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"

#include <algorithm>

std::shared_ptr<ZLElementSelectionManager> ZLElementSelectionManager::create(const std::shared_ptr<ZLProject>& project)
{
    auto manager = std::make_shared<ZLElementSelectionManager>(Token{});
    manager->m_project = project;
    if (project)
        project->addChangeListener(manager);
    return manager;
}

ZLElementSelectionManager::~ZLElementSelectionManager() = default;

bool ZLElementSelectionManager::elementIsSelected(const ElementPtr& element) const
{
    return element && std::find(m_selectedElements.begin(), m_selectedElements.end(), element) != m_selectedElements.end();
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
    const bool loneMaskSelected = m_selectedElements.size() == 1 && m_selectedElements.front()->isMask();
    if (loneMaskSelected || element->isMask())
        deselectAllElements();

    m_selectedElements.push_back(element);
    element->didSelect();
    markLayerDirty(element);

    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->elementSelectionManagerDidSelectElement(*this, element);
}

void ZLElementSelectionManager::selectElements(const std::vector<ElementPtr>& elements)
{
    for (const ElementPtr& element : elements) {
        if (element && !element->isCanvas() && !elementIsSelected(element))
            selectElement(element);
    }
    const std::vector<ElementPtr> selection = m_selectedElements;
    for (const ElementPtr& element : selection) {
        if (std::find(elements.begin(), elements.end(), element) == elements.end())
            deselectElement(element);
    }
}

void ZLElementSelectionManager::deselectElement(const ElementPtr& element)
{
    if (!element)
        return;
    std::erase(m_selectedElements, element);
    element->didDeselect();
    markLayerDirty(element);

    const std::vector<ListenerPtr> listeners = m_selectionListeners;
    for (const ListenerPtr& listener : listeners)
        listener->elementSelectionManagerDidDeselectElement(*this, element);
}

void ZLElementSelectionManager::deselectAllElements()
{
    const std::vector<ElementPtr> selection = m_selectedElements;
    for (const ElementPtr& element : selection)
        deselectElement(element);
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

void ZLElementSelectionManager::elementRemovedSubelementFromIndex(const ElementPtr&, const ElementPtr&, uint64_t)
{
    deselectAllElements();
}

void ZLElementSelectionManager::markLayerDirty(const ElementPtr& element)
{
    if (const std::shared_ptr<ZLLayer>& layer = element->viewLayer())
        layer->setDirty(true);
}
