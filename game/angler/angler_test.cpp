// The angler: its tables, its set-up choices, and its fishing states driven
// as a player drives them - SDL key events through the window's queue into
// the key table, one input step per 1/32-s frame - with a rod in its hands
// and, for the boat, a still stand-in boat that records what it is asked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "angler/spawner_wake.h"
#include "angler/fish_fight.h"
#include "angler/catch_rewards.h"
#include "base/math/random.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "fish/fish_spawner.h"
#include "fish/fish_species.h"
#include "core/statistics.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/game_seams.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "fishing/point_mass.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "level_actors/way_point.h"
#include "gamebase/game_test_support.h"
#include "anim/anim_cache.h"
#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "bfm_writer/sample_character.h"
#include "characters/ai_controller.h"
#include "characters/character_info.h"
#include "cib_writer.h"
#include "render/mini3d.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_cache.h"
#include "base/io/file_system.h"
#include "level_actors/grass.h"
#include "model_writer/model_writer.h"
#include "model_writer/weed_model.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"
#include "sound/sound_test_writer.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/pod_archive.h"
#include "content_builder.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"
#include "platform/controllers.h"
#include "platform/rumble.h"
#include "platform/key_state.h"
#include "platform/recording_input_devices.h"
#include "sys/input/virtual_joystick.h"
#include "platform/main_window.h"
#include "sys/win32/window_events.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
// The sample figure's model name as an instance reports it, and its parts.
constexpr const char* kFigure = "hero";
constexpr int32_t kFigureParts = 5;

// Writes bytes below the test's working folder.
void writeTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Points of the generated lake: 4.0 ft of water at kDeep (the bottom at
// -6 + 4 sin(0.13) cos(0.11) + 1.5 sin(1.4)), 1.0 ft at kShallow
// (-6 + 4 sin(1.56) cos(0.044) + 1.5 sin(8.68)).
const CVector kDeep(10.0f, -1.0f, 10.0f);
const CVector kShallow(120.0f, -0.5f, 4.0f);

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

class CRecordingCatch : public CDoNothingAnglerCatch {
 public:
  void beginHookSet(CAngler&) override { gCalls.push_back("beginHookSet"); }
  void releaseHookedFish(CAngler&) override { gCalls.push_back("releaseHookedFish"); }
  void consumeEquippedLure(CAngler&) override { gCalls.push_back("consumeEquippedLure"); }
  void endScoreEffects(CAngler&) override { gCalls.push_back("endScoreEffects"); }
  void endReward(CAngler&) override { gCalls.push_back("endReward"); }
  void playClaimAnimation(CAngler&) override { gCalls.push_back("playClaimAnimation"); }
};

class CRecordingSpawners : public CDoNothingAnglerSpawners {
 public:
  void wakeNear(const CVector&) override { gCalls.push_back("wake"); }
  void fishingStopped(const CVector&, float radius) override {
    gCalls.push_back("stopped " + std::to_string(int(radius)));
  }
};

class CRecordingCamera : public CDoNothingAnglerCamera {
 public:
  void setCameraMode(int32_t m) override { modes.push_back(m); }
  void resetCamera() override { gCalls.push_back("resetCamera"); }
  void toggleAnglerView() override { gCalls.push_back("toggleAnglerView"); }
  float heightAboveWater() override { return height; }
  void requestClaimView(CActorBase* fish, int32_t kind) override {
    gCalls.push_back("claimView " + std::to_string(kind) + (fish != nullptr ? " fish" : ""));
  }
  void requestHookSetCloseUp() override { gCalls.push_back("closeUp"); }
  std::vector<int32_t> modes;
  float height = 6.0f;
};

// A still boat that records what the angler asks of it.
class CStandInBoat : public IAnglerVehicle {
 public:
  CActorBase* getVehicleActor() override { return actor; }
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
  CActorBase* actor = nullptr;  ///< the boat's actor (none: the stand-in is not placed)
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
    CAngler::registerClass();
    setAnglerSeams({&catchSeam, &spawners, &camera, nullptr});
    // A fresh game is the outdoor front end; the bodies here are the test
    // figures, loaded as a lake's angler loads its own.
    setAnglerModelLevelKind(eLevelKind_Career);
    gCalls.clear();
    CAngler::s_keyLatch = false;
    cgame->defineControls();
    // Every frame a test steps takes its own length in real time too: the
    // cast gesture is timed by it.
    cgame->measuredStep = kFrame;
    cgame->frameStep = kFrame;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    createMainWindow();
    pumpMessages();
    // The generated lake: water at 0, a bottom 0.5 to 11.5 ft down.
    const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(4, 4, 64.0f, 16, 0.0f));
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
    installPortalSetHooks();
    gWater->allocMemory(1, 2);
    std::memset(CWater::heights, 0, 4);
    gWater->setSurfaceHeight(0.0f);
  }

  void TearDown() override {
    if (padStarted) {
      pad.reset();
      shutdownInput();
      CVirtualJoystick::quitSdl();
      resetInputGlobalsForTest();
    }
    angler.reset();
    rod.reset();
    setAnglerSeams({});
    setAnglerModelLevelKind(-1);
    // The player's angler was dressed in the profile's look: its entries
    // hold body materials, which the game's item host would drop.
    for (SVariantEntry& part : getStaticProfile().appearance.parts) {
      if (part.material != nullptr) CMaterialCache::removeReference(static_cast<CMaterialGen3*>(part.material));
      part.material = nullptr;
    }
    getStaticProfile().appearance.clear();

    removePortalSetHooks();
    gWater->unload();
    gPortalSet->unload();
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

  // The rod's tip, lure and controller (the rod frees them), the lure at
  // a point of the lake.
  CCastReelController& giveController(const CVector& lureAt = kDeep) {
    rod->tipNode = new PhysicsNode(CFishingRod::kTipMass);
    rod->lure = new CLure();
    rod->lure->node.position = lureAt;
    controller = new CCastReelController(&rod->lure->node, rod->tipNode, nullptr);
    rod->controller = controller;
    return *controller;
  }
  // The angler fishing from the shore with the rod in its hands, the rod in
  // rodState and the lure at lureAt.
  CAngler& fishingAngler(int32_t anglerState, int32_t rodState, const CVector& lureAt = kDeep) {
    CAngler& a = makeAngler();
    giveController(lureAt);
    a.setState(eAnglerStateShoreAim);  // (the rod's reset brings the lure to the tip)
    rod->lure->node.position = lureAt;
    controller->angler = &a;  // as a cast leaves it
    a.state = anglerState;
    // A snag happens to a lure being retrieved.
    if (rodState == CFishingRod::kSnagged) rod->setState(CFishingRod::kRetrieving);
    rod->setState(rodState);
    gCalls.clear();
    return a;
  }
  // A virtual pad in controller slot 0, read through the game's bindings.
  void startPad() {
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_TRUE(CVirtualJoystick::initSdl());
    padStarted = true;
    pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
    initInput();
    waitWhilePaused();
  }
  // The right stick (the aim-pitch axis) held one way (1 or -1) or centred.
  void stick(int32_t direction) {
    pad->setPadAxis(CVirtualJoystick::ePad_RightY,
                    static_cast<int16_t>(direction > 0 ? -32767 : direction < 0 ? 32767 : 0));
  }
  const char* message() const { return cgame->messageSlots[2].text; }
  const char* hint() const { return cgame->messageSlots[CAngler::kLineInHintSlot].text; }

  static void key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }
  // One frame: the window's events reach the key table, then the angler's
  // update (its player input runs inside the human's).
  void frame() {
    waitWhilePaused();
    angler->think(kFrame);
    if (rod != nullptr) rod->process(kFrame);
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame();
  }
  // The angler in the fake boat, taken from the wheel to the deck by one
  // Space tap with the boat at rest.
  CAngler& anglerOnTheDeck() {
    CAngler& a = makeAngler();
    a.setVehicle(&boat);
    a.setState(eAnglerStateDriving);
    boat.speed = 1.0f;
    key(kSdlSpace, true);
    frame();
    key(kSdlSpace, false);
    frame();
    return a;
  }
  int32_t count(const std::string& call) const {
    int32_t n = 0;
    for (const std::string& c : gCalls) n += c == call ? 1 : 0;
    return n;
  }

  std::optional<CGame> cgame;
  std::unique_ptr<CAngler> angler;
  std::unique_ptr<CFishingRod> rod;
  CCastReelController* controller = nullptr;
  std::optional<CVirtualJoystick> pad;
  bool padStarted = false;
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
  EXPECT_FLOAT_EQ(a.castDistance, 50.0f);  // a first cast past the shallows beside the boat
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


// Every transition of the state table through setState: the exit action of
// the state left, the previous state, the entry action of the state entered.
TEST_F(AnglerTest, TransitionTableRunsExitThenEntryActions) {
  struct SRow {
    int32_t from;
    int32_t to;
    bool inBoat;
    int32_t expectState;
    std::vector<int32_t> cameraModes;
    std::vector<std::string> calls;
    bool rodInHand;
  };
  const SRow rows[] = {
      {0, 1, true, 1, {2}, {}, false},
      {0, 3, false, 3, {11}, {"wake"}, true},
      {1, 2, true, 2, {11}, {"wake"}, true},
      {2, 1, true, 1, {2}, {"stopped 500"}, false},
      {2, 4, true, 4, {}, {"stopControls"}, true},
      {3, 4, false, 4, {}, {}, true},
      {4, 2, true, 2, {11}, {}, true},
      {4, 3, false, 3, {11}, {}, true},
      {4, 7, false, 7, {}, {}, true},
      {7, 2, true, 2, {11}, {}, true},
      {7, 3, false, 3, {11}, {}, true},
      {7, 8, false, 8, {}, {"beginHookSet"}, true},
      {7, 11, false, 11, {}, {}, true},
      {8, 7, false, 7, {}, {}, true},
      {8, 3, false, 3, {11}, {}, true},
      {8, 1, true, 1, {2}, {"stopped 500"}, false},
      {8, 10, true, 10, {}, {"playClaimAnimation", "attachClaiming"}, true},
      {10, 2, true, 2, {11}, {"endReward"}, true},
      {11, 7, false, 7, {}, {}, true},
      {11, 2, true, 2, {11}, {}, true},
      {11, 3, false, 3, {11}, {}, true},
  };
  for (const SRow& row : rows) {
    const std::string name = std::to_string(row.from) + " -> " + std::to_string(row.to);
    CAngler& a = makeAngler();
    a.setVehicle(row.inBoat ? &boat : nullptr);
    // The rod is in the hand in every fishing state.
    if (row.from != 0 && row.from != 1) std::swap(a.getCarrySlot(0).actor, a.getCarrySlot(2).actor);
    a.state = row.from;
    a.deckAim = 12.0f;
    a.savedDeckAim = 7.0f;
    boat.deck = 12.0f;
    camera.modes.clear();
    gCalls.clear();
    a.setState(row.to);
    EXPECT_EQ(a.getState(), row.expectState) << name;
    EXPECT_EQ(a.previousState, row.from) << name;
    EXPECT_EQ(camera.modes, row.cameraModes) << name;
    EXPECT_EQ(gCalls, row.calls) << name;
    EXPECT_EQ(a.getCarrySlot(0).actor == rod.get(), row.rodInHand) << name;
    // The deck aim: saved when state 2 is left, restored when it is
    // entered, cleared at the wheel and in a claim.
    if (row.to == 2) {
      EXPECT_FLOAT_EQ(a.deckAim, row.from == 1 ? 0.0f : 7.0f) << name;
    }
    // (At the wheel the driving handler clears the saved angle.)
    if (row.from == 2) {
      EXPECT_FLOAT_EQ(a.savedDeckAim, 12.0f) << name;
    }
    if (row.to == 10) {
      EXPECT_FLOAT_EQ(boat.deck, 0.0f) << name;
    }
    // Fishing began from the state saved when it left 0 or 1.
    if ((row.from == 0 || row.from == 1) && (row.to == 2 || row.to == 3)) {
      EXPECT_EQ(a.stateBeforeFishing, row.from) << name;
    }
  }
}

TEST_F(AnglerTest, WithoutARodNothingChangesIntoAiming) {
  for (int32_t from : {0, 1}) {
    for (int32_t to : {2, 3}) {
      CAngler& a = makeAngler(false);
      a.state = from;
      a.previousState = 4;
      camera.modes.clear();
      a.setState(to);
      EXPECT_EQ(a.getState(), from);
      EXPECT_EQ(a.previousState, 4);
      EXPECT_TRUE(camera.modes.empty());
    }
  }
  // Other changes need no rod.
  CAngler& a = makeAngler(false);
  a.setState(eAnglerStateDriving);
  EXPECT_EQ(a.getState(), eAnglerStateDriving);
}

TEST_F(AnglerTest, CastEntryTakesTheStartPointOnce) {
  CAngler& a = makeAngler();
  std::swap(a.getCarrySlot(0).actor, a.getCarrySlot(2).actor);
  a.state = eAnglerStateShoreAim;
  a.badCast = 1;
  a.castTimer = 0.7f;
  rod->setPosition(CVector(1, 5, 2));
  a.setState(eAnglerStateCasting);
  EXPECT_EQ(a.badCast, 0);
  EXPECT_EQ(a.castStartTaken, 1);
  EXPECT_FLOAT_EQ(a.castTimer, 0.0f);
  EXPECT_FLOAT_EQ(a.castStart.y, 5.0f);
  EXPECT_NEAR(rod->getOrient().x, -1.5707963f, 1e-6f);
  // The rod-lift reading of a centred stick is (0 + 1) / 2.
  EXPECT_FLOAT_EQ(a.lastRodLift, 0.5f);
  rod->setPosition(CVector(9, 9, 9));
  a.state = eAnglerStateShoreAim;
  a.setState(eAnglerStateCasting);
  EXPECT_FLOAT_EQ(a.castStart.y, 5.0f);
}

// Space held for 30 frames at the wheel of a still boat starts fishing
// once: the key latch keeps it from handing the wheel back.
TEST_F(AnglerTest, SpaceHeldActsOnce) {
  CAngler& a = makeAngler();
  a.setVehicle(&boat);
  a.setState(eAnglerStateDriving);
  gCalls.clear();
  key(kSdlSpace, true);
  frames(30);
  EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
  EXPECT_EQ(count("attachAtTag 0"), 1);
  EXPECT_EQ(count("setDriver 2"), 0);
  key(kSdlSpace, false);
  frames(2);
  key(kSdlSpace, true);
  frames(30);
  EXPECT_EQ(a.getState(), eAnglerStateDriving);
  EXPECT_EQ(count("setDriver 2"), 1);
  EXPECT_EQ(boat.motorState, 2);
  key(kSdlSpace, false);
  frames(1);
}

// Fish mode from the wheel needs a boat slower than sqrt(5) ft/s, and a rod:
// without one the driver keeps the wheel and the main motor.
TEST_F(AnglerTest, FishModeWaitsForANearlyStillBoat) {
  struct SCase {
    float speed;
    bool rod;
    int32_t state;
    int32_t motor;
  };
  for (const SCase& c : {SCase{3.0f, true, 1, 3}, SCase{2.0f, true, 2, 7}, SCase{2.0f, false, 1, 3}}) {
    CAngler& a = makeAngler(c.rod);
    gCalls.clear();
    a.setVehicle(&boat);
    a.setState(eAnglerStateDriving);
    boat.speed = c.speed;
    boat.motorState = 3;
    CAngler::s_keyLatch = false;
    key(kSdlSpace, true);
    frames(2);
    key(kSdlSpace, false);
    frames(2);
    EXPECT_EQ(a.getState(), c.state) << c.speed << " " << c.rod;
    EXPECT_EQ(boat.motorState, c.motor) << c.speed << " " << c.rod;
    EXPECT_EQ(count("attachAtTag 0"), c.state == eAnglerStateBoatAim ? 1 : 0) << c.speed << " " << c.rod;
  }
}

// In a race the wheel takes no keys until the start's count-down is over;
// elsewhere the count-down means nothing.
TEST_F(AnglerTest, ARacesBoatWaitsForTheCountDown) {
  CAngler& a = makeAngler();
  a.setVehicle(&boat);
  a.setState(eAnglerStateDriving);
  cgame->setLevelKindFromName("AMISTAD_RACE.lvl");
  gCalls.clear();
  frame();
  EXPECT_EQ(boat.driverInputs, 0);
  EXPECT_EQ(count("stopControls"), 1);
  cgame->setCountDownFinished(true);
  frame();
  EXPECT_EQ(boat.driverInputs, 1);
  cgame->setLevelKindFromName("AMISTAD.lvl");
  frame();
  EXPECT_EQ(boat.driverInputs, 2);
}

TEST_F(AnglerTest, ALongFrameTakesTheInputAndTheUpdate) {
  CAngler& a = makeAngler();
  a.setVehicle(&boat);
  a.setState(eAnglerStateDriving);
  // A slow machine's frame, above the largest step and not a whole number of
  // clock units: the driver's keys are read.
  cgame->measuredStep = 0.2f + 1e-5f;
  cgame->frameStep = 0.0625f;
  frame();
  EXPECT_EQ(boat.driverInputs, 1);
  // A frame twice as long (the one after a catch on a machine drawing three
  // a second), clamped to a step of 1/16 s: Space tapped in it still takes
  // the angler from the wheel to the deck.
  cgame->measuredStep = 0.75f;
  key(kSdlSpace, true);
  frame();
  EXPECT_EQ(boat.driverInputs, 2);
  EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
  // The update runs as well: a snagged rod is seen in the same long frame.
  giveController();
  a.setVehicle(nullptr);
  std::swap(a.getCarrySlot(0).actor, a.getCarrySlot(2).actor);
  a.state = eAnglerStateRetrieve;
  rod->setState(CFishingRod::kSnagged);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateSnagged);
  key(kSdlSpace, false);
  cgame->measuredStep = kFrame;
  cgame->frameStep = kFrame;
  frame();
}

// ---------------------------------------------------------------- scenes

TEST_F(AnglerTest, DeckAimStopsAtTwentyDegreesWithTheTrollingSteerFlag) {
  CAngler& a = anglerOnTheDeck();
  ASSERT_EQ(a.getState(), eAnglerStateBoatAim);
  // D turns the deck 30 degrees a second, 0.9375 a 1/32-s frame: 21 frames
  // reach 19.6875.
  ASSERT_FLOAT_EQ(boat.deck, 0.0f);
  key(kSdlD, true);
  frames(20);
  EXPECT_FLOAT_EQ(boat.deck, 18.75f);
  frames(1);
  EXPECT_FLOAT_EQ(boat.deck, 19.6875f);
  EXPECT_FALSE(boat.trollSteer);
  frames(10);
  EXPECT_FLOAT_EQ(a.deckAim, 20.0f);
  EXPECT_FLOAT_EQ(boat.deck, 19.6875f);  // the boat keeps its angle; its trolling motor steers
  EXPECT_TRUE(boat.trollSteer);
  key(kSdlD, false);
  frames(1);  // a released key reads down for one more input step
  key(kSdlA, true);
  frames(1);
  EXPECT_FLOAT_EQ(boat.deck, 18.75f);
  EXPECT_FALSE(boat.trollSteer);
  // 38.75 degrees to the other limit take 41.3 frames.
  frames(41);
  EXPECT_FALSE(boat.trollSteer);
  frames(1);
  EXPECT_FLOAT_EQ(a.deckAim, -20.0f);
  EXPECT_TRUE(boat.trollSteer);
  key(kSdlA, false);
  frame();
  // The boat's driver input runs each aiming frame.
  EXPECT_GE(boat.driverInputs, 76);
}

// The deck turns by the time held, not by the frames drawn: D held for a
// quarter second turns it 7.5 degrees in 8 frames of 1/32 s or in 2 frames
// of 1/8 s.
TEST_F(AnglerTest, DeckAimTurnsAlikeAtAnyFrameRate) {
  CAngler& a = anglerOnTheDeck();
  ASSERT_EQ(a.getState(), eAnglerStateBoatAim);
  const auto frameOf = [this](float seconds) {
    waitWhilePaused();
    angler->think(seconds);
  };
  for (const float frameSeconds : {1.0f / 32.0f, 1.0f / 8.0f}) {
    boat.deck = 0.0f;
    key(kSdlD, true);
    for (float held = 0.0f; held < 0.25f - 1e-4f; held += frameSeconds) frameOf(frameSeconds);
    EXPECT_NEAR(boat.deck, 7.5f, 1e-4f) << frameSeconds;
    key(kSdlD, false);
    frameOf(frameSeconds);  // the released key reads down for one more step
    frameOf(frameSeconds);
  }
}

// While the lure is out, the deck aim follows the lure: the lure at (10,
// -1, 10) from an angler at the origin bears 45 degrees; from a boat
// heading 0 the target is (45 - 5) x 0.5 = 20, from one heading 90 degrees
// (-45 - 5) x 0.5 = -25, held at -20. The aim moves at blend rate 0.5.
TEST_F(AnglerTest, DeckAimFollowsTheLureFromABoat) {
  CWayPoint boatActor;
  boat.actor = &boatActor;
  const struct {
    float boatYaw, start, expected;
  } cases[] = {
      {0.0f, 0.0f, 0.5f * kFrame * 20.0f},
      {1.5707964f, -19.99f, -20.0f},
      {1.5707964f, 0.0f, -0.5f * kFrame * 25.0f},
  };
  for (const auto& c : cases) {
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    a.setVehicle(&boat);
    boatActor.setOrient(CEulerAngles(0, c.boatYaw, 0));
    a.deckAim = c.start;
    frame();
    EXPECT_NEAR(a.deckAim, c.expected, 1e-4f) << c.boatYaw << " " << c.start;
    EXPECT_EQ(boat.deck, a.deckAim);
    a.setVehicle(nullptr);
  }
  boat.actor = nullptr;
}

// The driving pose: neutral at frame 0 with no steering, left or right at
// (frames - 1) x |s|; the head turns s x 60 degrees, or 100 degrees to the
// steering side while backing on a reversed throttle.
TEST(AnglerDriving, PoseAndHeadFollowTheSteering) {
  const struct {
    float s;
    int32_t frames;
    int32_t pose;
    float frame;
  } poses[] = {{0.0f, 31, 1, 0.0f}, {-0.5f, 31, 0, 15.0f}, {1.0f, 31, 2, 30.0f}, {0.25f, 1, 2, 0.0f}};
  for (const auto& p : poses) {
    int32_t which = -1;
    EXPECT_FLOAT_EQ(anglerDrivingPoseFrame(p.s, p.frames, which), p.frame) << p.s;
    EXPECT_EQ(which, p.pose) << p.s;
  }
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.5f, false), 0.5f * 1.0471976f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(-0.1f, true), -1.7453294f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.0f, true), 1.7453294f);
  EXPECT_STREQ(kAnglerNames[12 + kAnglerDriveLeft], "DRIVE_BOAT_LEFT");
  EXPECT_STREQ(kAnglerNames[12 + kAnglerDriveLeft + 2], "DRIVE_BOAT_RIGHT");
}

// Fishing begins: of the spawners within 500 ft, those whose territory
// widened by 100 ft holds the angler wake (with no fish to put in, here);
// fishing stops: every spawner within the radius sleeps again.
TEST_F(AnglerTest, NearbySpawnersWakeAndSleep) {
  CFishSpawner::registerClass();
  CSpawnerWake wake;
  SAnglerSeams seams = anglerSeams();
  seams.spawners = &wake;
  setAnglerSeams(seams);
  struct SSpawner {
    CVector at;
    bool wakes;
  };
  const SSpawner placed[] = {
      {CVector(90, 0, 0), true},    // territory 90 ft away: within 100
      {CVector(300, 0, 0), false},  // in reach, territory too far
      {CVector(600, 0, 0), false},  // out of reach
      {CVector(0, 0, -99), true},
  };
  std::vector<CFishSpawner*> spawners;
  for (const SSpawner& p : placed) {
    auto* node = new CWayPoint();
    node->setPosition(p.at);
    cgame->registerActor(node);
    auto* spawner = new CFishSpawner();
    spawner->setPosition(p.at);
    spawner->setTerritoryNode(node);
    cgame->registerActor(spawner);
    spawners.push_back(spawner);
  }
  CAngler& a = makeAngler();
  a.setState(eAnglerStateShoreAim);
  for (size_t i = 0; i < spawners.size(); ++i) EXPECT_EQ(spawners[i]->isEnabled(), placed[i].wakes) << i;
  spawners[2]->enable();
  a.setState(eAnglerStateOnFoot);
  EXPECT_FALSE(spawners[0]->isEnabled());
  EXPECT_FALSE(spawners[3]->isEnabled());
  EXPECT_TRUE(spawners[2]->isEnabled());  // beyond 500 ft
}

// Fishing begins with no territory near enough to wake: the player is told
// where fish are shown; on a level without spawners, or near a territory,
// nothing is said.
TEST_F(AnglerTest, FishingFarFromEveryTerritorySaysWhereToLook) {
  CFishSpawner::registerClass();
  CSpawnerWake wake;
  SAnglerSeams seams = anglerSeams();
  seams.spawners = &wake;
  setAnglerSeams(seams);
  // Each case adds its spawner (none for the first) to those before it.
  const struct {
    float spawnerAtX;
    bool told;
  } cases[] = {{0.0f, false}, {300.0f, true}, {90.0f, false}};
  for (const auto& c : cases) {
    if (c.spawnerAtX != 0.0f) {
      auto* node = new CWayPoint();
      node->setPosition(CVector(c.spawnerAtX, 0, 0));
      cgame->registerActor(node);
      auto* spawner = new CFishSpawner();
      spawner->setPosition(node->getPosition());
      spawner->setTerritoryNode(node);
      cgame->registerActor(spawner);
    }
    SMessageSlot& slot = cgame->messageSlots[eMessageSlotBottomCenter];
    slot.text[0] = '\0';
    slot.remaining = 0.0f;
    makeAngler().setState(eAnglerStateShoreAim);
    if (c.told) {
      EXPECT_STREQ(slot.text, CSpawnerWake::kNoFishText);
      EXPECT_FLOAT_EQ(slot.remaining, CSpawnerWake::kNoFishSeconds);
      EXPECT_TRUE(slot.boxed);
    } else {
      EXPECT_FLOAT_EQ(slot.remaining, 0.0f) << c.spawnerAtX << ": " << slot.text;
    }
  }
}

TEST_F(AnglerTest, RInFlightEndsTheCastOnceAndLeavesTheStyle) {
  CAngler& a = fishingAngler(eAnglerStateCasting, CFishingRod::kCasting);
  key(kSdlR, true);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  frames(10);  // R still held: the latch keeps it from cycling the style
  EXPECT_EQ(a.castStyle, 0);
  key(kSdlR, false);
  frames(2);
  key(kSdlR, true);
  frame();
  EXPECT_EQ(a.castStyle, 1);  // aiming, R is the style key
  EXPECT_EQ(camera.modes.back(), 12);
  key(kSdlR, false);
  frame();
}

TEST_F(AnglerTest, TheLureHomeReturnsToAiming) {
  CAngler& a = fishingAngler(eAnglerStateCasting, CFishingRod::kRetrieving);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_EQ(rod->getState(), CFishingRod::kRetrieving);
  // Reeling (the left mouse button) brings the lure within a foot of the
  // reach; the rod goes idle and the angler aims again.
  mouseButtonBits |= kMouseBitLeft;
  int32_t n = 0;
  while (a.getState() == eAnglerStateRetrieve && n < 32 * 30) {
    mouseButtonBits |= kMouseBitLeft;
    frame();
    ++n;
  }
  mouseButtonBits = 0;
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_TRUE(controller->isLureHome() || rod->getState() == CFishingRod::kIdle);
  EXPECT_STREQ(message(), "");
}

TEST_F(AnglerTest, ShallowWaterSendsTheAnglerBackToAiming) {
  // The lure comes down in 1 ft of water.
  CAngler& a = fishingAngler(eAnglerStateCasting, CFishingRod::kRetrieving, kShallow);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(message(), "You cast into the shallows.");
  EXPECT_FLOAT_EQ(cgame->messageSlots[2].remaining, 2.0f);
  EXPECT_TRUE(cgame->messageSlots[2].boxed);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  // Reeled from 4 ft into 1 ft of water.
  CAngler& b = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving, kDeep);
  cgame->messageSlots[2].text[0] = '\0';
  frame();
  EXPECT_EQ(b.getState(), eAnglerStateRetrieve);
  rod->lure->node.position = kShallow;
  frame();
  EXPECT_EQ(b.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(message(), "You reeled into the shallows.");
}

TEST_F(AnglerTest, EightPushesAgainstTheWiggleShakeASnagLoose) {
  startPad();
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kSnagged);
  frame();
  ASSERT_EQ(a.getState(), eAnglerStateSnagged);
  frames(14);  // the 0.4-s wait
  // The first push starts the wiggle; each later push against its way turns
  // it back. Two frames a push keep the wiggle within the line's reach.
  int32_t direction = -1;
  stick(direction);
  frames(2);
  for (int32_t push = 1; push <= 8; ++push) {
    direction = -direction;
    stick(direction);
    frames(2);
    if (push < 8) {
      EXPECT_EQ(a.getState(), eAnglerStateSnagged) << push;
      EXPECT_EQ(controller->snagReversals, 8 - push) << push;
    }
  }
  stick(0);
  frames(1);
  EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_EQ(rod->getState(), CFishingRod::kRetrieving);
  EXPECT_EQ(controller->getState(), CCastReelController::kRetrieve);
  EXPECT_STREQ(message(), "You shook it loose!");
  EXPECT_EQ(count("consumeEquippedLure"), 0);
}

TEST_F(AnglerTest, APushHeldPastTheWaitBreaksTheLineOnItsHundredAndTwentyNinthFrame) {
  startPad();
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kSnagged);
  stick(-1);
  // Frame 1 sees the snag; the wait of 0.4 s takes the rod's first 13
  // frames (0.4 * 32 = 12.8). The wiggle then moves 0.25 / 32 ft a frame
  // and passes 1.0 on its 129th frame (128 frames reach 1.0 exactly), frame
  // 142; the angler reads the break in its next update.
  frames(142);
  EXPECT_EQ(a.getState(), eAnglerStateSnagged);
  EXPECT_EQ(controller->getLossResult(), -1);
  EXPECT_STREQ(message(), "");
  frames(1);
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(message(), "You broke your line in the snag!");
  EXPECT_EQ(count("consumeEquippedLure"), 1);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  stick(0);
  frames(5);
  EXPECT_EQ(count("consumeEquippedLure"), 1);
}

// ---------------------------------------------------------------- set-up with a model

// The sample figure as an angler: its root and neck bones renamed to the
// angler's look bones, the given model tags and skeleton variables, and
// "data/angler.cib" naming it.
void writeAnglerFigure(const std::vector<std::string>& tags, const std::vector<std::string>& variables) {
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
    std::vector<uint8_t> bytes = file.bytes;
    if (file.path == "skeletal/hero.skb") {
      SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
      skeleton.bones[0].name = "Angler_root";
      skeleton.bones[3].name = "Neck_2";
      for (const std::string& v : variables) {
        SSkbVariable variable;
        variable.name = v;
        skeleton.variables.push_back(variable);
      }
      bytes = writeSkeletonFile(skeleton);
    } else if (file.path == "skeletal/hero.bfm") {
      bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
      for (size_t i = 0; i < model.tags.size(); ++i) model.tags[i].name = i < tags.size() ? tags[i] : "spare_" + std::to_string(i);
      bytes = bfm_writer::writeBfmFile(model);
    }
    writeTestFile(file.path, bytes);
  }
  SCibFile info;
  info.dependencies = {"source/angler.cit"};
  info.name = "angler.cit";
  info.variants = {makeCibVariant(kFigure, "Green", kFigureParts)};
  writeTestFile("data/angler.cib", writeCibFile(info));
}

TEST_F(AnglerTest, ThePlayersModelNeedsBothHandTagsAndTheAimVariables) {
  struct SCase {
    std::vector<std::string> tags;
    std::vector<std::string> variables;
    const char* error;  // null: set-up succeeds
  };
  const std::vector<std::string> all = {"AimPitch", "AimHeading", "reelPosition"};
  const SCase cases[] = {
      {{"HandL", "head_top", "feet"}, all, "Model 'hero' is missing tag 'HandR'"},
      {{"HandR", "head_top", "feet"}, all, "Model 'hero' is missing tag 'HandL'"},
      {{"HandL", "HandR", "feet"}, {}, "hero missing animation procedural variable AimPitch"},
      {{"HandL", "HandR", "feet"}, {"AimPitch", "AimHeading"}, "hero missing animation procedural variable reelPosition"},
      {{"HandL", "HandR", "feet"}, all, nullptr},
  };
  for (const SCase& c : cases) {
    CCharacterInfoManager::clear();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    writeAnglerFigure(c.tags, c.variables);
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    CAngler& a = makeAngler(false);
    a.charInfoFilename = "angler.cit";
    String error;
    const bool ok = a.setup(error, nullptr);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error.c_str();
      EXPECT_EQ(a.namedBones[eHumanBoneRoot], 0);
      EXPECT_EQ(a.headLookBone, 3);
      EXPECT_EQ(a.getFlags() & 0x420u, 0x420u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(error.c_str(), c.error);
    }
    angler.reset();
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

// The figure the builder ships as the player's body: set-up finds its look
// bones, tags, variables, the 20 named animations, the locomotion and stand
// tables' entries and the "Left Arm" layer.
void writeShippedFigure() {
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) writeTestFile(file.path, file.bytes);
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleAnglerFiles({})) writeTestFile(file.path, file.bytes);
  for (const bfm_writer::SSampleFile& file : bfm_writer::anglerFigureFiles({"Angler_cau_m"}))
    writeTestFile(file.path, file.bytes);
  SCibFile info;
  info.dependencies = {"source/angler_cau_m.cit"};
  info.name = "angler_cau_m.cit";
  info.variants = {makeCibVariant("Angler_cau_m", "Default", bfm_writer::kSampleAnglerPartCount)};
  writeTestFile("data/angler_cau_m.cib", writeCibFile(info));
}

// The shipped figure written and the caches started afresh on it.
void useShippedFigure() {
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  writeShippedFigure();
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
}

TEST_F(AnglerTest, ThePlayersAnglerSetsUpOnTheShippedFigure) {
  useShippedFigure();
  CAngler& a = makeAngler(false);
  a.charInfoFilename = "angler_cau_m.cit";
  String error;
  ASSERT_TRUE(a.setup(error, nullptr)) << error.c_str();
  EXPECT_EQ(a.namedBones[eHumanBoneRoot], 0);
  EXPECT_EQ(a.headLookBone, 3);
  EXPECT_GE(a.leftArmLayer, 0);
  const CSkeleton* skeleton = a.modelInstance.getSkeletonPtr();
  ASSERT_NE(skeleton, nullptr);
  // The figure's named animations follow the sample's five, in list order.
  for (int32_t i = 1; i < kAnglerNamedAnimations; ++i) EXPECT_EQ(a.namedAnimations[i], 4 + i) << kAnglerNames[12 + i];
  // Walking with the rod, forward; turning left empty-handed; standing to
  // reel and to cast with the rod.
  EXPECT_EQ(a.locomotionAnimations[humanLocomotionIndex(0, 0, 1, 0)],
            skeleton->findAnimation("walk_neutral_rod_forward"));
  EXPECT_GE(a.locomotionAnimations[humanLocomotionIndex(0, 0, 1, 0)], 0);
  EXPECT_GE(a.locomotionAnimations[humanLocomotionIndex(2, 0, 0, 3)], 0);
  EXPECT_GE(a.idleAnimations[2 * 2 + 1], 0);  // stand_reel_rod
  EXPECT_GE(a.idleAnimations[4 * 2 + 1], 0);  // stand_castfoward_rod
  EXPECT_EQ(a.locomotionAnimations[humanLocomotionIndex(0, 1, 1, 0)], -1);  // no backcast walk
  // The player's prize lure waits out of display mode, hidden.
  ASSERT_NE(a.prizeLure, nullptr);
  EXPECT_FALSE(a.prizeLure->isInDisplayMode());
  EXPECT_FALSE(a.prizeLure->isCreated());
  angler.reset();
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

// ---------------------------------------------------------------- posing slots

TEST(AnglerDrivingPose, TheSteeringPicksTheSideAndScrubsItsFrames) {
  struct SCase {
    float steering;
    int32_t frames;
    int32_t which;
    float frame;
  };
  // frame = (frames - 1) x |s|: 30 x 0.5 = 15, 30 x 0.25 = 7.5, 9 x 1 = 9.
  const SCase cases[] = {{0.0f, 31, 1, 0.0f},   {-0.5f, 31, 0, 15.0f}, {0.25f, 31, 2, 7.5f},
                         {-1.0f, 10, 0, 9.0f},  {1.0f, 10, 2, 9.0f},   {0.5f, 1, 2, 0.0f}};
  for (const SCase& c : cases) {
    int32_t which = -1;
    EXPECT_FLOAT_EQ(anglerDrivingPoseFrame(c.steering, c.frames, which), c.frame) << c.steering;
    EXPECT_EQ(which, c.which) << c.steering;
  }
}

TEST(AnglerDrivingPose, TheHeadTurnsWithTheSteeringAndBackOverTheShoulderAstern) {
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.0f, false), 0.0f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.5f, false), 0.5235988f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(-1.0f, false), -1.0471976f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.2f, true), 1.7453294f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(0.0f, true), 1.7453294f);
  EXPECT_FLOAT_EQ(anglerDrivingHeadYaw(-0.2f, true), -1.7453294f);
}

// Driving, one frame: the smoothed steering 0.5 becomes 0.5 - 0.16 x 0.5 =
// 0.42 (the stand-in boat steers 0), the head aims at 0.42 x 60 degrees =
// 0.4398230 rad and turns a fifth of the way there from 0.
TEST_F(AnglerTest, DrivingTurnsTheHeadAFifthOfTheWayEachFrame) {
  CAngler& a = makeAngler();
  CStandInBoat boat;
  boat.motorState = 3;
  a.setVehicle(&boat);
  a.smoothedSteering = 0.5f;
  a.think(kFrame);
  EXPECT_NEAR(a.smoothedSteering, 0.42f, 1e-6f);
  EXPECT_NEAR(a.lookYaw, 0.4398230f / 5.0f, 1e-6f);
  EXPECT_FLOAT_EQ(a.lookWeight, 1.0f);
  // Trolling fishes from the deck: the head is left alone.
  boat.motorState = kMotorTrolling;
  const float kept = a.lookYaw;
  a.think(kFrame);
  EXPECT_FLOAT_EQ(a.lookYaw, kept);
  a.setVehicle(nullptr);
}

TEST_F(AnglerTest, TheStanceFollowsTheFootingAndNoHitPointsKill) {
  CAngler& a = makeAngler();
  a.updateStance(kFrame);
  EXPECT_EQ(a.stance, 1);
  EXPECT_FLOAT_EQ(a.animSpeedScale, 1.0f);
  a.motionFlags |= 16;
  a.updateStance(kFrame);
  EXPECT_EQ(a.stance, 2);
  EXPECT_FLOAT_EQ(a.animSpeedScale, 1.5f);
  a.motionFlags &= ~16;
  a.updateStance(kFrame);
  EXPECT_EQ(a.stance, 1);
  EXPECT_EQ(a.getDeathState(), kDeathStateAlive);
  a.hitPoints = 0.0f;
  a.updateStance(kFrame);
  EXPECT_NE(a.getDeathState(), kDeathStateAlive);
}

TEST_F(AnglerTest, TheCarriedActorIsNamedAndTheMenuCapsuleKeepsItsSize) {
  CAngler& a = makeAngler();
  a.stowRod(true);
  EXPECT_STREQ(a.getCarriedActorName(), "none");
  a.stowRod(false);
  EXPECT_STREQ(a.getCarriedActorName(), rod->getName());
  // Without a model the capsule is fitted to its least valid length,
  // 2 x radius + 0.05, except on the outdoor menus.
  a.capsuleRadius = 1.0f;
  a.capsuleLength = -999.0f;
  a.validateCapsule(nullptr);
  EXPECT_FLOAT_EQ(a.capsuleLength, 2.05f);
  for (const char* level : {"MainMenu_Outdoor.lvl", "MAINMENU_KWD"}) {
    std::snprintf(cgame->levelName, sizeof cgame->levelName, "%s", level);
    a.capsuleLength = -999.0f;
    a.validateCapsule(nullptr);
    EXPECT_FLOAT_EQ(a.capsuleLength, -999.0f) << level;
  }
}

// Driving (motor state below trolling) poses the steering side at the
// frame the smoothed steering gives; trolling, retrieving and no boat pose
// as a person does.
TEST_F(AnglerTest, DrivingPosesTheSteeringSideOfTheShippedFigure) {
  useShippedFigure();
  {
    CAngler& a = makeAngler(false);
    a.charInfoFilename = "angler_cau_m.cit";
    String error;
    ASSERT_TRUE(a.setup(error, nullptr)) << error.c_str();
    CDeformableModelInstance& instance = a.modelInstance;
    const int32_t bones = instance.getBoneCount();
    const int32_t left = a.namedAnimations[18];
    ASSERT_GE(left, 0);
    ASSERT_EQ(instance.getAnimation(left)->frameCount, 20);
    auto pose = [&](int32_t animation, float frame) {
      std::vector<SBoneState> out(static_cast<size_t>(bones));
      SPoseSample sample;
      sample.animation = animation;
      sample.frame = frame;
      sample.layer = 0;
      sample.output = out.data();
      if (animation == -1) {
        sample.animation = a.namedAnimations[eAnglerAnimIdle];
        sample.frame = 0.0f;
        a.getPoseFrame(instance, sample);
      } else {
        instance.modelPoseFrame(sample);
      }
      return out;
    };
    auto same = [&](const std::vector<SBoneState>& x, const std::vector<SBoneState>& y) {
      for (int32_t i = 0; i < bones; ++i) {
        const CQuaternion& p = x[i].rotation;
        const CQuaternion& q = y[i].rotation;
        if (std::fabs(p.w - q.w) + std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) > 1e-6f)
          return false;
        if ((x[i].translation - y[i].translation).length() > 1e-6f) return false;
      }
      return true;
    };
    // Steering -0.5 on a 20-frame side: frame 19 x 0.5 = 9.5.
    const std::vector<SBoneState> leftAtHalf = pose(left, 9.5f);
    ASSERT_FALSE(same(leftAtHalf, pose(left, 0.0f)));  // the frames differ
    CStandInBoat boat;
    boat.motorState = 3;
    a.setVehicle(&boat);
    a.smoothedSteering = -0.5f;
    EXPECT_TRUE(same(pose(-1, 0.0f), leftAtHalf));
    boat.motorState = kMotorTrolling;
    EXPECT_FALSE(same(pose(-1, 0.0f), leftAtHalf));
    boat.motorState = 3;
    a.setState(eAnglerStateRetrieve);
    EXPECT_FALSE(same(pose(-1, 0.0f), leftAtHalf));
    a.setVehicle(nullptr);
    angler.reset();
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

// While the cast pose plays the rod in the hand takes the "Cast" tag's turn
// (an actor's matrix holds a transform's rows as its columns), and with the
// rod's own roll on top the rod points the way the figure's tag means it
// to: up and ahead, leaning a little out to the hand's side, never back and
// down across the figure.
TEST_F(AnglerTest, WhileCastingTheRodTurnsAlongTheCastTag) {
  useShippedFigure();
  {
    CAngler& a = makeAngler();
    a.charInfoFilename = "angler_cau_m.cit";
    String error;
    ASSERT_TRUE(a.setup(error, nullptr)) << error.c_str();
    a.getCarrySlot(0).actor = rod.get();
    a.getCarrySlot(2).actor = nullptr;
    CMatrix identity;
    identity.identity();
    const CVector at(3.0f, 1.0f, 2.0f);
    auto place = [&](int32_t state, int32_t phase) {
      rod->moveTo(&at, &identity);
      a.state = state;
      a.castPhase = phase;
      a.positionCarriedSlot(0);
      return rod->dirMat;
    };
    float expected[3][3] = {};
    for (const bfm_writer::SBfmTag& t : bfm_writer::anglerFigureModel().tags) {
      if (t.name != "Cast") continue;
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) expected[k][r] = t.transform[static_cast<size_t>(4 * r + k)];
    }
    float along[3];
    bfm_writer::anglerFigureRodDirection(bfm_writer::kAnglerFigureCastElevation, along);
    EXPECT_GT(along[1], 0.5f);  // up
    EXPECT_GT(along[2], 0.25f);  // ahead
    for (int32_t phase = 1; phase <= 3; ++phase) {
      const CMatrix m = place(eAnglerStateCasting, phase);
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-5f) << phase << r << k;
      EXPECT_NEAR((rod->getPosition() - at).length(), 0.0f, 1e-6f);
      // The rod's own roll on top, as its frame step adds it.
      CEulerAngles turn;
      m.getEulerAngles(turn);
      CMatrix rolled;
      rolled.setEulerAngles(CEulerAngles(turn.x, turn.y, turn.z + rod->aimOffset.z));
      const CVector rodAxis = rolled.getColumn(1);
      EXPECT_NEAR(rodAxis.x, along[0], 1e-4f) << phase;
      EXPECT_NEAR(rodAxis.y, along[1], 1e-4f) << phase;
      EXPECT_NEAR(rodAxis.z, along[2], 1e-4f) << phase;
    }
    // Before the backcast and while aiming the rod keeps its own turn.
    for (const auto& [state, phase] : {std::pair{eAnglerStateCasting, 0}, std::pair{eAnglerStateShoreAim, 1}}) {
      const CMatrix m = place(state, phase);
      EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f) << state;
    }
    a.getCarrySlot(0).actor = nullptr;
    angler.reset();
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

// Putting the pointer back at the screen's middle made the mouse's motion
// read per frame and moved the pointer under the menus: no angler moves it.
TEST_F(AnglerTest, NoAnglersFrameMovesThePointer) {
  CAngler& a = makeAngler();
  screenWidth = 800;
  screenHeight = 600;
  setMousePosition(10, 20);
  for (const int32_t npcType : {2, -1}) {
    a.npcType = npcType;
    a.setPlayerIndex(npcType == -1 ? 0 : -1);
    a.think(kFrame);
    EXPECT_EQ(cursorX, 10);
    EXPECT_EQ(cursorY, 20);
  }
}

// The script's casting score reaches the hero angler through the hero seam:
// the effects start 0.1 s later (the fourth 1/32-s frame), and a second
// score within that time restarts the wait and shows only its own points.
TEST_F(AnglerTest, TheScriptsScoreStartsTheEffectsATenthOfASecondLaterWithTheLastPoints) {
  CAngler& a = makeAngler();
  gCurrentAngler = &a;
  IHeroAnglerSeam* hero = gameSeams().heroAngler;
  ASSERT_NE(hero, nullptr);
  hero->startCastingScoreEffect(10);
  EXPECT_FLOAT_EQ(a.scoreEffectDelay, 0.1f);
  frames(2);
  hero->startCastingScoreEffect(45);
  EXPECT_EQ(a.scorePoints, 45);
  EXPECT_FLOAT_EQ(a.scoreEffectDelay, 0.1f);
  frames(3);  // 0.1 - 3/32 = 0.00625 s left
  EXPECT_EQ(count("endScoreEffects"), 0);
  frames(1);
  EXPECT_FLOAT_EQ(a.scoreEffectDelay, 0.0f);
  EXPECT_EQ(count("endScoreEffects"), 1);  // the start ends any running ones first
  EXPECT_EQ(a.scoreEffects[0], -1);         // no effects system: nothing runs
  frames(4);
  EXPECT_EQ(count("endScoreEffects"), 1);
  gCurrentAngler = nullptr;
}

// The gift card: the script places it and raises the angler's flag, which
// the HUD reads and clears.
TEST_F(AnglerTest, TheGiftCardRequestRaisesTheFlagTheHudClears) {
  CAngler& a = makeAngler();
  gCurrentAngler = &a;
  installAnglerHud();
  gHudHeroAngler = nullptr;
  gameSeams().heroAngler->requestGiftCard(30.0f);
  EXPECT_EQ(a.giftCardRequested, 1);
  EXPECT_FLOAT_EQ(gHud->root.giftCard.yDepthPercent, 30.0f);
  IHudAngler* seen = findHudAngler();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->giftCardRequested());
  seen->clearGiftCardRequest();
  EXPECT_EQ(a.giftCardRequested, 0);
  gHudHeroAngler = nullptr;
  gCurrentAngler = nullptr;
}

// The same on the content builder's archives: the player's default body
// with the profile's default character info.
TEST_F(AnglerTest, ThePlayersAnglerSetsUpOnTheBuildersContent) {
  std::string buildError;
  ASSERT_TRUE(buildGameContent(m_dir, buildError)) << buildError;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  // The body's materials and the markers hold textures.
  CMini3D::allocTextureCache(256);
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  {
    CAngler& a = makeAngler(false);
    a.charInfoFilename = "angler_cau_m.cit";
    String error;
    EXPECT_TRUE(a.setup(error, nullptr)) << error.c_str();
    EXPECT_EQ(a.headLookBone, 3);
    EXPECT_GE(a.leftArmLayer, 0);
    for (int32_t i = 1; i < kAnglerNamedAnimations; ++i) EXPECT_GE(a.namedAnimations[i], 0) << kAnglerNames[12 + i];
    // The claims last past every claim step (the head turns after 150).
    const CSkeleton* skeleton = a.modelInstance.getSkeletonPtr();
    ASSERT_NE(skeleton, nullptr);
    for (const char* claim : {"claim", "claim_twohands", "claim_lrg_catch"}) {
      const int32_t index = skeleton->findAnimation(claim);
      ASSERT_GE(index, 0) << claim;
      EXPECT_GE(skeleton->getAnimation(index).frameCount, 150) << claim;
    }
    angler.reset();
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMini3D::freeTextureCache();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// ---------------------------------------------------------------- the casting level

TEST_F(AnglerTest, OnTheCastingLevelARetrieveEndsOneAndAHalfSecondsAfterTheLanding) {
  cgame->setLevelKindFromName("CASTING_01");
  CAngler& a = fishingAngler(eAnglerStateCasting, CFishingRod::kRetrieving);
  frame();  // the lure has landed: retrieving
  ASSERT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_FLOAT_EQ(a.challengeRetrieveTimer, 1.5f);
  frames(47);  // 1.5 s is 48 frames after the landing frame
  EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_EQ(count("resetCamera"), 0);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  EXPECT_EQ(count("resetCamera"), 1);
  EXPECT_EQ(count("endScoreEffects"), 1);
}

TEST_F(AnglerTest, OnTheCastingLevelTheOverChallengeHoldsTheAnglerAiming) {
  cgame->setLevelKindFromName("CASTING_01");
  CAngler& a = fishingAngler(eAnglerStateCasting, CFishingRod::kCasting);
  cgame->setCastingChallengeOver(true);
  key(kSdlR, true);  // no input is read: R does not end the flight
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  frame();
  EXPECT_EQ(a.castStyle, 0);
  EXPECT_TRUE(cgame->isCastingChallengeOver());
  key(kSdlR, false);
  frame();
  // Elsewhere the flag is cleared by the angler's update.
  cgame->setLevelKindFromName("LAKE_01");
  frame();
  EXPECT_FALSE(cgame->isCastingChallengeOver());
}

TEST_F(AnglerTest, TheHudReadsHeroZerosAngler) {
  installAnglerHud();
  gHudHeroAngler = nullptr;
  EXPECT_EQ(findHudAngler(), nullptr);
  CAngler& a = makeAngler();
  cgame->registerActor(angler.release());
  ASSERT_TRUE(cgame->setHero(&a, 0));
  a.setVehicle(&boat);
  boat.speed = 1.5f;
  a.setState(eAnglerStateDriving);
  a.setState(eAnglerStateBoatAim);
  a.dragSetting = 4;
  IHudAngler* hud = findHudAngler();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->fishingState(), eAnglerStateBoatAim);
  EXPECT_EQ(hud->dragSetting(), 4);
  EXPECT_FLOAT_EQ(hud->vehicleSpeed(), 1.5f);
  a.setVehicle(nullptr);
  gHudHeroAngler = nullptr;
  setHudAnglerLookup(nullptr);
}

int32_t gControllersFreed = 0;
struct CCountingController : IAiController {
  ~CCountingController() override { ++gControllersFreed; }
};

// The NPC controller comes from its factory, except on front-end levels
// other than the store, whose anglers are frozen; the angler frees it.
TEST_F(AnglerTest, NpcControllersAreMadeOutsideTheFrontEndAndFreedWithTheAngler) {
  static int32_t made = 0;
  made = 0;
  gControllersFreed = 0;
  setAnglerSeams({&catchSeam, &spawners, &camera, nullptr, [](CAngler&) -> IAiController* {
                    ++made;
                    return new CCountingController();
                  }});
  struct SCase {
    const char* level;
    int32_t made;
    bool frozen;
  };
  const SCase cases[] = {{"LAKE_01", 1, false}, {"KWD_STORE", 1, false}, {"MAINMENU_OUTDOOR", 0, true},
                         {"AQUARIUM", 0, true}};
  for (const SCase& c : cases) {
    cgame->setLevelKindFromName(c.level);
    made = 0;
    CAngler& a = makeAngler(false);
    a.setPlayerIndex(-1);
    a.npcType = 2;
    String error;
    EXPECT_FALSE(a.setup(error, nullptr));  // no character info is written
    EXPECT_EQ(made, c.made) << c.level;
    EXPECT_EQ(a.aiController != nullptr, c.made == 1) << c.level;
    EXPECT_EQ((a.getFlags() & kActorFlagFrozen) != 0, c.frozen) << c.level;
    const int32_t freedBefore = gControllersFreed;
    angler.reset();
    EXPECT_EQ(gControllersFreed - freedBefore, c.made) << c.level;
  }
}

// The AI's movement step starts the animation an NPC's controller chose on
// the base layer while he is on foot; the player's angler, an NPC without
// a controller and an NPC aboard (whose drive goal plays his animations)
// are left as they are.
TEST_F(AnglerTest, TheWalkStepPlaysTheNpcControllersAnimationOnFootOnly) {
  useShippedFigure();
  static int32_t chosen = -1;
  setAnglerSeams({&catchSeam, &spawners, &camera, nullptr, nullptr, nullptr,
                  [](CAngler&, IAiController&) { return chosen; }});
  struct SCase {
    int32_t npcType;
    bool controller;
    bool aboard;
    bool played;
  };
  const SCase cases[] = {{3, true, false, true}, {-1, true, false, false}, {3, false, false, false},
                         {3, true, true, false}};
  for (const SCase& c : cases) {
    CAngler& a = makeAngler(false);
    a.charInfoFilename = "angler_cau_m.cit";
    String error;
    ASSERT_TRUE(a.setup(error, nullptr)) << error.c_str();
    chosen = a.namedAnimations[18];  // a driving pose: not what set-up left playing
    ASSERT_GT(chosen, 0);
    const int32_t before = a.modelInstance.getLayer(0).animation;
    ASSERT_NE(before, chosen);
    a.npcType = c.npcType;
    if (c.controller) a.npcController = new CCountingController();
    if (c.aboard) a.setVehicle(&boat);
    a.walkStep(0.1f);
    EXPECT_EQ(a.modelInstance.getLayer(0).animation, c.played ? chosen : before)
        << c.npcType << " " << c.controller << " " << c.aboard;
    a.setVehicle(nullptr);
    angler.reset();
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

TEST_F(AnglerTest, AGrassModelThatCannotLoadIsTheScriptsErrorAndNoPatchIsMade) {
  CAngler& a = makeAngler();
  for (const char* name : {"..\\escape.smf", "nature\\no_such_grass.smf"}) {
    a.setupGrass(10, name, 1, 2, false, false);
    EXPECT_EQ(a.grass.count(), 0) << name;
    String text;
    EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), kMirtoNativeErrorCode) << name;
    EXPECT_NE(std::string(text.c_str()).find("setupGrass - "), std::string::npos) << text.c_str();
  }
}

// A level script's grass around the angler reaches the angler's grass list:
// one patch of the weed at the angler, none when it follows the angler.
TEST_F(AnglerTest, ALevelScriptsGrassReachesTheAnglersGrassList) {
  CGrass::registerClass();
  ASSERT_TRUE(model_writer::writeBytesToFile(model_writer::kHydrillaFile,
                                             model_writer::writeModel(model_writer::hydrillaModel(false))));
  invalidateDiskPathCache();
  CAngler& a = makeAngler();
  a.npcType = -1;  // the player's angler
  cgame->setLevelKindFromName("LAKE_ONE");  // a career lake, not the front end
  a.setupGrass(6, model_writer::kHydrillaName, -10, -1, true, false);
  EXPECT_EQ(a.grass.count(), 0);
  a.setupGrass(6, model_writer::kHydrillaName, -10, -1, false, false);
  ASSERT_EQ(a.grass.count(), 1);
  CGrass* patch = a.grass.get(0);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->pieceCount, static_cast<int32_t>(6 * kAnglerGrassCountFactor));
  EXPECT_EQ(patch->minHeight, -10);
  EXPECT_EQ(patch->maxHeight, -1);
  String text;
  EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), 0) << text.c_str();
}

// The pad's fish-mode button (A, through the game's bindings) works as Space
// does: once per press.
TEST_F(AnglerTest, ThePadsFishModeButtonTogglesOncePerPress) {
  startPad();
  CAngler& a = makeAngler();
  a.setVehicle(&boat);
  a.setState(eAnglerStateDriving);
  pad->setPadButton(CVirtualJoystick::ePad_A, true);
  frames(30);
  EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
  pad->setPadButton(CVirtualJoystick::ePad_A, false);
  frames(2);
  pad->setPadButton(CVirtualJoystick::ePad_A, true);
  frames(3);
  EXPECT_EQ(a.getState(), eAnglerStateDriving);
  EXPECT_EQ(count("setDriver 2"), 1);
  pad->setPadButton(CVirtualJoystick::ePad_A, false);
  frames(1);
}

TEST_F(AnglerTest, TheFramesTurnAllowanceIsSetBeforeTheMove) {
  CAngler& a = makeAngler();
  a.process(kFrame);
  EXPECT_FLOAT_EQ(a.maxTurnStep, 2.0943952f / 32.0f);
  a.setPlayerIndex(-1);
  a.npcType = 3;
  a.process(kFrame);
  EXPECT_FLOAT_EQ(a.maxTurnStep, 3.14159265f / 32.0f);
}

TEST_F(AnglerTest, OnTheOutdoorMenuTheAnglerIsFrozenAndDisabledAfterSetUp) {
  writeAnglerFigure({"HandL", "HandR", "feet"}, {"AimPitch", "AimHeading", "reelPosition"});
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  std::snprintf(cgame->levelName, sizeof cgame->levelName, "%s", "MainMenu_Outdoor.lvl");
  cgame->setLevelKindFromName(cgame->levelName);
  CAngler& a = makeAngler(false);
  a.charInfoFilename = "angler.cit";
  a.castDistance = 55.0f;
  a.setEnabled(true);
  String error;
  EXPECT_TRUE(a.setup(error, nullptr)) << error.c_str();
  EXPECT_NE(a.getFlags() & kActorFlagFrozen, 0u);
  EXPECT_EQ(a.aiEnabled, 0);
  EXPECT_EQ(a.getCreateStatus(), static_cast<uint32_t>(kActorNotCreated));
  EXPECT_FLOAT_EQ(a.castDistance, 55.0f);  // no lake set-up after the menu's
  angler.reset();
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}

// On the casting level fish mode starts fishing on foot only with the
// camera between 3 and 10 ft above the water.
TEST_F(AnglerTest, OnTheCastingLevelFishModeNeedsTheCameraThreeToTenFeetUp) {
  startPad();
  cgame->setLevelKindFromName("CASTING_01");
  for (const float height : {2.5f, 6.0f, 10.5f}) {
    CAngler& a = makeAngler();
    camera.height = height;
    pad->setPadButton(CVirtualJoystick::ePad_A, true);
    frames(2);
    pad->setPadButton(CVirtualJoystick::ePad_A, false);
    frames(2);
    EXPECT_EQ(a.getState(), height > 3.0f && height < 10.0f ? eAnglerStateShoreAim : eAnglerStateOnFoot) << height;
  }
}

TEST_F(AnglerTest, StowingAndDrawingTheRodFollowTheHandAndTheNpcPermission) {
  CAngler& a = makeAngler();
  EXPECT_EQ(a.getHandState(), 0);
  a.stowRod(false);
  EXPECT_EQ(a.getCarrySlot(0).actor, rod.get());
  EXPECT_EQ(rod->getCreateStatus(), static_cast<uint32_t>(kActorCreated));
  EXPECT_EQ(a.getHandState(), 1);
  EXPECT_NEAR(rod->getOrient().x, -1.5707963f, 1e-6f);
  a.stowRod(false);  // the hand already holds it
  EXPECT_EQ(a.getCarrySlot(0).actor, rod.get());
  a.stowRod(true);
  EXPECT_EQ(a.getCarrySlot(2).actor, rod.get());
  EXPECT_EQ(a.getCarrySlot(0).actor, nullptr);
  EXPECT_EQ(rod->getCreateStatus(), static_cast<uint32_t>(kActorNotCreated));
  // An NPC moves its rod only once its controller allows it.
  a.npcType = 2;
  a.stowRod(false);
  EXPECT_EQ(a.getCarrySlot(2).actor, rod.get());
  a.rodPermission = 1;
  a.stowRod(false);
  EXPECT_EQ(a.getCarrySlot(0).actor, rod.get());
}

TEST_F(AnglerTest, TheFightMusicPlaysWhileAFishIsOnAndTheEarlierMusicReturns) {
  CSoundTestWorld world;
  ASSERT_TRUE(world.ok());
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("lake_calm", {makeTestSound("long", 1)}),
                        makeTestDefinition("ph_an_attk_an", {makeTestSound("long", 1)})};
  world.writeBinary(writer);
  world.writeSample("long.smp", makeTestPcmSample(22050));
  ASSERT_TRUE(world.startEngine());
  g_soundEngine.setMusic("lake_calm");
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  a.setState(eAnglerStateFishOn);
  EXPECT_STREQ(g_soundEngine.getMusicDefinition(), "ph_an_attk_an");
  a.setState(eAnglerStateRetrieve);
  EXPECT_STREQ(g_soundEngine.getMusicDefinition(), "lake_calm");
  // Without music before the fight, none is restored after it.
  g_soundEngine.setMusic("");
  a.setState(eAnglerStateFishOn);
  a.setState(eAnglerStateShoreAim);
  EXPECT_STREQ(g_soundEngine.getMusicDefinition(), "ph_an_attk_an");
  g_soundEngine.setMusic("");
}

// The left button held over a valid target starts one cast; released
// before any backcast, the cast is abandoned without a message.
TEST_F(AnglerTest, TheTriggerStartsOneCastAndAnEarlyReleaseAbandonsIt) {
  CAngler& a = makeAngler();
  // Facing +z, 20 ft ahead: the target is kDeep's point, in 4 ft of water.
  a.setPosition(CVector(10.0f, 0.0f, -10.0f));
  a.setState(eAnglerStateShoreAim);
  a.castDistance = 20.0f;
  for (int32_t i = 0; i < 10; ++i) {
    mouseButtonBits |= kMouseBitLeft;
    frame();
  }
  EXPECT_EQ(a.getState(), eAnglerStateCasting);
  EXPECT_EQ(a.castStartTaken, 1);
  mouseButtonBits = 0;
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_EQ(a.castStartTaken, 0);
  EXPECT_EQ(a.hasBadCast(), false);
  EXPECT_STREQ(message(), "");
  // Over shallow water (kShallow's point, 1 ft) the trigger starts nothing.
  a.setPosition(CVector(120.0f, 0.0f, -16.0f));
  a.castDistance = 20.0f;
  for (int32_t i = 0; i < 3; ++i) {
    mouseButtonBits |= kMouseBitLeft;
    frame();
  }
  mouseButtonBits = 0;
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
}

}  // namespace

namespace {

/// A fish on the line as the angler sees it.
class CStandInHookedFish : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return 3.0f; }
  float getStamina() const override { return 6.0f; }
  float getStaminaPct() const override { return 0.25f; }
  bool isExhausted() const override { return false; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return kDeep; }
  CVector getMouthPosition() const override { return kDeep; }
  CVector getSwimDirection() const override { return CVector(1, 0, 0); }
  void setLineHeld(bool) override {}
  float getTopHeight() const override { return kDeep.y; }
  void moveKeepingOrientation(const CVector&) override {}
  bool isLiftable() const override { return liftable; }
  void setLinePull(const SFishLinePull&) override {}
  bool liftable = false;
};

}  // namespace

TEST_F(AnglerTest, AHookedFishPutsAnglerAndRodOnAndALostOneBackToRetrieving) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  CStandInHookedFish fish;
  EXPECT_EQ(a.getHookedFishStaminaPct(), 0.0f);
  a.hookFish(&fish);
  EXPECT_EQ(a.getState(), eAnglerStateFishOn);
  EXPECT_EQ(a.hookedFish, &fish);
  EXPECT_EQ(a.hookedFishWord, 0);
  EXPECT_EQ(rod->getState(), CFishingRod::kFishOn);
  EXPECT_EQ(count("beginHookSet"), 1);
  EXPECT_EQ(a.getHookedFishStaminaPct(), 0.25f);

  a.loseFish("You failed to set the hook.");
  EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_EQ(a.hookedFish, nullptr);
  EXPECT_EQ(a.hookedFishWord, -1);
  EXPECT_EQ(rod->getState(), CFishingRod::kRetrieving);
  EXPECT_STREQ(cgame->messageSlots[0].text, "You failed to set the hook.");
  EXPECT_GT(cgame->messageSlots[0].remaining, 0.0f);
  EXPECT_TRUE(cgame->messageSlots[0].boxed);

  // Outside state 8 the state stays; the text still shows.
  a.state = eAnglerStateShoreAim;
  a.loseFish("The fish spit the lure!");
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(cgame->messageSlots[0].text, "The fish spit the lure!");
}

// A fish that gets away may leave the lure in the shallows: the line comes in
// and the angler aims again with the loss's message alone, and the strike's
// cue goes with the fish; a cast that lands there still says so.
TEST_F(AnglerTest, AFishLostInTheShallowsBringsTheLineInWithoutWordOfACast) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  CStandInHookedFish fish;
  a.hookFish(&fish);
  cgame->display(CAngler::kStrikeCue, 1.0f, CAngler::kStrikeCueSlot);
  cgame->messageSlots[2].text[0] = '\0';
  rod->lure->node.position = kShallow;
  a.loseFish("You failed to set the hook.");
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  EXPECT_STREQ(cgame->messageSlots[0].text, "You failed to set the hook.");
  EXPECT_STREQ(message(), "");
  // The strike's cue went with the fish: its slot shows the loss.
  EXPECT_STRNE(cgame->messageSlots[CAngler::kStrikeCueSlot].text, CAngler::kStrikeCue);
}

// A fish that ran with the lure before it got away leaves it farther out
// than a cast goes: the player is told to reel in or take the line in; a
// lure lost near the boat brings no such word.
TEST_F(AnglerTest, ALureLeftFarOutByALostFishBringsAHintToTakeTheLineIn) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  CStandInHookedFish fish;
  for (const bool far : {true, false}) {
    SCOPED_TRACE(far ? "far out" : "near the boat");
    a.hookFish(&fish);
    rod->lure->node.position = far ? CVector(150.0f, -1.0f, 150.0f) : kDeep;
    cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
    a.loseFish("You failed to set the hook.");
    EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
    EXPECT_STREQ(hint(), far ? CAngler::kFarLineInHint : "");
  }
  // Taking the line in takes the hint down with it.
  a.hookFish(&fish);
  rod->lure->node.position = CVector(150.0f, -1.0f, 150.0f);
  a.loseFish("You failed to set the hook.");
  ASSERT_STREQ(hint(), CAngler::kFarLineInHint);
  a.withdrawLineIn();
  EXPECT_STREQ(hint(), "");
}

// The lure reeled back near the boat with no fish after it: the player is
// told that R takes the line in; farther out, nothing. While the lure lies
// there the hint comes back 6 s after it went (it shows for 4), not sooner:
// a player who missed it, or waits at the boat for it, is told again.
TEST_F(AnglerTest, ALureBackNearTheBoatBringsTheHintToTakeTheLineInAndAgainWhileItLiesThere) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving, CVector(60.0f, -1.0f, 60.0f));
  cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), "") << "the lure still far out";
  rod->lure->node.position = kDeep;
  // Near the boat only because the cast has just thrown it: no hint.
  const int32_t retrieving = controller->state;
  controller->state = CCastReelController::kFlight;
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), "") << "the lure still flying out";
  controller->state = retrieving;
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), CAngler::kLineInHint);
  EXPECT_FLOAT_EQ(cgame->messageSlots[CAngler::kLineInHintSlot].remaining, 4.0f);
  EXPECT_STREQ(message(), "") << "the top of the screen stays clear";
  cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
  cgame->messageSlots[CAngler::kLineInHintSlot].remaining = 0.0f;
  // 9.9 s on, one frame short of the 4 s shown and the 6 s after: not yet.
  for (int32_t i = 0; i < 316; ++i) a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), "") << "again before 6 s had passed since it went";
  for (int32_t i = 0; i < 4; ++i) a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), CAngler::kLineInHint) << "not again with the lure still lying near the boat";
}

// On a casting contest's level the retrieve ends on its own and R takes no
// line in: neither hint to take it in shows there, as both do on a lake.
TEST_F(AnglerTest, TheHintsToTakeTheLineInShowOnlyWhereRTakesItIn) {
  const struct {
    const char* level;
    bool hints;
  } cases[] = {{"LAKE_01", true}, {"CASTING_01", false}};
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving, kDeep);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    cgame->setLevelKindFromName(c.level);
    rod->lure->node.position = kDeep;
    EXPECT_EQ(a.rTakesTheLineIn(), c.hints);
    cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
    cgame->messageSlots[CAngler::kLineInHintSlot].remaining = 0.0f;
    a.offerLineIn(kFrame);
    EXPECT_STREQ(hint(), c.hints ? CAngler::kLineInHint : "") << "the lure near the boat";
    a.withdrawLineIn();
    CStandInHookedFish fish;
    a.hookFish(&fish);
    rod->lure->node.position = CVector(150.0f, -1.0f, 150.0f);
    a.loseFish("You failed to set the hook.");
    ASSERT_EQ(a.getState(), eAnglerStateRetrieve);
    EXPECT_STREQ(hint(), c.hints ? CAngler::kFarLineInHint : "") << "the lure left far out";
  }
}

// A fish that got away leaves the lure free near the boat: the hint to take
// the line in may come at once, though it showed a moment before the take.
TEST_F(AnglerTest, AFishLostNearTheBoatLetsTheHintToTakeTheLineInComeAtOnce) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving, kDeep);
  cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
  a.offerLineIn(kFrame);
  ASSERT_STREQ(hint(), CAngler::kLineInHint);
  CStandInHookedFish fish;
  a.hookFish(&fish);
  EXPECT_STREQ(hint(), "") << "the hint stayed up with a fish on";
  a.loseFish("You failed to set the hook.");
  ASSERT_EQ(a.getState(), eAnglerStateRetrieve);
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), CAngler::kLineInHint);
}

// R (on a pad, Y) while a fish is on lets it go, and the player is told so
// where a lost fish's message shows: R also takes an idle line in, and a
// fish gone without a word looks like a fault.
TEST_F(AnglerTest, RWithAFishOnLetsItGoAndSaysSo) {
  CStatistics stats;
  CStatistics* savedStats = gStatistics;
  gStatistics = &stats;
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  CStandInHookedFish fish;
  a.hookFish(&fish);
  cgame->messageSlots[0].text[0] = '\0';
  gCalls.clear();
  key(kSdlR, true);
  frame();
  key(kSdlR, false);
  frame();
  EXPECT_EQ(count("releaseHookedFish"), 1);
  EXPECT_STREQ(cgame->messageSlots[0].text, CAngler::kLetGoText);
  EXPECT_FLOAT_EQ(cgame->messageSlots[0].remaining, 4.0f) << "long enough to read";
  EXPECT_TRUE(cgame->messageSlots[0].boxed) << "on its box: the sky behind it can be as pale as its words";
  EXPECT_EQ(stats.getStat(kStatFishReleased), 1) << "the statistics' \"Total fish released\"";
  EXPECT_EQ(stats.getStat(kStatFishLost), 0);
  gStatistics = savedStats;
}

// A fish that follows the lure near the boat may yet take it: the hint to
// take the line in waits while it follows, and one already showing goes.
TEST_F(AnglerTest, TheHintToTakeTheLineInWaitsWhileAFishFollowsTheLure) {
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving, kDeep);
  cgame->messageSlots[CAngler::kLineInHintSlot].text[0] = '\0';
  a.fishFollowing = 1;
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), "") << "offered while a fish follows";
  a.fishFollowing = 0;
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), CAngler::kLineInHint);
  a.fishFollowing = 1;
  a.offerLineIn(kFrame);
  EXPECT_STREQ(hint(), "") << "still showing while a fish follows";
  EXPECT_EQ(cgame->messageSlots[CAngler::kLineInHintSlot].remaining, 0.0f) << "still showing while a fish follows";
}

// A casting challenge that ends with a fish on lets the fish go and says
// so, rather than leave it on a line the aim has reset.
TEST_F(AnglerTest, OnTheCastingLevelTheChallengeOverLetsAFishOnGoAndSaysSo) {
  cgame->setLevelKindFromName("CASTING_01");
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  CStandInHookedFish fish;
  a.hookFish(&fish);
  cgame->messageSlots[0].text[0] = '\0';
  gCalls.clear();
  cgame->setCastingChallengeOver(true);
  frame();
  EXPECT_EQ(count("releaseHookedFish"), 1);
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(cgame->messageSlots[0].text, CAngler::kChallengeOverText);
  EXPECT_TRUE(cgame->messageSlots[0].boxed);
  frame();
  EXPECT_EQ(count("releaseHookedFish"), 1) << "let go again";
}

// Tugs back on the retrieve carry the mouse's count past the hook set's
// limit of 120; the strike starts the count again, so a pull back of 48
// counts sets the hook as the Casting tip tells.
TEST_F(AnglerTest, AtTheStrikeThePullBackCountsWhereverTheRetrieveLeftTheMouse) {
  CAngler& a = makeAngler();
  CFishFight fight;
  mouseDeltaY = 300;
  fight.beginHookSet(a);
  bool set = false;
  for (int32_t i = 0; i < 6 && !set; ++i) {
    mouseDeltaY += 8;
    set = a.stepHookSweep(kFrame);
  }
  EXPECT_TRUE(set);
  mouseDeltaY = 0;
}

TEST_F(AnglerTest, TheHookLiftReadsTheMouseHeldToAHundredAndTwenty) {
  CAngler& a = makeAngler();
  const struct {
    int32_t mouse, held;
    float lift;
  } cases[] = {{30, 30, 0.5f}, {200, 120, 2.0f}, {-500, -120, -2.0f}, {0, 0, 0.0f}};
  for (const auto& c : cases) {
    mouseDeltaY = c.mouse;
    EXPECT_FLOAT_EQ(a.readHookLift(), c.lift) << c.mouse;
    EXPECT_EQ(mouseDeltaY, c.held);
  }
  mouseDeltaY = 0;
}

TEST_F(AnglerTest, TheFightsLossResultsAsTheAnglerAppliesThem) {
  CStatistics stats;
  CStatistics* savedStats = gStatistics;
  gStatistics = &stats;
  CFishFight fight;
  CStandInHookedFish fish;
  const struct {
    int32_t loss;
    int32_t state;
    const char* slot0;
    const char* slot2;
    int32_t lost;
  } cases[] = {
      {0, eAnglerStateFishOn, "", "", 0},
      {CFishOnModel::kSpat, eAnglerStateRetrieve, "The fish spit the lure!", "", 1},
      {CFishOnModel::kBroke, eAnglerStateShoreAim, "", "Line broke!", 2},
  };
  for (const auto& c : cases) {
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    a.hookFish(&fish);
    cgame->messageSlots[0].text[0] = '\0';
    cgame->messageSlots[2].text[0] = '\0';
    controller->fishOn.lossResult = c.loss;
    fight.updateFishOn(a, kFrame);
    SCOPED_TRACE(c.loss);
    EXPECT_EQ(a.getState(), c.state);
    EXPECT_STREQ(cgame->messageSlots[0].text, c.slot0);
    EXPECT_STREQ(cgame->messageSlots[2].text, c.slot2);
    EXPECT_EQ(stats.getStat(kStatFishLost), c.lost);
    EXPECT_EQ(a.hookedFish == nullptr, c.loss != 0);
    if (c.loss == CFishOnModel::kBroke) {
      EXPECT_FLOAT_EQ(cgame->messageSlots[2].remaining, 4.0f) << "read as the eyes come back from the water";
      EXPECT_TRUE(cgame->messageSlots[2].boxed) << "on its box: the sky behind it can be as pale as its words";
      EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
    }
  }
  gStatistics = savedStats;
}

// The settings' "defaultPort" puts the player on pad 2: the tackle's
// rumbles (the retrieve starting at 0.5, a 3-lb fish taking the lure at
// 0.5, the line breaking at 0.8) reach pad 2 and never pad 0.
TEST_F(AnglerTest, TheTacklesRumblesReachThePlayersOwnPad) {
  CRecordingInputDevices devices;
  setInputDevices(&devices);
  devices.plugPad(0);
  devices.plugPad(2);
  initInput();
  cgame->setPlayerDevice(0, 2);  // as reading "defaultPort=2" does
  CFishFight fight;
  CStandInHookedFish fish;
  const struct {
    const char* name;
    float strength;
    std::function<void(CAngler&)> act;
  } cases[] = {
      {"retrieve", 0.5f, [&](CAngler&) { controller->setState(CCastReelController::kRetrieve); }},
      {"hooked", 0.5f,
       [&](CAngler& a) {
         rod->lure->setHolder(&a);  // as the cast leaves it
         rod->lure->setHookedFish(&fish);
       }},
      {"line broke", 0.8f,
       [&](CAngler& a) {
         a.hookFish(&fish);
         controller->fishOn.lossResult = CFishOnModel::kBroke;
         fight.updateFishOn(a, kFrame);
       }},
  };
  for (const auto& c : cases) {
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    for (int32_t slot = 0; slot < 4; ++slot) startRumble(slot, 0.0f, 0.0f, 0.0f);
    devices.sent.clear();
    c.act(a);
    int32_t lastOnPad2 = -1;
    int32_t startedOnPad0 = 0;
    for (const CRecordingInputDevices::SSent& sent : devices.sent) {
      if (sent.pad == 2 && sent.left != 0) lastOnPad2 = sent.left;
      if (sent.pad == 0 && sent.left != 0) ++startedOnPad0;
    }
    EXPECT_EQ(lastOnPad2, int32_t(c.strength * 65535.0f)) << c.name;
    EXPECT_EQ(startedOnPad0, 0) << c.name;
  }
  shutdownInput();
  resetInputGlobalsForTest();
  setInputDevices(nullptr);
}

TEST(FishFightClaim, PullOutFrameByClaimAnimation) {
  const struct {
    const char* name;
    int32_t frame;
  } cases[] = {{"claim", 65},          {"CLAIM", 65}, {"claim_twohands", 65}, {"CLAIM_LRG_CATCH", 112},
               {"claim_lrg_catch", 112}, {"wave", -1},  {nullptr, -1}};
  for (const auto& c : cases) EXPECT_EQ(CFishFight::claimReleaseFrame(c.name), c.frame) << (c.name ? c.name : "null");
}

TEST(FishFightClaim, CameraKindByClaimAnimation) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"claim", 0}, {"CLAIM_TWOHANDS", 1}, {"claim_twohands", 1}, {"Claim_Lrg_Catch", 2}, {"wave", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(CFishFight::claimCameraKind(c.name), c.kind) << (c.name ? c.name : "null");
}

TEST_F(AnglerTest, AClaimEndsOnlyAfterThePrizeDisplayAndWithTheBoatsFishingTag) {
  CFishFight fight;
  CStandInHookedFish fish;
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  a.setVehicle(&boat);
  a.hookFish(&fish);
  a.state = eAnglerStateClaim;
  // A prize pending with 4.75 s to go: granted when the timer runs out,
  // then shown for 6 s before the angler fishes again.
  a.rewardPending = 1;
  a.claimTimer = 4.75f;
  int32_t frames = 0;
  while (a.getState() == eAnglerStateClaim && frames < 1000) {
    fight.updateClaim(a, 0.25f);
    ++frames;
  }
  // 4.75 s to the prize, then 6.0 s: the angler steps out in the frame the
  // display time runs out.
  EXPECT_EQ(frames, 19 + 24);
  EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
  EXPECT_EQ(a.rewardPending, 0);
  EXPECT_EQ(a.hookedFish, nullptr);
  EXPECT_EQ(a.hookedFishWord, -1);
  EXPECT_EQ(count("attachAtTag 0"), 1);
}

TEST_F(AnglerTest, ALandableFishIsClaimedFromTheBoatNotOnFootAndNotAfterTheTime) {
  CFishFight fight;
  CStandInHookedFish fish;
  fish.liftable = true;
  const struct {
    bool boat, fishingOn;
    const char* level;
    int32_t state;
    const char* slot0;
  } cases[] = {
      {false, true, "LAKE", eAnglerStateFishOn, ""},
      {true, true, "LAKE", eAnglerStateClaim, ""},
      {true, false, "LAKE_TOURNAMENT", eAnglerStateDriving, "Sorry, time is up.  This one doesn't count."},
  };
  for (const auto& c : cases) {
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    if (c.boat) a.setVehicle(&boat);
    cgame->setLevelKindFromName(c.level);
    cgame->setFishingEnabled(c.fishingOn);
    a.hookFish(&fish);
    ASSERT_TRUE(controller->canLandFish());
    cgame->messageSlots[0].text[0] = '\0';
    gCalls.clear();
    fight.updateFishOn(a, kFrame);
    SCOPED_TRACE(c.level);
    EXPECT_EQ(a.getState(), c.state);
    EXPECT_STREQ(cgame->messageSlots[0].text, c.slot0);
    if (!c.fishingOn) {
      EXPECT_EQ(count("setDriver 2"), 1);
      EXPECT_EQ(a.hookedFish, nullptr);
    }
    // Only a claim from the boat asks for the claim view.
    EXPECT_EQ(count("claimView 0"), c.state == eAnglerStateClaim ? 1 : 0);
  }
  cgame->setFishingEnabled(true);
}

TEST_F(AnglerTest, TheHookIsSetOnTheSixthRisingFrameAndOnlyOnce) {
  installFishRegistrations();
  CFishFight fight;
  CLMBass bass;
  ASSERT_EQ(CFish::castFrom(&bass), &bass);
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  mouseDeltaY = 0;
  a.hookFish(&bass);
  fight.beginHookSet(a);
  // 8 counts a frame: 0.133 of lift; 0.667 after five frames, 0.8 after six.
  int32_t setAt = 0;
  for (int32_t frame = 1; frame <= 12; ++frame) {
    mouseDeltaY = 8 * frame;
    cgame->messageSlots[5].text[0] = '\0';
    fight.updateFishOn(a, kFrame);
    if (std::strcmp(cgame->messageSlots[5].text, "Hook is set!") == 0) {
      EXPECT_EQ(setAt, 0) << "shown again on frame " << frame;
      setAt = frame;
    }
  }
  mouseDeltaY = 0;
  EXPECT_EQ(setAt, 6);
  EXPECT_TRUE(bass.ai.hookSet);
  a.hookedFish = nullptr;
}

// The mouse pulled back to set the hook and left there eases back to rest,
// as a pad's stick springs back, so it holds no rod pull on the line for the
// rest of the fight: within a second of the hand's time at 5 and at 30
// frames a second. Until the hook is set the counts are left alone.
TEST_F(AnglerTest, AfterTheHookSetTheMouseEasesBackToRest) {
  installFishRegistrations();
  for (const float rate : {5.0f, 30.0f}) {
    SCOPED_TRACE(rate);
    CFishFight fight;
    CLMBass bass;
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    mouseDeltaY = 0;
    a.hookFish(&bass);
    fight.beginHookSet(a);
    cgame->measuredStep = 1.0f / rate;
    mouseDeltaY = 30;
    fight.updateFishOn(a, kFrame);
    EXPECT_EQ(mouseDeltaY, 30) << "eased before the hook was set";
    mouseDeltaY = 96;
    fight.updateFishOn(a, kFrame);
    ASSERT_TRUE(bass.ai.hookSet);
    for (int32_t frame = 0; frame < static_cast<int32_t>(rate); ++frame) fight.updateFishOn(a, kFrame);
    EXPECT_LE(std::abs(mouseDeltaY), 1);
    mouseDeltaY = 0;
    a.hookedFish = nullptr;
  }
  cgame->measuredStep = kFrame;
}

namespace {

// The seed before the first draw of the prize table that gives a row of the
// kind on a career lake.
uint32_t seedDrawing(EPrizeKind kind) {
  for (uint32_t seed = 1; seed < 10000; ++seed) {
    randomSeed = seed;
    if (prizeKindOfRow(drawPrizeRow(eLevelKind_Career)) == kind) return seed;
  }
  return 0;
}

}  // namespace

TEST_F(AnglerTest, AClaimedRewardFishGrantsTheDrawnPrizeOnce) {
  CStatistics stats;
  PlayerProfile profile;
  profile.statistics = &stats;
  profile.difficulty = 1;
  PlayerProfile* savedProfile = gPlayerProfile;
  gPlayerProfile = &profile;
  CFishFight fight;
  CStandInHookedFish fish;
  cgame->setLevelKindFromName("LAKE");
  for (EPrizeKind kind : {EPrizeKind::kGiftCard, EPrizeKind::kReputation, EPrizeKind::kLure}) {
    const uint32_t seed = seedDrawing(kind);
    ASSERT_NE(seed, 0u);
    randomSeed = seed;
    const int32_t row = drawPrizeRow(eLevelKind_Career);
    profile.money = 100.0f;
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    a.setVehicle(&boat);
    a.hookFish(&fish);
    a.state = eAnglerStateClaim;
    a.rewardPending = 1;
    a.claimTimer = 4.75f;
    cgame->messageSlots[7].text[0] = '\0';
    randomSeed = seed;
    int32_t shown = 0;
    while (a.getState() == eAnglerStateClaim && shown < 100) {
      fight.updateClaim(a, 0.25f);
      ++shown;
    }
    SCOPED_TRACE(row);
    EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
    EXPECT_STREQ(cgame->messageSlots[7].text, prizeMessage(row).c_str());
    // One row drawn: a card adds its dollars once, nothing else does.
    const float dollars = row == 11 ? 5.0f : row == 12 ? 10.0f : 0.0f;
    EXPECT_FLOAT_EQ(profile.money, 100.0f + dollars);
    if (kind == EPrizeKind::kReputation) {
      EXPECT_STREQ(cgame->messageSlots[9].text, std::to_string(5 * (row - 12)).append(" points").c_str());
    }
  }
  gPlayerProfile = savedProfile;
}

TEST_F(AnglerTest, ABrokenLineUsesALureAndTheDefaultGoesOnAfterTheLast) {
  CStatistics stats;
  PlayerProfile profile;
  profile.statistics = &stats;
  PlayerProfile* savedProfile = gPlayerProfile;
  gPlayerProfile = &profile;
  CInventory inventory;
  CInventory* savedInventory = gInventory;
  gInventory = &inventory;
  auto* container = new CInventoryContainer;
  snprintf(container->name, sizeof container->name, "Tackle Box");
  inventory.containers.add(container);
  auto* lures = new CInventoryCategory;
  snprintf(lures->name, sizeof lures->name, "Lures");
  container->categories.add(lures);
  auto* standard = new CItemLure;
  snprintf(standard->name, sizeof standard->name, "Standard Worm");
  auto* spinner = new CItemLure;
  snprintf(spinner->name, sizeof spinner->name, "Red Spinner");
  inventory.catalogue.add(standard);
  inventory.catalogue.add(spinner);
  // {item, equipped, quantity, initially equipped, initial quantity}
  lures->entries.add(SInventoryEntry{standard, 0, -1, 1, -1});
  lures->entries.add(SInventoryEntry{spinner, 1, 2, 0, 2});

  CFishFight fight;
  CStandInHookedFish fish;
  const struct {
    int32_t difficulty;
    int32_t spinnersLeft;
    CItemLure* onRod;
    const char* slot5;
  } cases[] = {
      {0, 2, spinner, ""},                         // arcade: never used up
      {1, 1, spinner, ""},                         // one of two used, the same lure stays on
      {1, 0, standard, "Standard Worm equipped"},  // the last one: the default goes on
  };
  for (const auto& c : cases) {
    profile.difficulty = c.difficulty;
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    rod->lure->setLureItem(spinner);  // equipped in every case
    a.hookFish(&fish);
    cgame->messageSlots[5].text[0] = '\0';
    controller->fishOn.lossResult = CFishOnModel::kBroke;
    fight.updateFishOn(a, kFrame);
    SCOPED_TRACE(c.spinnersLeft);
    EXPECT_EQ(lures->getQuantity(1), c.spinnersLeft);
    EXPECT_EQ(rod->lure->getLureItem(), c.onRod);
    EXPECT_STREQ(cgame->messageSlots[5].text, c.slot5);
  }
  gInventory = savedInventory;
  gPlayerProfile = savedProfile;
}

TEST_F(AnglerTest, FishInterestIsZeroOutsideRetrievingAndBlendsAtOnePerSecond) {
  CFishFight fight;
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  // No fish within 50 ft: the target is 0, approached at 1.0 per second.
  a.fishInterest = 0.5f;
  a.fishInterested = 1;
  fight.updateFishInterest(a, 0.25f);
  EXPECT_FLOAT_EQ(a.fishInterest, 0.5f - 0.25f * 0.5f);
  EXPECT_EQ(a.fishInterested, 0);
  // Outside retrieving the level drops at once; the byte keeps its value.
  a.fishInterested = 1;
  a.state = eAnglerStateFishOn;
  fight.updateFishInterest(a, 0.25f);
  EXPECT_EQ(a.fishInterest, 0.0f);
  EXPECT_EQ(a.fishInterested, 1);
}

TEST_F(AnglerTest, APickedUpFishIsLandedInTheCloseUpAndCountedOnce) {
  installFishRegistrations();
  CStatistics stats;
  PlayerProfile profile;
  profile.statistics = &stats;
  PlayerProfile* savedProfile = gPlayerProfile;
  CStatistics* savedStats = gStatistics;
  gPlayerProfile = &profile;
  gStatistics = &stats;
  cgame->setLevelKindFromName("LAKE");
  CFishFight fight;
  CLMBass bass;
  bass.ai.sizeClass = 1;
  bass.weight = 3.0f;
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  a.setVehicle(&boat);
  a.hookFish(&bass);
  a.state = eAnglerStateClaim;
  gCalls.clear();
  // Without a claim animation the steps still come one a frame: rod down,
  // pick-up (close-up, landing), then the end.
  int32_t frames = 0;
  while (a.getState() == eAnglerStateClaim && frames < 10) {
    fight.updateClaim(a, kFrame);
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(count("closeUp"), 1);
  EXPECT_TRUE(bass.ai.landed);
  EXPECT_EQ(stats.getStat(30), 1);
  EXPECT_EQ(a.getState(), eAnglerStateBoatAim);
  gPlayerProfile = savedProfile;
  gStatistics = savedStats;
}

// The rod controller (device kind 5) of the player feels the line each
// fight frame: the tension becomes its reel feedback.
TEST_F(AnglerTest, TheRodControllerFeelsTheLineTension) {
  SControllerState& record = g_controllerStates[0];
  const SControllerState saved = record;
  record = SControllerState();
  record.kind = eControllerKind_Feedback;
  record.axes[4] = 0.0f;  // the crank at rest
  cgame->setPlayerDevice(0, 0);
  CFishFight fight;
  CStandInHookedFish fish;
  const struct {
    float tension;
    uint8_t level;
  } cases[] = {{0.5f, 128}, {0.05f, 32}, {-0.4f, 0}};
  for (const auto& c : cases) {
    CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
    a.hookFish(&fish);
    controller->fishOn.tension = c.tension;
    feedbackValues[1] = 99;
    fight.updateFishOn(a, kFrame);
    EXPECT_EQ(feedbackValues[1], c.level) << c.tension;
  }
  record = saved;
  cgame->setPlayerDevice(0, -1);
}

// The claim by its animation's frames: a 160-frame "claim" on layer 0; the
// rod goes down after frame 25, the fish is landed in the close-up after 55,
// and at the last frame the angler fishes again.
TEST_F(AnglerTest, TheClaimStepsComeAfterFramesTwentyFiveAndFiftyFiveAndTheLast) {
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  writeAnglerFigure({"HandL", "HandR", "feet"}, {"AimPitch", "AimHeading", "reelPosition"});
  // The figure's skeleton with a claim animation of 160 frames.
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  skeleton.bones[0].name = "Angler_root";
  skeleton.bones[3].name = "Neck_2";
  for (const char* v : {"AimPitch", "AimHeading", "reelPosition"}) {
    SSkbVariable variable;
    variable.name = v;
    skeleton.variables.push_back(variable);
  }
  SSkbAnimation claim;
  claim.name = "claim";
  claim.fileName = "hero_claim.ani";
  claim.nextAnimation = -2;
  skeleton.animations.push_back(claim);
  auto write = [](const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("skeletal/hero.skb", writeSkeletonFile(skeleton));
  SAniFile frames;
  frames.frameCount = 160;
  write("animations/hero_claim.ani", writeAnimationFile(frames));
  activateAnimCaches();
  CDeformableModelCache::setActive(true);

  installFishRegistrations();
  CStatistics stats;
  PlayerProfile profile;
  profile.statistics = &stats;
  PlayerProfile* savedProfile = gPlayerProfile;
  CStatistics* savedStats = gStatistics;
  gPlayerProfile = &profile;
  gStatistics = &stats;
  cgame->setLevelKindFromName("LAKE");
  CFishFight fight;
  CLMBass bass;
  bass.ai.sizeClass = 1;
  bass.weight = 3.0f;
  CAngler& a = fishingAngler(eAnglerStateRetrieve, CFishingRod::kRetrieving);
  a.charInfoFilename = "angler.cit";
  String error;
  ASSERT_TRUE(a.setup(error, nullptr)) << error.c_str();
  a.setVehicle(&boat);
  a.hookFish(&bass);
  a.state = eAnglerStateClaim;
  fight.playClaimAnimation(a);
  ASSERT_GE(a.claimAnimation, 0);
  ASSERT_EQ(a.claimFrameCount, 160);
  gCalls.clear();
  const struct {
    float frame;
    uint8_t rodDown, pickedUp;
    int32_t state;
  } steps[] = {
      {25.0f, 0, 0, eAnglerStateClaim},  {25.5f, 1, 0, eAnglerStateClaim},  {55.0f, 1, 0, eAnglerStateClaim},
      {55.5f, 1, 1, eAnglerStateClaim},  {158.5f, 1, 1, eAnglerStateClaim}, {159.0f, 0, 0, eAnglerStateBoatAim},
  };
  // The fish held up before the angler's face.
  const CVector ahead = a.getPosition() + a.getHolderFacing() * 3.0f + CVector(0, 4.5f, 0);
  const CEulerAngles level(0, 0, 0);
  bass.moveToEuler(&ahead, &level);
  for (const auto& s : steps) {
    a.modelInstance.getLayer(0).frame = s.frame;
    fight.updateClaim(a, kFrame);
    SCOPED_TRACE(s.frame);
    // The head looks at the fish up to frame 150, then at a point (the
    // camera's eye lowered a foot).
    if (s.state == eAnglerStateClaim) {
      EXPECT_EQ(a.lookActor, s.frame <= 150.0f ? &bass : nullptr);
    }
    EXPECT_EQ(a.rodPutDown, s.rodDown);
    EXPECT_EQ(a.fishPickedUp, s.pickedUp);
    EXPECT_EQ(a.getState(), s.state);
  }
  EXPECT_EQ(count("closeUp"), 1);
  EXPECT_TRUE(bass.ai.landed);
  EXPECT_EQ(stats.getStat(30), 1);
  gPlayerProfile = savedProfile;
  gStatistics = savedStats;
  angler.reset();
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
}
