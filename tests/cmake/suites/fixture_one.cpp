// Suites of every kind; Typed fails for one of its types and Hangs never ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

TEST(Plain, Passes) {}

template <typename T>
class Typed : public testing::Test {};
using TypedTypes = testing::Types<int8_t, int64_t>;
TYPED_TEST_SUITE(Typed, TypedTypes);
// sizeof gives 1 for int8_t and 8 for int64_t, so the first instance passes and the second fails.
TYPED_TEST(Typed, FitsInOneByte) { EXPECT_EQ(sizeof(TypeParam), 1u); }

template <typename T>
class TypeParameterised : public testing::Test {};
TYPED_TEST_SUITE_P(TypeParameterised);
TYPED_TEST_P(TypeParameterised, Passes) {}
TYPED_TEST_P(TypeParameterised, PassesToo) {}
REGISTER_TYPED_TEST_SUITE_P(TypeParameterised, Passes, PassesToo);
using ParameterisedTypes = testing::Types<int, double>;
// Two tests for each of two types make four tests, under the prefix Numbers.
INSTANTIATE_TYPED_TEST_SUITE_P(Numbers, TypeParameterised, ParameterisedTypes);

class ValueParameterised : public testing::TestWithParam<int> {};
TEST_P(ValueParameterised, IsSmall) { EXPECT_LT(GetParam(), 10); }
TEST_P(ValueParameterised, IsPositive) { EXPECT_GT(GetParam(), 0); }
INSTANTIATE_TEST_SUITE_P(Small, ValueParameterised, testing::Values(1, 2, 3));

TEST(Repeated, Passes) {}

TEST(Hangs, Forever)
{
    // The sleep keeps the endless loop from using a whole core.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The DISABLED_ prefix makes GoogleTest leave the test out unless disabled tests are asked for.
TEST(DISABLED_Skipped, WouldFail) { FAIL(); }
