// The catch on a lake: a spawner the level script enables, the player's
// angler in a still stand-in boat reeling with a virtual pad's trigger, a cast coming down near the fish, the
// take, the hook set, the fight on the tackle's fish-on model and its
// endings (landed, line broken, lure spat, time up). Seeded; every scene runs
// twice and the two traces match frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "ai/obstacle_avoidance.h"
#include "angler/angler.h"
#include "angler/catch_rewards.h"
#include "angler/fish_fight.h"
#include "angler_content.h"
#include "anim/anim_cache.h"
#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "characters/character_info.h"
#include "skinned/deformable_model_cache.h"
#include "base/math/random.h"
#include "fish/catch_record_book.h"
#include "fish/fish_spawner.h"
#include "fish/fish_test_support.h"
#include "characters/human.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/messages.h"
#include "core/profile.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "core/statistics.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/point_mass.h"
#include "fishing/tug_filter.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/rumble.h"
#include "platform/recording_input_devices.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

// The strike's cue is on the screen: its slot holds it and has time left.
bool cueShown() {
  CGame* game = getGame();
  if (game == nullptr) return false;
  const SMessageSlot& slot = game->messageSlots[CAngler::kStrikeCueSlot];
  return slot.remaining > 0.0f && std::strcmp(slot.text, CAngler::kStrikeCue) == 0;
}

constexpr float kDt = 1.0f / 30.0f;

// A boat that stays where it is and takes the angler at any tag.
class CStillBoat : public IAnglerVehicle {
 public:
  CActorBase* getVehicleActor() override { return nullptr; }
  float getHorizontalSpeedSquared() override { return 0.0f; }
  bool attachAtTag(CAngler&, int32_t) override { return true; }
  void attachClaiming(CAngler&) override {}
  bool setDriver(CAngler&, int32_t motor) override {
    motorState = motor;
    ++drivers;
    return true;
  }
  int32_t getMotorState() override { return motorState; }
  void setMotorState(int32_t s) override { motorState = s; }
  void stopControls() override {}
  void processDriverInput(SControlMap&, float) override {}
  float getDeckAimAngle() override { return 0.0f; }
  void setDeckAimAngle(float) override {}
  void setTrollSteerEnabled(bool) override {}
  void setTrollThrottleEnabled(bool) override {}
  float getSteering() override { return 0.0f; }
  int32_t motorState = 3;
  int32_t drivers = 0;
};

/// How a scene's fight is played.
/// kEaseOff reels a second in every three, as a newcomer easing off the
/// tension does; kPulsesNoHookSet never lifts the rod at the strike and
/// reels half a second in every second from then on.
enum class EFightPlay { kReelIn, kHoldNearer, kNoHookSet, kEaseOff, kPulsesNoHookSet };

/// What one run of a scene saw.
struct SSceneRun {
  std::vector<float> trace;  ///< per frame: angler state, fish x/y/z, tension
  int32_t takeFrame = -1;
  int32_t hookSetFrame = -1;
  int32_t hookSetShown = 0;
  int32_t claimFrame = -1;
  int32_t endFrame = -1;
  int32_t endState = -1;
  bool fishOnView = false;
  /// The fight's camera was told of no fish before the take, and of the
  /// hooked one (itself, where it is, its heading and length) while it was on.
  bool cameraFishBeforeTake = false;
  bool cameraFramedTheFish = true;
  bool hookedWithFightGoal = false;
  bool interestedBeforeTake = false;
  float staminaAtTake = 0.0f;
  float highTensionSeconds = 0.0f;  ///< the fight's seconds above 0.66 before exhaustion
  bool exhausted = false;
  int32_t lossRollsAfterExhaustion = 0;
  /// The frame the fish tired, and how far it was from the angler then and
  /// at most afterwards (horizontally, feet).
  int32_t exhaustedFrame = -1;
  float feetAtExhaustion = 0.0f;
  float farthestAfterExhaustion = 0.0f;
  std::string slot0, slot2, slot5, slot7;
  SMessageSlot slot7Placement = {};  ///< slot 7 as the run left it
  float money = 0.0f;
  float slot2Seconds = 0.0f;
  int32_t fishLost = 0;
  int32_t counter30 = 0;
  int32_t speciesCounter = 0;
  float reputation = 0.0f;
  int32_t bookCount = 0;
  bool fishRemoved = false;
  bool fishSwimsOn = false;
  bool claimReported = false;  ///< the caught fish reported its claim
  int32_t claimEvents = 0;      ///< calls of the caught fish's claim event
  /// The claim animation's frame count and its layer-0 frame in the claim
  /// frames that put the rod down and picked the fish up (-1 never).
  int32_t claimFrames = 0;
  float rodDownAt = -1.0f;
  float pickUpAt = -1.0f;
  /// Ten frames after the pick-up: how far the fish's centre is from the
  /// angler's "Claim" tag (-1 when the tag was not found), the fish's
  /// length, and its height above the water.
  float heldFromTag = -1.0f;
  float heldLength = 0.0f;
  float heldAboveWater = 0.0f;
  int32_t rumbleLeft = 0;       ///< the pad's left motor speed when the fight ended
  /// The strike's cue: shown in the take's frame; the frames of the fight
  /// that show it, before the hook was set and after; shown as it ended.
  bool strikeCueAtTake = false;
  int32_t strikeCueFrames = 0;
  int32_t strikeCueAfterHookSet = 0;
  bool strikeCueAtEnd = false;
  int32_t takeRumbleLeft = 0;  ///< the pad's left motor speed in the take's frame
  float refillSeconds = -1.0f;
  /// The refill as the spawner made it: its countdown when the caught
  /// fish's slot emptied (frozen while the slot was full), and each try
  /// after that: seconds after the slot emptied, the countdown it set, and
  /// whether a fish came.
  struct SSpawnTry {
    float seconds;
    float countdown;
    bool spawned;
  };
  float countdownAtEmpty = -1.0f;
  int32_t emptiedFrame = -1;
  std::vector<SSpawnTry> spawnTries;
  int32_t drivers = 0;
};

const char kClaimDeclaration[] = "void Lake_onClaim(@CFish fish)";
std::vector<CActorBase*> g_claims;

std::string claimHandler() {
  String signature;
  int32_t size = 0;
  MirtoVirtualMachine::makeNativeSignature(nullptr, kClaimDeclaration, signature, size);
  return signature.c_str();
}

}  // namespace

class CatchSceneTest : public CFishActorTest {
 protected:
  void SetUp() override {
    CFishActorTest::SetUp();
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
    CHuman::registerClass();
    installAnglerRegistrations();
    CAngler::registerClass();
    writeSpecies(eFishLMBass);
    installFishFight();
    g_gameViews[0].position = CVector(0, 100, 0);
    g_claims.clear();
    MirtoVirtualMachine::declareNative(nullptr, kClaimDeclaration,
                                       [](CMirtoArgs& args) { g_claims.push_back(getActorFromScriptRef(args.getRaw(0))); });
    // The player's input comes from a virtual pad read through the window's
    // events: the right trigger reels, the right stick lifts the rod.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    createMainWindow();
    pumpMessages();
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_TRUE(CVirtualJoystick::initSdl());
    pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
    initInput();
    waitWhilePaused();
  }
  void TearDown() override {
    pad.reset();
    shutdownInput();
    CVirtualJoystick::quitSdl();
    resetInputGlobalsForTest();
    shutdownMainWindow();
    clearInputBuffers();
    releasePendingKeys();
    setAnglerSeams({});
    CFish::setStrikeHandler(nullptr);
    CFish::setCatchHooks({});
    g_gameViews[0].position = CVector(0, 0, 0);
    mouseDeltaY = 0;
    CFishActorTest::TearDown();
  }

  /// One scene: the lake opened with a territory, the spawner enabled by
  /// the script call with one bass, the angler 45 ft (or anglerDistance)
  /// from it in the boat,
  /// the cast coming down 20 ft from the fish and the fight played.
  SSceneRun runScene(uint32_t seed, const char* level, int32_t lineStrength, int32_t drag, EFightPlay play,
                     bool timeUpAtTake = false, float anglerDistance = 45.0f, bool rewardFish = false) {
    SSceneRun run;
    obstacleAvoidance().reset();
    CFish::resetLegendaryFlags();
    randomSeed = seed;
    openLake({{"Territory", "CTerritoryNode", {{"pos", "30, -5, 30"}}}});
    CActorBase* territory = actor("Territory");
    // The career game, its statistics and profile.
    CGameBase* savedGame = g_game;
    std::optional<CGame> cgame;
    cgame.emplace();
    strcpy(cgame->levelName, level);
    cgame->setLevelKindFromName(level);
    cgame->defineControls();
    CStatistics stats;
    PlayerProfile profile;
    profile.statistics = &stats;
    profile.difficulty = 1;
    // A look chosen in the front end, which the player's angler wears.
    profile.appearance.setDefault();
    profile.appearanceValid = 1;
    CStatistics* savedStats = gStatistics;
    PlayerProfile* savedProfile = gPlayerProfile;
    gStatistics = &stats;
    gPlayerProfile = &profile;

    CFishSpawner spawner;
    spawner.setName("Spawner");
    placeActor(&spawner, CVector(30, 0, 30));
    String error;
    CStrList warnings;
    EXPECT_TRUE(spawner.setup(error, &warnings)) << error.c_str();
    spawner.setTerritoryNode(territory);
    spawner.m_initSpawnCount = 1;
    spawner.numSpawnsBeforeStop = 1;

    // The angler and its tackle: rod, tip, line, lure and controller.
    CAngler angler;
    angler.setName("Angler");
    angler.setPlayerIndex(0);
    if (sceneAnglerModel) {
      // The player's body as the builder ships it, with its claims.
      for (const bfm_writer::SSampleFile& file : bfm_writer::sampleAnglerFiles({})) writeFile(file.path, file.bytes);
      for (const SAnglerContentFile& file : anglerContentFiles()) {
        std::string path = file.first;
        std::replace(path.begin(), path.end(), '\\', '/');
        writeFile(path, file.second);
      }
      CCharacterInfoManager::clear();
      CDeformableModelCache::reset();
      purgeAnimCaches();
      activateAnimCaches();
      CDeformableModelCache::setActive(true);
      angler.charInfoFilename = "angler_cau_m.cit";
      String setupError;
      EXPECT_TRUE(angler.setup(setupError, nullptr)) << setupError.c_str();
      // Set-up starts every character without a player.
      angler.setPlayerIndex(0);
    }
    CFishingRod* rod = new CFishingRod();
    rod->setName("Rod");
    angler.getCarrySlot(2).actor = rod;
    rod->tipNode = new PhysicsNode(CFishingRod::kTipMass);
    rod->lure = new CLure();
    rod->line = new CLine();
    CItemLine lineItem;
    lineItem.values[0] = lineStrength;
    rod->line->equipLine(&lineItem);
    rod->controller = new CCastReelController(&rod->lure->node, rod->tipNode, rod->line);
    rod->line->bind(rod->controller, &rod->lure->node, rod->tipNode);
    CItemLure lureItem;
    std::memset(lureItem.speciesRatings, 0, sizeof lureItem.speciesRatings);
    lureItem.speciesRatings[eFishLMBass] = 5;
    const int32_t bonus[4] = {0, 30, 0, 0};
    std::memcpy(lureItem.conditionBonus, bonus, sizeof bonus);
    rod->lure->setLureItem(&lureItem);
    angler.dragSetting = drag;
    angler.setVehicle(&boat);
    makeHero(&angler);
    gCurrentAngler = &angler;

    // The level script's call: the spawner wakes and fills its one slot.
    const uint32_t ref = getActorScriptRef(&spawner);
    callNativeWords("CFishSpawner", "void enableSpawner()", {ref});
    EXPECT_EQ(spawner.getLiveCount(), 1);
    CFish* fish = spawner.getSlot(0);
    if (fish == nullptr) return run;
    fish->ai.sizeClass = 1;
    const CVector fishAt = fish->getPosition();
    // The angler along +z from the fish, looking back at it.
    const CVector anglerAt(fishAt.x, 1.0f, fishAt.z + anglerDistance);
    placeActor(&angler, anglerAt, 3.14159265f);
    placeActor(rod, anglerAt + CVector(0, 4.0f, -3.0f));
    rod->castHolder = &angler;
    rod->controller->angler = &angler;
    angler.setState(eAnglerStateBoatAim);
    angler.state = eAnglerStateRetrieve;
    rod->setState(CFishingRod::kRetrieving);
    // The cast comes down 20 ft from the fish, toward the boat.
    CVector lureAt = fishAt + CVector(0, 3.0f - fishAt.y, 20.0f);
    auto placeLure = [&](const CVector& p) {
      placeActor(rod->lure, p);
      rod->lure->node.position = p;
    };
    placeLure(lureAt);

    CFish* hooked = nullptr;
    std::vector<CActorBase*> spawned;
    int32_t risingFrames = 0;
    int32_t heldFrames = 0;
    bool holding = false;
    CVector heldAt(0, 0, 0);
    const int32_t lastFrame = 30 * 300;
    for (int32_t frame = 0; frame < lastFrame; ++frame) {
      g_frameStep = kDt;
      const int32_t state = angler.getState();
      // The recorded input of the frame, read through the window's events:
      // the pad's right stick pulled back lifts the rod, 0.125 further each
      // frame past the stick's dead zone of 0.3 for eight frames, then lets
      // go, for the hook set; its right trigger reels.
      bool reel = false;
      if (state == eAnglerStateFishOn && play != EFightPlay::kNoHookSet) {
        ++risingFrames;
        reel = play == EFightPlay::kReelIn || (play == EFightPlay::kEaseOff && risingFrames % 90 < 30) ||
               (play == EFightPlay::kPulsesNoHookSet && risingFrames % 30 < 15);
      }
      const int32_t lift = risingFrames <= 8 && play != EFightPlay::kPulsesNoHookSet ? risingFrames : 0;
      const float stickBack = lift > 0 ? 0.3f + 0.7f * 0.125f * float(lift) : 0.0f;
      pad->setPadAxis(CVirtualJoystick::ePad_RightY, int16_t(std::lround(stickBack * 32700.0f)));
      pad->setPadAxis(CVirtualJoystick::ePad_TriggerRight, int16_t(reel ? 32767 : 0));
      waitWhilePaused();
      if (state == eAnglerStateRetrieve && hooked == nullptr && lureAt.y > -3.0f) {
        lureAt.y -= 0.2f;
        placeLure(lureAt);
      }
      if (play == EFightPlay::kHoldNearer && hooked != nullptr && hooked->ai.hookSet &&
          state == eAnglerStateFishOn) {
        // The fish held 50 ft nearer the boat than where its hook was set:
        // about 40 ft of slack measured from the rod tip above.
        if (!holding) heldAt = hooked->getPosition() + CVector(0, 0, 50.0f);
        holding = true;
        hooked->moveKeepingOrientation(heldAt);
      }

      if (run.takeFrame >= 0 && run.emptiedFrame < 0 && spawner.getLiveCount() == 0) {
        run.emptiedFrame = frame;
        run.countdownAtEmpty = spawner.spawnCountdown;
      }
      const float countdownBefore = spawner.spawnCountdown;
      const int32_t liveBefore = spawner.getLiveCount();
      spawner.process(kDt);
      if (run.emptiedFrame >= 0 && spawner.spawnCountdown > countdownBefore) {
        run.spawnTries.push_back({float(frame + 1 - run.emptiedFrame) * kDt, spawner.spawnCountdown,
                                  spawner.getLiveCount() > liveBefore});
      }
      for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) {
        if (CFish* f = spawner.getSlot(i)) {
          if (std::find(spawned.begin(), spawned.end(), f) == spawned.end()) spawned.push_back(f);
          f->think(kDt);
          f->process(kDt);
        }
      }
      const float tensionBefore = rod->getLineTensionPct();
      const bool exhaustedBefore = hooked != nullptr && hooked->ai.exhausted;
      cgame->messageSlots[5].text[0] = '\0';
      angler.think(kDt);
      rod->process(kDt);

      const int32_t now = angler.getState();
      SCameraFish seen;
      const bool seenFish = angler.getHookedFish(seen);
      if (run.takeFrame < 0 && now != eAnglerStateFishOn && seenFish) run.cameraFishBeforeTake = true;
      if (run.takeFrame < 0 && now == eAnglerStateFishOn) {
        run.takeFrame = frame;
        hooked = CFish::castFrom(angler.hookedFish != nullptr ? angler.hookedFish->getFishCharacter() : nullptr);
        if (hooked != nullptr) {
          run.hookedWithFightGoal = hooked->getFishState() == eFishStateHooked &&
                                    hooked->controller()->hasGoalOfType(eGoalFight) &&
                                    (hooked->getFlags() & kActorFlagAlwaysNear) != 0;
          // A 3.6-lb bass: running from a full reel it pulls 1.5 x 3.6 =
          // 5.4 lb, a tension of 0.45 on the 12-lb line, below the 0.7 of
          // the loss rolls; the rod's fraction 0.5 + 0.5 x 0.45 = 0.725 is
          // above the 0.66 that tires it.
          hooked->weight = 3.6f;
          run.staminaAtTake = hooked->ai.stamina;
        }
        run.fishOnView = rod->getState() == CFishingRod::kFishOn;
        run.strikeCueAtTake = cueShown();
        run.takeRumbleLeft = g_rumbleTable->records[0].leftSpeed;
        if (timeUpAtTake) cgame->setFishingEnabled(false);
        if (rewardFish && hooked != nullptr) hooked->rewardFish = true;
        if (hooked != nullptr) {
          hooked->claimEvent.setFunctionName(claimHandler().c_str());
          String bindError;
          hooked->claimEvent.resolve(bindError);
        }
      }
      if (run.takeFrame < 0 && angler.isFishInterested()) run.interestedBeforeTake = true;
      if (cueShown()) {
        ++run.strikeCueFrames;
        if (run.hookSetShown > 0) ++run.strikeCueAfterHookSet;
      }
      if (std::strcmp(cgame->messageSlots[5].text, "Hook is set!") == 0) {
        ++run.hookSetShown;
        run.hookSetFrame = frame - run.takeFrame;
      }
      if (hooked != nullptr && angler.hookedFish != nullptr && now == eAnglerStateFishOn) {
        if (!seenFish || seen.actor != hooked || !(seen.position == hooked->getPosition()) ||
            seen.heading != hooked->getOrient().y || seen.length != hooked->length || !(seen.length > 0.0f)) {
          run.cameraFramedTheFish = false;
        }
        if (!exhaustedBefore && tensionBefore > 0.66f) run.highTensionSeconds += kDt;
        if (hooked->ai.exhausted) run.exhausted = true;
        const CVector out = hooked->getPosition() - angler.getPosition();
        const float feet = std::hypot(out.x, out.z);
        if (hooked->ai.exhausted && run.exhaustedFrame < 0) {
          run.exhaustedFrame = frame;
          run.feetAtExhaustion = feet;
        }
        if (run.exhaustedFrame >= 0) run.farthestAfterExhaustion = std::max(run.farthestAfterExhaustion, feet);
        if (exhaustedBefore && rod->controller->getLossResult() != 0) ++run.lossRollsAfterExhaustion;
      }
      if (run.claimFrame < 0 && now == eAnglerStateClaim) {
        run.claimFrame = frame;
        run.claimFrames = angler.claimFrameCount;
      }
      if (now == eAnglerStateClaim && angler.claimAnimation >= 0) {
        const float f = angler.modelInstance.getLayer(0).frame;
        if (run.rodDownAt < 0.0f && angler.rodPutDown != 0) run.rodDownAt = f;
        if (run.pickUpAt < 0.0f && angler.fishPickedUp != 0) run.pickUpAt = f;
        if (angler.fishPickedUp != 0 && ++heldFrames == 10 && hooked != nullptr) {
          CXform tag, world, hand;
          if (angler.modelInstance.getTagMatrix("Claim", tag, nullptr)) {
            tag.orthonormalize();
            angler.getTransform(world);
            CXform::concatenate(hand, tag, world);
            CVector at;
            hand.getPosition(at);
            run.heldFromTag = (hooked->getPosition() - at).length();
          }
          run.heldLength = hooked->length;
          run.heldAboveWater = hooked->getPosition().y - lineWaterHeight(hooked->getPosition());
        }
      }
      const CFish* shown = spawner.getSlot(0);
      const CVector p = shown != nullptr ? shown->getPosition() : CVector(0, 0, 0);
      run.trace.insert(run.trace.end(), {float(now), p.x, p.y, p.z, rod->controller->getTension()});

      // The scene ends when the fight is over one way or another.
      const bool over = run.takeFrame >= 0 && now != eAnglerStateFishOn && now != eAnglerStateClaim;
      if (over && run.endFrame < 0) {
        run.endFrame = frame;
        run.endState = now;
        run.slot0 = cgame->messageSlots[0].text;
        run.slot2 = cgame->messageSlots[2].text;
        run.slot2Seconds = cgame->messageSlots[2].remaining;
        run.strikeCueAtEnd = cueShown();
        run.fishRemoved = spawner.getSlot(0) == nullptr;
        run.claimReported = hooked != nullptr && hooked->claimReported;
        run.rumbleLeft = g_rumbleTable->records[0].leftSpeed;
        run.fishSwimsOn = hooked != nullptr && spawner.getSlot(0) == hooked && !hooked->ai.struck &&
                          hooked->getFishState() == eFishStateSwimming;
        if (!run.fishRemoved) break;
      }
      if (run.endFrame >= 0 && spawner.getLiveCount() == 1) {
        run.refillSeconds = float(frame - run.endFrame) * kDt;
        break;
      }
    }
    run.claimEvents = int32_t(std::count(g_claims.begin(), g_claims.end(), hooked));
    run.fishLost = stats.getStat(kStatFishLost);
    run.counter30 = stats.getStat(30);
    run.speciesCounter = stats.getStat(eFishLMBass);
    run.reputation = float(stats.getStat(kStatReputation));
    run.bookCount = SCatchRecordBook(profile.catchRecordBook).count();
    run.drivers = boat.drivers;
    run.slot5 = cgame->messageSlots[5].text;
    run.slot7 = cgame->messageSlots[7].text;
    run.slot7Placement = cgame->messageSlots[7];
    run.money = profile.money;
    mouseDeltaY = 0;
    pad->setPadAxis(CVirtualJoystick::ePad_RightY, 0);
    pad->setPadAxis(CVirtualJoystick::ePad_TriggerRight, 0);
    waitWhilePaused();

    gCurrentAngler = nullptr;
    spawner.disable();
    angler.hookedFish = nullptr;
    angler.getCarrySlot(2).actor = nullptr;
    delete rod;
    g_heroes[0] = nullptr;
    cgame.reset();
    g_game = savedGame;
    gStatistics = savedStats;
    gPlayerProfile = savedProfile;
    // The run's angler was dressed in this profile's look: its entries hold
    // body materials, which the game's item host would drop.
    for (SVariantEntry& part : profile.appearance.parts) {
      if (part.material != nullptr) CMaterialCache::removeReference(static_cast<CMaterialGen3*>(part.material));
      part.material = nullptr;
    }
    // The fish the spawner let go leave the world as a game frame would
    // remove them, so that no run meets the last run's fish.
    game->deleteRequestPending = true;
    game->deleteRequestedActors(spawned.data(), int32_t(spawned.size()));
    game->unloadLevel();
    return run;
  }

  CStillBoat boat;
  std::optional<CVirtualJoystick> pad;
  /// The scene's angler sets up on the builder's body and plays its claims.
  bool sceneAnglerModel = false;
  /// After the scenes with the body (their anglers gone).
  void releaseAnglerModels() {
    CCharacterInfoManager::clear();
    CDeformableModelCache::reset();
    purgeAnimCaches();
  }
};

namespace {

// The spawner's rule for the slot a caught fish leaves, whatever the day:
// its countdown, 10 to 15 s from the last try and frozen while the slot was
// full, runs on once the slot is empty; each try sets a new one of 10 to
// 15 s whether or not a fish came (a point off the water or in an
// underwater camera's view brings none), and the slot is filled by the
// first try that brings one: 10 to 15 s after it emptied, one countdown
// more for each try that brought none.
void expectRefillByTheRule(const SSceneRun& run) {
  ASSERT_GE(run.emptiedFrame, 0) << "the caught fish's slot never emptied";
  EXPECT_GE(run.countdownAtEmpty, 10.0f);
  EXPECT_LE(run.countdownAtEmpty, 15.0f);
  ASSERT_FALSE(run.spawnTries.empty()) << "no try after the slot emptied";
  float due = run.countdownAtEmpty;
  for (size_t i = 0; i < run.spawnTries.size(); ++i) {
    const SSceneRun::SSpawnTry& t = run.spawnTries[i];
    SCOPED_TRACE("try " + std::to_string(i + 1));
    EXPECT_NEAR(t.seconds, due, kDt + 1e-3f);
    EXPECT_GE(t.countdown, 10.0f);
    EXPECT_LE(t.countdown, 15.0f);
    EXPECT_EQ(t.spawned, i + 1 == run.spawnTries.size()) << "the slot fills at the first try that brings a fish";
    due = t.seconds + t.countdown;
  }
  std::fprintf(stderr, "refilled %.2f s after the catch, at the spawner's try %zu after the slot emptied\n",
               run.refillSeconds, run.spawnTries.size());
  EXPECT_TRUE(run.spawnTries.back().spawned);
  EXPECT_GT(run.refillSeconds, 0.0f);
}

}  // namespace

TEST_F(CatchSceneTest, ACastBassIsHookedFoughtLandedAndReplaced) {
  sceneAnglerModel = true;
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kReelIn);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_TRUE(run.interestedBeforeTake);
  EXPECT_TRUE(run.fishOnView);
  EXPECT_FALSE(run.cameraFishBeforeTake);
  EXPECT_TRUE(run.cameraFramedTheFish);
  EXPECT_TRUE(run.hookedWithFightGoal);
  EXPECT_EQ(run.hookSetShown, 1);
  EXPECT_EQ(run.hookSetFrame, 6) << "the sixth frame after the take";
  // The player is told of the strike as it comes, and until the hook is
  // set: the take's frame and the five after it, with a shake of the pad.
  EXPECT_TRUE(run.strikeCueAtTake);
  EXPECT_EQ(run.strikeCueFrames, 6);
  EXPECT_EQ(run.strikeCueAfterHookSet, 0);
  EXPECT_GE(run.takeRumbleLeft, int32_t(0.6f * 65535.0f));
  ASSERT_GE(run.claimFrame, 0) << "never landed; ended in state " << run.endState;
  EXPECT_TRUE(run.exhausted);
  // The fish tires by the time the line is tight: its stamina is gone after
  // as many seconds of tension above 0.66 (within a frame).
  EXPECT_NEAR(run.highTensionSeconds, run.staminaAtTake, 2.0f * kDt);
  EXPECT_EQ(run.lossRollsAfterExhaustion, 0);
  EXPECT_EQ(run.endState, eAnglerStateBoatAim);
  EXPECT_EQ(run.fishLost, 0);
  EXPECT_EQ(run.counter30, 1);
  EXPECT_EQ(run.speciesCounter, 1);
  EXPECT_EQ(run.bookCount, 1);
  EXPECT_EQ(run.reputation, 4.0f) << "a class-1 bass on a career lake";
  EXPECT_TRUE(run.claimReported);
  EXPECT_EQ(run.claimEvents, 1) << "the fish's claim event, once";
  // The body's "CLAIM" plays on: the rod goes down in the first frame past
  // 25 and the fish comes up in the first past 55 (a frame is one animation
  // frame at 30 per second).
  EXPECT_EQ(run.claimFrames, bfm_writer::kAnglerFigureClaimFrames);
  EXPECT_GT(run.rodDownAt, 25.0f);
  EXPECT_LE(run.rodDownAt, 26.01f);
  EXPECT_GT(run.pickUpAt, 55.0f);
  EXPECT_LE(run.pickUpAt, 56.01f);
  // Held up by the right hand at the body's "Claim" tag, by its mouth: its
  // centre within half its length (and the mouth tag's step) of the tag,
  // out of the water.
  ASSERT_GE(run.heldFromTag, 0.0f) << "the angler's body has no \"Claim\" tag";
  EXPECT_LT(run.heldFromTag, 0.5f * run.heldLength + 0.1f);
  EXPECT_GT(run.heldAboveWater, 1.0f);
  // State 2 again once the last frame is reached.
  EXPECT_NEAR(float(run.endFrame - run.claimFrame), float(bfm_writer::kAnglerFigureClaimFrames - 1), 2.0f);
  EXPECT_TRUE(run.fishRemoved);
  expectRefillByTheRule(run);
  const SSceneRun again = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kReelIn);
  EXPECT_EQ(again.trace, run.trace);
  EXPECT_EQ(again.rodDownAt, run.rodDownAt);
  releaseAnglerModels();
}

// A 3.6-lb bass on the lightest drag (2 lb), fought by a player who reels
// a second in every three: once its stamina is gone it lets itself be
// reeled in, and no longer runs out again off the drag.
TEST_F(CatchSceneTest, AnExhaustedFishOnALightDragIsReeledInAndDoesNotRunOutAgain) {
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 12, 1, EFightPlay::kEaseOff);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  ASSERT_GE(run.exhaustedFrame, 0) << "the fish never tired";
  std::fprintf(stderr,
               "eased-off fight: tired %.1f s after the take %.1f ft out, at most %.1f ft out after, landed %.1f s "
               "after the take\n",
               float(run.exhaustedFrame - run.takeFrame) * kDt, run.feetAtExhaustion, run.farthestAfterExhaustion,
               run.claimFrame >= 0 ? float(run.claimFrame - run.takeFrame) * kDt : -1.0f);
  EXPECT_LE(run.farthestAfterExhaustion, run.feetAtExhaustion + 3.0f);
  ASSERT_GE(run.claimFrame, 0) << "never landed; ended in state " << run.endState;
  // Reeled in at a third of the reel's time once tired, with room to spare.
  EXPECT_LT(float(run.claimFrame - run.exhaustedFrame) * kDt, 3.0f * run.feetAtExhaustion / 1.75f + 10.0f);
}

TEST_F(CatchSceneTest, AFourPoundLineOnFullDragBreaks) {
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 4, 5, EFightPlay::kReelIn);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_EQ(run.claimFrame, -1);
  EXPECT_EQ(run.endState, eAnglerStateBoatAim);
  EXPECT_EQ(run.slot2, "Line broke!");
  EXPECT_EQ(run.rumbleLeft, int32_t(0.8f * 65535.0f));
  EXPECT_FLOAT_EQ(run.slot2Seconds, 4.0f) << "long enough to read";
  EXPECT_EQ(run.fishLost, 1);
  EXPECT_EQ(run.counter30, 0);
  EXPECT_TRUE(run.fishRemoved);
  const SSceneRun again = runScene(2024, "BULL_SHOALS", 4, 5, EFightPlay::kReelIn);
  EXPECT_EQ(again.trace, run.trace);
}

TEST_F(CatchSceneTest, AFishHeldNearerTheBoatOnASlackLineSpitsTheLureAndSwimsOn) {
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kHoldNearer, false, 80.0f);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_EQ(run.hookSetShown, 1);
  EXPECT_EQ(run.endState, eAnglerStateRetrieve);
  EXPECT_EQ(run.slot0, "The fish spit the lure!");
  EXPECT_EQ(run.rumbleLeft, int32_t(0.3f * 65535.0f));
  EXPECT_EQ(run.fishLost, 1);
  EXPECT_FALSE(run.fishRemoved);
  EXPECT_TRUE(run.fishSwimsOn);
  const SSceneRun again = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kHoldNearer, false, 80.0f);
  EXPECT_EQ(again.trace, run.trace);
}

TEST_F(CatchSceneTest, AHookNeverSetLosesTheFish) {
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kNoHookSet);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_EQ(run.hookSetShown, 0);
  EXPECT_EQ(run.endState, eAnglerStateRetrieve);
  EXPECT_EQ(run.slot0, "You failed to set the hook.");
  EXPECT_FALSE(run.fishRemoved);
  // The strike's cue shows in every frame of the fish on the unset hook,
  // and goes with the fish.
  EXPECT_TRUE(run.strikeCueAtTake);
  EXPECT_EQ(run.strikeCueFrames, run.endFrame - run.takeFrame);
  EXPECT_FALSE(run.strikeCueAtEnd);
  // The fish gives up at a check 3 s after the take or every 2 s after
  // (within the few frames the fight goal takes to start its count).
  const float seconds = float(run.endFrame - run.takeFrame) * kDt;
  EXPECT_GE(seconds, 3.0f - kDt);
  EXPECT_LT(std::fmod(seconds - 3.0f + kDt, 2.0f), 5.0f * kDt) << seconds;
}

// A strike the player never answers, the fish then reeled in by pulses:
// the fish tires while the line is tight, and a tired fish is hooked for
// good (it throws the lure no more), so it is landed as any other: counted
// once, in the statistics and the catch book, as its claim is reported
// once (the event that names it and its weight on the screen).
TEST_F(CatchSceneTest, AStrikeNeverAnsweredAndReeledInByPulsesIsLandedCountedAndToldOnce) {
  // A day whose bass keeps the unset hook until it tires (on most days it
  // throws the lure at one of its first checks, 3 s after the take and
  // every 2 s after).
  const SSceneRun run = runScene(2026, "BULL_SHOALS", 12, 3, EFightPlay::kPulsesNoHookSet);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_EQ(run.hookSetShown, 0);
  ASSERT_TRUE(run.exhausted) << "the fish never tired; ended in state " << run.endState << ", " << run.slot0;
  ASSERT_GE(run.claimFrame, 0) << "never landed; ended in state " << run.endState << ", " << run.slot0;
  EXPECT_EQ(run.endState, eAnglerStateBoatAim);
  EXPECT_EQ(run.counter30, 1);
  EXPECT_EQ(run.speciesCounter, 1);
  EXPECT_EQ(run.bookCount, 1);
  EXPECT_TRUE(run.claimReported);
  EXPECT_EQ(run.claimEvents, 1) << "the fish's claim event, once";
  EXPECT_EQ(run.fishLost, 0);
  EXPECT_TRUE(run.fishRemoved);
  std::fprintf(stderr, "unanswered strike: tired %.1f s after the take, landed %.1f s after it\n",
               float(run.exhaustedFrame - run.takeFrame) * kDt, float(run.claimFrame - run.takeFrame) * kDt);
}

// The fish landed after the time is up is not claimed: its claim's script
// would say "You caught a ... pound ..." under the word that it does not
// count.
TEST_F(CatchSceneTest, TimeUpInATournamentFightCountsNothingAndDrivesOn) {
  const SSceneRun run = runScene(2024, "BULL_SHOALS_TOURNAMENT", 12, 3, EFightPlay::kReelIn, true);
  ASSERT_GE(run.takeFrame, 0) << "no take";
  EXPECT_EQ(run.claimFrame, -1);
  EXPECT_EQ(run.endState, eAnglerStateDriving);
  EXPECT_EQ(run.slot0, "Sorry, time is up.  This one doesn't count.");
  EXPECT_FALSE(run.claimReported);
  EXPECT_EQ(run.claimEvents, 0) << "the claim's catch message";
  EXPECT_EQ(run.drivers, 1);
  EXPECT_EQ(run.counter30, 0);
  EXPECT_EQ(run.bookCount, 0);
  EXPECT_TRUE(run.fishRemoved);
}

TEST_F(CatchSceneTest, AClaimedRewardFishShowsItsPrizeBeforeTheAnglerFishesAgain) {
  // A full-HD window: the prize's message stands under the reputation meter.
  const int32_t savedWidth = screenWidth;
  const int32_t savedHeight = screenHeight;
  screenWidth = 1920;
  screenHeight = 1080;
  const SSceneRun run = runScene(2024, "BULL_SHOALS", 12, 3, EFightPlay::kReelIn, false, 45.0f, true);
  screenWidth = savedWidth;
  screenHeight = savedHeight;
  EXPECT_FLOAT_EQ(placeMessage(run.slot7Placement, 0.0f, 0.0f, 1920.0f, 1080.0f).y,
                  1080.0f * prizeMessageY(1920, 1080) / kMessageScreenHeight);
  ASSERT_GE(run.claimFrame, 0) << "never landed";
  EXPECT_EQ(run.endState, eAnglerStateBoatAim);
  // Without a claim animation the rod goes down and the fish is picked up
  // in the claim's first two frames; then 4.75 s to the prize and its 6-s
  // display before the angler fishes again.
  const float claimSeconds = float(run.endFrame - run.claimFrame) * kDt;
  EXPECT_NEAR(claimSeconds, 4.75f + 6.0f + 2.0f * kDt, 2.0f * kDt);
  EXPECT_EQ(run.slot7.rfind("Good Work! You caught a Reward Fish! You won ", 0), 0u) << run.slot7;
  EXPECT_EQ(run.counter30, 1);
}

// The player's fishing wakes the spawners whose territory (widened by
// 100 ft) holds the angler, and driving off puts every spawner within
// 500 ft to sleep; an NPC angler's fishing does neither.
TEST_F(CatchSceneTest, FishingWakesTheSpawnersNearThePlayerAndDrivingOffPutsThemToSleep) {
  randomSeed = 5;
  openLake({{"Territory", "CTerritoryNode", {{"pos", "30, -5, 30"}}},
            {"Spawner", "CFishSpawner", {{"pos", "30, 0, 30"}, {"m_hTerritoryNode", "Territory"},
                                         {"m_initSpawnCount", "1"}}}});
  auto* spawner = dynamic_cast<CFishSpawner*>(actor("Spawner"));
  ASSERT_NE(spawner, nullptr);
  ASSERT_FALSE(spawner->isEnabled());
  ASSERT_TRUE(spawner->isNearTerritory(CVector(30.0f, 1.0f, 180.0f), 100.0f));
  std::vector<CActorBase*> spawned;
  auto keepFish = [&] {
    for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i)
      if (CFish* f = spawner->getSlot(i)) spawned.push_back(f);
  };
  const struct {
    int32_t npcType;
    float z;  ///< the angler's distance from the territory's centre along z
    bool wakes;
  } cases[] = {
      {-1, 170.0f, false},  // beyond the territory's 60 ft and the 100-ft margin
      {-1, 150.0f, true},
      {0, 150.0f, false},  // an NPC angler
  };
  for (const auto& c : cases) {
    CAngler angler;
    angler.setName("Angler");
    angler.npcType = c.npcType;
    if (c.npcType == -1) {
      angler.setPlayerIndex(0);
      makeHero(&angler);
      gCurrentAngler = &angler;
    }
    CFishingRod rod;
    rod.setName("Rod");
    angler.getCarrySlot(2).actor = &rod;
    placeActor(&angler, CVector(30.0f, 1.0f, 30.0f + c.z));
    angler.setVehicle(&boat);
    angler.setState(eAnglerStateDriving);
    angler.setState(eAnglerStateBoatAim);
    SCOPED_TRACE(c.z);
    EXPECT_EQ(spawner->isEnabled(), c.wakes);
    EXPECT_EQ(spawner->getLiveCount(), c.wakes ? 1 : 0);
    keepFish();
    angler.setState(eAnglerStateDriving);
    EXPECT_FALSE(spawner->isEnabled());
    EXPECT_EQ(spawner->getLiveCount(), 0);
    EXPECT_EQ(angler.getState(), eAnglerStateDriving);
    g_heroes[0] = nullptr;
    gCurrentAngler = nullptr;
    angler.dropCarriedActor(&rod, nullptr);
    angler.getCarrySlot(2).actor = nullptr;
  }
  game->deleteRequestPending = true;
  game->deleteRequestedActors(spawned.data(), int32_t(spawned.size()));
  game->unloadLevel();
}
