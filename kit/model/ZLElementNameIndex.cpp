#include "kit/model/ZLElementNameIndex.h"

#include "kit/model/ZLElement.h"
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <iterator>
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

// Splits "<prefix> <number>" where the number is written as QString::number writes it (decimal
// digits, no leading zero) and is at least 2, the first number a free name is looked for with.
// The prefix is a view into `name`.
bool splitNumberedName(const QString& name, QStringView& prefix, int& number)
{
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return false;
    const QStringView digits = QStringView(name).mid(space + 1);
    if (digits.isEmpty() || digits.front() == u'0' || digits.size() > 9)
        return false; // nine digits at most: every such number fits an int
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    number = digits.toInt();
    if (number < 2)
        return false;
    prefix = QStringView(name).left(space);
    return true;
}

// A key for looking `prefix` up that shares its characters: the look-up allocates nothing.
QString lookupKey(QStringView prefix)
{
    return QString::fromRawData(prefix.data(), prefix.size());
}

} // namespace

// Runs grow, shrink and move their first number in place: a name handed out or given back after
// the last of a long run allocates nothing.
void ZLElementNameIndex::NumberRuns::insert(int number)
{
    auto next = m_runs.upper_bound(number);
    if (next != m_runs.begin()) {
        const auto previous = std::prev(next);
        if (previous->second >= number)
            return; // already in a run
        if (previous->second == number - 1) {
            previous->second = number;
            if (next != m_runs.end() && next->first == number + 1) {
                previous->second = next->second;
                m_runs.erase(next);
            }
            return;
        }
    }
    if (next != m_runs.end() && next->first == number + 1) {
        auto run = m_runs.extract(next);
        run.key() = number;
        m_runs.insert(std::move(run));
        return;
    }
    m_runs.emplace(number, number);
}

void ZLElementNameIndex::NumberRuns::erase(int number)
{
    auto run = m_runs.upper_bound(number);
    if (run == m_runs.begin())
        return;
    --run;
    const int first = run->first;
    const int last = run->second;
    if (last < number)
        return; // in no run
    if (first < number) {
        run->second = number - 1;
        if (number < last)
            m_runs.emplace_hint(std::next(run), number + 1, last);
        return;
    }
    if (number == last) {
        m_runs.erase(run);
        return;
    }
    auto rest = m_runs.extract(run);
    rest.key() = number + 1;
    m_runs.insert(std::move(rest));
}

int ZLElementNameIndex::NumberRuns::firstFreeFrom(int from) const
{
    auto run = m_runs.upper_bound(from);
    if (run == m_runs.begin())
        return from;
    --run;
    return run->second >= from ? run->second + 1 : from;
}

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
    m_numbersByPrefix.clear();
    m_sharedNameCount = 0;
    m_holdsAwaitingBearers = 0;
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
    if (counts(element))
        add(element);
}

bool ZLElementNameIndex::isTaken(const QString& trimmedName, const ZLElement* ignored) const
{
    ++m_lookups;
    int count = m_countByName.value(trimmedName).count;
    if (count > 0 && ignored) {
        const auto it = m_nameByElement.constFind(ignored);
        if (it != m_nameByElement.cend() && *it == trimmedName)
            --count;
    }
    return count > 0;
}

bool ZLElementNameIndex::isSoleBearerOf(const ZLElement& element, const QString& trimmedName) const
{
    const auto it = m_nameByElement.constFind(&element);
    if (it == m_nameByElement.cend() || *it != trimmedName)
        return false;
    // With no name borne twice, an element counted under its name bears it alone: no look-up of
    // the name (a move of a whole canvas asks this of every element).
    return m_sharedNameCount == 0 || m_countByName.value(trimmedName).count == 1;
}

int ZLElementNameIndex::firstFreeNumber(const QString& prefix, const ZLElement* ignored) const
{
    ++m_lookups;
    const auto runs = m_numbersByPrefix.constFind(prefix);
    const int firstFree = runs == m_numbersByPrefix.cend() ? 2 : runs->firstFreeFrom(2);
    // The ignored element's own number is free when no other element bears its name; every
    // number below firstFree is taken, so only a smaller one can change the answer.
    const auto ignoredName = ignored ? m_nameByElement.constFind(ignored) : m_nameByElement.cend();
    QStringView ignoredPrefix;
    int ignoredNumber = 0;
    if (ignoredName != m_nameByElement.cend() && splitNumberedName(*ignoredName, ignoredPrefix, ignoredNumber)
        && ignoredNumber < firstFree && ignoredPrefix == prefix && m_countByName.value(*ignoredName).count == 1)
        return ignoredNumber;
    return firstFree;
}

void ZLElementNameIndex::add(const ZLElement& element)
{
    QString name = platform::strings::trimmedWhitespaceAndNewlines(element.name());
    // One look-up of the element, which makes its entry when it has none: thousands of elements
    // join the index at once (a paste, a redo).
    const qsizetype countedBefore = m_nameByElement.size();
    QString& indexed = m_nameByElement[&element];
    if (m_nameByElement.size() != countedBefore) {
        bearName(name);
        indexed = std::move(name);
        return;
    }
    if (indexed == name)
        return; // a name stored again unchanged (each element joining a tree is named again)
    releaseName(indexed);
    bearName(name);
    indexed = std::move(name);
}

void ZLElementNameIndex::bearName(const QString& trimmedName)
{
    NameCount& entry = m_countByName[trimmedName];
    if (entry.awaitingBearers > 0) {
        --entry.awaitingBearers;
        --m_holdsAwaitingBearers;
        return;
    }
    countUp(entry, trimmedName);
}

void ZLElementNameIndex::holdName(const QString& trimmedName)
{
    countUp(m_countByName[trimmedName], trimmedName);
}

void ZLElementNameIndex::holdNameForBearer(const QString& trimmedName)
{
    NameCount& entry = m_countByName[trimmedName];
    countUp(entry, trimmedName);
    ++entry.awaitingBearers;
    ++m_holdsAwaitingBearers;
}

void ZLElementNameIndex::releaseHoldsAwaitingBearers()
{
    if (m_holdsAwaitingBearers == 0)
        return;
    std::vector<std::pair<QString, int>> awaiting;
    for (auto entry = m_countByName.cbegin(); entry != m_countByName.cend(); ++entry) {
        if (entry->awaitingBearers > 0)
            awaiting.emplace_back(entry.key(), entry->awaitingBearers);
    }
    for (const auto& [name, holds] : awaiting) {
        m_countByName[name].awaitingBearers = 0;
        for (int i = 0; i < holds; ++i)
            releaseName(name);
    }
    m_holdsAwaitingBearers = 0;
}

void ZLElementNameIndex::countUp(NameCount& entry, const QString& trimmedName)
{
    ++m_countChanges;
    const int count = ++entry.count;
    if (count == 1)
        nameTaken(trimmedName);
    else if (count == 2)
        ++m_sharedNameCount;
}

void ZLElementNameIndex::releaseName(const QString& trimmedName)
{
    const auto count = m_countByName.find(trimmedName);
    if (count == m_countByName.end())
        return;
    ++m_countChanges;
    const int left = --count->count;
    if (left == 1)
        --m_sharedNameCount;
    if (count->awaitingBearers > left) { // (holds are never given back while they await bearers)
        m_holdsAwaitingBearers -= std::size_t(count->awaitingBearers - left);
        count->awaitingBearers = left;
    }
    if (left > 0)
        return;
    m_countByName.erase(count);
    nameFreed(trimmedName);
}

void ZLElementNameIndex::nameTaken(const QString& trimmedName)
{
    QStringView prefix;
    int number = 0;
    if (!splitNumberedName(trimmedName, prefix, number))
        return;
    auto runs = m_numbersByPrefix.find(lookupKey(prefix));
    if (runs == m_numbersByPrefix.end())
        runs = m_numbersByPrefix.emplace(prefix.toString());
    runs->insert(number);
}

void ZLElementNameIndex::nameFreed(const QString& trimmedName)
{
    QStringView prefix;
    int number = 0;
    if (!splitNumberedName(trimmedName, prefix, number))
        return;
    const auto runs = m_numbersByPrefix.find(lookupKey(prefix));
    if (runs == m_numbersByPrefix.end())
        return;
    runs->erase(number);
    if (runs->empty())
        m_numbersByPrefix.erase(runs);
}

void ZLElementNameIndex::remove(const ZLElement& element)
{
    const auto it = m_nameByElement.find(&element);
    if (it == m_nameByElement.end())
        return;
    releaseName(*it);
    m_nameByElement.erase(it);
}
