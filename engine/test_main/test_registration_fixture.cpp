// A test binary that is never registered as tests of its own: the check of
// how CTest registers and reports the suites of every test binary
// (cmake/gtest_suites_check.cmake) runs its suites through that
// registration and reads what CTest makes of each.

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Passing, Passes) { SUCCEED(); }

// A skipped case and none failing: the suite shows as skipped.
TEST(SkipsOne, Passes) { SUCCEED(); }
TEST(SkipsOne, Skips) { GTEST_SKIP() << "what the fixture skips"; }

// A skipped case beside a failing one: the suite fails.
TEST(SkipsBesideFailure, Skips) { GTEST_SKIP() << "what the fixture skips"; }
TEST(SkipsBesideFailure, Fails) { FAIL() << "the fixture's failing case"; }

// The listing prints each value: "[(" opens a bracket it never closes.
class Bracketed : public ::testing::TestWithParam<std::string> {};
TEST_P(Bracketed, Prints) { EXPECT_FALSE(GetParam().empty()); }
INSTANTIATE_TEST_SUITE_P(Values, Bracketed, ::testing::Values(std::string("[("), std::string("a;b")));

// Value-parameterised suites are listed after the plain ones, in the order
// they are instantiated: this one after the bracket.
class ListedLast : public ::testing::TestWithParam<int> {};
TEST_P(ListedLast, Passes) { EXPECT_EQ(GetParam(), 1); }
INSTANTIATE_TEST_SUITE_P(Values, ListedLast, ::testing::Values(1));

}  // namespace
