/*
 * Checks the null-skipping adders, index lookups, reversed access and predicate matching on small
 * literal collections; the tests share no state.
 */
#include "kit/utilities/ZLCollectionExtensions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ZLCollectionExtensionsTest, NullObjectsAreNotAdded)
{
    std::vector<std::shared_ptr<int>> array;
    std::set<std::shared_ptr<int>> set;
    const auto one = std::make_shared<int>(1);
    // The same pointer comes twice around a null: the vector keeps both copies, the set folds them
    // into one, and neither takes the null.
    for (const std::shared_ptr<int>& object : {one, std::shared_ptr<int>(), one}) {
        addObjectIfNotNull(array, object);
        addObjectIfNotNull(set, object);
    }
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(set.size(), 1u);
}

TEST(ZLCollectionExtensionsTest, IndexesAndReversedAccess)
{
    const std::vector<std::string> list{"a", "b", "c", "a"};
    // "a" sits at 0 and 3 but only 0 is expected: one index per object, its first; the absent "x"
    // adds none.
    EXPECT_EQ(zld_indexesOfObjectsInSet(list, std::set<std::string>{"a", "c", "x"}), (std::set<std::size_t>{0, 2}));
    EXPECT_TRUE(zld_indexesOfObjectsInSet(list, std::set<std::string>{}).empty());

    const std::vector<std::string> abc{"a", "b", "c"};
    EXPECT_EQ(reversedArray(abc), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(reversedObjectAtIndex(abc, 0), "c");
    // Index 3 equals the size, one past the last valid reversed index.
    EXPECT_THROW(reversedObjectAtIndex(abc, 3), std::out_of_range);
    EXPECT_EQ(reversedIndexOfObject(abc, std::string("a")), 2u);
    // Counted from the end, the last "a" comes first, hence 0.
    EXPECT_EQ(reversedIndexOfObject(list, std::string("a")), 0u);
    EXPECT_EQ(reversedIndexOfObject(abc, std::string("x")), std::nullopt);
}

TEST(ZLCollectionExtensionsTest, AllMatchStopsAtTheFirstMismatchAndPassesErrorsOn)
{
    int calls = 0;
    // The predicate would return false, so a true result with no calls shows that it is not
    // consulted for an empty list.
    EXPECT_TRUE(allMatch(std::vector<int>{}, [&](int) { ++calls; return false; }));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(allMatch(std::vector<int>{2, 3, 4}, [&](int v) { ++calls; return v % 2 == 0; }));
    // 2 passes and 3 fails, so 4 is never tested.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(allMatch(std::vector<int>{2, 4}, [](int v) { return v % 2 == 0; }));
    EXPECT_THROW(allMatch(std::vector<int>{1}, [](int) -> bool { throw std::runtime_error("bad"); }), std::runtime_error);
}

} // namespace
