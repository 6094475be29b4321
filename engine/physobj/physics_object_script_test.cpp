// The game's physics object through the script machine: the chunk-created
// event resolved at set-up and fired to an assembled handler, and the
// "addVelocity" method called from assembled code.

#include <gtest/gtest.h>

#include <string>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "dynamics/body.h"
#include "entity/entity_class.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_test_support.h"
#include "script/event_command.h"
#include "script/script_vm.h"

namespace {

const char* const kHandlerName = "void onChunk(@CPhysicsObject,@CPhysicsObject)";

// onChunk keeps its two arguments at data 0 and 4 and counts its calls at 8.
const char* const kHandler = R"asm(
.data 16
.export C "void onChunk(@CPhysicsObject,@CPhysicsObject)" onChunk
onChunk:
  MOV @D"__h_data"+0, [-8]
  MOV @D"__h_data"+4, [-4]
  ADDI @D"__h_data"+8, @D"__h_data"+8, one
  RET
)asm";

class PhysicsObjectScriptTest : public PhysicsObjectTest {
 protected:
  // An object of the definition whose chunk-created event names the
  // function, set up; the set-up's result and error are kept.
  CPhysicsObject* makeWithEvent(int32_t definition, const char* function) {
    String error;
    CPhysicsObject* object = static_cast<CPhysicsObject*>(asPhysicsObject(createEntityByNameGlobal("CPhysicsObject", error)));
    object->setDefinition(&set.definitions[definition]);
    object->chunkCreatedEvent.setFunctionName(function);
    host.registerActor(object);
    setupError = "";
    setupResult = object->setup(setupError, nullptr);
    return object;
  }
  bool setupResult = false;
  String setupError;
};

TEST_F(PhysicsObjectScriptTest, TheChunkCreatedEventMustResolveAtSetup) {
  MirtoProgram* program = load("h", kHandler);
  ASSERT_NE(program, nullptr);
  const int32_t d = addDefinition("Jar", chain(1, 1, 10.0f));
  link();
  CEventBase::setTolerateMissingFunctions(false);
  const struct {
    const char* function;
    bool ok;
    const char* error;
  } cases[] = {
      {"", true, ""},
      {kHandlerName, true, ""},
      {"void nowhere(@CPhysicsObject,@CPhysicsObject)", false,
       "Function 'void nowhere(@CPhysicsObject,@CPhysicsObject)' not found"},
      {"__h_data", false, "'__h_data' is not a function.  (It is a symbol of kind #68.)"},
      {"false", false, "'true' or 'false' constants are only allowed for event conditions, not event commands."},
  };
  for (const auto& c : cases) {
    CPhysicsObject* object = makeWithEvent(d, c.function);
    EXPECT_EQ(setupResult, c.ok) << c.function;
    EXPECT_STREQ(setupError.c_str(), c.error) << c.function;
    if (c.ok) {
      EXPECT_EQ(object->chunkCreatedEvent.getFrameSize(), 8);
    }
  }
  CEventBase::setTolerateMissingFunctions(true);
}

TEST_F(PhysicsObjectScriptTest, ChunksReportToTheHandlerOfTheObjectTheyBrokeFrom) {
  MirtoProgram* program = load("h", kHandler);
  ASSERT_NE(program, nullptr);
  // A beam anchored at chunk 0; pieces become "Piece" objects.
  std::vector<STestChunk> chunks = chain(4, 2, 10.0f);
  chunks[0].type = 1;
  chunks[0].anchor = 1;
  for (STestChunk& c : chunks) c.reference = 1;
  const int32_t d = addDefinition("Beam", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObject* beam = makeWithEvent(d, kHandlerName);
  ASSERT_TRUE(setupResult) << setupError.c_str();
  beam->wakeUp();

  // Breaking chunk 1 makes its piece and cuts chunks 2 and 3 off as one
  // object: two events, the cut-off pair last.
  beam->getHurt(damage(10, CVector(1.5f, 0.5f, 0.5f)));
  std::vector<CPhysicsObjectBase*> all = objects();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(dataWord(program, 8), 2u);
  EXPECT_EQ(dataWord(program, 0), getActorScriptRef(beam));
  EXPECT_EQ(dataWord(program, 4), getActorScriptRef(all[2]));

  // The pair carries the beam's handler and reports its own pieces to it.
  auto* pair = static_cast<CPhysicsObject*>(all[2]);
  EXPECT_STREQ(pair->chunkCreatedEvent.getFunctionName(), kHandlerName);
  EXPECT_EQ(pair->chunkCreatedEvent.getState(), CEventBase::kScriptFunction);
  pair->getHurt(damage(10, CVector(3.5f, 0.5f, 0.5f)));
  all = objects();
  ASSERT_GT(all.size(), 3u);
  EXPECT_EQ(dataWord(program, 8), 2u + static_cast<uint32_t>(all.size() - 3));
  EXPECT_EQ(dataWord(program, 0), getActorScriptRef(pair));
  EXPECT_EQ(dataWord(program, 4), getActorScriptRef(all.back()));
}

std::string nativeSignature(const char* part) {
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    if (sig.find(part) != std::string::npos) return sig;
  }
  return {};
}

TEST_F(PhysicsObjectScriptTest, AddVelocityPushesByTheMassAndTurnsAboutTheCentreOfMass) {
  const std::string sig = nativeSignature("CPhysicsObject::addVelocity");
  ASSERT_EQ(sig, "void CPhysicsObject::addVelocity{@CPhysicsObject}(Vector,@Vector)");
  // Both functions call the method on the object in data word 0 with the
  // velocity of data 4..15; "at" passes the point of data 16..27.
  std::string body = ".data 32\n.export C \"void plain()\" plain\n.export C \"void at()\" at\n";
  const std::string setup =
      " MOV [8], @D\"__v_data\"+0\n MOV [12], @D\"__v_data\"+4\n MOV [16], @D\"__v_data\"+8\n"
      " MOV [20], @D\"__v_data\"+12\n";
  body += "plain:\n" + setup + " MOV [24], z\n CALL %N\"" + sig + "\", z, #8\n RET\n";
  body += "at:\n" + setup + " LEA [24], @D\"__v_data\"+16\n CALL %N\"" + sig + "\", z, #8\n RET\n";
  MirtoProgram* program = load("v", body);
  ASSERT_NE(program, nullptr);

  // Two chunks of mass 2: mass 4, centre of mass (1, 0.5, 0.5).
  const int32_t d = addDefinition("Crate", chain(2, 1, 10.0f), 2.0f);
  link();
  CPhysicsObjectBase* crate = makeAsleep(d);
  ASSERT_FALSE(rbBodyIsEnabled(crate->getRigidBody()));
  setDataWord(program, 0, getActorScriptRef(crate));
  setDataFloat(program, 4, 1.0f);
  setDataFloat(program, 8, 2.0f);
  setDataFloat(program, 12, 3.0f);
  String error;
  ASSERT_EQ(run("void plain()", {}, error), 1) << error.c_str();
  EXPECT_TRUE(rbBodyIsEnabled(crate->getRigidBody()));
  EXPECT_EQ(crate->getAccumulatedForce(), CVector(4, 8, 12));
  EXPECT_EQ(crate->getAccumulatedTorque(), CVector(0, 0, 0));  // linear momentum only

  // At (1, 0.5, 2.5): lever (0, 0, 2) about the centre of mass.
  CVector force, torque;
  crate->takeAccumulatedForces(force, torque, 1.0f);
  setDataFloat(program, 16, 1.0f);
  setDataFloat(program, 20, 0.5f);
  setDataFloat(program, 24, 2.5f);
  ASSERT_EQ(run("void at()", {}, error), 1) << error.c_str();
  EXPECT_EQ(crate->getAccumulatedForce(), CVector(4, 8, 12));
  EXPECT_EQ(crate->getAccumulatedTorque(), CVector(-16, 8, 0));

  // A NULL object: nothing happens and nothing is reported.
  crate->takeAccumulatedForces(force, torque, 1.0f);
  setDataWord(program, 0, 0);
  EXPECT_EQ(run("void plain()", {}, error), 1) << error.c_str();
  EXPECT_EQ(crate->getAccumulatedForce(), CVector(0, 0, 0));
}

TEST_F(PhysicsObjectScriptTest, AnUndamagedObjectSoaksUpHitsUntilTheirSumPassesTheThreshold) {
  // One chunk of 100 hit points: nothing breaks, so the hit points show
  // exactly what reached the base.
  const int32_t d = addDefinition("Drum", chain(1, 1, 100.0f));
  link();
  set.properties[0].flags = 0;
  set.properties[0].valueJ = 10.0f;
  CPhysicsObject* drum = static_cast<CPhysicsObject*>(make(d));
  ASSERT_FLOAT_EQ(drum->getHitPoints(), 100.0f);

  SDamageInfo* first = damage(4, CVector(0.5f, 0.5f, 0.5f));
  first->tail = 0;
  EXPECT_FALSE(drum->getHurt(first));
  EXPECT_EQ(first->tail, 1);
  EXPECT_FALSE(drum->getHurt(damage(4, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_FLOAT_EQ(drum->getHitPoints(), 100.0f);
  SDamageInfo* third = damage(4, CVector(0.5f, 0.5f, 0.5f));
  const uint32_t before = newDamageId();
  EXPECT_TRUE(drum->getHurt(third));
  // One hit of 12 (not 4) under a new id reached the base.
  EXPECT_FLOAT_EQ(drum->getHitPoints(), 88.0f);
  EXPECT_FLOAT_EQ(drum->accumulatedDamage, 12.0f);
  EXPECT_EQ(newDamageId(), before + 2);  // the whole hit took a fresh id
  // Damaged now: every further hit goes to the base unchanged.
  EXPECT_TRUE(drum->getHurt(damage(1, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_FLOAT_EQ(drum->getHitPoints(), 87.0f);
  EXPECT_FLOAT_EQ(drum->accumulatedDamage, 12.0f);
}

TEST_F(PhysicsObjectScriptTest, ExactlyTheThresholdPassesNothingAndOneIdCountsOnce) {
  const int32_t d = addDefinition("Drum", chain(1, 1, 100.0f));
  link();
  set.properties[0].flags = 0;
  set.properties[0].valueJ = 10.0f;
  CPhysicsObject* drum = static_cast<CPhysicsObject*>(make(d));
  SDamageInfo* hit = damage(3, CVector(0.5f, 0.5f, 0.5f));
  hit->continuousStrength = 1.0f;
  EXPECT_FALSE(drum->getHurt(hit));
  // The same id again: its strength is dropped, its continuous strength
  // counts each time.
  SDamageInfo again = *hit;
  again.strength = 3;
  EXPECT_FALSE(drum->getHurt(&again));
  EXPECT_EQ(again.strength, 0.0f);
  EXPECT_FLOAT_EQ(drum->accumulatedDamage, 5.0f);
  EXPECT_FALSE(drum->getHurt(damage(5, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_FLOAT_EQ(drum->accumulatedDamage, 10.0f);
  EXPECT_FLOAT_EQ(drum->getHitPoints(), 100.0f);
  // The sum is no longer below the threshold: the next hit goes on as it is.
  EXPECT_TRUE(drum->getHurt(damage(2, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_FLOAT_EQ(drum->getHitPoints(), 98.0f);
  EXPECT_FLOAT_EQ(drum->accumulatedDamage, 10.0f);

  // Threshold 0: straight to the base.
  CPhysicsObject* plain = static_cast<CPhysicsObject*>(make(d));
  set.properties[0].valueJ = 0.0f;
  EXPECT_TRUE(plain->getHurt(damage(2, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_FLOAT_EQ(plain->getHitPoints(), 98.0f);
}

}  // namespace
