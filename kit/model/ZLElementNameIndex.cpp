#include "kit/model/ZLElementNameIndex.h"

#include "kit/model/ZLElement.h"
#include "platform/foundation/Strings.h"

#include <vector>

namespace {

// The element and its descendants (masks left out), without the reference counting of
// elementAndAllDescendants().
template <class Visit>
void visitElementAndDescendants(const ZLElement& element, const Visit& visit)
{
    std::vector<const ZLElement*> pending{&element};
    while (!pending.empty()) {
        const ZLElement* current = pending.back();
        pending.pop_back();
        visit(*current);
        for (std::size_t i = current->subelementCount(); i > 0; --i)
            pending.push_back(current->subelementAt(i - 1).get());
    }
}

} // namespace

bool ZLElementNameIndex::isBuiltFor(const std::shared_ptr<ZLElement>& root) const
{
    return root && m_rootAddress == root.get() && m_root.lock() == root;
}

void ZLElementNameIndex::rebuild(const std::shared_ptr<ZLElement>& root)
{
    invalidate();
    if (!root)
        return;
    m_root = root;
    m_rootAddress = root.get();
    visitElementAndDescendants(*root, [this](const ZLElement& element) { add(element); });
}

void ZLElementNameIndex::invalidate()
{
    m_root.reset();
    m_rootAddress = nullptr;
    m_nameByElement.clear();
    m_countByName.clear();
}

void ZLElementNameIndex::subtreeInserted(const ZLElement& parent, const ZLElement& child)
{
    if (counts(parent))
        visitElementAndDescendants(child, [this](const ZLElement& element) { add(element); });
}

void ZLElementNameIndex::subtreeRemoved(const ZLElement& child)
{
    if (counts(child))
        visitElementAndDescendants(child, [this](const ZLElement& element) { remove(element); });
}

void ZLElementNameIndex::elementRenamed(const ZLElement& element)
{
    if (!counts(element))
        return;
    remove(element);
    add(element);
}

bool ZLElementNameIndex::isTaken(const QString& trimmedName, const ZLElement* ignored) const
{
    int count = m_countByName.value(trimmedName);
    if (count > 0 && ignored) {
        const auto it = m_nameByElement.constFind(ignored);
        if (it != m_nameByElement.cend() && *it == trimmedName)
            --count;
    }
    return count > 0;
}

void ZLElementNameIndex::add(const ZLElement& element)
{
    remove(element);
    const QString name = platform::strings::trimmedWhitespaceAndNewlines(element.name());
    ++m_countByName[name];
    m_nameByElement.insert(&element, name);
}

void ZLElementNameIndex::remove(const ZLElement& element)
{
    const auto it = m_nameByElement.find(&element);
    if (it == m_nameByElement.end())
        return;
    const auto count = m_countByName.find(*it);
    if (count != m_countByName.end() && --*count <= 0)
        m_countByName.erase(count);
    m_nameByElement.erase(it);
}
