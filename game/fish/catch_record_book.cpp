/*
 * Keeps the catch records in place in the profile's bytes: nothing is cached, so a getter decodes
 * the stored bytes at each call. addCatch looks the class up with find, then updates that entry or
 * fills the one at index count and raises the count last. Both refuse a stored count outside 0 to
 * 12 before they index with it; the per-entry getters make no such check and rely on the caller's
 * index.
 */
#include "fish/catch_record_book.h"

#include <cstring>

namespace {

constexpr int32_t kSizeClassAt = 32;
constexpr int32_t kLegendaryAt = 36;
constexpr int32_t kBlockAt = 40;
constexpr int32_t kLakeAt = 80;
constexpr int32_t kLegendaryLakeAt = 84;
constexpr int32_t kEmptyFlagAt = 88;
static_assert(kEmptyFlagAt + 4 == SCatchRecordBook::kEntrySize, "a catch record is 92 bytes");
static_assert(SCatchRecordBook::kSize == 1108, "the catch book is 1,108 bytes");

void put32(uint8_t* at, uint32_t v) {
  // Low byte first whatever the host's byte order: 1108 (0x454) is stored as 54 04 00 00.
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
void putF(uint8_t* at, float v) {
  uint32_t bits;
  // Copying the bits, not converting the value, lets getF return exactly the float that was put.
  memcpy(&bits, &v, 4);
  put32(at, bits);
}
float getF(const uint8_t* at) {
  const uint32_t bits = get32(at);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

void putBlock(uint8_t* at, const SCatchFishBlock& b) {
  put32(at, uint32_t(b.species));
  // The list order is the stored order and must match the one in block(): weight lands at entry
  // offset 44, modelScale at 76.
  const float words[9] = {b.weight, b.maxStamina, b.tuning[0], b.tuning[1], b.tuning[2],
                          b.sizeFactor, b.length, b.modelExtent, b.modelScale};
  for (int32_t i = 0; i < 9; ++i) putF(at + 4 + 4 * i, words[i]);
}

}  // namespace

int32_t SCatchRecordBook::count() const { return int32_t(get32(bytes + kCountOffset)); }

int32_t SCatchRecordBook::find(const char* name) const {
  const int32_t n = count();
  if (n < 0 || n > kEntries) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const char* stored = reinterpret_cast<const char*>(bytes + i * kEntrySize);
    if (strncmp(stored, name, kNameSize) == 0) return i;
  }
  return -1;
}

const char* SCatchRecordBook::className(int32_t i) const {
  return reinterpret_cast<const char*>(bytes + i * kEntrySize);
}
int32_t SCatchRecordBook::sizeClass(int32_t i) const { return int32_t(get32(bytes + i * kEntrySize + kSizeClassAt)); }
bool SCatchRecordBook::legendary(int32_t i) const { return bytes[i * kEntrySize + kLegendaryAt] != 0; }
int32_t SCatchRecordBook::lake(int32_t i) const { return int32_t(get32(bytes + i * kEntrySize + kLakeAt)); }
int32_t SCatchRecordBook::legendaryLake(int32_t i) const {
  return int32_t(get32(bytes + i * kEntrySize + kLegendaryLakeAt));
}

SCatchFishBlock SCatchRecordBook::block(int32_t i) const {
  const uint8_t* at = bytes + i * kEntrySize + kBlockAt;
  SCatchFishBlock b;
  b.species = int32_t(get32(at));
  float* words[9] = {&b.weight, &b.maxStamina, &b.tuning[0], &b.tuning[1], &b.tuning[2],
                     &b.sizeFactor, &b.length, &b.modelExtent, &b.modelScale};
  for (int32_t k = 0; k < 9; ++k) *words[k] = getF(at + 4 + 4 * k);
  return b;
}

bool SCatchRecordBook::addCatch(const char* name, int32_t c, const SCatchFishBlock& fish, int32_t lakeIndex) {
  const int32_t n = count();
  // Must come before find, whose -1 for a bad count would pass for a new class and lead to a write
  // at n * 92.
  if (n < 0 || n > kEntries) return false;
  int32_t i = find(name);
  if (i >= 0) {
    uint8_t* entry = bytes + i * kEntrySize;
    if (c == 4) {
      entry[kLegendaryAt] = 1;
      put32(entry + kLegendaryLakeAt, uint32_t(lakeIndex));
    } else if (fish.weight > block(i).weight) {
      // Reached for a strictly heavier fish: an equal weight keeps the earlier one, and the call
      // still returns true.
      put32(entry + kSizeClassAt, uint32_t(c));
      putBlock(entry + kBlockAt, fish);
      put32(entry + kLakeAt, uint32_t(lakeIndex));
    }
    return true;
  }
  // A thirteenth class would be written past the book's bytes.
  if (n == kEntries) return false;
  uint8_t* entry = bytes + n * kEntrySize;
  memset(entry, 0, kNameSize);
  // Copies at most 31 bytes, so the 32nd stays 0 and className returns a terminated string.
  strncpy(reinterpret_cast<char*>(entry), name, kNameSize - 1);
  putBlock(entry + kBlockAt, fish);
  entry[kEmptyFlagAt] = 0;
  if (c == 4) {
    entry[kLegendaryAt] = 1;
    put32(entry + kLegendaryLakeAt, uint32_t(lakeIndex));
  } else {
    put32(entry + kSizeClassAt, uint32_t(c));
    put32(entry + kLakeAt, uint32_t(lakeIndex));
  }
  put32(bytes + kCountOffset, uint32_t(n + 1));
  return true;
}
