// The builder's first career lake in the real game, in a child process on
// the content builder's data with what the game registers: the level loads
// with its territory nodes and fish spawners, its script wakes the NPCs'
// and the shore's spawners and after a few seconds of play each of them has
// fish in the lake, each in its spawner's territory and under the surface
// (the open water's spawners sleep until the angler fishes near them);
// every fish, out on the
// open lake as well as beside the yard, stands in a room the hero is near
// and so is active and swims. The script also plays a streaming cinemat:
// the decoy on the west water drifts along its recorded line while it
// plays, beside the lake's duck, which the script swims round its circle.
// The alligator floats in the shallows of the far corner, under the
// surface, on its swim-idle loop, and the NPC angler on the west bank
// stands at his idle loop: both loops play on; the duck and the alligator
// are alive at the end, on the hit points the level gives them. The hook
// through which the physics reads a character's contact values answers
// the hero's and each fish's own foot offset and movement request; a
// swimming fish asks to move. (Nothing the physics moves here meets a
// character: a boat's geometry does not collide with characters', the
// fish's bodies are kinematic and the hero has none. The characters' scene
// tests show the step applying the values to real contacts.)
// The generator is seeded before the game starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "physics/contacts.h"
#include "catalogue_writer.h"
#include "fish/alligator.h"
#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "fish/territory_node.h"
#include "content_builder.h"
#include "creature_content.h"
#include "day_wind_content.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/wind_water.h"
#include "core/startup.h"
#include "core/statistics.h"
#include "gamebase/streaming_cinemat.h"
#include "game_registrations.h"
#include "lake_boat_content.h"
#include "lake_content.h"
#include "npc_lake_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "skinned/deformable_model_instance.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"

namespace {

constexpr int32_t kLakeFrames = 150;
// The frame at which the fish's places are first taken; by the last frame
// every fish a hero is near has swum on.
constexpr int32_t kFirstLookFrame = 60;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kSpawnersMissing = 121,
  kNodesMissing = 122,
  kNoFish = 123,
  kFishOutsideTerritory = 124,
  kFishAboveSurface = 125,
  kNearFishNeverSwam = 126,
  kFishMissedFirstLook = 127,
  kFishInNoRoom = 128,
  kDuckOrDecoyMissing = 129,
  kCinematNotPlaying = 130,
  kContactValuesNotTheCharacters = 141,
  kDecoyStill = 131,
  kDecoyOffItsLine = 132,
  kDuckStill = 133,
  kDuckOffItsCircle = 134,
  kAlligatorOrPersonMissing = 135,
  kAlligatorNotFloating = 136,
  kAlligatorLoopStill = 137,
  kPersonOffTheShore = 138,
  kPersonLoopStill = 139,
  kLoadMessageShown = 140,
  kAnimalDead = 142,
};

// Where a character stands, what its base layer plays and where, and which
// animation its loop is.
struct SCharacterLook {
  bool found = false;
  CVector at;
  int32_t animation = -1;
  float frame = 0.0f;
  int32_t loop = -1;
};

SCharacterLook lookAtCharacter(CGame& game, const char* name, const char* loop) {
  SCharacterLook look;
  CCharacter* character = asCharacter(game.findActorByName(name));
  if (character == nullptr || !character->hasAnimatedModel()) return look;
  const CDeformableModelInstance* model = character->getModelInstanceOf();
  if (model->getLayerCount() < 1) return look;
  look.found = true;
  look.at = character->getPosition();
  look.animation = model->getLayer(0).animation;
  look.frame = model->getLayer(0).frame;
  look.loop = model->findAnimation(loop, nullptr);
  return look;
}

// True when both looks find the loop on the base layer, moved on between them.
bool loopPlayedOn(const SCharacterLook& first, const SCharacterLook& last) {
  return first.found && last.found && first.loop >= 0 && first.animation == first.loop &&
         last.animation == first.loop && first.frame != last.frame;
}

float spawnerRadius(const CFishSpawner* spawner) {
  const SNpcLakeSpawner& shore = firstLakeShoreSpawner();
  if (shore.place.name == spawner->getName()) return shore.territoryRadius;
  for (const SNpcLakeSpawner& open : lakeOpenWaterSpawners("AMISTAD")) {
    if (open.place.name == spawner->getName()) return open.territoryRadius;
  }
  return kNpcLakeTerritoryRadius;
}

// Counts the error and warning boxes a player loading a level would meet.
class CLoadCountingPlatform : public CWindowFramePlatform {
 public:
  void showLoadMessage(const char* text, bool warning) override {
    ++loadMessages;
    CWindowFramePlatform::showLoadMessage(text, warning);
  }
  int32_t loadMessages = 0;
};

// Counts what the lake holds at its last frame, then closes the window.
class CLakePlatform : public CLoadCountingPlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    game->frameLimitEnabled = false;
    if (level != "AMISTAD") return;
    ++lakeFrames;
    checkContactValues();
    if (lakeFrames == kFirstLookFrame) takeFirstLook(*game);
    if (lakeFrames != kLakeFrames) return;
    if (CActorBase* duck = game->findActorByName(creature_content::kLakeDuckName)) duckLast = duck->getPosition();
    takeCreatureLooks(*game, alligatorLast, personLast);
    for (const char* name : {creature_content::kLakeDuckName, creature_content::kLakeAlligatorName}) {
      CCharacter* animal = asCharacter(game->findActorByName(name));
      if (animal == nullptr || animal->getDeathState() != kDeathStateAlive) ++deadAnimals;
    }
    if (CActorBase* decoy = game->findActorByName(creature_content::kLakeDecoyName)) {
      decoyLast = decoy->getPosition();
      if (getenv("LAKE_RUN_TRACE") != nullptr)
        fprintf(stderr, "decoy at %.2f %.2f %.2f\n", decoyLast.x, decoyLast.y, decoyLast.z);
    }
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      if (CFishSpawner* spawner = CFishSpawner::castFrom(actor)) {
        ++spawners;
        spawnersWithNode += spawner->getTerritoryNode() != nullptr ? 1 : 0;
        spawnersWithFish += spawner->getLiveCount() > 0 ? 1 : 0;
        for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) {
          CFish* fish = spawner->getSlot(i);
          if (fish == nullptr) continue;
          ++fishCount;
          const CVector d = fish->getPosition() - spawner->getTerritoryNode()->getPosition();
          // A fish may swim a little past its territory's edge.
          if (std::hypot(d.x, d.z) > spawnerRadius(spawner) + 20.0f) ++outside;
          if (fish->getPosition().y >= kLakeSurfaceHeight) ++above;
          // Every fish stands in a room, and the set's rooms are all within
          // the process radius of the hero: each fish is active and, when it
          // was already there at the first look, has moved since.
          if (fish->getRoomCount() == 0) ++inNoRoom;
          if ((fish->getFlags() & kActorFlagActive) == 0) ++nearFishStill;
          const auto first = firstPlaces.find(fish->getName());
          if (first != firstPlaces.end()) {
            ++nearFish;
            const CVector moved = fish->getPosition() - first->second;
            if (moved.lengthSquared() < 1e-4f) ++nearFishStill;
          }
          if (getenv("LAKE_RUN_TRACE") != nullptr) {
            fprintf(stderr, "%s at %.1f %.1f %.1f\n", fish->getName(), fish->getPosition().x, fish->getPosition().y,
                    fish->getPosition().z);
          }
        }
      }
      if (CTerritoryNode::castFrom(actor) != nullptr) ++nodes;
    }
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  // The physics reads the hero's and every fish's own foot offset and
  // movement request for their contacts; a swimming fish asks to move.
  void checkContactValues() {
    const SContactActorHooks& hooks = contactActorHooks();
    for (CActorBase* actor = getGame()->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CCharacter* character = asCharacter(actor);
      if (character == nullptr || (actor != g_heroes[0] && CFish::castFrom(actor) == nullptr)) continue;
      SCharacterContactInfo info = {0.0f, 0.0f, 0.0f};
      if (hooks.character != nullptr) hooks.character(static_cast<CActor*>(actor), &info);
      const bool own = info.footOffset == character->getFootOffset() && info.footOffset > 0.0f &&
                       info.moveX == character->moveRequest.x && info.moveZ == character->moveRequest.z;
      if (!own) ++foreignContactValues;
      if (CFish::castFrom(actor) != nullptr && (info.moveX != 0.0f || info.moveZ != 0.0f)) ++movingFishValues;
      if (actor == g_heroes[0]) ++heroValues;
    }
  }
  void takeFirstLook(CGame& game) {
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext())
      if (CFish::castFrom(actor) != nullptr) firstPlaces[actor->getName()] = actor->getPosition();
    CActorBase* decoy = game.findActorByName(creature_content::kLakeDecoyName);
    bothFound = decoy != nullptr && game.findActorByName(creature_content::kLakeDuckName) != nullptr;
    if (decoy != nullptr) decoyFirst = decoy->getPosition();
    if (CActorBase* duck = game.findActorByName(creature_content::kLakeDuckName)) duckFirst = duck->getPosition();
    takeCreatureLooks(game, alligatorFirst, personFirst);
    const CStreamingCinemat* drift = findStreamingCinemat(creature_content::kDecoyDriftCinemat);
    driftPlaying = drift != nullptr && drift->getState() == kCinematPlaying;
  }
  // The alligator's and the person's loops play on.
  void takeCreatureLooks(CGame& game, SCharacterLook& alligator, SCharacterLook& person) {
    alligator = lookAtCharacter(game, creature_content::kLakeAlligatorName, "SWIM_IDLE");
    person = lookAtCharacter(game, creature_content::kLakeShoreAnglerName, "angler_idle");
  }
  SCharacterLook alligatorFirst, alligatorLast, personFirst, personLast;
  // The duck swims its circle.
  CVector duckFirst;
  CVector duckLast;
  // The decoy drifts as the level's script plays its cinemat.
  bool bothFound = false;
  bool driftPlaying = false;
  CVector decoyFirst;
  CVector decoyLast;
  std::map<std::string, CVector> firstPlaces;
  int32_t nearFish = 0;
  int32_t nearFishStill = 0;
  int32_t inNoRoom = 0;
  bool chosen = false;
  int32_t lakeFrames = 0;
  int32_t spawners = 0;
  int32_t spawnersWithNode = 0;
  int32_t spawnersWithFish = 0;
  int32_t nodes = 0;
  int32_t fishCount = 0;
  int32_t outside = 0;
  int32_t above = 0;
  int32_t deadAnimals = 0;
  int32_t foreignContactValues = 0;
  int32_t movingFishValues = 0;
  int32_t heroValues = 0;
};

// The game on the built content in a child process, its data home in the
// run's folder, seeded before it starts; the child's code is judge's answer
// to the game's.
int playSeededInChild(const char* folderName, double seconds, CWindowFramePlatform& platform, uint32_t seed,
                      const std::function<int(int)>& judge) {
  CTestWorkingFolder folder(folderName);
  if (!folder.ok()) return -1;
  std::string error;
  if (!buildGameContentWithCatalogue(folder.path(), error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const int code = runInChild(folder.path(), seconds, [&] {
    const int game = playGame(platform, [seed](CGame& game) {
      game.frameLimitEnabled = false;
      randomSeed = seed;
    });
    return judge(game);
  });
  unsetenv("XDG_DATA_HOME");
  return code;
}

TEST(LakeRun, TheFirstLakesSpawnersPutFishInItsWater) {
  static CLakePlatform platform;
  const int code = playSeededInChild("vellicor_lake_run", 150.0, platform, 20261213, [](int game) {
    // The script wakes the NPCs' spawners and the shore spawner; the open
    // water's sleep until the angler starts fishing near them.
    const int32_t woken = int32_t(npcLakeSpawners().size()) + 1;
    const int32_t expected = woken + int32_t(lakeOpenWaterSpawners("AMISTAD").size());
    if (platform.lakeFrames < kLakeFrames) return int(kNeverReachedLake);
    if (platform.foreignContactValues != 0 || platform.heroValues == 0 || platform.movingFishValues == 0)
      return int(kContactValuesNotTheCharacters);
    if (platform.loadMessages != 0) return int(kLoadMessageShown);
    if (platform.spawners != expected) return int(kSpawnersMissing);
    if (platform.nodes != expected || platform.spawnersWithNode != expected) return int(kNodesMissing);
    if (platform.spawnersWithFish != woken || platform.fishCount < woken) return int(kNoFish);
    if (platform.outside != 0) return int(kFishOutsideTerritory);
    if (platform.above != 0) return int(kFishAboveSurface);
    if (platform.inNoRoom != 0) return int(kFishInNoRoom);
    if (platform.nearFish != platform.fishCount) return int(kFishMissedFirstLook);
    if (platform.nearFishStill != 0) return int(kNearFishNeverSwam);
    if (!platform.bothFound) return int(kDuckOrDecoyMissing);
    if (!platform.driftPlaying) return int(kCinematNotPlaying);
    if ((platform.decoyLast - platform.decoyFirst).lengthSquared() < 1.0f) return int(kDecoyStill);
    // Every frame of the drift lies on its line from the decoy's place.
    using namespace creature_content;
    const float steps = (platform.decoyLast.x - kLakeDecoyX) / kDecoyDriftStep[0];
    const CVector onLine(kLakeDecoyX + steps * kDecoyDriftStep[0], kLakeSurfaceHeight + steps * kDecoyDriftStep[1],
                         kLakeDecoyZ + steps * kDecoyDriftStep[2]);
    if ((platform.decoyLast - onLine).length() > 0.01f) return int(kDecoyOffItsLine);
    // The script swims the duck round its circle on the surface.
    if ((platform.duckLast - platform.duckFirst).length() < 1.0f) return int(kDuckStill);
    const CVector centre(kLakeDuckX, kLakeSurfaceHeight, kLakeDuckZ - kLakeDuckCircleRadius);
    const CVector fromCentre = platform.duckLast - centre;
    if (std::fabs(fromCentre.length() - kLakeDuckCircleRadius) > 0.01f || std::fabs(fromCentre.y) > 0.01f)
      return int(kDuckOffItsCircle);
    // The alligator floats idle 0.89 ft under the surface at its place; the
    // person stands on the bank where the level put him.
    const SCharacterLook& gator = platform.alligatorLast;
    const SCharacterLook& person = platform.personLast;
    if (!platform.alligatorFirst.found || !gator.found || !platform.personFirst.found || !person.found)
      return int(kAlligatorOrPersonMissing);
    if (std::fabs(gator.at.y - (kLakeSurfaceHeight - 0.89f)) > 0.01f ||
        std::hypot(gator.at.x - kLakeAlligatorX, gator.at.z - kLakeAlligatorZ) > 0.01f)
      return int(kAlligatorNotFloating);
    if (!loopPlayedOn(platform.alligatorFirst, gator)) return int(kAlligatorLoopStill);
    if (platform.deadAnimals != 0) return int(kAnimalDead);
    if (std::hypot(person.at.x - kLakeShoreAnglerX, person.at.z - kLakeShoreAnglerZ) > 1.0f ||
        std::fabs(person.at.y - (kLakeSurfaceHeight + 0.5f)) > 0.5f)
      return int(kPersonOffTheShore);
    if (!loopPlayedOn(platform.personFirst, person)) return int(kPersonLoopStill);
    return game;
  });
  EXPECT_EQ(code, kRunOk);
}

}  // namespace

namespace {

// The lakes whose own fish, with those every lake has, are every species:
// the northern lake's pike, musky, walleye, trout and eels, the first
// lake's stripers, catfish and sunfish.
constexpr const char* kSpeciesLakes[] = {"CHAMPLAIN", "AMISTAD"};
constexpr int32_t kSpawnFrame = 20;
constexpr int32_t kTallyFrame = 40;
constexpr int32_t kLandmarkFrame = 100;
constexpr float kDrivingSeconds = 15.0f;
constexpr int32_t kSdlW = 26;

// Each lake of kSpeciesLakes in turn: its every spawner woken (as the
// angler's fishing near it would), then the species of the fish it put in
// the water tallied, its legendary-capable spawners counted and the game
// closed after the last.
class CSpeciesPlatform : public CLoadCountingPlatform {
 public:
  void present() override {
    CLoadCountingPlatform::present();
    CGame* game = getGame();
    if (game == nullptr) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (next < std::size(kSpeciesLakes) && level != kSpeciesLakes[next]) {
      if (!chaining || level == "MAINMENU_OUTDOOR") {
        chaining = true;
        frames = 0;
        game->chainToLevel((std::string(kSpeciesLakes[next]) + ".lvl").c_str(), 0.0f);
      }
      return;
    }
    if (next >= std::size(kSpeciesLakes)) return;
    chaining = false;
    ++frames;
    if (frames == kSpawnFrame) {
      for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext())
        if (CFishSpawner* spawner = CFishSpawner::castFrom(actor)) spawner->enable();
    }
    // Aboard by now: W drives the boat straight out from the dock, past
    // the lake's first landmark on the far shore.
    if (frames == kLandmarkFrame) pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
    if (frames > kLandmarkFrame) driven += game->clampedStep;
    const std::vector<std::string> keys = lakeWatersKeys();
    const int32_t lake = int32_t(std::find(keys.begin(), keys.end(), level) - keys.begin());
    if (frames > kLandmarkFrame && (driven > kDrivingSeconds || gStatistics->hasExplorationBeenFound(lake, 0))) {
      pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
      noteExploration(*game, level, lake);
      driven = 0.0f;
      ++next;
      if (next == std::size(kSpeciesLakes)) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
      return;
    }
    if (frames != kTallyFrame) return;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CFishSpawner* spawner = CFishSpawner::castFrom(actor);
      if (spawner == nullptr) continue;
      ++spawners;
      if (spawner->getLiveCount() == 0) ++emptySpawners;
      if (spawner->m_bCanSpawnLegendary) ++legendarySpawners[level];
      for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) {
        CFish* fish = spawner->getSlot(i);
        if (fish == nullptr) continue;
        if (fish->getSpecies() != spawner->FishClass) ++wrongSpecies;
        species.insert(fish->getSpecies());
      }
    }
    noteWater(level);
  }
  size_t next = 0;
  bool chaining = false;
  int32_t frames = 0;
  int32_t spawners = 0;
  int32_t emptySpawners = 0;
  int32_t wrongSpecies = 0;
  std::map<std::string, int32_t> legendarySpawners;
  std::set<int32_t> species;
  std::map<std::string, bool> waterAsTheLakesTable;
  bool buoySoundFound = false;
  std::map<std::string, bool> landmarkFound;
  float driven = 0.0f;  ///< game seconds the boat has been driven

 private:
  // The landmark the boat drove out to is found, counted in the lake's
  // statistics (and only it), and the player told so.
  void noteExploration(CGame& game, const std::string& level, int32_t lake) {
    const std::string told = "You found " + std::string(lakeExplorationSpots(level).front().name) + "!";
    bool shown = false;
    for (const auto& slot : game.messageSlots) shown = shown || told == slot.text;
    landmarkFound[level] = gStatistics != nullptr && gStatistics->hasExplorationBeenFound(lake, 0) &&
                           !gStatistics->hasExplorationBeenFound(lake, 1) && shown;
  }
  // The lake's script has set the day's wind (drawn around the lake's
  // own), its water's temperatures and its ambient sounds; the wind blows
  // inside its ranges; the buoys' approach sound is in the bank.
  void noteWater(const std::string& level) {
    const SLakeWeather* w = lakeWeather(level);
    const CCameraAmbientSounds& ambient = g_gameViews[0].ambient;
    HSound loon, bubbles, accel;
    const bool sounds = loon.cache("ambient_loon") && bubbles.cache("ambient_bubbles") && ambient.ambientCount == 1 &&
                        ambient.underwaterCount == 1 &&
                        ambient.ambientSounds[0].getIndex() == loon.getIndex() &&
                        ambient.underwaterSounds[0].getIndex() == bubbles.getIndex();
    buoySoundFound = accel.cache("motorboat_accel");
    waterAsTheLakesTable[level] =
        w != nullptr && sounds && g_windSim.dirMedian >= day_wind_content::dayWindRange(*w).headingLow &&
        g_windSim.dirMedian <= day_wind_content::dayWindRange(*w).headingHigh &&
        g_windSim.dirDeviation == w->windHeadingSpread &&
        g_windSim.speedMedian >= day_wind_content::dayWindRange(*w).speedLow &&
        g_windSim.speedMedian <= day_wind_content::dayWindRange(*w).speedHigh &&
        g_windSim.speedDeviation == w->windSpeedSpread && g_windSim.instability == w->windInstability &&
        std::fabs(g_windSim.speed - g_windSim.speedMedian) <= w->windSpeedSpread && g_windSim.speed > 0.0f &&
        gWaterTempMan.morning == w->waterMorning && gWaterTempMan.noon == w->waterNoon &&
        gWaterTempMan.evening == w->waterEvening && gWaterTempMan.night == w->waterNight;
  }
};

enum : int {
  kSpeciesRunOk = 0,
  kSpeciesLakesNotReached = 60,
  kSpeciesLoadMessage,
  kSpeciesSpawnerEmpty,
  kSpeciesFishOfAnotherSpecies,
  kSpeciesMissing,
  kSpeciesNoLegendarySpawners,
  kSpeciesWaterNotTheLakes,
  kSpeciesNoBuoySound,
  kSpeciesLandmarkNotFound,
  kSpeciesLandmarksNotCounted,
};

// Seeded, on the real content: woken, every spawner of the two lakes puts
// fish of its own species in the water, and between them the lakes hold
// every species; each lake has legendary-capable spawners. Each lake's
// script gives it its own wind, water temperatures and ambient sounds, and
// finds the landmark on the far shore the player drives out to.
TEST(LakeRun, TheLakesSpawnersPutEverySpeciesInTheirWater) {
  static CSpeciesPlatform platform;
  const int code = playSeededInChild("vellicor_lake_species", 200.0, platform, 20261218, [](int game) {
    if (platform.next < std::size(kSpeciesLakes)) return int(kSpeciesLakesNotReached);
    if (platform.loadMessages != 0) return int(kSpeciesLoadMessage);
    if (platform.emptySpawners != 0) return int(kSpeciesSpawnerEmpty);
    if (platform.wrongSpecies != 0) return int(kSpeciesFishOfAnotherSpecies);
    if (platform.species.size() != size_t(eFishSpeciesCount)) return int(kSpeciesMissing);
    for (const char* lake : kSpeciesLakes)
      if (platform.legendarySpawners[lake] < 2) return int(kSpeciesNoLegendarySpawners);
    for (const char* lake : kSpeciesLakes)
      if (!platform.waterAsTheLakesTable[lake]) return int(kSpeciesWaterNotTheLakes);
    if (!platform.buoySoundFound) return int(kSpeciesNoBuoySound);
    for (const char* lake : kSpeciesLakes)
      if (!platform.landmarkFound[lake]) return int(kSpeciesLandmarkNotFound);
    if (gStatistics == nullptr || gStatistics->countExplorationSpots() != int32_t(std::size(kSpeciesLakes)))
      return int(kSpeciesLandmarksNotCounted);
    return game;
  });
  EXPECT_EQ(code, kSpeciesRunOk);
}

}  // namespace
