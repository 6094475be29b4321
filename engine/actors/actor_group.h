#pragma once

// CActorGroup: a named list of at most 256 actors in insertion order, for
// example to walk the actors nearest to a point. The level loader fills
// groups from a level's groups block, the game base drops destroyed actors
// from them, and scripts keep their own (the script class "CActorGroup" is
// the size of this object, so a script can hold one by value). A group never
// owns its actors and lists none twice.
//
// Main thread only.

#include <cstdint>

class CActorBase;
class CVector;

/// Most actors a group holds.
constexpr int32_t kActorGroupCapacity = 256;
/// Longest group name is kActorGroupNameSize - 1 characters.
constexpr int32_t kActorGroupNameSize = 32;

class CActorGroup {
 public:
  /// An empty group with an empty name.
  CActorGroup() { clear(); }

  /// Count 0, the word after the name 0, the name emptied.
  void clear();
  /// Count 0 and the name emptied.
  void reset();

  const char* getName() const { return m_name; }
  /// Copies at most 31 characters.
  void setName(const char* name);
  int32_t getCount() const { return m_count; }

  /// The member at index; out of range is fatal.
  CActorBase* get(int32_t index) const;
  /// The member's index, or -1.
  int32_t find(const CActorBase* actor) const;
  /// Appends the actor and answers its index: -1 for null, the existing
  /// index for a member; a full group is fatal.
  int32_t add(CActorBase* actor);
  /// Removes the member at index, keeping the order of the others; out of
  /// range is fatal.
  void removeByIndex(int32_t index);
  /// Removes the actor's entry; false when it is not a member.
  bool removeByPointer(const CActorBase* actor);
  /// Count 0, the name kept.
  void removeAll() { m_count = 0; }
  /// Reorders the members by increasing distance from point.
  void sortByDistanceToPoint(const CVector& point);

  /// Declares the script class "CActorGroup" and binds its methods.
  static void registerMirtoType();

 private:
  char m_name[kActorGroupNameSize];
  uint32_t m_clearedWord;
  uint32_t m_word;
  int32_t m_count;
  CActorBase* m_actors[kActorGroupCapacity];
};
