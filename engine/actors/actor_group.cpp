// CActorGroup and its script methods.

#include "actors/actor_group.h"

#include <cstring>

#include "actors/actor_base.h"
#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/math/vector.h"
#include "script/script_vm.h"

// Leaves the slots of m_actors as they are: m_count alone decides which of them are members.
void CActorGroup::clear() {
  m_count = 0;
  m_clearedWord = 0;
  m_word = 0;
  m_name[0] = '\0';
}

// Unlike clear(), keeps the two words after the name, so the script destructor leaves them
// unchanged in script memory.
void CActorGroup::reset() {
  m_count = 0;
  m_name[0] = '\0';
}

// A null name becomes the empty name.
void CActorGroup::setName(const char* name) { formatIntoTruncated(m_name, sizeof m_name, "%s", name != nullptr ? name : ""); }

// The index check ends in FATAL_ERROR, so callers acting on a script's index compare it with
// getCount() first, as groupGet does.
CActorBase* CActorGroup::get(int32_t index) const {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CActorGroup::get - invalid index %d used on actor group '%s', which contains %d actors", index, m_name,
                m_count);
    return nullptr;
  }
  return m_actors[index];
}

// A linear search by address. Null is not found, because add() refuses to store it.
int32_t CActorGroup::find(const CActorBase* actor) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_actors[i] == actor) return i;
  }
  return -1;
}

int32_t CActorGroup::add(CActorBase* actor) {
  if (actor == nullptr) return -1;
  const int32_t existing = find(actor);
  // Looked up before the capacity check, so adding a member again to a full group answers its
  // index instead of being fatal.
  if (existing >= 0) return existing;
  if (m_count >= kActorGroupCapacity) {
    FATAL_ERROR("CActorGroup::add - actor group '%s' is full (%d actors) - can't add actor %s", m_name, m_count,
                actor->getName());
    return -1;
  }
  m_actors[m_count] = actor;
  return m_count++;
}

void CActorGroup::removeByIndex(int32_t index) {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CActorGroup::removeByIndex - invalid index %d used on actor group '%s', which contains %d actors",
                index, m_name, m_count);
    return;
  }
  // Moves each later member down one slot. Removing index 0 of 3 copies slots 1 and 2 to 0 and 1,
  // and the count becomes 2. The i + 1 bound keeps the read inside the list.
  for (int32_t i = index; i + 1 < m_count; ++i) m_actors[i] = m_actors[i + 1];
  --m_count;
}

bool CActorGroup::removeByPointer(const CActorBase* actor) {
  const int32_t index = find(actor);
  if (index < 0) return false;
  removeByIndex(index);
  return true;
}

// An exchange sort over squared distances, which order the same as distances and need no square
// root. Squares 25, 1, 9 become 1, 25, 9 and then 1, 9, 25. Members at equal distance may change
// their order: with 4, 4, 1 the last swaps with the first. Each member is dereferenced, so all
// must be live, and a full group costs 32640 comparisons.
void CActorGroup::sortByDistanceToPoint(const CVector& point) {
  float distances[kActorGroupCapacity];
  for (int32_t i = 0; i < m_count; ++i) distances[i] = (m_actors[i]->getPosition() - point).lengthSquared();
  for (int32_t i = 0; i + 1 < m_count; ++i) {
    for (int32_t j = i + 1; j < m_count; ++j) {
      if (distances[j] < distances[i]) {
        CActorBase* actor = m_actors[i];
        m_actors[i] = m_actors[j];
        m_actors[j] = actor;
        // The distance moves with its actor; otherwise later comparisons would use another
        // member's distance.
        const float d = distances[i];
        distances[i] = distances[j];
        distances[j] = d;
      }
    }
  }
}

// ---------------------------------------------------------------- script methods

namespace {

// A group as a script method sees it. Script memory is only 4-byte aligned
// and scripts may write it, so the method works on an aligned copy, checked
// first: a count outside 0 .. 256 or a member that is not a live actor is
// reported instead of being followed. Methods that change the group store
// the copy back.
class CScriptGroup {
 public:
  CScriptGroup(CMirtoArgs& args, int32_t offset)
      : m_bytes(static_cast<uint8_t*>(args.getPointer(offset, static_cast<int32_t>(sizeof(CActorGroup))))) {
    // With no script pointer, m_group stays the empty group its constructor made. The cast to
    // void* tells the compiler that the raw copy over a class object is intended.
    if (m_bytes != nullptr) memcpy(static_cast<void*>(&m_group), m_bytes, sizeof m_group);
  }

  /// The checked copy; null (with the report naming method) when there is
  /// no group or its bytes are not a group's.
  CActorGroup* open(const char* method) {
    if (m_bytes == nullptr) {
      setNullObjectError("CActorGroup", method);
      return nullptr;
    }
    // The count is checked before any member: get() tests an index only against the count, so a
    // count of 300 would let the loop read past the 256 slots. The loop stops at the first member
    // that is not live.
    bool valid = m_group.getCount() >= 0 && m_group.getCount() <= kActorGroupCapacity;
    for (int32_t i = 0; valid && i < m_group.getCount(); ++i) valid = isLiveActor(m_group.get(i));
    if (!valid) {
      FastString text;
      text.sprintf("CActorGroup::%s - the group holds invalid data", method);
      setNativeError(text.c_str(), kMirtoNativeErrorCode);
      return nullptr;
    }
    return &m_group;
  }

  /// Writes the copy back into script memory.
  void store() {
    // Copies the whole object, name included. Changes made through open() stay in the local copy
    // until this runs.
    if (m_bytes != nullptr) memcpy(m_bytes, static_cast<const void*>(&m_group), sizeof m_group);
  }
  /// Clears or resets the group in script memory without checking it.
  void clear() {
    m_group.clear();
    store();
  }
  void reset() {
    m_group.reset();
    store();
  }

 private:
  uint8_t* m_bytes;
  CActorGroup m_group;
};

// Does not go through open(), because memory that has not been constructed yet may hold any bytes
// and would be refused.
void groupConstructor(CMirtoArgs& args) { CScriptGroup(args, 0).clear(); }

void groupDestructor(CMirtoArgs& args) { CScriptGroup(args, 0).reset(); }

// In the methods with a result, the result is at offset 0, the group at 4 and the arguments start
// at 8. Without a result, the group is at 0 and the arguments start at 4. The result is set before
// open(), so a refused group still leaves a defined answer.
void groupCount(CMirtoArgs& args) {
  args.setInt(0, 0);
  CScriptGroup view(args, 4);
  if (CActorGroup* group = view.open("n")) args.setInt(0, group->getCount());
}

void groupGet(CMirtoArgs& args) {
  args.setRaw(0, 0);
  CScriptGroup view(args, 4);
  CActorGroup* group = view.open("mirto_get");
  if (group == nullptr) return;
  const int32_t index = args.getInt(8);
  // A bad index from a script answers the null reference set above and never reaches the fatal
  // check in get().
  if (index < 0 || index >= group->getCount()) return;
  args.setRaw(0, getActorScriptRef(group->get(index)));
}

void groupFind(CMirtoArgs& args) {
  args.setInt(0, 0);
  CScriptGroup view(args, 4);
  CActorGroup* group = view.open("find");
  if (group == nullptr) return;
  // From here on the group is valid, so "not found" is -1, also for a null actor; 0 is left only
  // when the group was refused.
  args.setInt(0, -1);
  CActorBase* actor = getActorFromScriptRef(args.getRaw(8));
  if (actor != nullptr) args.setInt(0, group->find(actor));
}

void groupAdd(CMirtoArgs& args) {
  args.setInt(0, 0);
  CScriptGroup view(args, 4);
  CActorGroup* group = view.open("add");
  if (group == nullptr) return;
  // A reference that resolves to null answers -1 and leaves the group unchanged.
  args.setInt(0, group->add(getActorFromScriptRef(args.getRaw(8))));
  view.store();
}

void groupRemoveByIndex(CMirtoArgs& args) {
  CScriptGroup view(args, 0);
  CActorGroup* group = view.open("mirto_removeByIndex");
  if (group == nullptr) return;
  const int32_t index = args.getInt(4);
  // A bad index is ignored without an error, and nothing is written back.
  if (index < 0 || index >= group->getCount()) return;
  group->removeByIndex(index);
  view.store();
}

void groupRemoveByPointer(CMirtoArgs& args) {
  args.setBool(0, false);
  CScriptGroup view(args, 4);
  CActorGroup* group = view.open("removeByPointer");
  if (group == nullptr) return;
  CActorBase* actor = getActorFromScriptRef(args.getRaw(8));
  const bool removed = actor != nullptr && group->removeByPointer(actor);
  args.setBool(0, removed);
  // Script memory is written only when a member was really removed.
  if (removed) view.store();
}

void groupRemoveAll(CMirtoArgs& args) {
  CScriptGroup view(args, 0);
  if (CActorGroup* group = view.open("removeAll")) {
    group->removeAll();
    view.store();
  }
}

void groupSort(CMirtoArgs& args) {
  CScriptGroup view(args, 0);
  if (CActorGroup* group = view.open("sortByDistanceToPoint")) {
    group->sortByDistanceToPoint(args.getVector(4));
    view.store();
  }
}

}  // namespace

// The class is declared with the C++ object's size, so a new field also changes the room a script
// reserves for a group. The natives named mirto_get and mirto_removeByIndex in error reports are
// get and removeByIndex to a script.
void CActorGroup::registerMirtoType() {
  MirtoVirtualMachine::declareClass("CActorGroup", nullptr, static_cast<int32_t>(sizeof(CActorGroup)));
  MirtoVirtualMachine::declareNative("CActorGroup", "void constructor()", groupConstructor);
  MirtoVirtualMachine::declareNative("CActorGroup", "void destructor()", groupDestructor);
  MirtoVirtualMachine::declareNative("CActorGroup", "int n()", groupCount);
  MirtoVirtualMachine::declareNative("CActorGroup", "@CActor get(int index)", groupGet);
  MirtoVirtualMachine::declareNative("CActorGroup", "int find(@CActor actor)", groupFind);
  MirtoVirtualMachine::declareNative("CActorGroup", "int add(@CActor actor)", groupAdd);
  MirtoVirtualMachine::declareNative("CActorGroup", "void removeByIndex(int index)", groupRemoveByIndex);
  MirtoVirtualMachine::declareNative("CActorGroup", "bool removeByPointer(@CActor actor)", groupRemoveByPointer);
  MirtoVirtualMachine::declareNative("CActorGroup", "void removeAll()", groupRemoveAll);
  MirtoVirtualMachine::declareNative("CActorGroup", "void sortByDistanceToPoint(vector point)", groupSort);
}
