/*
 * Sums up the heap in one line of text. The report rewinds the installed walker, adds up the used
 * entries it hands out, and picks the wording from how the walk ended. The stock walker serves a
 * snapshot taken at rewind.
 */
#include "tools/heap_report.h"

#include <malloc.h>

#include <cstdio>

#include "tools/editor_tools.h"

namespace {

class CGlibcHeapWalker final : public IHeapWalker {
 public:
  void rewind() override {
    m_info = mallinfo2();
    m_step = 0;
  }

  EHeapWalk next(SHeapEntry* entry) override {
    const size_t mapped = m_info.hblks;
    // Step 0 stands for the arena bytes; afterwards m_step - 1 counts the mapped blocks given.
    // With 2 mapped blocks, m_step runs from 1 to 3 and then the walk ends.
    if (m_step == 0) {
      m_step = 1;
      if (m_info.uordblks == 0 && mapped == 0) return EHeapWalk::Empty;
      if (m_info.uordblks > 0) {
        entry->size = static_cast<double>(m_info.uordblks);
        entry->used = true;
        return EHeapWalk::Entry;
      }
    }
    if (m_step - 1 < mapped) {
      ++m_step;
      // Equal shares add up to hblkhd again, and the test above keeps mapped from being 0.
      entry->size = static_cast<double>(m_info.hblkhd) / static_cast<double>(mapped);
      entry->used = true;
      return EHeapWalk::Entry;
    }
    return EHeapWalk::End;
  }

 private:
  struct mallinfo2 m_info = {};
  size_t m_step = 0;
};

CGlibcHeapWalker g_glibcWalker;
IHeapWalker* g_walker = &g_glibcWalker;

}  // namespace

void setHeapWalker(IHeapWalker* walker) { g_walker = walker != nullptr ? walker : &g_glibcWalker; }

void CEditorTools::reportHeap(char* text, int32_t capacity) {
  if (text == nullptr || capacity < 1) return;
  const size_t room = static_cast<size_t>(capacity);
  g_walker->rewind();
  int32_t blocks = 0;
  double total = 0.0;
  double largest = 0.0;
  SHeapEntry entry;
  for (;;) {
    const EHeapWalk step = g_walker->next(&entry);
    if (step == EHeapWalk::Entry) {
      if (entry.used) {
        ++blocks;
        total += entry.size;
        if (entry.size > largest) largest = entry.size;
      }
      continue;
    }
    if (step == EHeapWalk::End && blocks > 0) {
      snprintf(text, room, "Blocks: %d Total: %.1fk Max: %.1fk", blocks, total / 1024.0, largest / 1024.0);
    } else if (step == EHeapWalk::End || step == EHeapWalk::Empty) {
      snprintf(text, room, "Heap is empty.");
    } else {
      // A damaged heap discards the counts gathered so far.
      snprintf(text, room, "Memory corruption detected!");
    }
    return;
  }
}
