#pragma once

// Animation state index tables: small fixed tables, filled once by name
// lookups when a being loads its animations, that say which animation of the
// skeleton's list plays in which state. Read every frame without string work.
//
// Each entry is a signed 16-bit animation index; -1 means the state has no
// animation. Entries compare with 32-bit animation indices after sign
// extension (matches), so -1 never matches a real animation.

#include <cstdint>

template <int32_t Count>
class TAnimationStateTable {
 public:
  static constexpr int32_t kCount = Count;

  TAnimationStateTable() { reset(); }
  TAnimationStateTable(const TAnimationStateTable& other) { copyFrom(other); }
  TAnimationStateTable& operator=(const TAnimationStateTable& other) {
    copyFrom(other);
    return *this;
  }

  /// Every entry back to -1.
  void reset() {
    for (int16_t& e : m_entries) e = -1;
  }
  /// Copies every entry; copying a table onto itself does nothing.
  void copyFrom(const TAnimationStateTable& other) {
    if (&other == this) return;
    for (int32_t i = 0; i < Count; ++i) m_entries[i] = other.m_entries[i];
  }

  /// The entry as a 32-bit animation index; -1 outside the table.
  int32_t get(int32_t entry) const { return entry >= 0 && entry < Count ? int32_t(m_entries[entry]) : -1; }
  int32_t operator[](int32_t entry) const { return get(entry); }
  /// Stores an animation index (-1 for none); entries outside the table are ignored.
  void set(int32_t entry, int32_t animation) {
    if (entry >= 0 && entry < Count) m_entries[entry] = int16_t(animation);
  }
  /// True when the entry holds exactly this animation (never for -1 against
  /// a real index).
  bool matches(int32_t entry, int32_t animation) const { return animation >= 0 && get(entry) == animation; }

 private:
  int16_t m_entries[Count];
};

/// The state table of animals and people: a current and a previous one each.
using CCharacterStateTable = TAnimationStateTable<105>;
/// The angler's own table.
using CAnglerStateTable = TAnimationStateTable<20>;
/// The fish's table.
using CFishStateTable = TAnimationStateTable<28>;
/// The NPC angler controller's table.
using CNpcAnglerStateTable = TAnimationStateTable<13>;

/// Entries of the character state table.
enum ECharacterStateEntry : int32_t {
  eStateIdle = 0,
  eStateWalk = 1,        ///< 1-6: walk, six directions
  eStateRun = 7,         ///< 7-12: run, six directions
  eStateSubclassFirst = 14,
  eStateTurnRight = 18,
  eStateTurnLeft = 19,
  eStateTurnInPlace = 20,
  eStateInjuredIdle = 25,
  eStateInjuredWalk = 26,
  eStateInjuredRun = 32,
  eStateTurnInPlace2 = 50,
  eStateAimedCentre = 55,
  eStateRecoilCentre = 64,
  eStateFiringCentre = 73,
  eStateFall = 78,
  eStateGetUpRiseBack = 79,
  eStateGetUpStartBack = 80,
  eStateGetUpRiseFront = 81,
  eStateGetUpStartFront = 82,
  eStateLeanNegative = 83,
  eStateLeanPositive = 84,
  eStateInjuredLeanNegative = 85,
  eStateInjuredLeanPositive = 86,
};
