// The game base's actor list, its name index, the set lists, the per-frame
// active set, the processing and replication passes, the heroes, the contact
// queue and deletion requests.
//
// The active set: every set actor flagged for it is near when it is always
// near or one of its rooms is within its process radius of a hero (rooms a
// view sees count as distance 0). Near non-characters are all processed, by
// priority; of the near living characters only the 30 nearest to a hero
// are, heroes first. Everything lives in fixed arrays of the game object:
// the pass allocates nothing.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "actors/actor_base.h"
#include "actors/actor_collision.h"
#include "actors/actor_group.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/file_system.h"
#include "entity/global_entity.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"

namespace {

bool isOfClass(const CActorBase* actor, const CEntityClassType& entry) {
  return CEntityClassType::isA(actor->getClassType(), entry.getNameHash());
}

bool isCharacter(const CActorBase* actor) { return isOfClass(actor, g_entityClass_CCharacter); }

int32_t deathStateOf(CActorBase* actor) {
  CActor* gameActor = asGameActor(actor);
  return gameActor != nullptr ? gameActor->getDeathState() : kDeathStateNotCharacter;
}

int compareActorNames(const void* a, const void* b) {
  const CActorBase* left = *static_cast<CActorBase* const*>(a);
  const CActorBase* right = *static_cast<CActorBase* const*>(b);
  return strcmpNoCase(left->getName(), right->getName());
}

// The order in which queued contacts reach their actors: by the actors'
// handles, serial (the order the actors were made) then slot, and within one
// actor by the order the contacts were queued. Not by the actors' addresses:
// the order of two heap blocks follows the heap's history, which differs
// between two runs of the same inputs, and an actor's contacts can hurt it,
// break it or draw from the seeded generator.
uint64_t contactActorKey(const CActorBase* actor) {
  return (uint64_t{actor->getSerial()} << 16) | actor->getSlot();
}

/// The decimal number that text reads as entirely, or -1.
int32_t readWholeNumber(const char* text) {
  if (*text == '\0') return -1;
  int64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = value * 10 + (*c - '0');
    if (value > 0x7FFFFFF) return -1;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- heroes

bool isHeroActor(const CActorBase* actor) {
  if (actor == nullptr) return false;
  return g_heroes[0] == actor || g_heroes[1] == actor;
}

void removeHeroActor(CActorBase* actor) {
  CActorBase* kept[kGameMaxHeroes] = {nullptr, nullptr};
  int32_t count = 0;
  for (CActorBase* hero : g_heroes)
    if (hero != nullptr && hero != actor) kept[count++] = hero;
  g_heroes[0] = kept[0];
  g_heroes[1] = kept[1];
  g_heroCount = count;
}

float getNearestHeroDistanceSq(const CVector& point) {
  float best = kGameNoHeroDistanceSq;
  bool any = false;
  for (int32_t i = 0; i < g_heroCount; ++i) {
    if (g_heroes[i] == nullptr) continue;
    const CVector d = g_heroes[i]->getPosition() - point;
    const float distanceSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!any || distanceSq < best) best = distanceSq;
    any = true;
  }
  return best;
}

bool CGameBase::setHero(CActorBase* actor, int32_t index) {
  // Only -1 (append), 0 and 1 name a place in the two-entry table.
  if (index < -1 || index >= kGameMaxHeroes) return false;
  if (actor != nullptr) removeHeroActor(actor);
  if (g_heroCount >= kGameMaxHeroes) return false;
  if (index < 0) {
    g_heroes[g_heroCount++] = actor;
    return true;
  }
  if (actor == nullptr) {
    removeHeroActor(g_heroes[index]);
    return true;
  }
  g_heroes[index] = actor;
  if (index >= g_heroCount) g_heroCount = index + 1;
  return true;
}

// ---------------------------------------------------------------- the actor list and names

void CGameBase::registerActor(CActorBase* actor) {
  if (actor->getName()[0] == '\0') nameActorDefault(actor);
  actor->appendToGameList(&actorList);
  setListsDirty = true;
  nameIndexCount = -1;
}

void CGameBase::nameActorDefault(CActorBase* actor) {
  actor->setName("");
  const char* base = actor->getClassType()->getName();
  if (base[0] == 'C') ++base;
  char name[kActorNameSize];
  makeUniqueActorName(name, base);
  actor->setName(name);
}

void CGameBase::makeUniqueActorName(char* out, const char* base) {
  char prefix[32];
  formatInto(prefix, sizeof prefix, "%.30s", base);
  int32_t prefixLength = static_cast<int32_t>(strlen(prefix));
  int32_t highest = -1;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (strncmpNoCase(actor->getName(), prefix, prefixLength) != 0) continue;
    const int32_t number = readWholeNumber(actor->getName() + prefixLength);
    if (number > highest) highest = number;
  }
  int32_t number = highest + 1;
  char candidate[64];
  for (;;) {
    formatInto(candidate, sizeof candidate, "%.*s%d", prefixLength, prefix, number);
    if (static_cast<int32_t>(strlen(candidate)) >= kActorNameSize && prefixLength > 0) {
      --prefixLength;
      continue;
    }
    if (findActorByName(candidate) == nullptr) break;
    ++number;
  }
  formatInto(out, kActorNameSize, "%s", candidate);
  nameIndexCount = -1;
}

void CGameBase::removeFromActorList(CActorBase* actor) {
  setListsDirty = true;
  nameIndexCount = -1;
  for (CActorBase* a = actorList; a != nullptr; a = a->getGameListNext()) {
    if (a == actor) {
      actor->removeFromGameList();
      return;
    }
  }
}

void CGameBase::unregisterActor(CActorBase* actor) {
  for (int32_t i = 0; i < actorGroups.count(); ++i) actorGroups[i]->removeByPointer(actor);
}

void CGameBase::removeFromActorArray(CActorBase* actor) {
  // The actor leaves the game's lists as it is destroyed.
  setListsDirty = true;
  nameIndexCount = -1;
  for (int32_t i = 0; i < m_setActorCount; ++i)
    if (m_setActors[i] == actor) m_setActors[i] = nullptr;
  for (int32_t i = 0; i < m_processCount; ++i)
    if (m_processList[i] == actor) m_processList[i] = nullptr;
  for (SCharacterSlot& slot : m_characterSlots)
    if (slot.actor == actor) slot = {nullptr, kGameNoSlotDistance};
  if (isHeroActor(actor)) removeHeroActor(actor);
}

void CGameBase::rebuildNameIndex() {
  int32_t count = 0;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (count >= kGameMaxSetActors) fatalError("Too many actors in situation (max is %d)", kGameMaxSetActors);
    m_nameIndex[count++] = actor;
  }
  qsort(m_nameIndex, static_cast<size_t>(count), sizeof m_nameIndex[0], compareActorNames);
  nameIndexCount = count;
}

CActorBase* CGameBase::findActorByName(const char* name) {
  if (nameIndexCount < 0) rebuildNameIndex();
  int32_t low = 0;
  int32_t high = nameIndexCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t order = strcmpNoCase(m_nameIndex[middle]->getName(), name);
    if (order == 0) return m_nameIndex[middle];
    if (order < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

int32_t CGameBase::findActorsByWildcard(CActorGroup* group, const char* pattern) {
  char drive[8], folder[kMaxPath], name[kMaxPath], extension[kMaxPath];
  splitPath(pattern, drive, folder, name, extension);
  int32_t prefixLength = 0;
  while (name[prefixLength] != '\0' && name[prefixLength] != '?' && name[prefixLength] != '*') ++prefixLength;
  if (name[0] == '\0' || prefixLength == 0) return 0;
  if (nameIndexCount < 0) rebuildNameIndex();
  int32_t low = 0;
  int32_t high = nameIndexCount;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (strncmpNoCase(m_nameIndex[middle]->getName(), name, prefixLength) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  int32_t added = 0;
  for (int32_t i = low; i < nameIndexCount; ++i) {
    CActorBase* actor = m_nameIndex[i];
    if (strncmpNoCase(actor->getName(), name, prefixLength) != 0) break;
    if (simplePatternMatch(name, actor->getName(), false)) {
      group->add(actor);
      ++added;
    }
  }
  return added;
}

int32_t findActorsByWildcardGlobal(CActorGroup* group, const char* pattern) {
  return g_game != nullptr ? g_game->findActorsByWildcard(group, pattern) : 0;
}

CActorGroup* CGameBase::findActorGroup(const char* name) {
  for (int32_t i = 0; i < actorGroups.count(); ++i)
    if (strcmpNoCase(actorGroups[i]->getName(), name) == 0) return actorGroups[i];
  return nullptr;
}

void CGameBase::enableActor(CActorBase* actor, bool enable) {
  if (actor == nullptr) return;
  if (actor->isCreated()) {
    if (enable) {
      actor->markVisible();
    } else {
      actor->setEnabled(false);
      setListsDirty = true;
    }
    return;
  }
  if (!enable) return;
  actor->markVisible();
  actor->setEnabled(true);
  setListsDirty = true;
}

void CGameBase::enableActorsInLevelSection(const char* sectionName, bool enable) {
  int32_t section = -1;
  for (int32_t i = 0; i < kGameMaxSections; ++i) {
    if (strcmpNoCase(g_sectionNames[i], sectionName) == 0) {
      section = i + 1;
      break;
    }
  }
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext())
    if (actor->getLevelSection() == section) enableActor(actor, enable);
}

// ---------------------------------------------------------------- set lists

void CGameBase::buildSetActorList() {
  m_setActorCount = 0;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (m_setActorCount >= kGameMaxSetActors) fatalError("CGameBase::buildSetActorList - Too many actors in current set!");
    m_setActors[m_setActorCount++] = actor;
    actorHost().linkIntoBsp(actor);
  }
  collectEnvironmentActors();
  setListsDirty = true;
}

void CGameBase::buildActiveSetActorList() {
  setListsDirty = false;
  m_setActorCount = 0;
  m_flaggedSetActorCount = 0;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (actor->isCreated()) {
      if (m_setActorCount >= kGameMaxSetActors)
        fatalError("CGameBase::buildActiveSetActorList - Too many actors in current set!");
      m_setActors[m_setActorCount++] = actor;
      if ((actor->getFlags() & kActorFlagListedForView) != 0) m_flaggedSetActors[m_flaggedSetActorCount++] = actor;
      if (actor->getBspNode() == -1) actorHost().linkIntoBsp(actor);
    } else if (actor->getBspNode() != -1) {
      actorHost().unlinkFromBsp(actor);
    }
  }
  collectEnvironmentActors();
}

void CGameBase::collectEnvironmentActors() {
  m_waterActorCount = 0;
  m_windActorCount = 0;
  m_processCount = 0;
  for (int32_t i = 0; i < m_setActorCount; ++i) {
    CActorBase* actor = m_setActors[i];
    if (actor == nullptr || isCharacter(actor)) continue;
    if (isOfClass(actor, g_entityClass_CWaterActorBase)) {
      if (m_waterActorCount >= kGameMaxWaterActors) fatalError("Too many water actors in the set.");
      m_waterActors[m_waterActorCount++] = actor;
    } else if (isOfClass(actor, g_entityClass_CWindActor)) {
      if (m_windActorCount >= kGameMaxWindActors) fatalError("Too many wind actors in the set.");
      m_windActors[m_windActorCount++] = actor;
    }
  }
}

bool CGameBase::refreshActiveSet(String& error) {
  videoCount = 0;
  if (!startScriptMain(error)) return false;
  buildActiveSetActorList();
  scriptErrorKept = false;
  clearQueuedContacts();
  levelRunning = true;
  refreshWord = -1;
  return true;
}

bool CGameBase::setupAllActors(CStrList& errors, CStrList& warnings) {
  bool allSetUp = true;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    FastString error;
    CStrList actorWarnings;
    const bool ok = actor->runSetup(error, &actorWarnings);
    for (int32_t i = 0; i < actorWarnings.getCount(); ++i)
      warnings.addf("Actor '%s': %s", actor->getName(), actorWarnings.get(i));
    if (!ok) {
      errors.addf("Actor '%s': %s", actor->getName(), error.c_str());
      allSetUp = false;
      actorHost().unlinkFromBsp(actor);
    }
  }
  return allSetUp;
}

// ---------------------------------------------------------------- the active set

void CGameBase::updateSetActors() {
  for (SCharacterSlot& slot : m_characterSlots) slot = {nullptr, kGameNoSlotDistance};
  m_characterSlotCount = 0;
  m_processCount = 0;
  if (g_heroCount == 0) return;

  for (int32_t i = 0; i < g_heroCount; ++i)
    if (g_heroes[i] != nullptr && isCharacter(g_heroes[i]))
      m_characterSlots[m_characterSlotCount++] = {g_heroes[i], 0.0f};
  const int32_t heroSlots = m_characterSlotCount;

  IGameServices& services = gameServices();
  services.resetRoomDistances();
  for (int32_t i = 0; i < g_heroCount; ++i)
    if (g_heroes[i] != nullptr) services.addHeroToRoomDistances(g_heroes[i]->getPosition());
  const int32_t views = services.getViewCount();
  for (int32_t v = 0; v < views; ++v) {
    const int32_t* rooms = nullptr;
    const int32_t count = services.getViewVisibleRooms(v, rooms);
    for (int32_t r = 0; r < count; ++r) services.setRoomDistance(rooms[r], 0.0f);
  }
  const CVector camera = services.getCameraPosition();

  int32_t otherCount = 0;
  for (int32_t i = 0; i < m_setActorCount; ++i) {
    CActorBase* actor = m_setActors[i];
    if (actor == nullptr || (actor->getFlags() & kActorFlagInActiveSet) == 0) continue;
    const float radius = actor->getProcessRadius();
    bool near = (actor->getFlags() & kActorFlagAlwaysNear) != 0;
    for (int32_t r = 0; !near && r < actor->getRoomCount(); ++r)
      near = services.getRoomDistance(actor->getRoomList()[r]) <= radius;
    const CVector toCamera = actor->getPosition() - camera;
    const bool inRange = toCamera.x * toCamera.x + toCamera.y * toCamera.y + toCamera.z * toCamera.z < radius * radius;

    const bool hero = isHeroActor(actor);
    const bool character = isCharacter(actor);
    if (near && character && (hero || deathStateOf(actor) < kDeathStateDead)) {
      if (!hero) {
        const float d = getNearestHeroDistanceSq(actor->getPosition());
        if (m_characterSlotCount < kGameCharacterSlots) {
          m_characterSlots[m_characterSlotCount++] = {actor, d};
        } else {
          int32_t farthest = -1;
          for (int32_t s = heroSlots; s < kGameCharacterSlots; ++s) {
            const SCharacterSlot& slot = m_characterSlots[s];
            if (slot.distanceSq <= d || (slot.actor->getFlags() & kActorFlagAlwaysNear) != 0) continue;
            if (farthest < 0 || slot.distanceSq > m_characterSlots[farthest].distanceSq) farthest = s;
          }
          if (farthest >= 0) {
            CActorBase* evicted = m_characterSlots[farthest].actor;
            if ((evicted->getFlags() & kActorFlagActive) != 0) evicted->deactivate(2);
            m_characterSlots[farthest] = {actor, d};
          }
        }
      }
    } else if (near) {
      if ((actor->getFlags() & kActorFlagActive) == 0) actor->activate();
      m_otherActors[otherCount++] = actor;
    } else if ((actor->getFlags() & kActorFlagActive) != 0) {
      actor->deactivate(2);
    }

    if (CActor* gameActor = asGameActor(actor)) {
      if (inRange)
        gameActor->onEnterSet();
      else
        gameActor->onLeaveSet();
    }
  }

  // Priorities are read once per actor; the stable order keeps equal
  // priorities in set order.
  std::stable_sort(m_otherActors, m_otherActors + otherCount,
                   [](CActorBase* a, CActorBase* b) { return a->getPriority() < b->getPriority(); });
  for (int32_t s = 0; s < m_characterSlotCount; ++s) {
    CActorBase* actor = m_characterSlots[s].actor;
    if ((actor->getFlags() & kActorFlagActive) == 0) actor->activate();
    m_processList[m_processCount++] = actor;
  }
  for (int32_t i = 0; i < otherCount; ++i) m_processList[m_processCount++] = m_otherActors[i];
}

void CGameBase::processActors() {
  if (frameStep <= 0.0f) {
    gameServices().stepPhysics(frameStep, 4);
    return;
  }
  for (int32_t i = 0; i < m_processCount; ++i) {
    CActorBase* actor = m_processList[i];
    if (actor == nullptr) continue;
    g_currentActor = actor;
    if ((actor->getFlags() & kActorFlagActive) != 0) actor->process(frameStep);
    g_currentActor = nullptr;
  }
  updateNavigation();
}

void CGameBase::replicateActors() {
  if (getEntityReplicationEndpoint() == nullptr || frameStep <= 0.0f) return;
  for (int32_t i = 0; i < m_processCount; ++i) {
    CActorBase* actor = m_processList[i];
    if (actor != nullptr && (actor->getFlags() & kActorFlagActive) != 0) actor->sendChangedProperties(frameStep);
  }
  g_globalEntity.sendChangedProperties(frameStep);
}

// ---------------------------------------------------------------- contacts and deletion

void CGameBase::queueContact(const SHitInfo& record) {
  // A full queue takes nothing, not even the velocity of a record it dropped.
  if (record.actor == nullptr || g_queuedContacts.count >= kGameMaxQueuedContacts) return;
  SHitInfo& copy = g_queuedContacts.records[g_queuedContacts.count++];
  copy = record;
  // Contacts are queued after the solve, which has already changed the other
  // body's velocity; the impact is what it brought into the step, at the
  // contact point about its own centre. The body is the one that touched:
  // a character lying as a ragdoll carries its velocity in its bones, not in
  // its first body. A record that names no body keeps the velocity it
  // carries: zero for the level, and for a record an actor reports again
  // from one it was handed, the velocity the queue took the first time (or
  // what the actor made of it: a broken object throws its split-off piece
  // with three times the hit).
  if (record.otherBody != nullptr) record.otherBody->getPreStepVelocityAt(copy.otherVelocity, record.point);
  // The body may be a view made for the report; the record outlives it.
  copy.otherBody = nullptr;
}

void CGameBase::processQueuedContacts() {
  g_queuedContacts.processing = true;
  // An actor hearing of its contacts may report more (a broken object hands
  // its split-off piece the hit that threw it): those are queued behind the
  // batch and heard in a batch of their own before the queue is emptied,
  // rather than dropped with it. The queue's capacity bounds the rounds.
  int32_t batch = 0;
  while (batch < g_queuedContacts.count) {
    const int32_t count = g_queuedContacts.count;
    // Stable: one actor's contacts keep the order they were queued in.
    std::stable_sort(g_queuedContacts.records + batch, g_queuedContacts.records + count,
                     [](const SHitInfo& a, const SHitInfo& b) {
                       return contactActorKey(a.actor) < contactActorKey(b.actor);
                     });
    int32_t start = batch;
    while (start < count) {
      int32_t end = start + 1;
      while (end < count && g_queuedContacts.records[end].actor == g_queuedContacts.records[start].actor) ++end;
      g_queuedContacts.records[start].actor->processContacts(end - start, &g_queuedContacts.records[start]);
      start = end;
    }
    batch = count;
  }
  clearQueuedContacts();
}

void CGameBase::clearQueuedContacts() {
  g_queuedContacts.count = 0;
  g_queuedContacts.processing = false;
}

void CGameBase::deleteRequestedActors(CActorBase* const* actors, int32_t count) {
  if (!deleteRequestPending) return;
  // Copied first: destroying an actor clears its entries in the game's lists.
  CActorBase* doomed[kGameMaxSetActors];
  int32_t doomedCount = 0;
  for (int32_t i = 0; i < count; ++i)
    if (actors[i] != nullptr && (actors[i]->getFlags() & kActorFlagDeleteRequested) != 0)
      doomed[doomedCount++] = actors[i];
  for (int32_t i = 0; i < doomedCount; ++i) {
    removeFromActorList(doomed[i]);
    destroyActor(doomed[i], true);
  }
  deleteRequestPending = false;
}
