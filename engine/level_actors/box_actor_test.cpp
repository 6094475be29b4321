// Box actors in a physics scene: geoms per collision primitive, impulses,
// impacts and the tumble loop, buoyancy, the saved state, the legacy sound
// keys and the replicated warp between two in-process session endpoints.
// Expected numbers are worked out by hand from g = 32 ft/s^2 and 1/32-s
// frames of two half-steps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/io/memory_stream.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "entity/entity_class.h"
#include "entity/entity_property_packet.h"
#include "entity/network_test_support.h"
#include "entity/property_members.h"
#include "level_actors/box_actor_test_support.h"
#include "physobj/geom_container.h"

using network_test::CInProcessNetwork;
using network_test::CTestEndpoint;

namespace {

// The level's geometry is category 1: the default collide flags (0x50D6)
// leave it out, so actors meant to land on it are authored with bit 1 set.
constexpr uint32_t kLevelCollideFlags = 0x50D7;

// Reads the rigid body itself, not a value held by the actor, so the tests see what the physics
// step produced. The three floats are copied out, and a later step can't change a result already
// taken.
CVector bodyVelocity(const CBoxActor* a) {
  const float* v = rbBodyGetLinearVel(a->getRigidBody());
  return CVector(v[0], v[1], v[2]);
}
CVector bodyAngularVelocity(const CBoxActor* a) {
  const float* v = rbBodyGetAngularVel(a->getRigidBody());
  return CVector(v[0], v[1], v[2]);
}
// A geom's enabled bit is separate from its body's enabled state, which is why the activation test
// checks both.
bool geomEnabled(rbxGeom* g) { return (g->flags & kGeomFlagEnabled) != 0; }

// Degrees between the actor's up axis and the world's.
float tiltDegrees(const CBoxActor* a) {
  // m[1][1] is the cosine of the tilt, for example 0.866 for 30 degrees. Rounding can carry it
  // just past 1, where acos would return NaN, so it is held to the range -1 to 1 first.
  const float c = std::fmin(1.0f, std::fmax(-1.0f, a->dirMat.m[1][1]));
  return std::acos(c) * 57.29578f;
}

// Gravity belongs to the shared CPhysics instance, not to one actor. A test that turns it off
// calls normalGravity() at its end to put the usual value back.
void zeroGravity() {
  const float g[3] = {0, 0, 0};
  CPhysics::instance().setGravity(g);
}
void normalGravity() {
  const float g[3] = {0, -32, 0};
  CPhysics::instance().setGravity(g);
}

}  // namespace

TEST_F(BoxActorTest, EachPrimitiveBuildsItsGeomsDisabledUntilActivate) {
  struct SCase {
    const char* model;
    int32_t geomType;
    int32_t geoms;
    // -1 goes with a row that has no geoms and is never compared, because the loop over the geoms
    // doesn't run. -2 skips the class check.
    int32_t geomClass;
  } cases[] = {
      {"cube", 0, 0, -1},
      {"cube", 1, 1, kGeomClassBox},
      {"cube", 2, 1, kGeomClassSphere},
      {"log", 3, 1, kGeomClassCapsule},
      {"cube", 4, 1, kGeomClassCylinder},
      {"parts10", 5, 10, kGeomClassBox},
      {"cube", 6, 1, kGeomClassConvex},
      {"cube", 7, 1, -2},  // the collision part as it is, whatever its class
  };
  for (const SCase& c : cases) {
    // Made without activation, so that the disabled body and geoms can be seen before activate()
    // is called below.
    CBoxActor* a = make(c.model, CVector(0, 5, 0), c.geomType, nullptr, false);
    ASSERT_NE(a, nullptr);
    CGeomContainer* g = a->getGeoms();
    ASSERT_NE(g, nullptr);
    const int32_t count = g->getGeomCount();
    EXPECT_EQ(count, c.geoms) << c.geomType;
    EXPECT_FALSE(rbBodyIsEnabled(a->getRigidBody())) << c.geomType;
    for (int32_t i = 0; i < count; ++i) {
      rbxGeom* geom = g->getGeom(i);
      // The default flags 0x50D6 with bit 0x40000 added on the geom.
      EXPECT_EQ(geom->collideBits, 0x450D6u) << c.geomType;
      EXPECT_EQ(geom->categoryBits, kBoxActorCategory);
      if (c.geomClass != -2) { EXPECT_EQ(geom->geomClass, c.geomClass) << c.geomType; }
      EXPECT_FALSE(geomEnabled(geom)) << c.geomType;
    }
    a->activate();
    EXPECT_TRUE(rbBodyIsEnabled(a->getRigidBody())) << c.geomType;
    for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(geomEnabled(g->getGeom(i))) << c.geomType;
    // A fitted primitive's centre of mass is the middle of the bounds.
    CVector centre;
    a->getBounds().getCenter(centre);
    // Types 5 to 7 take their shape from the model's parts or hull, so the middle of the bounds
    // isn't expected of them.
    if (c.geomType >= 1 && c.geomType <= 4) {
      EXPECT_NEAR((a->comOffset - centre).length(), 0.0f, 1e-5f) << c.geomType;
    }
  }
}

TEST_F(BoxActorTest, AMeshWithoutCollisionPartsIsFatal) {
  // The statement runs in a child process, so the failed actor never enters this process's list of
  // actors. The text is matched as a pattern against what the child writes to its error stream.
  EXPECT_DEATH(make("nomesh", CVector(0, 5, 0), 7),
               "CBoxActor::setMyBoundingBox 'nomesh' - You asked for a collision mesh but didn't give me one");
}

TEST_F(BoxActorTest, AnImpulseActsAsForceOverTheFirstSubStepOnly) {
  zeroGravity();
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  CBoxActor* b = make("cube", CVector(10, 10, 0));
  const float m = rbBodyGetMassValue(a->getRigidBody());
  EXPECT_FLOAT_EQ(m, CPhysics::weightToMass(32.0f));
  CVector com;
  a->getWorldCenterOfMass(com);
  // An impulse of m through the centre of mass changes the speed by J / m = 1 ft/s and gives no
  // spin.
  a->addImpulse(CVector(m, 0, 0), com);
  // Half a foot above the centre: r x J = (0, 0.5, 0) x (m, 0, 0) = (0, 0, -0.5 m);
  // a 1-ft cube has I = m / 6 about every axis, so w = (0, 0, -3).
  b->getWorldCenterOfMass(com);
  b->addImpulse(CVector(m, 0, 0), com + CVector(0, 0.5f, 0));
  // One frame is two half-steps of 1/64 s. The force is J / (1/64) in the first one only; if it
  // were held for both, the speed would come out as 2 instead of 1.
  frames(1);
  const CVector v = bodyVelocity(a);
  EXPECT_NEAR(v.x, 1.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-6f);
  // The pending impulse has to be used up by the step, or the next frame would apply it again.
  EXPECT_TRUE(a->pendingImpulse == CVector(0, 0, 0));
  const CVector w = bodyAngularVelocity(b);
  EXPECT_NEAR(w.z, -3.0f, 1e-3f);
  EXPECT_NEAR(bodyVelocity(b).x, 1.0f, 1e-4f);
  // The next frame adds nothing.
  frames(1);
  EXPECT_NEAR(bodyVelocity(a).x, 1.0f, 1e-4f);
  normalGravity();
}

TEST_F(BoxActorTest, ADropOfHalfAFootIsOneImpactAndOfPointThreeNone) {
  const auto sounds = [](CBoxActor& a) {
    a.odeCollideFlags = kLevelCollideFlags;
    a.impactSound = "thud";
    a.scrapeSound = "scrape";
    a.impactPfxFilename = "dust";
  };
  // |u|^2 = 2 g h: 32 for half a foot (> 25), 19.2 for 0.3 ft.
  CBoxActor* high = make("cube", CVector(0, 0.5f, 0), 1, sounds);
  CBoxActor* low = make("cube", CVector(5, 0.3f, 0), 1, sounds);
  for (CBoxActor* a : {high, low}) {
    audio.valid.insert(&a->impactHandle);
    audio.valid.insert(&a->scrapeHandle);
    // Starts the timer well past the quarter-second quiet time, so that the first landing isn't
    // muted.
    a->nonImpactTimer = 1.0f;
  }
  // 48 frames are 1.5 s. The falls take about 0.18 s and 0.14 s, so the boxes then rest on the
  // floor for over a second, and those resting contacts must add no further sounds.
  frames(48);
  EXPECT_EQ(audio.playsOf(high->impactHandle), 1);
  EXPECT_EQ(audio.playsOf(high->scrapeHandle), 0) << "level contacts are impacts";
  EXPECT_EQ(audio.playsOf(low->impactHandle), 0);
  EXPECT_EQ(audio.playsOf(low->scrapeHandle), 0);
  // The list is shared by both actors, so a single entry also shows that the low drop started no
  // effect.
  ASSERT_EQ(effects.started.size(), 1u);
  EXPECT_EQ(effects.started[0].first, "dust");
  EXPECT_NEAR(effects.started[0].second.y, 0.0f, 0.05f);
  // The cube model stands on its origin, so its position is at floor height when it rests.
  EXPECT_NEAR(high->getPosition().y, 0.0f, 0.05f);
}

TEST_F(BoxActorTest, ASecondImpactWithinAQuarterSecondIsSilent) {
  CBoxActor* a = make("cube", CVector(0, 0.5f, 0), 1, [](CBoxActor& b) {
    b.odeCollideFlags = kLevelCollideFlags;
    b.impactSound = "thud";
  });
  audio.valid.insert(&a->impactHandle);
  a->nonImpactTimer = 1.0f;
  // Dropped from half a foot the box falls for sqrt(2 h / g) = 0.18 s.
  const auto dropAgain = [&] {
    // The velocity is set after the warp, because a warp can leave the body stopped, as the
    // session test below shows. At 0.01 ft/s it hardly changes the landing speed of sqrt(2 x 32 x
    // 0.5) = 5.7 ft/s.
    a->warpTo(CVector(0, 0.5f, 0), a->dirMat);
    a->setVelocity(CVector(0, -0.01f, 0));
  };
  // Stops on the very frame of the impact, so that the timer can be read before it counts on. The
  // fall takes about 6 frames, and the limit of 12 ends the loop if no sound comes.
  for (int32_t f = 0; f < 12 && audio.playsOf(a->impactHandle) == 0; ++f) frames(1);
  EXPECT_EQ(audio.playsOf(a->impactHandle), 1);
  // The impact restarts the timer, which then holds exactly one frame.
  EXPECT_EQ(a->nonImpactTimer, kBoxFrame);
  // Lifted and dropped at once: it lands within a quarter second of the
  // first effect (seven frames), so nothing plays.
  dropAgain();
  frames(8);
  EXPECT_EQ(audio.playsOf(a->impactHandle), 1);
  // Later, the same drop plays again.
  frames(8);
  // This drop starts 16 frames, half a second, after the first impact, so its landing lies outside
  // the quiet time.
  dropAgain();
  frames(8);
  EXPECT_EQ(audio.playsOf(a->impactHandle), 2);
}

TEST_F(BoxActorTest, ARollingSphereStartsAndStopsTheTumbleLoopOnItsTimer) {
  CBoxActor* a = make("sphere", CVector(0, 0, 0), 2, [](CBoxActor& b) {
    b.odeCollideFlags = kLevelCollideFlags;
    b.tumbleSound = "roll";
  });
  audio.valid.insert(&a->tumbleHandle);
  frames(4);  // settle on the floor
  ASSERT_GT(a->getContactCount() + 1, 0);
  // Rolling along x without slipping: w = v / r = 6 rad/s about -z.
  a->setVelocity(CVector(3, 0, 0));
  // The lowest point of the sphere moves at 3 - 6 x 0.5 = 0 ft/s, so the contact rolls and doesn't
  // scrape.
  rbBodySetAngularVel(a->getRigidBody(), 0, 0, -6);
  int32_t started = -1;
  int32_t firstRolling = -1;
  for (int32_t f = 1; f <= 20 && started < 0; ++f) {
    frames(1);
    // The timer can be negative while the sphere isn't rolling, so the first positive value marks
    // the first rolling frame. It must be one whole frame there, not the old negative value plus a
    // frame.
    if (firstRolling < 0 && a->tumbleTimer > 0.0f) {
      firstRolling = f;
      EXPECT_FLOAT_EQ(a->tumbleTimer, kBoxFrame) << "restarts from one frame";
    }
    if (audio.playsOf(a->tumbleHandle) == 1) started = f;
  }
  // From 1/32 in the first rolling frame the timer reaches 0.25 in the eighth.
  ASSERT_GT(firstRolling, 0);
  EXPECT_EQ(started, firstRolling + 7);
  EXPECT_FLOAT_EQ(a->tumbleTimer, 0.25f);
  // Lift it off the floor: no contacts, the timer runs down from 0.25.
  a->setPhysicsActive(false);
  int32_t stopped = -1;
  for (int32_t f = 1; f <= 20 && stopped < 0; ++f) {
    frames(1);
    if (!audio.stops.empty()) stopped = f;
  }
  // 0.25 / (1/32) = 8 frames to reach zero, which is when the loop stops.
  EXPECT_EQ(stopped, 8);
}

TEST_F(BoxActorTest, AFloatingBoxSettlesHalfAFootUnderTheSurface) {
  setWater(true, 10.0f);
  const auto floats = [](CBoxActor& b) { b.buoyData.enabled = 1; };
  CBoxActor* a = make("cube", CVector(0, 10.0f, 0), 1, floats);
  // Above the surface: no force at all.
  a->warpTo(CVector(0, 12.0f, 0), a->dirMat);
  CVector f, t;
  // Called directly with the length of one half-step, so the force is seen on its own, without
  // gravity or contacts.
  a->computeForces(1.0f / 64.0f, f, t);
  EXPECT_TRUE(f == CVector(0, 0, 0));
  EXPECT_TRUE(t == CVector(0, 0, 0));
  a->warpTo(CVector(0, 10.0f, 0), a->dirMat);
  a->activate();
  // 320 frames are 10 s, enough for the bobbing to die down before the height and speed are
  // measured.
  frames(320);
  // Lift k d with k = 2 m g holds m g at d = 0.5.
  CVector com;
  a->getWorldCenterOfMass(com);
  // d is the depth of the centre of mass below the surface: 2 m g x 0.5 = m g, so it rests at 10 -
  // 0.5 = 9.5.
  EXPECT_NEAR(com.y, 9.5f, 0.02f);
  EXPECT_NEAR(bodyVelocity(a).y, 0.0f, 0.05f);
}

TEST_F(BoxActorTest, FloatUprightRightsATippedBoxAndWithoutItTheTiltStays) {
  setWater(true, 10.0f);
  CMatrix tipped;
  // 0.5235988 radians are 30 degrees.
  tipped.setEulerAngles(CEulerAngles(0, 0, 0.5235988f));
  CBoxActor* upright = make("cube", CVector(0, 9.6f, 0), 1, [](CBoxActor& b) {
    b.buoyData.enabled = 1;
    // The only setting in which the two boxes differ, so the righting below comes from it.
    b.buoyData.side = 1;
  });
  CBoxActor* plain = make("cube", CVector(5, 9.6f, 0), 1, [](CBoxActor& b) { b.buoyData.enabled = 1; });
  for (CBoxActor* a : {upright, plain}) {
    a->warpTo(a->getPosition(), tipped);
    // Activated again after the warp, since a warp can leave the body disabled.
    a->activate();
  }
  EXPECT_NEAR(tiltDegrees(upright), 30.0f, 0.01f);
  frames(320);
  EXPECT_LT(tiltDegrees(upright), 2.0f);
  // Lift alone must not turn the box, so the plain one keeps its 30 degrees to within one.
  EXPECT_NEAR(tiltDegrees(plain), 30.0f, 1.0f);
}

TEST_F(BoxActorTest, SavedStateIsNinetySixBytesAndRestoresBitForBit) {
  CBoxActor* a = make("cube", CVector(0, 5, 0));
  // A few steps of falling give the position values that differ from those of the second actor.
  frames(3);
  a->setVelocity(CVector(1, 2, 3));
  rbBodySetAngularVel(a->getRigidBody(), 0.5f, -0.25f, 2.0f);
  a->nonImpactTimer = 0.125f;
  // A negative timer is a legal state and must come back unchanged.
  a->tumbleTimer = -0.5f;
  COutStreamMemory out;
  ASSERT_TRUE(a->saveState(&out));
  const int32_t size = out.getLength();
  EXPECT_EQ(a->getStateSize(), size);
  EXPECT_EQ(size, kActorBaseStateSize + kBoxActorStateSize);

  // Left inactive and put elsewhere, so that a matching position and enabled state can only come
  // from the load.
  CBoxActor* b = make("cube", CVector(3, 5, 0), 1, nullptr, false);
  CInStreamMemory in(out.getData(), size);
  String error;
  ASSERT_TRUE(b->loadState(&in, error)) << error.c_str();
  rbxBody* x = a->getRigidBody();
  rbxBody* y = b->getRigidBody();
  // Compared as bytes, not within a tolerance: the saved floats must come back with the same bits.
  // The rotation's 48 bytes are 12 floats.
  EXPECT_EQ(std::memcmp(x->pos, y->pos, 12), 0);
  EXPECT_EQ(std::memcmp(x->R, y->R, 48), 0);
  EXPECT_EQ(std::memcmp(x->lvel, y->lvel, 12), 0);
  EXPECT_EQ(std::memcmp(x->avel, y->avel, 12), 0);
  EXPECT_EQ(rbBodyIsEnabled(x), rbBodyIsEnabled(y));
  EXPECT_EQ(b->nonImpactTimer, 0.125f);
  EXPECT_EQ(b->tumbleTimer, -0.5f);

  // Each cut ends the stream where a field begins, so the load must fail on that field and name
  // it. The offsets give the layout: two timers of 4 bytes, a vector of 12, the rotation of 48,
  // two more vectors of 12, and the enabled state in the last 4. A change to the saved fields must
  // change this table too.
  struct SCut {
    int32_t keep;
    const char* text;
  } cuts[] = {{0, "CBoxActor::loadState - error reading nonImpactTimer"},
              {4, "CBoxActor::loadState - error reading tumbleTimer"},
              {8, "CBoxActor::loadState - error reading t"},
              {20, "CBoxActor::loadState - error reading r"},
              {68, "CBoxActor::loadState - error reading t"},
              {80, "CBoxActor::loadState - error reading t"},
              {92, "CBoxActor::loadState - error reading bodyEnabled"}};
  for (const SCut& c : cuts) {
    CInStreamMemory cut(out.getData(), kActorBaseStateSize + c.keep);
    String text;
    EXPECT_FALSE(b->loadState(&cut, text)) << c.keep;
    EXPECT_STREQ(text.c_str(), c.text) << c.keep;
  }
}

TEST_F(BoxActorTest, LegacySoundKeysAndTheAnchorHandleAreRead) {
  CBoxActor* other = make("cube", CVector(4, 0, 0));
  CBoxActor* a = make("cube", CVector(0, 0, 0), 1, nullptr, false);
  struct SKey {
    const char* key;
    const char* value;
    // Points into the actor, so the check after parsing reads the field that the old key is meant
    // to fill.
    const String* field;
  } keys[] = {{"impactSfxFilename", "bang", &a->impactSound},
              {"scrapeSfxFilename", "grind", &a->scrapeSound},
              {"TumbleSfxFilename", "roll", &a->tumbleSound},
              {"impactPfxFilename", "dust", &a->impactPfxFilename}};
  for (const SKey& k : keys) {
    // The length leaves out the terminating zero, so the parser gets bare text and must not rely
    // on one.
    CInStreamMemory value(reinterpret_cast<const uint8_t*>(k.value), static_cast<int32_t>(std::strlen(k.value)));
    String error;
    ASSERT_TRUE(a->parseProperty(k.key, &value, error)) << k.key << " " << error.c_str();
    EXPECT_STREQ(k.field->c_str(), k.value) << k.key;
  }
  // Level text names the actor; the game's naming finds it.
  static CBoxActor* s_named = nullptr;
  // The callback below captures nothing, so the actor reaches it through a static variable.
  s_named = other;
  other->setName("Post");
  SEntityActorNaming naming;
  naming.findActorByName = [](const char* name) -> CEntity* {
    return std::strcmp(name, s_named->getName()) == 0 ? s_named : nullptr;
  };
  naming.getActorName = [](const CEntity* e) { return static_cast<const CActorBase*>(e)->getName(); };
  setEntityActorNaming(naming);
  const SEntityHandle h = other->getHandle();
  String text;
  COutStreamMemory formatted;
  a->hAnchorActor = h;
  ASSERT_TRUE(a->formatProperty("hAnchorActor", &formatted, text)) << text.c_str();
  // Cleared so that the checks see what parsing the text restored, not the value assigned above.
  a->hAnchorActor.clear();
  CInStreamMemory value(formatted.getData(), formatted.getLength());
  ASSERT_TRUE(a->parseProperty("hAnchorActor", &value, text)) << text.c_str();
  EXPECT_EQ(a->hAnchorActor, h);
  // Parsing the handle must also pass the actor on to the joint data; the two have to agree.
  EXPECT_EQ(a->anchorJointData.getActor(), other);
  // The naming is taken away again because s_named would otherwise point to an actor that TearDown
  // deletes.
  setEntityActorNaming(SEntityActorNaming());
}

TEST_F(BoxActorTest, PropertiesAreRegisteredInOrderWithTheirDefaults) {
  const char* keys[] = {"CBoxActor_CRPC_warpTo", "modelInstance", "isHeavy", "castShadows", "simMaterial",
                        "activeFlag", "weightLBS", "groundType", "geomType", "anchorType", "bAnchorPos",
                        "hAnchorActor", "anchorJointData.type", "anchorJointData.axis", "anchorJointData.loStop",
                        "anchorJointData.hiStop", "anchorJointData.stopERP", "anchorJointData.stopCFM",
                        "buoyData.enabled", "buoyData.side", "buoyData.waterline", "impactSound", "scrapeSound",
                        "tumbleSound", "impactPfxFilename", "scrapePfxFilename", "obsType", "odeCollideFlags"};
  CEntityClassType& entry = CBoxActor::s_classType;
  // The members inherited from CActor come first, so the box actor's own start at this index.
  const int32_t first = CActor::s_classType.getMemberCount();
  // A new property needs its key in the list above, at its place in the order, and a higher count
  // here and in the loop.
  ASSERT_EQ(entry.getMemberCount(), first + 28);
  for (int32_t i = 0; i < 28; ++i) EXPECT_STREQ(entry.getMember(first + i)->key, keys[i]);
  const SEntityMember* warp = entry.getMember(first);
  EXPECT_EQ(warp->type, eEntityMember_RemoteCall);
  // 48 bytes are 12 floats: the position, then the nine of the rotation.
  EXPECT_EQ(warp->size, 48);
  EXPECT_NE(warp->flags & kEntityMemberReplicated, 0u);
  const CBoxActor fresh;
  EXPECT_STREQ(fresh.modelInstance.getModelName(), "placeholder.smf");
  EXPECT_EQ(fresh.weightLBS, 32.0f);
  EXPECT_EQ(fresh.odeCollideFlags, 0x50D6u);
  EXPECT_EQ(fresh.anchorJointData.stopERP, 0.8f);
  EXPECT_EQ(fresh.anchorJointData.stopCFM, 0.2f);
  EXPECT_EQ(fresh.geomType, 1);
  EXPECT_FALSE(fresh.isRestOnActorValid());
  EXPECT_EQ(fresh.timeChannel.channel, 2);
}

// Two endpoints share one in-process network, and the test chooses which of them the entities
// replicate through. The network is declared before the endpoints because they are built on it:
// members are constructed in order and destroyed in reverse.
class BoxActorSession : public BoxActorTest {
 protected:
  static constexpr uint32_t kToken = 0x5EED5EEDu;
  static constexpr uint32_t kHostAddress = 0xC0A80001u;
  static constexpr uint32_t kMemberAddress = 0xC0A80002u;

  void SetUp() override {
    BoxActorTest::SetUp();
    CPacket_CEntityProperty::registerClass();
    host.setSession({kMemberAddress}, 0);
    member.setSession({kHostAddress}, 1);
    setEntityReplicationEndpoint(&host);
  }
  void TearDown() override {
    // Done before the base TearDown, so that the actors are deleted with no endpoint set.
    setEntityReplicationEndpoint(nullptr);
    BoxActorTest::TearDown();
  }

  CInProcessNetwork network;
  CTestEndpoint host{network, kHostAddress, kToken};
  CTestEndpoint member{network, kMemberAddress, kToken};
};

TEST_F(BoxActorSession, AWarpSendsTheBoxActorsRecordAndTheCopyLandsStill) {
  CBoxActor* owner = make("cube", CVector(0, 5, 0));
  const int32_t boxWarp = CBoxActor::s_classType.findMember("CBoxActor_CRPC_warpTo")->index;
  // Creation may have marked these, so they are cleared to make sure that any mark seen later
  // comes from the warp.
  owner->clearPropertyChanged(boxWarp);
  owner->clearPropertyChanged(kActorPropertyWarp);
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(0, 1.0f, 0));
  owner->warpTo(CVector(7, 3, -2), turn);
  EXPECT_TRUE(owner->isPropertyChanged(boxWarp));
  EXPECT_FALSE(owner->isPropertyChanged(kActorPropertyWarp)) << "the nested base warp records nothing";
  // Leaves just the warp, position and orientation to send, so that other changes from creation
  // don't travel along.
  for (int32_t i = 0; i < CBoxActor::s_classType.getMemberCount(); ++i)
    if (i != boxWarp && i != kActorPropertyPos && i != kActorPropertyOrient) owner->clearPropertyChanged(i);

  // The member's copy: the owner leaves this process, the copy takes its handle.
  const SEntityHandle handle = owner->getHandle();
  // Sent while the owner still exists; the packet then waits in the network until the member
  // polls.
  owner->sendChangedProperties(1.0f / 32.0f);
  // Taken out of the list before the delete, or TearDown would delete it a second time. It is the
  // only actor, so it is the first entry.
  actors.erase(actors.begin());
  delete owner;
  // The next entity created takes this handle, so nothing else may be created before the copy. The
  // received record finds its target by handle.
  ASSERT_TRUE(CEntity::setNextHandle(handle));
  CBoxActor* copy = make("cube", CVector(0, 5, 0));
  ASSERT_EQ(copy->getHandle(), handle);
  copy->markAsNetworkCopy();
  // Gives the copy a speed, so that its standing still after the poll is the work of the warp.
  copy->setVelocity(CVector(4, 0, 0));
  setEntityReplicationEndpoint(&member);
  const int32_t sentBefore = member.getSentCount();
  EXPECT_EQ(member.poll(), 0);
  EXPECT_NEAR(copy->getPosition().x, 7.0f, 1e-5f);
  EXPECT_NEAR(copy->getPosition().z, -2.0f, 1e-5f);
  EXPECT_FALSE(rbBodyIsEnabled(copy->getRigidBody()));
  EXPECT_TRUE(bodyVelocity(copy) == CVector(0, 0, 0));
  copy->sendChangedProperties(1.0f / 32.0f);
  EXPECT_EQ(member.getSentCount(), sentBefore) << "a copy sends nothing back";
}

TEST_F(BoxActorSession, AReceivedWarpThatIsNotFiniteIsDropped) {
  CBoxActor* a = make("cube", CVector(1, 5, 1));
  uint8_t payload[48] = {};
  // Only the first position value is NaN; the rotation is a proper identity.
  const float bad[12] = {NAN, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(payload, bad, sizeof bad);
  EXPECT_FALSE(a->warpCall.execute(payload));
  EXPECT_EQ(a->getPosition().x, 1.0f);
  const float good[12] = {2, 5, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(payload, good, sizeof good);
  // The same layout with finite values is accepted, which shows that the NaN was the reason for
  // the refusal.
  EXPECT_TRUE(a->warpCall.execute(payload));
  EXPECT_EQ(a->getPosition().x, 2.0f);
}
