#pragma once

// The profile's catch record book: the best fish of each fish class the
// player has landed, and which classes were landed as legendary fish. The
// book is a view over the profile's 1,108 stored bytes (12 entries of 92
// bytes, then the entry count), read and written field by field in the
// profile's little-endian layout:
//   0  fish class name (32, NUL-terminated)   32 size class
//   36 legendary caught (1)                   40 fish block (10 words)
//   80 lake index of the recorded fish        84 lake index of the legendary
//   88 flag (1 in an empty entry)
// Main thread only.

#include <cstdint>

/// The ten words of a recorded fish, as the fish copies them back when a
/// stored catch is shown again.
struct SCatchFishBlock {
  int32_t species = 0;
  float weight = 0.0f;      ///< pounds
  float maxStamina = 0.0f;
  float tuning[3] = {};
  float sizeFactor = 0.0f;
  float length = 0.0f;      ///< feet
  float modelExtent = 0.0f;
  float modelScale = 0.0f;
};

struct SCatchRecordBook {
  static constexpr int32_t kEntries = 12;
  static constexpr int32_t kEntrySize = 92;
  static constexpr int32_t kCountOffset = kEntries * kEntrySize;
  static constexpr int32_t kSize = kCountOffset + 4;
  static constexpr int32_t kNameSize = 32;

  explicit SCatchRecordBook(uint8_t* storage) : bytes(storage) {}

  /// Records a landed fish. A known class keeps the heavier fish (size
  /// classes 1-3) or gains the legendary mark (class 4, its block kept); a
  /// new class takes the next entry. A new class when all entries are taken
  /// is refused (false) and the book stays as it was; so is a stored count
  /// outside 0-12.
  bool addCatch(const char* className, int32_t sizeClass, const SCatchFishBlock& block, int32_t lake);

  int32_t count() const;
  /// The entry of a class name (exact bytes), or -1.
  int32_t find(const char* className) const;
  /// Entry i's fields (i within 0..count-1).
  const char* className(int32_t i) const;
  int32_t sizeClass(int32_t i) const;
  bool legendary(int32_t i) const;
  SCatchFishBlock block(int32_t i) const;
  int32_t lake(int32_t i) const;
  int32_t legendaryLake(int32_t i) const;

  uint8_t* bytes;
};
