/*
 * Stores typed values under hashed names and converts them on request. An item's type says which
 * member of its union is live, so each setter frees the old text before it writes the new type and
 * value. A list keeps its items in one malloc block of exactly the current count; resizing builds
 * a new block and moves the items over, text pointers included. Reading a stored list checks the
 * count against the bytes left where the stream can tell, then fills the items in order and
 * empties the list on failure.
 */
#include "base/io/user_data.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/io/memory_stream.h"
#include "base/core/string_utils.h"

namespace {

// Smallest stored item: its key and type words.
constexpr int32_t kMinStoredItemSize = 8;

// Builds the word from its bytes, lowest first, so the result does not depend on the machine's
// byte order: 01 02 00 00 gives 0x0201, or 513. A short read leaves out unchanged.
bool readWord(CInStream* stream, uint32_t& out) {
  uint8_t bytes[4];
  if (stream->read(bytes, 4) != 4) return false;
  out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

// Bytes from the position to the end, or -1 when the stream can't tell.
int64_t bytesLeft(CInStream* stream) {
  const int32_t position = stream->tell();
  // The length is learned by going to the end, so the old position has to be restored below;
  // otherwise the next read would find nothing.
  if (position < 0 || !stream->seek(0, 2)) return -1;
  const int32_t end = stream->tell();
  if (!stream->seek(position, 0) || end < position) return -1;
  return end - position;
}

}  // namespace

// ---------------------------------------------------------------- items

CUserDataItem::CUserDataItem(const CUserDataItem& other) { *this = other; }

// Goes through the setters so that a string gets its own block and the old text is freed. The copy
// constructor calls this too and relies on the member defaults, which leave nothing to free.
CUserDataItem& CUserDataItem::operator=(const CUserDataItem& other) {
  if (&other == this) return *this;
  key = other.key;
  switch (other.type) {
    case kUserDataString: setString(other.m_value.text); break;
    case kUserDataInt: setInt(other.m_value.integer); break;
    case kUserDataFloat: setFloat(other.m_value.real); break;
    default: setOtherType(other.type); break;
  }
  return *this;
}

CUserDataItem::~CUserDataItem() { freeText(); }

// Leaves the type as it was, so the caller must set type and value next: a string item with null
// text would break getInt, which calls strlen on it.
void CUserDataItem::freeText() {
  if (type == kUserDataString) std::free(m_value.text);
  m_value.text = nullptr;
}

void CUserDataItem::reset() {
  freeText();
  key = 0;
  type = kUserDataInt;
  m_value.integer = 0;
}

void CUserDataItem::takeFrom(CUserDataItem& other) {
  freeText();
  key = other.key;
  type = other.type;
  m_value = other.m_value;
  // The text now belongs to this item. Changing other's type first keeps reset from freeing the
  // block that both items point to.
  other.type = kUserDataInt;
  other.m_value.text = nullptr;
  other.reset();
}

void CUserDataItem::setString(const char* text) {
  // An item's own text needs no copy, and pointers to it that callers hold stay valid.
  if (type == kUserDataString && text == m_value.text && text != nullptr) return;
  const char* source = text ? text : "";
  const size_t length = std::strlen(source);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) {
    FATAL_ERROR("CUserDataItem::setString - out of memory");
    return;
  }
  std::memcpy(copy, source, length + 1);
  // The source may be this item's own text, so the old text goes last.
  freeText();
  type = kUserDataString;
  m_value.text = copy;
}

void CUserDataItem::setInt(int32_t value) {
  freeText();
  type = kUserDataInt;
  m_value.integer = value;
}

void CUserDataItem::setFloat(float value) {
  freeText();
  type = kUserDataFloat;
  m_value.real = value;
}

void CUserDataItem::setOtherType(int32_t otherType) {
  freeText();
  type = otherType;
  m_value.integer = 0;
}

bool CUserDataItem::getInt(int32_t& out) const {
  switch (type) {
    case kUserDataString: {
      CInStreamMemory input(m_value.text, static_cast<int32_t>(std::strlen(m_value.text)));
      int32_t value = 0;
      // Scanning into a local leaves out unchanged when there is no number.
      if (CInStream::scanf(&input, "%d", &value) != 1) return false;
      out = value;
      return true;
    }
    case kUserDataInt:
      out = m_value.integer;
      return true;
    case kUserDataFloat: {
      // The constant 0.5 makes this a double sum, which keeps 0.49999997f + 0.5 below 1 and gives
      // 0; a float sum would round up to 1. Halves go up, so 2.5 gives 3 and -2.5 gives -2.
      const double rounded = std::floor(m_value.real + 0.5);
      // NaN fails both comparisons.
      if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return false;
      out = static_cast<int32_t>(rounded);
      return true;
    }
    default:
      return false;
  }
}

bool CUserDataItem::getFloat(float& out) const {
  switch (type) {
    case kUserDataString: {
      CInStreamMemory input(m_value.text, static_cast<int32_t>(std::strlen(m_value.text)));
      float value = 0.0f;
      if (CInStream::scanf(&input, "%f", &value) != 1) return false;
      out = value;
      return true;
    }
    case kUserDataInt:
      // Beyond 2^24 a float can't hold every integer: 16777217 becomes 16777216.
      out = static_cast<float>(m_value.integer);
      return true;
    case kUserDataFloat:
      out = m_value.real;
      return true;
    default:
      return false;
  }
}

String CUserDataItem::toString() const {
  switch (type) {
    case kUserDataString: return String(m_value.text);
    case kUserDataInt: return String::makeFormatted("%d", m_value.integer);
    // "%g" keeps six significant digits, so 1234567 comes out as 1.23457e+06 and the text may not
    // read back as the same float.
    case kUserDataFloat: return String::makeFormatted("%g", static_cast<double>(m_value.real));
    default: return String();
  }
}

// ---------------------------------------------------------------- lists

CUserDataList::CUserDataList(const CUserDataList& other) { *this = other; }

CUserDataList& CUserDataList::operator=(const CUserDataList& other) {
  if (&other == this) return *this;
  // n() may keep old items, but the assignments below replace each one completely, key included.
  n(other.m_count);
  for (int32_t i = 0; i < m_count; ++i) m_items[i] = other.m_items[i];
  return *this;
}

CUserDataList::~CUserDataList() { clear(); }

void CUserDataList::clear() {
  // The array comes from malloc, so the destructors, which free the texts, have to be called by
  // hand before the block goes.
  for (int32_t i = 0; i < m_count; ++i) m_items[i].~CUserDataItem();
  std::free(m_items);
  m_items = nullptr;
  m_count = 0;
}

void CUserDataList::n(int32_t count) {
  if (count < 0) {
    FATAL_ERROR("CUserDataList::n - bad count %d", count);
    return;
  }
  if (count == m_count) return;
  if (count == 0) {
    clear();
    return;
  }
  auto* items = static_cast<CUserDataItem*>(std::malloc(static_cast<size_t>(count) * sizeof(CUserDataItem)));
  if (items == nullptr) {
    FATAL_ERROR("CUserDataList::n - out of memory");
    return;
  }
  // malloc gives raw memory, and takeFrom first frees any text its target's type says it holds, so
  // each item must be constructed before the move.
  for (int32_t i = 0; i < count; ++i) new (items + i) CUserDataItem();
  const int32_t kept = count < m_count ? count : m_count;
  // Text pointers move along, so text from getString survives a resize, while references to items
  // do not. Items from kept on stay behind and are destroyed by clear.
  for (int32_t i = 0; i < kept; ++i) items[i].takeFrom(m_items[i]);
  clear();
  m_items = items;
  m_count = count;
}

void CUserDataList::add(const CUserDataItem& item) {
  // item may be one of this list's own, which n() moves.
  CUserDataItem copy(item);
  n(m_count + 1);
  m_items[m_count - 1].takeFrom(copy);
}

int32_t CUserDataList::findIndex(const char* name) const {
  // Keys match only when they were hashed with this same seed.
  const uint32_t key = hashString(name, 0);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_items[i].key == key) return i;
  }
  return -1;
}

bool CUserDataList::getInt(const char* name, int32_t& out) const {
  const int32_t index = findIndex(name);
  return index >= 0 && m_items[index].getInt(out);
}

bool CUserDataList::getFloat(const char* name, float& out) const {
  const int32_t index = findIndex(name);
  return index >= 0 && m_items[index].getFloat(out);
}

const char* CUserDataList::getString(const char* name) const {
  const int32_t index = findIndex(name);
  return index >= 0 ? m_items[index].text() : nullptr;
}

bool CUserDataList::getText(const char* name, String& out) const {
  const int32_t index = findIndex(name);
  if (index < 0) return false;
  out = m_items[index].toString();
  return true;
}

bool CUserDataList::readBinary(CInStream* stream) {
  clear();
  uint32_t version = 0;
  if (!readWord(stream, version)) return false;
  if (version != 1) FATAL_ERROR("CUserDataList - Bad file version");
  uint32_t count = 0;
  if (!readWord(stream, count)) return false;
  // The count decides an allocation, so it must fit in what is left to read.
  // A stream that can't tell its length gets its items one at a time instead.
  const int64_t left = bytesLeft(stream);
  // Compared as unsigned, because a count such as 0xffffffff would turn negative in the cast
  // below.
  if (count > static_cast<uint32_t>(INT32_MAX)) return false;
  if (left >= 0) {
    // The product needs 64 bits: 0x20000000 times 8 is 2^32, which would wrap to 0 in 32 bits and
    // pass. This is only a lower bound, so items that need more bytes can still fail in the loop.
    if (int64_t{count} * kMinStoredItemSize > left) return false;
    n(static_cast<int32_t>(count));
  }
  for (uint32_t i = 0; i < count; ++i) {
    CUserDataItem item;
    uint32_t key = 0;
    uint32_t type = 0;
    bool ok = readWord(stream, key) && readWord(stream, type);
    if (ok) {
      item.key = key;
      const int32_t itemType = static_cast<int32_t>(type);
      if (itemType == kUserDataString) {
        String text;
        // The padding must be consumed along with the NUL, since the next item's key follows it.
        ok = text.readBinaryDynamic(stream, -4);
        item.setString(text);
      } else if (itemType == kUserDataInt || itemType == kUserDataFloat) {
        uint32_t value = 0;
        ok = readWord(stream, value);
        if (itemType == kUserDataInt) {
          item.setInt(static_cast<int32_t>(value));
        } else {
          float real;
          // Takes over the bits of the word; a cast would convert its number instead.
          std::memcpy(&real, &value, sizeof real);
          item.setFloat(real);
        }
      } else {
        // These types store no value, so the next word is already the next item's key.
        item.setOtherType(itemType);
      }
    }
    if (!ok) {
      // Items read before the failure are dropped as well.
      clear();
      return false;
    }
    if (left >= 0) {
      m_items[i].takeFrom(item);
    } else {
      // The list grows only by items that were really read, so a large count costs no memory by
      // itself.
      add(item);
    }
  }
  return true;
}
