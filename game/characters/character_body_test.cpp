#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actors/damage_info.h"
#include "base/jobs/job_queue.h"
#include "characters/character_fixture.h"
#include "characters/mallard.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "entity/startup_registrations.h"
#include "level_actors/platform.h"
#include "physics/actor_physics.h"
#include "physics/contacts.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "set_writer/character_course.h"
#include "softbody/soft_body_sim.h"

namespace cc = character_course;

namespace {

float linearParam(const CCharacter* c, int32_t axis, int32_t param) {
  return rbJointGetLMotorParam(c->linearMotor, (axis << 8) | param);
}
float angularParam(const CCharacter* c, int32_t axis, int32_t param) {
  return rbJointGetAMotorParam(c->angularMotor, (axis << 8) | param);
}
CVector bodyPosition(const CCharacter* c) {
  const float* p = rbBodyGetPosition(c->rigidBody);
  return CVector(p[0], p[1], p[2]);
}

// Scenes whose characters have a body in the main physics world, stepped
// by the physics manager's frame calls.
class CCharacterBodyTest : public CCharacterSceneTest {
 protected:
  void SetUp() override {
    CCharacterSceneTest::SetUp();
    startScenePhysics();
  }
  void TearDown() override {
    CPhysics::instance().waitForJobs();
    CCharacterSceneTest::TearDown();
    stopScenePhysics();
  }
  /// What the game does on the main thread after the physics step: hands
  /// each actor its queued contacts.
  void deliverContacts() { game->processQueuedContacts(); }
  CWalkerCharacter* withBody(int32_t index, const CVector& at) {
    CWalkerCharacter* c = walker(index);
    place(c, at);
    EXPECT_TRUE(c->createPhysics());
    EXPECT_TRUE(c->createCollisionGeom());
    return c;
  }
  void physicsFrame() {
    CPhysics& p = CPhysics::instance();
    p.beginFrameJobs();
    p.frameUpdate();
  }
};

TEST_F(CCharacterBodyTest, TheBodySitsAtTheCentreOfMassWithTheCharactersWeight) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  ASSERT_NE(c->rigidBody, nullptr);
  EXPECT_EQ(c->getBody(0), c->physicsBody);
  EXPECT_EQ(c->centerOfMassOffset(), CVector(0, 3.0f, 0));
  EXPECT_EQ(bodyPosition(c), CVector(cc::kOpenLaneX, 3.0f, 0.0f));
  EXPECT_NEAR(c->physicsBody->getMass(), 0.2f, 1e-6f);
  EXPECT_FALSE(rbBodyIsLocked(c->rigidBody));
}

// The simulated path only sets the motors: targets d x k plus the
// platform's velocity, horizontal force f / k with the 4.0 floor, vertical
// 2e / k or 0.5e / k above e = 1.
TEST_F(CCharacterBodyTest, MotorTargetsAndForces) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  const float k = CPhysics::instance().getHalfSimRate();
  ASSERT_EQ(k, 30.0f);
  const CVector start = c->getPosition();

  c->CollisionDetection(CVector(0, 0, 0.1f));
  EXPECT_EQ(c->getPosition(), start);  // the body moves it, not the sweep
  EXPECT_FLOAT_EQ(linearParam(c, 2, kParamVel), 0.1f * k);
  EXPECT_EQ(linearParam(c, 0, kParamVel), 0.0f);
  EXPECT_FLOAT_EQ(linearParam(c, 0, kParamFMax), 4.0f / k);
  EXPECT_FLOAT_EQ(linearParam(c, 2, kParamFMax), 4.0f / k);
  EXPECT_EQ(linearParam(c, 1, kParamFMax), 0.0f);
  EXPECT_EQ(linearParam(c, 1, kParamLoStop), -INFINITY);

  struct SCase {
    CVector d;
    CVector bodyVelocity;
    CVector platform;
    CVector target;
    float horizontal;
    float vertical;
  };
  const SCase cases[] = {
      {{0, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 15.0f}, 15.0f / k, 0.0f},
      {{0, 0, 0.1f}, {0, 3.0f, 0}, {0, 0, 0}, {0, 0, 3.0f}, 4.0f / k, 0.5f * 3.0f / k},
      {{0, 0, 0}, {0, 3.0f, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, 2.0f * 3.0f / k},
      {{0, 0, 0}, {6.0f, 0.5f, 8.0f}, {0, 0, 0}, {0, 0, 0}, 10.0f / k, 0.0f},
      {{0, 0, 0}, {0, 0, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}, 4.0f / k, 0.0f},
  };
  for (const SCase& t : cases) {
    rbBodySetLinearVel(c->rigidBody, t.bodyVelocity.x, t.bodyVelocity.y, t.bodyVelocity.z);
    c->platformVelocity = t.platform;
    c->CollisionDetection(t.d);
    EXPECT_FLOAT_EQ(linearParam(c, 0, kParamVel), t.target.x);
    EXPECT_FLOAT_EQ(linearParam(c, 1, kParamVel), t.target.y);
    EXPECT_FLOAT_EQ(linearParam(c, 2, kParamVel), t.target.z);
    EXPECT_FLOAT_EQ(linearParam(c, 0, kParamFMax), t.horizontal);
    EXPECT_FLOAT_EQ(linearParam(c, 1, kParamFMax), t.vertical);
    EXPECT_EQ(c->platformVelocity, CVector(0, 0, 0));
  }

  // Turning adds turnRate x k x 0.6666 to the first angular target.
  c->turnRate = 0.3f;
  c->updateMovement();
  const float first = 0.3f * (k * 0.6666f);
  EXPECT_EQ(angularParam(c, 0, kParamVel), first);
  EXPECT_EQ(angularParam(c, 0, kParamFMax), 10000.0f);
  EXPECT_EQ(angularParam(c, 1, kParamFMax), 0.0f);
  EXPECT_EQ(angularParam(c, 1, kParamHiStop), 0.0f);
  EXPECT_EQ(c->turnRate, 0.0f);
  c->turnRate = 0.3f;
  c->updateMovement();
  EXPECT_EQ(angularParam(c, 0, kParamVel), first + 0.3f * (k * 0.6666f));
}

// Stepped by the physics manager the body follows its target and stays
// upright; the character follows the body.
TEST_F(CCharacterBodyTest, TheBodyFollowsAndStaysUpright) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 10.0f, 0.0f));
  const CVector start = bodyPosition(c);
  for (int32_t i = 0; i < 30; ++i) {
    c->CollisionDetection(CVector(0, 0, 0.1f));
    c->turnRate = 0.02f;
    c->updateMovement();
    physicsFrame();
  }
  // Far below its target speed the motor pushes with its whole force f / k
  // = 4 / 30 on a mass of 0.2: each half-step of 1/60 s adds (4/30) / 0.2 / 60
  // to the speed before the body moves by it, so after 60 half-steps the body
  // has moved that gain x (1/60) x (1 + 2 + ... + 60).
  const float gain = (4.0f / 30.0f) / 0.2f / 60.0f;
  const CVector moved = bodyPosition(c) - start;
  EXPECT_NEAR(moved.z, gain / 60.0f * (60.0f * 61.0f / 2.0f), 2e-3f);
  EXPECT_NEAR(moved.x, 0.0f, 0.05f);
  const CMatrix r = bodyRotationToMatrix(c->rigidBody);
  EXPECT_NEAR(r.m[1][1], 1.0f, 1e-3f);  // the body's up axis stays up
  c->syncFromPhysicsBody();
  EXPECT_NEAR(c->getPosition().z, bodyPosition(c).z, 1e-3f);
  EXPECT_NEAR(c->getPosition().y, bodyPosition(c).y - 3.0f, 1e-2f);
}

// simMode 1 locks the body where the actor is; the kinematic sweep moves
// the character and moveTo brings the body along.
TEST_F(CCharacterBodyTest, KinematicModeKeepsTheBodyLockedAtTheActor) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  c->disableSim();
  EXPECT_EQ(c->simMode, 1);
  EXPECT_TRUE(rbBodyIsLocked(c->rigidBody));
  c->request = CVector(0, 0, 1);
  frame(c);
  physicsFrame();
  EXPECT_NEAR(c->getPosition().z, 1.0f, 1e-3f);
  EXPECT_EQ(bodyPosition(c), c->getPosition() + CVector(0, 3.0f, 0));
  EXPECT_TRUE(rbBodyIsLocked(c->rigidBody));
  c->enableSim();
  EXPECT_FALSE(rbBodyIsLocked(c->rigidBody));
  c->setSimMode(2);
  EXPECT_FALSE(rbBodyIsLocked(c->rigidBody));
}

TEST_F(CCharacterBodyTest, TwoCharactersMeetingOnlyRunTheContactHandling) {
  openCourse(2);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  CWalkerCharacter* other = walker(1);
  SHitInfo hit;
  hit.otherActor = other;
  hit.otherVelocity = CVector(0, 0, 0);
  c->onCollision(hit);
  // The contact callback runs on a physics job: the contact is queued and
  // handled when the game hands out the queue on the main thread.
  EXPECT_TRUE(c->contactRuns.empty());
  deliverContacts();
  EXPECT_EQ(c->contactRuns, std::vector<int32_t>({1}));
  EXPECT_EQ(c->turnFromPlatform, 0.0f);
  EXPECT_EQ(c->platformVelocity, CVector(0, 0, 0));
}

// Alive and created: collision on, the body free (locked in simMode 1);
// otherwise collision off and the body locked. A warp stops the body.
TEST_F(CCharacterBodyTest, PhysicsFollowsLifeAndWarpsStopTheBody) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  EXPECT_NE(rbGeomIsEnabled(c->collisionGeom), 0u);
  EXPECT_EQ(rbGeomGetCollideBits(c->collisionGeom), 0x40007u);
  c->think(1.0f / 30.0f);  // the frame's upkeep sets the walking bits
  EXPECT_EQ(rbGeomGetCollideBits(c->collisionGeom), 0x400bfu);
  c->deathState = kDeathStateDead;
  c->updatePhysicsEnabled();
  EXPECT_EQ(rbGeomIsEnabled(c->collisionGeom), 0u);
  EXPECT_TRUE(rbBodyIsLocked(c->rigidBody));
  c->deathState = kDeathStateAlive;
  c->updatePhysicsEnabled();
  EXPECT_NE(rbGeomIsEnabled(c->collisionGeom), 0u);
  EXPECT_FALSE(rbBodyIsLocked(c->rigidBody));
  // A running ragdoll takes the capsule's place; one that has stopped is
  // kept for the next fall and leaves the capsule on.
  CSoftBodySim ragdoll;
  ragdoll.running = 1;
  c->softBodySim = &ragdoll;
  c->updatePhysicsEnabled();
  EXPECT_EQ(rbGeomIsEnabled(c->collisionGeom), 0u);
  EXPECT_TRUE(rbBodyIsLocked(c->rigidBody));
  ragdoll.running = 0;
  c->updatePhysicsEnabled();
  EXPECT_NE(rbGeomIsEnabled(c->collisionGeom), 0u);
  EXPECT_FALSE(rbBodyIsLocked(c->rigidBody));
  c->softBodySim = nullptr;

  rbBodySetLinearVel(c->rigidBody, 1.0f, 2.0f, 3.0f);
  CVector v;
  c->getInertialVelocity(v);
  EXPECT_EQ(v, CVector(1.0f, 2.0f, 3.0f));
  place(c, CVector(cc::kOpenLaneX, 0.0f, 5.0f));
  c->getInertialVelocity(v);
  EXPECT_EQ(v, CVector(0, 0, 0));
  EXPECT_EQ(bodyPosition(c), CVector(cc::kOpenLaneX, 3.0f, 5.0f));
}

// The physics manager's step applies the game's character rule to a
// character's contacts with what the character itself answers: its foot
// offset tells the contacts at its feet (within 0.3 feet of them), which
// hold while it stands and slide (friction 0.05) while it asks to move,
// from those higher up, which slide at 0.001 either way. Pressed into the
// 2.9-foot step's face and the floor, the character touches the step's top
// edge 2.9 feet above its feet, and its own centre stands 3 feet up: a
// rule measuring from the centre would take that edge for a foot.
TEST_F(CCharacterBodyTest, TheStepGivesACharactersContactsItsOwnFootOffsetAndMoveRequest) {
  // A standing foot keeps the contact's own friction.
  constexpr float kStandingMu = 0.82f;
  const SContactActorHooks kept = contactActorHooks();
  installCharacterContactHooks();
  openCourse(1);
  const CVector pressed(0.5f * (cc::kDropLowMinX + cc::kDropLowMaxX), -0.1f, cc::kDropEdgeZ + 0.9f);
  CWalkerCharacter* c = withBody(0, pressed);
  ASSERT_FLOAT_EQ(c->getFootOffset(), 3.0f);
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "asking to move" : "standing");
    c->moveRequest = moving ? CVector(0, 0, -0.1f) : CVector(0, 0, 0);
    place(c, pressed);
    rbBodyEnable(c->rigidBody);
    rbBodySetLinearVel(c->rigidBody, 0.0f, -1.0f, -1.0f);
    physicsFrame();
    const float feetY = c->rigidBody->pos[1] - c->getFootOffset();
    int32_t atFeet = 0, higher = 0;
    for (rbxContactNode* n = c->rigidBody->prevContacts; n != nullptr; n = n->next) {
      rbxContactBlock* block = n->block;
      for (int32_t i = 0; i < block->count; ++i) {
        const rbxContactJoint& j = block->joints()[i];
        const float up = j.contact.pos[1] - feetY;
        if (up <= 0.3f) {
          ++atFeet;
          EXPECT_FLOAT_EQ(j.surface.mu, moving ? 0.05f : kStandingMu) << "a contact " << up << " ft above the feet";
        } else {
          ++higher;
          EXPECT_FLOAT_EQ(j.surface.mu, 0.001f) << "a contact " << up << " ft above the feet";
        }
      }
    }
    EXPECT_GT(atFeet, 0);
    EXPECT_GT(higher, 0);
  }
  setContactActorHooks(kept);
}

// Two characters whose bodies overlap meet through the physics step's
// contact callback, which hands each contact to onCollision.
TEST_F(CCharacterBodyTest, OverlappingBodiesReportTheirContacts) {
  openCourse(2);
  CWalkerCharacter* a = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  CWalkerCharacter* b = withBody(1, CVector(cc::kOpenLaneX + 1.5f, 0.0f, 0.0f));
  for (int32_t i = 0; i < 3; ++i) {
    for (CWalkerCharacter* c : {a, b}) {
      c->think(1.0f / 30.0f);
      c->CollisionDetection(CVector(0, 0, 0));
    }
    physicsFrame();
    deliverContacts();
  }
  EXPECT_FALSE(a->contactRuns.empty() && b->contactRuns.empty());
}

// A body that reports its velocities (the platform's).
class CFakeBody : public IActorBody {
 public:
  void getLinearVelocity(CVector& out) const override { out = linear; }
  void getAngularVelocity(CVector& out) const override { out = angular; }
  void getPreStepVelocityAt(CVector& out, const CVector& point) const override {
    out = linear + angular.crossProduct(point - centre);
  }
  float getMass() const override { return 1.0f; }
  float getEffectiveInvMass(const CVector&, const CVector&) const override { return 1.0f; }
  CVector linear{0, 0, 0};
  CVector angular{0, 0, 0};
  CVector centre{0, 0, 0};
};

// A moving platform under the character hands over its turn and velocity.
TEST_F(CCharacterBodyTest, AMovingPlatformHandsOverTurnAndVelocity) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  // A platform with its box body (no model: the geoms wrap its bounds),
  // caught in the middle of a step turning and moving.
  CPlatform platform;
  platform.setBounds(CBoundingBox(CVector(-2, -0.5f, -2), CVector(2, 0, 2)));
  platform.setPosition(CVector(cc::kOpenLaneX, -10.0f, -4.0f));
  String error;
  ASSERT_TRUE(platform.createPhysics(error)) << error.c_str();
  rbxBody* deck = platform.getRigidBody();
  const float centre[3] = {cc::kOpenLaneX, 0.0f, -4.0f};
  for (int32_t i = 0; i < 3; ++i) deck->preStepPos[i] = centre[i];
  deck->preStepLvel[0] = 2.0f;
  deck->preStepAvel[1] = 0.5f;
  rbBodySetAngularVel(deck, 0.0f, 0.5f, 0.0f);
  g_frameStep = 1.0f / 30.0f;
  SHitInfo hit;
  hit.otherActor = &platform;
  hit.otherVelocity = CVector(0, 0, 0);
  c->onCollision(hit);
  EXPECT_FLOAT_EQ(c->turnFromPlatform, 0.5f / 30.0f);
  // (2, 0, 0) + (0, 0.5, 0) x (0, 0, 4) = (4, 0, 0)
  EXPECT_EQ(c->platformVelocity, CVector(4.0f, 0, 0));
  c->CollisionDetection(CVector(0, 0, 0));
  EXPECT_FLOAT_EQ(linearParam(c, 0, kParamVel), 4.0f);
  c->updateMovement();
  EXPECT_EQ(c->turnFromPlatform, 0.0f);
  EXPECT_FLOAT_EQ(angularParam(c, 0, kParamVel), (0.5f / 30.0f) * (30.0f * 0.6666f));

  // Anything but a character runs the actor base's contact handling from a
  // relative speed of 4 feet per second.
  c->contactRuns.clear();
  CTestProp slow;
  hit.otherActor = &slow;
  hit.otherVelocity = CVector(3.9f, 0, 0);
  c->onCollision(hit);
  deliverContacts();
  EXPECT_TRUE(c->contactRuns.empty());
  hit.otherVelocity = CVector(4.0f, 0, 0);
  c->onCollision(hit);
  deliverContacts();
  EXPECT_EQ(c->contactRuns, std::vector<int32_t>({1}));

  // Another actor's body is not a platform.
  CTestProp other;
  hit.otherActor = &other;
  c->onCollision(hit);
  EXPECT_EQ(c->turnFromPlatform, 0.0f);
}

class CFakeGeom final : public IActorGeom {
 public:
  CFakeGeom(CActorBase* owner, IActorBody* ownBody) : actor(owner), body(ownBody) {}
  CActorBase* getActor() const override { return actor; }
  IActorBody* getBody() const override { return body; }
  CActorBase* actor;
  IActorBody* body;
};

/// A block of contacts at the given points, all with one normal, which a
/// physics block points from its second geom toward its first.
class CFakeContacts final : public IContactSet {
 public:
  IActorGeom* getGeom(int32_t which) const override { return geoms[which]; }
  int32_t getContactCount() const override { return static_cast<int32_t>(points.size()); }
  void getContact(int32_t index, CVector& point, CVector& normal) const override {
    point = points[static_cast<size_t>(index)];
    normal = blockNormal;
  }
  uint32_t getContactWord(int32_t) const override { return 0; }
  IActorGeom* geoms[2] = {nullptr, nullptr};
  std::vector<CVector> points;
  CVector blockNormal{0, 1, 0};
};

// A spinning body touching the capsule at two points: each point is judged
// by the other body's own speed there, so the second (fast) contact runs the
// contact handling although the first (slow) one does not.
TEST_F(CCharacterBodyTest, EveryContactOfABlockReachesOnCollision) {
  openCourse(2);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  CTestProp spinner;
  CFakeBody body;
  body.angular = CVector(0, 1.0f, 0);  // about its centre: speed = distance
  body.centre = CVector(cc::kOpenLaneX, 0.0f, 0.0f);
  CFakeGeom mine(c, nullptr);
  CFakeGeom theirs(&spinner, &body);
  CFakeContacts contacts;
  contacts.geoms[0] = &theirs;
  contacts.geoms[1] = &mine;
  // 3 and 5 feet from the axis: 3 and 5 feet per second.
  contacts.points = {CVector(cc::kOpenLaneX + 3.0f, 0, 0), CVector(cc::kOpenLaneX + 5.0f, 0, 0)};
  CCharacter::handleContactSet(c, contacts);
  deliverContacts();
  EXPECT_EQ(c->contactRuns, std::vector<int32_t>({1}));

  // Both fast, the character's geom first this time: both contacts, handed
  // over together.
  c->contactRuns.clear();
  contacts.geoms[0] = &mine;
  contacts.geoms[1] = &theirs;
  contacts.points = {CVector(cc::kOpenLaneX + 4.0f, 0, 0), CVector(cc::kOpenLaneX, 0, 6.0f)};
  CCharacter::handleContactSet(c, contacts);
  deliverContacts();
  EXPECT_EQ(c->contactRuns, std::vector<int32_t>({2}));

  // At rest: a prop's contacts run nothing, another character's are all
  // handled.
  c->contactRuns.clear();
  body.angular = CVector(0, 0, 0);
  CCharacter::handleContactSet(c, contacts);
  deliverContacts();
  EXPECT_TRUE(c->contactRuns.empty());
  CFakeGeom partner(walker(1), nullptr);
  contacts.geoms[1] = &partner;
  CCharacter::handleContactSet(c, contacts);
  deliverContacts();
  EXPECT_EQ(c->contactRuns, std::vector<int32_t>({2}));
}

// A block between the character and a body on its +x side, in either geom
// order, with the body moving in or out at 6 feet per second.
struct SBlockCase {
  bool characterFirst;
  float bodySpeedX;
  bool approaching;
  const char* what;
};
const SBlockCase kBlockCases[] = {
    {true, -6.0f, true, "approaching, character's geom first"},
    {false, -6.0f, true, "approaching, character's geom second"},
    {true, 6.0f, false, "leaving, character's geom first"},
    {false, 6.0f, false, "leaving, character's geom second"},
};

void handleBlock(CCharacter* c, const SBlockCase& t, CActorBase* owner, CFakeBody& body, const CVector& touch) {
  body.linear = CVector(t.bodySpeedX, 0, 0);
  CFakeGeom mine(c, nullptr);
  CFakeGeom theirs(owner, &body);
  CFakeContacts contacts;
  contacts.geoms[0] = t.characterFirst ? static_cast<IActorGeom*>(&mine) : &theirs;
  contacts.geoms[1] = t.characterFirst ? static_cast<IActorGeom*>(&theirs) : &mine;
  contacts.blockNormal = CVector(t.characterFirst ? -1.0f : 1.0f, 0, 0);
  contacts.points = {touch};
  CCharacter::handleContactSet(c, contacts);
}

// The contact impulse pushes the character away from a body that strikes
// it and gives nothing while the body leaves, whichever geom comes first.
TEST_F(CCharacterBodyTest, ABlockPushesTheCharacterAwayFromAnApproachingBodyOnly) {
  openCourse(1);
  CWalkerCharacter* c = withBody(0, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  CTestProp prop;
  CFakeBody body;  // inverse mass 1 along any normal
  const CVector touch(cc::kOpenLaneX + 1.0f, 3.0f, 0.0f);
  const float own = c->physicsBody->getEffectiveInvMass(touch, CVector(1, 0, 0));
  for (const SBlockCase& t : kBlockCases) {
    c->contactRuns.clear();
    c->impulses.clear();
    handleBlock(c, t, &prop, body, touch);
    deliverContacts();
    ASSERT_EQ(c->contactRuns, std::vector<int32_t>({1})) << t.what;  // fast enough to be handled
    if (!t.approaching) {
      EXPECT_TRUE(c->impulses.empty()) << t.what;
      continue;
    }
    ASSERT_EQ(c->impulses.size(), 1u) << t.what;
    // 6 feet per second closing, shared by the two inverse masses, towards -x.
    EXPECT_FLOAT_EQ(c->impulses[0].impulse.x, -6.0f / (own + 1.0f)) << t.what;
    EXPECT_EQ(c->impulses[0].impulse.y, 0.0f) << t.what;
    EXPECT_EQ(c->impulses[0].impulse.z, 0.0f) << t.what;
    EXPECT_EQ(c->impulses[0].point, touch) << t.what;
  }
}

// A duck that keeps the damage it is handed instead of taking it.
class CHurtDuck : public CMallard {
 public:
  bool getHurt(SDamageInfo* damage) override {
    last = *damage;
    ++hurts;
    return true;
  }
  int32_t hurts = 0;
  SDamageInfo last;
};

// An animal's contact damage reads the closing speed along the same normal:
// a body striking it at 12 feet per second hurts it by (12 - 10) / 1, one
// leaving it at that speed does not.
TEST_F(CCharacterBodyTest, ABlockHurtsAnAnimalFromAnApproachingBodyOnly) {
  CTestProp rock;
  CFakeBody body;
  for (SBlockCase t : kBlockCases) {
    t.bodySpeedX *= 2.0f;
    CHurtDuck duck;  // no body and no mass: the rock's inverse mass alone
    handleBlock(&duck, t, &rock, body, CVector(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(duck.hurts, 0) << t.what << ": hurt on the physics job";
    deliverContacts();
    if (!t.approaching) {
      EXPECT_EQ(duck.hurts, 0) << t.what;
      continue;
    }
    ASSERT_EQ(duck.hurts, 1) << t.what;
    EXPECT_FLOAT_EQ(duck.last.strength, 2.0f) << t.what;
    EXPECT_EQ(duck.last.hit.normal, CVector(1, 0, 0)) << t.what;  // towards the rock
    EXPECT_EQ(duck.last.hit.otherActor, &rock) << t.what;
    // The block's geom views lived on the physics job's stack.
    EXPECT_EQ(duck.last.hit.geom, nullptr) << t.what;
  }
}

// Characters driven into each other through the physics step: each is
// pushed away from the other. A second pair, driven apart while still
// touching, is pushed by neither.
TEST_F(CCharacterBodyTest, CharactersMeetingInTheStepArePushedApartAndLeavingOnesAreNot) {
  // The geoms name their actors as the game's services have them do.
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  openCourse(4);
  for (const bool approaching : {true, false}) {
    const int32_t first = approaching ? 0 : 2;
    const float z = approaching ? -20.0f : 20.0f;
    // 0.02 feet of overlap: the step's push-out stays far below 3 feet per second.
    CWalkerCharacter* a = withBody(first, CVector(cc::kOpenLaneX, 0.0f, z));
    CWalkerCharacter* b = withBody(first + 1, CVector(cc::kOpenLaneX + 1.98f, 0.0f, z));
    const float speed = approaching ? 3.0f : -3.0f;
    rbBodySetLinearVel(a->rigidBody, speed, 0.0f, 0.0f);
    rbBodySetLinearVel(b->rigidBody, -speed, 0.0f, 0.0f);
    for (CWalkerCharacter* c : {a, b}) rbBodyEnable(c->rigidBody);
  }
  physicsFrame();
  CPhysics::instance().waitForJobs();
  deliverContacts();
  for (const bool approaching : {true, false}) {
    SCOPED_TRACE(approaching ? "approaching" : "leaving");
    CWalkerCharacter* a = walker(approaching ? 0 : 2);
    CWalkerCharacter* b = walker(approaching ? 1 : 3);
    EXPECT_FALSE(a->contactRuns.empty() || b->contactRuns.empty());  // they did touch
    EXPECT_EQ(a->impulses.empty(), !approaching);
    EXPECT_EQ(b->impulses.empty(), !approaching);
    for (const auto& i : a->impulses) EXPECT_LT(i.impulse.x, 0.0f);  // a lies on the -x side
    for (const auto& i : b->impulses) EXPECT_GT(i.impulse.x, 0.0f);
  }
  setPhysicsActorCast(nullptr);
}

}  // namespace

// ---------------------------------------------------------------- queries

namespace {

std::vector<CVector> g_impactVelocities;
std::vector<float> g_impactInverseMasses;
std::vector<CActorBase*> g_impactActors;

void recordImpact(const SCollisionResult& hit, const CVector& velocity, float inverseMass) {
  g_impactActors.push_back(hit.actor);
  g_impactVelocities.push_back(velocity);
  g_impactInverseMasses.push_back(inverseMass);
}

// What a character answers to other actors' queries, as one table: purposes
// 1, 4, 12 and 10 never hit; a dead character only 7, 2 and 5; sweeps meet
// the capsule unless the sweeping character passes through it; segments
// test the skinned model (none here).
TEST_F(CCharacterSceneTest, CollidesWithAnswersByPurposeAndKind) {
  openCourse(2);
  CWalkerCharacter* c = walker(0);
  CWalkerCharacter* source = walker(1);
  place(c, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  place(source, CVector(cc::kOpenLaneX, 0.0f, -10.0f));
  struct SCase {
    int32_t kind;
    int32_t purpose;
    bool dead;
    bool passing;
    bool hit;
  };
  const SCase cases[] = {
      {kQuerySweptCapsule, 0, false, false, true},  {kQuerySweptSphere, 0, false, false, true},
      {kQuerySweptCapsule, 1, false, false, false}, {kQuerySweptCapsule, 4, false, false, false},
      {kQuerySweptCapsule, 12, false, false, false}, {kQuerySweptCapsule, 10, false, false, false},
      {kQuerySweptCapsule, 3, false, false, true},  {kQuerySweptCapsule, 0, true, false, false},
      {kQuerySweptCapsule, 7, true, false, true},   {kQuerySweptCapsule, 2, true, false, true},
      {kQuerySweptCapsule, 5, true, false, true},   {kQuerySweptCapsule, 3, true, false, false},
      {kQuerySweptCapsule, 0, false, true, false},  {kQuerySegment, 0, false, false, false},
  };
  for (const SCase& t : cases) {
    c->deathState = t.dead ? kDeathStateDead : kDeathStateAlive;
    source->overlapCount = 0;
    if (t.passing) source->addOverlap(c);
    CCollisionInfo query;
    query.ignoreActor(source);
    const CVector from(cc::kOpenLaneX, 3.0f, -5.0f);
    if (t.kind == kQuerySweptCapsule) {
      query.setSweptCapsule(from, from + CVector(0, 1, 0), 0.5f, CVector(0, 0, 10));
    } else if (t.kind == kQuerySweptSphere) {
      query.setSweptSphere(from, 0.5f, CVector(0, 0, 10));
    } else {
      query.setSegment(from, from + CVector(0, 0, 10));
    }
    query.collisionClass = t.purpose;
    query.classFlag = 5;
    query.current.actor = c;
    CActorCollisionQuery view(query);
    EXPECT_EQ(c->collidesWith(&view), t.hit) << "kind " << t.kind << " purpose " << t.purpose << " dead " << t.dead
                                             << " passing " << t.passing;
    // The flag word is cleared after every test the purpose rules let run.
    const bool tested = t.purpose != 1 && t.purpose != 4 && t.purpose != 12 && t.purpose != 10 &&
                        (!t.dead || t.purpose == 7 || t.purpose == 2 || t.purpose == 5);
    EXPECT_EQ(query.classFlag, tested ? 0 : 5);
  }
}

// A sweep that strikes an actor reports the impact: the whole sweep's
// velocity and the inverse of the physics mass of 200 pounds.
TEST_F(CCharacterSceneTest, StrikingAnActorReportsAnImpact) {
  openCourse(2);
  CWalkerCharacter* c = walker(0);
  CWalkerCharacter* other = walker(1);
  place(c, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  place(other, CVector(cc::kOpenLaneX, 0.0f, 2.5f));
  g_impactActors.clear();
  g_impactVelocities.clear();
  g_impactInverseMasses.clear();
  CCharacter::setImpactRoutine(recordImpact);
  c->request = CVector(0, 0, 1);
  frame(c, 0.05f);
  CCharacter::setImpactRoutine(nullptr);
  ASSERT_EQ(g_impactActors.size(), 1u);
  EXPECT_EQ(g_impactActors[0], other);
  EXPECT_EQ(g_impactVelocities[0], CVector(0, 0, 20.0f));
  EXPECT_FLOAT_EQ(g_impactInverseMasses[0], 5.0f);
  EXPECT_NEAR(c->getPosition().z, 0.49f, 1e-3f);
}

TEST_F(CCharacterSceneTest, AnInvalidDisplacementIsFatal) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  EXPECT_DEATH(c->CollisionDetection(CVector(NAN, 0, 0)), "CollisionDetection\\(\\) is using invalid data for Walker0");
}

TEST_F(CCharacterSceneTest, ATinyDisplacementMovesNothingAndRecordsNoContact) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const float x = 0.5f * (cc::kRoomMinX + cc::kRoomMaxX);
  place(c, CVector(x, 0.0f, cc::kRoomMaxZ - 1.0f));
  c->contactCount = 0;
  c->sweepCapsule(CVector(0, 0, 1e-7f), 3);
  EXPECT_EQ(c->getPosition(), CVector(x, 0.0f, cc::kRoomMaxZ - 1.0f));
  EXPECT_EQ(c->contactCount, 0);
}

}  // namespace

namespace {

// Records what the character hands the actors' display list.
class CRecordingDisplayList : public IDisplayList {
 public:
  void pushMatrix(const CVector& position, const CMatrix&) override { log.push_back(position); }
  void popMatrix() override { ++pops; }
  int32_t addBoxPrimitive(const CBoundingBox&, uint32_t, ActorPrimitiveCallback, CActorBase*, const void*,
                          int32_t) override {
    return 0;
  }
  void addBoxMesh(const CBoundingBox&, const CVector&, const CMatrix&, uint32_t) override {}
  bool isVisible(const CBoundingBox&, const CVector&, const CMatrix&) const override { return true; }
  std::vector<CVector> log;
  int32_t pops = 0;
};

TEST_F(CCharacterGameTest, TheModelIsDrawnInTheCharactersFrame) {
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}},
                  {"Bare", "CSampleCharacter", {}}};
  openLevel(level);
  CSampleCharacter* c = character("Sample");
  ASSERT_TRUE(c->hasAnimatedModel());
  CMatrix identity;
  identity.identity();
  c->warpTo(CVector(1, 2, 3), identity);
  CRecordingDisplayList list;
  EXPECT_EQ(c->addToDisplayList(&list), 1);
  ASSERT_EQ(list.log.size(), 1u);
  EXPECT_EQ(list.log[0], CVector(1, 2, 3));
  EXPECT_EQ(list.pops, 1);
  CRecordingDisplayList none;
  EXPECT_EQ(character("Bare")->addToDisplayList(&none), 0);
  EXPECT_TRUE(none.log.empty());
}

}  // namespace
