/*
 * Checks the conversions of single items, then look-up, resizing and copying of lists, and last
 * the binary reader. Stored lists are assembled word by word in a string and read back through a
 * memory stream, or through a wrapper that hides position and length so that the reader's other
 * path runs. Where a call must fail, the tests also check what it leaves behind: an unchanged
 * output value or an empty list.
 */
#include "base/io/user_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/io/memory_stream.h"
#include "base/core/string_utils.h"

namespace {

// Stored form, written field by field.
struct SUserDataBytes {
  // Each method appends to this and returns the object, so a whole list can be written as one
  // chain of calls.
  std::string bytes;
  SUserDataBytes& word(uint32_t value) {
    // Lowest byte first, the order the reader expects: 5 is stored as 05 00 00 00.
    for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
  }
  SUserDataBytes& real(float value) {
    uint32_t bits;
    // Stores the float's bit pattern, which the reader copies back unchanged.
    std::memcpy(&bits, &value, sizeof bits);
    return word(bits);
  }
  // fill is the number of zero bytes after the NUL, worked out by the caller: "abcd" has 4
  // characters and a NUL, so 3 more make 8. A wrong fill would shift every word behind it.
  SUserDataBytes& text(const std::string& text, int32_t fill) {
    bytes += text;
    bytes.push_back('\0');
    bytes.append(static_cast<size_t>(fill), '\0');
    return *this;
  }
};

CUserDataItem makeFloat(const char* name, float value) {
  CUserDataItem item;
  // The key must equal what a look-up computes from the same name, so it comes from the same hash
  // function.
  item.key = hashString(name);
  item.setFloat(value);
  return item;
}

CUserDataItem makeString(const char* name, const char* text) {
  CUserDataItem item;
  item.key = hashString(name);
  item.setString(text);
  return item;
}

CUserDataItem makeInt(const char* name, int32_t value) {
  CUserDataItem item;
  item.key = hashString(name);
  item.setInt(value);
  return item;
}

// A stream that can neither tell its position nor seek back, as a pipe.
class CForwardOnlyStream : public CInStream {
 public:
  explicit CForwardOnlyStream(const std::string& bytes) : m_inner(bytes.data(), static_cast<int32_t>(bytes.size())) {}
  bool close() override { return m_inner.close(); }
  int32_t getChar() override { return m_inner.getChar(); }
  int32_t getCharAt(int32_t) override { return -2; }
  int32_t peekChar() override { return m_inner.peekChar(); }
  int32_t read(void* buffer, int32_t count) override { return m_inner.read(buffer, count); }
  // Passes on forward moves from the current position and answers 0, a failure, to the rest. Going
  // to the end or back to a saved position, as a length check needs, is therefore refused.
  int32_t seek(int32_t offset, int32_t whence) override {
    return whence == 1 && offset >= 0 ? m_inner.seek(offset, 1) : 0;
  }
  bool isOpen() override { return m_inner.isOpen(); }
  int32_t eof() override { return m_inner.eof(); }

 private:
  CInStreamMemory m_inner;
};

TEST(UserDataItemTest, NewItemIsIntegerZeroWithKeyZero) {
  CUserDataItem item;
  EXPECT_EQ(item.key, 0u);
  EXPECT_EQ(item.type, kUserDataInt);
  // Starts at -1 so that a 0 afterwards can only come from the conversion.
  int32_t value = -1;
  ASSERT_TRUE(item.getInt(value));
  EXPECT_EQ(value, 0);
}

// The values sit close to where the result changes: -0.5 + 0.5 is 0 and floors to 0, while
// -0.50001 + 0.5 is just below 0 and floors to -1. 0.49999997 gives 0 only because the sum is made
// in double.
TEST(UserDataItemTest, FloatToIntRoundsHalfUp) {
  struct {
    float value;
    int32_t expected;
  } const cases[] = {
      {2.5f, 3}, {-2.5f, -2}, {2.4999998f, 2}, {-0.5f, 0}, {-0.50001f, -1}, {0.49999997f, 0}, {1e9f, 1000000000},
  };
  for (const auto& c : cases) {
    CUserDataItem item = makeFloat("x", c.value);
    int32_t out = 12345;
    ASSERT_TRUE(item.getInt(out)) << c.value;
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

TEST(UserDataItemTest, FloatOutsideIntRangeDoesNotConvert) {
  // 3e9 is above the largest int32, 2147483647, and -3e9 is below the smallest; NaN fails the
  // range test because its comparisons are false.
  for (float value : {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    CUserDataItem item = makeFloat("x", value);
    int32_t out = 7;
    EXPECT_FALSE(item.getInt(out)) << value;
    // A failed conversion must leave the caller's value alone.
    EXPECT_EQ(out, 7);
  }
}

// The scan reads as far as the text looks like a number, so "12abc" gives 12 and "1.75" gives 1 as
// an integer. Without a leading number both conversions fail.
TEST(UserDataItemTest, StringsScanAsNumbers) {
  struct {
    const char* text;
    bool intOk;
    int32_t intValue;
    bool floatOk;
    float floatValue;
  } const cases[] = {
      {"12abc", true, 12, true, 12.0f},
      {"abc", false, 0, false, 0.0f},
      {"  -7", true, -7, true, -7.0f},
      {"1.75", true, 1, true, 1.75f},
      {"", false, 0, false, 0.0f},
  };
  for (const auto& c : cases) {
    CUserDataItem item = makeString("s", c.text);
    int32_t i = 0;
    float f = 0.0f;
    EXPECT_EQ(item.getInt(i), c.intOk) << c.text;
    if (c.intOk) {
      EXPECT_EQ(i, c.intValue) << c.text;
    }
    EXPECT_EQ(item.getFloat(f), c.floatOk) << c.text;
    if (c.floatOk) {
      EXPECT_FLOAT_EQ(f, c.floatValue) << c.text;
    }
  }
}

TEST(UserDataItemTest, OtherTypesConvertToNothing) {
  CUserDataItem item;
  // 9 is none of the three types with a value, so the default branch of each conversion is taken.
  item.setOtherType(9);
  int32_t i = 5;
  float f = 5.0f;
  EXPECT_FALSE(item.getInt(i));
  EXPECT_FALSE(item.getFloat(f));
  EXPECT_STREQ(item.toString().c_str(), "");
  EXPECT_EQ(item.text(), nullptr);
}

TEST(UserDataItemTest, ToStringByType) {
  EXPECT_STREQ(makeInt("a", -42).toString().c_str(), "-42");
  EXPECT_STREQ(makeFloat("a", 2.5f).toString().c_str(), "2.5");
  EXPECT_STREQ(makeFloat("a", 1e-7f).toString().c_str(), "1e-07");
  EXPECT_STREQ(makeString("a", "hook").toString().c_str(), "hook");
}

TEST(UserDataItemTest, SetStringOwnsACopyAndKeepsItsOwnText) {
  char text[] = "bass";
  CUserDataItem item;
  item.setString(text);
  // Changing the caller's array afterwards shows that the item has a block of its own.
  text[0] = 'x';
  EXPECT_STREQ(item.text(), "bass");
  const char* held = item.text();
  // The item is handed its own pointer and must keep that block, neither freeing nor copying it.
  item.setString(held);
  EXPECT_EQ(item.text(), held);
  // Null becomes an empty string, so the item is still a string and text() is not null.
  item.setString(nullptr);
  EXPECT_STREQ(item.text(), "");
  // Changing the type frees the text, and held must not be read from here on.
  item.setInt(3);
  EXPECT_EQ(item.text(), nullptr);
  EXPECT_EQ(item.intValue(), 3);
}

TEST(UserDataItemTest, CopiesAreDeep) {
  CUserDataItem a = makeString("name", "lure");
  CUserDataItem b(a);
  EXPECT_EQ(b.key, a.key);
  // Equal pointers would mean that both destructors free the same block.
  EXPECT_NE(b.text(), a.text());
  EXPECT_STREQ(b.text(), "lure");
  // c goes from integer to string to float, so assignment has to free its text when the type
  // changes back to a number.
  CUserDataItem c = makeInt("other", 1);
  c = a;
  EXPECT_STREQ(c.text(), "lure");
  c = makeFloat("f", 0.25f);
  EXPECT_EQ(c.type, kUserDataFloat);
  EXPECT_FLOAT_EQ(c.floatValue(), 0.25f);
}

TEST(UserDataListTest, LooksUpByHashIgnoringCase) {
  CUserDataList list;
  list.add(makeInt("JawSize", 4));
  list.add(makeFloat("Weight", 2.5f));
  list.add(makeString("Species", "largemouth"));
  int32_t i = 0;
  float f = 0.0f;
  ASSERT_TRUE(list.getInt("jawsize", i));
  EXPECT_EQ(i, 4);
  // The stored value is the float 2.5, which rounds up to 3 as an integer.
  ASSERT_TRUE(list.getInt("WEIGHT", i));
  EXPECT_EQ(i, 3);
  ASSERT_TRUE(list.getFloat("weight", f));
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_EQ(list.findIndex("species"), 2);
  EXPECT_STREQ(list.getString("SPECIES"), "largemouth");
  // getString does not convert, so an integer item gives null, while getText below turns the same
  // item into "4".
  EXPECT_EQ(list.getString("jawsize"), nullptr);
  String text;
  ASSERT_TRUE(list.getText("jawsize", text));
  EXPECT_STREQ(text.c_str(), "4");
  EXPECT_FALSE(list.getText("missing", text));
  EXPECT_FALSE(list.getInt("missing", i));
  EXPECT_FALSE(list.getFloat("missing", f));
  EXPECT_EQ(list.findIndex("missing"), -1);
}

// Both names hash alike because case is ignored, and add does not look for an existing key; the
// second item stays in the list but can't be reached by name.
TEST(UserDataListTest, SameHashFindsTheFirst) {
  CUserDataList list;
  list.add(makeInt("Tail", 1));
  list.add(makeInt("TAIL", 2));
  int32_t value = 0;
  ASSERT_TRUE(list.getInt("tail", value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(list.findIndex("Tail"), 0);
}

TEST(UserDataListTest, ResizingKeepsResetsAndFrees) {
  CUserDataList list;
  list.add(makeString("a", "one"));
  list.add(makeString("b", "two"));
  // Growing moves the two strings into a new array and leaves items 2 and 3 in their default
  // state.
  list.n(4);
  ASSERT_EQ(list.n(), 4);
  EXPECT_STREQ(list[1].text(), "two");
  EXPECT_EQ(list[3].key, 0u);
  EXPECT_EQ(list[3].type, kUserDataInt);
  // Shrinking keeps the front of the list and frees the string "two" with the removed items.
  list.n(1);
  ASSERT_EQ(list.n(), 1);
  EXPECT_STREQ(list[0].text(), "one");
  list.n(0);
  EXPECT_EQ(list.n(), 0);
  EXPECT_EQ(list.findIndex("a"), -1);
}

TEST(UserDataListTest, AddingAnItemOfTheSameList) {
  CUserDataList list;
  list.add(makeString("a", "self"));
  // The argument refers to an element of the array that add replaces, so this works only because
  // add copies the item before it resizes.
  list.add(list[0]);
  ASSERT_EQ(list.n(), 2);
  EXPECT_STREQ(list[1].text(), "self");
  EXPECT_NE(list[0].text(), list[1].text());
}

TEST(UserDataListTest, CopiedListsAreIndependent) {
  CUserDataList a;
  a.add(makeString("a", "text"));
  a.add(makeInt("b", 9));
  CUserDataList b(a);
  CUserDataList c;
  // Three items make the assignment shrink c to two, and the old integer in the first place has to
  // turn into a string.
  c.add(makeInt("z", 1));
  c.add(makeInt("z", 1));
  c.add(makeInt("z", 1));
  c = a;
  // Emptying the source frees its texts; a copy that shared them would now point to freed memory.
  a.clear();
  for (const CUserDataList* list : {&b, &c}) {
    ASSERT_EQ(list->n(), 2);
    EXPECT_STREQ(list->getString("a"), "text");
    int32_t value = 0;
    ASSERT_TRUE(list->getInt("b", value));
    EXPECT_EQ(value, 9);
  }
}

TEST(UserDataListDeathTest, NegativeCountIsFatal) {
  CUserDataList list;
  EXPECT_EXIT(list.n(-1), ::testing::ExitedWithCode(1), "CUserDataList::n - bad count -1");
}

TEST(UserDataListTest, ReadsEveryTypeWithStringPadding) {
  SUserDataBytes data;
  // Five items need at least 5 * 8 = 40 bytes, and 64 follow the count, so the size check passes.
  data.word(1).word(5);
  data.word(hashString("three")).word(0).text("abc", 0);   // 4 bytes
  data.word(hashString("four")).word(0).text("abcd", 3);   // 8 bytes
  data.word(hashString("count")).word(1).word(static_cast<uint32_t>(-17));
  data.word(hashString("scale")).word(2).real(0.75f);
  data.word(hashString("odd")).word(7);                    // nothing more
  data.word(0xdeadbeef);                                   // after the list
  CInStreamMemory input(data.bytes.data(), static_cast<int32_t>(data.bytes.size()));
  CUserDataList list;
  ASSERT_TRUE(list.readBinary(&input));
  ASSERT_EQ(list.n(), 5);
  EXPECT_STREQ(list.getString("three"), "abc");
  EXPECT_STREQ(list.getString("four"), "abcd");
  int32_t i = 0;
  float f = 0.0f;
  ASSERT_TRUE(list.getInt("count", i));
  EXPECT_EQ(i, -17);
  ASSERT_TRUE(list.getFloat("scale", f));
  // Compared exactly, as the bits are copied and no arithmetic is done on them.
  EXPECT_EQ(f, 0.75f);
  EXPECT_EQ(list[4].type, 7);
  EXPECT_FALSE(list.getInt("odd", i));
  // Only the last word is left unread, which shows that each item took exactly its own bytes,
  // padding included.
  EXPECT_EQ(input.tell(), static_cast<int32_t>(data.bytes.size()) - 4);
}

// The NUL counts towards the size, so a text whose length is a multiple of 4 needs a whole extra
// word: "abcd" takes 8 bytes and "abcdefgh" takes 12.
TEST(UserDataListTest, StoredStringSizes) {
  struct {
    const char* text;
    int32_t stored;
  } const cases[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
  for (const auto& c : cases) {
    const int32_t length = static_cast<int32_t>(std::strlen(c.text));
    SUserDataBytes data;
    data.word(1).word(1).word(hashString("t")).word(0).text(c.text, c.stored - length - 1);
    CInStreamMemory input(data.bytes.data(), static_cast<int32_t>(data.bytes.size()));
    CUserDataList list;
    ASSERT_TRUE(list.readBinary(&input)) << c.text;
    EXPECT_STREQ(list.getString("t"), c.text);
    // 16 is the four words before the text: version, count, key and type.
    EXPECT_EQ(input.tell(), 16 + c.stored) << c.text;
  }
}

TEST(UserDataListTest, ReadReplacesWhatTheListHeld) {
  CUserDataList list;
  list.add(makeInt("old", 1));
  SUserDataBytes data;
  // A stored list of no items is valid, so the read succeeds and the old item is gone.
  data.word(1).word(0);
  CInStreamMemory input(data.bytes.data(), static_cast<int32_t>(data.bytes.size()));
  ASSERT_TRUE(list.readBinary(&input));
  EXPECT_EQ(list.n(), 0);
}

TEST(UserDataListTest, CountBeyondTheBytesLeftIsRefusedBeforeSizing) {
  struct {
    uint32_t count;
    int32_t itemsStored;
  } const cases[] = {{0x7fffffffu, 0}, {0xffffffffu, 1}, {3, 2}, {0x20000000u, 1}};
  for (const auto& c : cases) {
    SUserDataBytes data;
    data.word(1).word(c.count);
    // Each item takes 12 bytes. For count 3 with two items, 3 * 8 = 24 equals the 24 bytes left,
    // so the size check passes and the read fails at the third key. 0x20000000 * 8 would wrap to 0
    // in 32 bits.
    for (int32_t i = 0; i < c.itemsStored; ++i) data.word(hashString("k")).word(1).word(5);
    CInStreamMemory input(data.bytes.data(), static_cast<int32_t>(data.bytes.size()));
    CUserDataList list;
    list.add(makeInt("old", 1));
    EXPECT_FALSE(list.readBinary(&input)) << c.count;
    EXPECT_EQ(list.n(), 0) << c.count;
  }
}

TEST(UserDataListTest, TruncatedItemsFail) {
  // In order: the count is missing; 6 bytes follow the count where one item needs 8; the string
  // runs to the end without its NUL; the second item has no value, so the first, already read,
  // must be dropped too.
  const std::string cut[] = {
      SUserDataBytes().word(1).bytes,
      SUserDataBytes().word(1).word(1).word(7).word(1).bytes.substr(0, 14),
      SUserDataBytes().word(1).word(1).word(7).word(0).bytes + "abc",  // no terminating 0
      SUserDataBytes().word(1).word(2).word(7).word(1).word(1).word(7).word(2).bytes,
  };
  for (const std::string& bytes : cut) {
    CInStreamMemory input(bytes.data(), static_cast<int32_t>(bytes.size()));
    CUserDataList list;
    EXPECT_FALSE(list.readBinary(&input)) << bytes.size();
    EXPECT_EQ(list.n(), 0);
  }
}

TEST(UserDataListTest, StreamWithoutLengthReadsItemByItem) {
  SUserDataBytes data;
  // "xy" with its NUL and one fill byte makes 4 bytes, so the key of "b" starts on the next word.
  data.word(1).word(2).word(hashString("a")).word(0).text("xy", 1).word(hashString("b")).word(1).word(3);
  CForwardOnlyStream input(data.bytes);
  CUserDataList list;
  ASSERT_TRUE(list.readBinary(&input));
  ASSERT_EQ(list.n(), 2);
  EXPECT_STREQ(list.getString("a"), "xy");

  SUserDataBytes huge;
  // The count can't be checked against a length here. One item is read, the next key is missing,
  // and the list ends up empty without ever having been sized for 0x7fffffff items.
  huge.word(1).word(0x7fffffffu).word(hashString("a")).word(1).word(3);
  CForwardOnlyStream short_input(huge.bytes);
  EXPECT_FALSE(list.readBinary(&short_input));
  EXPECT_EQ(list.n(), 0);
}

TEST(UserDataListDeathTest, BadVersionIsFatal) {
  SUserDataBytes data;
  // The count of 0 leaves the version as the only thing to object to.
  data.word(2).word(0);
  CInStreamMemory input(data.bytes.data(), static_cast<int32_t>(data.bytes.size()));
  CUserDataList list;
  EXPECT_EXIT(list.readBinary(&input), ::testing::ExitedWithCode(1), "CUserDataList - Bad file version");
}

}  // namespace
