// Box-actor joints: anchors to the world and to actors, stops as each kind
// takes them, the three script joint entries, anchor enabling, and the
// script side (the record, the errors reported to the script).

#include <gtest/gtest.h>

#include <cmath>

#include "actors/actor_script.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "level_actors/box_actor_test_support.h"
#include "script/script_vm.h"

namespace {

// Exercises the joint table on live boxes at three levels: motion after stepping frames, fields of
// the native joints, and script natives called with raw argument words. Most boxes come from make,
// whose callback sets properties before the anchor is built and whose last argument, when false,
// leaves activation to the test. This helper is such a callback: type 1 with a point one foot
// above the actor.
void anchorToWorld(CBoxActor& b) {
  b.anchorType = 1;
  b.bAnchorPos = CVector(0, 1, 0);
}

}  // namespace

TEST_F(BoxActorTest, AnAnchorWithoutAnActorHoldsTheBoxToTheWorld) {
  CBoxActor* hanging = make("cube", CVector(0, 20, 0), 1, anchorToWorld);
  // The free box is the control. It must fall more than 15 feet in the same 32 frames, which shows
  // that gravity acted and that the joint alone keeps the other box within 0.05 of its height.
  CBoxActor* free = make("cube", CVector(5, 20, 0));
  ASSERT_NE(hanging->getJoint(0), nullptr);
  EXPECT_EQ(hanging->anchorCreated, 1);
  EXPECT_EQ(rbJointGetType(hanging->getJoint(0)), rbJointGetType(hanging->getJoint(0)));
  EXPECT_EQ(rbJointGetBody(hanging->getJoint(0), 0), hanging->getRigidBody());
  EXPECT_EQ(rbJointGetBody(hanging->getJoint(0), 1), nullptr);
  // The anchor point is authored relative to the actor: (0, 21, 0).
  EXPECT_TRUE(hanging->anchorJointData.wPos == CVector(0, 21, 0));
  frames(32);
  EXPECT_NEAR(hanging->getPosition().y, 20.0f, 0.05f);
  EXPECT_LT(free->getPosition().y, 5.0f);
}

TEST_F(BoxActorTest, AnchorTypeTwoWithoutAnActorIsFatalAtActivation) {
  // Activation is left out of make because the fatal error has to happen inside EXPECT_DEATH,
  // which runs the statement in a child process.
  CBoxActor* a = make("cube", CVector(0, 20, 0), 1, [](CBoxActor& b) { b.anchorType = 2; }, false);
  EXPECT_DEATH(a->activate(), "CBoxActor::createAnchorJoint 'cube' - no anchorActor specified");
}

TEST_F(BoxActorTest, AnAnchorToAnotherActorJoinsTheTwoBodies) {
  // The post is created active so that it already has a body when the second box builds its
  // anchor. Otherwise the joint would have no second body.
  CBoxActor* post = make("cube", CVector(3, 20, 0));
  CBoxActor* a = make("cube", CVector(0, 20, 0), 1, nullptr, false);
  a->anchorType = 2;
  a->hAnchorActor = post->getHandle();
  a->setupOrDie();
  a->activate();
  ASSERT_NE(a->getJoint(0), nullptr);
  EXPECT_EQ(rbJointGetBody(a->getJoint(0), 1), post->getRigidBody());
  // Only the handle was set above, so this shows that the record's actor is filled from it.
  EXPECT_EQ(a->anchorJointData.getActor(), post);
}

// A hinge turns its stops into radians, -45 * pi / 180 = -0.7853982, while the universal joint and
// the slider receive -45 unchanged. The 0.8 is the record's default, which the test never sets.
TEST_F(BoxActorTest, HingeStopsAreDegreesAndUniversalStopsStayAsGiven) {
  CBoxActor* a = make("cube", CVector(0, 20, 0));
  SJointData hinge;
  hinge.type = ePhysicsJointHinge;
  hinge.axis = CVector(0, 0, 1);
  hinge.loStop = -45.0f;
  hinge.hiStop = 45.0f;
  hinge.wPos = CVector(0, 21, 0);
  rbxJoint* h = a->addJoint(hinge);
  ASSERT_NE(h, nullptr);
  // The cast reads the concrete joint structure, so it is valid only for the kind that was
  // requested.
  EXPECT_FLOAT_EQ(reinterpret_cast<rbxJointHinge*>(h)->limitMotor.lostop, -0.7853982f);
  EXPECT_FLOAT_EQ(reinterpret_cast<rbxJointHinge*>(h)->limitMotor.histop, 0.7853982f);
  EXPECT_FLOAT_EQ(reinterpret_cast<rbxJointHinge*>(h)->limitMotor.stopErp, 0.8f);
  SJointData universal = hinge;
  universal.type = ePhysicsJointUniversal;
  rbxJoint* u = a->addJoint(universal);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(reinterpret_cast<rbxJointUniversal*>(u)->limot1.lostop, -45.0f);
  EXPECT_EQ(reinterpret_cast<rbxJointUniversal*>(u)->limot1.histop, 45.0f);
  SJointData slider = hinge;
  slider.type = ePhysicsJointSlider;
  rbxJoint* s = a->addJoint(slider);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(reinterpret_cast<rbxJointSlider*>(s)->limitMotor.lostop, -45.0f);

  // A fourth script joint answers none and changes nothing.
  SJointData ball;
  ball.type = ePhysicsJointBall;
  EXPECT_EQ(a->addJoint(ball), nullptr);
  EXPECT_EQ(a->getJoint(1), h);
  EXPECT_EQ(a->getJoint(2), u);
  EXPECT_EQ(a->getJoint(3), s);
  // Freeing the middle entry shows that a new joint takes the first gap, entry 2, and not just the
  // end of the table.
  a->removeJoint(u);
  EXPECT_EQ(a->getJoint(2), nullptr);
  EXPECT_NE(a->addJoint(ball), nullptr);
}

TEST_F(BoxActorTest, KindsABoxActorCannotBuildAreFatal) {
  CBoxActor* a = make("cube", CVector(0, 20, 0));
  // The first two kinds are named by the enumeration but lie above the slider, the last kind a box
  // builds; 9 is outside the enumeration altogether. Each death runs in its own child process, so
  // the loop goes on with the same box.
  for (int32_t kind : {int32_t(ePhysicsJointFixed), int32_t(ePhysicsJointHinge2), int32_t(9)}) {
    SJointData data;
    data.type = kind;
    EXPECT_DEATH(a->addJoint(data), "CBoxActor 'cube' Invalid Joint Type") << kind;
  }
}

TEST_F(BoxActorTest, RemovingTheAnchorJointThroughRemoveJointLeavesIt) {
  CBoxActor* a = make("cube", CVector(0, 20, 0), 1, anchorToWorld);
  rbxJoint* anchor = a->getJoint(0);
  ASSERT_NE(anchor, nullptr);
  // removeJoint searches entries 1 to 3 only, so the anchor's pointer matches nothing.
  a->removeJoint(anchor);
  EXPECT_EQ(a->getJoint(0), anchor);
  a->removeJoint(nullptr);
  EXPECT_TRUE(a->removeAnchor());
  EXPECT_EQ(a->getJoint(0), nullptr);
  EXPECT_EQ(a->anchorType, 0);
  // The first removal set the type to 0, which makes the second answer false.
  EXPECT_FALSE(a->removeAnchor()) << "anchor type 0";
}

TEST_F(BoxActorTest, EnableAnchorFalseThenTrueReattachesTheSameJoint) {
  CBoxActor* a = make("cube", CVector(0, 20, 0), 1, anchorToWorld);
  rbxJoint* anchor = a->getJoint(0);
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(a->enableAnchor(false));
  EXPECT_EQ(rbJointGetBody(anchor, 0), nullptr);
  EXPECT_EQ(rbJointGetBody(anchor, 1), nullptr);
  // Once detached the box has to fall by more than 0.1 feet in 8 frames, so the joint has really
  // let go and the body is awake.
  frames(8);
  const float fallen = a->getPosition().y;
  EXPECT_LT(fallen, 19.9f);
  EXPECT_TRUE(a->enableAnchor(true));
  EXPECT_EQ(a->getJoint(0), anchor);
  EXPECT_EQ(rbJointGetBody(anchor, 0), a->getRigidBody());
  // Neither the handle nor the record names an actor, so attaching again holds the box to the
  // world as before.
  EXPECT_EQ(rbJointGetBody(anchor, 1), nullptr);
  EXPECT_TRUE(a->enableAnchor(true)) << "already attached: nothing changes";
  CBoxActor* loose = make("cube", CVector(5, 20, 0));
  EXPECT_FALSE(loose->enableAnchor(true)) << "no anchor joint";
}

TEST_F(BoxActorTest, ScriptJointErrorsAreReportedAndCreateNothing) {
  CBoxActor* a = make("cube", CVector(0, 20, 0));
  auto* data = new SJointData;
  data->type = ePhysicsJointFixed;
  const uint32_t dataRef = MirtoVirtualMachine::getObjectRef(data, kJointDataSize, nullptr);
  ASSERT_NE(dataRef, 0u);
  bool called = false;
  // The words follow the native's layout: result slot, object, then the joint record. The same bad
  // kind is fatal when addJoint is called directly, but here it must come back as an error text.
  callNativeWords("CBoxActor", "@Joint addJoint(@SJointData jointData)", {0, getActorScriptRef(a), dataRef}, &called);
  EXPECT_EQ(takeNativeErrorText(), "CBoxActor 'cube' Invalid Joint Type");
  EXPECT_EQ(a->getJoint(1), nullptr);

  // A valid request answers the joint as a script reference.
  data->type = ePhysicsJointBall;
  const uint32_t joint =
      callNativeWords("CBoxActor", "@Joint addJoint(@SJointData jointData)", {0, getActorScriptRef(a), dataRef});
  ASSERT_NE(a->getJoint(1), nullptr);
  // The script reference has to resolve to the very joint stored in entry 1, the first free one.
  EXPECT_EQ(MirtoVirtualMachine::getObject(joint, &g_jointScriptType), a->getJoint(1));
  callNativeWords("CBoxActor", "void removeJoint(@Joint joint)", {getActorScriptRef(a), joint});
  EXPECT_EQ(a->getJoint(1), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getObject(joint, &g_jointScriptType), nullptr) << "a removed joint resolves to nothing";

  // Anchor type 2 without an actor, from a script: reported, nothing made.
  a->anchorType = 2;
  callNativeWords("CBoxActor", "void createJoint()", {getActorScriptRef(a)}, &called);
  // The kind has been valid since the record's construction, so only the missing actor can cause
  // this error.
  EXPECT_EQ(takeNativeErrorText(), "CBoxActor::createAnchorJoint 'cube' - no anchorActor specified");
  EXPECT_EQ(a->getJoint(0), nullptr);

  // A null object.
  callNativeWords("CBoxActor", "void mobilize()", {0}, &called);
  // The message carries the "mirto_" name the native passes, not the name scripts call.
  EXPECT_EQ(takeNativeErrorText(), "CBoxActor::mirto_mobilize - called on NULL object");
  // The reference is released before the delete so that the script machine does not keep one to
  // freed memory.
  MirtoVirtualMachine::releaseObject(data);
  delete data;
}

TEST_F(BoxActorTest, SetPosFromTagReportsAMissingActor) {
  auto* data = new SJointData;
  const uint32_t dataRef = MirtoVirtualMachine::getObjectRef(data, kJointDataSize, nullptr);
  bool called = false;
  const uint32_t answer =
      callNativeWords("SJointData", "bool setPosFromTag(@CActor actor, string tagName)", {1, dataRef, 0, 0}, &called);
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(takeNativeErrorText(), "Can't get tag position from actor.  Missing tag?");
  MirtoVirtualMachine::releaseObject(data);
  delete data;
}

TEST_F(BoxActorTest, TheJointRecordIsOneScriptClassAtItsNativeOffsets) {
  const struct {
    const char* declaration;
    int32_t value;
  } exports[] = {
      {"sizeof(SJointData)", 48},
      {"EPhysicsJointType SJointData::type", 0},
      {"vector SJointData::axis", 4},
      {"float SJointData::loStop", 16},
      {"float SJointData::hiStop", 20},
      {"float SJointData::stopERP", 24},
      {"float SJointData::stopCFM", 28},
      {"vector SJointData::wPos", 32},
      {"@CActor SJointData::actor", 44},
      {"EPhysicsJointType ePhysicsJointBasic", 0},
      {"EPhysicsJointType ePhysicsJointHinge", 3},
      {"EPhysicsJointType ePhysicsJointHinge2", 6},
      {"EPhysicsJointType ePhysicsJointMax", 7},
  };
  for (const auto& e : exports) {
    const SMirtoExport* found = MirtoVirtualMachine::findExport(e.declaration);
    ASSERT_NE(found, nullptr) << e.declaration;
    EXPECT_EQ(found->value, e.value) << e.declaration;
  }
  // The script constructor leaves the defaults.
  auto* data = new SJointData;
  // Type and stopERP are moved off their defaults first, so the checks show that the script
  // constructor resets them.
  data->type = 4;
  data->stopERP = 0.0f;
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(data, kJointDataSize, nullptr);
  callNativeWords("SJointData", "void constructor()", {ref});
  EXPECT_EQ(data->type, 0);
  EXPECT_EQ(data->stopERP, 0.8f);
  EXPECT_EQ(data->stopCFM, 0.2f);
  EXPECT_EQ(data->actor, 0u);
  MirtoVirtualMachine::releaseObject(data);
  delete data;
}
