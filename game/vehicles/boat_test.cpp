#include "vehicles/boat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/core/string_utils.h"
#include "catalogue_writer.h"
#include "characters/human.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/inventory.h"
#include "core/level_kind.h"
#include "core/item.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_test_support.h"
#include "level_actors/way_point.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"
#include "hud/hud_sources.h"
#include "vehicles/boat_boarding.h"
#include "vehicles/vehicle_entry_node.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// A game with its control bindings, the eleven boat sounds over a
// one-second sample in a sound world whose mix stays in memory (the engine
// loops and the wake loop, the wave slap and the trolling loop loop; the
// start, stop and collision sounds play once), and boats made without a
// model: set-up and physics are the hull's tests.
class BoatTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    game.reset();
    cgame.emplace();
    cgame->defineControls();
    sound.emplace();
    CSoundBinaryTestWriter writer;
    for (int32_t i = 0; i < kBoatSoundCount; ++i) {
      const bool once = i == eBoatSndStart || i == eBoatSndStop || i == eBoatSndCollision;
      STestSoundDefinition d = makeTestDefinition(kBoatSoundNames[i], {makeTestSound("one", once ? 0 : 1)});
      d.is3D = 1;
      d.maxInstances = 8;
      d.minDistance = 5.0f;
      d.maxDistance = 500.0f;
      writer.definitions.push_back(d);
    }
    // The bank finds names by halving: the file lists them in order.
    std::sort(writer.definitions.begin(), writer.definitions.end(),
              [](const STestSoundDefinition& a, const STestSoundDefinition& b) {
                return strcmpNoCase(a.name.c_str(), b.name.c_str()) < 0;
              });
    ASSERT_TRUE(sound->writeBinary(writer));
    ASSERT_TRUE(sound->writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(sound->startEngine());
    clearKeys();
    for (SControllerState& c : g_controllerStates) c.clear();
    cgame->setPlayerDevice(0, 1);
  }
  void TearDown() override {
    gCurrentAngler = nullptr;
    if (angler != nullptr) angler->setVehicle(nullptr);
    angler.reset();
    boats[0].reset();
    boats[1].reset();
    clearKeys();
    for (SControllerState& c : g_controllerStates) c.clear();
    sound.reset();
    cgame.reset();
    CGameBaseTest::TearDown();
  }

  CBoat& makeBoat(int32_t i, bool soundsActive, int32_t motorState = eMotorOff) {
    boats[i] = std::make_unique<CBoat>();
    CBoat& b = *boats[i];
    b.m_sounds.cacheAll();
    b.m_sounds.variant = 2;
    b.m_soundsActive = soundsActive;
    b.m_motorState = motorState;
    sound->pumpLoads();
    return b;
  }
  // The hero angler seated in boat (the hero's boat takes the smaller push).
  void heroIn(CBoat& boat, int32_t state) {
    CHuman::registerClass();
    CAngler::registerClass();
    angler = std::make_unique<CAngler>();
    angler->setVehicle(&boat);
    angler->state = state;
    gCurrentAngler = angler.get();
  }
  static int32_t soundIn(const CBoat& b, int32_t slot) {
    return b.m_sounds.isPlaying(slot) ? b.m_sounds.slotSound[slot] : -1;
  }
  static float volumeIn(const CBoat& b, int32_t slot) {
    SSoundVoiceInstance* voice = b.m_sounds.slots[slot].getVoiceInstance();
    return voice != nullptr ? voice->volume : -1.0f;
  }

  std::optional<CGame> cgame;
  std::optional<CSoundTestWorld> sound;
  std::unique_ptr<CBoat> boats[2];
  std::unique_ptr<CAngler> angler;
};

// Each motor state's sound actions with the boat in the active set: the
// slots hold what the state starts (the engine sounds carry the variant) and
// lose what it stops; the sweep goes to 0 where the state says so.
TEST_F(BoatTest, MotorStatesStartAndStopTheirSoundsWhileActive) {
  const int32_t none = -1;
  struct SRow {
    int32_t from, to;
    bool playerOwned;
    int32_t oneShot, idle, low, medium, high, wake, waveSlap;
    bool sweepCleared;
  };
  const SRow rows[] = {
      {eMotorOff, eMotorStarting, false, eBoatSndStart, none, none, none, none, none, none, true},
      {eMotorStarting, eMotorIdle, true, eBoatSndStart, eBoatSndIdle, none, none, none, none, eBoatSndWaveSlap, false},
      {eMotorStarting, eMotorIdle, false, eBoatSndStart, eBoatSndIdle, none, none, none, none, none, false},
      {eMotorIdle, eMotorForward, true, none, eBoatSndIdle, eBoatSndLow, eBoatSndMedium, eBoatSndHigh, eBoatSndWake,
       none, true},
      {eMotorIdle, eMotorReverse, true, none, eBoatSndIdle, eBoatSndReverse, none, none, eBoatSndWake, none, true},
      {eMotorForward, eMotorStopping, true, eBoatSndStop, none, none, none, none, eBoatSndWake, none, false},
      {eMotorForward, eMotorStoppingToTrolling, true, eBoatSndStop, none, none, none, none, none, none, true},
      {eMotorStoppingToTrolling, eMotorTrolling, true, none, none, none, none, none, none, eBoatSndWaveSlap, false},
      {eMotorTrolling, eMotorStartingFromTrolling, true, eBoatSndStart, none, none, none, none, none,
       eBoatSndWaveSlap, true},
  };
  for (const SRow& r : rows) {
    CBoat& b = makeBoat(0, true, r.from);
    b.m_bPlayerOwned = r.playerOwned;
    // What the state before left playing.
    if (r.from == eMotorStarting) b.m_sounds.start(eBoatSlotOneShot, eBoatSndStart, CVector(0, 0, 0), true);
    if (r.from == eMotorIdle) b.m_sounds.start(eBoatSlotIdle, eBoatSndIdle, CVector(0, 0, 0), true);
    if (r.from == eMotorForward) {
      for (int32_t i = 0; i < 3; ++i) b.m_sounds.start(eBoatSlotLow + i, eBoatSndLow + i, CVector(0, 0, 0), true);
      b.m_sounds.start(eBoatSlotWake, eBoatSndWake, CVector(0, 0, 0), false);
    }
    if (r.from == eMotorTrolling || r.from == eMotorStoppingToTrolling) {
      b.m_sounds.start(eBoatSlotWaveSlap, eBoatSndWaveSlap, CVector(0, 0, 0), false);
    }
    b.m_sweep = 7.0f;
    b.setMotorState(r.to);
    const std::string at = std::to_string(r.from) + " -> " + std::to_string(r.to);
    EXPECT_EQ(b.getMotorState(), r.to) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotOneShot), r.oneShot) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotIdle), r.idle) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotLow), r.low) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotMedium), r.medium) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotHigh), r.high) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotWake), r.wake) << at;
    EXPECT_EQ(soundIn(b, eBoatSlotWaveSlap), r.waveSlap) << at;
    EXPECT_EQ(b.m_sweep, r.sweepCleared ? 0.0f : 7.0f) << at;
    if (r.to == eMotorForward) {
      for (int32_t slot : {eBoatSlotLow, eBoatSlotMedium, eBoatSlotHigh}) EXPECT_EQ(volumeIn(b, slot), 0.0f) << at;
    }
    if (r.oneShot != none && b.m_sounds.isPlaying(eBoatSlotOneShot)) {
      EXPECT_EQ(b.m_sounds.slots[eBoatSlotOneShot].getVoiceInstance()->userData, 2u) << at;
    }
    b.m_sounds.stopAll();
  }
}

// Out of the active set the start one-shot, the idle loop and the forward
// and reverse sounds are skipped; the stop one-shot and the sweep are not.
// The motor tick then moves the states on at once.
TEST_F(BoatTest, WithoutSoundsTheStatesMoveOnAtOnce) {
  CBoat& b = makeBoat(0, false);
  b.m_sweep = 5.0f;
  b.setMotorState(eMotorStarting);
  EXPECT_EQ(b.m_sweep, 0.0f);
  EXPECT_FALSE(b.m_sounds.isPlaying(eBoatSlotOneShot));
  b.updateMotorSound(kFrame, 0.0f, 5476.0f);
  EXPECT_EQ(b.getMotorState(), eMotorIdle);
  EXPECT_FALSE(b.m_sounds.isPlaying(eBoatSlotIdle));
  b.setMotorState(eMotorForward);
  for (int32_t slot = 0; slot < kBoatSoundSlotCount; ++slot) EXPECT_FALSE(b.m_sounds.isPlaying(slot)) << slot;
  b.setMotorState(eMotorStoppingToTrolling);
  EXPECT_EQ(soundIn(b, eBoatSlotOneShot), eBoatSndStop);
  b.updateMotorSound(kFrame, 0.0f, 5476.0f);
  EXPECT_EQ(b.getMotorState(), eMotorTrolling);
  b.setMotorState(eMotorStopping);
  b.updateMotorSound(kFrame, 0.0f, 5476.0f);
  EXPECT_EQ(b.getMotorState(), eMotorOff);
}

// With sounds, the start hands over to the idle loop once the one-shot has
// played more than 0.75 s (the frame after the 23rd of 1/30 s), and a stop
// ends when its one-second one-shot has.
TEST_F(BoatTest, TheStartIdlesAfterThreeQuartersOfASecond) {
  CBoat& b = makeBoat(0, true);
  b.setMotorState(eMotorStarting);
  int32_t frames = 0;
  while (b.getMotorState() == eMotorStarting && frames < 60) {
    sound->frame(kFrame);
    b.updateMotorSound(kFrame, 0.0f, 5476.0f);
    ++frames;
  }
  EXPECT_EQ(b.getMotorState(), eMotorIdle);
  EXPECT_GE(frames * kFrame, 0.75f);
  EXPECT_LE(frames * kFrame, 0.75f + 2.0f * kFrame);
  EXPECT_EQ(soundIn(b, eBoatSlotIdle), eBoatSndIdle);

  b.setMotorState(eMotorStopping);
  frames = 0;
  while (b.getMotorState() == eMotorStopping && frames < 90) {
    sound->frame(kFrame);
    b.updateMotorSound(kFrame, 0.0f, 5476.0f);
    ++frames;
  }
  EXPECT_EQ(b.getMotorState(), eMotorOff);
  EXPECT_GE(frames * kFrame, 1.0f - kFrame);
}

// The start idles, and the stop goes off, at the same frame whatever the
// mixer, which runs on the output's thread in wall-clock time, has played by
// then: stalled, in step with the game, or far ahead.
TEST_F(BoatTest, TheMotorMovesOnByTheGamesClockNotTheMixers) {
  const int32_t outputFramesPerFrame[] = {0, 1600, 9600};
  std::vector<std::pair<int32_t, int32_t>> framesTaken;
  for (int32_t output : outputFramesPerFrame) {
    CBoat& b = makeBoat(0, true);
    std::pair<int32_t, int32_t> taken{0, 0};
    b.setMotorState(eMotorStarting);
    while (b.getMotorState() == eMotorStarting && taken.first < 90) {
      g_soundEngine.update(kFrame);
      sound->render(output);
      b.updateMotorSound(kFrame, 0.0f, 5476.0f);
      ++taken.first;
    }
    b.setMotorState(eMotorStopping);
    while (b.getMotorState() == eMotorStopping && taken.second < 90) {
      g_soundEngine.update(kFrame);
      sound->render(output);
      b.updateMotorSound(kFrame, 0.0f, 5476.0f);
      ++taken.second;
    }
    framesTaken.push_back(taken);
  }
  // 0.75 s of the start and the stop's whole second, in frames of 1/30 s.
  EXPECT_EQ(framesTaken[0], std::make_pair(23, 30));
  EXPECT_EQ(framesTaken[1], framesTaken[0]);
  EXPECT_EQ(framesTaken[2], framesTaken[0]);
}

// The engine loops cross-fade towards (mph / top x 3 + throttle) / 4 going
// forward; at rest with no throttle the idle loop leads.
TEST_F(BoatTest, ForwardCrossfadeFollowsSpeedAndThrottle) {
  CBoat& b = makeBoat(0, true, eMotorIdle);
  b.setMotorState(eMotorForward);
  b.m_sounds.start(eBoatSlotIdle, eBoatSndIdle, CVector(0, 0, 0), true);
  // Top speed 100 mph (the engine's default); 50 mph = 73.33 ft/s; throttle
  // 1: target (0.5 x 3 + 1) / 4 = 0.625. A dt of 2 s goes straight there.
  b.m_def.setControls(1.0f, 0.0f, &b.m_spareState, kFrame);
  const float speed = 50.0f / 0.6818182f;
  b.updateMotorSound(2.0f, speed * speed, 5476.0f);
  EXPECT_NEAR(b.m_sounds.crossfadeValue, 0.625f, 1e-4f);
  // Loop 2 (medium, centre 0.625) full, loop 0 (idle) silent.
  EXPECT_NEAR(volumeIn(b, eBoatSlotMedium), 1.0f, 1e-4f);
  EXPECT_NEAR(volumeIn(b, eBoatSlotIdle), 0.0f, 1e-4f);
}

// The driver's input as one table: the keys W, S, A and D through the key
// table, the throttle axis of a synthetic controller record of device kind 5
// (its stick pushed forward), the boat's speed of the last physics frame.
TEST_F(BoatTest, DriverInputTable) {
  struct SRow {
    const char* what;
    int32_t state;
    float speed;  // ft/s, negative backwards
    const char* keys;
    int32_t deviceKind;
    float axis;
    int32_t expectedState;
    float throttle, steering;
  };
  const SRow rows[] = {
      {"idle, W", eMotorIdle, 0.0f, "W", 0, 0.0f, eMotorForward, 0.0f, 0.0f},
      {"idle, S", eMotorIdle, 0.0f, "S", 0, 0.0f, eMotorReverse, 0.0f, 0.0f},
      {"idle, kind-5 axis", eMotorIdle, 0.0f, "", eControllerKind_Feedback, 0.6f, eMotorForward, 0.0f, 0.0f},
      {"idle, pad axis", eMotorIdle, 0.0f, "", eControllerKind_Gamepad, 0.6f, eMotorIdle, 0.0f, 0.0f},
      {"idle, D steers", eMotorIdle, 0.0f, "D", 0, 0.0f, eMotorIdle, 0.0f, 0.0f},
      {"forward, W and D", eMotorForward, 20.0f, "WD", 0, 0.0f, eMotorForward, 1.0f, 1.0f},
      {"forward, A", eMotorForward, 20.0f, "A", 0, 0.0f, eMotorForward, 0.0f, -1.0f},
      {"forward, released, fast", eMotorForward, 20.0f, "", 0, 0.0f, eMotorForward, 0.0f, 0.0f},
      {"forward, released, slow", eMotorForward, 0.5f, "", 0, 0.0f, eMotorIdle, 0.0f, 0.0f},
      {"forward, S, slow", eMotorForward, 0.5f, "S", 0, 0.0f, eMotorReverse, -1.0f, 0.0f},
      {"forward, S, fast", eMotorForward, 20.0f, "S", 0, 0.0f, eMotorForward, -1.0f, 0.0f},
      {"reverse, backing", eMotorReverse, -8.0f, "", 0, 0.0f, eMotorReverse, 0.0f, 0.0f},
      {"reverse, W, slow", eMotorReverse, -0.5f, "W", 0, 0.0f, eMotorForward, 1.0f, 0.0f},
      {"forward, kind-5 axis", eMotorForward, 10.0f, "", eControllerKind_Feedback, 0.7f, eMotorForward, 0.7f, 0.0f},
      {"forward, W and axis", eMotorForward, 10.0f, "W", eControllerKind_Feedback, 0.7f, eMotorForward, 1.0f, 0.0f},
      {"starting ignores input", eMotorStarting, 0.0f, "W", 0, 0.0f, eMotorStarting, 0.0f, 0.0f},
  };
  for (const SRow& r : rows) {
    CBoat& b = makeBoat(0, false, r.state);
    b.setRecordedMotion(CVector(0, 0, r.speed), 1.0f, 0.0f);
    clearKeys();
    for (const char* k = r.keys; *k != '\0'; ++k) {
      pressKey(*k == 'W' ? eAnglerKeyW : *k == 'S' ? eAnglerKeyS : *k == 'A' ? eAnglerKeyA : eAnglerKeyD);
    }
    g_controllerStates[1].clear();
    g_controllerStates[1].kind = static_cast<EControllerKind>(r.deviceKind);
    g_controllerStates[1].axes[kAxisLeftY] = -r.axis;
    b.processDriverInput(kFrame);
    EXPECT_EQ(b.getMotorState(), r.expectedState) << r.what;
    EXPECT_EQ(b.m_def.getThrottle(), r.throttle) << r.what;
    EXPECT_EQ(b.m_def.getSteering(), r.steering) << r.what;
  }
}

// Trolling: a press of W moves the boat only with the throttle flag, D held
// turns it only with the steer flag (for as long as it is held, whatever
// the frame rate); the trolling loop plays while either is given and stops
// when neither is.
TEST_F(BoatTest, TrollingMotorKeys) {
  CBoat& b = makeBoat(0, true, eMotorTrolling);
  pressKey(eAnglerKeyW);
  pressKey(eAnglerKeyD);
  b.processDriverInput(kFrame);
  EXPECT_EQ(b.m_def.getThrottle(), 0.0f);
  EXPECT_EQ(b.m_def.getSteering(), 0.0f);
  EXPECT_FALSE(b.m_sounds.isPlaying(eBoatSlotIdle));

  b.m_trollThrottleEnabled = true;
  b.m_trollSteerEnabled = true;
  pressKey(eAnglerKeyW);
  pressKey(eAnglerKeyD);
  b.processDriverInput(kFrame);
  EXPECT_EQ(b.m_def.getThrottle(), 1.0f);
  EXPECT_EQ(b.m_def.getSteering(), 1.0f);
  EXPECT_EQ(soundIn(b, eBoatSlotIdle), eBoatSndTroll);
  // The press of W was used up; D still held keeps turning.
  b.processDriverInput(kFrame);
  EXPECT_EQ(b.m_def.getThrottle(), 0.0f);
  EXPECT_EQ(b.m_def.getSteering(), 1.0f);
  EXPECT_EQ(soundIn(b, eBoatSlotIdle), eBoatSndTroll);
  // D let go: nothing is given and the loop stops.
  clearKeys();
  b.processDriverInput(kFrame);
  EXPECT_EQ(b.m_def.getSteering(), 0.0f);
  EXPECT_FALSE(b.m_sounds.isPlaying(eBoatSlotIdle));
}

// Two boats meeting: A (the hero's, at 20 ft/s) at (3, 0, 4), B (still) at
// the origin; both top speeds 100 mph = 146.67 ft/s. f = clamp(20 / 146.67,
// 0.4, 1.5) x 1.5 = 0.6 along (0.6, 0, 0.8): A takes 0.8 of it, B 1.2 the
// other way. In the boat frame the side part doubles and the length part
// halves. A second meeting within 0.2 s pushes nobody.
TEST_F(BoatTest, BoatsMeetingPushEachOtherApart) {
  CBoat& a = makeBoat(0, false);
  CBoat& b = makeBoat(1, false);
  a.setPosition(CVector(3, 0, 4));
  b.setPosition(CVector(0, 0, 0));
  a.setRecordedMotion(CVector(0, 0, 20), 1.0f, 0.0f);
  heroIn(a, eAnglerStateDriving);
  a.recordContact(&b, CVector(0, 0, 0), 0);
  EXPECT_EQ(a.m_bumpTime, 0.0f);  // recorded only
  a.handlePendingContact();
  const float pa = 0.6f * 0.8f, pb = 0.6f * 1.2f;
  EXPECT_NEAR(a.m_bumpVector.x, 0.6f * pa * 2.0f, 1e-5f);
  EXPECT_NEAR(a.m_bumpVector.z, 0.8f * pa * 0.5f, 1e-5f);
  EXPECT_NEAR(b.m_bumpVector.x, -0.6f * pb * 2.0f, 1e-5f);
  EXPECT_NEAR(b.m_bumpVector.z, -0.8f * pb * 0.5f, 1e-5f);
  EXPECT_EQ(a.m_bumpVector.y, 0.0f);
  EXPECT_EQ(a.m_bumpTime, 0.25f);
  EXPECT_EQ(b.m_bumpTime, 0.25f);
  EXPECT_EQ(a.m_soundClock, 0.0f);

  // Within 0.2 s: no new push (B moved, so a push would differ).
  b.setPosition(CVector(10, 0, 4));
  a.m_soundClock = 0.19f;
  b.m_soundClock = 0.19f;
  const CVector before = a.m_bumpVector;
  a.meetBoat(b);
  EXPECT_EQ(a.m_bumpVector.x, before.x);
  EXPECT_EQ(a.m_bumpVector.z, before.z);
  EXPECT_EQ(a.m_soundClock, 0.0f);
  // From 0.2 s on it pushes again, now along -x.
  a.m_soundClock = 0.2f;
  b.m_soundClock = 0.2f;
  a.meetBoat(b);
  EXPECT_NEAR(a.m_bumpVector.x, -pa * 2.0f, 1e-5f);
  EXPECT_NEAR(b.m_bumpVector.x, pb * 2.0f, 1e-5f);
}

// One pending contact per boat: a later record replaces the earlier one, and
// nothing happens until it is handled; the boat's own geoms never count.
TEST_F(BoatTest, ContactsAreRecordedThenHandled) {
  CBoat& a = makeBoat(0, false);
  CBoat& b = makeBoat(1, false);
  a.recordContact(nullptr, CVector(1, 0.5f, 0), 1);
  EXPECT_EQ(a.m_pendingContact.kind, SBoatPendingContact::eLevel);
  EXPECT_EQ(a.m_pendingContact.normalSum.y, 0.0f);
  a.recordContact(&b, CVector(0, 0, 0), 0);
  EXPECT_EQ(a.m_pendingContact.kind, SBoatPendingContact::eBoat);
  a.recordContact(&a, CVector(0, 0, 0), 0);
  EXPECT_EQ(a.m_pendingContact.otherBoat.get(), &b);
  a.handlePendingContact();
  EXPECT_EQ(a.m_pendingContact.kind, SBoatPendingContact::eNone);
  EXPECT_GT(a.m_bumpTime, 0.0f);
  EXPECT_GT(b.m_bumpTime, 0.0f);
  // A boat that goes before the record is read pushes nobody.
  CBoat& c = makeBoat(0, false);
  CBoat& d = makeBoat(1, false);
  c.recordContact(&d, CVector(0, 0, 0), 0);
  boats[1].reset();
  c.handlePendingContact();
  EXPECT_EQ(c.m_bumpTime, 0.0f);
}

// A shore contact is ignored while the hero angler is not driving; while it
// drives, the summed normal pushes the boat by at least 0.2 of the top speed,
// times 2.5.
TEST_F(BoatTest, ShoreContactsBumpOnlyADrivenBoat) {
  CBoat& a = makeBoat(0, false);
  heroIn(a, eAnglerStateBoatAim);
  a.recordContact(nullptr, CVector(3, 0, 0), 0);
  a.handlePendingContact();
  EXPECT_EQ(a.m_bumpTime, 0.0f);
  angler->state = eAnglerStateDriving;
  a.recordContact(nullptr, CVector(3, 0, 0), 0);
  a.handlePendingContact();
  EXPECT_EQ(a.m_bumpTime, 0.25f);
  EXPECT_NEAR(a.m_bumpVector.x, 0.2f * 2.5f * 2.0f, 1e-6f);
}

// 201 bow and 201 stern contacts while the hero's boat stays within 1.5 ft
// show the hint in slot 0 for 3 s, boxed, and the counts restart; moving
// 1.5 ft restarts them too.
TEST_F(BoatTest, StuckContactsShowTheTrollingHint) {
  CBoat& a = makeBoat(0, false);
  heroIn(a, eAnglerStateDriving);
  for (int32_t i = 0; i < 201; ++i) a.checkStuck(1);
  for (int32_t i = 0; i < 200; ++i) a.checkStuck(2);
  EXPECT_EQ(cgame->messageSlots[0].remaining, 0.0f);
  a.checkStuck(2);
  EXPECT_STREQ(cgame->messageSlots[0].text, kBoatStuckHint);
  EXPECT_EQ(cgame->messageSlots[0].remaining, 3.0f);
  EXPECT_TRUE(cgame->messageSlots[0].boxed);
  EXPECT_EQ(cgame->messageSlots[0].size, 0.5f);
  EXPECT_EQ(a.m_bowContacts, 0);
  EXPECT_EQ(a.m_sternContacts, 0);

  for (int32_t i = 0; i < 150; ++i) a.checkStuck(1);
  a.setPosition(CVector(1.5f, 0, 0));
  a.checkStuck(2);
  EXPECT_EQ(a.m_bowContacts, 0);
  EXPECT_EQ(a.m_sternContacts, 0);
}

// A buoy drags the boat with 2000 for 0.75 s.
TEST_F(BoatTest, ABuoyDragsForThreeQuartersOfASecond) {
  CBoat& a = makeBoat(0, false);
  a.onBuoyHit();
  EXPECT_EQ(a.m_hitDragTime, 0.75f);
  EXPECT_EQ(a.m_soundClock, 0.0f);
  int32_t dragFrames = 0;
  for (int32_t i = 0; i < 40; ++i) {
    a.updateCollisionTimers(kFrame);
    if (a.m_def.m_collisionDrag == 2000.0f) ++dragFrames;
  }
  EXPECT_EQ(a.m_def.m_collisionDrag, 0.0f);
  // 0.75 s at 1/30 s: the frame that starts below 0 no longer drags.
  EXPECT_EQ(dragFrames, 23);
}

}  // namespace

namespace {

// The level's entry nodes and boats in the game's actor list (the game owns
// them), and the player's angler.
class BoatBoardingTest : public BoatTest {
 protected:
  void SetUp() override {
    BoatTest::SetUp();
    CHuman::registerClass();
    CAngler::registerClass();
    CVehicleEntryNode::registerClass();
    CBoat::registerClass();
    installBoatSeams();
  }
  void TearDown() override {
    if (player != nullptr) player->setVehicle(nullptr);
    gCurrentAngler = nullptr;
    setAnglerSeams({});
    setNpcAnglerSeam(nullptr);
    BoatTest::TearDown();
  }
  CVehicleEntryNode* addNode(const char* name, const CVector& at, float entry, float exit, float yaw = 0.0f) {
    auto* node = new CVehicleEntryNode();
    node->setName(name);
    node->setPosition(at);
    node->setOrient(CEulerAngles(0, yaw, 0));
    node->m_entryRadius = entry;
    node->m_exitRadius = exit;
    cgame->registerActor(node);
    return node;
  }
  CBoat* addBoat(const char* name, const CVector& at, int32_t motorState) {
    auto* boat = new CBoat();
    boat->setName(name);
    boat->setPosition(at);
    boat->m_motorState = motorState;
    cgame->registerActor(boat);
    return boat;
  }
  CAngler& addPlayer(const CVector& at) {
    player = new CAngler();
    player->setName("Angler");
    player->setPlayerIndex(0);
    player->setPosition(at);
    cgame->registerActor(player);
    return *player;
  }

  CAngler* player = nullptr;
};

// Two nodes hold the angler: only the first is tried, and its busy boat
// means no boarding although the second node has a free one. With the
// first boat's motor off the angler drives it (motor starting); leaving
// puts the angler at the first node whose exit radius holds it.
TEST_F(BoatBoardingTest, OnlyTheFirstNodeInReachIsTried) {
  addNode("VehicleEntryNode01", CVector(0, 0, 0), 3.0f, 5.0f, 1.0f);
  addNode("VehicleEntryNode02", CVector(1, 0, 0), 3.0f, 5.0f);
  CBoat* busy = addBoat("Boat01", CVector(2, 0, 0), eMotorIdle);
  CBoat* free = addBoat("Boat02", CVector(4, 0, 0), eMotorOff);
  CAngler& a = addPlayer(CVector(0.5f, 0, 0));
  EXPECT_FALSE(a.enterBoat());
  EXPECT_EQ(a.getBoat(), nullptr);
  EXPECT_EQ(free->getMotorState(), eMotorOff);

  busy->m_motorState = eMotorOff;
  ASSERT_TRUE(a.enterBoat());
  EXPECT_EQ(a.getBoat(), static_cast<IAnglerVehicle*>(busy));
  EXPECT_EQ(busy->getMotorState(), eMotorStarting);
  EXPECT_FALSE(a.enterBoat());  // already in a boat

  a.setPosition(CVector(30, 0, 0));  // no node's exit radius: stays aboard
  a.exitBoat();
  EXPECT_EQ(a.getBoat(), static_cast<IAnglerVehicle*>(busy));
  a.setPosition(CVector(3, 0, 1));
  a.exitBoat();
  EXPECT_EQ(a.getBoat(), nullptr);
  EXPECT_EQ(busy->getMotorState(), eMotorStopping);
  EXPECT_EQ(a.getPosition().x, 0.0f);
  EXPECT_EQ(a.getPosition().z, 0.0f);
  EXPECT_NEAR(a.getOrient().y, 1.0f, 1e-5f);
}

// Nodes placed without radii board within 1.0 ft only.
TEST_F(BoatBoardingTest, DefaultEntryRadiusIsOneFoot) {
  auto* node = new CVehicleEntryNode();
  node->setName("VehicleEntryNode01");
  cgame->registerActor(node);
  addBoat("Boat01", CVector(0.9f, 0, 0), eMotorOff);
  CAngler& a = addPlayer(CVector(0, 0, 1.1f));
  EXPECT_FALSE(a.enterBoat());
  a.setPosition(CVector(0, 0, 0.9f));
  EXPECT_TRUE(a.enterBoat());
}

// The NPC anglers' seam answers the angler's state and its boat's NPC link.
TEST_F(BoatBoardingTest, NpcSeamSeesAnglersAndTheirBoats) {
  addNode("VehicleEntryNode01", CVector(0, 0, 0), 3.0f, 5.0f);
  CBoat* boat = addBoat("Boat01", CVector(1, 0, 0), eMotorOff);
  CAngler& a = addPlayer(CVector(0, 0, 0));
  INpcAnglerSeam& seam = npcAnglerSeam();
  EXPECT_EQ(seam.getBoat(&a), nullptr);
  EXPECT_TRUE(seam.enterBoat(&a));
  INpcBoat* link = seam.getBoat(&a);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->getActor(), boat);
  EXPECT_EQ(link->getBoatType(), 1);
  link->setControls(0.5f, 0.0f, kFrame);
  EXPECT_EQ(boat->m_def.getThrottle(), 0.5f);
  // The drive goal moves the driver to the fishing tag.
  EXPECT_EQ(boat->m_driver.get(), &a);
  link->attachAtTag(kBoatFishingTag);
  EXPECT_EQ(a.getAttachParent(), boat);
  seam.setRodPermission(&a, 1);
  EXPECT_EQ(a.rodPermission, 1);
}

// The HUD's boat: position, yaw, both speeds, the drive state and the class
// number m_eBoatType.
TEST_F(BoatTest, TheHudSeesTheBoat) {
  CBoat& b = makeBoat(0, false, eMotorForward);
  b.m_eBoatType = 6;
  b.setPosition(CVector(5, 0, 7));
  b.setRecordedMotion(CVector(3, 0, -4), 1.0f, 0.0f);
  SHudBoat hud;
  ASSERT_TRUE(b.describeForHud(&hud));
  EXPECT_EQ(hud.position.x, 5.0f);
  EXPECT_EQ(hud.signedSpeed, -5.0f);
  EXPECT_EQ(hud.speedometerSpeed, -4.0f);
  EXPECT_EQ(hud.motorState, eMotorForward);
  EXPECT_EQ(hud.boatClass, 6);
}

}  // namespace

namespace {

// The race map lists the level's boats with their drive state and finds
// them again by handle.
TEST_F(BoatBoardingTest, TheRaceMapListsBoats) {
  clearHudRaceActorDescribers();
  addHudRaceActorDescriber(describeBoatForRace);
  addNode("VehicleEntryNode01", CVector(0, 0, 0), 3.0f, 5.0f);
  CBoat* boat = addBoat("Boat07", CVector(40, 0, -12), eMotorForward);
  boat->setOrient(CEulerAngles(0, 0.5f, 0));
  QXArray<SHudRaceActor> actors;
  hudGame().raceActors(actors);
  ASSERT_EQ(actors.count(), 1);
  EXPECT_EQ(actors[0].isBoat, 1);
  EXPECT_EQ(actors[0].isBuoy, 0);
  EXPECT_EQ(actors[0].motorState, eMotorForward);
  EXPECT_STREQ(actors[0].name, "Boat07");
  CVector at;
  float yaw = 0.0f;
  ASSERT_TRUE(hudGame().resolveActor(actors[0].handle, &at, &yaw));
  EXPECT_EQ(at.x, 40.0f);
  EXPECT_EQ(yaw, 0.5f);
  EXPECT_FALSE(hudGame().resolveActor(0, &at, &yaw));
  clearHudRaceActorDescribers();
}

}  // namespace

namespace {

// A bumped boat that leaves the active set drops its bump: its push grows
// at every physics sub-step and only its processing sets it back.
TEST_F(BoatTest, LeavingTheActiveSetDropsTheBump) {
  CBoat& b = makeBoat(0, false, eMotorIdle);
  b.m_bumpVector = CVector(1, 0, -1);
  b.m_bumpTime = 0.25f;
  b.m_def.m_collisionPush = CVector(100, 0, -100);
  b.deactivate(0);
  EXPECT_EQ(b.m_bumpTime, 0.0f);
  EXPECT_EQ(b.m_bumpVector.x, 0.0f);
  EXPECT_EQ(b.m_def.m_collisionPush.x, 0.0f);
  EXPECT_EQ(b.m_def.m_collisionPush.z, 0.0f);
}

// Joining the active set starts the current state's sounds (once); leaving
// it stops every slot.
TEST_F(BoatTest, ActiveSetStartsAndStopsTheStateSounds) {
  const struct {
    int32_t state;
    int32_t oneShot, idle, low, medium, high, wake;
  } rows[] = {
      {eMotorStarting, eBoatSndStart, -1, -1, -1, -1, -1},
      {eMotorIdle, -1, eBoatSndIdle, -1, -1, -1, -1},
      {eMotorForward, -1, -1, eBoatSndLow, eBoatSndMedium, eBoatSndHigh, eBoatSndWake},
      {eMotorReverse, -1, -1, eBoatSndReverse, -1, -1, eBoatSndWake},
      {eMotorStopping, eBoatSndStop, -1, -1, -1, -1, -1},
      {eMotorTrolling, -1, -1, -1, -1, -1, -1},
  };
  for (const auto& r : rows) {
    CBoat& b = makeBoat(0, false, r.state);
    b.onEnterSet();
    EXPECT_TRUE(b.m_soundsActive);
    EXPECT_EQ(soundIn(b, eBoatSlotOneShot), r.oneShot) << r.state;
    EXPECT_EQ(soundIn(b, eBoatSlotIdle), r.idle) << r.state;
    EXPECT_EQ(soundIn(b, eBoatSlotLow), r.low) << r.state;
    EXPECT_EQ(soundIn(b, eBoatSlotMedium), r.medium) << r.state;
    EXPECT_EQ(soundIn(b, eBoatSlotHigh), r.high) << r.state;
    EXPECT_EQ(soundIn(b, eBoatSlotWake), r.wake) << r.state;
    if (r.low != -1) { EXPECT_EQ(volumeIn(b, eBoatSlotLow), 0.0f) << r.state; }
    const uint32_t low = b.m_sounds.slots[eBoatSlotLow].getValue();
    b.onEnterSet();  // already in the set: nothing starts again
    EXPECT_EQ(b.m_sounds.slots[eBoatSlotLow].getValue(), low) << r.state;
    b.onLeaveSet();
    EXPECT_FALSE(b.m_soundsActive);
    for (int32_t slot = 0; slot < kBoatSoundSlotCount; ++slot) EXPECT_FALSE(b.m_sounds.isPlaying(slot)) << r.state;
  }
}

}  // namespace

namespace {

// An inventory in memory: "Shop" and "Garage", each with a "Boats" category
// of boat items (values reverse, gear 1, top, power).
class BoatCatalogueTest : public BoatTest {
 protected:
  void SetUp() override {
    BoatTest::SetUp();
    saved = gInventory;
    gInventory = &inventory;
    cgame->levelKind = eLevelKind_Career;
  }
  void TearDown() override {
    gInventory = saved;
    BoatTest::TearDown();
  }
  CItemBoat* boatItem(const char* name, float top) {
    auto* item = new CItemBoat();
    snprintf(item->name, sizeof item->name, "%s", name);
    item->values[0] = -8.0f;
    item->values[1] = 20.0f;
    item->values[2] = top;
    item->values[3] = 10.0f;
    inventory.catalogue.add(item);
    return item;
  }
  void addBoats(const char* container, std::initializer_list<std::pair<CItemBoat*, int32_t>> entries) {
    auto* c = new CInventoryContainer;
    snprintf(c->name, sizeof c->name, "%s", container);
    auto* k = new CInventoryCategory;
    snprintf(k->name, sizeof k->name, "Boats");
    for (const auto& e : entries) k->entries.add(SInventoryEntry{e.first, e.second, 1, e.second, 1});
    c->categories.add(k);
    inventory.containers.add(c);
  }

  CInventory inventory;
  CInventory* saved = nullptr;
};

// A player-owned boat takes the type of the garage's equipped boat (names
// compare without case); the catalogue row then gives its draft, float
// depth and sound variant, and the shop's item its engine. A garage boat
// that is not among the nine names, or a boat not player-owned outside a
// race, keeps the placed type. (No hull model is written: set-up stops at
// binding it.)
TEST_F(BoatCatalogueTest, TheGarageChoosesTheHullAndTheShopItsEngine) {
  CItemBoat* r5 = boatItem("Vasko R5", 45.0f);
  CItemBoat* skiff = boatItem("Skiff", 30.0f);
  addBoats("Shop", {{r5, 0}, {boatItem("Brennic Duoline 15", 40.0f), 0}});
  addBoats("Garage", {{skiff, 0}, {boatItem("VASKO r5", 45.0f), 1}});
  const struct {
    bool playerOwned;
    int32_t levelKind;
    int32_t garageEquipped;  // entry of the garage that is equipped
    int32_t expectedType;
  } cases[] = {{true, eLevelKind_Career, 1, 7},
               {true, eLevelKind_Career, 0, 3},
               {false, eLevelKind_Career, 1, 3},
               {false, eLevelKind_Race, 1, 7}};
  for (const auto& c : cases) {
    cgame->levelKind = c.levelKind;
    for (int32_t i = 0; i < 2; ++i) {
      inventory.containers[1]->categories[0]->entries[i].equipped = i == c.garageEquipped ? 1 : 0;
    }
    CBoat& b = makeBoat(0, false);
    b.m_bPlayerOwned = c.playerOwned;
    b.m_eBoatType = 3;
    String error;
    EXPECT_FALSE(b.setup(error, nullptr));
    EXPECT_EQ(b.m_eBoatType, c.expectedType) << c.playerOwned << " " << c.garageEquipped;
    const SBoatCatalogueRow& row = kBoatCatalogue[c.expectedType];
    EXPECT_EQ(b.m_draftOffset, row.draftOffset);
    EXPECT_EQ(b.m_floatDepth, row.floatDepth);
    EXPECT_EQ(b.m_soundVariant, row.soundVariant);
    EXPECT_STREQ(b.m_model.getModelName(), "HVD_170.dfm");
    if (c.expectedType == 7) {
      EXPECT_EQ(b.m_def.getTopSpeed(), 45.0f);
      EXPECT_EQ(b.m_def.m_draftOffset, 1.0f);
    }
  }
}

}  // namespace

namespace {

// The game's catalogue sells every boat of the built-in table in the shop's
// "Boats" with values the engine takes (none 0, reverse negative), and
// lists them in the garage.
TEST_F(BoatTest, TheGameCatalogueSellsTheNineBoats) {
  ASSERT_TRUE(writeCatalogueFile("tarvo.inb", buildGameCatalogue()));
  CInventory inventory;
  ASSERT_TRUE(inventory.loadCatalogue("tarvo.inb", "."));
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t shopBoats = inventory.findCategory(shop, "Boats");
  const int32_t garage = inventory.findContainer("Garage");
  const int32_t garageBoats = inventory.findCategory(garage, "Boats");
  ASSERT_GE(shopBoats, 0);
  ASSERT_GE(garageBoats, 0);
  for (const SBoatCatalogueRow& row : kBoatCatalogue) {
    const int32_t entry = inventory.findItem(shop, shopBoats, row.itemName);
    CItem* item = inventory.getItem(shop, shopBoats, entry);
    ASSERT_NE(item, nullptr) << row.itemName;
    ASSERT_EQ(item->kind, kItemBoat) << row.itemName;
    const float* v = static_cast<CItemBoat*>(item)->values;
    EXPECT_LT(v[0], 0.0f) << row.itemName;
    EXPECT_GT(v[1], 0.0f) << row.itemName;
    EXPECT_GT(v[2], v[1]) << row.itemName;
    EXPECT_GT(v[3], 0.0f) << row.itemName;
    EXPECT_GE(inventory.findItem(garage, garageBoats, row.itemName), 0) << row.itemName;
  }
}

// Every boat of the game catalogue's garage is one of the hulls: equipped on
// a player's boat set up on a lake (as the lake's boat is placed, with its
// default type), it drives as that hull, with its draft, float depth and
// engine sounds, and with the engine of the figures the garage shows for
// it: its top speed (the garage's "Top Speed:" and the speedometer's mph)
// and its power ("Acceleration:") are the engine's.
TEST_F(BoatCatalogueTest, EveryGarageBoatDrivesWithTheFiguresTheGarageShows) {
  ASSERT_TRUE(writeCatalogueFile("tarvo.inb", buildGameCatalogue()));
  CInventory game;
  ASSERT_TRUE(game.loadCatalogue("tarvo.inb", "."));
  gInventory = &game;
  const int32_t garage = game.findContainer("Garage");
  const int32_t boats = game.findCategory(garage, "Boats");
  const int32_t count = game.getEntryCount(garage, boats);
  ASSERT_EQ(count, kBoatTypeCount);
  for (int32_t i = 0; i < count; ++i) {
    CItem* item = game.getItem(garage, boats, i);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->kind, kItemBoat) << item->name;
    const float* shown = static_cast<CItemBoat*>(item)->values;
    game.setEquipped(garage, boats, i);
    ASSERT_EQ(game.getEquippedIndex(garage, boats), i);
    CBoat& b = makeBoat(0, false);
    b.m_bPlayerOwned = true;
    String error;
    EXPECT_FALSE(b.setup(error, nullptr));  // no hull model written: set-up stops at binding it
    const int32_t type = findBoatTypeByItemName(item->name);
    ASSERT_GE(type, 0) << item->name << " is none of the hulls";
    EXPECT_EQ(b.m_eBoatType, type) << item->name;
    EXPECT_EQ(b.m_def.m_draftOffset, kBoatCatalogue[type].draftOffset) << item->name;
    EXPECT_EQ(b.m_floatDepth, kBoatCatalogue[type].floatDepth) << item->name;
    EXPECT_EQ(b.m_soundVariant, kBoatCatalogue[type].soundVariant) << item->name;
    EXPECT_EQ(b.m_def.getTopSpeed(), shown[2]) << item->name;
    EXPECT_EQ(b.m_def.m_engine.m_powerScale, shown[3] / 10.0f) << item->name;
  }
  gInventory = &inventory;
}

}  // namespace

namespace {

// A player who starts a lake level in an entry node's reach beside a boat
// with its motor off drives it from the first frame.
TEST_F(BoatBoardingTest, ALevelStartInReachDrivesInTheFirstFrame) {
  cgame->levelKind = eLevelKind_Career;
  addNode("VehicleEntryNode01", CVector(0, 0, 0), 3.0f, 5.0f);
  CBoat* boat = addBoat("Boat01", CVector(2, 0, 0), eMotorOff);
  CAngler& a = addPlayer(CVector(0.5f, 0, 0));
  a.think(kFrame);
  EXPECT_EQ(a.getState(), eAnglerStateDriving);
  EXPECT_EQ(a.getBoat(), static_cast<IAnglerVehicle*>(boat));
  EXPECT_EQ(boat->getMotorState(), eMotorStarting);
}

}  // namespace

namespace {

// An actor of the start-up class "CBuoy" as the boat's contacts see one.
class CTestBuoy : public CWayPoint {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CBuoy; }
};

// A contact with a buoy, handled in the next processing, drags the boat;
// a contact with an actor of any other class is ignored.
TEST_F(BoatTest, ABuoyContactDragsTheBoat) {
  CBoat& a = makeBoat(0, false);
  CWayPoint post;
  a.recordContact(&post, CVector(0, 0, 0), 0);
  EXPECT_EQ(a.m_pendingContact.kind, SBoatPendingContact::eNone);
  CTestBuoy buoy;
  a.recordContact(&buoy, CVector(0, 0, 0), 0);
  EXPECT_EQ(a.m_pendingContact.kind, SBoatPendingContact::eBuoy);
  EXPECT_EQ(a.m_hitDragTime, 0.0f);
  a.handlePendingContact();
  EXPECT_EQ(a.m_hitDragTime, 0.75f);
}

// The class entry: "CBoat" with its factory, version 1 and its two
// properties in order, below "CVehicleBase".
TEST_F(BoatTest, TheBoatClassEntry) {
  CVehicleBase::registerClass();
  CBoat::registerClass();
  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, "CBoat");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->getCurrentVersion(), 1u);
  EXPECT_EQ(type->getObjectSize(), sizeof(CBoat));
  const SEntityMember* owned = type->findMember("m_bPlayerOwned");
  const SEntityMember* kind = type->findMember("m_eBoatType");
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(owned->type, eEntityMember_Bool);
  EXPECT_EQ(kind->type, eEntityMember_Int);
  EXPECT_EQ(type->getMemberCount(), g_entityClass_CVehicleBase.getMemberCount() + 2);
  String error;
  std::unique_ptr<CEntity> made(CEntityClassType::createInstance(type, error));
  ASSERT_NE(made, nullptr) << error.c_str();
  auto* boat = dynamic_cast<CBoat*>(made.get());
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->m_eBoatType, 1);
  EXPECT_FALSE(boat->m_bPlayerOwned);
  EXPECT_STREQ(boat->m_seatTag, "Seat");
}

}  // namespace

namespace {

// The scripts' boat speed and the race's stop reach the hero's boat
// through the game's hero seam; the HUD sees the boat through the angler.
TEST_F(BoatBoardingTest, TheHeroSeamReadsAndStopsTheBoat) {
  installAnglerRegistrations();
  installAnglerHud();
  addNode("VehicleEntryNode01", CVector(0, 0, 0), 3.0f, 5.0f);
  CBoat* boat = addBoat("Boat01", CVector(2, 0, 0), eMotorOff);
  CAngler& a = addPlayer(CVector(0, 0, 0));
  ASSERT_TRUE(a.enterBoat());
  gCurrentAngler = &a;
  boat->setRecordedMotion(CVector(0, 0, -12), 1.0f, 0.0f);
  IHeroAnglerSeam* hero = gameSeams().heroAngler;
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->hasBoat());
  EXPECT_EQ(hero->boatSignedSpeed(), -12.0f);
  boat->m_bumpVector = CVector(1, 0, 1);
  boat->m_bumpTime = 0.25f;
  hero->stopBoat();
  EXPECT_EQ(boat->m_bumpTime, 0.0f);
  EXPECT_EQ(boat->m_bumpVector.x, 0.0f);
  SHudBoat seen;
  IHudAngler* hud = findHudAngler();
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(hud->boat(&seen));
  EXPECT_EQ(seen.signedSpeed, -12.0f);
  EXPECT_EQ(seen.boatClass, 1);
  gHudHeroAngler = nullptr;
  setHudAnglerLookup(nullptr);
  SGameSeams seams = gameSeams();
  seams.heroAngler = nullptr;
  setGameSeams(seams);
}

}  // namespace
