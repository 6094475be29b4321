#include "level_actors/box_actor_test_support.h"
#include "level_actors/box_actor_models.h"

#include <string>

#include "base/io/file_system.h"
#include "base/math/game_math.h"
#include "gamebase/game_actor.h"
#include "render/material_cache.h"
#include "scene/model_cache.h"
#include "physobj/model_physics.h"
#include "script/event_command.h"

namespace {

float s_waterHeight = 0.0f;
bool flatWater(const CVector&, float& height) {
  height = s_waterHeight;
  return true;
}
float flatWaterAt(const CVector&) { return s_waterHeight; }

}  // namespace

void BoxActorTest::SetUp() {
  CScriptTest::SetUp();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(folder.ok());
  CModelCache::enable();
  installModelPhysicsSource();
  scene = std::make_unique<CPhysicsScene>(1, false, false);
  CPhysics::instance().setFrameTime(kBoxFrame);
  setActorHost(&host);
  CActorBase::registerClass();
  CActor::registerClass();
  ASSERT_TRUE(prepareBoxActors());
  CEventBase::setTolerateMissingFunctions(true);
  setPhysicsObjectAudio(&audio);
  setPhysicsObjectEffects(&effects);
  g_timeScaleManager->reset();
}

void BoxActorTest::TearDown() {
  // A physics step may still be running on the bodies, so it has to finish before they are
  // destroyed.
  CPhysics::instance().waitForJobs();
  // The actors go before the scene that their bodies live in.
  for (CBoxActor* actor : actors) delete actor;
  actors.clear();
  destroyAllBodies();
  setWater(false);
  setPhysicsObjectAudio(nullptr);
  setPhysicsObjectEffects(nullptr);
  setPhysicsModelSource(nullptr);
  setActorHost(nullptr);
  scene.reset();
  CModelCache::reset();
  CScriptTest::TearDown();
}

void BoxActorTest::setWater(bool on, float height) {
  s_waterHeight = height;
  setWaterQueries(on ? SWaterQueries{flatWater, flatWaterAt} : SWaterQueries{nullptr, nullptr});
}

bool prepareBoxActors() {
  registerJointDataScriptTypes();
  CBoxActor::registerClass();
  return writeBoxActorModels();
}

CBoxActor* makeBoxActor(CActorHost& host, const char* model, const CVector& at, int32_t geomType,
                        void (*configure)(CBoxActor&), bool activate) {
  String error;
  CBoxActor* actor = asBoxActor(createEntityByNameGlobal("CBoxActor", error));
  EXPECT_NE(actor, nullptr) << error.c_str();
  if (actor == nullptr) return nullptr;
  actor->setName(model);
  actor->modelInstance.setModelName((std::string(model) + ".smf").c_str());
  actor->geomType = geomType;
  // Runs after the model and geom type are set, so it can replace them, and before setup, which
  // builds from them.
  if (configure != nullptr) configure(*actor);
  host.registerActor(actor);
  actor->moveTo(&at, nullptr);
  actor->setupOrDie();
  if (activate) actor->activate();
  return actor;
}

CBoxActor* BoxActorTest::make(const char* model, const CVector& at, int32_t geomType,
                              void (*configure)(CBoxActor&), bool activate) {
  CBoxActor* actor = makeBoxActor(host, model, at, geomType, configure, activate);
  // A null actor is kept out of the list because frames() uses each entry unchecked.
  if (actor != nullptr) actors.push_back(actor);
  return actor;
}

void BoxActorTest::frames(int32_t n) {
  CPhysics& p = CPhysics::instance();
  for (int32_t i = 0; i < n; ++i) {
    for (CBoxActor* actor : actors) actor->process(kBoxFrame);
    p.beginFrameJobs();
    p.frameUpdate();
  }
}
