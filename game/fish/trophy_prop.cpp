/*
 * Fills a pedestal with a live fish chosen from the player's catch records. Setup is the hub: it
 * looks up the pedestal's class name in the profile's book, turns the entry into a display mode,
 * then keeps, replaces, removes or spawns the fish. Pedestal and fish point at each other through
 * spawnedAnimal and spawner, and either may go first: destroyAnimal cuts both links before
 * destroying, and animalRemoved clears the pedestal's side. Readers get values copied from the
 * fish on show, not from the book.
 */
#include "fish/trophy_prop.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "fish/fish_ai_controller.h"
#include "fish/catch_record_book.h"
#include "fish/fish_species.h"
#include "core/profile.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "script/script_vm.h"

CEntityClassType& CTrophyProp::s_classType = g_entityClass_CTrophyProp;

namespace {

constexpr uint32_t kNotSavedFlag = 0x40;
// Given to the assertion dialog as a fixed line number, so the reported text stays the same when
// code above it moves; the test looks for "Line: 179".
constexpr int32_t kNotAnimalLine = 179;

CEntity* makeTrophyProp() { return new CTrophyProp(); }

/// The nearest territory node to point among the game's actors; on a tie
/// the first listed stays. Null without a game or a node.
CActorBase* nearestTerritoryNode(const CVector& point) {
  if (g_game == nullptr) return nullptr;
  const uint32_t nodeHash = g_entityClass_CTerritoryNode.getNameHash();
  CActorBase* best = nullptr;
  float bestSq = 0.0f;
  for (CActorBase* a = g_game->actorList; a != nullptr; a = a->getGameListNext()) {
    if (entityDynamicCast(a, nodeHash) == nullptr) continue;
    const float sq = (a->getPosition() - point).lengthSquared();
    // Squared distances order the nodes as true distances would, without a root. From (35, -6,
    // 35), nodes at (30, 0, 40) and (40, 0, 30) both give 25 + 36 + 25 = 86, and the strict
    // comparison keeps the earlier one.
    if (best == nullptr || sq < bestSq) {
      best = a;
      bestSq = sq;
    }
  }
  return best;
}

void copyBlock(CFish* fish, const SCatchFishBlock& b) {
  fish->setFromRecord(b.species, b.weight, b.maxStamina, b.tuning, b.sizeFactor, b.length, b.modelExtent,
                      b.modelScale);
}

}  // namespace

CTrophyProp::CTrophyProp() = default;

CTrophyProp::~CTrophyProp() { destroyAnimal(); }

CEntityClassType* CTrophyProp::getClassType() const { return &s_classType; }

CTrophyProp* CTrophyProp::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CTrophyProp*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

int32_t CTrophyProp::displayMode(const SCatchRecordBook& book, int32_t entry, bool legendaryPedestal) {
  if (legendaryPedestal) return book.legendary(entry) ? eFishSizeLegendary : 0;
  // Size classes from 0 to eFishSizeLarge pass through; a negative or larger one becomes 0, which
  // setup treats as nothing to show.
  const int32_t c = book.sizeClass(entry);
  return c >= 0 && c <= eFishSizeLarge ? c : 0;
}

void CTrophyProp::destroyAnimal() {
  CFish* fish = spawnedAnimal;
  if (fish == nullptr) return;
  // Both links go first, so the fish's removal does not call back into a
  // pedestal that is itself being destroyed.
  spawnedAnimal = nullptr;
  fish->spawner = nullptr;
  fish->destroy();
}

void CTrophyProp::animalRemoved(CActorBase* animal) {
  // A null animal counts as the fish on show, while the removal of some other animal leaves the
  // link alone.
  if (animal == nullptr || animal == spawnedAnimal) spawnedAnimal = nullptr;
}

bool CTrophyProp::setup(String& error, CStrList* warnings) {
  CActor::setup(error, warnings);
  setFlags(getFlags() & ~(0x1u | 0x8u));

  if (gPlayerProfile == nullptr) {
    destroyAnimal();
    return true;
  }
  SCatchRecordBook book(gPlayerProfile->catchRecordBook);
  // A name filling all 32 bytes is compared within them.
  char name[sizeof animalClassName + 1] = {};
  std::memcpy(name, animalClassName, sizeof animalClassName);
  const int32_t entry = book.count() >= 1 ? book.find(name) : -1;
  const int32_t mode = entry >= 0 ? displayMode(book, entry, legendary) : 0;
  if (entry < 0 || mode == 0) {
    destroyAnimal();
    return true;
  }
  if (spawnedAnimal != nullptr) {
    if (std::strncmp(spawnedAnimal->getClassName(), name, sizeof animalClassName) == 0) {
      spawnedAnimal->ai.sizeClass = mode;
      return true;
    }
    // spawnTrophy overwrites spawnedAnimal without looking at it, so the old fish has to go first.
    destroyAnimal();
  }
  spawnTrophy(mode, book, entry);
  return true;
}

void CTrophyProp::spawnTrophy(int32_t mode, const SCatchRecordBook& book, int32_t entry) {
  char name[sizeof animalClassName + 1] = {};
  std::memcpy(name, animalClassName, sizeof animalClassName);
  if (name[0] == '\0') return;
  CActorBase* node = nearestTerritoryNode(getPosition());
  const CVector at = getPosition() + CVector(0.0f, animalOffset, 0.0f);

  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, name);
  String error;
  CEntity* entity = type != nullptr ? CEntityClassType::createInstance(type, error) : nullptr;
  auto* actor = static_cast<CActorBase*>(entity);
  if (actor == nullptr) {
    spawnedAnimal = nullptr;
    return;
  }
  if (g_game != nullptr) {
    g_game->nameActorDefault(actor);
    g_game->registerActor(actor);
  }
  // The fish is set up where it is shown: it takes its set-up place as its
  // home and would otherwise swim off to wherever it was made.
  const CEulerAngles none(0.0f, 0.0f, 0.0f);
  actor->moveToEuler(&at, &none);
  CFish* fish = CFish::castFrom(actor);
  if (fish != nullptr) {
    fish->territoryNode = node;
    // A legendary fish gets its lake and size class here but no block; an ordinary one gets its
    // lake and its block before setup runs.
    if (mode == eFishSizeLegendary) {
      fish->trophyIndex = book.legendaryLake(entry);
      fish->ai.sizeClass = eFishSizeLegendary;
    } else {
      fish->trophyIndex = book.lake(entry);
      copyBlock(fish, book.block(entry));
    }
  }
  CStrList warnings;
  if (!actor->runSetup(error, &warnings)) {
    actor->destroy();
    spawnedAnimal = nullptr;
    return;
  }
  actor->warpToEuler(at, none);
  if (fish == nullptr) {
    assertDialog(kNotAnimalText, "TrophyProp", kNotAnimalLine);
    actor->destroy();
    spawnedAnimal = nullptr;
    return;
  }
  spawnedAnimal = fish;
  fish->setFlags(fish->getFlags() | kNotSavedFlag);
  fish->setOrient(getOrient());
  // The link back is made only once setup has succeeded and the class is known to be a fish, so
  // the failure paths above destroy an actor that this pedestal has not yet tied to itself.
  fish->spawner = this;
  // A trophy stands on its pedestal: its AI is held as a landed fish's is,
  // or it would swim off across the room (with no water around it to pick a
  // swim point in, it would steer off to the world's origin).
  if (fish->controller() != nullptr) fish->controller()->setFreezeState(kAiFrozen, 0.0f);
  // Applied after setup for both kinds of pedestal. For a legendary one this is the only copy, and
  // the block holds the best ordinary catch: with records of 8 and 25 pounds, the legendary fish
  // weighs 8.
  const int32_t again = book.find(name);
  if (again >= 0) copyBlock(fish, book.block(again));
}

bool CTrophyProp::getTrophyRecord(STrophyRecord& out) const {
  if (spawnedAnimal == nullptr) return false;
  out.species = spawnedAnimal->getSpecies();
  out.weight = spawnedAnimal->weight;
  out.legendary = spawnedAnimal->getSizeClass() == eFishSizeLegendary;
  out.lakeIndex = spawnedAnimal->trophyIndex;
  return true;
}

bool CTrophyProp::readTrophyRecord(CActorBase* prop, STrophyRecord& out) {
  const CTrophyProp* pedestal = castFrom(prop);
  return pedestal != nullptr && pedestal->getTrophyRecord(out);
}

int32_t CTrophyProp::pedestalSpecies() const {
  for (const SFishSpeciesInfo& info : kFishSpecies) {
    if (std::strncmp(info.className, animalClassName, sizeof animalClassName) == 0) return info.index;
  }
  return -1;
}

void CTrophyProp::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeTrophyProp);
  setStartupEntityClassSize(s_classType, sizeof(CTrophyProp));
  // The member's presence marks the binding as done, so a repeated call adds nothing twice. The
  // prototype shows no fish, so its destructor has nothing to destroy.
  if (s_classType.findMember("animalClassName") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CTrophyProp prototype;
    TEntityMemberBinder<CTrophyProp> b(s_classType, prototype);
    b.add<eEntityMember_CharArray>("Animal Class", "animalClassName", &CTrophyProp::animalClassName);
    b.add<eEntityMember_Bool>("Legendary Pedestal", "legendary", &CTrophyProp::legendary);
    b.add<eEntityMember_Float>("How far up the trophy should be from me", "animalOffset",
                               &CTrophyProp::animalOffset);
  }
  MirtoVirtualMachine::declareClass("CTrophyProp", "CActor", 0);
}
