#pragma once
// The names borne in one element tree (the root and its descendants, masks left out), trimmed of
// white space and line ends, counted by name, with the name each element is counted under. The
// project keeps it current from the tree's inserts, removals and renames, so that a free name is
// found without walking the tree.
//
// Elements are keys only and are never dereferenced through the index; the root is held weakly,
// so an index whose tree is gone reads as not built.
#include <QHash>
#include <QString>
#include <memory>

class ZLElement;

class ZLElementNameIndex {
public:
    // True when the index counts the tree of `root`.
    bool isBuiltFor(const std::shared_ptr<ZLElement>& root) const;
    // Counts the tree of `root` afresh.
    void rebuild(const std::shared_ptr<ZLElement>& root);
    // Forgets everything; isBuiltFor answers false until the next rebuild.
    void invalidate();

    // `child` and its descendants now hang below `parent`: counted when `parent` is.
    void subtreeInserted(const ZLElement& parent, const ZLElement& child);
    // `child` and its descendants left the tree: no longer counted.
    void subtreeRemoved(const ZLElement& child);
    // A counted element is counted under its current name.
    void elementRenamed(const ZLElement& element);

    bool counts(const ZLElement& element) const { return m_nameByElement.contains(&element); }
    // True when an element other than `ignored` bears `trimmedName`.
    bool isTaken(const QString& trimmedName, const ZLElement* ignored) const;

private:
    void add(const ZLElement& element);
    void remove(const ZLElement& element);

    std::weak_ptr<ZLElement> m_root;
    const ZLElement* m_rootAddress = nullptr;
    QHash<const ZLElement*, QString> m_nameByElement;
    QHash<QString, int> m_countByName;
};
