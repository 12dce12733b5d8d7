#pragma once
// A set of element addresses kept in a few blocks (open addressing) rather than one allocation
// per entry: the passes over a whole canvas that ask whether an element was listed already.
// Addresses are keys only and are never dereferenced.
#include <QSet>
#include <cstddef>

class ZLElement;

class ZLElementAddressSet {
public:
    explicit ZLElementAddressSet(std::size_t expected = 0) { m_set.reserve(qsizetype(expected)); }

    // True when `element` was not in the set before.
    bool insert(const ZLElement* element)
    {
        const qsizetype before = m_set.size();
        m_set.insert(element);
        return m_set.size() > before;
    }
    // True when `element` was in the set.
    bool erase(const ZLElement* element) { return m_set.remove(element); }
    bool contains(const ZLElement* element) const { return m_set.contains(element); }
    bool empty() const { return m_set.isEmpty(); }
    void clear() { m_set.clear(); }

private:
    QSet<const ZLElement*> m_set;
};
