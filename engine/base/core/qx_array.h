#pragma once

// QXArray<T>: the engine's growable array, held by value in its owner.
//
// Storage comes from the general-purpose allocator and belongs to the array
// (its destructor destroys the elements and frees it; a moved-from array is
// empty). When a count beyond the allocation is needed the allocation grows
// to needed + needed/3 + 1 elements, the step kept between 256/sizeof(T) + 1
// and 4 MB/sizeof(T) + 1 elements, never below the minimum allocation and
// never above the maximum count. Needing more than the maximum count is the
// fatal error "Attempt to grow array beyond max allowed allocation size of
// %d"; an allocation that fails is the fatal error "Out of memory".
//
// Trivially copyable elements move as bytes (realloc, memmove); other
// elements are constructed, moved and destroyed properly. Growing moves the
// elements, so pointers and references into the array are valid only until
// the next growth. No lock: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Out-of-line fatal paths shared by every instantiation; none returns.
[[noreturn]] void qxArrayFatalGrow(int32_t maximumCount);
[[noreturn]] void qxArrayFatalOutOfMemory();
[[noreturn]] void qxArrayFatalIndex(const char* operation, int32_t index, int32_t count);

template <typename T>
class QXArray {
 public:
  static constexpr int32_t kDefaultMaximumCount = 0x7fffffff;

  QXArray() = default;
  /// minimumAllocation: the allocation never shrinks below it once made;
  /// maximumCount: the largest count the array may ever need.
  explicit QXArray(int32_t minimumAllocation, int32_t maximumCount = kDefaultMaximumCount)
      : m_minimumAllocation(minimumAllocation), m_maximumCount(maximumCount) {}

  QXArray(const QXArray& other)
      : m_minimumAllocation(other.m_minimumAllocation), m_maximumCount(other.m_maximumCount) {
    copyFrom(other);
  }

  QXArray(QXArray&& other) noexcept
      : m_allocated(other.m_allocated),
        m_minimumAllocation(other.m_minimumAllocation),
        m_maximumCount(other.m_maximumCount),
        m_count(other.m_count),
        m_elements(other.m_elements) {
    other.m_allocated = 0;
    other.m_count = 0;
    other.m_elements = nullptr;
  }

  QXArray& operator=(const QXArray& other) {
    if (&other != this) {
      clear();
      m_minimumAllocation = other.m_minimumAllocation;
      m_maximumCount = other.m_maximumCount;
      copyFrom(other);
    }
    return *this;
  }

  QXArray& operator=(QXArray&& other) noexcept {
    if (&other != this) {
      reset();
      m_allocated = other.m_allocated;
      m_minimumAllocation = other.m_minimumAllocation;
      m_maximumCount = other.m_maximumCount;
      m_count = other.m_count;
      m_elements = other.m_elements;
      other.m_allocated = 0;
      other.m_count = 0;
      other.m_elements = nullptr;
    }
    return *this;
  }

  ~QXArray() { reset(); }

  int32_t count() const { return m_count; }
  bool isEmpty() const { return m_count == 0; }
  int32_t getAllocated() const { return m_allocated; }
  int32_t getMinimumAllocation() const { return m_minimumAllocation; }
  int32_t getMaximumCount() const { return m_maximumCount; }
  void setMinimumAllocation(int32_t minimumAllocation) { m_minimumAllocation = minimumAllocation; }
  void setMaximumCount(int32_t maximumCount) { m_maximumCount = maximumCount; }

  T& operator[](int32_t index) {
    checkIndex("QXArray::operator[]", index);
    return m_elements[index];
  }
  const T& operator[](int32_t index) const {
    checkIndex("QXArray::operator[]", index);
    return m_elements[index];
  }
  T& last() { return (*this)[m_count - 1]; }
  const T& last() const { return (*this)[m_count - 1]; }

  T* data() { return m_elements; }
  const T* data() const { return m_elements; }
  T* begin() { return m_elements; }
  T* end() { return m_elements + m_count; }
  const T* begin() const { return m_elements; }
  const T* end() const { return m_elements + m_count; }

  /// Appends one element; returns its index.
  int32_t add(const T& value) {
    if (m_count < m_allocated) {
      new (m_elements + m_count) T(value);
    } else {
      T copy(value);  // value may live in this array and move when it grows
      grow(m_count + 1);
      new (m_elements + m_count) T(std::move(copy));
    }
    return m_count++;
  }

  int32_t add(T&& value) {
    if (m_count < m_allocated) {
      new (m_elements + m_count) T(std::move(value));
    } else {
      T moved(std::move(value));
      grow(m_count + 1);
      new (m_elements + m_count) T(std::move(moved));
    }
    return m_count++;
  }

  int32_t append(const T& value) { return add(value); }
  int32_t append(T&& value) { return add(std::move(value)); }

  /// Appends an element built from args; returns it.
  template <typename... Args>
  T& emplace(Args&&... args) {
    if (m_count >= m_allocated) {
      T built(std::forward<Args>(args)...);
      grow(m_count + 1);
      new (m_elements + m_count) T(std::move(built));
    } else {
      new (m_elements + m_count) T(std::forward<Args>(args)...);
    }
    return m_elements[m_count++];
  }

  /// Inserts before index (0..count); later elements move up one place.
  void insertAt(int32_t index, T value) {
    if (index < 0 || index > m_count) qxArrayFatalIndex("QXArray::insertAt", index, m_count);
    grow(m_count + 1);
    if constexpr (std::is_trivially_copyable_v<T>) {
      memmove(static_cast<void*>(m_elements + index + 1), m_elements + index,
              static_cast<size_t>(m_count - index) * sizeof(T));
      new (m_elements + index) T(std::move(value));
    } else if (index == m_count) {
      new (m_elements + index) T(std::move(value));
    } else {
      new (m_elements + m_count) T(std::move(m_elements[m_count - 1]));
      for (int32_t i = m_count - 1; i > index; --i) m_elements[i] = std::move(m_elements[i - 1]);
      m_elements[index] = std::move(value);
    }
    ++m_count;
  }

  /// Removes the element at index (0..count - 1); later elements move down one place.
  void removeAt(int32_t index) {
    if (index < 0 || index >= m_count) qxArrayFatalIndex("QXArray::removeAt", index, m_count);
    if constexpr (std::is_trivially_copyable_v<T>) {
      memmove(static_cast<void*>(m_elements + index), m_elements + index + 1,
              static_cast<size_t>(m_count - index - 1) * sizeof(T));
    } else {
      for (int32_t i = index; i < m_count - 1; ++i) m_elements[i] = std::move(m_elements[i + 1]);
      m_elements[m_count - 1].~T();
    }
    --m_count;
  }

  void removeLast() { removeAt(m_count - 1); }

  /// New elements are value-initialised (zero for plain records); surplus
  /// elements are destroyed. The allocation does not shrink.
  void setCount(int32_t count) {
    if (count < 0) qxArrayFatalIndex("QXArray::setCount", count, m_count);
    if (count > m_count) {
      grow(count);
      for (int32_t i = m_count; i < count; ++i) new (m_elements + i) T();
    } else {
      destroyRange(count, m_count);
    }
    m_count = count;
  }

  /// Makes room for at least count elements without growing again.
  void reserve(int32_t count) {
    if (count <= m_allocated) return;
    if (count > m_maximumCount) qxArrayFatalGrow(m_maximumCount);
    reallocate(count > m_minimumAllocation ? count : m_minimumAllocation);
  }

  /// Destroys every element; the allocation stays for reuse.
  void clear() {
    destroyRange(0, m_count);
    m_count = 0;
  }

  /// Shrinks the allocation to the larger of the count and the minimum allocation.
  void shrink() {
    const int32_t target = m_count > m_minimumAllocation ? m_count : m_minimumAllocation;
    if (target < m_allocated) reallocate(target);
  }

  /// Destroys every element and frees the storage.
  void reset() {
    destroyRange(0, m_count);
    m_count = 0;
    ::free(m_elements);
    m_elements = nullptr;
    m_allocated = 0;
  }

  /// Index of the first element equal to value, -1 when none.
  int32_t find(const T& value) const {
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_elements[i] == value) return i;
    }
    return -1;
  }

 private:
  static_assert(alignof(T) <= alignof(std::max_align_t), "QXArray storage comes from malloc");

  static constexpr int64_t kMinimumStep = 256 / static_cast<int64_t>(sizeof(T)) + 1;
  static constexpr int64_t kMaximumStep = (4 << 20) / static_cast<int64_t>(sizeof(T)) + 1;

  void checkIndex(const char* operation, int32_t index) const {
#if ENGINE_ASSERTS
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_count)) qxArrayFatalIndex(operation, index, m_count);
#endif
  }

  void grow(int32_t needed) {
    if (needed <= m_allocated) return;
    if (needed > m_maximumCount) qxArrayFatalGrow(m_maximumCount);
    int64_t step = needed / 3 + 1;
    if (step < kMinimumStep) step = kMinimumStep;
    if (step > kMaximumStep) step = kMaximumStep;
    int64_t target = static_cast<int64_t>(needed) + step;
    if (target < m_minimumAllocation) target = m_minimumAllocation;
    if (target > m_maximumCount) target = m_maximumCount;
    reallocate(static_cast<int32_t>(target));
  }

  void reallocate(int32_t allocation) {
    const size_t bytes = static_cast<size_t>(allocation) * sizeof(T);
    if (allocation == 0) {
      ::free(m_elements);
      m_elements = nullptr;
    } else if constexpr (std::is_trivially_copyable_v<T>) {
      T* elements = static_cast<T*>(realloc(static_cast<void*>(m_elements), bytes));
      if (!elements) qxArrayFatalOutOfMemory();
      m_elements = elements;
    } else {
      T* elements = static_cast<T*>(malloc(bytes));
      if (!elements) qxArrayFatalOutOfMemory();
      for (int32_t i = 0; i < m_count; ++i) {
        new (elements + i) T(std::move(m_elements[i]));
        m_elements[i].~T();
      }
      ::free(m_elements);
      m_elements = elements;
    }
    m_allocated = allocation;
  }

  void destroyRange(int32_t first, int32_t end) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int32_t i = first; i < end; ++i) m_elements[i].~T();
    }
  }

  void copyFrom(const QXArray& other) {
    reserve(other.m_count);
    for (int32_t i = 0; i < other.m_count; ++i) new (m_elements + i) T(other.m_elements[i]);
    m_count = other.m_count;
  }

  int32_t m_allocated = 0;                        ///< elements the storage holds
  int32_t m_minimumAllocation = 0;                ///< floor of every allocation
  int32_t m_maximumCount = kDefaultMaximumCount;  ///< largest count allowed
  int32_t m_count = 0;                            ///< elements in use
  T* m_elements = nullptr;                        ///< storage, owned
};
