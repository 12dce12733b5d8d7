#pragma once
// A gesture's value per selected element (where a scaled element started, the rotation a turned
// one is measured from), kept by address, and lined up with the selection as it is now, so that a
// move of thousands neither copies the selection nor looks every element up.
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"

#include <QHash>

#include <memory>
#include <optional>
#include <vector>

template <typename Value>
class ZLDSelectionValues {
public:
    using Elements = std::vector<std::shared_ptr<ZLElement>>;

    // Every element and its value, given once when the gesture begins.
    void take(const Elements& elements, const auto& valueOf)
    {
        m_byAddress.clear();
        m_byAddress.reserve(qsizetype(elements.size()));
        for (const std::shared_ptr<ZLElement>& element : elements)
            m_byAddress[element.get()] = valueOf(*element);
        m_selected.clear();
        m_lined.clear();
    }

    // The selection now; `valueAt(i)` is then the value of its element i (none for an element that
    // had no value given). Taken again only when the manager's list differs from the one kept;
    // values changed through `valueAt` stay with their elements across such a change.
    const Elements& lineUp(const ZLElementSelectionManager* manager)
    {
        static const Elements none;
        const Elements& now = manager ? manager->selectedElements() : none;
        if (now == m_selected && m_lined.size() == m_selected.size())
            return m_selected;
        for (std::size_t i = 0; i < m_selected.size(); ++i) {
            if (m_lined[i])
                m_byAddress[m_selected[i].get()] = *m_lined[i];
        }
        m_selected = now;
        m_lined.clear();
        m_lined.reserve(m_selected.size());
        for (const std::shared_ptr<ZLElement>& element : m_selected) {
            const auto found = m_byAddress.constFind(element.get());
            m_lined.push_back(found == m_byAddress.constEnd() ? std::nullopt : std::optional<Value>(found.value()));
        }
        return m_selected;
    }

    std::optional<Value>& valueAt(std::size_t i) { return m_lined[i]; }

private:
    // A table that keeps its entries in blocks: tens of thousands are made and freed quickly.
    QHash<const ZLElement*, Value> m_byAddress;
    Elements m_selected;
    std::vector<std::optional<Value>> m_lined;
};
