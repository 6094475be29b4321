// The angler: its tables, its set-up choices, and its fishing states driven
// as a player drives them - SDL key events through the window's queue into
// the key table, one input step per 1/32-s frame - with a rod in its hands
// and, for the boat, a still stand-in boat that records what it is asked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "fishing/point_mass.h"
#include "gamebase/game_test_support.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "sys/win32/window_events.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

// SDL scan codes of the keys the angler reads (USB usage ids).
constexpr int32_t kSdlA = 4;
constexpr int32_t kSdlD = 7;
constexpr int32_t kSdlR = 21;
constexpr int32_t kSdlSpace = 44;

// ---------------------------------------------------------------- tables

struct SLookupLog {
  std::vector<std::string> names;
  std::string answerFor;
};

int32_t recordLookup(const void* context, const char* name) {
  auto* log = static_cast<SLookupLog*>(const_cast<void*>(context));
  log->names.push_back(name);
  return log->answerFor == name ? 77 : -1;
}

TEST(AnglerTables, LocomotionNamesNestGaitActionHandsDirection) {
  SLookupLog log;
  log.answerFor = "run_left_reel_rod_right";
  int16_t table[kHumanLocomotionAnimations];
  buildAnglerLocomotionTable(table, recordLookup, &log);
  ASSERT_EQ(log.names.size(), 252u);
  EXPECT_EQ(log.names[0], "walk_neutral_empty_forward");
  EXPECT_EQ(log.names[1], "walk_neutral_empty_backward");
  EXPECT_EQ(log.names[4], "walk_neutral_empty_right");  // the sidestep pair repeats the names
  EXPECT_EQ(log.names[5], "walk_neutral_empty_left");
  EXPECT_EQ(log.names[6], "walk_neutral_rod_forward");
  EXPECT_EQ(log.names[12], "walk_right_backcast_single_empty_forward");
  EXPECT_EQ(log.names[84], "run_neutral_empty_forward");
  EXPECT_EQ(log.names[251], "turn_pullright_rod_left");
  // Gait 1, action 2, hands 1, direction 2: ((1 * 7 + 2) * 2 + 1) * 6 + 2;
  // direction 4 carries the same name.
  EXPECT_EQ(humanLocomotionIndex(1, 2, 1, 2), 116);
  for (int32_t i = 0; i < kHumanLocomotionAnimations; ++i)
    EXPECT_EQ(table[i], i == 116 || i == 118 ? 77 : -1) << i;
}

TEST(AnglerTables, StandNamesByActionAndHands) {
  SLookupLog log;
  log.answerFor = "stand_castfoward_rod";
  int16_t table[kAnglerStandAnimations];
  buildAnglerStandTable(table, recordLookup, &log);
  const std::vector<std::string> expected = {
      "stand_neutral_empty",      "stand_neutral_rod",      "stand_castbackwards_empty", "stand_castbackwards_rod",
      "stand_reel_empty",         "stand_reel_rod",         "stand_pullbackward_empty",  "stand_pullbackward_rod",
      "stand_castfoward_empty",   "stand_castfoward_rod",   "stand_pullleft_empty",      "stand_pullleft_rod",
      "stand_pullright_empty",    "stand_pullright_rod"};
  EXPECT_EQ(log.names, expected);
  for (int32_t i = 0; i < kAnglerStandAnimations; ++i) EXPECT_EQ(table[i], i == 9 ? 77 : -1) << i;
}

TEST(AnglerTables, NpcRowsAndNames) {
  const SAnglerNpcModel* five = anglerNpcModel(5);
  ASSERT_NE(five, nullptr);
  EXPECT_STREQ(five->model, "female_03.dfm");
  EXPECT_STREQ(five->characterInfo, "male_03.cit");
  EXPECT_STREQ(five->softBody, "male_03.sbs");
  EXPECT_EQ(anglerNpcModel(-1), nullptr);
  EXPECT_EQ(anglerNpcModel(8), nullptr);
  EXPECT_STREQ(kAnglerNames[0], "ph_an_attk_an");
  EXPECT_STREQ(kAnglerNames[11], "dialog_245");
  EXPECT_STREQ(kAnglerNames[12 + eAnglerAnimFightingBlend], "a_fighting_blend");
  EXPECT_STREQ(kAnglerNames[32], "DRIVE_BOAT_RIGHT");
}

TEST(AnglerTables, TurnAllowances) {
  // 120 degrees per second for the player, 180 for an NPC.
  EXPECT_NEAR(anglerTurnAllowance(true, kFrame), 120.0 * M_PI / 180.0 / 32.0, 1e-6);
  EXPECT_NEAR(anglerTurnAllowance(false, kFrame), M_PI / 32.0, 1e-6);
  EXPECT_FLOAT_EQ(anglerTurnAllowance(true, 1.0f), 2.0943952f);
}

// ---------------------------------------------------------------- fakes

std::vector<std::string> gCalls;

class CRecordingCatch : public IAnglerCatchSeam {
 public:
  void beginHookSet(CAngler&) override { gCalls.push_back("beginHookSet"); }
  void releaseHookedFish(CAngler&) override { gCalls.push_back("releaseHookedFish"); }
  void consumeEquippedLure(CAngler&) override { gCalls.push_back("consumeEquippedLure"); }
  void endScoreEffects(CAngler&) override { gCalls.push_back("endScoreEffects"); }
  void endReward(CAngler&) override { gCalls.push_back("endReward"); }
  void playClaimAnimation(CAngler&) override { gCalls.push_back("playClaimAnimation"); }
};

class CRecordingSpawners : public IAnglerSpawnerSeam {
 public:
  void wakeNear(const CVector&) override { gCalls.push_back("wake"); }
  void fishingStopped(const CVector&, float radius) override {
    gCalls.push_back("stopped " + std::to_string(int(radius)));
  }
};

class CRecordingCamera : public IAnglerCameraSeam {
 public:
  void setCameraMode(int32_t m) override { modes.push_back(m); }
  void resetCamera() override { gCalls.push_back("resetCamera"); }
  void toggleAnglerView() override { gCalls.push_back("toggleAnglerView"); }
  float heightAboveWater() override { return height; }
  std::vector<int32_t> modes;
  float height = 6.0f;
};

// A still boat that records what the angler asks of it.
class CStandInBoat : public IAnglerVehicle {
 public:
  CActorBase* getVehicleActor() override { return nullptr; }
  float getHorizontalSpeedSquared() override { return speed * speed; }
  bool attachAtTag(CAngler&, int32_t tag) override {
    gCalls.push_back("attachAtTag " + std::to_string(tag));
    return true;
  }
  void attachClaiming(CAngler&) override { gCalls.push_back("attachClaiming"); }
  bool setDriver(CAngler&, int32_t motor) override {
    gCalls.push_back("setDriver " + std::to_string(motor));
    motorState = motor;
    return true;
  }
  int32_t getMotorState() override { return motorState; }
  void setMotorState(int32_t s) override { motorState = s; }
  void stopControls() override { gCalls.push_back("stopControls"); }
  void processDriverInput(SControlMap&, float) override { ++driverInputs; }
  float getDeckAimAngle() override { return deck; }
  void setDeckAimAngle(float d) override { deck = d; }
  void setTrollSteerEnabled(bool on) override { trollSteer = on; }
  void setTrollThrottleEnabled(bool on) override { trollThrottle = on; }
  float getSteering() override { return 0.0f; }

  float speed = 0.0f;
  int32_t motorState = 3;
  int32_t driverInputs = 0;
  float deck = 0.0f;
  bool trollSteer = false;
  bool trollThrottle = false;
};

// ---------------------------------------------------------------- fixture

class AnglerTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    game.reset();
    cgame.emplace();
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
    CHuman::registerClass();
    installAnglerRegistrations();
    setAnglerSeams({&catchSeam, &spawners, &camera, nullptr});
    gCalls.clear();
    CAngler::s_keyLatch = false;
    cgame->defineControls();
    cgame->measuredStep = 0.0f;
    cgame->frameStep = kFrame;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    createMainWindow();
    pumpMessages();
  }

  void TearDown() override {
    angler.reset();
    rod.reset();
    controller.reset();
    setAnglerSeams({});
    shutdownMainWindow();
    clearInputBuffers();
    releasePendingKeys();
    cgame->unloadLevel();
    cgame.reset();
    CGameBaseTest::TearDown();
  }

  // The player's angler with a rod (stowed) unless withRod is false.
  CAngler& makeAngler(bool withRod = true) {
    angler = std::make_unique<CAngler>();
    angler->setName("Angler");
    angler->setPlayerIndex(0);
    if (withRod) {
      rod = std::make_unique<CFishingRod>();
      rod->setName("Rod");
      angler->getCarrySlot(2).actor = rod.get();
    }
    return *angler;
  }

  // A controller over a stand-alone lure node, so the rod can report a snag
  // and its outcome.
  void giveController() {
    controller = std::make_unique<CCastReelController>(&lureNode, &tipNode, nullptr);
    rod->controller = controller.get();
  }

  static void key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }
  // One frame: the window's events reach the key table, then the angler's
  // update (its player input runs inside the human's).
  void frame() {
    pumpMessages();
    angler->think(kFrame);
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame();
  }
  int32_t count(const std::string& call) const {
    int32_t n = 0;
    for (const std::string& c : gCalls) n += c == call ? 1 : 0;
    return n;
  }

  std::optional<CGame> cgame;
  std::unique_ptr<CAngler> angler;
  std::unique_ptr<CFishingRod> rod;
  std::unique_ptr<CCastReelController> controller;
  LureNode lureNode{1.0f, nullptr};
  PhysicsNode tipNode;
  CRecordingCatch catchSeam;
  CRecordingSpawners spawners;
  CRecordingCamera camera;
  CStandInBoat boat;
};

TEST_F(AnglerTest, ConstructionDefaults) {
  CAngler& a = makeAngler();
  EXPECT_EQ(a.getState(), eAnglerStateOnFoot);
  EXPECT_EQ(a.previousState, 0);
  EXPECT_EQ(a.castStyle, 0);
  EXPECT_EQ(a.getDragSetting(), 1);
  EXPECT_EQ(a.npcType, -1);
  EXPECT_FLOAT_EQ(a.castDistance, 10.0f);
  EXPECT_STREQ(a.modelInstance.getModelName(), "Angler_cau_m.dfm");
  EXPECT_STREQ(a.charInfoFilename.c_str(), "Angler_cau_m.cit");
  EXPECT_STREQ(a.softBodyFilename.c_str(), "angler.sbs");
  EXPECT_STREQ(a.getHandTagName(), "weapon_rifle_R");
  EXPECT_EQ(a.getFishingRod(), rod.get());
}

TEST_F(AnglerTest, NpcTypeChoosesItsModelRowAndOthersKeepTheDefaults) {
  struct SCase {
    int32_t npcType;
    const char* model;
    const char* info;
    const char* softBody;
  };
  const SCase cases[] = {{5, "female_03.dfm", "male_03.cit", "male_03.sbs"},
                         {0, "female_01.dfm", "female_01.cit", "female_01.sbs"},
                         {8, "Angler_cau_m.dfm", "Angler_cau_m.cit", "angler.sbs"},
                         {-7, "Angler_cau_m.dfm", "Angler_cau_m.cit", "angler.sbs"}};
  for (const SCase& c : cases) {
    CAngler& a = makeAngler(false);
    a.setPlayerIndex(-1);
    a.npcType = c.npcType;
    String error;
    // No such files are written: set-up stops at the character info, after
    // the row has been taken.
    EXPECT_FALSE(a.setup(error, nullptr));
    EXPECT_STREQ(a.modelInstance.getModelName(), c.model) << c.npcType;
    EXPECT_STREQ(a.charInfoFilename.c_str(), c.info) << c.npcType;
    EXPECT_STREQ(a.softBodyFilename.c_str(), c.softBody) << c.npcType;
  }
}

TEST_F(AnglerTest, AHeroIsThePlayersAnglerWhateverTheFileSays) {
  CAngler& a = makeAngler(false);
  a.npcType = 5;
  cgame->registerActor(angler.release());
  ASSERT_TRUE(cgame->setHero(&a, 0));
  EXPECT_EQ(gCurrentAngler, &a);
  String error;
  EXPECT_FALSE(a.setup(error, nullptr));
  EXPECT_EQ(a.npcType, -1);
  EXPECT_STREQ(a.modelInstance.getModelName(), "Angler_cau_m.dfm");
  EXPECT_TRUE(gameSeams().heroAngler->present());
}

TEST_F(AnglerTest, ALevelFileSoftBodyNameStaysInsideTheContent) {
  CAngler& a = makeAngler(false);
  a.setPlayerIndex(-1);
  a.npcType = 3;
  String error;
  EXPECT_FALSE(a.setup(error, nullptr));
  a.npcType = -1;
  a.softBodyFilename = "../../etc/passwd";
  error = "";
  EXPECT_FALSE(a.setup(error, nullptr));
  EXPECT_STREQ(error.c_str(), "Bad soft body file name '../../etc/passwd'");
}

}  // namespace
