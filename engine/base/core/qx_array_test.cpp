/*
 * Checks how QXArray sizes its storage, when it constructs, moves and destroys elements, and which
 * message it gives before it exits on misuse. Each test builds its own arrays and the one shared
 * counter is set to 0 by the test that reads it, so the tests do not depend on their order.
 * Allocated sizes are compared exactly, so a change to the growth rule fails here even when the
 * contents stay right.
 */
#include "base/core/qx_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <typename T>
std::vector<T> toVector(const QXArray<T>& array) {
  return std::vector<T>(array.begin(), array.end());
}

// Counts live objects so tests can see construction and destruction.
struct SCounted {
  static int live;
  // -1 marks a default-constructed object and -2 one that was moved from, so a misplaced move
  // shows up as a wrong value.
  int value;
  SCounted() : value(-1) { ++live; }
  explicit SCounted(int v) : value(v) { ++live; }
  SCounted(const SCounted& o) : value(o.value) { ++live; }
  SCounted(SCounted&& o) noexcept : value(o.value) {
    o.value = -2;
    // The moved-from source is still an object with its own destructor call, so the new one is
    // counted on top of it.
    ++live;
  }
  SCounted& operator=(const SCounted&) = default;
  SCounted& operator=(SCounted&& o) noexcept {
    value = o.value;
    o.value = -2;
    return *this;
  }
  ~SCounted() { --live; }
};
int SCounted::live = 0;

// 44 does not divide 256 or 4 MB evenly, so the growth test also shows that those divisions round
// down.
struct S44 {
  char bytes[44];
};

TEST(QXArray, StartsEmptyWithDefaultLimits) {
  QXArray<int32_t> a;
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.getAllocated(), 0);
  EXPECT_EQ(a.getMinimumAllocation(), 0);
  EXPECT_EQ(a.getMaximumCount(), 0x7fffffff);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.begin(), a.end());
}

TEST(QXArray, GrowthRule) {
  // needed + max(needed / 3 + 1, 256 / sizeof(T) + 1), the step at most 4 MB / sizeof(T) + 1.
  QXArray<int32_t> a;
  a.add(1);
  EXPECT_EQ(a.getAllocated(), 1 + 65);
  a.setCount(66);
  // The count now equals the storage exactly, so the next add has to grow.
  EXPECT_EQ(a.getAllocated(), 66);
  a.add(2);
  // 67 / 3 + 1 is only 23, so the step of 65 wins; at 3000 the third wins with 1001.
  EXPECT_EQ(a.getAllocated(), 67 + 65);
  a.setCount(3000);
  EXPECT_EQ(a.getAllocated(), 3000 + 1001);

  QXArray<S44> big;
  big.add(S44{});
  EXPECT_EQ(big.getAllocated(), 1 + 6);
  big.setCount(300000);
  // A third would give 100001, above the cap of 4194304 / 44 + 1 = 95326.
  EXPECT_EQ(big.getAllocated(), 300000 + 95326);
}

TEST(QXArray, MinimumAndMaximumBoundTheAllocation) {
  QXArray<int32_t> a(100);
  a.add(7);
  // The growth rule alone gives 66, which the minimum raises to 100.
  EXPECT_EQ(a.getAllocated(), 100);

  QXArray<int32_t> b(0, 10);
  b.setCount(10);
  // The rule would ask for 75; the maximum cuts the slack but still admits all 10 elements.
  EXPECT_EQ(b.getAllocated(), 10);
  EXPECT_EQ(b.count(), 10);
}

TEST(QXArray, AppendInsertRemove) {
  QXArray<int32_t> a;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(a.add(i * 10), i);
  a.insertAt(2, 15);
  a.insertAt(0, -5);
  // An index equal to count is valid and appends.
  a.insertAt(a.count(), 99);
  EXPECT_EQ(toVector(a), (std::vector<int32_t>{-5, 0, 10, 15, 20, 30, 40, 99}));
  a.removeAt(0);
  // Index 3 holds 20 by now, because the first removal shifted everything down by one.
  a.removeAt(3);
  a.removeLast();
  EXPECT_EQ(toVector(a), (std::vector<int32_t>{0, 10, 15, 30, 40}));
  EXPECT_EQ(a.find(30), 3);
  EXPECT_EQ(a.find(31), -1);
  EXPECT_EQ(a.last(), 40);
}

TEST(QXArray, NonTrivialElementsMoveCorrectly) {
  QXArray<std::string> a;
  for (int i = 0; i < 300; ++i) a.add("text number " + std::to_string(i));  // grows several times
  a.insertAt(1, "inserted");
  a.removeAt(0);
  ASSERT_EQ(a.count(), 300);
  EXPECT_EQ(a[0], "inserted");
  EXPECT_EQ(a[1], "text number 1");
  EXPECT_EQ(a[299], "text number 299");
  std::string& added = a.emplace(5, 'z');
  EXPECT_EQ(added, "zzzzz");
}

TEST(QXArray, SetCountConstructsAndDestroys) {
  SCounted::live = 0;
  {
    QXArray<SCounted> a;
    a.setCount(5);
    EXPECT_EQ(SCounted::live, 5);
    EXPECT_EQ(a[4].value, -1);
    a[0].value = 10;
    a.insertAt(0, SCounted(3));
    // The temporary is destroyed at the end of the insert statement, so only the six elements
    // remain.
    EXPECT_EQ(SCounted::live, 6);
    EXPECT_EQ(a[0].value, 3);
    EXPECT_EQ(a[1].value, 10);
    a.removeAt(0);
    EXPECT_EQ(SCounted::live, 5);
    EXPECT_EQ(a[0].value, 10);
    a.setCount(2);
    EXPECT_EQ(SCounted::live, 2);
    a.clear();
    EXPECT_EQ(SCounted::live, 0);
    EXPECT_EQ(a.count(), 0);
    a.setCount(400);  // grows with moves
    EXPECT_EQ(SCounted::live, 400);
  }
  EXPECT_EQ(SCounted::live, 0);
}

TEST(QXArray, PlainRecordsStartZeroed) {
  QXArray<S44> a;
  a.setCount(3);
  for (const S44& r : a) {
    for (char c : r.bytes) EXPECT_EQ(c, 0);
  }
}

TEST(QXArray, AddingAnOwnElementWhileGrowing) {
  QXArray<std::string> a;
  a.add("first element, long enough to live on the heap");
  while (a.count() < a.getAllocated()) a.add("x");
  a.add(a[0]);  // the source moves when the array grows
  EXPECT_EQ(a.last(), "first element, long enough to live on the heap");
  QXArray<int32_t> b;
  b.add(42);
  while (b.count() < b.getAllocated()) b.add(0);
  b.insertAt(1, b[0]);
  EXPECT_EQ(b[1], 42);
}

TEST(QXArray, ClearKeepsStorageShrinkAndResetFree) {
  QXArray<int32_t> a(10);
  a.setCount(500);
  const int32_t allocated = a.getAllocated();
  a.clear();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.getAllocated(), allocated);
  a.shrink();
  // The minimum given to the constructor is the floor for shrink, even with no elements left;
  // reset goes below it.
  EXPECT_EQ(a.getAllocated(), 10);
  a.setCount(3);
  a.reset();
  EXPECT_EQ(a.getAllocated(), 0);
  EXPECT_EQ(a.data(), nullptr);
  a.reserve(50);
  // An explicit reserve gets exactly what it asks for, without growth slack.
  EXPECT_EQ(a.getAllocated(), 50);
  a.reserve(20);
  EXPECT_EQ(a.getAllocated(), 50);
}

TEST(QXArray, CopyAndMove) {
  QXArray<std::string> a(4, 1000);
  a.add("one");
  a.add("two");
  QXArray<std::string> b(a);
  b[0] = "uno";
  EXPECT_EQ(a[0], "one");
  EXPECT_EQ(b.getMaximumCount(), 1000);
  QXArray<std::string> c(std::move(b));
  EXPECT_EQ(b.count(), 0);
  EXPECT_EQ(c[0], "uno");
  a = c;
  EXPECT_EQ(toVector(a), (std::vector<std::string>{"uno", "two"}));
  QXArray<std::string> d;
  d = std::move(a);
  EXPECT_EQ(d.count(), 2);
  EXPECT_EQ(a.count(), 0);
}

struct SHuge {
  char bytes[1 << 30];
};

TEST(QXArrayDeath, FatalTexts) {
  QXArray<int32_t> limited(0, 10);
  limited.setCount(10);
  // EXPECT_EXIT runs its statement in a child process, so limited still holds 10 elements for each
  // later check.
  EXPECT_EXIT(limited.add(1), ::testing::ExitedWithCode(1),
              "Attempt to grow array beyond max allowed allocation size of 10");
  EXPECT_EXIT(limited.reserve(11), ::testing::ExitedWithCode(1),
              "Attempt to grow array beyond max allowed allocation size of 10");
  // The array is also full here, yet the index is what gets reported. Position 10 would be a valid
  // index for an insert.
  EXPECT_EXIT(limited.insertAt(11, 0), ::testing::ExitedWithCode(1),
              "QXArray::insertAt - invalid index 11");
  EXPECT_EXIT(limited.removeAt(10), ::testing::ExitedWithCode(1),
              "QXArray::removeAt - invalid index 10");
  EXPECT_EXIT(limited.removeAt(-1), ::testing::ExitedWithCode(1),
              "QXArray::removeAt - invalid index -1");
  EXPECT_EXIT(limited[10] = 0, ::testing::ExitedWithCode(1),
              "QXArray::operator\\[\\] - invalid index 10");

  QXArray<SHuge> huge;
  // 2^22 elements of 2^30 bytes make 2^52 bytes: the count is within the limit, but the allocation
  // fails.
  EXPECT_EXIT(huge.setCount(1 << 22), ::testing::ExitedWithCode(1), "Out of memory");
}

}  // namespace
