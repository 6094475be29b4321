/*
 * Exercises String and FastString through their public calls, checking the characters and also
 * which storage kind holds them. Kind is checked with isHeap, sharing by comparing text addresses,
 * and ownership through the reference count or the heap's used bytes. The string heap is one area
 * shared by the whole process, so usage is measured against a figure taken at the start of a test.
 * Calls that end the program run in death tests, whose child process takes the exit and leaves the
 * parent's heap as it was.
 */
#include "base/core/engine_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/memory_stream.h"
#include "base/core/rem_heap.h"

namespace {

// Reads the signed 32-bit count stored in the four bytes just before a heap text. Pass only a
// non-empty heap-kind String: the heap-kind empty text has no count, and before a dynamic text lie
// bytes that belong to malloc.
int32_t countOf(const String& s) {
  int32_t count;
  memcpy(&count, s.c_str() - 4, sizeof count);
  return count;
}

// The static String keeps the returned pointer valid after the call. Tests compare addresses with
// it, because an equal "" alone would not show which of the two empty texts is held.
const char* heapEmpty() {
  static const FastString empty;
  return empty.c_str();
}

const char* dynamicEmpty() {
  static const String empty;
  return empty.c_str();
}

TEST(EngineString, KindsOfTheEmptyTexts) {
  String dynamic;
  FastString heap;
  EXPECT_FALSE(dynamic.isHeap());
  EXPECT_TRUE(heap.isHeap());
  EXPECT_STREQ(dynamic.c_str(), "");
  EXPECT_STREQ(heap.c_str(), "");
  EXPECT_NE(dynamic.c_str(), heap.c_str());
  EXPECT_FALSE(String("text").isHeap());
  // A null argument counts as empty and still yields the dynamic kind.
  EXPECT_FALSE(String(nullptr).isHeap());
  EXPECT_TRUE(FastString("text").isHeap());
}

TEST(EngineString, ClearKeepsTheKind) {
  FastString heap("lake");
  heap.clear();
  EXPECT_TRUE(heap.isHeap());
  EXPECT_EQ(heap.c_str(), heapEmpty());
  String dynamic("lake");
  dynamic.clear();
  EXPECT_FALSE(dynamic.isHeap());
  EXPECT_EQ(dynamic.c_str(), dynamicEmpty());
}

// Compares addresses, not just characters: releasing the old text before looking at the source
// would leave the String reading freed memory. For the heap kind the count must also stay at 1, so
// self-assignment neither leaks a reference nor drops the last one.
TEST(EngineString, AssigningOwnTextChangesNothing) {
  String dynamic("largemouth");
  const char* before = dynamic.c_str();
  dynamic = dynamic.c_str();
  EXPECT_EQ(dynamic.c_str(), before);
  EXPECT_STREQ(dynamic.c_str(), "largemouth");

  FastString heap("smallmouth");
  const char* heapBefore = heap.c_str();
  heap = heap.c_str();
  EXPECT_EQ(heap.c_str(), heapBefore);
  EXPECT_EQ(countOf(heap), 1);
  heap = heap;
  EXPECT_EQ(countOf(heap), 1);
}

// The source points into the very buffer being replaced, so the new text has to be copied before
// the old one is released. Offset 7 of "spinnerbait" and offset 5 of "crankbait" both leave
// "bait", whose different length rules out reusing the dynamic buffer.
TEST(EngineString, AssigningPartOfOwnText) {
  FastString heap("spinnerbait");
  heap = heap.c_str() + 7;
  EXPECT_STREQ(heap.c_str(), "bait");
  String dynamic("crankbait");
  dynamic = dynamic.c_str() + 5;
  EXPECT_STREQ(dynamic.c_str(), "bait");
}

TEST(EngineString, CopyOfDynamicIsHeapAndBackToDynamic) {
  String member("walleye");
  // The copy constructor always gives the heap kind, even for a variable declared as plain String.
  // Assignment differs: it keeps the target's kind, so other below gets its own dynamic copy.
  String copy(member);
  EXPECT_TRUE(copy.isHeap());
  EXPECT_STREQ(copy.c_str(), "walleye");
  String other("pike");
  other = copy;
  EXPECT_FALSE(other.isHeap());
  EXPECT_NE(other.c_str(), copy.c_str());
  EXPECT_STREQ(other.c_str(), "walleye");
  const String emptyDynamic;
  const String emptyCopy(emptyDynamic);
  EXPECT_EQ(emptyCopy.c_str(), heapEmpty());
}

TEST(EngineString, HeapCopiesShareOneCountedBlock) {
  FastString a("crappie");
  EXPECT_EQ(countOf(a), 1);
  {
    String b(a);
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(countOf(a), 2);
    FastString c;
    c = b;
    EXPECT_EQ(c.c_str(), a.c_str());
    EXPECT_EQ(countOf(a), 3);
  }
  // Leaving the block destroyed b and c, each giving back one reference, so the count falls from 3
  // to 1 and a keeps the text.
  EXPECT_EQ(countOf(a), 1);
}

TEST(EngineString, BlocksReturnToTheHeap) {
  const CRemHeap& heap = getStringHeap();
  const int32_t usedBefore = heap.getUsedBytes();
  {
    FastString a("abc");  // 3 + 5 bytes, a multiple of 4
    EXPECT_EQ(heap.getUsedBytes(), usedBefore + 8);
    FastString b("abcd");  // 4 + 5 rounds up to 12
    EXPECT_EQ(heap.getUsedBytes(), usedBefore + 20);
    String shared(a);
    EXPECT_EQ(heap.getUsedBytes(), usedBefore + 20);
    // Sharing a's block drops the last reference to "abcd", so its 12 bytes go back at once: 20 -
    // 12 = 8.
    b = a;
    EXPECT_EQ(heap.getUsedBytes(), usedBefore + 8);
  }
  EXPECT_EQ(heap.getUsedBytes(), usedBefore);
}

TEST(EngineString, HeapEmptyTextHasNoCount) {
  // The heap-kind empty text is the zero word at the start of the heap area.
  FastString a;
  String b(a);
  FastString c(b);
  EXPECT_EQ(c.c_str(), heapEmpty());
  EXPECT_EQ(b.c_str(), heapEmpty());
  // The empty text sits at offset 0 of the heap area, so a count before it would lie outside the
  // area. Both calls therefore have to recognise this address and do nothing.
  String::addRef(a.c_str());
  String::releaseHeap(a.c_str());  // neither may touch the bytes around it
  EXPECT_TRUE(a.isHeap());
}

TEST(EngineString, DynamicSameLengthAssignmentReusesTheBuffer) {
  String s("bass");
  const char* before = s.c_str();
  // "pike" has the four characters of "bass", so the buffer is reused and the address stays.
  // "perch" has five and needs another buffer, while an empty or null source returns to the shared
  // dynamic empty text.
  s = "pike";
  EXPECT_EQ(s.c_str(), before);
  EXPECT_STREQ(s.c_str(), "pike");
  s = "perch";
  EXPECT_STREQ(s.c_str(), "perch");
  s = "";
  EXPECT_EQ(s.c_str(), dynamicEmpty());
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.c_str(), dynamicEmpty());
}

TEST(EngineString, AssignToHeapMakesHeapKind) {
  String member("gar");
  FastString shared("carp");
  // Unlike operator=, this call changes the kind of its target: the dynamic "gar" is given up and
  // member then shares the block of "carp".
  member.assignToHeap(shared);
  EXPECT_TRUE(member.isHeap());
  EXPECT_EQ(member.c_str(), shared.c_str());
  String dynamic("sunfish");
  FastString heap;
  heap = dynamic;
  EXPECT_TRUE(heap.isHeap());
  EXPECT_STREQ(heap.c_str(), "sunfish");
  EXPECT_NE(heap.c_str(), dynamic.c_str());
}

TEST(EngineString, AppendKeepsTheKind) {
  String dynamic;
  dynamic += "lake";
  EXPECT_FALSE(dynamic.isHeap());
  dynamic += " erie";
  EXPECT_FALSE(dynamic.isHeap());
  EXPECT_STREQ(dynamic.c_str(), "lake erie");
  dynamic += nullptr;
  dynamic += "";
  EXPECT_STREQ(dynamic.c_str(), "lake erie");

  FastString heap;
  heap += "lake";
  EXPECT_TRUE(heap.isHeap());
  // Takes a second reference to the block of "lake", so the append that follows must build a new
  // block or this String would change too.
  String shared(heap);
  heap += " ontario";
  EXPECT_TRUE(heap.isHeap());
  EXPECT_STREQ(heap.c_str(), "lake ontario");
  EXPECT_STREQ(shared.c_str(), "lake");  // a shared block never changes in place
}

TEST(EngineString, ConcatenationIsHeapKind) {
  String dynamic("big");
  String joined = dynamic + "mouth";
  EXPECT_TRUE(joined.isHeap());
  EXPECT_STREQ(joined.c_str(), "bigmouth");
  // Adding nothing to a dynamic String still has to produce a heap-kind result, so the text is
  // copied. With a heap-kind left side, as in the null case below, the existing block can simply
  // be shared.
  String same = dynamic + "";
  EXPECT_TRUE(same.isHeap());
  EXPECT_STREQ(same.c_str(), "big");
  FastString heap("x");
  String shared = heap + nullptr;
  EXPECT_EQ(shared.c_str(), heap.c_str());
  EXPECT_STREQ((String() + "only").c_str(), "only");

  String front = concatStrings("small", String("mouth"));
  EXPECT_TRUE(front.isHeap());
  EXPECT_STREQ(front.c_str(), "smallmouth");
  EXPECT_STREQ(("lake " + String("x")).c_str(), "lake x");
  EXPECT_STREQ(concatStrings(nullptr, String("y")).c_str(), "y");
  EXPECT_STREQ(concatStrings("z", String()).c_str(), "z");
}

TEST(EngineString, Substrings) {
  const String text("abcdef");
  struct SCase {
    int32_t start;
    int32_t count;
    const char* expected;
  };
  // A negative start becomes 0 without shortening the count, so {-3, 2} gives "ab". {4, 10} is
  // clipped at the end of the text to "ef". A start at or past the length 6, or a count of 0 or
  // less, gives the empty text.
  const SCase cases[] = {{-3, 2, "ab"}, {4, 10, "ef"}, {7, 1, ""}, {0, 6, "abcdef"},
                         {2, 0, ""},    {2, -1, ""},   {6, 1, ""}, {1, 3, "bcd"}};
  for (const SCase& c : cases) {
    const String part = text.substring(c.start, c.count);
    EXPECT_TRUE(part.isHeap()) << c.start << "," << c.count;
    EXPECT_STREQ(part.c_str(), c.expected) << c.start << "," << c.count;
    // An empty result must be the shared heap-kind empty text itself, not a block allocated for
    // zero characters.
    if (c.expected[0] == '\0') {
      EXPECT_EQ(part.c_str(), heapEmpty());
    }
  }
}

TEST(EngineString, ComparisonIgnoresCase) {
  const String bass("Bass");
  EXPECT_TRUE(bass == "bASS");
  // A matching prefix is not enough; the lengths must agree as well.
  EXPECT_FALSE(bass == "Basses");
  EXPECT_FALSE(bass == static_cast<const char*>(nullptr));
  EXPECT_TRUE(bass == bass.c_str());
  EXPECT_TRUE(bass != "pike");
  EXPECT_TRUE(String() == "");
}

TEST(EngineString, FormattingKeepsTheKind) {
  String dynamic("old");
  EXPECT_EQ(dynamic.sprintf("%s-%03d", "lure", 7), 8);
  EXPECT_FALSE(dynamic.isHeap());
  EXPECT_STREQ(dynamic.c_str(), "lure-007");
  FastString heap;
  heap.sprintf("%.2f", 2.5);
  EXPECT_TRUE(heap.isHeap());
  EXPECT_STREQ(heap.c_str(), "2.50");
  // Works because the result is built in a separate buffer and assigned afterwards, so the old
  // text is still intact while it is being read.
  heap.sprintf("%s!", heap.c_str());  // formatting from its own text
  EXPECT_STREQ(heap.c_str(), "2.50!");
  const String made = String::makeFormatted("%d fish", 3);
  EXPECT_TRUE(made.isHeap());
  EXPECT_STREQ(made.c_str(), "3 fish");
}

TEST(EngineString, FormattedLimitIs4095Characters) {
  // 4095 characters and the NUL fill the 4096-byte format buffer exactly; one more character is
  // fatal, as the next test shows.
  const std::string longest(4095, 'w');
  FastString s;
  EXPECT_EQ(s.sprintf("%s", longest.c_str()), 4095);
  EXPECT_EQ(s.length(), 4095);
}

TEST(EngineStringDeathTest, FormattedResultOf4096IsFatal) {
  const std::string tooLong(4096, 'w');
  FastString s;
  EXPECT_EXIT(s.sprintf("%s", tooLong.c_str()), ::testing::ExitedWithCode(1),
              "FastString::vsprintf - string buffer overrun");
}

// Error texts are formatted with sprintfCut: a name of 5,000 characters is
// cut with "..." where sprintf would stop the program.
TEST(EngineString, ErrorTextsCutLongNamesInsteadOfOverrunning) {
  const std::string name(5000, 'w');
  // The name keeps 1021 characters and gains "...", 1024 in all. With the 12 characters before it
  // and the closing quote the text has 1037, so the end of the message survives the cut.
  const std::string expected = "Can't open '" + name.substr(0, 1021) + "...'";
  FastString heap;
  EXPECT_EQ(heap.sprintfCut("Can't open '%s'", name.c_str()), static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(heap.isHeap());
  EXPECT_EQ(std::string(heap.c_str()), expected);
  String dynamic;
  dynamic.sprintfCut("Can't open '%s'", name.c_str());
  EXPECT_FALSE(dynamic.isHeap());
  EXPECT_EQ(std::string(dynamic.c_str()), expected);
  const String made = String::makeFormattedCut("Can't open '%s'", name.c_str());
  EXPECT_TRUE(made.isHeap());
  EXPECT_EQ(std::string(made.c_str()), expected);
  // A text that fits is sprintf's own.
  dynamic.sprintfCut("%d fish", 3);
  EXPECT_STREQ(dynamic.c_str(), "3 fish");
}

TEST(EngineStringDeathTest, HeapFullIsFatal) {
  // The message reports the block size, not the text length: 600000 characters plus 5 bytes for
  // count and NUL, more than the whole 524288-byte area.
  EXPECT_EXIT(String::allocHeap(600000), ::testing::ExitedWithCode(1),
              "Unable to allocate 600005 bytes\\.  String heap full");
  // A 60-character text needs 65 bytes, rounded up to 68, so at most 7710 blocks fit. Bytes
  // therefore run out well before the limit of 16384 blocks, and the loop count is far more than
  // enough.
  EXPECT_EXIT(
      {
        // Fill the heap with small blocks that are never released.
        for (int32_t i = 0; i < 200000; ++i) String::allocHeap(60);
      },
      ::testing::ExitedWithCode(1), "Unable to allocate 65 bytes\\.  String heap full");
}

// A stored string: the text, its 0 byte, then padding bytes (0xEE here).
std::string storedString(const std::string& text, int32_t padding) {
  // The trailing "NEXT" leaves readable bytes after the field, so a read that skips too far shows
  // up in tell(). The padding must not be negative, since the cast to size_t would turn it into a
  // huge length.
  std::string bytes = text;
  bytes += '\0';
  bytes.append(static_cast<size_t>(padding), '\xEE');
  return bytes + "NEXT";
}

TEST(EngineString, ReadBinaryAlignments) {
  struct SCase {
    const char* text;
    int32_t alignment;
    int32_t consumed;
  };
  // Consumed counts the text, its 0 byte and the padding. With -4, "abcd" takes 5 bytes and is
  // padded to 8, and "abcdefgh" takes 9 and is padded to 12. With a fixed field of 8, "abcdefg"
  // and its 0 byte just fit.
  const SCase cases[] = {{"abc", -4, 4},       {"abc", 8, 8},  {"abcd", -4, 8},   {"abc", 0, 4},
                         {"abc", -1, 4},       {"", -4, 4},    {"abcdefg", 8, 8}, {"ab", 64, 64},
                         {"abcdefgh", -4, 12}, {"a", 128, 128}};
  for (const SCase& c : cases) {
    const int32_t length = static_cast<int32_t>(strlen(c.text));
    const std::string bytes = storedString(c.text, c.consumed - length - 1);
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    FastString s("previous");
    EXPECT_TRUE(s.readBinary(&in, c.alignment)) << c.text << " " << c.alignment;
    EXPECT_STREQ(s.c_str(), c.text);
    EXPECT_TRUE(s.isHeap());
    EXPECT_EQ(in.tell(), c.consumed) << c.text << " " << c.alignment;
  }
}

TEST(EngineStringDeathTest, ReadBinaryTextLongerThanItsFieldIsFatal) {
  // Eight characters and the 0 byte make 9 bytes, one more than the fixed field of 8 allows.
  const std::string bytes = storedString("abcdefgh", 0);
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  FastString s;
  EXPECT_EXIT(s.readBinary(&in, 8), ::testing::ExitedWithCode(1), "FastString - Alignment error");
}

TEST(EngineString, ReadBinaryLongStringIsReadWhole) {
  std::string text;
  // 1500 characters exceed the 511-character pieces of the reader, so the text is joined from 511,
  // 511 and 478. The running alphabet makes a lost or misplaced piece visible in the comparison.
  for (int32_t i = 0; i < 1500; ++i) text += static_cast<char>('a' + i % 26);
  const std::string bytes = storedString(text, 3);  // 1501 + 3 = 1504, a multiple of 4
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  FastString s;
  EXPECT_TRUE(s.readBinary(&in, -4));
  EXPECT_EQ(std::string(s.c_str()), text);
  EXPECT_EQ(in.tell(), 1504);
}

TEST(EngineString, ReadBinaryWithoutTerminator) {
  // A char array rather than a string literal, which would add the 0 byte this test needs to be
  // absent. The read reports false but keeps "abc", and the position stays at 3 because no padding
  // is skipped.
  const char bytes[] = {'a', 'b', 'c'};
  CInStreamMemory in(bytes, 3);
  FastString s("x");
  EXPECT_FALSE(s.readBinary(&in, -4));
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(in.tell(), 3);
}

TEST(EngineString, ReadBinaryDynamicGivesDynamicKind) {
  // Nine characters, the 0 byte and two padding bytes give the 12 bytes expected from tell().
  const std::string bytes = storedString("model.msh", 2);
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  String member("previous");
  EXPECT_TRUE(member.readBinaryDynamic(&in, -4));
  EXPECT_FALSE(member.isHeap());
  EXPECT_STREQ(member.c_str(), "model.msh");
  EXPECT_EQ(in.tell(), 12);
}

}  // namespace
