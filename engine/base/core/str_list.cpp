/*
 * Implements a growable array of pointers to separately allocated strings. Text enters through
 * copyText, and adding, formatting and list insertion all end in insert, which grows the array
 * through allocate. Items in 0..m_count - 1 are owned blocks, while slots from there up to
 * m_capacity hold nothing meaningful. Lookups, sorting and duplicate removal share strcmpNoCase,
 * so a list sorted here can be searched by findSorted.
 */
#include "base/core/str_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"

namespace {

char* copyText(const char* text, const char* failure) {
  if (!text) text = "";
  const size_t length = strlen(text);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) {
    FATAL_ERROR("%s", failure);
    // Keeps the memcpy below from writing through null should FATAL_ERROR return.
    abort();
  }
  memcpy(copy, text, length + 1);
  return copy;
}

// qsort passes the addresses of array elements, so each argument is a pointer to a char* and is
// dereferenced once.
int compareItems(const void* a, const void* b) {
  return strcmpNoCase(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

CStrList::CStrList() : m_count(0), m_capacity(0), m_items(nullptr) {}

// Delegating first gives the members valid empty values, which the clear inside operator= relies
// on.
CStrList::CStrList(const CStrList& other) : CStrList() { *this = other; }

CStrList& CStrList::operator=(const CStrList& other) {
  // Without this test clear would free the very items about to be copied.
  if (&other == this) return *this;
  clear();
  // After clear the capacity is 0, so this reserves exactly other's count and the adds below never
  // reallocate. An empty source asks for 0 and returns early.
  allocate(other.m_count);
  for (int32_t i = 0; i < other.m_count; ++i) add(other.m_items[i]);
  return *this;
}

CStrList::~CStrList() { CStrList::clear(); }

void CStrList::clear() {
  for (int32_t i = 0; i < m_count; ++i) ::free(m_items[i]);
  ::free(m_items);
  m_items = nullptr;
  m_count = 0;
  m_capacity = 0;
}

void CStrList::allocate(int32_t count) {
  if (count < m_count) FATAL_ERROR("CStrList::allocate - Can't shrink list!");
  if (count <= m_capacity) return;
  if (count < 1) FATAL_ERROR("CStrList::allocate - invalid count: %d", count);
  // The result stays in a local until checked, because a failed realloc leaves the old array
  // allocated. With m_items null it acts as malloc.
  char** items = static_cast<char**>(realloc(m_items, static_cast<size_t>(count) * sizeof(char*)));
  if (!items) {
    FATAL_ERROR("CStrList::insert - out of memory");
    abort();
  }
  m_items = items;
  m_capacity = count;
}

void CStrList::insert(int32_t index, const char* text) {
  if (index < 0 || index > m_count) {
    FATAL_ERROR("CStrList::insert - invalid index");
    return;
  }
  // Copy first: text may be one of this list's own items.
  char* copy = copyText(text, "CStrList::insert - out of memory");
  // Growth leaves 20 spare slots: the first add to an empty list gives capacity 21, and a full
  // list of 20 grows to 41.
  if (m_count + 1 > m_capacity) allocate(m_count + 1 + 20);
  memmove(m_items + index + 1, m_items + index, static_cast<size_t>(m_count - index) * sizeof(char*));
  m_items[index] = copy;
  ++m_count;
}

int32_t CStrList::add(const char* text) {
  insert(m_count, text);
  return m_count - 1;
}

int32_t CStrList::addf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  buffer[sizeof buffer - 1] = '\0';
  return add(buffer);
}

void CStrList::insertList(int32_t index, const CStrList& other) {
  if (&other == this) {
    // Inserting a list into itself would read items while they shift.
    const CStrList copy(other);
    insertList(index, copy);
    return;
  }
  // Reserving the total up front means the inserts below never reallocate. Using index + i keeps
  // other's order, as each insert pushes the old tail one further.
  allocate(m_count + other.m_count);
  for (int32_t i = 0; i < other.m_count; ++i) insert(index + i, other.m_items[i]);
}

void CStrList::append(const CStrList& other) { insertList(m_count, other); }

void CStrList::remove(int32_t first, int32_t last) {
  if (first < 0 || last >= m_count || first > last) {
    FATAL_ERROR("CStrList::remove - invalid range");
    return;
  }
  for (int32_t i = first; i <= last; ++i) ::free(m_items[i]);
  // Closes the gap by moving only pointers. Removing 1..2 from five items moves 5 - 2 - 1 = 2
  // pointers from slot 3 to slot 1; the capacity stays as it was.
  memmove(m_items + first, m_items + last + 1, static_cast<size_t>(m_count - last - 1) * sizeof(char*));
  m_count -= last - first + 1;
}

void CStrList::removeAt(int32_t index) { remove(index, index); }

void CStrList::set(int32_t index, const char* text) {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CStrList::set - invalid index");
    return;
  }
  // A new block rather than realloc: text may point into the old item.
  char* copy = copyText(text, "CStrList::set - out of memory!");
  ::free(m_items[index]);
  m_items[index] = copy;
}

void CStrList::getField(int32_t index, int32_t n, char* buffer, size_t bufferSize) const {
  if (!buffer || bufferSize == 0) return;
  buffer[0] = '\0';
  if (index < 0 || index >= m_count || n < 0) return;
  const char* field = m_items[index];
  if (!field) return;
  // Each round steps past one TAB. For "a\tb\tc" and n = 1, field ends up at "b\tc" and strcspn
  // then gives length 1. Running out of TABs leaves the empty text written above.
  for (int32_t i = 0; i < n; ++i) {
    field = strchr(field, '\t');
    if (!field) return;
    ++field;
  }
  size_t length = strcspn(field, "\t");
  if (length > bufferSize - 1) length = bufferSize - 1;
  memcpy(buffer, field, length);
  buffer[length] = '\0';
}

int32_t CStrList::find(const char* text) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (strcmpNoCase(m_items[i], text) == 0) return i;
  }
  return -1;
}

int32_t CStrList::findSorted(const char* text, int32_t first, int32_t last) const {
  if (m_count == 0) return -1;
  if (first < 0) first = 0;
  if (last >= m_count) last = m_count - 1;
  while (first <= last) {
    // Written as an offset from first so the sum cannot overflow. With equal items, whichever one
    // is probed first is returned, not necessarily the lowest index.
    const int32_t mid = first + (last - first) / 2;
    const int32_t order = strcmpNoCase(m_items[mid], text);
    if (order == 0) return mid;
    if (order < 0) {
      first = mid + 1;
    } else {
      last = mid - 1;
    }
  }
  return -1;
}

void CStrList::sort(int32_t first, int32_t last) {
  // Comes before the range check so that sortAll on an empty list, which passes last = -1, does
  // nothing. qsort promises no order among equal items.
  if (first >= last) return;
  if (first < 0 || last >= m_count) {
    FATAL_ERROR("CStrList::sort - invalid range!");
    return;
  }
  qsort(m_items + first, static_cast<size_t>(last - first + 1), sizeof(char*), compareItems);
}

void CStrList::swap(int32_t a, int32_t b) {
  if (a < 0 || a >= m_count || b < 0 || b >= m_count) {
    FATAL_ERROR("CStrList::swap - invalid indices");
    return;
  }
  char* t = m_items[a];
  m_items[a] = m_items[b];
  m_items[b] = t;
}

void CStrList::removeDuplicates(bool sorted) {
  // One pass: items[0..kept) are the survivors so far, which are exactly
  // the items before the current one once its duplicates have gone.
  int32_t kept = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    char* item = m_items[i];
    bool duplicate = false;
    if (sorted) {
      // The search stops at kept - 1 because slots from kept up to i may hold pointers already
      // freed or moved down. Survivors keep their order, so this prefix is still sorted.
      duplicate = kept > 0 && findSorted(item, 0, kept - 1) >= 0;
    } else {
      for (int32_t j = 0; j < kept && !duplicate; ++j) duplicate = strcmpNoCase(m_items[j], item) == 0;
    }
    if (duplicate) {
      ::free(item);
    } else {
      // kept never exceeds i, so this write cannot overwrite an item not yet looked at.
      m_items[kept++] = item;
    }
  }
  m_count = kept;
}
