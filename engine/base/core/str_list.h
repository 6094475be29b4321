#pragma once

// CStrList: the engine's list of separately allocated texts.
//
// Each item is its own general-allocator block holding a copy of the text
// given to it; the list owns its items and its pointer array and nothing else
// may free them. Comparisons (find, sort, duplicates) ignore the case of
// ASCII letters (strcmpNoCase). A bad index or range is a fatal error naming
// the operation. No lock: one thread at a time.

#include <cstddef>
#include <cstdint>

class CStrList {
 public:
  CStrList();
  CStrList(const CStrList& other);
  CStrList& operator=(const CStrList& other);
  virtual ~CStrList();

  /// Frees every item and the array; count and capacity become 0.
  virtual void clear();
  /// Sorts items first..last inclusive by strcmpNoCase; nothing unless
  /// first < last, and then both must lie in 0..count - 1.
  virtual void sort(int32_t first, int32_t last);
  /// Exchanges two items; both indices must lie in 0..count - 1.
  virtual void swap(int32_t a, int32_t b);

  /// Grows the pointer array to hold count items; a count not above the
  /// capacity changes nothing, one below the item count is fatal.
  void allocate(int32_t count);

  /// Inserts a copy of text (null counts as empty) before index, 0..count.
  void insert(int32_t index, const char* text);
  /// Appends a copy of text; returns its index.
  int32_t add(const char* text);
  /// Formats into a 1024-byte buffer (at most 1023 characters, longer
  /// results are cut) and appends it; returns its index.
  int32_t addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Inserts copies of other's items in order, starting at index.
  void insertList(int32_t index, const CStrList& other);
  void append(const CStrList& other);

  /// Frees and removes items first..last inclusive.
  void remove(int32_t first, int32_t last);
  void removeAt(int32_t index);
  /// Replaces an item's text by a copy of text (null counts as empty; text
  /// may point into the item itself).
  void set(int32_t index, const char* text);

  /// The item's text; index must lie in 0..count - 1 (not checked).
  const char* get(int32_t index) const { return m_items[index]; }
  char* get(int32_t index) { return m_items[index]; }

  /// Copies the n-th TAB-separated field (from 0) of an item into buffer,
  /// cut to bufferSize - 1 characters. A missing field, a null item or an
  /// index outside the list gives the empty text.
  void getField(int32_t index, int32_t n, char* buffer, size_t bufferSize) const;

  /// Index of the first item equal to text (strcmpNoCase); -1 when none.
  int32_t find(const char* text) const;
  /// Binary search of a list sorted by strcmpNoCase between first and last
  /// inclusive (clamped to the list); -1 when absent or first > last.
  int32_t findSorted(const char* text, int32_t first, int32_t last) const;
  int32_t findSorted(const char* text) const { return findSorted(text, 0, m_count - 1); }

  void sortAll() { sort(0, m_count - 1); }
  /// Keeps the first of equal items (strcmpNoCase) and removes the later ones.
  /// sorted: the list is sorted, so lookups use binary search.
  void removeDuplicates(bool sorted);

  int32_t getCount() const { return m_count; }
  int32_t getCapacity() const { return m_capacity; }

 protected:
  int32_t m_count;     ///< number of items
  int32_t m_capacity;  ///< allocated item pointers
  char** m_items;      ///< item texts, each its own block
};
