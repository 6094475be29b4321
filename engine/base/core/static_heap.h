#pragma once

// Fixed pools of records.
//
// Heap<T> is the pool interface; StaticHeap<T, N> holds N records of T inside
// itself, so a pool can be a static object built before the program's entry.
// Records live as long as the pool: allocate hands out an existing record
// without constructing it and free does not destroy it, so the owner resets
// what it takes, and a field of a free record (an effect's serial) can still
// be read. A record has a fixed slot (its position, 0..N-1) for handles.
//
// Free records are on a singly linked free list, records in use on a doubly
// linked used list with the newest at the head. Allocation takes the head of
// the free list (slot 0 first in a new pool); free pushes a record back on
// it. Freeing a record that is not from the pool or not in use is fatal.
//
// No lock: one thread at a time.

#include <cstdint>
#include <cstdlib>

#include "base/core/fatal_error.h"

template <typename T>
class Heap {
 public:
  virtual ~Heap() = default;
  /// Number of records the pool holds.
  virtual int32_t capacity() const = 0;
  /// A free record, now at the head of the used list; null when none is free.
  virtual T* allocate() = 0;
  /// Unlinks a record from the used list and returns it to the free list.
  virtual void free(T* record) = 0;
};

template <typename T, int32_t N>
class StaticHeap : public Heap<T> {
  static_assert(N > 0, "a pool needs at least one record");

 public:
  StaticHeap() : m_records{} {
    for (int32_t i = 0; i < N; ++i) {
      m_next[i] = i + 1 < N ? i + 1 : -1;
      m_prev[i] = -1;
      m_inUse[i] = 0;
    }
  }

  /// Returns every record in use to the pool.
  ~StaticHeap() override { freeAll(); }

  StaticHeap(const StaticHeap&) = delete;
  StaticHeap& operator=(const StaticHeap&) = delete;

  int32_t capacity() const override { return N; }

  T* allocate() override {
    if (m_freeHead < 0) return nullptr;
    const int32_t slot = m_freeHead;
    m_freeHead = m_next[slot];
    linkAtHead(slot);
    m_inUse[slot] = 1;
    ++m_usedCount;
    return &m_records[slot];
  }

  void free(T* record) override {
    const int32_t slot = slotOf(record);
    if (slot < 0) {
      FATAL_ERROR("StaticHeap::free - record not from this pool (capacity %d)", N);
      return;
    }
    if (!m_inUse[slot]) {
      FATAL_ERROR("StaticHeap::free - record %d not in use", slot);
      return;
    }
    unlink(slot);
    m_inUse[slot] = 0;
    m_next[slot] = m_freeHead;
    m_freeHead = slot;
    --m_usedCount;
  }

  /// Returns every record in use to the pool at once.
  void freeAll() {
    while (m_usedHead >= 0) free(&m_records[m_usedHead]);
  }

  /// Moves a record in use to the head of the used list (most recent first).
  void moveToHead(T* record) {
    const int32_t slot = slotOf(record);
    if (slot < 0 || !m_inUse[slot]) {
      FATAL_ERROR("StaticHeap::moveToHead - record not in use");
      return;
    }
    unlink(slot);
    linkAtHead(slot);
  }

  int32_t usedCount() const { return m_usedCount; }

  /// Used list walk: head is the newest record, tail the oldest; null at the ends.
  T* usedHead() { return recordOrNull(m_usedHead); }
  T* usedTail() { return recordOrNull(m_usedTail); }
  T* nextUsed(const T* record) { return recordOrNull(m_next[checkedSlot(record)]); }
  T* prevUsed(const T* record) { return recordOrNull(m_prev[checkedSlot(record)]); }

  /// The record's slot, 0..N-1; -1 when it is not a record of this pool.
  int32_t slotOf(const T* record) const {
    if (!record) return -1;
    const auto address = reinterpret_cast<uintptr_t>(record);
    const auto first = reinterpret_cast<uintptr_t>(&m_records[0]);
    if (address < first || address >= first + sizeof(m_records)) return -1;
    const uintptr_t offset = address - first;
    if (offset % sizeof(T) != 0) return -1;
    return static_cast<int32_t>(offset / sizeof(T));
  }

  /// The record in a slot, in use or not; slot must lie in 0..N-1.
  T* recordAt(int32_t slot) {
    if (slot < 0 || slot >= N) {
      FATAL_ERROR("StaticHeap::recordAt - slot %d outside 0..%d", slot, N - 1);
      abort();
    }
    return &m_records[slot];
  }

  bool isInUse(int32_t slot) const { return slot >= 0 && slot < N && m_inUse[slot]; }

 private:
  T* recordOrNull(int32_t slot) { return slot < 0 ? nullptr : &m_records[slot]; }

  int32_t checkedSlot(const T* record) const {
    const int32_t slot = slotOf(record);
    if (slot < 0 || !m_inUse[slot]) {
      FATAL_ERROR("StaticHeap - record not in use");
      abort();
    }
    return slot;
  }

  void linkAtHead(int32_t slot) {
    m_prev[slot] = -1;
    m_next[slot] = m_usedHead;
    if (m_usedHead >= 0) {
      m_prev[m_usedHead] = slot;
    } else {
      m_usedTail = slot;
    }
    m_usedHead = slot;
  }

  void unlink(int32_t slot) {
    const int32_t next = m_next[slot];
    const int32_t prev = m_prev[slot];
    if (prev >= 0) {
      m_next[prev] = next;
    } else {
      m_usedHead = next;
    }
    if (next >= 0) {
      m_prev[next] = prev;
    } else {
      m_usedTail = prev;
    }
  }

  T m_records[N];
  int32_t m_next[N];  ///< used list: next older record; free list: next free record
  int32_t m_prev[N];  ///< used list: next newer record
  uint8_t m_inUse[N];
  int32_t m_freeHead = 0;
  int32_t m_usedHead = -1;
  int32_t m_usedTail = -1;
  int32_t m_usedCount = 0;
};
