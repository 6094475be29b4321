/*
 * Checks CStrList by building small lists, changing them and comparing their whole contents as
 * std::string vectors. makeList builds the input through add, and items copies the texts out, so
 * most expectations depend on contents and order rather than on pointers. Capacity is checked
 * separately, with exact numbers where the growth step matters. The last test expects each bad
 * index, range or size to end the process with its own message.
 */
#include "base/core/str_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Building a std::string needs a non-null pointer; this holds because add stores null as an empty
// text.
std::vector<std::string> items(const CStrList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.getCount(); ++i) out.emplace_back(list.get(i));
  return out;
}

CStrList makeList(std::initializer_list<const char*> texts) {
  CStrList list;
  for (const char* t : texts) list.add(t);
  return list;
}

using Texts = std::vector<std::string>;

TEST(StrList, StartsEmpty) {
  CStrList list;
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(list.getCapacity(), 0);
  EXPECT_EQ(list.find("x"), -1);
  // The one-argument form passes last = -1 here, and the list has no array yet.
  EXPECT_EQ(list.findSorted("x"), -1);
}

TEST(StrList, AddCopiesAndReturnsIndex) {
  CStrList list;
  char text[] = "bass";
  EXPECT_EQ(list.add(text), 0);
  // Changing the caller's array after the add shows that item 0 is a separate copy.
  text[0] = 'm';
  EXPECT_EQ(list.add(text), 1);
  EXPECT_EQ(list.add(nullptr), 2);
  EXPECT_EQ(items(list), (Texts{"bass", "mass", ""}));
}

TEST(StrList, InsertAtEndAndInside) {
  CStrList list = makeList({"a", "c"});
  list.insert(1, "b");
  list.insert(3, "d");  // index equal to the count appends
  list.insert(0, "_");
  EXPECT_EQ(items(list), (Texts{"_", "a", "b", "c", "d"}));
}

TEST(StrList, GrowsToCountPlusTwenty) {
  CStrList list;
  EXPECT_EQ(list.add("first"), 0);
  EXPECT_EQ(list.getCapacity(), 21);
  list.clear();
  // An explicit allocate reserves exactly 20, without the spare slots insert adds, so the next 20
  // adds fit without growing.
  list.allocate(20);
  for (int i = 0; i < 20; ++i) list.addf("%d", i);
  EXPECT_EQ(list.getCapacity(), 20);
  list.add("21st");
  // The 21st item needs 20 + 1 slots and gets 20 more: 41.
  EXPECT_EQ(list.getCapacity(), 41);
  EXPECT_STREQ(list.get(20), "21st");
  EXPECT_STREQ(list.get(7), "7");
}

TEST(StrList, AllocateNeverShrinks) {
  CStrList list = makeList({"a", "b"});
  // Read at run time because it depends on how makeList returns: 21 if the local list is
  // constructed in place, 2 if it is copied, since a copy reserves only the count.
  const int32_t capacity = list.getCapacity();
  list.allocate(2);
  list.allocate(capacity);
  EXPECT_EQ(list.getCapacity(), capacity);
  list.allocate(capacity + 5);
  EXPECT_EQ(list.getCapacity(), capacity + 5);
}

TEST(StrList, AddfIsBoundedTo1023Characters) {
  CStrList list;
  const std::string longText(3000, 'x');
  EXPECT_EQ(list.addf("%s-%d", longText.c_str(), 7), 0);
  // The 3000 characters alone overrun the buffer, so the "-7" is lost and 1023 characters plus the
  // NUL remain.
  EXPECT_EQ(std::string(list.get(0)), std::string(1023, 'x'));
  list.addf("%s=%.2f", "speed", 1.5);
  EXPECT_STREQ(list.get(1), "speed=1.50");
}

TEST(StrList, CopyAndAssign) {
  CStrList a = makeList({"one", "two"});
  CStrList b(a);
  // Changing b must not show in a, which proves the copy is deep.
  b.set(0, "uno");
  EXPECT_EQ(items(a), (Texts{"one", "two"}));
  EXPECT_EQ(items(b), (Texts{"uno", "two"}));
  CStrList& self = a;
  a = self;
  EXPECT_EQ(items(a), (Texts{"one", "two"}));
  b = a;
  EXPECT_EQ(items(b), (Texts{"one", "two"}));
  CStrList empty;
  b = empty;
  EXPECT_EQ(b.getCount(), 0);
}

TEST(StrList, InsertListAndAppend) {
  CStrList list = makeList({"a", "d"});
  const CStrList middle = makeList({"b", "c"});
  list.insertList(1, middle);
  EXPECT_EQ(items(list), (Texts{"a", "b", "c", "d"}));
  list.append(makeList({"e"}));
  EXPECT_EQ(items(list), (Texts{"a", "b", "c", "d", "e"}));
  list.insertList(1, list);  // a list inserted into itself
  // The five original items go in as a block after the first "a", and the old items 1 to 4 follow
  // them.
  EXPECT_EQ(items(list), (Texts{"a", "a", "b", "c", "d", "e", "b", "c", "d", "e"}));
}

TEST(StrList, RemoveRanges) {
  CStrList list = makeList({"a", "b", "c", "d", "e"});
  list.remove(1, 2);
  EXPECT_EQ(items(list), (Texts{"a", "d", "e"}));
  list.removeAt(2);
  EXPECT_EQ(items(list), (Texts{"a", "d"}));
  list.remove(0, 1);
  EXPECT_EQ(list.getCount(), 0);
}

TEST(StrList, SetReplacesText) {
  CStrList list = makeList({"short", "x"});
  list.set(0, "a much longer text than before");
  list.set(1, nullptr);
  EXPECT_EQ(items(list), (Texts{"a much longer text than before", ""}));
  // Offset 7 skips "a much ". The source lies in the block being replaced, so set has to copy it
  // before freeing that block.
  list.set(0, list.get(0) + 7);  // text from inside the item itself
  EXPECT_STREQ(list.get(0), "longer text than before");
}

TEST(StrList, GetField) {
  CStrList list = makeList({"a\tb\tc", "single", "\t\tlast"});
  // Becomes item 3 as an empty text, not as a null item.
  list.add(nullptr);
  struct Case {
    int32_t index;
    int32_t field;
    const char* text;
  } cases[] = {
      {0, 0, "a"}, {0, 1, "b"}, {0, 2, "c"}, {0, 3, ""},     {1, 0, "single"},
      {1, 1, ""},  {2, 0, ""},  {2, 1, ""},  {2, 2, "last"}, {3, 0, ""},
      {9, 0, ""},  {-1, 0, ""}, {0, -1, ""},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so an expected empty text proves that getField wrote to the buffer.
    char buffer[32] = "garbage";
    list.getField(c.index, c.field, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text) << c.index << "/" << c.field;
  }
  // Four bytes leave room for three characters and the NUL, so "single" becomes "sin".
  char small[4];
  list.getField(1, 0, small, sizeof small);
  EXPECT_STREQ(small, "sin");
}

TEST(StrList, FindIgnoresCase) {
  const CStrList list = makeList({"Bass", "Pike", "bass"});
  // Items 0 and 2 both match; the lower index wins.
  EXPECT_EQ(list.find("BASS"), 0);
  EXPECT_EQ(list.find("pike"), 1);
  EXPECT_EQ(list.find("perch"), -1);
}

TEST(StrList, SortAndFindSorted) {
  CStrList list = makeList({"walleye", "Bass", "crappie", "\xE9tang", "Pike", "bluegill"});
  list.sortAll();
  // Byte 0xE9 counts as -23 when compared as a signed value, which puts it before every ASCII
  // letter. "Bass" precedes "bluegill" because 'a' is below 'l' once case is folded.
  EXPECT_EQ(items(list), (Texts{"\xE9tang", "Bass", "bluegill", "crappie", "Pike", "walleye"}));
  for (int32_t i = 0; i < list.getCount(); ++i) EXPECT_EQ(list.findSorted(list.get(i)), i);
  // The search probes index 2 ("bluegill", too low), then index 4, which matches.
  EXPECT_EQ(list.findSorted("PIKE"), 4);
  EXPECT_EQ(list.findSorted("carp"), -1);
  // "Pike" is at index 4, just outside the searched range.
  EXPECT_EQ(list.findSorted("Pike", 0, 3), -1);
  EXPECT_EQ(list.findSorted("Pike", 3, 2), -1);
  EXPECT_EQ(list.findSorted("walleye", 0, 100), 5);  // range clamped to the list

  CStrList part = makeList({"d", "c", "b", "a"});
  part.sort(1, 2);
  // Only the middle two items are ordered; "d" and "a" stay where they were although they are out
  // of order.
  EXPECT_EQ(items(part), (Texts{"d", "b", "c", "a"}));
  part.sort(3, 3);
  part.sort(5, 1);  // first >= last: nothing, not even a range check
  EXPECT_EQ(items(part), (Texts{"d", "b", "c", "a"}));
}

TEST(StrList, Swap) {
  CStrList list = makeList({"a", "b", "c"});
  list.swap(0, 2);
  EXPECT_EQ(items(list), (Texts{"c", "b", "a"}));
  list.swap(1, 1);
  EXPECT_EQ(items(list), (Texts{"c", "b", "a"}));
}

TEST(StrList, RemoveDuplicates) {
  CStrList list = makeList({"Bass", "bass", "Pike"});
  list.removeDuplicates(false);
  EXPECT_EQ(items(list), (Texts{"Bass", "Pike"}));

  CStrList many = makeList({"a", "B", "A", "c", "b", "C", "a", "d"});
  many.removeDuplicates(false);
  // The first spelling of each text survives: "B" stays and the later "b" goes, while "c" stays
  // and "C" goes.
  EXPECT_EQ(items(many), (Texts{"a", "B", "c", "d"}));

  // Runs of two and three equal items check that each later one is compared with the survivors,
  // not just with its neighbour.
  CStrList sorted = makeList({"a", "A", "b", "B", "b", "c", "d", "D"});
  sorted.removeDuplicates(true);
  EXPECT_EQ(items(sorted), (Texts{"a", "b", "c", "d"}));
}

// Each EXPECT_EXIT statement runs in a child process, so the list still holds two items for the
// next one. Index 2 is therefore the first bad index for set and swap, whereas insert accepts 2 as
// an append and fails at 3.
TEST(StrListDeath, FatalTexts) {
  CStrList list = makeList({"a", "b"});
  EXPECT_EXIT(list.insert(3, "x"), ::testing::ExitedWithCode(1),
              "CStrList::insert - invalid index");
  EXPECT_EXIT(list.insert(-1, "x"), ::testing::ExitedWithCode(1),
              "CStrList::insert - invalid index");
  EXPECT_EXIT(list.remove(0, 2), ::testing::ExitedWithCode(1), "CStrList::remove - invalid range");
  EXPECT_EXIT(list.remove(1, 0), ::testing::ExitedWithCode(1), "CStrList::remove - invalid range");
  EXPECT_EXIT(list.removeAt(-1), ::testing::ExitedWithCode(1), "CStrList::remove - invalid range");
  EXPECT_EXIT(list.set(2, "x"), ::testing::ExitedWithCode(1), "CStrList::set - invalid index");
  EXPECT_EXIT(list.sort(0, 2), ::testing::ExitedWithCode(1), "CStrList::sort - invalid range!");
  // first is below last, so the early return for empty ranges does not apply and the range check
  // is reached.
  EXPECT_EXIT(list.sort(-1, 1), ::testing::ExitedWithCode(1), "CStrList::sort - invalid range!");
  EXPECT_EXIT(list.swap(0, 2), ::testing::ExitedWithCode(1), "CStrList::swap - invalid indices");
  EXPECT_EXIT(list.allocate(1), ::testing::ExitedWithCode(1),
              "CStrList::allocate - Can't shrink list!");
}

}  // namespace
