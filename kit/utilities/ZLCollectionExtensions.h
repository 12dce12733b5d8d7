#pragma once
// Collection helpers: adds that skip null objects, indexes of a set's members in a list,
// reversed access for lists shown last-first, and a test that every element matches.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

template <typename T>
void addObjectIfNotNull(std::vector<std::shared_ptr<T>>& array, const std::shared_ptr<T>& object)
{
    if (object)
        array.push_back(object);
}

template <typename T>
void addObjectIfNotNull(std::set<std::shared_ptr<T>>& set, const std::shared_ptr<T>& object)
{
    if (object)
        set.insert(object);
}

// For each member of `set` that `array` holds, the index of its first occurrence.
template <typename T, typename Set>
std::set<std::size_t> zld_indexesOfObjectsInSet(const std::vector<T>& array, const Set& set)
{
    std::set<std::size_t> indexes;
    for (const auto& member : set) {
        const auto found = std::find(array.begin(), array.end(), member);
        if (found != array.end())
            indexes.insert(std::size_t(found - array.begin()));
    }
    return indexes;
}

template <typename T>
std::vector<T> reversedArray(const std::vector<T>& array)
{
    return std::vector<T>(array.rbegin(), array.rend());
}

// Element `index` of the reversed array: 0 is the last element. Throws std::out_of_range.
template <typename T>
const T& reversedObjectAtIndex(const std::vector<T>& array, std::size_t index)
{
    if (index >= array.size())
        throw std::out_of_range("reversedObjectAtIndex: index beyond the end");
    return array[array.size() - 1 - index];
}

// The index of the object's first occurrence in the reversed array; none when absent.
template <typename T, typename U>
std::optional<std::size_t> reversedIndexOfObject(const std::vector<T>& array, const U& object)
{
    const auto found = std::find(array.rbegin(), array.rend(), object);
    if (found == array.rend())
        return std::nullopt;
    return std::size_t(found - array.rbegin());
}

// True when `predicate` holds for every element (so for none); stops at the first that fails.
// What the predicate throws reaches the caller.
template <typename Range, typename Predicate>
bool allMatch(const Range& range, Predicate predicate)
{
    for (const auto& element : range) {
        if (!predicate(element))
            return false;
    }
    return true;
}
