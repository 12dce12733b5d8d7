// A second program, with a suite whose name the first program also has.
#include <gtest/gtest.h>

TEST(Repeated, Passes) {}
TEST(OnlyInTwo, Passes) {}
