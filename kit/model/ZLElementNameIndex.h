#pragma once
// The names borne in one element tree (the root and its descendants, masks left out), trimmed of
// white space and line ends, counted by name, with the name each element is counted under. The
// project keeps it current from the tree's inserts, removals and renames, so that a free name is
// found without walking the tree.
//
// Names of the form "<prefix> <number>" (a number as decimal digits are written, without leading
// zeros) are also kept by prefix as runs of consecutive numbers, so that the first number free
// after a prefix is found at once, however many numbered names the prefix has.
//
// Elements are keys only and are never dereferenced through the index; the root is held weakly,
// so an index whose tree is gone reads as not built.
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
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

    // A name counted as taken without an element bearing it (for names handed out before their
    // elements join the tree), and let go again; a trimmed name each.
    void holdName(const QString& trimmedName);
    void releaseName(const QString& trimmedName);
    // Holds a name for the element that will bear it: the first element to join the index (or be
    // renamed in it) bearing the name takes this hold over as its own count, so that the name is
    // neither given back nor counted again. Lookups see it as taken until then;
    // releaseHoldsAwaitingBearers gives back those no element took.
    void holdNameForBearer(const QString& trimmedName);
    // Gives back the holds of holdNameForBearer that no element took: the index then counts what
    // it would have counted had each been released before any element joined.
    void releaseHoldsAwaitingBearers();
    bool hasHoldsAwaitingBearers() const { return m_holdsAwaitingBearers > 0; }

    bool counts(const ZLElement& element) const { return m_nameByElement.contains(&element); }
    // True when an element other than `ignored` bears `trimmedName`.
    bool isTaken(const QString& trimmedName, const ZLElement* ignored) const;
    // True when `element` is counted under `trimmedName` and no other element bears it (not a
    // lookup: it names nothing).
    bool isSoleBearerOf(const ZLElement& element, const QString& trimmedName) const;
    // The smallest number from 2 on for which no element other than `ignored` bears
    // `prefix` + " " + the number.
    int firstFreeNumber(const QString& prefix, const ZLElement* ignored) const;

    // How many names have been looked up (isTaken and firstFreeNumber each count one): the work
    // of finding free names, for checks that it does not grow with the tree.
    uint64_t lookups() const { return m_lookups; }
    // How many times a name's count went up or down: the work of keeping the counts.
    uint64_t countChanges() const { return m_countChanges; }

private:
    // Numbers taken after one prefix, as runs of consecutive numbers: first number -> last number.
    class NumberRuns {
    public:
        void insert(int number);
        void erase(int number);
        bool empty() const { return m_runs.empty(); }
        // The smallest number from `from` on that is in no run.
        int firstFreeFrom(int from) const;

    private:
        std::map<int, int> m_runs;
    };

    // A name's count, holds included, and how many of those holds await the element bearing it.
    struct NameCount {
        int count = 0;
        int awaitingBearers = 0;
    };

    void add(const ZLElement& element);
    void remove(const ZLElement& element);
    // An element joining with the name: it takes a hold kept for it, else the name is held.
    void bearName(const QString& trimmedName);
    void countUp(NameCount& entry, const QString& trimmedName);
    void nameTaken(const QString& trimmedName);
    void nameFreed(const QString& trimmedName);

    std::weak_ptr<ZLElement> m_root;
    const ZLElement* m_rootAddress = nullptr;
    QHash<const ZLElement*, QString> m_nameByElement;
    QHash<QString, NameCount> m_countByName;
    QHash<QString, NumberRuns> m_numbersByPrefix;
    std::size_t m_sharedNameCount = 0; // names counted more than once
    std::size_t m_holdsAwaitingBearers = 0;
    uint64_t m_countChanges = 0;
    mutable uint64_t m_lookups = 0;
};
