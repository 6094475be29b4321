// The GPS map device on the builder's first career lake in the real game, in
// a child process on the content builder's data with what the game
// registers. The lake plays on its own set, so the device on the dock finds
// the lake's map material; it shows the whole lake, whose bounds are the
// first level's set's; the arrow rides with the player's boat as W drives
// it out along +x; and a fish brought within 40 feet of the hero is among
// the set's fish the screen draws dots for, the lake's far fish are not.
// The player plays arcade: the shore territory node off the dock floats
// its marker buoy at the lake's surface, and the buoy is drawn.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "catalogue_writer.h"
#include "fish/fish.h"
#include "fish/territory_node.h"
#include "fish/trophy_prop.h"
#include "core/profile.h"
#include "dynamics/body.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/gps_map_device.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "gamebase/game_base.h"
#include "lake_boat_content.h"
#include "lake_content.h"
#include "lake_map_content.h"
#include "physics/physics_manager.h"
#include "platform/main_window.h"
#include "render/material.h"
#include "scene/display_list.h"
#include "road_test_support.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "vehicles/boat.h"
#include "view/actor_bounds_display.h"
#include "world/portal_set.h"

namespace {

constexpr int32_t kSdlW = 26;
constexpr int64_t kClockStep = 18 * 64;
constexpr int32_t kBoardingFrames = 90;
constexpr float kDrivingSeconds = 3.0f;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kWrongSet = 121,
  kNoDevice = 122,
  kNoMapMaterial = 123,
  kWrongBounds = 124,
  kWrongRectangle = 125,
  kNeverBoarded = 126,
  kArrowStill = 127,
  kArrowOffBoat = 128,
  kNoFish = 129,
  kNearFishNoDot = 130,
  kFarFishDotted = 131,
  kScreenHidden = 132,
  kNoMarker = 133,
  kMarkerNotFloating = 134,
  kMarkerNotDrawn = 135,
  kNoBoundsDrawn = 136,
};

bool near(float a, float b, float within) { return std::fabs(a - b) <= within; }

// Pixels of the presented frame below the HUD's top strip in the marker
// buoy's red (the map arrow's 0xF04040, lit and fogged to about 0x45241E):
// red over 1.6 times green and blue, which the brown dock (0x423528) is not.
int32_t markerRedPixels() {
  int32_t count = 0;
  uint32_t colour = 0;
  for (int32_t y = 150; readPresentedPixel(g_mainWindowHandle, 0, y, &colour); y += 2)
    for (int32_t x = 0; readPresentedPixel(g_mainWindowHandle, x, y, &colour); x += 2) {
      const int32_t r = int32_t((colour >> 16) & 0xFF);
      const int32_t g = int32_t((colour >> 8) & 0xFF);
      const int32_t b = int32_t(colour & 0xFF);
      if (r > 40 && 10 * r > 16 * g && 10 * r > 16 * b) ++count;
    }
  return count;
}

// With LAKE_MAP_SHOT naming a file stem, the presented frame goes to
// "<stem>-<label>.ppm": for looking at the device by eye.
void writeShot(const char* label) {
  const char* stem = getenv("LAKE_MAP_SHOT");
  if (stem == nullptr) return;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t colour = 0;
  while (readPresentedPixel(g_mainWindowHandle, width, 0, &colour)) ++width;
  while (readPresentedPixel(g_mainWindowHandle, 0, height, &colour)) ++height;
  FILE* out = fopen((std::string(stem) + "-" + label + ".ppm").c_str(), "wb");
  if (out == nullptr) return;
  fprintf(out, "P6 %d %d 255\n", width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      readPresentedPixel(g_mainWindowHandle, x, y, &colour);
      const unsigned char rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
      fwrite(rgb, 1, 3, out);
    }
  fclose(out);
}

// Pixels of the presented frame in the bounds display's bright green
// (0x20FF20): the lake's trees and grass are far darker.
int32_t boundsGreenPixels() {
  int32_t count = 0;
  uint32_t colour = 0;
  for (int32_t y = 0; readPresentedPixel(g_mainWindowHandle, 0, y, &colour); ++y)
    for (int32_t x = 0; readPresentedPixel(g_mainWindowHandle, x, y, &colour); ++x) {
      const int32_t r = int32_t((colour >> 16) & 0xFF);
      const int32_t g = int32_t((colour >> 8) & 0xFF);
      const int32_t b = int32_t(colour & 0xFF);
      if (g > 160 && r < 110 && b < 110) ++count;
    }
  return count;
}

class CMapLakePlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      if (gPlayerProfile != nullptr) gPlayerProfile->difficulty = 0;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level != "AMISTAD") return;
    ++frames;
    result = check(*game);
    if (result != kRunOk || done) {
      done = true;
      pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  int check(CGame& game) {
    CActorBase* found = game.findActorByName(lake_map_content::kMapDeviceName);
    if (found == nullptr || found->getClassType() != &MapDevice::s_classType) return kNoDevice;
    MapDevice& device = *static_cast<MapDevice*>(found);
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    CBoat* boat = asBoat(game.findActorByName(kLakePlayerBoatName));
    if (angler == nullptr || boat == nullptr) return kNeverBoarded;
    if (boardedAt < 0) {
      // A level's first five pictures are cleared to black: the device and
      // the marker are looked at after them.
      if (frames <= 5) return kRunOk;
      if (angler->getBoat() == nullptr) return frames < kBoardingFrames ? kRunOk : kNeverBoarded;
      boardedAt = frames;
      writeShot("boarded");
      // Unseen for a frame, to look past it by eye.
      if (getenv("LAKE_MAP_SHOT") != nullptr) device.setFlags(device.getFlags() & ~kActorFlagListedForView);
      const int first = checkDevice(device);
      if (first != kRunOk) return first;
      device.screen.arrowPoint(angler->getPosition(), arrowStart[0], arrowStart[1]);
      heroStart = angler->getPosition();
      // The shore node's buoy lies off to the boat camera's left: it is
      // floated 25 feet ahead of the camera for a frame, drawn there, and
      // its red is gone in the frame drawn without the node.
      markerNode = CTerritoryNode::castFrom(game.findActorByName(lake_map_content::markerTerritoryName().c_str()));
      if (markerNode == nullptr || markerNode->getMarkerBody() == nullptr) return kNoMarker;
      const CVector eye = g_displayList.passes[0].camera.eye;
      const float* body = rbBodyGetPosition(markerNode->getMarkerBody());
      markerHome = CVector(body[0], body[1], body[2]);
      // As the frame is shown the frame's physics jobs may still run: the
      // marker moves after them.
      CPhysics::instance().waitForJobs();
      rbBodySetPosition(markerNode->getMarkerBody(), eye.x + 25.0f, body[1], eye.z);
      return kRunOk;
    }
    if (frames == boardedAt + 1) {
      writeShot("marker");
      redWithMarker = markerRedPixels();
      markerNode->setFlags(markerNode->getFlags() & ~kActorFlagListedForView);
      return kRunOk;
    }
    if (frames == boardedAt + 2) {
      greenWithoutBounds = boundsGreenPixels();
      g_developerBoundsDisplay = 1;
      const int32_t redWithout = markerRedPixels();
      markerNode->setFlags(markerNode->getFlags() | kActorFlagListedForView);
      CPhysics::instance().waitForJobs();
      rbBodySetPosition(markerNode->getMarkerBody(), markerHome.x, markerHome.y, markerHome.z);
      rbBodySetLinearVel(markerNode->getMarkerBody(), 0.0f, 0.0f, 0.0f);
      if (getenv("LAKE_RUN_TRACE") != nullptr)
        fprintf(stderr, "marker red pixels %d with, %d without\n", redWithMarker, redWithout);
      if (redWithMarker - redWithout < 30) return kMarkerNotDrawn;
      pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
      return kRunOk;
    }
    if (frames == boardedAt + 3) {
      // The developer bounds display draws the listed actors' boxes in
      // their bright green on the OpenGL device.
      writeShot("bounds");
      g_developerBoundsDisplay = 0;
      const int32_t green = boundsGreenPixels();
      if (getenv("LAKE_RUN_TRACE") != nullptr)
        fprintf(stderr, "bounds green pixels %d with, %d without\n", green, greenWithoutBounds);
      if (green < 50 || greenWithoutBounds * 4 > green) return kNoBoundsDrawn;
    }
    if (frames == boardedAt + 3 && getenv("LAKE_MAP_SHOT") != nullptr) {
      writeShot("unseen");
      device.setFlags(device.getFlags() | kActorFlagListedForView);
    }
    drivenFor += game.frameStep;
    if (drivenFor < kDrivingSeconds) return kRunOk;
    pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
    writeShot("driven");
    // The arrow stands where the hero is on the map: it moved right (east,
    // +x) with the boat by the boat's run over the map's width.
    float u = 0.0f;
    float v = 0.0f;
    device.screen.arrowPoint(angler->getPosition(), u, v);
    const float width = device.screen.rect.max.x - device.screen.rect.min.x;
    const float depth = device.screen.rect.max.z - device.screen.rect.min.z;
    const CVector moved = angler->getPosition() - heroStart;
    if (moved.x < 10.0f || u <= arrowStart[0]) return kArrowStill;
    if (!near(u - arrowStart[0], moved.x / width, 1e-3f) || !near(v - arrowStart[1], -moved.z / depth, 1e-3f))
      return kArrowStill;
    if (std::hypot(angler->getPosition().x - boat->getPosition().x, angler->getPosition().z - boat->getPosition().z) >
        8.0f)
      return kArrowOffBoat;
    done = true;
    const int marker = checkMarker(game);
    if (marker != kRunOk) return marker;
    return checkDots(game, *angler);
  }

  int checkDevice(MapDevice& device) {
    if (std::strcmp(gPortalSet->name, lake_map_content::kFirstLakeSetName) != 0) return kWrongSet;
    if (device.screen.hidden != 0) return kScreenHidden;
    if (device.screen.mapMaterial == nullptr ||
        strcasecmp(device.screen.mapMaterial->name, lake_map_content::kFirstLakeMapMaterial) != 0)
      return kNoMapMaterial;
    const CBoundingBox lake = lake_map_content::firstLakeBounds();
    const CBoundingBox& set = gPortalSet->bounds;
    if (!near(set.min.x, lake.min.x, 0.01f) || !near(set.max.x, lake.max.x, 0.01f) ||
        !near(set.min.z, lake.min.z, 0.01f) || !near(set.max.z, lake.max.z, 0.01f))
      return kWrongBounds;
    // The whole lake: the square about the bounds' centre, half side half
    // the larger extent.
    const float half = 0.5f * std::max(lake.max.x - lake.min.x, lake.max.z - lake.min.z);
    const float cx = 0.5f * (lake.min.x + lake.max.x);
    const float cz = 0.5f * (lake.min.z + lake.max.z);
    const CBoundingBox& r = device.screen.rect;
    if (device.screen.zoomed != 0 || !near(r.min.x, cx - half, 0.01f) || !near(r.max.x, cx + half, 0.01f) ||
        !near(r.min.z, cz - half, 0.01f) || !near(r.max.z, cz + half, 0.01f))
      return kWrongRectangle;
    return kRunOk;
  }

  // The buoy (3 feet high, its collision centre 1.5 up) floats with its
  // probe a foot below that centre half a foot under the surface; after
  // seconds of play it rides near there, tied to the node's place.
  int checkMarker(CGame& game) {
    CTerritoryNode* node =
        CTerritoryNode::castFrom(game.findActorByName(lake_map_content::markerTerritoryName().c_str()));
    if (node == nullptr || node->getMarkerBody() == nullptr) return kNoMarker;
    const float* p = rbBodyGetPosition(node->getMarkerBody());
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "marker at %.2f %.2f %.2f, node at %.2f %.2f %.2f\n", p[0], p[1], p[2], node->getPosition().x,
              node->getPosition().y, node->getPosition().z);
    if (!near(p[1], kLakeSurfaceHeight + 0.5f, 1.0f)) return kMarkerNotFloating;
    if (std::hypot(p[0] - node->getPosition().x, p[2] - node->getPosition().z) > 3.0f) return kMarkerNotFloating;
    return kRunOk;
  }

  // One fish is brought 10 feet beside the hero under the surface; the
  // screen's fish are the set's active fish, and of them exactly the ones
  // within 40 feet get dots.
  int checkDots(CGame& game, CAngler& angler) {
    CFish* chosenFish = nullptr;
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext()) {
      if (CFish* fish = CFish::castFrom(actor)) {
        chosenFish = fish;
        break;
      }
    }
    if (chosenFish == nullptr) return kNoFish;
    const CVector hero = angler.getPosition();
    const CVector beside(hero.x + 10.0f, kLakeSurfaceHeight - 4.0f, hero.z);
    // The frame's physics jobs may still be running as it is shown: they
    // must be done before a body moves.
    CPhysics::instance().waitForJobs();
    chosenFish->moveTo(&beside, nullptr);
    SMapScreenScene scene;
    collectMapFish(scene, game.getSetActors(), game.getSetActorCount());
    int32_t dotted = 0;
    int32_t expected = 0;
    bool chosenDotted = false;
    for (const CVector& fish : scene.fish) {
      const bool dot = MapDeviceScreen::showsFish(fish, hero);
      dotted += dot ? 1 : 0;
      if (std::hypot(fish.x - hero.x, fish.z - hero.z) < 40.0f) ++expected;
      if (near(fish.x, beside.x, 0.01f) && near(fish.z, beside.z, 0.01f)) chosenDotted = dot;
    }
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "%zu fish on the screen, %d dotted\n", scene.fish.size(), dotted);
    if (!chosenDotted) return kNearFishNoDot;
    if (dotted != expected || size_t(dotted) == scene.fish.size()) return kFarFishDotted;
    return kRunOk;
  }

  bool chosen = false;
  bool done = false;
  int32_t frames = 0;
  int32_t boardedAt = -1;
  float drivenFor = 0.0f;
  float arrowStart[2] = {0.0f, 0.0f};
  CVector heroStart{0, 0, 0};
  int32_t redWithMarker = 0;
  CTerritoryNode* markerNode = nullptr;
  CVector markerHome{0, 0, 0};
  int32_t greenWithoutBounds = 0;
  int result = kNeverReachedLake;
};

// A catch on the first lake, then the trophy room: a large-mouth bass of
// the shore spawner is landed (the catch writes the profile's record book),
// the game goes to "MAINMENU_AQUARIUM", and the first trophy node's
// ordinary large-mouth pedestal shows that fish, set up, standing above the
// pedestal and still there 120 frames on (a trophy does not swim off); the
// legendary large-mouth pedestal in the next room shows nothing.
enum : int {
  kNoBassToLand = 140,
  kNeverReachedTrophyRoom = 141,
  kNoPedestal = 142,
  kPedestalEmpty = 143,
  kWrongTrophy = 144,
  kLegendaryPedestalShows = 145,
};

// Long enough for a fish left to its AI to swim well off its pedestal.
constexpr int32_t kRoomFrames = 120;

class CPedestalPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      if (gPlayerProfile != nullptr) gPlayerProfile->difficulty = 0;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level == "AMISTAD" && !landed && ++lakeFrames > 30) {
      landed = true;
      result = landABass(*game);
      if (result != kNeverReachedTrophyRoom) return finish();
      game->chainToLevel("MAINMENU_AQUARIUM.lvl", 0.0f);
      return;
    }
    if (level == "MAINMENU_AQUARIUM" && landed && ++roomFrames > kRoomFrames) {
      result = checkPedestals(*game);
      finish();
    }
  }

  int landABass(CGame& game) {
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CFish* fish = CFish::castFrom(actor);
      if (fish == nullptr || std::strcmp(fish->getClassName(), "CLMBass") != 0 || fish->getSizeClass() < 1 ||
          fish->getSizeClass() > 3)
        continue;
      weight = fish->weight;
      fish->land();
      return kNeverReachedTrophyRoom;
    }
    return kNoBassToLand;
  }

  int checkPedestals(CGame& game) {
    CTrophyProp* bass = CTrophyProp::castFrom(game.findActorByName("node1Pedestal1"));
    CTrophyProp* legendary = CTrophyProp::castFrom(game.findActorByName("node2Pedestal2"));
    if (bass == nullptr || legendary == nullptr) return kNoPedestal;
    CFish* shown = bass->getSpawnedAnimal();
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "landed %.2f lb; pedestal shows %s\n", weight,
              shown != nullptr ? shown->getClassName() : "nothing");
    if (shown == nullptr) return kPedestalEmpty;
    const CVector above = bass->getPosition() + CVector(0.0f, bass->animalOffset, 0.0f);
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "shown %.2f lb created %d at %.2f %.2f %.2f, pedestal top %.2f %.2f %.2f\n", shown->weight,
              shown->isCreated() ? 1 : 0, shown->getPosition().x, shown->getPosition().y, shown->getPosition().z,
              above.x, above.y, above.z);
    if (std::strcmp(shown->getClassName(), "CLMBass") != 0 || !shown->isCreated() || shown->weight != weight ||
        (shown->getPosition() - above).length() > 0.01f)
      return kWrongTrophy;
    if (legendary->getSpawnedAnimal() != nullptr) return kLegendaryPedestalShows;
    return kRunOk;
  }

  void finish() {
    done = true;
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  bool chosen = false;
  bool landed = false;
  bool done = false;
  int32_t lakeFrames = 0;
  int32_t roomFrames = 0;
  float weight = 0.0f;
  int result = kNeverReachedLake;
};

// The game on the built content in a child process, seeded, on a clock
// that steps by whole frames; the child's exit code is the platform's result.
void runOnLake(IFramePlatform& platform, int& result, const char* folderName, uint32_t seed) {
  CTestWorkingFolder folder(folderName);
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 150.0, [&platform, &result, seed] {
    playGame(platform, [seed](CGame&) {
      randomSeed = seed;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    return result;
  });
  EXPECT_EQ(code, kRunOk);
}

TEST(LakeMapRun, ABassLandedOnTheLakeStandsOnItsTrophyRoomPedestal) {
  static CPedestalPlatform platform;
  runOnLake(platform, platform.result, "vellicor_lake_pedestal_run", 20261214);
}

TEST(LakeMapRun, TheDockDeviceMapsTheLakeTheBoatsArrowAndNearFish) {
  static CMapLakePlatform platform;
  runOnLake(platform, platform.result, "vellicor_lake_map_run", 20261213);
}

}  // namespace
