#pragma once

// User data: named, typed values that artists attach to assets (skeletons and
// skinned models store a list in binary). Names are not stored: an item holds
// the case-insensitive hashString of its name (seed 0) and look-ups hash the
// name asked for, so two names with the same hash are the same item to a
// look-up, which finds the first.
//
// No lock: one thread at a time.

#include <cstdint>

#include "base/core/engine_string.h"

class CInStream;

/// Item types as stored.
enum : int32_t {
  kUserDataString = 0,
  kUserDataInt = 1,
  kUserDataFloat = 2,
};

class CUserDataItem {
 public:
  /// Key 0, an integer of value 0.
  CUserDataItem() = default;
  CUserDataItem(const CUserDataItem& other);
  CUserDataItem& operator=(const CUserDataItem& other);
  ~CUserDataItem();

  /// Copies text (null counts as empty) into a malloc block the item owns.
  /// Nothing when the item already holds this very text pointer. A failed
  /// allocation is the fatal error "CUserDataItem::setString - out of memory".
  void setString(const char* text);
  void setInt(int32_t value);
  void setFloat(float value);

  /// String: the number scanned with "%d" (true when one was read); integer:
  /// the value; float: floor(value + 0.5), false when that is not an int32.
  /// False for any other type.
  bool getInt(int32_t& out) const;
  /// String: scanned with "%f"; integer: converted; float: the value. False
  /// for any other type.
  bool getFloat(float& out) const;

  /// "%d" of an integer, "%g" of a float, the text of a string, empty for any
  /// other type.
  String toString() const;

  /// Back to key 0, an integer of value 0.
  void reset();

  uint32_t key = 0;
  int32_t type = kUserDataInt;

  /// The text of a string item, null for other types.
  const char* text() const { return type == kUserDataString ? m_value.text : nullptr; }
  int32_t intValue() const { return m_value.integer; }
  float floatValue() const { return m_value.real; }

  /// Sets a type that carries no value (any type but the three above).
  void setOtherType(int32_t otherType);

 private:
  friend class CUserDataList;
  void freeText();
  /// Takes other's value and ownership; other becomes a reset item.
  void takeFrom(CUserDataItem& other);

  union {
    char* text;
    int32_t integer;
    float real;
  } m_value = {nullptr};
};

class CUserDataList {
 public:
  CUserDataList() = default;
  CUserDataList(const CUserDataList& other);
  CUserDataList& operator=(const CUserDataList& other);
  ~CUserDataList();

  /// Exactly count items: removed items free their strings, new ones are
  /// reset; 0 frees the array. A negative count is the fatal error
  /// "CUserDataList::n - bad count %d"; a failed allocation
  /// "CUserDataList::n - out of memory".
  void n(int32_t count);
  int32_t n() const { return m_count; }
  void clear();

  /// One more item, a copy of item, at the end.
  void add(const CUserDataItem& item);

  CUserDataItem& operator[](int32_t index) { return m_items[index]; }
  const CUserDataItem& operator[](int32_t index) const { return m_items[index]; }

  /// Index of the first item whose key is the name's hash, -1 when none.
  int32_t findIndex(const char* name) const;
  /// The first item with the name's hash, converted; false when there is none
  /// or it does not convert.
  bool getInt(const char* name, int32_t& out) const;
  bool getFloat(const char* name, float& out) const;
  /// The text of the first item with the name's hash when it is a string
  /// item; null otherwise.
  const char* getString(const char* name) const;
  /// toString of the first item with the name's hash; false when none.
  bool getText(const char* name, String& out) const;

  /// Reads the binary form (little-endian 32-bit words): version 1, the item
  /// count, then per item its key and type words and, by type, a string
  /// stored NUL-terminated and padded to a multiple of 4 bytes (type 0) or a
  /// value word (types 1 and 2). A version other than 1 is the fatal error
  /// "CUserDataList - Bad file version". False, with the list empty, when the
  /// stream ends early or the count is more than the bytes left can hold.
  bool readBinary(CInStream* stream);

 private:
  int32_t m_count = 0;
  CUserDataItem* m_items = nullptr;
};
