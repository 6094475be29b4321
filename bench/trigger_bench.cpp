// Trigger benchmark: a plain program that prints µs per trigger per frame
// of a contains-actor trigger with 32 tracked actors among 256 results of
// the world's sphere query, beside classifying the same 256 actors by brute
// force (bounds centre into the trigger's frame, box test) in the same run,
// and their ratio. Run by hand: build/bench/bench_trigger

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "level_actors/trigger.h"
#include "script/script_vm.h"
#include "services/engine_services.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/portal_set_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int32_t s_version = 1;

// Smallest concrete CActor that the class registry can handle: getClassType() returns the static
// record below, which names g_entityClass_CActor as parent and makeProp as factory.
class CBenchProp : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
};

CEntity* makeProp() { return new CBenchProp(); }
CEntityClassType CBenchProp::s_classType("CBenchProp", makeProp, &s_version, 1, &g_entityClass_CActor,
                                         sizeof(CBenchProp));

class CBenchServices : public CDoNothingGameServices {};

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

}  // namespace

int main() {
  installEngineServices();
  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal. folder points into it and is needed again for the removal at the end.
  char pattern[] = "/tmp/bench_trigger.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr || chdir(folder) != 0) return 1;
  initStringHeap();
  CBenchServices services;
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  // The prop's class comes after CActorBase and CActor, since inheritFromParent() needs the
  // parent's record to be ready.
  registerEntityClass(g_entityClassRegistry, CBenchProp::s_classType);
  CBenchProp::s_classType.inheritFromParent();
  CTrigger::registerClass();
  String error;
  if (!loadDescription(makeTwoRoomSet(), error)) {
    printf("set failed: %s\n", error.c_str());
    return 1;
  }
  {
    // The inner scope destroys the game before the set is unloaded and the services pointer is
    // cleared below.
    CBenchGame game;
    // 256 props spread over the hall and the yard; the first 32 stand in
    // the trigger, the rest around it within its reach.
    std::vector<CBenchProp*> props;
    for (int32_t i = 0; i < 256; ++i) {
      auto* p = new CBenchProp();
      p->setName(("P" + std::to_string(i)).c_str());
      // The first 32 form a row at z = 5 from x = 3.0 to 6.1. The others follow a slanted line: i
      // = 32 gives x = 2.74, z = 1.96 and i = 255 gives x = 18.35, z = 8.65.
      const float x = i < 32 ? 3.0f + 0.1f * static_cast<float>(i) : 0.5f + 0.07f * static_cast<float>(i);
      const float z = i < 32 ? 5.0f : 1.0f + 0.03f * static_cast<float>(i);
      p->setPosition(CVector(x, 0.5f, z));
      p->updateBoundsCentre();
      p->setEnabled(true);
      game.registerActor(p);
      linkEntityIntoBsp(p);
      props.push_back(p);
    }
    auto* trigger = new CTrigger();
    trigger->setName("Gate");
    trigger->activationType = 1;
    trigger->allowedActorClasses = "CActor";
    trigger->setPosition(CVector(5, 0, 5));
    trigger->triggerSize = CVector(6, 6, 2);
    CStrList warnings;
    if (!trigger->setup(error, &warnings)) {
      printf("trigger set-up failed: %s\n", error.c_str());
      return 1;
    }
    CActorBase* found[kTriggerMaxQuery];
    // Serves only the printed result count; the actors in found are not read.
    const int32_t results = findEntitiesInSphere(trigger->getPosition(), trigger->getBoundingRadius() + kTriggerReach,
                                                 found, kTriggerMaxQuery, nullptr, 0xFFFFFFFFu);
    // One untimed call, so that work done only on a first think stays out of the mean.
    trigger->think(1.0f / 32);
    const int32_t frames = 20000;
    Clock::time_point start = Clock::now();
    for (int32_t f = 0; f < frames; ++f) trigger->think(1.0f / 32);
    const double triggerUs = microsecondsSince(start) / frames;
    // Sums over all frames and is divided back when printed. Even 256 hits in each of 20000 frames
    // make 5,120,000, which fits an int32_t. Printing it also keeps the compiler from dropping the
    // loop.
    int32_t inside = 0;
    start = Clock::now();
    for (int32_t f = 0; f < frames; ++f) {
      for (CBenchProp* p : props) {
        CVector centre;
        p->getBoundsCenter(centre);
        inside += trigger->classifyPoint(centre) == 0 ? 1 : 0;
      }
    }
    const double bruteUs = microsecondsSince(start) / frames;
    printf("trigger: %d query results, %d tracked, %d inside: %.2f us per trigger per frame; brute-force "
           "classification of the same %zu actors %.2f us; ratio %.2f\n",
           results, trigger->getTrackedCount(), inside / frames, triggerUs, props.size(), bruteUs,
           triggerUs / bruteUs);
    // The trigger was not handed to registerActor(), so it is deleted here, while the game and the
    // set still exist.
    delete trigger;
    game.unloadLevel();
  }
  gPortalSet->unload();
  setGameServices(nullptr);
  // With an error_code, a failed removal is reported there instead of thrown, so it cannot change
  // the exit code.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
