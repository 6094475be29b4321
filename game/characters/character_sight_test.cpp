// Tests of the character's head look, sight and talking on the character
// course (its walled room stands at x -50..-20, z -30..30, walls 10 high).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "base/io/memory_stream.h"
#include "characters/character_animation_fixture.h"
#include "collision/collision_query.h"
#include "gamebase/game_base.h"
#include "script/script_assembler.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"
#include "sound/dialog_database.h"
#include "sound/sound_handle.h"
#include "sound/sound_test_fixture.h"
#include "world/portal_set.h"

namespace {

using CharacterSight = CCharacterAnimationTest;
using CharacterSightDeathTest = CCharacterAnimationTest;

constexpr float kDegree = 3.14159265f / 180.0f;

float wordFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

/// A point at distance d and relative yaw (degrees, positive to the right)
/// from a character at p facing yaw (radians).
CVector around(const CVector& p, float yaw, float relativeDegrees, float d) {
  const float a = yaw + relativeDegrees * kDegree;
  return CVector(p.x + std::sin(a) * d, p.y, p.z + std::cos(a) * d);
}

CEulerAngles headAngles(CAnimCharacter* c) {
  CEulerAngles e;
  CQuaternion::toEulerAngles(e, c->instance().getBoneRotation(c->headLookBone));
  return e;
}

TEST_F(CharacterSight, TheHeadTurnsByTheWeightAndTiltsPastThirtyDegrees) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  ASSERT_EQ(c->headLookBone, 3);
  CDeformableModelInstance& instance = c->instance();
  const CQuaternion rest(1, 0, 0, 0);

  instance.setBoneRotation(3, rest);
  c->lookModeFlags = 1;
  c->setHeadLookAngles(0.5f, 1.0f, 0.0f);
  c->applyLookAt();
  EXPECT_NEAR(headAngles(c).y, 0.5f, 1e-5f);

  // 90 degrees with every mode at full weight: (90 - 30) / 10 = 6 degrees.
  instance.setBoneRotation(3, rest);
  c->lookModeFlags = 7;
  c->setHeadLookAngles(1.0f, 90.0f * kDegree, 0.0f);
  c->applyLookAt();
  EXPECT_NEAR(headAngles(c).y, 90.0f * kDegree, 1e-4f);
  EXPECT_NEAR(headAngles(c).z, 6.0f * kDegree, 1e-4f);

  instance.setBoneRotation(3, rest);
  c->setHeadLookAngles(1.0f, -50.0f * kDegree, 0.2f);
  c->applyLookAt();
  EXPECT_NEAR(headAngles(c).z, -2.0f * kDegree, 1e-4f);
  EXPECT_NEAR(headAngles(c).x, 0.2f, 1e-4f);

  // No weight or no modes: the bone is left alone.
  instance.setBoneRotation(3, rest);
  c->setHeadLookAngles(0.0f, 1.0f, 0.0f);
  c->applyLookAt();
  c->lookModeFlags = 0;
  c->setHeadLookAngles(1.0f, 1.0f, 0.0f);
  c->applyLookAt();
  EXPECT_EQ(instance.getBoneRotation(3).w, 1.0f);
}

TEST_F(CharacterSightDeathTest, LookingWithoutAHeadBoneIsFatal) {
  openWith(1, {});
  CCharacter* c = walker(0);
  c->setHeadLookAngles(0.5f, 0.0f, 0.0f);
  EXPECT_DEATH(c->applyLookAt(), "CCharacter::applyLookAt - never set lookAtHeadBone for actor Walker0");
}

TEST_F(CharacterSight, TheFieldOfViewIsTheAngleEitherSideOfAhead) {
  openWith(2, {});
  CCharacter* eye = walker(0);
  CCharacter* other = walker(1);
  const CVector at(-80, 0, -60);
  place(eye, at, 0.3f);
  struct SCase {
    float relative;
    float fieldOfView;
    bool sees;
  };
  const SCase cases[] = {{60.0f, 45.0f, false}, {60.0f, 90.0f, true},   {-60.0f, 45.0f, false},
                         {30.0f, 45.0f, true},  {180.0f, 170.0f, false}, {180.0f, 360.0f, true},
                         {-120.0f, 360.0f, true}};
  for (const SCase& k : cases) {
    place(other, around(at, 0.3f, k.relative, 10.0f), 0.0f);
    EXPECT_EQ(eye->canSeeActor(other, k.fieldOfView), k.sees) << k.relative << " within " << k.fieldOfView;
  }
  EXPECT_FALSE(eye->canSeeActor(nullptr, 360.0f));
}

TEST_F(CharacterSight, AWallBlocksSightUnlessTheTwoAreCloserThanOne) {
  openWith(2, {});
  CCharacter* eye = walker(0);
  CCharacter* other = walker(1);
  // Inside the room by its north wall (z 30), looking out.
  place(eye, CVector(-35, 0, 29.6f), 0.0f);
  place(other, CVector(-35, 0, 40), 0.0f);
  EXPECT_FALSE(eye->canSeeActor(other, 360.0f));
  place(other, CVector(-35, 0, 32), 0.0f);  // its box from z 31: 1.4 from the eye
  EXPECT_FALSE(eye->canSeeActor(other, 360.0f));
  place(other, CVector(-35, 0, 30.4f), 0.0f);  // its box holds the eye
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  // Inside the room nothing is between.
  place(other, CVector(-35, 0, 0), 0.0f);
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  EXPECT_TRUE(other->canSeeActor(eye, 360.0f));

  // Points: the wall between, or open floor.
  EXPECT_FALSE(eye->canSeePoint(CVector(-35, 5.5f, 50)));
  EXPECT_TRUE(eye->canSeePoint(CVector(-35, 5.5f, 0)));
  EXPECT_TRUE(eye->canSeePoint(CVector(-35, 5.5f, 30.0f)));  // within 0.6 of the point's end
}

/// A prop that answers every query with its box (characters refuse sight
/// queries; props do not).
class CSightBox : public CTestProp {
 public:
  bool collidesWith(ICollisionQuery* query) override {
    CXform frame;
    getTransform(frame);
    return query->collideBox(this, box, frame);
  }
  CBoundingBox box{CVector(-2, 0, -2), CVector(2, 8, 2)};
};

CSightBox* addSightBox(CTestGame& game, const char* name, const CVector& at) {
  auto* box = new CSightBox();
  box->setName(name);
  box->setBounds(box->box);
  box->setFlags(box->getFlags() | kActorFlagCollidable);
  game.registerActor(box);
  FastString error;
  CStrList warnings;
  EXPECT_TRUE(box->runSetup(error, &warnings)) << error.c_str();
  CMatrix identity;
  identity.identity();
  box->warpTo(at, identity);
  box->setEnabled(true);
  return box;
}

// Characters never answer line-of-sight queries: neither the two's own
// capsules (the eye lies inside the looker's, the target on the other's)
// nor a third character standing between block sight; a prop between does.
// A prop as the target is left out of its own query, although the segment
// ends inside its box.
TEST_F(CharacterSight, SightQueriesPassCharactersAndIgnoreTheTarget) {
  openWith(0, {"Eye", "Other", "Between"});
  CAnimCharacter* eye = animated("Eye");
  CAnimCharacter* other = animated("Other");
  CAnimCharacter* between = animated("Between");
  place(eye, CVector(-35, 0, -20), 0.0f);
  // Touching: the capsules (r 1.0) overlap, yet eye and target are at
  // least 1.0 apart, so the near rule does not answer.
  place(other, CVector(-35, 0, -18.4f), 0.0f);
  place(between, CVector(-35, 0, 10), 0.0f);
  CVector head;
  eye->getAimPoint(head);
  const float front = -18.4f + other->getBounds().min.z;
  ASSERT_GE(head.z, -20.0f);
  ASSERT_GE(front - head.z, 1.0f) << "the near rule would answer";
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  EXPECT_TRUE(other->canSeeActor(eye, 360.0f));

  place(other, CVector(-35, 0, 0), 0.0f);
  place(between, CVector(-35, 0, -10), 0.0f);
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  EXPECT_TRUE(eye->canSeePoint(CVector(-35, 5.5f, 0)));

  CSightBox* wall = addSightBox(*game, "Wall", CVector(-35, 0, -10));
  EXPECT_FALSE(eye->canSeeActor(other, 360.0f));
  EXPECT_FALSE(eye->canSeePoint(CVector(-35, 5.5f, 0)));
  wall->warpTo(CVector(-45, 0, -10), wall->dirMat);
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));

  // A prop target standing higher is aimed at its bounds centre, inside its
  // own box: the query without the target ignored hits it.
  CSightBox* target = addSightBox(*game, "Target", CVector(-35, 0.5f, 0));
  CVector from;
  eye->getAimPoint(from);
  const CVector centre = target->getBoundsCentre();
  ASSERT_EQ(centre, CVector(-35, 4.5f, 0));
  CCollisionInfo query;
  query.setSegment(from, centre);
  query.collisionClass = kCollisionClassLineOfSight;
  query.firstHitOnly = true;
  query.ignoreActor(eye);
  EXPECT_TRUE(gPortalSet->collide(query));
  EXPECT_TRUE(eye->canSeeActor(target, 360.0f));
}

TEST_F(CharacterSight, AHigherCharacterIsSeenAtItsRaisedBoundsCentre) {
  openWith(2, {});
  CCharacter* eye = walker(0);
  CCharacter* other = walker(1);
  // The other stands on the 10-foot ledge (its face at z 20): the target is
  // its bounds centre raised by 1.0, 14 high. From the eye (5.5 high at
  // z 10) the line to z 21 crosses the face at 13.2, above the edge...
  place(eye, CVector(80, 0, 10), 0.0f);
  place(other, CVector(80, 10, 21), 0.0f);
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  // ... and to z 40 at 8.3, into the face.
  place(other, CVector(80, 10, 40), 0.0f);
  EXPECT_FALSE(eye->canSeeActor(other, 360.0f));
}

TEST_F(CharacterSight, ACharacterInNoRoomSeesNothing) {
  openWith(2, {});
  CCharacter* eye = walker(0);
  CCharacter* other = walker(1);
  place(eye, CVector(-80, 0, 0), 0.0f);
  place(other, CVector(-80, 0, 5), 0.0f);
  ASSERT_GT(eye->getRoomCount(), 0);
  EXPECT_TRUE(eye->canSeeActor(other, 360.0f));
  eye->setRoomList(nullptr, 0);
  EXPECT_FALSE(eye->canSeeActor(other, 360.0f));
}

TEST_F(CharacterSight, HeadLookScoresTheCharactersInSight) {
  EXPECT_NEAR(CCharacter::headLookScore(10.0f, false), 200.0f / 30.0f, 1e-5f);
  EXPECT_NEAR(CCharacter::headLookScore(10.5f, true), 1.1f * 200.0f / 30.5f, 1e-5f);

  // The looker stands in the room 8 feet from its east wall (x -20), facing
  // +x; 29 walkers fill the character list of 30.
  openWith(29, {"Looker"});
  CAnimCharacter* looker = animated("Looker");
  const CVector at(-28, 0, 0);
  const float east = 90.0f * kDegree;
  place(looker, at, east);
  for (int32_t i = 0; i < 29; ++i) place(walker(i), CVector(-40.0f, 0.0f, -25.0f + 1.7f * i), 0.0f);  // behind
  place(walker(0), around(at, east, 40.0f, 10.0f), 0.0f);   // best
  place(walker(1), around(at, east, -45.0f, 10.5f), 0.0f);  // second
  place(walker(2), around(at, east, 0.0f, 9.0f), 0.0f);     // beyond the wall
  place(walker(3), around(at, east, 80.0f, 6.0f), 0.0f);    // too far aside
  place(walker(4), around(at, east, 180.0f, 4.0f), 0.0f);   // behind the head
  place(walker(5), around(at, east, 10.0f, 5.0f), 0.0f);    // dead
  walker(5)->deathState = kDeathStateDead;
  ASSERT_TRUE(game->setHero(looker, 0));
  services.roomCount = 1;
  services.roomCentre[0] = at;
  game->buildActiveSetActorList();
  game->updateSetActors();
  ASSERT_EQ(game->getCharacterSlotCount(), 30 - 1);  // the dead one is not listed
  looker->updateBones();

  const float dt = 0.1f;
  looker->updateHeadLook(dt, nullptr, nullptr);
  EXPECT_EQ(looker->lookActor, walker(0));
  EXPECT_GE(looker->lookRepickTimer, 1.0f);
  EXPECT_LE(looker->lookRepickTimer, 2.0f);
  EXPECT_FLOAT_EQ(looker->lookWeight, 0.2f);
  EXPECT_NEAR(looker->lookYaw, 0.05f * 40.0f * kDegree, 2e-4f);

  // The current look actor counts 1.1 times: the second is kept once chosen.
  looker->lookActor = walker(1);
  looker->lookRepickTimer = 0.0f;
  looker->updateHeadLook(dt, nullptr, nullptr);
  EXPECT_EQ(looker->lookActor, walker(1));

  // While the timer runs the actor stays; a point replaces any actor.
  looker->updateHeadLook(dt, nullptr, nullptr);
  EXPECT_EQ(looker->lookActor, walker(1));
  const CVector point = around(at + CVector(0, 6, 0), east, -20.0f, 5.0f);
  looker->updateHeadLook(dt, &point, nullptr);
  EXPECT_EQ(looker->lookActor, nullptr);
  EXPECT_LT(looker->lookYaw, 0.0f);

  // Switched off, the weight falls by dt / 0.2 and reaches 0 with the angles.
  looker->lookWeight = 0.8f;
  looker->updateHeadLook(dt, nullptr, nullptr, true);
  EXPECT_FLOAT_EQ(looker->lookWeight, 0.3f);
  EXPECT_NE(looker->lookYaw, 0.0f);
  looker->updateHeadLook(dt, nullptr, nullptr, true);
  EXPECT_EQ(looker->lookWeight, 0.0f);
  EXPECT_EQ(looker->lookYaw, 0.0f);
  EXPECT_EQ(looker->lookActor, nullptr);
}

// ---------------------------------------------------------------- talking

void startTalkWorld(CSoundTestWorld& world) {
  CSoundBinaryTestWriter writer;
  STestSoundDefinition talk = makeTestDefinition("talk", {makeTestSound("line")});
  talk.is3D = 1;
  talk.minDistance = 5.0f;
  talk.maxDistance = 50.0f;
  writer.definitions = {talk};
  world.writeBinary(writer);
  world.writeSample("line.smp", makeTestPcmSample(33075));  // 1.5 s at 22,050 per second
  ASSERT_TRUE(world.startEngine());
}

TEST_F(CharacterSight, ATalkHoldsTheProcessRadiusWhileItsSoundPlays) {
  openWith(1, {});
  CCharacter* c = walker(0);
  CSoundTestWorld world;
  startTalkWorld(world);
  HSound talk;
  ASSERT_TRUE(talk.cache("talk"));
  EXPECT_FLOAT_EQ(c->startTalk(talk), 1.5f);
  EXPECT_EQ(c->getProcessRadius(), 1e30f);
  const float dt = 1.0f / 30.0f;
  for (int32_t i = 0; i < 44; ++i) {
    world.frame(dt);
    c->animate(dt);
  }
  EXPECT_EQ(c->getProcessRadius(), 1e30f);
  EXPECT_GT(c->talkTimeLeft, 0.0f);
  for (int32_t i = 0; i < 4; ++i) {
    world.frame(dt);
    c->animate(dt);
  }
  EXPECT_EQ(c->getProcessRadius(), 250.0f);
  EXPECT_EQ(c->talkTimeLeft, 0.0f);

  // A sound that reports no time (nothing cached) leaves the radius; so
  // does a dead character, which does not talk at all.
  HSound none;
  EXPECT_EQ(c->startTalk(none), 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);
  c->deathState = kDeathStateDead;
  EXPECT_EQ(c->startTalk(talk), 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);
  c->deathState = kDeathStateAlive;

  // Stopping ends the talk at once.
  EXPECT_FLOAT_EQ(c->startTalk(talk), 1.5f);
  c->stopTalk();
  EXPECT_EQ(c->talkTimeLeft, 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);
}

// The script's "startTalking" finds its line in the dialog databases of the
// loaded scripts; the line's voice is the sound named by its tag.
TEST_F(CharacterSight, StartTalkingPlaysTheDialogLineOfItsTag) {
  openWith(1, {});
  CCharacter* c = walker(0);
  registerDialogDatabaseScriptClass();
  CSoundTestWorld world;
  startTalkWorld(world);
  ASSERT_TRUE(world.writeFile("world/en/t.txt", "talk, Over here!\n"));
  std::string text;
  std::string problem;
  ASSERT_TRUE(CMirtoAssembler::assemble(R"asm(
.data 4
.export C "void __t_init()" init
init:
  RET
)asm",
                                        text, problem))
      << problem;
  String error;
  MirtoProgram* program = MirtoVirtualMachine::addProgram("t", "", error);
  ASSERT_NE(program, nullptr) << error.c_str();
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  ASSERT_TRUE(program->loadFromStream(&stream, "t.mirto", error)) << error.c_str();

  const uint32_t self = getActorScriptRef(c);
  const char* declaration = "float startTalking(String dbEntryTag)";
  const CMirtoString missing(String("silence"));
  EXPECT_EQ(wordFloat(callNativeWords("CCharacter", declaration, {0, self, missing.value()})), 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);

  const CMirtoString tag(String("talk"));
  EXPECT_FLOAT_EQ(wordFloat(callNativeWords("CCharacter", declaration, {0, self, tag.value()})), 1.5f);
  EXPECT_TRUE(c->talkSound.isValid());
  EXPECT_EQ(c->getProcessRadius(), 1e30f);
  const float dt = 1.0f / 30.0f;
  for (int32_t i = 0; i < 40; ++i) {
    world.frame(dt);
    c->animate(dt);
  }
  EXPECT_GT(c->talkSound.getPlaySeconds(), 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 1e30f);
  for (int32_t i = 0; i < 8; ++i) {
    world.frame(dt);
    c->animate(dt);
  }
  EXPECT_EQ(c->talkTimeLeft, 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);
}

}  // namespace
