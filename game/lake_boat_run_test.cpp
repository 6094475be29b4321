// The player's boat on the builder's first career lake in the real game, in
// a child process on the content builder's data with what the game
// registers. The player's angler starts on the dock within the entry node's
// reach, so the level's start takes him aboard; the W key (a synthetic key
// event, as the keyboard sends it) then drives the boat out onto the lake,
// where the boat and then its driver, dressed in the profile's look, are
// each taken out of one frame to find the pixels they cover; the
// speedometer at the top right writes "Speed: ... mph" under its dial.
// The other run leaves the boat at the dock, where Space takes him aboard
// again once the motor has stopped. The tournament lake's NPC angler gets
// his controller from the game's registrations and his AI takes him aboard
// and drives off; the race's rivals board, wait for the count-down and
// drive through every gate. The generator is seeded before the game starts.
// Two runs drive out with a different hull in use in the garage, the new
// profile's first and the dearest one, and find each drawn in its own
// colours.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_goal.h"
#include "npc/npc_ai_controller.h"
#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "catalogue_writer.h"
#include "angler/customized_model.h"
#include "content_builder.h"
#include "first_level_set.h"
#include "hud/hud_sources.h"
#include "lake_content.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_view.h"
#include "core/game_view_math.h"
#include "core/inventory.h"
#include "core/game_test_support.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "gamebase/game_base.h"
#include "lake_boat_content.h"
#include "career_content.h"
#include "race_rivals_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "text_layout_test_support.h"
#include "vehicles/boat.h"

namespace {

constexpr int32_t kSdlW = 26;
constexpr int32_t kSdlA = 4;
constexpr int32_t kSdlS = 22;
constexpr int32_t kSdlD = 7;
constexpr int32_t kSdlSpace = 44;
/// Game-clock ticks per read: a multiple of the 18 ticks of one fixed-step
/// unit, so a frame's measured time equals the step it is given.
constexpr int64_t kClockStep = 18 * 64;
/// Ticks per read of a machine that draws five frames a second, as the
/// software rasteriser does on a loaded machine: every frame is longer than
/// the largest game step (1/16 s) and no whole number of clock units.
constexpr int64_t kSlowMachineClockStep = 235930;
/// Frames the level's start may take to put the player aboard, and the
/// motor to stop once he has left.
constexpr int32_t kBoardingFrames = 90;
/// Seconds of full throttle after boarding.
constexpr float kDrivingSeconds = 4.0f;
/// Pixels of the 800 x 600 frame the boat must cover while it drives. With
/// the lake's rooms all round it, a drawn hull 36 ft ahead of the camera
/// covered 17,370 to 17,590 pixels in every run measured (19,890 to 19,930
/// on the five-frames-a-second clock, the camera a little nearer); the
/// water and shore moving past change 7,700 to 11,000 other pixels between
/// the frames, which the count leaves out. Under half the smallest count:
/// a hull drawn only in part, or not at all, fails.
constexpr int32_t kBoatPixels = 8000;
/// Pixels of the frame the dressed angler must cover at the wheel.
constexpr int32_t kAnglerPixels = 150;
/// Frames the NPC may take to board and get going.
constexpr int32_t kNpcFrames = 300;
/// Seconds of full throttle toward the +x shore: about 7 s take the boat
/// there from the dock, the rest it spends pressed against the bank.
constexpr float kShoreSeconds = 12.0f;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kNoHeroAngler = 121,
  kNoBoat = 122,
  kNeverBoarded = 124,
  kNotDriving = 125,
  kBoatDidNotMove = 126,
  kAnglerNotInBoat = 127,
  kExitFailed = 128,
  kNotAtNode = 129,
  kNoNpc = 130,
  kNoNpcController = 131,
  kNpcNeverBoarded = 132,
  kNpcNeverDrove = 133,
  kCameraNotFollowing = 134,
  kCameraNotBehindBoat = 135,
  kCameraWrongHeight = 136,
  kCameraLooksAway = 137,
  kBoatNotDrawn = 138,
  kAnglerNotDrawn = 139,
  kAnglerNotAboard = 140,
  kAnglerNotDressed = 141,
  kNeverReachedShore = 142,
  kPassedTheShore = 143,
  kNotStoppedAtShore = 144,
  kLeftTheRooms = 145,
  kWrongDepth = 146,
  kSpeedUnlabelled = 147,
  kOnLand = 148,
  kClimbed = 149,
  kNoBackingOff = 150,
  kNoSuchHull = 151,
  kRivalStartedEarly = 152,
  kRivalsNeverHome = 153,
  kRivalMissedAGate = 154,
};

/// The presented frame of the main window, 0xRRGGBB per pixel, rows top
/// first; empty when nothing was presented.
struct SFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

SFrame readFrame() {
  SFrame frame;
  uint32_t colour = 0;
  while (readPresentedPixel(g_mainWindowHandle, frame.width, 0, &colour)) ++frame.width;
  while (readPresentedPixel(g_mainWindowHandle, 0, frame.height, &colour)) ++frame.height;
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      readPresentedPixel(g_mainWindowHandle, x, y, &colour);
      frame.pixels[static_cast<size_t>(y) * frame.width + x] = colour & 0xFFFFFFu;
    }
  return frame;
}

bool coloursDiffer(uint32_t a, uint32_t b) {
  for (int32_t shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > 24) return true;
  }
  return false;
}

/// Pixels that are the same in the frames with the boat before and after, but
/// differ in the frame without it: what the boat covers, not what moved.
int32_t pixelsOfHidden(const SFrame& before, const SFrame& hidden, const SFrame& after) {
  if (before.pixels.size() != hidden.pixels.size() || after.pixels.size() != hidden.pixels.size()) return -1;
  int32_t count = 0;
  for (size_t i = 0; i < hidden.pixels.size(); ++i) {
    if (!coloursDiffer(before.pixels[i], after.pixels[i]) && coloursDiffer(before.pixels[i], hidden.pixels[i])) ++count;
  }
  return count;
}

/// The pixels pixelsOfHidden counts: how many, their box and their centre.
struct SCover {
  int32_t count = 0;
  int32_t minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  float centreX = 0.0f, centreY = 0.0f;
  int32_t green = 0;   ///< of them green in the frame with it (green well above red and blue)
  int32_t yellow = 0;  ///< of them yellow (red and green well above blue)
};

bool greenish(uint32_t rgb) {
  const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return g > r + 12 && g > b + 12;
}
bool yellowish(uint32_t rgb) {
  const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r > b + 20 && g > b + 12;
}

/// Only pixels inside the window (x0 <= x < x1, y0 <= y < y1) count.
struct SWindow {
  int32_t x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};

SCover coverOfHidden(const SFrame& before, const SFrame& hidden, const SFrame& after, SWindow window = {}) {
  SCover cover;
  if (before.pixels.size() != hidden.pixels.size() || after.pixels.size() != hidden.pixels.size()) return cover;
  double sumX = 0.0, sumY = 0.0;
  for (int32_t y = 0; y < hidden.height; ++y) {
    for (int32_t x = 0; x < hidden.width; ++x) {
      if (x < window.x0 || x >= window.x1 || y < window.y0 || y >= window.y1) continue;
      const size_t i = static_cast<size_t>(y) * hidden.width + x;
      if (coloursDiffer(before.pixels[i], after.pixels[i]) || !coloursDiffer(before.pixels[i], hidden.pixels[i]))
        continue;
      ++cover.count;
      sumX += x;
      sumY += y;
      if (greenish(before.pixels[i])) ++cover.green;
      if (yellowish(before.pixels[i])) ++cover.yellow;
      cover.minX = std::min(cover.minX, x);
      cover.maxX = std::max(cover.maxX, x);
      cover.minY = std::min(cover.minY, y);
      cover.maxY = std::max(cover.maxY, y);
    }
  }
  if (cover.count > 0) {
    cover.centreX = static_cast<float>(sumX / cover.count);
    cover.centreY = static_cast<float>(sumY / cover.count);
  }
  return cover;
}

void writeFrame(const SFrame& frame, const char* path) {
  FILE* out = fopen(path, "wb");
  if (out == nullptr) return;
  fprintf(out, "P6 %d %d 255\n", frame.width, frame.height);
  for (uint32_t colour : frame.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
                                  static_cast<unsigned char>(colour)};
    fwrite(rgb, 1, 3, out);
  }
  fclose(out);
}

float horizontalDistance(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

CBoat* boatNamed(CGame& game, const char* name) { return asBoat(game.findActorByName(name)); }

// Chains from the front end to a level, then runs the check of each frame
// there; a non-zero result ends the run with that code.
class CBoatLakePlatform : public CWindowFramePlatform {
 public:
  explicit CBoatLakePlatform(const char* level) : m_level(level) {}
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      if (!hull.empty() && !useHull()) {
        done = true;
        result = kNoSuchHull;
        pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
        return;
      }
      game->chainToLevel((m_level + ".lvl").c_str(), 0.0f);
      return;
    }
    if (level != m_level) return;
    ++frames;
    result = check(*game);
    if (result != kRunOk || done) {
      done = true;
      pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }
  /// The frame's check; set done when finished.
  virtual int check(CGame& game) = 0;
  // The garage's boat `hull` owned and in use, as the Boat Garage leaves a
  // boat bought and taken.
  bool useHull() const {
    if (gInventory == nullptr) return false;
    gInventory->winItem(hull.c_str(), true);
    const int32_t garage = gInventory->findContainer("Garage");
    const int32_t boats = gInventory->findCategory(garage, "Boats");
    const int32_t entry = gInventory->findItem(garage, boats, hull.c_str());
    if (entry < 0) return false;
    gInventory->setEquipped(garage, boats, entry);
    return gInventory->getEquippedIndex(garage, boats) == entry;
  }

  std::string m_level;
  std::string hull;  ///< the garage's boat to use; empty: the profile's own
  std::string seen;  ///< what the run saw, for the parent to read
  bool chosen = false;
  bool done = false;
  int32_t frames = 0;
  int result = kNeverReachedLake;
};

// What the player does once aboard.
enum class EPlayerRun { DriveOut, Leave, ToShore, AtTheLand };

/// Where the land run steers, each for its seconds at full throttle: out
/// onto the lake, then back at the dock's end from the open water (under
/// the dock lies the gap in the yard's sea wall, the way onto the yard and
/// under the store's roof), at the yard's bank beside it, and at the dock
/// again from the south.
struct SLandTarget {
  float x, z, seconds;
};
constexpr SLandTarget kLandTargets[] = {
    {120.0f, -7.5f, 3.0f}, {30.0f, 0.0f, 7.0f}, {20.0f, 30.0f, 5.0f}, {60.0f, -40.0f, 6.0f}, {22.0f, 0.0f, 6.0f},
};
/// Seconds of S held at the end: the boat backs off whatever it was
/// pressed against.
constexpr float kBackOffSeconds = 3.0f;

// The player boards and drives; or boards, leaves and boards again; or
// drives at full throttle straight at the shore.
class CPlayerBoatPlatform : public CBoatLakePlatform {
 public:
  explicit CPlayerBoatPlatform(EPlayerRun run)
      : CBoatLakePlatform("AMISTAD"),
        m_leave(run == EPlayerRun::Leave),
        m_shore(run == EPlayerRun::ToShore),
        m_land(run == EPlayerRun::AtTheLand) {}
  int check(CGame& game) override {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr || std::strcmp(angler->getName(), kLakeHeroName) != 0) return kNoHeroAngler;
    CBoat* boat = boatNamed(game, kLakePlayerBoatName);
    if (boat == nullptr) return kNoBoat;
    if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 10 == 1) {
      fprintf(stderr, "frame %d: angler %.2f %.2f %.2f state %d, boat %.2f %.2f %.2f motor %d\n", frames,
              angler->getPosition().x, angler->getPosition().y, angler->getPosition().z, angler->getState(),
              boat->getPosition().x, boat->getPosition().y, boat->getPosition().z, boat->getMotorState());
    }
    if (boardedAt < 0) {
      // The level's start takes the player in reach of the node aboard.
      if (angler->getBoat() == nullptr) return frames < kBoardingFrames ? kRunOk : kNeverBoarded;
      if (angler->getBoat()->getVehicleActor() != boat) return kNeverBoarded;
      if (angler->getState() != eAnglerStateDriving) return kNotDriving;
      boardedAt = frames;
      boatStart = boat->getPosition();
      if (!m_leave) {
        pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
        return kRunOk;
      }
      // Nothing in the game leaves a boat yet: the run does what a caller
      // would, the angler's exit and then his state on foot.
      angler->exitBoat();
      if (angler->getBoat() != nullptr) return kExitFailed;
      angler->setState(eAnglerStateOnFoot);
      if (horizontalDistance(angler->getPosition(), kLakeEntryNodePosition) > 0.01f) return kNotAtNode;
      leftAt = frames;
      return kRunOk;
    }
    if (m_leave) return checkLeaving(*angler, *boat);
    if (m_shore) return checkShore(game, *boat);
    if (m_land) return checkLand(game, *boat);
    if (anglerHiddenAt >= 0) return checkAnglerDrawn(*angler);
    if (hiddenAt >= 0) return checkBoatDrawn(*boat, *angler);
    drivenFor += game.frameStep;
    if (drivenFor < kDrivingSeconds) return kRunOk;
    if (angler->getState() != eAnglerStateDriving || boat->getMotorState() != eMotorForward) return kNotDriving;
    travelled = horizontalDistance(boat->getPosition(), boatStart);
    speed = boat->getSignedSpeed();
    if (getenv("LAKE_RUN_TRACE") != nullptr) {
      fprintf(stderr, "boarded at frame %d, boat %.1f %.1f %.1f, travelled %.1f ft at %.1f ft/s\n", boardedAt,
              boat->getPosition().x, boat->getPosition().y, boat->getPosition().z, travelled, speed);
    }
    // Four seconds of full throttle from rest: well out along +x, moving.
    if (travelled < 40.0f || boat->getPosition().x < boatStart.x + 35.0f || speed < 15.0f) return kBoatDidNotMove;
    // The driver rides at the seat: with the boat, and aboard it.
    if (angler->getBoat() == nullptr || horizontalDistance(angler->getPosition(), boat->getPosition()) > 8.0f)
      return kAnglerNotInBoat;
    const int camera = checkDrivingCamera(*angler, *boat);
    if (camera != kRunOk) return camera;
    // The dial at the top right says what it is and what it reads.
    if (!lastFrameShowed("Speed: ")) return kSpeedUnlabelled;
    // The boat in view: the frame with it, then one without it, then with
    // it again. Its pixels are those that change when it goes.
    shown = readFrame();
    boat->setFlags(boat->getFlags() & ~kActorFlagListedForView);
    hiddenAt = frames;
    return kRunOk;
  }
  int checkBoatDrawn(CBoat& boat, CAngler& angler) {
    if (frames == hiddenAt + 1) {
      hidden = readFrame();
      boat.setFlags(boat.getFlags() | kActorFlagListedForView);
      return kRunOk;
    }
    const SFrame shownAgain = readFrame();
    const int32_t byBoat = pixelsOfHidden(shown, hidden, shownAgain);
    if (getenv("LAKE_RUN_TRACE") != nullptr) {
      fprintf(stderr, "frame %dx%d: the boat covers %d pixels; the frames with it differ by %d\n", shown.width,
              shown.height, byBoat, pixelsOfHidden(shown, shownAgain, shown));
    }
    if (const char* dump = getenv("LAKE_RUN_FRAMES")) {
      writeFrame(shown, (std::string(dump) + "-shown.ppm").c_str());
      writeFrame(hidden, (std::string(dump) + "-hidden.ppm").c_str());
      writeFrame(shownAgain, (std::string(dump) + "-again.ppm").c_str());
    }
    // A 16-ft hull 36 ft ahead covers thousands of pixels of the frame.
    if (shown.pixels.empty() || byBoat < kBoatPixels) {
      done = true;
      return kBoatNotDrawn;
    }
    boatCover = coverOfHidden(shown, hidden, shownAgain);
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d", boatCover.count, boatCover.green, boatCover.yellow);
    seen = text;
    // Then the driver the same way: the frame with him, one without, one
    // with him again.
    auto* body = dynamic_cast<CustomizedDeformableModelInstance*>(&angler.modelInstance);
    if (body == nullptr || !body->isCustomized() || body->getLocationPart(3) < 0 || body->getLocationPart(4) < 0) {
      done = true;
      return kAnglerNotDressed;
    }
    shown = shownAgain;
    angler.setFlags(angler.getFlags() & ~kActorFlagListedForView);
    anglerHiddenAt = frames;
    return kRunOk;
  }
  // The dressed driver covers pixels of his own, where the boat is: within
  // the hull's columns and above its lowest row.
  int checkAnglerDrawn(CAngler& angler) {
    if (frames == anglerHiddenAt + 1) {
      hidden = readFrame();
      angler.setFlags(angler.getFlags() | kActorFlagListedForView);
      return kRunOk;
    }
    const SFrame shownAgain = readFrame();
    // The driver stands amidships: the columns about the hull's middle,
    // above its lowest row (the water's own ripples elsewhere stay out).
    const int32_t middle = static_cast<int32_t>(boatCover.centreX);
    const SCover cover = coverOfHidden(shown, hidden, shownAgain, {middle - 100, 0, middle + 100, boatCover.maxY});
    if (getenv("LAKE_RUN_TRACE") != nullptr) {
      fprintf(stderr, "the angler covers %d pixels, box %d..%d x %d..%d, centre %.1f %.1f; boat box %d..%d x %d..%d\n",
              cover.count, cover.minX, cover.maxX, cover.minY, cover.maxY, cover.centreX, cover.centreY,
              boatCover.minX, boatCover.maxX, boatCover.minY, boatCover.maxY);
    }
    if (const char* dump = getenv("LAKE_RUN_FRAMES")) {
      writeFrame(shown, (std::string(dump) + "-angler-shown.ppm").c_str());
      writeFrame(hidden, (std::string(dump) + "-angler-hidden.ppm").c_str());
    }
    done = true;
    if (cover.count < kAnglerPixels) return kAnglerNotDrawn;
    if (cover.centreX < boatCover.minX || cover.centreX > boatCover.maxX || cover.centreY > boatCover.maxY)
      return kAnglerNotAboard;
    return kRunOk;
  }
  // While driving, the standard camera follows the driver: its pivot
  // "Standard Pivot Height" above him, the camera its distance behind the
  // pivot along the boat's heading (pulled back by the speed), looking
  // forward over the hull, so the boat is in view.
  int checkDrivingCamera(CAngler& angler, CBoat& boat) {
    const CGameView& view = g_gameViews[0];
    const CVector& camera = view.position;
    const CVector look = camera_math::forwardOf(view.angles);
    const CVector toBoat = boat.getPosition() - camera;
    const CVector travel = boat.getPosition() - boatStart;
    const float along = (toBoat.x * travel.x + toBoat.z * travel.z) / std::hypot(travel.x, travel.z);
    const float facing = (look.x * toBoat.x + look.z * toBoat.z) / std::hypot(toBoat.x, toBoat.z);
    if (getenv("LAKE_RUN_TRACE") != nullptr) {
      fprintf(stderr,
              "camera mode %d scripted %d target %p (angler %p): at %.2f %.2f %.2f, angles %.3f %.3f %.3f, pivot %.2f "
              "%.2f %.2f, distance %.2f; angler y %.2f, boat ahead by %.2f, facing %.3f, fov %.1f\n",
              view.mode, view.scriptedCamera, (void*)view.target, (void*)&angler, camera.x, camera.y, camera.z,
              view.angles.x, view.angles.y, view.angles.z, view.pivot.x, view.pivot.y, view.pivot.z, view.distance,
              angler.getPosition().y, along, facing, view.fieldOfView);
      for (CActorBase* actor : {static_cast<CActorBase*>(&boat), static_cast<CActorBase*>(&angler)}) {
        const CVector& c = actor->getBoundsCentre();
        fprintf(stderr, "%s: flags %#x room %d, bounds centre %.2f %.2f %.2f radius %.2f; camera room %d\n",
                actor->getName(), actor->getFlags(), actor->getRoom(), c.x, c.y, c.z,
                actor->getBoundingSphereRadius(), view.cameraRoom);
      }
    }
    if (view.mode != eCameraStandard || view.scriptedCamera != 0 || view.target != &angler) return kCameraNotFollowing;
    // Behind the boat along its travel by about the pulled-back distance.
    if (along < 0.5f * view.distance) return kCameraNotBehindBoat;
    if (std::fabs(camera.y - (angler.getPosition().y + g_cameraTunables.standardPivotHeight)) > 1.0f)
      return kCameraWrongHeight;
    if (facing < 0.9f) return kCameraLooksAway;
    return kRunOk;
  }
  // Off the boat the player stands at the node; once the motor is off,
  // Space takes him aboard again.
  int checkLeaving(CAngler& angler, CBoat& boat) {
    if (spacePressedAt < 0) {
      if (angler.getBoat() != nullptr) return kExitFailed;
      if (horizontalDistance(angler.getPosition(), kLakeEntryNodePosition) > 1.0f) return kNotAtNode;
      if (boat.getMotorState() != eMotorOff) return frames - leftAt < kBoardingFrames ? kRunOk : kExitFailed;
      pushSyntheticKey(g_mainWindowHandle, kSdlSpace, true);
      spacePressedAt = frames;
      return kRunOk;
    }
    if (frames == spacePressedAt + 1) pushSyntheticKey(g_mainWindowHandle, kSdlSpace, false);
    if (angler.getBoat() == nullptr) return frames - spacePressedAt < 10 ? kRunOk : kNeverBoarded;
    if (angler.getBoat()->getVehicleActor() != &boat || angler.getState() != eAnglerStateDriving) return kNotDriving;
    done = true;
    return kRunOk;
  }
  // Straight out along +x to the shore's bank: the boat never reaches it
  // with its centre nor rides up out of the water, ends at rest against it
  // in a room of the set, and the depth the sonar reads under it follows
  // the lake floor: 20 ft in the open lake, a few feet at the shore.
  int checkShore(CGame& game, CBoat& boat) {
    const CVector at = boat.getPosition();
    drivenFor += game.frameStep;
    furthestX = std::max(furthestX, at.x);
    highestY = std::max(highestY, at.y);
    if (boat.getRoom() < 0) return kLeftTheRooms;
    if (openDepth < 0.0f && at.x > 200.0f) openDepth = hudGame().depthAt(at.x, at.z);
    if (drivenFor < kShoreSeconds) return kRunOk;
    done = true;
    shoreDepth = hudGame().depthAt(at.x, at.z);
    speed = boat.getSignedSpeed();
    if (getenv("LAKE_RUN_TRACE") != nullptr) {
      fprintf(stderr, "at the shore: boat %.2f %.2f %.2f, furthest x %.2f, highest y %.2f, speed %.2f, room %d; "
              "depth %.2f in the open, %.2f at the shore\n", at.x, at.y, at.z, furthestX, highestY, speed,
              boat.getRoom(), openDepth, shoreDepth);
    }
    if (furthestX < kFirstLakeWaterMaxX - 40.0f) return kNeverReachedShore;
    // The hull reaches 8 ft ahead of the boat's origin: stopped by the bank
    // the origin stays about that far short of it (a boat that rides up the
    // bank gets within a foot or two of it). Pressed there the bow lifts,
    // but the boat never gets up onto the land.
    if (furthestX > kFirstLakeWaterMaxX - 5.0f || highestY > kLakeSurfaceHeight + kFirstLakeBankTop - 2.0f)
      return kPassedTheShore;
    if (std::fabs(speed) > 3.0f) return kNotStoppedAtShore;
    const float openFloor = kLakeSurfaceHeight - openDepth;
    if (std::fabs(openDepth - kLakeFishWaterDepth) > 0.5f) return kWrongDepth;
    if (shoreDepth < 2.0f || shoreDepth > 8.0f || std::fabs(openFloor - firstLakeFloorHeight(200.0f, at.z)) > 0.5f)
      return kWrongDepth;
    return kRunOk;
  }
  // Steered at the land from every side at full throttle: the boat's
  // origin never stands over land, the hull never rides up out of the water
  // (onto the dock or the yard) and S backs it off at the end.
  int checkLand(CGame& game, CBoat& boat) {
    const CVector at = boat.getPosition();
    if (restY > 1e8f) restY = at.y;
    highestY = std::max(highestY, at.y);
    if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 6 == 0) {
      fprintf(stderr, "land run, target %d: boat %.2f %.2f %.2f yaw %.2f speed %.2f\n", target, at.x, at.y, at.z,
              boat.getOrient().y, boat.getSignedSpeed());
    }
    if (!isFirstLakeWater(at.x, at.z)) {
      fprintf(stderr, "the boat's origin on land at %.2f %.2f %.2f (target %d)\n", at.x, at.y, at.z, target);
      return kOnLand;
    }
    if (at.y > restY + 3.0f) {
      fprintf(stderr, "the boat rode up to %.2f (at rest %.2f) at %.2f %.2f (target %d)\n", at.y, restY, at.x, at.z,
              target);
      return kClimbed;
    }
    drivenFor += game.frameStep;
    constexpr int32_t kTargets = static_cast<int32_t>(sizeof kLandTargets / sizeof kLandTargets[0]);
    if (target < kTargets) {
      if (drivenFor >= kLandTargets[target].seconds) {
        drivenFor = 0.0f;
        if (getenv("LAKE_RUN_TRACE") != nullptr) {
          fprintf(stderr, "target %d done: boat %.2f %.2f %.2f, speed %.2f, highest %.2f\n", target, at.x, at.y,
                  at.z, boat.getSignedSpeed(), highestY);
        }
        ++target;
        if (target == kTargets) {
          steer(0);
          pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
          pushSyntheticKey(g_mainWindowHandle, kSdlS, true);
          backFrom = at;
        }
        return kRunOk;
      }
      // Stopped against the shore, the player backs off with S held for two
      // seconds, then drives on.
      if (backingFor > 0.0f) {
        backingFor -= game.frameStep;
        if (backingFor <= 0.0f) {
          if (horizontalDistance(at, backFrom) < 2.0f) return kNoBackingOff;
          pushSyntheticKey(g_mainWindowHandle, kSdlS, false);
          pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
          ++backOffs;
        }
        return kRunOk;
      }
      stoppedFor = std::fabs(boat.getSignedSpeed()) < 1.0f ? stoppedFor + game.frameStep : 0.0f;
      if (stoppedFor > 1.0f) {
        stoppedFor = 0.0f;
        steer(0);
        pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
        pushSyntheticKey(g_mainWindowHandle, kSdlS, true);
        backingFor = 2.0f;
        backFrom = at;
        return kRunOk;
      }
      // A or D held toward the target while it stands more than 8 degrees
      // off the bow.
      CVector forward;
      orientToDelta(forward, CEulerAngles(0.0f, boat.getOrient().y, 0.0f));
      CVector right;
      orientToDelta(right, CEulerAngles(0.0f, boat.getOrient().y + kMathHalfPi, 0.0f));
      const float dx = kLandTargets[target].x - at.x, dz = kLandTargets[target].z - at.z;
      const float ahead = forward.x * dx + forward.z * dz, side = right.x * dx + right.z * dz;
      const float off = std::atan2(side, ahead);
      steer(off > 0.14f ? 1 : (off < -0.14f ? -1 : 0));
      return kRunOk;
    }
    if (drivenFor < kBackOffSeconds) return kRunOk;
    done = true;
    pushSyntheticKey(g_mainWindowHandle, kSdlS, false);
    if (horizontalDistance(at, backFrom) < 3.0f) return kNoBackingOff;
    return kRunOk;
  }
  // -1 A held, 1 D held, 0 neither.
  void steer(int32_t way) {
    if (way == steering) return;
    if (steering != 0) pushSyntheticKey(g_mainWindowHandle, steering < 0 ? kSdlA : kSdlD, false);
    if (way != 0) pushSyntheticKey(g_mainWindowHandle, way < 0 ? kSdlA : kSdlD, true);
    steering = way;
  }
  bool m_leave;
  bool m_shore;
  bool m_land;
  int32_t target = 0;
  int32_t steering = 0;
  int32_t backOffs = 0;
  float stoppedFor = 0.0f;
  float backingFor = 0.0f;
  float restY = 1e9f;
  CVector backFrom{0, 0, 0};
  float furthestX = -1e9f;
  float highestY = -1e9f;
  float openDepth = -1.0f;
  float shoreDepth = -1.0f;
  int32_t boardedAt = -1;
  int32_t leftAt = -1;
  int32_t spacePressedAt = -1;
  CVector boatStart{0, 0, 0};
  float drivenFor = 0.0f;
  float travelled = 0.0f;
  float speed = 0.0f;
  int32_t hiddenAt = -1;
  int32_t anglerHiddenAt = -1;
  SFrame shown, hidden;
  SCover boatCover;
};

// The tournament lake's NPC: his controller, his boarding and his drive.
class CNpcBoatPlatform : public CBoatLakePlatform {
 public:
  CNpcBoatPlatform() : CBoatLakePlatform("AMISTAD_TOURNAMENT") {}
  int check(CGame& game) override {
    CAngler* npc = asAngler(game.findActorByName(kTournamentNpcName));
    if (npc == nullptr) return kNoNpc;
    CBoat* boat = boatNamed(game, kTournamentNpcBoatName);
    if (boat == nullptr) return kNoBoat;
    auto* controller = dynamic_cast<CNPCAiController*>(npc->npcController);
    if (controller == nullptr || npc->aiController != controller) return kNoNpcController;
    if (frames == 1) boatStart = boat->getPosition();
    if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 20 == 1) {
      fprintf(stderr, "frame %d: npc %.2f %.2f %.2f boat %p, boat %.2f %.2f %.2f motor %d speed %.2f\n", frames,
              npc->getPosition().x, npc->getPosition().y, npc->getPosition().z, (void*)npc->getBoat(),
              boat->getPosition().x, boat->getPosition().y, boat->getPosition().z, boat->getMotorState(),
              boat->getSignedSpeed());
    }
    if (npc->getBoat() != nullptr && boardedAt < 0) boardedAt = frames;
    if (boardedAt >= 0 && horizontalDistance(boat->getPosition(), boatStart) > 20.0f) {
      done = true;
      return kRunOk;
    }
    if (frames < kNpcFrames) return kRunOk;
    return boardedAt < 0 ? kNpcNeverBoarded : kNpcNeverDrove;
  }
  int32_t boardedAt = -1;
  CVector boatStart{0, 0, 0};
};

// The race's rivals: aboard their boats, they wait at the start until the
// level's count-down is over, then each drives through every gate of the
// race, in order and between its buoys, to the finish.
class CRaceRivalsPlatform : public CBoatLakePlatform {
 public:
  CRaceRivalsPlatform() : CBoatLakePlatform("AMISTAD_RACE") {}
  int check(CGame& game) override {
    bool allHome = true;
    for (int32_t i = 0; i < kRaceRivalCount; ++i) {
      SRival& r = rivals[size_t(i)];
      CAngler* angler = asAngler(game.findActorByName(kRaceRivals[i].boat.angler));
      CBoat* boat = boatNamed(game, kRaceRivals[i].boat.boat);
      if (angler == nullptr) return kNoNpc;
      if (boat == nullptr) return kNoBoat;
      const CVector at = boat->getPosition();
      if (frames == 1) r.start = at;
      if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 20 == 1) {
        fprintf(stderr, "frame %d: rival %d boat %p at %.1f %.1f motor %d speed %.1f, gates %d, count-down %s\n",
                frames, i, (void*)angler->getBoat(), at.x, at.z, boat->getMotorState(), boat->getSignedSpeed(),
                r.gates, game.isCountDownFinished() ? "over" : "on");
      }
      if (!game.isCountDownFinished()) {
        if (horizontalDistance(at, r.start) > 3.0f) return kRivalStartedEarly;
      } else if (r.gates < kRaceGateCount) {
        const float gateX = gateXs[size_t(r.gates)];
        if (r.lastX < gateX && at.x >= gateX) {
          if (std::fabs(at.z - kRaceLineZ) > kRaceGateHalfWidth) return kRivalMissedAGate;
          ++r.gates;
        }
      }
      r.lastX = at.x;
      if (r.gates < kRaceGateCount) allHome = false;
    }
    if (game.isCountDownFinished() && countDownOverAt < 0) countDownOverAt = frames;
    if (allHome) {
      done = true;
      return kRunOk;
    }
    return frames < kRaceFrames ? kRunOk : kRivalsNeverHome;
  }
  struct SRival {
    CVector start{0, 0, 0};
    float lastX = 0.0f;
    int32_t gates = 0;
  };
  std::vector<SRival> rivals = std::vector<SRival>(size_t(kRaceRivalCount));
  int32_t countDownOverAt = -1;
  const std::vector<float> gateXs = raceGateXs();
  /// Frames of the count-down and the race's length driven at a slow boat's
  /// pace.
  static constexpr int32_t kRaceFrames = 30 * 60;
};

// Runs the game in a child on freshly built content with the platform; the
// child's exit code is the platform's result. Answers what the child's
// platform saw.
std::string runOnLake(CBoatLakePlatform& platform, const char* folderName, int64_t clockStep = kClockStep) {
  CTestWorkingFolder folder(folderName);
  EXPECT_TRUE(folder.ok());
  if (!folder.ok()) return "";
  std::string error;
  EXPECT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  if (!error.empty()) return "";
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const std::string seenFile = folder.path() + "/seen.txt";
  const int code = runInChild(folder.path(), 150.0, [&platform, clockStep, &seenFile] {
    // The frame limit stays on: with the stepping clock it paces the game's
    // time, not the machine's.
    playGame(platform, [clockStep](CGame&) {
      randomSeed = 20261213;
      // A clock that steps by whole frames: however slowly the machine runs,
      // no frame counts as cut short, so every frame takes the player's input.
      g_testClockTicks = 0;
      g_testClockStep = clockStep;
      setGameClock(steppingClock);
    });
    if (FILE* out = std::fopen(seenFile.c_str(), "w")) {
      std::fputs(platform.seen.c_str(), out);
      std::fclose(out);
    }
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
  unsetenv("XDG_DATA_HOME");
  char seen[128] = {};
  if (FILE* in = std::fopen(seenFile.c_str(), "r")) {
    if (std::fgets(seen, sizeof seen, in) == nullptr) seen[0] = '\0';
    std::fclose(in);
  }
  return seen;
}

}  // namespace

TEST(LakeBoatRun, ThePlayerStartsAboardAndDrivesOutOntoTheLake) {
  static CPlayerBoatPlatform platform(EPlayerRun::DriveOut);
  runOnLake(platform, "vellicor_lake_boat_drive");
}

// A slow machine's frames are clamped to the largest game step, yet the
// player's held W still drives the boat out.
TEST(LakeBoatRun, ThePlayerDrivesOutOnAMachineDrawingFiveFramesASecond) {
  static CPlayerBoatPlatform platform(EPlayerRun::DriveOut);
  runOnLake(platform, "vellicor_lake_boat_slow", kSlowMachineClockStep);
}

TEST(LakeBoatRun, ThePlayerLeavesAtTheEntryNodeAndSpaceTakesHimAboardAgain) {
  static CPlayerBoatPlatform platform(EPlayerRun::Leave);
  runOnLake(platform, "vellicor_lake_boat_leave");
}

// Full throttle straight at the shore: the bank stops the boat, which stays
// in the set's rooms, and the sonar's depth probe finds the lake floor.
TEST(LakeBoatRun, TheShoreStopsTheBoatDrivenAtItAndTheSonarFindsTheFloor) {
  static CPlayerBoatPlatform platform(EPlayerRun::ToShore);
  runOnLake(platform, "vellicor_lake_boat_shore");
}

// Steered at the dock and the yard's bank from the water round them at full
// throttle: the boat stays on the water, never passing under the dock onto
// the yard nor riding up onto the land, and backs off under S.
TEST(LakeBoatRun, TheBoatDrivenAtTheDockAndTheYardStaysOnTheWater) {
  static CPlayerBoatPlatform platform(EPlayerRun::AtTheLand);
  runOnLake(platform, "vellicor_lake_boat_land");
}

// The same on a machine drawing five frames a second: each physics frame
// carries the boat feet into the bank, and still it neither climbs nor
// passes it.
TEST(LakeBoatRun, TheShoreStopsTheBoatOnAMachineDrawingFiveFramesASecond) {
  static CPlayerBoatPlatform platform(EPlayerRun::ToShore);
  runOnLake(platform, "vellicor_lake_boat_shore_slow", kSlowMachineClockStep);
}

// The garage's boat in use is the one on the lake, in its own hull: the new
// profile's Panline 16, a green jon boat, and the Duoline 15, the next boat a
// career buys, a yellow bass boat, each drawn where the player drives out
// from the dock, its pixels in its own colour and not the other's (a hull
// the garage's boat does not choose draws both alike, in neither colour).
TEST(LakeBoatRun, EachHullInUseDrawsItsOwnModelOnTheLake) {
  struct SSeen {
    int32_t count = -1, green = -1, yellow = -1;
  };
  const auto driveOut = [](CPlayerBoatPlatform& platform, const char* hull, const char* folder) {
    platform.hull = hull;
    SSeen seen;
    const std::string text = runOnLake(platform, folder);
    std::sscanf(text.c_str(), "%d %d %d", &seen.count, &seen.green, &seen.yellow);
    std::fprintf(stderr, "%s: %d pixels, %d of them green, %d yellow\n", hull, seen.count, seen.green, seen.yellow);
    return seen;
  };
  static CPlayerBoatPlatform panline(EPlayerRun::DriveOut), duoline(EPlayerRun::DriveOut);
  const SSeen green = driveOut(panline, "Brennic Panline 16", "vellicor_lake_boat_panline");
  const SSeen yellow = driveOut(duoline, "Brennic Duoline 15", "vellicor_lake_boat_duoline");
  ASSERT_GE(green.count, kBoatPixels);
  ASSERT_GE(yellow.count, kBoatPixels);
  // A tenth of each hull's pixels at least in its colour (its topsides and
  // their reflection), under a twentieth in the other's.
  EXPECT_GT(green.green, green.count / 10) << "the Panline 16 is not drawn green";
  EXPECT_LT(green.yellow, green.count / 20);
  EXPECT_GT(yellow.yellow, yellow.count / 10) << "the Duoline 15 is not drawn yellow";
  EXPECT_LT(yellow.green, yellow.count / 20);
}

TEST(LakeBoatRun, TheRaceRivalsWaitForTheCountDownThenDriveThroughEveryGate) {
  static CRaceRivalsPlatform platform;
  runOnLake(platform, "vellicor_race_rivals");
}

TEST(LakeBoatRun, TheTournamentNpcGetsHisControllerBoardsAndDrives) {
  static CNpcBoatPlatform platform;
  runOnLake(platform, "vellicor_npc_boat_drive");
}
