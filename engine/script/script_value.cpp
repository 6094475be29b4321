#include "script/script_value.h"

#include <cstring>

#include "base/core/rem_heap.h"

namespace {

// The string heap area: its byte 0 is the heap-kind empty text.
const char* heapArea() {
  static const char* area = FastString().c_str();
  return area;
}

uint32_t readSlot(const uint8_t* slot) {
  uint32_t value;
  memcpy(&value, slot, sizeof value);
  return value;
}

}  // namespace

CMirtoString::CMirtoString() : String(SHeapEmpty{}) {}

CMirtoString::CMirtoString(uint32_t value) : String(SHeapEmpty{}) {
  if (value == 0 || !isValidValue(value)) return;
  m_text = const_cast<char*>(heapArea()) + value;
  addRef(m_text);
}

CMirtoString::CMirtoString(const String& other) : String(SHeapEmpty{}) { assignToHeap(other); }

bool CMirtoString::isValidValue(uint32_t value) {
  if (value == 0) return true;
  if ((value & 3) != 0 || value < 8 || value >= static_cast<uint32_t>(kStringHeapSize)) return false;
  return getStringHeap().getBlockSize(value - 4) > 0;
}

const char* CMirtoString::textOf(uint32_t value) { return isValidValue(value) ? heapArea() + value : heapArea(); }

uint32_t CMirtoString::value() const { return static_cast<uint32_t>(m_text - heapArea()); }

void CMirtoString::storeInto(uint8_t* slot) const {
  const uint32_t old = readSlot(slot);
  const uint32_t now = value();
  if (old == now) return;
  addRef(m_text);
  if (old != 0 && isValidValue(old)) releaseHeap(heapArea() + old);
  memcpy(slot, &now, sizeof now);
}

void CMirtoString::clearSlot(uint8_t* slot) {
  const uint32_t old = readSlot(slot);
  if (old != 0 && isValidValue(old)) releaseHeap(heapArea() + old);
  memset(slot, 0, sizeof old);
}
