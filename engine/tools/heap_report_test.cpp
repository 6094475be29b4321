/*
 * Checks the heap report's wording against scripted walks, its cutting to the buffer size, and the
 * stock glibc walker. The helper installs a fake walker, takes one report and puts the stock
 * walker back, so the tests do not depend on their order.
 */
#include "tools/heap_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/editor_tools.h"

namespace {

/// Plays back a list of entries, then an ending.
class CFakeWalker final : public IHeapWalker {
 public:
  CFakeWalker(std::vector<SHeapEntry> entries, EHeapWalk ending) : m_entries(std::move(entries)), m_ending(ending) {}
  void rewind() override { m_next = 0; }
  EHeapWalk next(SHeapEntry* entry) override {
    if (m_next < m_entries.size()) {
      *entry = m_entries[m_next++];
      return EHeapWalk::Entry;
    }
    return m_ending;
  }

 private:
  std::vector<SHeapEntry> m_entries;
  EHeapWalk m_ending;
  size_t m_next = 0;
};

// The stock walker is restored before returning because the fake one lives on the caller's stack.
std::string report(IHeapWalker* walker, int32_t capacity = kHeapReportCapacity) {
  setHeapWalker(walker);
  char text[kHeapReportCapacity];
  // Filler without a NUL makes a report that writes nothing stand out.
  memset(text, '#', sizeof text);
  CEditorTools::reportHeap(text, capacity);
  setHeapWalker(nullptr);
  return text;
}

}  // namespace

TEST(HeapReport, TheThreeOutcomes) {
  struct Case {
    std::vector<SHeapEntry> entries;
    EHeapWalk ending;
    const char* text;
  };
  // 3 used blocks: 1024 + 3072 + 512 = 4608 bytes = 4.5k, largest 3.0k; the
  // free block counts for nothing.
  const Case cases[] = {
      {{{1024, true}, {8192, false}, {3072, true}, {512, true}}, EHeapWalk::End,
       "Blocks: 3 Total: 4.5k Max: 3.0k"},
      {{{8192, false}}, EHeapWalk::End, "Heap is empty."},
      {{}, EHeapWalk::Empty, "Heap is empty."},
      {{{1024, true}}, EHeapWalk::BadNode, "Memory corruption detected!"},
      {{}, EHeapWalk::BadBegin, "Memory corruption detected!"},
      {{{1024, true}}, EHeapWalk::BadPointer, "Memory corruption detected!"},
  };
  for (const Case& c : cases) {
    CFakeWalker walker(c.entries, c.ending);
    EXPECT_EQ(report(&walker), c.text);
  }
}

TEST(HeapReport, LongTextStaysWithinTheCapacity) {
  std::vector<SHeapEntry> entries(100000, SHeapEntry{5.12, true});
  // One 1 MiB block widens the text to "Blocks: 100000 Total: 1524.0k Max: 1024.0k", 42
  // characters.
  entries[7] = SHeapEntry{1024.0 * 1024.0, true};
  CFakeWalker walker(entries, EHeapWalk::End);
  const std::string full = report(&walker);
  EXPECT_EQ(full.substr(0, 14), "Blocks: 100000");
  // Capacity 37 leaves 36 characters and the NUL.
  EXPECT_EQ(report(&walker, 37).size(), 36u);
}

TEST(HeapReport, TheGlibcSummarySeesLiveAllocations) {
  char text[kHeapReportCapacity];
  // No fake is installed here, and the running test program has live allocations of its own.
  CEditorTools::reportHeap(text, sizeof text);
  EXPECT_EQ(strncmp(text, "Blocks: ", 8), 0) << text;
}
